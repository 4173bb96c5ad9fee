#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/log.h"

namespace qel {

// What the device, its helper threads and SDL's audio thread share. SDL's
// userdata points here; a helper holds it until its SDL call returns, so it
// outlives every callback.
struct SdlAudioDevice::Line {
    std::mutex mutex;
    std::condition_variable changed;
    // The mix SDL's callback plays; null: silence (not yet started, or cut).
    SoftwareMixer* mixer = nullptr;
    // The open's outcome, set by its helper.
    bool opened = false;
    SDL_AudioDeviceID device = 0;
    bool subsystem = false;
    std::string error;
    // The close's helper returned from SDL.
    bool closed = false;
    // The device stopped waiting for the helper: the helper cleans up after
    // itself and leaves the rest of SDL alone.
    bool abandoned = false;
};

namespace {

// How often the open's wait asks whether a quit came.
constexpr std::chrono::milliseconds kGiveUpLook{20};

// The helpers a device went on without, until their SDL calls return: the
// count is the last thing each one touches.
std::mutex g_leftMutex;
int g_left = 0;

void helperLeft() {
    std::lock_guard lock(g_leftMutex);
    ++g_left;
}

void leftHelperReturned() {
    std::lock_guard lock(g_leftMutex);
    --g_left;
}

}  // namespace

SdlAudioDevice::~SdlAudioDevice() {
    close();
}

void SdlAudioDevice::open() {
    if (line_) return;
    auto line = std::make_shared<Line>();
    line_ = line;
    std::thread opener([line] {
        bool subsystem = false;
        SDL_AudioDeviceID device = 0;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            subsystem = true;
            SDL_AudioSpec want{};
            want.freq = static_cast<int>(SoftwareMixer::kOutputRate);
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = 1024;
            want.callback = &SdlAudioDevice::callback;
            want.userdata = line.get();
            device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        }
        const std::string error = device == 0 ? SDL_GetError() : "";
        bool late = false;
        {
            std::lock_guard lock(line->mutex);
            line->opened = true;
            line->device = device;
            line->subsystem = subsystem;
            line->error = error;
            late = line->abandoned;
            line->changed.notify_all();
        }
        // Opened after the device went on without it: it plays nothing and
        // goes at once (the subsystem stays, for the process's end).
        if (late && device != 0) SDL_CloseAudioDevice(device);
        // SDL keeps its error text for each thread that calls it.
        SDL_TLSCleanup();
        if (late) leftHelperReturned();
    });
    const auto deadline = std::chrono::steady_clock::now() + openBound_;
    std::unique_lock lock(line->mutex);
    bool quit = false;
    while (!line->opened && !quit && std::chrono::steady_clock::now() < deadline) {
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + kGiveUpLook);
        line->changed.wait_until(lock, until, [&] { return line->opened; });
        quit = giveUp_ && giveUp_();
    }
    if (!line->opened) {
        line->abandoned = true;
        helperLeft();
        lock.unlock();
        opener.detach();
        if (quit)
            logMessage("sound: the program ends while the audio output opens; it is left to open");
        else
            logMessage("sound: the audio output did not open within %lld ms; sounds play silently",
                       static_cast<long long>(openBound_.count()));
        mixer_.followClock(&Clock::system());
        return;
    }
    const SDL_AudioDeviceID device = line->device;
    const std::string error = line->error;
    if (device != 0) line->mixer = &mixer_;
    lock.unlock();
    opener.join();
    if (device == 0) {
        // SDL's audio stays up for nothing without a device: its driver may
        // keep a thread of its own (ALSA's device watch wakes ten times a
        // second). It goes now, and the close has none to end.
        if (line->subsystem) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            line->subsystem = false;
        }
        logMessage("sound: no audio output (%s); sounds play silently", error.c_str());
        mixer_.followClock(&Clock::system());
        return;
    }
    audible_ = true;
    SDL_PauseAudioDevice(device, 0);
}

void SdlAudioDevice::close() {
    const std::shared_ptr<Line> line = std::move(line_);
    audible_ = false;
    if (line) {
        SDL_AudioDeviceID device = 0;
        bool subsystem = false;
        {
            std::lock_guard lock(line->mutex);
            // From here SDL's thread plays silence, whatever it still does.
            line->mixer = nullptr;
            // An open left running closes what it opens.
            if (line->opened && !line->abandoned) {
                device = line->device;
                subsystem = line->subsystem;
            }
        }
        bool stopped = true;
        if (device != 0) {
            std::thread closer([line, device] {
                SDL_CloseAudioDevice(device);
                SDL_TLSCleanup();
                bool late = false;
                {
                    std::lock_guard lock(line->mutex);
                    line->closed = true;
                    late = line->abandoned;
                    line->changed.notify_all();
                }
                if (late) leftHelperReturned();
            });
            std::unique_lock lock(line->mutex);
            stopped = line->changed.wait_for(lock, closeBound_, [&] { return line->closed; });
            if (!stopped) {
                line->abandoned = true;
                helperLeft();
            }
            lock.unlock();
            if (stopped) {
                closer.join();
            } else {
                closer.detach();
                logMessage(
                    "sound: the audio output did not stop within %lld ms (its device takes no "
                    "data); it is left to SDL",
                    static_cast<long long>(closeBound_.count()));
            }
        }
        // The subsystem goes only with a device that went.
        if (stopped && subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    mixer_.followClock(nullptr);
}

int SdlAudioDevice::helpersLeftRunning() {
    std::lock_guard lock(g_leftMutex);
    return g_left;
}

std::unique_ptr<SoundBuffer> SdlAudioDevice::createBuffer(const WaveFormat& format,
                                                          std::uint32_t bytes) {
    return mixer_.createBuffer(format, bytes);
}

void SdlAudioDevice::callback(void* line, unsigned char* stream, int bytes) {
    auto* shared = static_cast<Line*>(line);
    std::lock_guard lock(shared->mutex);
    if (!shared->mixer) {
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        return;
    }
    shared->mixer->mix(reinterpret_cast<std::int16_t*>(stream),
                       static_cast<std::size_t>(bytes) / (2 * sizeof(std::int16_t)));
}

}  // namespace qel

// Sound through SDL's output as the program wires it, on SDL's dummy audio
// driver (or, without any, the silent clock-driven mixer): the subsystem in
// its main-loop slot starts, plays a sound to its end and stops, leaving no
// thread behind. An output that takes no data (SDL's disk driver writing
// into a fifo that nobody reads, or that stops reading) holds neither the
// open nor the close past their bounds.
#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/sys_resource.h"
#include "engine/sound/snd_player.h"
#include "engine/sound/sys_sound.h"
#include "engine/system/sys_main.h"
#include "tests/platform/scoped_variable.h"
#include "tests/support/ogg_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// The process's threads. A sanitizer's runtime may start a thread of its own
// with the process's first thread (ThreadSanitizer's background thread) and
// keep it to the end: one thread started and joined before the first count
// has it counted from the start, so a count falls back once the threads the
// test waits for are gone.
std::size_t threadCount() {
    static const bool runtimeStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    static_cast<void>(runtimeStarted);
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(SdlAudioDevice, SoundInItsSlotInitsPlaysAndTerms) {
    SysSound& sound = SysSound::instance();
    EXPECT_EQ(SysMain::instance().subsystem(SysMain::kSlotSound), &sound);
    test::ScratchFolder scratch;
    const fs::path file = scratch.path() / "sdl_audio.ogg";
    ASSERT_TRUE(test::writeBytes(file.string(), test::encodeSine(0.4, 44100, 2)));
    SysResource resources;
    ASSERT_TRUE(resources.init());
    const std::size_t before = threadCount();

    SdlAudioDevice device;
    sound.setAudioDevice(&device);
    sound.setResources(&resources);
    ASSERT_TRUE(sound.init());
    sound.setVolume(0.75f);
    SndPlayer* player = sound.play(file.string());
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isReady());
    EXPECT_EQ(player->state(), SndPlayer::kPlaying);
    // The output runs on its own: wait, with a generous deadline, for the
    // refill thread to see the end go by.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (player->state() == SndPlayer::kPlaying && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(player->state(), SndPlayer::kStopped);
    sound.term();
    sound.setAudioDevice(nullptr);
    sound.setResources(nullptr);
    EXPECT_EQ(threadCount(), before);
    resources.term();
}

// Bounds that only stop a hang: a loaded machine running the sanitizers
// takes its time.
constexpr auto kHang = std::chrono::seconds(60);

bool within(std::chrono::seconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// SDL's disk driver, writing into a fifo of the test's: it takes data only
// as fast as the test reads it, and its open waits for a reader.
class FifoOutput {
public:
    FifoOutput() : fifo_(scratch_.path() / "output") {
        EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        remember("SDL_AUDIODRIVER", "disk");
        remember("SDL_DISKAUDIOFILE", fifo_.c_str());
        // The driver waits a buffer's time between writes: none, so the
        // pipe fills at once.
        remember("SDL_DISKAUDIODELAY", "0");
    }
    ~FifoOutput() {
        // Whatever SDL's thread still writes is read until it ends and the
        // helpers left behind are out of SDL; then the subsystem a helper
        // left behind goes too.
        openReader();
        EXPECT_TRUE(within(kHang, [&] {
            drain();
            return SdlAudioDevice::helpersLeftRunning() == 0 && threadCount() <= threadsBefore_;
        }));
        if (reader_ >= 0) ::close(reader_);
        while (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    FifoOutput(const FifoOutput&) = delete;
    FifoOutput& operator=(const FifoOutput&) = delete;

    // A reader that takes nothing until drained; the pipe holds one page.
    void openReader() {
        if (reader_ >= 0) return;
        reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader_, 0);
        fcntl(reader_, F_SETPIPE_SZ, 4096);
    }
    bool full() const {
        int queued = 0;
        return ioctl(reader_, FIONREAD, &queued) == 0 && queued >= fcntl(reader_, F_GETPIPE_SZ);
    }
    void drain() {
        char bytes[4096];
        while (reader_ >= 0 && read(reader_, bytes, sizeof bytes) > 0) {
        }
    }
    std::size_t threadsBefore() const { return threadsBefore_; }

private:
    void remember(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }
    test::ScratchFolder scratch_;
    fs::path fifo_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    int reader_ = -1;
    std::size_t threadsBefore_ = threadCount();
};

// The device's call, on a thread of the test's: the test never hangs with
// it, and a call that would block for ever is let go by `release`.
bool returnsWithin(const std::function<void()>& call, const std::function<void()>& release) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(kHang) == std::future_status::ready) return true;
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) release();
    return false;
}

std::atomic<bool> g_quitAsked{false};
bool quitAsked() {
    return g_quitAsked;
}

TEST(SdlAudioDevice, AnOutputThatNeverOpensHoldsTheOpenOnlyToItsBoundOrAQuit) {
    // Nobody reads the fifo: SDL's open waits for a reader for ever. The
    // device goes on silently at its bound, or at once when a quit is asked
    // (whatever the bound), and plays on the clock; the open left behind
    // finds its device unwanted once a reader comes, and closes it.
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "a quit asked" : "the bound");
        FifoOutput output;
        SdlAudioDevice device;
        device.setBounds(quit ? std::chrono::hours(1) : std::chrono::milliseconds(100),
                         std::chrono::milliseconds(100));
        g_quitAsked = quit;
        device.setGiveUp(&quitAsked);
        EXPECT_TRUE(returnsWithin([&] { device.open(); }, [&] { output.openReader(); }));
        g_quitAsked = false;
        EXPECT_FALSE(device.isAudible());
        EXPECT_TRUE(returnsWithin([&] { device.close(); }, [&] { output.drain(); }));
    }
}

TEST(SdlAudioDevice, AnOutputThatCannotOpenLeavesSdlsAudioAsItFoundIt) {
    // SDL's disk driver starts, but its file cannot be made: no device. The
    // device plays on the clock, and SDL's audio it started goes at once
    // (a driver keeps threads of its own while it is up); SDL's audio that
    // someone else holds stays theirs, through the open and the close.
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere ? "held elsewhere" : "held by nobody");
        test::ScratchFolder scratch;
        const test::ScopedVariable driver("SDL_AUDIODRIVER", "disk");
        const test::ScopedVariable file("SDL_DISKAUDIOFILE",
                                        (scratch.path() / "missing" / "out").string());
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        if (heldElsewhere) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
        }

        SdlAudioDevice device;
        device.open();
        EXPECT_FALSE(device.isAudible());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, heldElsewhere);
        // The silent mixer takes sounds as ever.
        EXPECT_NE(device.createBuffer(WaveFormat{2, 44100, 16}, 4096), nullptr);
        device.close();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, heldElsewhere);
        while (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

TEST(SdlAudioDevice, AnOutputThatStopsTakingDataHoldsTheCloseOnlyToItsBound) {
    // The fifo's reader takes nothing: SDL's thread blocks in its write with
    // the pipe full, and SDL's close waits for that thread for ever. The
    // close returns at its bound; the device goes, and SDL's thread, let go
    // later, never reaches it (the sanitizers would tell).
    FifoOutput output;
    output.openReader();
    auto device = std::make_unique<SdlAudioDevice>();
    device->setBounds(std::chrono::seconds(30), std::chrono::milliseconds(100));
    device->open();
    ASSERT_TRUE(device->isAudible());
    ASSERT_TRUE(within(kHang, [&] { return output.full(); }));
    EXPECT_TRUE(returnsWithin([&] { device->close(); }, [&] { output.drain(); }));
    EXPECT_FALSE(device->isAudible());
    device.reset();
}

}  // namespace
}  // namespace qel

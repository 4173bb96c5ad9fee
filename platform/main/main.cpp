// Process entry: gives the engine the operating system's files, fonts,
// window, graphics device, message boxes and instance lock, fills the start record
// and runs the engine.
//
// QEL_PLATFORM names the platform the window, the sound and the message
// boxes come from: "sdl" (the default) shows the game through SDL2;
// "headless" runs it with no window system and no SDL call at all: frames
// land in a frame buffer in memory, sound is mixed into nothing on the
// frame clock (below), and message boxes go to the log. Any other name is
// refused before anything starts (exit code 2). Files, fonts, the instance
// lock and the network are the operating system's either way.
//
// QEL_EXIT_AFTER_FRAMES=n ends the program after n frames, so that the real
// loop can run briefly headless (QEL_PLATFORM=headless, or SDL's dummy
// driver: SDL_VIDEODRIVER=dummy); QEL_START_SCRIPT=file
// runs that Lua file once the boot is done and enters the game scene
// without Enter; QEL_SEED=n seeds the random generator with n instead of the
// time; QEL_UNTHROTTLED=1 runs frames without waiting for their time (the
// network requests' clock then counts frames, 1/60 s each, or
// QEL_FRAME_CLOCK_MS=n milliseconds each, and the title waits for the boot);
// QEL_INPUT_SCRIPT=file plays the keyboard from that file (input_script.h),
// and the run then keeps game time in frames as an unthrottled one does;
// QEL_SCREENSHOT=file.png writes the last frame drawn as the program ends;
// QEL_SOUND_RECORD=file (headless) writes what the sound mixes, raw;
// QEL_FILE_TRACE and QEL_KILL_AT_FILE_CALL trace the file calls that change
// the disc and kill the program at one, and QEL_FAIL_FILE_CALLS fails some
// as a full disc would (file_call_trace.h);
// QEL_HUNG_QUIT_SECONDS=n gives a game that stops answering after a quit
// signal or a window close n seconds instead of 15 before the system ends
// it (a slow build, whose frames take longer than the game's bound of
// frames allows).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bindings/script_bindings.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/register.h"
#include "engine/core/report.h"
#include "engine/file/file_system.h"
#include "engine/gfx/font.h"
#include "engine/net/sys_socket_client.h"
#include "engine/resource/sys_resource.h"
#include "engine/script/sys_lua.h"
#include "engine/sound/sys_sound.h"
#include "engine/system/message_box.h"
#include "engine/system/sys_main.h"
#include "engine/system/window.h"
#include "engine/task/sys_scene.h"
#include "game/shell/boot_loader.h"
#include "game/shell/game_hooks.h"
#include "game/shell/game_probes.h"
#include "game/shell/net/task_socket_mng.h"
#include "game/shell/save/save_data.h"
#include "game/shell/scene_game.h"
#include "game/shell/scene_title.h"
#include "platform/dev/file_call_trace.h"
#include "platform/dev/input_script.h"
#include "platform/font/font_face.h"
#include "platform/image/png_writer.h"
#include "platform/image/stb_image_decoder.h"
#include "platform/net/posix_socket_api.h"
#include "platform/os/child_guard.h"
#include "platform/os/file_instance_lock.h"
#include "platform/os/posix_file_system.h"
#include "platform/os/program_folder.h"
#include "platform/os/quit_signals.h"
#include "platform/os/utf8_log.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/sdl/sdl_message_box.h"
#include "platform/sdl/sdl_window.h"
#include "software/gfx/software_graphics_device.h"
#include "software/headless/headless_audio_device.h"
#include "software/headless/headless_window.h"
#include "software/headless/logged_message_box.h"

namespace {

// QEL_START_SCRIPT: run once the boot is done, then straight into the game.
const char* g_startScript = nullptr;

void runStartScript() {
    if (!qel::SysLua::instance().runFile(g_startScript)) {
        const char* error = qel::SysLua::instance().lastError();
        qel::logMessage("%s: %s", g_startScript, error ? error : "cannot be run");
    }
    if (qel::SysScene* scenes = qel::Register<qel::SysScene>::instance().getSingle())
        scenes->requestChange(&SceneGame::staticClassInfo());
}

// QEL_SCREENSHOT: the back buffer as the game thread ends, before the
// device goes.
const char* g_screenshot = nullptr;

void shutdownWithScreenshot() {
    qel::GraphicsDevice* device = qel::SysMain::instance().device();
    if (!device || !qel::PngWriter::write(device->backBuffer(), g_screenshot))
        qel::logMessage("%s: the screenshot cannot be written", g_screenshot);
    game_hooks::gameShutdownHook();
}

constexpr int kFramesPerSecond = 60;
// A quit signal's bound when the game thread stops polling (a hang): the
// engine's own bound is SysMain::kSystemQuitFrames, five seconds of frames.
constexpr unsigned kHungQuitSeconds = 15;

// QEL_UNTHROTTLED: the network requests' polls and idle links keep game
// time, one frame a sixtieth of a second (or QEL_FRAME_CLOCK_MS, so that a
// scripted run can pass minutes in a few frames), whatever the machine's
// speed.
class FrameClock final : public qel::Clock {
public:
    void setFrameMs(std::uint32_t ms) { frameNs_ = std::int64_t{ms} * 1000000; }
    std::int64_t nowNanoseconds() override {
        return static_cast<std::int64_t>(qel::SysMain::instance().frameCounter()) * frameNs_;
    }
    void sleepMilliseconds(std::uint32_t /*ms*/) override {}

private:
    std::int64_t frameNs_ = 1000000000 / kFramesPerSecond;
};

qel::SysMain::CreatedDevice createSoftwareDevice(int /*attempt*/, int width, int height) {
    qel::SoftwareGraphicsDevice::Created made = qel::SoftwareGraphicsDevice::create(width, height);
    return {std::move(made.device), made.error};
}

// QEL_PLATFORM: where the window, the sound and the message boxes come
// from. Only the chosen one is made, so a headless run never calls SDL.
struct Platform {
    std::unique_ptr<qel::WindowBackend> window;
    // Shared with the sound's refill threads, which may outlive their join.
    std::shared_ptr<qel::AudioDevice> audio;
    qel::MessageBox::Sink showBox;
    qel::MessageBox::AskSink askRetry;
};

// QEL_SOUND_RECORD: what the headless sound mixes, as raw 44100 Hz 16-bit
// stereo, appended to the file as the frame clock passes.
void recordSound(qel::HeadlessAudioDevice& audio, const char* file) {
    static std::FILE* out = std::fopen(file, "wb");
    if (!out) {
        qel::logMessage("%s: the sound cannot be recorded there", file);
        return;
    }
    audio.record([](const std::int16_t* frames, std::size_t count) {
        static std::atomic<bool> reported{false};
        if (std::fwrite(frames, 2 * sizeof(std::int16_t), count, out) != count)
            qel::reportOnce(reported, "QEL_SOUND_RECORD: the recording cannot be written");
        std::fflush(out);
    });
}

bool makePlatform(std::string_view name, qel::Clock& headlessClock, Platform& made) {
    if (name == "sdl") {
        made.window = std::make_unique<qel::SdlWindow>();
        auto audio = std::make_unique<qel::SdlAudioDevice>();
        // A quit asked while the output opens (a device that does not
        // answer) is not held up by it.
        audio->setGiveUp(&qel::QuitSignals::requested);
        made.audio = std::move(audio);
        made.showBox = &qel::showSdlMessageBox;
        made.askRetry = &qel::askSdlRetry;
        return true;
    }
    if (name == "headless") {
        made.window = std::make_unique<qel::HeadlessWindow>();
        auto audio = std::make_unique<qel::HeadlessAudioDevice>(headlessClock);
        if (const char* record = std::getenv("QEL_SOUND_RECORD")) recordSound(*audio, record);
        made.audio = std::move(audio);
        made.showBox = &qel::logMessageBox;
        made.askRetry = &qel::logRetryBox;
        return true;
    }
    return false;
}

}  // namespace

int main() {
    qel::QuitSignals::catchBrokenPipes();
    // Before anything starts SDL, which would turn the signals into a
    // window close the game may refuse.
    unsigned hungSeconds = kHungQuitSeconds;
    if (const char* seconds = std::getenv("QEL_HUNG_QUIT_SECONDS"))
        hungSeconds = static_cast<unsigned>(std::strtoul(seconds, nullptr, 10));
    qel::QuitSignals::install(hungSeconds);
    qel::ChildGuard::install();
    qel::FileSystem::install(&qel::PosixFileSystem::instance());
    const char* trace = std::getenv("QEL_FILE_TRACE");
    const char* killAt = std::getenv("QEL_KILL_AT_FILE_CALL");
    const char* failures = std::getenv("QEL_FAIL_FILE_CALLS");
    if (trace || killAt || failures) {
        static qel::FileCallTrace traced(qel::PosixFileSystem::instance(), trace ? trace : "",
                                         killAt ? std::strtoull(killAt, nullptr, 10) : 0);
        if (failures && !traced.setFailures(failures)) {
            std::fprintf(stderr, "QEL_FAIL_FILE_CALLS: no rules in \"%s\"\n", failures);
            return 1;
        }
        qel::FileSystem::install(&traced);
    }
    qel::setLogSink(&qel::writeUtf8LogLine);
    // Started from another folder, the game runs in its own (program_folder.h).
    if (std::string error; qel::ProgramFolder::enter("data", &error).empty() && !error.empty())
        qel::logMessage("%s", error.c_str());
    static FrameClock frameClock;
    if (const char* ms = std::getenv("QEL_FRAME_CLOCK_MS"))
        frameClock.setFrameMs(static_cast<std::uint32_t>(std::strtoul(ms, nullptr, 10)));
    const char* platformName = std::getenv("QEL_PLATFORM");
    if (!platformName || !*platformName) platformName = "sdl";
    // The headless sound keeps game time: its sounds end after as many
    // frames whatever the machine's speed.
    Platform platform;
    if (!makePlatform(platformName, frameClock, platform)) {
        qel::logMessage("QEL_PLATFORM=%s: no such platform (sdl or headless)", platformName);
        return 2;
    }
    qel::Font::setFactory(&qel::FontFace::create);
    qel::SysMain& app = qel::SysMain::instance();
    if (const char* frames = std::getenv("QEL_EXIT_AFTER_FRAMES")) {
        app.setFrameLimit(static_cast<std::uint32_t>(std::strtoul(frames, nullptr, 10)));
    }
    if (const char* seed = std::getenv("QEL_SEED"))
        game_hooks::setStartSeed(static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)));
    if (const char* unthrottled = std::getenv("QEL_UNTHROTTLED");
        unthrottled && std::string_view(unthrottled) == "1") {
        app.setThrottled(false);
        TaskSocketMng::setClock(&frameClock);
        qel::SysSocketClient::instance().setClock(&frameClock);
    }
    qel::WindowBackend& window = *platform.window;
    qel::InputScript inputScript(&window);
    if (const char* script = std::getenv("QEL_INPUT_SCRIPT")) {
        std::string error;
        if (!inputScript.load(script, &error)) {
            qel::logMessage("%s", error.c_str());
            return 2;
        }
        app.setInputSource(&inputScript);
        game_probes::installGameProbes();
        // The script acts on frames: nothing it meets may follow the clock.
        SceneTitle::setScripted(true);
        TaskSocketMng::setClock(&frameClock);
    }
    qel::FileInstanceLock instanceLock;
    qel::StbImageDecoder imageDecoder;
    // A box waits for a player; a quit signal while one is up ends the
    // program at once (quit_signals.h).
    qel::MessageBox::setDisplay(
        [show = platform.showBox](const std::string& text, const std::string& caption) {
            if (qel::QuitSignals::requested())
                qel::logMessage("%s: %s", caption.c_str(), text.c_str());
            qel::QuitSignals::BoxScope up;
            show(text, caption);
        });
    qel::MessageBox::setAskDisplay(
        [ask = platform.askRetry](const std::string& text, const std::string& caption) {
            if (qel::QuitSignals::requested())
                qel::logMessage("%s: %s", caption.c_str(), text.c_str());
            qel::QuitSignals::BoxScope up;
            return ask(text, caption);
        });
    qel::SysResource::instance().setImageDecoder(&imageDecoder);
    app.setWindowBackend(&window);
    app.setDeviceFactory(&createSoftwareDevice);
    // A frame that would draw the picture on the screen again is left out.
    app.setKeepUnchangedPictures(true);
    app.setInstanceLock(&instanceLock);
    app.setSystemQuitPoll(&qel::QuitSignals::requested);
    // A closed window whose game thread hangs ends as a quit signal does.
    qel::Window::instance().setCloseWatch(&qel::QuitSignals::watchClose);
    // One copy per save folder: copies in folders of their own run side by side.
    app.setInstanceLockDirectory(SaveData::kRoot);
    qel::SysSocketClient::instance().setSocketApi(&qel::PosixSocketApi::instance());
    qel::SysSound::instance().setAudioDevice(platform.audio);

    game_hooks::installGameHooks();
    if ((g_screenshot = std::getenv("QEL_SCREENSHOT")))
        app.setGameShutdownHook(&shutdownWithScreenshot);
    if ((g_startScript = std::getenv("QEL_START_SCRIPT")))
        SceneTitle::setLoadedHook(&runStartScript);
    BootLoader::setScriptInterface(&openScriptBindings);

    qel::StartParams params;
    params.showCommand = 1;
    params.title = "Vornhaldeen";
    params.mutexName = "Vornhaldeen";
    params.width = 800;
    params.height = 600;
    params.framesPerSecond = kFramesPerSecond;
    params.flags = qel::kStartSingleInstance | qel::kStartLetterbox | qel::kStartMaximizeBox |
                   qel::kStartVsync;
    // The engine answers 1 after an orderly end and 0 when start-up failed;
    // an orderly end after a failed boot carries the game's exit code.
    const int ran = app.run(params);
    game_hooks::closeGame();
    // The device goes with the platform, unless a refill thread still holds it.
    qel::SysSound::instance().setAudioDevice(nullptr);
    return ran == 1 ? app.exitCode() : EXIT_FAILURE;
}

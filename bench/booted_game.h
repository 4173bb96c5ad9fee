// The real program booted headless for the benchmarks that time its frames:
// the engine started as the program's entry starts it (the game's hooks, the
// sample content, the software device) behind the headless window, which
// takes frames over through the window's mailbox, and a new adventurer made
// through the opening by the keyboard as a player would. One boot a
// process: the engine's singletons start once.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bindings/script_bindings.h"
#include "engine/file/file_system.h"
#include "engine/gfx/font.h"
#include "engine/resource/sys_resource.h"
#include "engine/system/sys_main.h"
#include "game/shell/boot_loader.h"
#include "game/shell/game_hooks.h"
#include "game/shell/game_probes.h"
#include "platform/dev/input_script.h"
#include "platform/font/font_face.h"
#include "platform/image/stb_image_decoder.h"
#include "platform/os/posix_file_system.h"
#include "software/gfx/software_graphics_device.h"
#include "software/headless/headless_window.h"
#include "tests/support/sample_content.h"

namespace bench {

// From the title to the first floor: Enter at the title, then a new
// adventurer of the first race and class with the default name.
inline constexpr const char* kToTheFirstFloor =
    "until 3000 ready\npress Enter\nuntil 300 scene SceneOpening\n"
    "wait 5\npress Enter\nwait 5\npress Enter\nwait 5\npress Enter\nwait 5\n"
    "press Enter\nwait 5\npress Enter\nwait 5\npress Enter\n"
    "until 300 scene SceneGame\nwait 30\n";

inline qel::SysMain::CreatedDevice createSoftwareDevice(int, int width, int height) {
    qel::SoftwareGraphicsDevice::Created made = qel::SoftwareGraphicsDevice::create(width, height);
    return {std::move(made.device), made.error};
}

// The program on its first floor, its frames run on the calling thread.
class BootedGame {
public:
    BootedGame() : script_(nullptr) {
        qel::FileSystem::install(&qel::PosixFileSystem::instance());
        qel::Font::setFactory(&qel::FontFace::create);
        content_ = std::make_unique<qel::test::SampleContent>();
        std::string error;
        if (!script_.parse(kToTheFirstFloor, &error)) {
            error_ = error;
            return;
        }
        qel::SysResource::instance().setImageDecoder(&decoder_);
        qel::SysMain& app = qel::SysMain::instance();
        app.setInputSource(&script_);
        game_probes::installGameProbes();
        app.setWindowBackend(&backend_);
        app.setDeviceFactory(&createSoftwareDevice);
        app.setThrottled(false);
        game_hooks::setStartSeed(5);
        game_hooks::installGameHooks();
        BootLoader::setScriptInterface(&openScriptBindings);
        qel::StartParams params;
        params.title = "Vornhaldeen";
        params.width = 800;
        params.height = 600;
        params.framesPerSecond = 60;
        if (!app.startPlatform(params)) {
            error_ = "the engine did not start";
            return;
        }
        started_ = true;
        for (int frame = 0; frame < 20000 && !script_.finished(); ++frame) {
            if (!this->frame()) {
                error_ = "the program ended on its way to the first floor";
                return;
            }
        }
        if (!script_.finished()) error_ = "the first floor never came";
    }
    BootedGame(const BootedGame&) = delete;
    BootedGame& operator=(const BootedGame&) = delete;
    ~BootedGame() {
        if (!started_) return;
        qel::SysMain& app = qel::SysMain::instance();
        app.requestQuit();
        app.term();
        // Then as the program's entry ends: the world, then the scripts.
        game_hooks::closeGame();
        // The content's fixture would unload the boot's tables and scripts a
        // second time: only its folder goes.
        const std::filesystem::path folder = content_->folder();
        std::filesystem::current_path(folder.parent_path());
        (void)content_.release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    const std::string& error() const { return error_; }

    // One frame of the game thread: update, draw and the hand-over.
    bool frame() {
        qel::SysMain& app = qel::SysMain::instance();
        if (!app.update()) return false;
        app.renderFrame();
        // The window thread's take (a swap) follows at once.
        backend_.presentPending();
        return true;
    }

private:
    std::unique_ptr<qel::test::SampleContent> content_;
    qel::InputScript script_;
    qel::StbImageDecoder decoder_;
    qel::HeadlessWindow backend_;
    std::string error_;
    bool started_ = false;
};

}  // namespace bench

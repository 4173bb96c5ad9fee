// The first scene: while it shows the title picture (data/title.dat, loaded
// in the background; a missing one is reported and nothing is drawn), a
// loader thread boots the game (BootLoader), and "now loading" shows until
// it is done; then Enter leads to the opening scene.
//
// What it keeps true: Lua belongs to the loader until this scene has seen
// the boot done. Release (and the destructor, and the shutdown hook through
// stopLoader) cancels the boot and joins the loader before anything else.
// A loader that does not answer the cancel within kLoaderAnswer (something
// no count hook reaches, such as a script finaliser that never returns) is
// the one thread the program leaves rather than joins: what it was doing is
// logged and the process ends at once with the exit code it has (the boot
// holds nothing to save, and nothing after it may meet the loader in Lua).
// A frame that waits for the boot
// (a scripted or unpaced run) leaves the wait as soon as the program is
// asked to end, so a request during the boot (a close, a quit signal) is
// taken up and its end cancels the boot. A failed boot ends the game
// through the orderly quit with exit code -1.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/thread.h"
#include "engine/input/key_code.h"
#include "engine/resource/render_texture.h"
#include "engine/task/scene_base.h"
#include "game/shell/boot_loader.h"

class SceneTitle : public qel::SceneBase {
public:
    // Virtual key of Enter.
    static constexpr int kEnterKey = qel::KEY_RETURN;

    SceneTitle() = default;
    ~SceneTitle() override;
    SceneTitle(const SceneTitle&) = delete;
    SceneTitle& operator=(const SceneTitle&) = delete;

    QEL_CLASS(SceneTitle, qel::SceneBase, qel::Pool::Tasks);

    // What runs on the game thread once the boot is done, before Enter is
    // looked at (the entry's start script); null for none.
    using LoadedHook = void (*)();
    static void setLoadedHook(LoadedHook hook);
    // A run played from a script (the entry's input script) counts frames,
    // not time: the title waits for the boot and loads its picture at once,
    // as a run without frame pacing does, so the script's every frame finds
    // the game as it was in every other run however busy the machine is.
    static void setScripted(bool scripted);

    static constexpr int kLoadingFont = 2;
    static constexpr const char* kPicturePath = "data/title.dat";
    // Shown on the title when its picture cannot be had.
    static constexpr const char* kPictureFailedText =
        "タイトル画像を読み込めません : data/title.dat";

    bool init() override;
    void update() override;
    void draw() override;
    void release() override;

    // How long a cancelled boot has to end before the program ends past it.
    static constexpr std::chrono::milliseconds kLoaderAnswer{1000};
    // Ends the process past a loader that did not answer, with the exit
    // code; std::_Exit unless set (tests).
    using LeaveLoader = void (*)(int exitCode);
    static void setLeaveLoader(LeaveLoader leave);

    // The clock the boot is watched by (before init); the system's unless set.
    void setClock(qel::Clock* clock) { boot_->setClock(clock); }
    // What the title shows under "now loading": the words naming a
    // config.txt that runs on, or "".
    std::string notice() const;

    // Cancels the boot and waits for the loader (any number of times).
    void stopLoader();
    bool isLoaded() const { return loaded_; }
    // Whether the title picture has loaded or failed (or was never asked for).
    bool isPictureSettled() const;
    const BootLoader& boot() const { return *boot_; }
    // Whether the picture the last draw left is what a draw would show now,
    // with nothing else in the task tree to draw: the frame keeps it
    // (SysMain::keepPicture), asked as each update ends.
    bool keepsItsPicture() const;

private:
    // The update's step: the boot watched and taken in, Enter taken.
    void advance();
    // The frame's wait for the boot in a run that waits for it: whether it
    // is done.
    bool waitForTheBoot();

    void releasePicture();

    // Shared with the loader's task, which a loader left running keeps.
    std::shared_ptr<BootLoader> boot_ = std::make_shared<BootLoader>();
    // What a draw shows: the picture's state, "now loading" and the notice
    // of a config.txt that runs on. A frame
    // whose update finds it as the last draw left it draws nothing new, so
    // the last picture is kept (SysMain::keepPicture).
    struct Shown {
        bool drawn = false;
        bool loaded = false;
        int pictureState = -1;
        bool slowConfig = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    qel::Thread* thread_ = nullptr;
    qel::RenderTexture* picture_ = nullptr;
    bool loaded_ = false;
    Shown drawn_;
};

#include "game/shell/scene_title.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/register.h"
#include "engine/input/sys_input.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/sys_render_text.h"
#include "engine/resource/sys_resource.h"
#include "engine/system/sys_main.h"
#include "engine/task/sys_scene.h"
#include "game/shell/scene_opening.h"
#include "game/shell/start_seed.h"
#include "game/shell/ui/task_se_manager.h"

namespace {

std::atomic<SceneTitle::LoadedHook> g_loadedHook{nullptr};
std::atomic<bool> g_scripted{false};

// Whether the boot is waited for in the title's frames instead of polled.
bool waitsForTheBoot() {
    return g_scripted.load() || !qel::SysMain::instance().isThrottled();
}

std::atomic<SceneTitle::LeaveLoader> g_leaveLoader{nullptr};

constexpr std::chrono::milliseconds kUnthrottledBootWait{std::chrono::minutes(2)};
// How often a frame that waits for the boot looks for a request to end.
constexpr std::chrono::milliseconds kBootWaitSlice{10};

}  // namespace

void SceneTitle::setLoadedHook(LoadedHook hook) {
    g_loadedHook.store(hook);
}

void SceneTitle::setLeaveLoader(LeaveLoader leave) {
    g_leaveLoader.store(leave);
}

void SceneTitle::setScripted(bool scripted) {
    g_scripted.store(scripted);
}

SceneTitle::~SceneTitle() {
    stopLoader();
    releasePicture();
}

bool SceneTitle::init() {
    qel::SysRenderText::instance().createFont(qel::SysRenderText::kDefaultFace, kLoadingFont, 32, 0,
                                              0, false);
    qel::SysResource& resources = qel::SysResource::instance();
    // A run that does not wait for its frames' time loads the picture at once
    // and waits for the boot (update), so it is ready in the same frame
    // however busy the machine is.
    picture_ = resources.getTexture(
        kPicturePath, resources.getDefaultColorKey(),
        waitsForTheBoot() ? qel::SysResource::kLoadNow : qel::SysResource::kLoadQueued);
    // The task owns the boot it runs: a loader left running past its bound
    // (stopLoader) never meets a freed one.
    thread_ =
        new qel::Thread([boot = boot_] { boot->run(); }, false, std::chrono::milliseconds::zero());
    return true;
}

bool SceneTitle::waitForTheBoot() {
    // Bounded, so a hung boot still meets the run's frame limit; and left
    // as soon as the program is asked to end, which the next frame's start
    // takes up (its end cancels the boot).
    const qel::SysMain& app = qel::SysMain::instance();
    for (auto waited = std::chrono::milliseconds::zero(); waited < kUnthrottledBootWait;
         waited += kBootWaitSlice) {
        if (thread_->waitDone(kBootWaitSlice)) return true;
        boot_->watch();
        if (app.isQuitAsked()) return false;
    }
    return thread_->isDone();
}

void SceneTitle::update() {
    advance();
    // As the update ends, whatever way the step left.
    if (keepsItsPicture()) qel::SysMain::instance().keepPicture();
}

void SceneTitle::advance() {
    if (!loaded_) {
        if (!thread_) return;
        boot_->watch();
        if (!thread_->isDone() && (!waitsForTheBoot() || !waitForTheBoot())) return;
        switch (boot_->result()) {
            case BootLoader::Result::Done:
                loaded_ = true;
                // What the boot drew (the content's and config's top-level
                // code runs on the loader thread) leaves no trace in the game.
                game_hooks::reseedForTheGame();
                if (LoadedHook hook = g_loadedHook.load()) hook();
                break;
            case BootLoader::Result::Failed:
                qel::SysMain::instance().setExitCode(-1);
                qel::SysMain::instance().requestQuit();
                break;
            default:
                break;
        }
        return;
    }
    // Down now and up in the last frame: an Enter held since before the
    // end of loading does not count until pressed again.
    if (qel::SysInput::instance().isKeyTrigger(kEnterKey)) {
        if (qel::SysScene* scenes = qel::Register<qel::SysScene>::instance().getSingle())
            scenes->requestChange(&SceneOpening::staticClassInfo());
    }
}

SceneTitle::Shown SceneTitle::shown() const {
    const qel::ResTexture* texture = picture_ ? picture_->getTexture() : nullptr;
    return {true, loaded_, texture ? static_cast<int>(texture->getState()) : -1, !notice().empty()};
}

bool SceneTitle::keepsItsPicture() const {
    // Only what this scene draws is known: another task in the tree (a
    // script's window) may draw anything, but the sound effects' manager,
    // which draws nothing.
    if (getChildCount() != 0) return false;
    for (const qel::TaskBase* task = this; const qel::TaskBase* parent = task->getParent();
         task = parent) {
        for (const qel::TaskBase* other = parent->getFirstChild(); other;
             other = other->getNextSibling()) {
            if (other != task && (!other->classInfo().isKindOf(TaskSEManager::staticClassInfo()) ||
                                  other->getChildCount() != 0))
                return false;
        }
    }
    return shown() == drawn_;
}

void SceneTitle::draw() {
    drawn_ = shown();
    if (picture_) {
        qel::ResTexture* texture = picture_->getTexture();
        // The loader has logged why; the player sees which file is amiss.
        if (texture && texture->getState() == qel::ResBase::kFailed)
            qel::SysRenderText::instance().drawText(kLoadingFont, 0, 16, 16, kPictureFailedText,
                                                    qel::Color::WHITE);
        qel::SpriteDesc sprite;
        sprite.set(texture, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                   qel::Color::WHITE, 0, false);
        qel::SysRenderSprite::instance().draw(sprite, 0);
    }
    if (loaded_) return;
    qel::SysRenderText& text = qel::SysRenderText::instance();
    text.drawText(kLoadingFont, 0, 600, 550, "now loading", qel::Color::WHITE);
    // The player sees what the terminal was told: config.txt runs on.
    const std::string shown = notice();
    if (!shown.empty()) text.drawText(kLoadingFont, 0, 16, 500, shown.c_str(), qel::Color::WHITE);
}

std::string SceneTitle::notice() const {
    return !loaded_ && boot_->isConfigSlow() ? BootLoader::configSlowText() : std::string();
}

bool SceneTitle::isPictureSettled() const {
    const qel::ResTexture* texture = picture_ ? picture_->getTexture() : nullptr;
    return !texture || texture->getState() != qel::ResBase::kNotLoaded;
}

void SceneTitle::release() {
    releasePicture();
    stopLoader();
    qel::SysResource::instance().collectGarbage();
}

void SceneTitle::releasePicture() {
    delete picture_;  // gives back the handle's reference
    picture_ = nullptr;
}

void SceneTitle::stopLoader() {
    if (!thread_) return;
    boot_->cancel();
    if (!thread_->waitDone(kLoaderAnswer)) {
        // The one thread left rather than joined: nothing after this may
        // meet it in Lua (the close, the collectors), and the boot holds
        // nothing to save, so the process ends here.
        const std::string step = boot_->step();
        qel::logMessage(
            "boot: the loader did not end within %lld ms of the stop; left running in "
            "%s; the program ends without it",
            static_cast<long long>(kLoaderAnswer.count()),
            step.empty() ? "(no step)" : step.c_str());
        const int exitCode = qel::SysMain::instance().exitCode();
        if (LeaveLoader leave = g_leaveLoader.load()) {
            leave(exitCode);
        } else {
            std::_Exit(exitCode);
        }
    }
    delete thread_;  // joins (detaches, past a loader a test left)
    thread_ = nullptr;
}

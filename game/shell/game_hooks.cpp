#include "game/shell/game_hooks.h"

#include <ctime>
#include <optional>

#include "engine/core/register.h"
#include "engine/core/sys_rand.h"
#include "engine/input/input_ime.h"
#include "engine/input/sys_input.h"
#include "engine/math/color.h"
#include "engine/render/sys_camera.h"
#include "engine/render/sys_render_text.h"
#include "engine/render/viewport.h"
#include "engine/resource/sys_resource.h"
#include "engine/script/sys_lua.h"
#include "engine/sound/sys_sound.h"
#include "engine/system/menu_fullscreen.h"
#include "engine/system/message_box.h"
#include "engine/system/sys_main.h"
#include "engine/system/window.h"
#include "engine/task/sys_scene.h"
#include "game/shell/save/save_data.h"
#include "game/shell/scene_title.h"
#include "game/shell/settings.h"
#include "game/shell/turn_manager.h"
#include "game/shell/ui/task_se_manager.h"
#include "game/world/common/script_call.h"
#include "game/world/common/script_callbacks.h"
#include "game/world/game_data.h"

namespace game_hooks {

namespace {

qel::SysScene* sceneManager() {
    return qel::Register<qel::SysScene>::instance().getSingle();
}

// A script's os.exit: the program ends as its quit flag ends it (the
// shutdown hook saves, the threads are joined) with the script's status.
void endAsTheScriptAsks(int status) {
    qel::SysMain& app = qel::SysMain::instance();
    app.setExitCode(status);
    app.requestQuit();
}

}  // namespace

bool mayEndNow() {
    // Only a game whose turn manager is not waiting for the player refuses.
    const TurnManager* turns = TurnManager::instance();
    return !turns || turns->getState() == TurnManager::PLAYER_INPUT;
}

bool mayEndOnRequest() {
    // With no adventure in play (its slot given up, as while the end and
    // the ranking are shown) no turn can be left half done: the record the
    // shutdown saves already holds all there is.
    return mayEndNow() || CURRENT_PLAYER_ID == 0;
}

bool canQuitQuery() {
    if (mayEndNow()) return true;
    qel::MessageBox::show(kCannotQuitText, qel::Window::instance().title());
    return false;
}

void attachMenuHook() {
    qel::Window::instance().attachMenu(qel::MenuFullscreen::staticClassInfo());
}

void detachMenuHook() {
    qel::Window::instance().detachMenu();
}

bool gameInitHook() {
    qel::Window& window = qel::Window::instance();
    window.setCloseCallback(&canQuitQuery);
    window.setMaximizeCallback(&attachMenuHook);
    window.setRestoreCallback(&detachMenuHook);
    qel::SysInput::instance().setTextEntryHandler(&qel::InputIME::instance());
    const std::optional<std::uint32_t> seed = startSeed();
    qel::SysRand::instance().seed(seed ? *seed : static_cast<std::uint32_t>(std::time(nullptr)));
    qel::SysResource::instance().setAutoCollect(false);
    SaveData::installHooks();
    if (qel::Viewport* viewport = qel::SysCamera::instance().getViewport(0))
        viewport->clearColors[0] = qel::Color::BLACK.argb();
    qel::SysLua::instance().setExitHandler(&endAsTheScriptAsks);
    qel::SysLua::instance().init();
    // Every screen writes with font 1 from its first frame.
    qel::SysRenderText::instance().createFont(FONT_NAME, kGameFont, static_cast<int>(FONT_HEIGHT),
                                              FONT_WIDTH, 0, false);
    TaskSEManager::start();
    qel::SysSound::instance().setVolume(kStartVolume);
    if (qel::SysScene* scenes = sceneManager())
        scenes->requestChange(&SceneTitle::staticClassInfo());
    return true;
}

void gameShutdownHook() {
    // The loader goes first: nothing below may meet it inside Lua. In the
    // first frames the title may be asked for and booting, not yet current.
    bool onTitle = false;
    if (qel::SysScene* scenes = sceneManager()) {
        qel::SceneBase* scene = scenes->getCurrent();
        if (!scene) scene = scenes->getPending();
        if (auto* title = dynamic_cast<SceneTitle*>(scene)) {
            title->stopLoader();
            onTitle = true;
        }
    }
    // A boot that did not finish loaded no global record to save back.
    if (onTitle) return;
    // The scripts' part of the saves below has room even in a heap the
    // scripts filled with what they keep.
    qel::SysLua::instance().releaseEndReserve();
    // A system request that could not wait for the turn to finish leaves
    // the slot as last saved: its state now is half a turn. The global
    // record (ranking, records) holds nothing of that turn and is saved.
    const bool midTurn = qel::SysMain::instance().isSystemQuitForced();
    if (CURRENT_PLAYER_ID != 0 && !midTurn) {
        // The slot is saved first; the script then names it in the slot
        // list, which the global record below carries.
        SaveData(static_cast<std::int32_t>(CURRENT_PLAYER_ID)).saveGame(SaveData::KEEP_ALL);
        ScriptCall(script_callback::SetSaveFileName).text("update").run();
    }
    SaveData::saveGlobal();
}

void closeGame() {
    GameData::instance().release();
    qel::SysLua::instance().close();
}

void installGameHooks() {
    qel::SysMain::instance().setGameInitHook(&gameInitHook);
    qel::SysMain::instance().setGameShutdownHook(&gameShutdownHook);
    qel::SysMain::instance().setSystemQuitReady(&mayEndOnRequest);
}

}  // namespace game_hooks

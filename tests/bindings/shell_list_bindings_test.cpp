// The game's lists, status view and cursor through the real bindings: every
// method, the overloads, the getters, and handles kept past what they name.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/object_operation.h"
#include "engine/render/sys_render_text.h"
#include "engine/script/identity_record.h"
#include "engine/script/sys_lua.h"
#include "game/shell/ui/target_view.h"
#include "game/shell/ui/task_anima_list.h"
#include "game/shell/ui/task_cursor.h"
#include "game/shell/ui/task_direction.h"
#include "game/shell/ui/task_item_list.h"
#include "game/shell/ui/task_status_view.h"
#include "game/world/anima_list.h"
#include "game/world/deco_lua.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/world.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/shell/ui/golden.h"
#include "tests/game/shell/ui/shell_fixture.h"
#include "tests/game/world/item_fixture.h"

namespace {

// Drives the game's item list, anima list, status panel, cursor and direction ring through the
// bound Lua state, checking each chunk's results, returned as text joined by ", ", against an
// expected string. Each test makes the game's task with create(nullptr) and lets frame() run it
// before scripts reach it through the C_Get getters. SetUp empties the object manager, loads an
// item table of ids 2 and 5 and starts the bound Lua singleton. TearDown collects garbage before
// it clears the player and objects, so finalizers of script-held handles run while what they name
// still exists. Several tests keep handles past the deletion of their task, object or character
// and check that they read as nil or as deleted.
class ShellListBindings : public shell_test::ShellFixture {
protected:
    void SetUp() override {
        shell_test::ShellFixture::SetUp();
        // Objects left by an earlier test would otherwise show up in the "objects" case, which
        // lists everything the manager holds.
        GameData::instance().getObjectManager()->clearAll();
        std::array<char, kLoadMessageSize> message{};
        const std::string path = scratch_.file("items.dat");
        // Header plus two rows: id 2 with the defaults and id 5 with its stock column set to 1;
        // the tests create items only from these two ids.
        writeScrambledTable(path, kItemHeader + itemRow(2) + itemRow(5, {{C_STOCK, "1"}}));
        // On failure, loadFile leaves its reason in message, which is streamed into the assertion
        // text.
        ASSERT_TRUE(ItemFactory::instance().loadFile(message, path)) << message.data();
        // The host is the SysLua singleton, so every test shares one state that TearDown closes.
        ASSERT_TRUE(startBoundLua(host()));
    }
    void TearDown() override {
        // Runs first so that finalizers of script-made lists and handles see the player and
        // objects still alive.
        run("collectgarbage()");
        GameData::instance().setPlayer(nullptr);
        GameData::instance().getObjectManager()->clearAll();
        shell_test::ShellFixture::TearDown();
        ItemFactory::instance().clear();
        // Closing the singleton is what lets the next SetUp start a fresh bound state.
        host().close();
    }
    // Returns the chunk's results as one string, for example "true, TaskItemList" for two values.
    std::string run(const char* chunk) { return lua_runner::run(host().state(), chunk); }
    static qel::SysLua& host() { return qel::SysLua::instance(); }
};

TEST_F(ShellListBindings, TheItemListThroughEveryMethod) {
    // Before create there is no game list, so the getter gives nil rather than making one.
    EXPECT_EQ(run("return C_GetItemList()"), "nil") << "no game scene";
    ASSERT_NE(TaskItemList::create(nullptr), nullptr);
    frame();
    // In "fill", addItem(nil) takes index 2 and setList appends the bag's item at 3 only once
    // although it is called twice, so index 4 is nil. removeItem then succeeds at 3, fails once 3
    // is gone, and fails at -1. In "open and choose", index 9 is out of range and toggling it is
    // ignored. Both the two toggles and setAllSelect yield two items, so the blank row is not
    // counted. "stop, start, close" shows that a stopped list hands out no selection yet stays
    // open, and that close empties it.
    const lua_runner::LuaCase cases[] = {
        {"getter", "return rawequal(C_GetItemList(), C_GetItemList()), tolua.type(C_GetItemList())",
         "true, TaskItemList"},
        {"fill",
         "local l = C_GetItemList()\n"
         "a = C_CreateItem(2); b = C_CreateItem(5); c = C_CreateItem(5)\n"
         "l:addItem(a); l:addItem(b); l:addItem(nil)\n"
         "local bag = C.LinkList_ObjectItem_(c)\n"
         "l:setList(bag); l:setList(bag)\n"
         "return l:getItem(0) == a, l:getItem(3) == c, l:getItem(4), l:getItem(-1), "
         "l:removeItem(3), l:removeItem(3), l:removeItem(-1)",
         "true, true, nil, nil, true, false, false"},
        {"objects",
         "local l = C.TaskItemList:new_local()\n"
         "local ok = l:setList(C_GetObjectManager():getLinkAll())\n"
         "local first = l:getItem(0)\n"
         "return ok, first ~= nil, l:setList(nil)",
         "true, true, false"},
        {"open and choose",
         "local l = C_GetItemList()\n"
         "l:setOption('shop'); l:setDrawCursor(nil)\n"
         "l:open(true, false)\n"
         "local opened = l:isOpen()\n"
         "l:toggleSelect(0); l:toggleSelect(1); l:toggleSelect(9)\n"
         "local cmd = C.Command()\n"
         "local got = l:getSelectedItem(cmd)\n"
         "l:setAllSelect(true)\n"
         "local all = C.Command(); l:getSelectedItem(all)\n"
         "return opened, got, cmd:getItemNum(), all:getItemNum(), l:getCurIndex(), "
         "l:isSelect(), l:isCancel(), l:getItem(1):getStock()",
         "true, true, 2, 2, 0, false, false, 2"},
        {"stop, start, close",
         "local l = C_GetItemList()\n"
         "l:stop()\n"
         "local none = C.Command(); l:getSelectedItem(none)\n"
         "local open = l:isOpen()\n"
         "l:start(); l:close()\n"
         "return none:getItemNum(), open, l:isOpen(), l:getItem(0), l:reload()",
         "0, true, false, nil, true"},
        {"script-made", "local l = C.TaskItemList:new(); l:addItem(a); l:delete(); return 1", "1"},
        {"the game's cannot be deleted",
         "local ok = pcall(function() C_GetItemList():delete() end); return ok", "false"},
    };
    for (const lua_runner::LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.name;
    // The chunk set the option to 'shop'; close puts it back, so the next opening starts from the
    // default.
    EXPECT_EQ(TaskItemList::current()->option(), "default") << "close forgets the option";
}

TEST_F(ShellListBindings, AListedItemThatIsDeletedLeavesTheList) {
    ASSERT_NE(TaskItemList::create(nullptr), nullptr);
    frame();
    // l stays global so the later chunks can read the same handle after the item and the list are
    // gone.
    ASSERT_EQ(
        run("l = C_GetItemList(); x = C_CreateItem(2); l:addItem(x); l:addItem(C_CreateItem(2))\n"
            "l:open(false, false); return l:getItem(1) ~= nil"),
        "true");
    ObjectItem* first = TaskItemList::current()->getItem(0);
    ASSERT_NE(first, nullptr);
    // remove only marks the item; exeRemove performs the deletion that the list hears of.
    GameData::instance().getObjectManager()->remove(first);
    GameData::instance().getObjectManager()->exeRemove();
    frame();
    // The second item moves up to index 0, so the list has one row left and index 1 is empty.
    EXPECT_EQ(run("return l:getItem(1), l:getItem(0) ~= nil"), "nil, true");
    // The killed task is gone only after the following frames, when the getter starts to return
    // nil.
    TaskItemList::current()->kill();
    frame();
    frame();
    EXPECT_EQ(run("return C_GetItemList()"), "nil");
    // pcall yields false because the call raises an error, rather than returning nil or touching
    // the freed list.
    EXPECT_EQ(run("return (pcall(function() return l:getItem(0) end))"), "false")
        << "a handle kept past the list reads as deleted";
}

TEST_F(ShellListBindings, TheStatusPanelIsDrawnByTheScriptOncePerChange) {
    // Panel 8 by 4 pixels placed at (10, 20) on screen, with icons drawn at 4 by 2.
    useChipSheet();
    ICON_WIDTH = 4;
    ICON_HEIGHT = 2;
    STATUS_VIEW_X = 10;
    STATUS_VIEW_Y = 20;
    STATUS_VIEW_WIDTH = 8;
    STATUS_VIEW_HEIGHT = 4;
    // The script counts its calls and records the types it was handed. It draws chips with nil and
    // with explicit cell and colour, and text through both drawText forms, the positioned one and
    // the one without a position.
    ASSERT_EQ(run("calls = 0\n"
                  "function DrawStatusView(player, panel)\n"
                  "  calls = calls + 1; seen = tolua.type(player) .. ' ' .. tolua.type(panel)\n"
                  "  panel:drawChip(1, 1, nil, nil)\n"
                  "  panel:drawChip(5, 0, C.Point(1, 0), C.Color(0, 255, 0))\n"
                  "  panel:drawText(0, 0, 'x', nil); panel:drawText('y', nil)\n"
                  "end\n"
                  "return 1"),
              "1");
    // With no panel, C_Redraw has nothing to ask for a redraw.
    EXPECT_EQ(run("C_Redraw(); return calls"), "0") << "no panel: nothing";
    TaskStatusView* view = TaskStatusView::create(nullptr);
    ASSERT_NE(view, nullptr);
    // Only one game panel exists; a second create is refused with nullptr.
    EXPECT_EQ(TaskStatusView::create(nullptr), nullptr) << "one game panel";
    frame();
    frame();
    // Without a player the script is not called at all, over two frames.
    EXPECT_EQ(run("return calls"), "0") << "no player: drawn from its last contents";

    // The player is handed to GameData; TearDown clears it with setPlayer(nullptr) before emptying
    // the manager.
    auto* player = new ObjectPlayer("hero", Point(0, 0), Color::WHITE, Race(), Status());
    GameData::instance().setPlayer(player);
    frame();
    EXPECT_EQ(run("return calls, seen"), "1, ObjectPlayer TaskStatusView");
    frame();
    EXPECT_EQ(run("return calls"), "1") << "no change";
    // Two update marks in one frame still make a single call, and the call clears the player's
    // mark.
    player->setUpdate(true);
    player->setUpdate(true);
    frame();
    EXPECT_EQ(run("return calls"), "2") << "several changes in a frame: one call";
    EXPECT_FALSE(player->getUpdate());
    // C_Redraw only asks for a redraw: two requests add nothing until the next frame, which then
    // makes exactly one call (2 becomes 3).
    EXPECT_EQ(run("C_Redraw(); C_Redraw(); return calls"), "2");
    frame();
    EXPECT_EQ(run("return calls"), "3");
    // The chips land in the cleared panel, scaled to the icon size and so
    // filtered: their edges blend (the text is drawn by font 1, which this
    // test does not make).
    EXPECT_EQ(picture(*view->target()->getTarget()->getSurface(), 0, 0, 8, 4),
              "??????GG\n"
              "?RRR??GG\n"
              "?RRR????\n"
              "????????\n");
    // Panel origin (10, 20) plus the red chip's pixel (1, 1) gives screen pixel (11, 21).
    EXPECT_EQ(device_->backBuffer().argb(11, 21), 0xFFFF0000u) << "shown at its place";

    // A script's own panel can redraw and draw text without a player and without raising an error.
    EXPECT_EQ(run("local v = C.TaskStatusView:new_local(); v:redraw(); v:drawText('a', nil)\n"
                  "return pcall(function() C_GetPlayer() ; return 1 end)"),
              "true, 1");
    view->kill();
    frame();
    frame();
    EXPECT_EQ(TaskStatusView::find(), nullptr);
    // After the panel is killed, C_Redraw no longer reaches the script, so calls stays at 3.
    EXPECT_EQ(run("C_Redraw(); return calls"), "3");
}

TEST_F(ShellListBindings, ThePictureOfAPanelDrawnByTheScript) {
    useChipSheet();
    ICON_WIDTH = 4;
    ICON_HEIGHT = 4;
    STATUS_VIEW_WIDTH = 64;
    STATUS_VIEW_HEIGHT = 28;
    // drawText uses font 1, which this test makes so that the golden picture contains the text.
    ASSERT_TRUE(qel::SysRenderText::instance().createFont(FONT_NAME, 1, 12, 6, 0, false));
    ASSERT_EQ(run("function DrawStatusView(player, panel)\n"
                  "  panel:drawChip(1, 2, C.Point(0, 0), nil)\n"
                  "  panel:drawChip(1, 8, C.Point(1, 0), C.Color(255, 255, 0))\n"
                  "  panel:drawText(8, 1, 'HP', C.Color(255, 255, 0))\n"
                  "  panel:drawText(' 12/30', nil)\n"
                  "  panel:drawText(8, 14, player:getName(), C.Color(128, 200, 255))\n"
                  "end\n"
                  "return 1"),
              "1");
    ASSERT_NE(TaskStatusView::create(nullptr), nullptr);
    auto* player = new ObjectPlayer("hero", Point(0, 0), Color::WHITE, Race(), Status());
    GameData::instance().setPlayer(player);
    frame();
    frame();
    // The chips, the two texts run on from "HP" and the player's name are compared with the stored
    // "status_view" picture.
    EXPECT_TRUE(golden::matches(*TaskStatusView::find()->target()->getTarget()->getSurface(), 0, 0,
                                64, 28, "status_view"));
}

TEST_F(ShellListBindings, TheCursorTheRingAndTheCancelKey) {
    // No cursor exists before create, so the getter returns nil.
    EXPECT_EQ(run("return C_GetCursor()"), "nil");
    auto* player = new ObjectPlayer("hero", Point(0, 0), Color::WHITE, Race(), Status());
    // Cell (4, 5) is what the cursor keeps at the end, once the player it follows is deleted.
    player->setPos(4, 5);
    GameData::instance().setPlayer(player);
    ASSERT_NE(TaskCursor::create(nullptr, player), nullptr);
    frame();
    // The cursor starts out following the player in state 2, BLINK. setPos points it at a cell and
    // lets go of the character. setPos(nil) is ignored, so x stays 7, and setChara(nil) also keeps
    // the cell. Calling C_DispDirection(true) twice still makes one ring, which keyCount checks
    // below. With no key pressed, C_PushCancel gives false.
    const lua_runner::LuaCase cases[] = {
        {"constants", "return C.TaskCursor.OFF, C.TaskCursor.ON, C.TaskCursor.BLINK", "0, 1, 2"},
        {"follows the player",
         "local c = C_GetCursor()\n"
         "return rawequal(c, C_GetCursor()), c:getChara() == C_GetPlayer(), c:getState()",
         "true, true, 2"},
        {"position",
         "local c = C_GetCursor()\n"
         "c:setPos(C.Point(7, 8)); local p = c:getPos()\n"
         "local x, y = p._x, p._y\n"
         "c:setPos(nil)\n"
         "return x, y, c:getChara(), c:getPos()._x",
         "7, 8, nil, 7"},
        {"chara then state",
         "local c = C_GetCursor()\n"
         "c:setChara(C_GetPlayer()); c:setFrame(3); c:setFrame(); c:setState(C.TaskCursor.ON)\n"
         "local on = c:getState(); c:setChara(nil)\n"
         "return on, c:getChara(), c:getPos()._x",
         "1, nil, 7"},
        {"the ring once", "C_DispDirection(true); C_DispDirection(true); return 1", "1"},
        {"cancel", "return C_PushCancel()", "false"},
    };
    for (const lua_runner::LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.name;
    // After setFrame() with no argument, the cursor's phase reads 0.
    EXPECT_EQ(TaskCursor::find()->getPhase(), 0);
    frame();
    // The ring asked for in the chunks exists only after the next frame, and it follows the game's
    // player.
    ASSERT_NE(TaskDirection::find(), nullptr);
    EXPECT_EQ(TaskDirection::find()->getFollowed(), player);
    EXPECT_EQ(qel::Register<TaskDirection>::instance().keyCount(), 1u);
    SE_CANCEL = "cancel.ogg";
    // The key given to frame counts as pressed during that one frame.
    frame({46});
    // Reading the press does not consume it: both calls in the same frame see true.
    EXPECT_EQ(run("return C_PushCancel(), C_PushCancel()"), "true, true") << "the frame's press";
    EXPECT_EQ(takeSounds(), "cancel.ogg") << "the manager plays a sound once a frame";
    // The same key on the next frame is held, not newly pressed, so C_PushCancel gives false.
    frame({46});
    EXPECT_EQ(run("return C_PushCancel()"), "false") << "held, not pressed again";
    // Both false and no argument close the ring; it is gone after two frames.
    EXPECT_EQ(run("C_DispDirection(false); C_DispDirection(); return 1"), "1");
    frame();
    frame();
    EXPECT_EQ(TaskDirection::find(), nullptr);

    // The followed player goes: the cursor lets go and keeps its cell.
    ASSERT_EQ(run("C_GetCursor():setChara(C_GetPlayer()); return 1"), "1");
    frame();
    // Deleting the followed player through the manager makes the cursor let go while it stays on
    // the player's last cell.
    GameData::instance().getObjectManager()->remove(player);
    GameData::instance().getObjectManager()->exeRemove();
    frame();
    EXPECT_EQ(run("local c = C_GetCursor(); return c:getChara(), c:getPos()._x, c:getPos()._y"),
              "nil, 4, 5");
}

// The cursor and the ring let go of a character whichever way it goes:
// one the script made and deleted, one handed to a teardown hook, one
// reached through the sword of a monster that is being deleted. The next
// frame draws them (and reads the followed character's place).
TEST_F(ShellListBindings, TheCursorAndTheRingLetGoOfEveryKindOfCharacter) {
    // The cursor starts with no character to follow.
    ASSERT_NE(TaskCursor::create(nullptr, nullptr), nullptr);
    auto* npc = new ObjectNpc();
    npc->setPos(3, 2);
    GameData::instance().getObjectManager()->add(npc);
    ObjectItem* sword = ItemFactory::instance().createId(2);
    ASSERT_NE(sword, nullptr);
    // The sword names the npc as its bearer; the block below checks that the script does not see
    // that link while the npc waits for deletion.
    ASSERT_TRUE(npc->equip(sword, ObjectChara::EQUIP_RIGHT));
    qel::pushScriptObject(host().state(), npc, "ObjectNpc");     // +1
    lua_setglobal(host().state(), "npc");                        // -1
    qel::pushScriptObject(host().state(), sword, "ObjectItem");  // +1
    lua_setglobal(host().state(), "sword");                      // -1
    frame();

    // A character made by the script and followed by the cursor; the next frame reads its place.
    ASSERT_EQ(run("made = C.ObjectChara:new() made:setPos(6, 1) C_GetCursor():setChara(made) "
                  "return C_GetCursor():getChara() == made"),
              "true");
    frame();
    // Deleting it from the script clears the cursor's link at once, before any frame draws it.
    EXPECT_EQ(run("made:delete() made = nil return C_GetCursor():getChara()"), "nil");
    frame();
    EXPECT_EQ(run("return C_GetCursor():getPos()._x"), "6") << "the cell stays";

    // The teardown hook of a monster of the game's manager, deleted after
    // the manager's listeners heard of it.
    auto* monster = new ObjectNpc();
    // DecoLua is what calls the script's RemoveAllDecorator hook with the character as it is torn
    // down.
    monster->addDecorator(new DecoLua());
    GameData::instance().getObjectManager()->add(monster);
    qel::pushScriptObject(host().state(), monster, "ObjectNpc");  // +1
    lua_setglobal(host().state(), "monster");                     // -1
    // Inside the hook the cursor refuses the dying monster, so hooked is nil. The hook and the
    // global are cleared afterwards so later deletions call nothing.
    EXPECT_EQ(run("function RemoveAllDecorator(chara) C_GetCursor():setChara(chara) "
                  "hooked = C_GetCursor():getChara() end "
                  "monster:kill() C_GetObjectManager():exeRemove() monster = nil "
                  "RemoveAllDecorator = nil return hooked, C_GetCursor():getChara()"),
              "nil, nil");
    frame();

    // Inside an operation (as in any hook) the killed monster waits for
    // its deletion; its sword still names it until then, but not to the
    // script, and the cursor does not take it.
    {
        // While the operation lives, the killed npc is not yet deleted; the script still gets nil
        // from the sword and the cursor stays empty.
        const qel::ObjectOperation hook;
        EXPECT_EQ(run("npc:kill() C_GetObjectManager():exeRemove() "
                      "local held = sword:getEquipChara() C_GetCursor():setChara(held) "
                      "return held, C_GetCursor():getChara()"),
                  "nil, nil");
    }
    frame();
    // After the scope ends and a frame passes, both the cursor and the sword have let go.
    EXPECT_EQ(run("return C_GetCursor():getChara(), sword:getEquipChara()"), "nil, nil");

    // The ring follows the game's player: one the script made and deleted,
    // and one Lua collected.
    const char* const rings[] = {
        "local p = C.ObjectPlayer:new() C_DispDirection(true) p:delete() return 1",
        "do local p = C.ObjectPlayer() C_DispDirection(true) end collectgarbage() "
        "collectgarbage() return 1",
    };
    for (const char* ring : rings) {
        EXPECT_EQ(run(ring), "1") << ring;
        ASSERT_NE(TaskDirection::find(), nullptr);
        EXPECT_EQ(TaskDirection::find()->getFollowed(), nullptr) << ring;
        frame();
        // Each ring is closed and given two frames to go, so the next chunk's ring is a new one.
        EXPECT_EQ(run("C_DispDirection(false) return 1"), "1");
        frame();
        frame();
    }
}

// An anima the script made, listed and then deleted or collected, leaves a
// blank row that is never chosen.
// Lists and panels a script makes never join the task tree: they hold no
// target or picture past a call (Lua may collect one only as the state
// closes, after the resources are gone) and take no viewport slot from the
// game's own lists, neither while they live nor as they go.
TEST_F(ShellListBindings, AScriptsOwnListsAndPanelHoldNoPictureAndTakeNoSlot) {
    useChipSheet();
    TaskItemList* items = TaskItemList::create(nullptr);
    TaskAnimaList* anima = TaskAnimaList::create(nullptr);
    ASSERT_NE(items, nullptr);
    ASSERT_NE(anima, nullptr);
    frame();
    const OwnedTexture chips = target_view::chips();
    ASSERT_TRUE(chips && chips->getTexture());
    // The chip texture's count is read before the script's lists and panel are made, so any
    // reference they kept would raise it.
    const int refs = chips->getTexture()->getRefCount();
    // The script's own lists are not in the task tree, so reload refuses with false. The panel
    // draws a chip only during the call.
    EXPECT_EQ(run("local i, a, p = C.TaskItemList(), C.TaskAnimaList(), C.TaskStatusView()\n"
                  "p:drawChip(0, 0, C.Point(1, 0), C.Color.WHITE)\n"
                  "kept = {i, a, p}\n"
                  "return i:reload(), a:reload()"),
              "false, false");
    frame();
    // Unchanged after a frame: nothing the script made still holds the chip texture.
    EXPECT_EQ(chips->getTexture()->getRefCount(), refs);
    const qel::SysCamera& camera = qel::SysCamera::instance();
    // Each game list keeps its own viewport slot, first while the script's lists are kept and then
    // once Lua has collected them.
    for (const char* when : {"kept", "collected"}) {
        for (const TaskPagedList* list :
             {static_cast<TaskPagedList*>(items), static_cast<TaskPagedList*>(anima)}) {
            const qel::Viewport* view = camera.getViewport(list->viewport());
            ASSERT_NE(list->target(), nullptr);
            EXPECT_TRUE(view && view->getTarget() == list->target())
                << "slot " << list->viewport() << ", the script's lists " << when;
        }
        // The chunk returns no value; it drops the global table and collects twice.
        run("kept = nil collectgarbage() collectgarbage()");
    }
    items->kill();
    anima->kill();
    frame();
    frame();
}

TEST_F(ShellListBindings, TheAnimaListLetsGoOfTheScriptsOwnAnima) {
    ASSERT_NE(TaskAnimaList::create(nullptr), nullptr);
    frame();
    // In both chunks the script's anima is listed and, with two choices allowed, is then deleted
    // or collected. Afterwards the row reads nil, nothing is chosen and no chosen anima is
    // returned.
    const char* const gone[] = {
        "local l = C_GetAnimaList() l:removeAll() local a = C.Anima:new() l:addAnima(a, true) "
        "l:open(2) local listed = l:getAnima(0) == a a:delete() "
        "return listed, l:getAnima(0), l:getSelNum(), l:getSelAnima()",
        "local l = C_GetAnimaList() l:removeAll() do l:addAnima(C.Anima(), true) end "
        "l:open(2) local listed = l:getAnima(0) ~= nil collectgarbage() collectgarbage() "
        "return listed, l:getAnima(0), l:getSelNum(), l:getSelAnima()",
    };
    for (const char* chunk : gone) {
        EXPECT_EQ(run(chunk), "true, nil, 0, nil") << chunk;
        frame();
        frame();
    }
    TaskAnimaList::current()->kill();
    frame();
}

TEST_F(ShellListBindings, TheAnimaListThroughEveryMethodRefilledByItsGetter) {
    std::array<char, kLoadMessageSize> message{};
    const std::string path = scratch_.file("anima.dat");
    // Two animas: id 5 tagged fire and id 2 tagged ice; only id 5 is added to the world before the
    // list is made.
    writeScrambledTable(path,
                        "id,no,tag,rarity,level,drop,select\n"
                        "5,1,fire,3,5,10,1,\n2,2,ice,1,1,0,1,\n");
    ASSERT_TRUE(AnimaList::instance().load(message, path)) << message.data();
    World& world = *GameData::instance().getWorld();
    world.addAnima(5);
    EXPECT_EQ(run("return C_GetAnimaList()"), "nil") << "no game scene";
    ASSERT_NE(TaskAnimaList::create(nullptr), nullptr);
    frame();
    // The getter fills the list with fire then ice, with index 2 and -1 empty and one page. open()
    // with no count allows one choice: the ice row is refused (0 chosen), fire is taken and index
    // 9 is ignored. The last toggleSelect returns nothing, so the chunk gives nine values for ten
    // expressions. Once C_SetAnima adds id 2, open(2, false) allows two choices. addAnima appends
    // ice at index 2 while addAnima(nil, true) adds nothing. close empties the list, and
    // setList(C_GetWorld()) fills it again.
    const lua_runner::LuaCase cases[] = {
        {"getter fills",
         "local l = C_GetAnimaList()\n"
         "return rawequal(l, C_GetAnimaList()), l:getAnima(0):tag(), l:getAnima(1):tag(), "
         "l:getAnima(2), l:getAnima(-1), l:getPageMax(), l:getPage()",
         "true, fire, ice, nil, nil, 1, 0"},
        {"one choice",
         "local l = C_GetAnimaList()\n"
         "l:open(); local opened = l:isOpen()\n"
         "l:toggleSelect(1); local unknown = l:getSelNum()\n"
         "l:toggleSelect(0); l:toggleSelect(9)\n"
         "return opened, unknown, l:getSelNum(), l:getSelAnima():tag(), l:getSelAnima(1), "
         "l:getCurAnima():tag(), l:getCurIndex(), l:isSelect(), l:isCancel(), "
         "l:toggleSelect(0)",
         "true, 0, 1, fire, nil, fire, 0, false, false"},
        {"refilled",
         "C_SetAnima(2, true)\n"
         "local l = C_GetAnimaList()\n"
         "l:open(2, false); l:toggleSelect(0); l:toggleSelect(1)\n"
         "return l:getSelNum(), l:getAnima(2)",
         "2, nil"},
        {"paging and the rest",
         "local l = C_GetAnimaList()\n"
         "l:setPage(5); l:pageNext(); l:pagePrev()\n"
         "l:addAnima(C_GetAnima(2), nil); l:addAnima(nil, true)\n"
         "local count = l:getAnima(2):tag()\n"
         "local removed, outside = l:removeAnima(2), l:removeAnima(2)\n"
         "l:stop(); local still = l:isOpen(); l:start(); l:setDrawCursor(false)\n"
         "local reloaded = l:reload()\n"
         "l:close()\n"
         "return l:getPage(), count, removed, outside, still, reloaded, l:isOpen(), "
         "l:getAnima(0), l:setList(nil), l:setList(C_GetWorld()), l:getAnima(1):tag()",
         "0, ice, true, false, true, true, false, nil, false, true, ice"},
        {"script-made",
         "local l = C.TaskAnimaList:new_local(); l:removeAll(); "
         "local m = C.TaskAnimaList(); local n = C.TaskAnimaList:new(); n:delete(); return 1",
         "1"},
        {"the game's cannot be deleted", "return (pcall(function() C_GetAnimaList():delete() end))",
         "false"},
    };
    for (const lua_runner::LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.name;
    // Collects the script-made lists of the "script-made" case while the game's list still exists.
    run("collectgarbage()");
    TaskAnimaList::current()->kill();
    frame();
    frame();
    EXPECT_EQ(run("return C_GetAnimaList()"), "nil");
    // Iterates a copy, because removeAnima changes the set being walked.
    for (std::uint32_t id : std::set<std::uint32_t>(world.animaSet())) world.removeAnima(id);
    AnimaList::instance().clear();
}

}  // namespace

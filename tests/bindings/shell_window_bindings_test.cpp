// Menus and drawing windows through the real bindings: every method, the
// overloads of addItem, clear and drawText, C_GetMenu and C_GetWindow with
// their reuse and their refusals, and a handle kept past its window.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/input_ime.h"
#include "engine/script/sys_lua.h"
#include "game/shell/ui/task_menu.h"
#include "game/shell/ui/task_message_log.h"
#include "game/shell/ui/task_window.h"
#include "tests/bindings/bound_lua.h"
#include "tests/bindings/lua_runner.h"
#include "tests/game/shell/ui/shell_fixture.h"

namespace {

// Drives menus, drawing windows, the name entry and the message log through a bound Lua state
// owned by the fixture itself, checking each chunk's results as text. C_GetMenu and C_GetWindow
// hand out numbered tasks from 0 to 3, give nil for 4 and -1, and return the same handle when
// asked again. After the chunks, the tests look the C++ tasks up with find() and read back what
// the bindings stored: entries, colours, state, position and surface pixels. Handles kept past a
// killed task raise "attempt to use a deleted object", and the scripts get no new or delete for
// these types.
class ShellBindings : public shell_test::ShellFixture {
protected:
    void SetUp() override {
        shell_test::ShellFixture::SetUp();
        // This test binds its own host_ rather than the SysLua singleton that the list tests use.
        ASSERT_TRUE(startBoundLua(host_));
    }
    void TearDown() override { shell_test::ShellFixture::TearDown(); }
    std::string run(const char* chunk) { return lua_runner::run(host_.state(), chunk); }

    qel::SysLua host_;
};

TEST_F(ShellBindings, MenusAreReachedByNumberAndFilledThroughEveryForm) {
    // Of the five addItem forms, the one with a nil text adds nothing, so the size is 4. In
    // "paging", 25 entries give three pages under these draw parameters. pagePrev from the first
    // page goes to the last (2); page 1 with cursor 2 then gives index 12, the 13th entry t13.
    // close empties a menu and resets its cursor tag to nil and its selection index to 0; stop
    // leaves it open.
    const lua_runner::LuaCase cases[] = {
        {"outside", "return C_GetMenu(4), C_GetMenu(-1)", "nil, nil"},
        {"reuse", "return rawequal(C_GetMenu(0), C_GetMenu(0)), C_GetMenu(0):size()", "true, 0"},
        {"forms",
         "local m = C_GetMenu(0)\n"
         "m:addItem(65, 'a', 'A')\n"
         "m:addItem(66, 'b', 'B', C.Color(255, 0, 0))\n"
         "m:addItem(67, 'ignored', 'c', 'C')\n"
         "m:addItem(68, 'ignored', 'd', 'D', nil)\n"
         "m:addItem(69, nil, 'E')\n"
         "return m:size(), m:getSelTag(), m:getCurTag()",
         "4, , a"},
        {"paging",
         "local m = C_GetMenu(1)\n"
         "for i = 1, 25 do m:addItem(0, 't' .. i, 'x') end\n"
         "m:setDrawParam(10, 20, 300, 100, 10)\n"
         "local pages = m:getPageMax()\n"
         "m:pagePrev()\n"
         "local last = m:getPage()\n"
         "m:pageNext(); m:setPage(4)\n"
         "m:setCursor(2)\n"
         "return pages, last, m:getPage(), m:getCurIndex(), m:getCurTag()",
         "3, 2, 1, 12, t13"},
        {"open and close",
         "local m = C_GetMenu(2)\n"
         "m:setTag('caption'); m:addItem(0, 'a', 'A')\n"
         "m:setEnableCancel(false); m:setEnableLoop(nil); m:setCursorDraw(false)\n"
         "m:open(false)\n"
         "local opened = m:isOpen()\n"
         "m:stop()\n"
         "local stopped = m:isOpen()\n"
         "m:start()\n"
         "local selecting = m:isSelect() or m:isCancel()\n"
         "m:close()\n"
         "return opened, stopped, selecting, m:isOpen(), m:size(), m:getCurTag(), "
         "m:getSelIndex()",
         "true, true, false, false, 0, nil, 0"},
        {"closed and reopened is a fresh menu",
         "local m = C_GetMenu(2)\n"
         "m:addItem(65, 'a', 'A'); m:addItem(66, 'b', 'B'); m:setTag('caption')\n"
         "m:setEnableCancel(false); m:setEnableLoop(false); m:setWideEntriesSmall(true)\n"
         "m:open(false)\n"
         "local before = m:size()\n"
         "m:close()\n"
         "local closed = m:size()\n"
         "m:open(false)\n"
         "return before, closed, m:size(), m:getCurTag(), m:isSelect(), m:isCancel()",
         "2, 0, 0, nil, false, false"},
        {"empty menu", "local m = C_GetMenu(3); m:setCursorDraw(true); return m:getCurTag()",
         "nil"},
    };
    for (const lua_runner::LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.name;
    // The small-font setting made before open does not survive the close.
    ASSERT_NE(TaskMenu::find(2), nullptr);
    EXPECT_FALSE(TaskMenu::find(2)->wideEntriesSmall())
        << "the script's close forgets the small font for wide entries";
    ASSERT_EQ(run("local m = C_GetMenu(3); m:open(false); m:close()"), "");
    ASSERT_NE(TaskMenu::find(3), nullptr);
    EXPECT_EQ(TaskMenu::find(3)->state(), TaskMenu::kClosed)
        << "the script's close resets the state";
    // Menu 0 still holds the four entries from the "forms" case. Only the form with the extra
    // argument, tag "c", is marked shift.
    const TaskMenu* menu = TaskMenu::find(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->entries().size(), 4u);
    EXPECT_FALSE(menu->entries()[0].shift);
    EXPECT_EQ(menu->entries()[1].colour.argb(), 0xFFFF0000u);
    EXPECT_TRUE(menu->entries()[2].shift);
    EXPECT_EQ(menu->entries()[2].tag, "c");
    // A nil colour is stored as white, not left unset.
    EXPECT_EQ(menu->entries()[3].colour.argb(), Color::WHITE.argb()) << "nil colour is white";
}

TEST_F(ShellBindings, WindowsDrawThroughEveryMethod) {
    // calWidth(10) gives 10 characters of 8 pixels plus 4 on each side: 80 + 4 + 4 = 88.
    FONT_WIDTH = 8;
    WINDOW_LEFT_SPACE = 4;
    WINDOW_RIGHT_SPACE = 4;
    WINDOW_TEX_SIZE[1] = Point(20, 10);
    // The "draws" case calls every overload of clear and drawText, and each drawing method with
    // nil arguments. The window is opened, then the returned C_GetWindow call hands it out again.
    const lua_runner::LuaCase cases[] = {
        {"outside", "return C_GetWindow(4), C_GetWindow(-1)", "nil, nil"},
        {"sizes", "local w = C_GetWindow(1); return w:calWidth(10), w:calHeight(1)", "88, 16"},
        {"draws",
         "local w = C_GetWindow(1)\n"
         "w:setDrawParam(1.5, 2, 260, 20, 10)\n"
         "w:clear(); w:clear(nil); w:clear(C.Color(0, 0, 255))\n"
         "w:drawText(1, 2, 'a', nil); w:drawText(1, 2, 'a', C.Color(1, 2, 3), 0)\n"
         "w:drawText('b', nil); w:drawText('b', nil, 1)\n"
         "w:drawLine(0, 0, 3, 3, nil); w:drawRect(1, 1, 4, 4, nil); w:drawFrame(nil)\n"
         "w:drawChip(0, 0, nil, nil); w:drawChip(2, 3, C.Point(1, 1), C.Color(0, 255, 0))\n"
         "w:open()\n"
         "return rawequal(w, C_GetWindow(1))",
         "true"},
    };
    for (const lua_runner::LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.name;
    TaskWindow* window = TaskWindow::find(1);
    ASSERT_NE(window, nullptr);
    // The second C_GetWindow call in the chunk closed the window the script had opened.
    EXPECT_FALSE(window->isOpen()) << "C_GetWindow hides a window it hands out again";
    EXPECT_EQ(window->layer(), 4.0f);
    EXPECT_EQ(window->x(), 1.5f);
    frame();
    // The last clear used blue, and the later drawing leaves pixel (18, 1) in that colour.
    EXPECT_EQ(window->target()->getTarget()->getSurface()->argb(18, 1), 0xFF0000FFu);
}

TEST_F(ShellBindings, AHandleKeptPastItsWindowReadsAsDeleted) {
    ASSERT_EQ(run("held = C_GetWindow(0); heldMenu = C_GetMenu(0); return held ~= nil"), "true");
    TaskWindow::find(0)->kill();
    TaskMenu::find(0)->kill();
    frame();
    frame();
    // The kept Lua handles survive the tasks but now raise this error instead of reaching them.
    EXPECT_EQ(run("held:open()"), "error: attempt to use a deleted object");
    EXPECT_EQ(run("heldMenu:open()"), "error: attempt to use a deleted object");
    // The getter makes a new window for slot 0, so the old handle is a different value.
    EXPECT_EQ(run("return rawequal(held, C_GetWindow(0))"), "false");
    EXPECT_EQ(run("return C.TaskWindow.new, C.TaskMenu.new, C.TaskMenu.delete"), "nil, nil, nil");
}

TEST_F(ShellBindings, TheNameEntryOpensReadsAndCloses) {
    const lua_runner::LuaCase cases[] = {
        {"reuse", "return rawequal(C_GetIME(), C_GetIME())", "true"},
        {"open",
         "local n = C_GetIME()\n"
         "n:setTag('名前'); n:setDrawParam(10, 20, 300, 200)\n"
         "n:open(string.rep('a', 200), false, nil)\n"
         "return n:getInput()",
         ""},
        {"defaults", "local n = C_GetIME(); n:open(); n:open(nil, nil); return n:getInput()", ""},
    };
    for (const lua_runner::LuaCase& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.name;
    qel::InputIME& ime = qel::InputIME::instance();
    EXPECT_TRUE(ime.isActive());
    // Committing text, pressing enter and updating completes the input that getInput then reads.
    ime.commit("ナマエ");
    ime.key(qel::InputIME::kEnter);
    ime.update();
    // The first read hands out the committed name and the second gets an empty string.
    EXPECT_EQ(run("return C_GetIME():getInput(), C_GetIME():getInput()"), "ナマエ, ");
    EXPECT_EQ(run("C_GetIME():close(); return C.TaskName.new"), "nil");
    EXPECT_FALSE(ime.isActive());
    ime.reset();
}

TEST_F(ShellBindings, TheLogFunctionsReachTheGamesLogAndNothingWithoutOne) {
    // Every log function, each with a nil or missing argument where it allows one, so the run
    // shows that none of them raises an error.
    const char* all =
        "C_Message('a'); C_MessageLine(nil); C_MessageColor(C.Color(255, 0, 0)); "
        "C_MessageColor(nil); C_OpenLogWindow(); C_CloseLogWindow(); C_SetLogWindowCursor(); "
        "C_SetLogWindowCursor(true); C_SetLogWindowColor(nil); C_Message('b')";
    // With no game log started, the whole chunk does nothing and returns no value.
    EXPECT_EQ(run(all), "");
    TaskMessageLog* log = TaskMessageLog::start(nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(TaskMessageLog::current(), log);
    EXPECT_EQ(run(all), "");
    // Three entries are pending from that run, and C_SetLogWindowCursor(true) left the cursor
    // shown.
    EXPECT_EQ(log->pendingCount(), 3u);
    EXPECT_TRUE(log->cursorShown());
    log->kill();
    frame();
    frame();
    EXPECT_EQ(TaskMessageLog::current(), nullptr) << "a deleted log leaves the game";
    // After the log is killed and removed over two frames, the same calls again reach nothing.
    EXPECT_EQ(run(all), "");
}

}  // namespace

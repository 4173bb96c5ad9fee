// The scripted keyboard: lines it refuses name themselves, the frames it
// plays hold, tap and wait as written, and editing keys reach the text entry.
#include "platform/dev/input_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_ime.h"
#include "engine/system/window.h"

namespace qel {
namespace {

TEST(InputScript, LinesThatAreNotCommandsAreRefusedByNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"press Enter\njump\n", "input script line 2: unknown command jump"},
        {"# a comment\n\npress Enterr\n", "input script line 3: not a key: Enterr"},
        {"wait soon\n", "input script line 1: wait takes a number of frames"},
        {"until scene SceneGame\n", "input script line 1: until takes a frame limit and a probe"},
        {"shot\n", "input script line 1: shot takes a file name"},
        {"texts\n", "input script line 1: texts takes a file name"},
        {"compose\ntype\n", "input script line 2: type takes a text"},
        {"signal KILL\n", "input script line 1: signal takes TERM, INT or HUP"},
    };
    for (const auto& c : cases) {
        InputScript script(nullptr);
        std::string error;
        EXPECT_FALSE(script.parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // A file that cannot be opened fails in load() itself, with a message that names the path and
    // carries no line number.
    EXPECT_FALSE(InputScript(nullptr).load("/no/such/script.txt", &error));
    EXPECT_EQ(error, "cannot open the input script /no/such/script.txt");
}

TEST(InputScript, KeyNames) {
    // Key names are case-sensitive: "A" maps and "a" does not. Function keys stop at F12, and
    // "Numpad" needs a digit after it. Every unknown name, the empty one included, gives -1.
    const std::pair<const char*, int> keys[] = {
        {"Enter", 13},  {"Escape", 27}, {"Up", 38},       {"Numpad7", 103}, {"A", 65},
        {"7", 55},      {"F12", 123},   {"PageDown", 34}, {"a", -1},        {"F13", -1},
        {"Numpad", -1}, {"", -1},       {"Clear", 12},
    };
    for (const auto& [name, code] : keys) EXPECT_EQ(InputScript::keyCode(name), code) << name;
}

TEST(InputScript, FramesPlayAsWritten) {
    InputScript script(nullptr);
    std::string error;
    ASSERT_TRUE(
        script.parse("hold Shift\npress A\npress A\nwait 2\nrelease Shift\npress B\n", &error))
        << error;
    // Each frame: is Shift down, is A down, is B down.
    std::vector<std::string> frames;
    // Seven frames are read, one more than the six lines. This shows that frames read after the
    // script ends are empty and that finished() is then true.
    for (int i = 0; i < 7; ++i) {
        InputSnapshot s;
        script.readInput(s);
        frames.push_back(std::string(s.keys[16] ? "S" : "-") + (s.keys['A'] ? "A" : "-") +
                         (s.keys['B'] ? "B" : "-"));
    }
    // Each press takes one frame and wait 2 takes two frames with Shift still held. The release
    // and the next press share a frame, so Shift is already up in the "--B" frame.
    EXPECT_EQ(frames, (std::vector<std::string>{"SA-", "SA-", "S--", "S--", "--B", "---", "---"}));
    EXPECT_TRUE(script.finished());
}

TEST(InputScript, HideAndShowTellTheWindowInTheirFrame) {
    InputScript script(nullptr);
    std::string error;
    // hide is applied in the first frame read, and the one-frame wait ends in that same frame.
    // show is applied in the second frame, so only the first reading is false.
    ASSERT_TRUE(script.parse("hide\nwait 1\nshow\n", &error)) << error;
    std::vector<bool> showing;
    for (int i = 0; i < 3; ++i) {
        InputSnapshot s;
        script.readInput(s);
        showing.push_back(Window::instance().isShowing());
    }
    EXPECT_EQ(showing, (std::vector<bool>{false, true, true}));
}

TEST(InputScript, EditingKeysReachAnOpenTextEntryAsTheWindowSendsThem) {
    InputIME& entry = InputIME::instance();
    entry.start();
    // The entry starts with "abc" and the cursor after the last letter. Trace: two Lefts put the
    // cursor at 1; Delete removes "b", leaving "ac"; Right moves to 2; Backspace removes "c". That
    // leaves "a" with the cursor at 1.
    entry.setLine("abc");
    InputScript script(nullptr);
    std::string error;
    ASSERT_TRUE(
        script.parse("press Left\npress Left\npress Delete\npress Right\n"
                     "press Backspace\n",
                     &error))
        << error;
    for (int i = 0; i < 5; ++i) {
        InputSnapshot s;
        script.readInput(s);
    }
    // The keys from the five frames are checked only after the entry's update() has run.
    entry.update();
    EXPECT_EQ(entry.line(), "a");
    EXPECT_EQ(entry.cursor(), 1);
    // The entry is one shared instance, so it is reset here so that other tests do not find it
    // open with this text.
    entry.reset();
}

}  // namespace
}  // namespace qel

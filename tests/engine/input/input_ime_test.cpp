// The text entry fed by a scripted source: editing keys, whole Shift-JIS
// characters, the byte limits of the queue and the line, the ring of
// finished lines, closing keys and the conversion modes.
#include "engine/input/input_ime.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace qel {
namespace {

using Step = std::variant<const char*, InputIME::Code>;

// Each step is either text passed to commit() or a key passed to key(), with update() after every
// step so queued input is applied before the next one; the result is the line after the last step.
std::string run(InputIME& ime, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* text = std::get_if<const char*>(&step))
            ime.commit(*text);
        else
            ime.key(std::get<InputIME::Code>(step));
        ime.update();
    }
    return ime.line();
}

TEST(InputIME, EditsWholeCharacters) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* line;
        // The cursor counts bytes, not characters: four two-byte characters put it at 8, and two
        // one-byte half-width katakana plus five ASCII bytes put it at 7.
        int cursor;
    } cases[] = {
        {"insert before", {"ab", InputIME::kLeft, "c"}, "acb", 2},
        {"kana and kanji", {"かな漢字"}, "かな漢字", 8},
        {"half-width katakana and ASCII", {"ｶﾀ", "Kana1"}, "ｶﾀKana1", 7},
        {"backspace takes a two-byte character", {"aあ", InputIME::kBackspace}, "a", 1},
        {"left over a two-byte character", {"あい", InputIME::kLeft, "x"}, "あxい", 3},
        {"delete at the cursor",
         {"あい", InputIME::kLeft, InputIME::kLeft, InputIME::kDelete},
         "い",
         0},
        {"right stops at the end", {"a", InputIME::kRight, "b"}, "ab", 2},
        {"backspace at the start", {InputIME::kBackspace}, "", 0},
        {"tab while open edits nothing", {"a", InputIME::kTab}, "a", 1},
        {"escape clears the text", {"abc", InputIME::kEscape}, "", 0},
    };
    for (const Case& c : cases) {
        InputIME ime;
        ime.start();
        EXPECT_EQ(run(ime, c.steps), c.line) << c.name;
        EXPECT_EQ(ime.cursor(), c.cursor) << c.name;
        // With text present, none of these keys closes the entry, Escape included.
        EXPECT_TRUE(ime.isActive()) << c.name;
    }
}

TEST(InputIME, LimitsKeepWholeCharacters) {
    InputIME ime;
    ime.start();
    const std::string ascii(200, 'a');
    run(ime, {ascii.c_str()});
    EXPECT_EQ(ime.line().size(), 127u) << "the queue takes 127 bytes";
    run(ime, {"b"});
    EXPECT_EQ(ime.line(), std::string(127, 'a')) << "a full line takes nothing";

    InputIME kana;
    kana.start();
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "あ";
    run(kana, {wide.c_str()});
    // 100 two-byte characters are 200 bytes; 63 fit in 126, and the 64th would reach 128, past the
    // 127-byte queue, so it stays out whole.
    EXPECT_EQ(kana.line().size(), 126u);
    run(kana, {"b"});
    EXPECT_EQ(kana.line().size(), 127u);
    // The two backspaces remove "b" and one "あ", leaving 124 bytes; "い" brings it to 126 and "う"
    // would make 128, so it stays out.
    run(kana, {InputIME::kBackspace, InputIME::kBackspace, "いう"});
    EXPECT_EQ(kana.line().size(), 126u) << "the character that does not fit stays out";

    InputIME preset;
    preset.start();
    preset.setLine(wide);
    EXPECT_EQ(preset.line().size(), 128u) << "a preset text keeps 128 bytes";
    preset.setLine("a" + wide);
    // One byte plus 63 two-byte characters make 127; the next character would fill bytes 128 and
    // 129, so it is left out.
    EXPECT_EQ(preset.line().size(), 127u) << "a character across byte 128 stays out";
    preset.setLine(ascii);
    EXPECT_EQ(preset.line(), std::string(128, 'a'));
    EXPECT_EQ(preset.cursor(), 128);
    // The preset line holds 128 bytes, above the typing limit: "b" is refused, one backspace gives
    // 127 so "c" is refused too, a second gives 126, and "d" brings it to 127.
    run(preset, {"b", InputIME::kBackspace, "c", InputIME::kBackspace, "d"});
    EXPECT_EQ(preset.line(), std::string(126, 'a') + "d") << "typing never passes 127 bytes";
}

TEST(InputIME, ALimitCutsTheLineStopsTypingThereAndRefusesWhatDoesNotFit) {
    InputIME ime;
    ime.start();
    ime.setLine(std::string(40, 'a'));
    ime.setLimit(32);
    EXPECT_EQ(ime.line(), std::string(32, 'a')) << "the line is cut to the limit";
    EXPECT_EQ(ime.cursor(), 32);
    run(ime, {"b"});
    EXPECT_EQ(ime.line(), std::string(32, 'a'));
    EXPECT_TRUE(ime.takeRefused()) << "a key that does not fit is refused, not dropped silently";
    // After the backspace the line holds 31 bytes, and "あ" would need 33, so it is refused whole
    // rather than split.
    run(ime, {InputIME::kBackspace, "あ"});
    EXPECT_EQ(ime.line(), std::string(31, 'a')) << "a two-byte character across the limit";
    EXPECT_TRUE(ime.takeRefused());
    run(ime, {"b"});
    EXPECT_EQ(ime.line(), std::string(31, 'a') + "b");
    EXPECT_FALSE(ime.takeRefused()) << "what fits is taken";

    // Sixteen two-byte characters fill 32 bytes; the seventeenth stays out.
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "あ";
    run(ime, {InputIME::kEscape, (sixteen + "い").c_str()});
    EXPECT_EQ(ime.line(), sixteen);
    EXPECT_TRUE(ime.takeRefused());
    ime.setLine(sixteen + "い");
    EXPECT_EQ(ime.line(), sixteen) << "a preset text keeps to the limit too";

    // start() again resets the limit set earlier.
    ime.start();
    EXPECT_EQ(ime.limit(), InputIME::kMaxLength - 1) << "a new entry takes the whole line";
    const std::string ascii(200, 'a');
    run(ime, {InputIME::kEscape, ascii.c_str()});
    EXPECT_EQ(ime.line().size(), 127u);
}

TEST(InputIME, ARefusedCommitQueuesNothingAndAnInactiveEntryTakesNothing) {
    InputIME ime;
    run(ime, {"ignored"});
    EXPECT_EQ(ime.line(), "");
    EXPECT_FALSE(ime.takeRefused()) << "an inactive entry refuses nothing";
    ime.start();
    // commit(nullptr) returns false and marks a refusal; takeRefused() reports it once and then
    // clears it.
    EXPECT_FALSE(ime.commit(nullptr));
    ime.update();
    EXPECT_EQ(ime.line(), "");
    EXPECT_TRUE(ime.takeRefused());
    EXPECT_FALSE(ime.takeRefused());
}

TEST(InputIME, FinishedLinesFillARingOfSixteen) {
    InputIME ime;
    ime.start();
    run(ime, {InputIME::kEnter});
    std::string out;
    EXPECT_FALSE(ime.takeFinished(out)) << "an empty line is not kept";
    // Seventeen lines go into a ring of sixteen, so the oldest, "1", is dropped and "2" comes out
    // first.
    for (int i = 1; i <= 17; ++i) run(ime, {std::to_string(i).c_str(), InputIME::kEnter});
    EXPECT_TRUE(ime.isActive()) << "Enter does not close a started entry";
    std::vector<std::string> got;
    while (ime.takeFinished(out)) got.push_back(out);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got.front(), "2");
    EXPECT_EQ(got.back(), "17");
    EXPECT_FALSE(ime.takeFinished(out));
}

TEST(InputIME, EscapeClosesOnlyAnEmptyEntryAndOnlyWhenAllowed) {
    for (bool allowed : {true, false}) {
        InputIME ime;
        ime.start();
        ime.setCloseOnEscape(allowed);
        // The first Escape only clears the text; the second, on an empty line, closes the entry
        // only when closing on Escape is allowed.
        run(ime, {"a", InputIME::kEscape});
        EXPECT_TRUE(ime.isActive());
        run(ime, {InputIME::kEscape});
        EXPECT_EQ(ime.isActive(), !allowed) << allowed;
    }
}

TEST(InputIME, CompositionAndModes) {
    InputIME ime;
    EXPECT_EQ(ime.conversionMode(), InputIME::kModeClosed);
    EXPECT_STREQ(InputIME::kModeLabels[InputIME::kModeClosed], "_A");
    ime.start();
    // start() moves the mode from closed to 2; a later value of 9 is ignored and the mode stays at
    // 4.
    EXPECT_EQ(ime.conversionMode(), 2);
    ime.setConversionMode(4);
    EXPECT_EQ(ime.conversionMode(), 4);
    ime.setConversionMode(9);
    EXPECT_EQ(ime.conversionMode(), 4);
    ime.setComposition("あいう", 2);
    EXPECT_EQ(ime.composition(), "あいう");
    EXPECT_EQ(ime.compositionCursor(), 2);
    // A cursor past the end of the two-byte composition ends up at 2.
    ime.setComposition("あ", 10);
    EXPECT_EQ(ime.compositionCursor(), 2);
    run(ime, {InputIME::kEscape});
    EXPECT_EQ(ime.composition(), "") << "escape clears the composition";
    EXPECT_TRUE(ime.isActive());
    ime.close();
    EXPECT_EQ(ime.conversionMode(), InputIME::kModeClosed);
}

}  // namespace
}  // namespace qel

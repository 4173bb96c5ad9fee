// config.txt as the sample content reads it: each mistake a player makes is
// named with its line, in the game's language, in one box and on the error
// output, its setting keeps its default and every other line applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/script/sys_lua.h"
#include "game/shell/settings.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/sample_content.h"

namespace {

// The lines logged while one stands.
class LogLines {
public:
    // Installs keep as the log sink and keeps the sink it replaces. It then empties the shared
    // list, so each LogLines starts from nothing even though every instance shares one static
    // list.
    LogLines() : previous_(qel::setLogSink(&keep)) { lines().clear(); }
    // Puts back the sink that was in place before. The kept lines stay in the list until the next
    // LogLines clears it.
    ~LogLines() { qel::setLogSink(previous_); }
    // Copies are deleted because each copy's destructor would put the same earlier sink back
    // again.
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    // Returns a copy taken under the lock, so the caller's vector does not change while the sink
    // keeps appending lines.
    static std::vector<std::string> taken() {
        const std::lock_guard hold(mutex());
        return lines();
    }

private:
    // The mutex and the list are function-local statics. They are created on first use and shared
    // by every instance, which lets keep, a plain function usable as a LogSink, reach them.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    // Stores one entry per logged line, under the same lock that taken uses.
    static void keep(const char* line) {
        const std::lock_guard hold(mutex());
        lines().emplace_back(line);
    }
    // Set from setLogSink's return value, which the constructor takes to be the sink it replaced.
    qel::LogSink previous_;
};

// Reads the engine's SOUND_VOLUME global, not the VOLUME line of config.txt. Popping the one
// pushed value leaves the Lua stack as it was, and lua_tonumber gives 0 for a value that is not a
// number.
double soundVolume() {
    lua_State* L = qel::SysLua::instance().state();
    lua_getglobal(L, "SOUND_VOLUME");  // +1
    const double volume = lua_tonumber(L, -1);
    lua_pop(L, 1);  // -1
    return volume;
}

// A player's config.txt, every line right: English, half as loud, a message
// server on a port of its own.
const std::vector<std::string> kGoodLines = {
    "LOCALE = \"en\"",
    "VOLUME = 0.5",
    "MESSAGE_SERVER = \"example.org\"",
    "MESSAGE_SEND_PORT = 6000",
};
enum Line { kLocale = 1, kVolume, kServer, kPort };

// The good lines with line `line` (from 1; 0 for none) replaced by `text`.
std::string configWith(int line, const std::string& text) {
    std::string config;
    for (std::size_t i = 0; i < kGoodLines.size(); ++i)
        config += (static_cast<int>(i) + 1 == line ? text : kGoodLines[i]) + "\n";
    return config;
}

// Each case writes a whole config.txt into fresh sample content and boots it. It then checks the
// box, its caption, the logged lines and all five settings, so a mistake must not disturb the
// lines around it.
TEST(ContentConfig, EachMistakeIsNamedByLineAndEveryOtherLineApplies) {
    // What the mistaken line leaves is the setting's default; the box is in
    // the game's language, English unless the mistake is the language.
    const std::string volume = "VOLUME is a number from 0 (silent) to 1, as in VOLUME = 0.5.";
    // A mistaken LOCALE line leaves the language at its default, so that box is written in
    // Japanese.
    const std::string locale =
        "LOCALE は \"ja\", \"en\" のどれかを引用符で囲んで書きます。例: LOCALE = \"en\"";
    // An empty box means the test expects neither a box nor any logged line.
    const struct {
        const char* name;
        std::string config;
        std::string box;  // empty: no box
        Line unused;      // the line whose setting keeps its default; 0: none
    } cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + configWith(0, ""), "", Line{}},
        {"a decimal comma", configWith(kVolume, "VOLUME = 0,5"),
         "config.txt line 2 (not used): a decimal point is a full stop, not a comma: VOLUME = "
         "0.5.",
         kVolume},
        {"a volume in quotes", configWith(kVolume, "VOLUME = \"0.5\""),
         "config.txt line 2 (not used): " + volume, kVolume},
        {"a volume in words", configWith(kVolume, "VOLUME = \"loud\""),
         "config.txt line 2 (not used): " + volume, kVolume},
        {"a volume above 1", configWith(kVolume, "VOLUME = 2"),
         "config.txt line 2 (not used): " + volume, kVolume},
        {"a volume below 0", configWith(kVolume, "VOLUME = -3"),
         "config.txt line 2 (not used): " + volume, kVolume},
        {"a language unquoted", configWith(kLocale, "LOCALE = en"),
         "config.txt 1行目（使われません）: " + locale, kLocale},
        {"a language the game lacks", configWith(kLocale, "LOCALE = \"fr\""),
         "config.txt 1行目（使われません）: " + locale, kLocale},
        {"a language as a number", configWith(kLocale, "LOCALE = 5"),
         "config.txt 1行目（使われません）: " + locale, kLocale},
        {"a server as a number", configWith(kServer, "MESSAGE_SERVER = 123"),
         "config.txt line 3 (not used): MESSAGE_SERVER is the server's name in quotes, as in "
         "MESSAGE_SERVER = \"example.org\".",
         kServer},
        {"a port past the last", configWith(kPort, "MESSAGE_SEND_PORT = 99999"),
         "config.txt line 4 (not used): MESSAGE_SEND_PORT is a whole number from 1 to 65535.",
         kPort},
        {"a setting misspelt", configWith(kVolume, "volume = 0.5"),
         "config.txt line 2 (not used): there is no setting named volume.", kVolume},
        // Names the scripts' own libraries hold keep them.
        {"a library's name", configWith(kVolume, "string = 5"),
         "config.txt line 2 (not used): there is no setting named string.", kVolume},
        {"a library function's name", configWith(kVolume, "type = 'fighter'"),
         "config.txt line 2 (not used): there is no setting named type.", kVolume},
        {"a library function's name given a function", configWith(kVolume, "function pairs() end"),
         "config.txt line 2 (not used): there is no setting named pairs.", kVolume},
        // The habits of other settings files, each on its line.
        {"a heading", "[sound]\n" + configWith(0, ""),
         "config.txt line 1 (not used): a heading in [ ] is no setting; write one setting a line "
         "as name = value, as in VOLUME = 0.5.",
         Line{}},
        {"a heading where the language was", configWith(kLocale, "[language]"),
         "config.txt 1行目（使われません）: [ ] の見出しは設定ではありません。設定は 名前 = 値 "
         "と1行に1つ書きます。例: VOLUME = 0.5",
         kLocale},
        {"a value left out", configWith(kVolume, "VOLUME ="),
         "config.txt line 2 (not used): VOLUME has no value after its =.", kVolume},
        {"a value left out on the last line", configWith(kPort, "MESSAGE_SEND_PORT ="),
         "config.txt line 4 (not used): MESSAGE_SEND_PORT has no value after its =.", kPort},
        {"a # comment", configWith(0, "") + "# half as loud\n",
         "config.txt line 5 (not used): a comment begins with --, not #, as in -- how loud.",
         Line{}},
        {"two values", configWith(kVolume, "VOLUME = 0.5 0.3"),
         "config.txt line 2 (not used): VOLUME takes one value only, as in VOLUME = 0.5.", kVolume},
        {"a line Lua cannot read", configWith(kVolume, "VOLUME == 0.5"),
         "config.txt line 2 (not used): this line cannot be read as a setting ('=' expected near "
         "'==').",
         kVolume},
        {"a line that fails as it runs", configWith(kServer, "MESSAGE_SERVER = server.name"),
         "config.txt line 3 (not used): this line cannot be run (attempt to index global "
         "'server' (a nil value)).",
         kServer},
        {"a server with its port", configWith(kServer, "MESSAGE_SERVER = \"example.org:99999\""),
         "config.txt line 3 (not used): MESSAGE_SERVER names the server alone; its port goes on a "
         "line of its own, as in MESSAGE_SEND_PORT = 50001.",
         kServer},
        // What config.txt does to its own globals stays there.
        {"the globals' metatable",
         configWith(0, "") + "setmetatable(getfenv(0), {__index = error})\n", "", Line{}},
        {"a library emptied", "string.format = nil\n_G.type = nil\n" + configWith(0, ""),
         "config.txt line 2 (not used): there is no setting named type.", Line{}},
    };
    // Each case gets its own recorder, log capture and content, so no box, log line or setting
    // carries over into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qel::test::MessageBoxRecorder boxes;
        // Created before content, so the sink catches everything logged during the boot.
        const LogLines logged;
        qel::test::SampleContent content;
        // Binary mode writes "\n" and the byte-order mark exactly as given. The temporary stream
        // closes, and so flushes, at the end of this statement, before boot reads the file.
        std::ofstream(content.folder() / "config.txt", std::ios::binary) << c.config;
        // A mistaken config.txt must still boot. A failed boot stops the whole test, not just this
        // case.
        ASSERT_TRUE(content.boot()) << content.failure();
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_TRUE(logged.taken().empty());
        } else {
            // ASSERT makes sure index 0 exists before the box's text is read. Several mistakes
            // would still make one box, never several.
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, c.box);
            EXPECT_EQ(boxes.boxes()[0].caption, GAME_TITLE);
            // The error output holds the same text as the box, as a single line.
            EXPECT_EQ(logged.taken(), std::vector<std::string>{c.box}) << "the error output";
        }
        EXPECT_EQ(LOCALE, c.unused == kLocale ? "" : "en");
        EXPECT_DOUBLE_EQ(soundVolume(), c.unused == kVolume ? 1.0 : 0.9);
        // Networking is on exactly when the MESSAGE_SERVER line was used.
        EXPECT_EQ(NETWORK_ENABLE, c.unused != kServer);
        EXPECT_EQ(NETWORK_SERVER, c.unused == kServer ? "127.0.0.1" : "example.org");
        EXPECT_EQ(NETWORK_PORT_SEND, c.unused == kPort ? 50001 : 6000);
    }
}

// The comparison uses a 1e-9 tolerance. That lets 1e-300 and 5e-324 count as reaching 0, since
// both are accepted as volumes. Every named line here is in Japanese, because no case sets LOCALE
// to "en".
TEST(ContentConfig, TheVolumeTakesEveryNumberFromZeroToOneAndNamesAnythingElse) {
    // Numbers at the ends of what a double holds, values of every other
    // kind, a setting given twice (the last counts), and the file's own
    // forms (a lone byte-order mark, Windows line ends). The engine's volume
    // afterwards; a mistake keeps the default, 1, and is named by its line.
    const struct {
        const char* name;
        std::string config;
        double volume;
        int namedLine;  // 0: nothing named
    } cases[] = {
        {"the smallest normal number", "VOLUME = 1e-300\n", 0.0, 0},
        {"the smallest number of all", "VOLUME = 5e-324\n", 0.0, 0},
        {"negative zero", "VOLUME = -0\n", 0.0, 0},
        {"one", "VOLUME = 1\n", 1.0, 0},
        {"half", "VOLUME = 0.5\n", 0.9, 0},
        {"not a number", "VOLUME = 0/0\n", 1.0, 1},
        {"infinity", "\nVOLUME = 1/0\n", 1.0, 2},
        {"minus infinity", "VOLUME = -1/0\n", 1.0, 1},
        {"a table", "VOLUME = {0.5}\n", 1.0, 1},
        {"a function", "VOLUME = function() return 0.5 end\n", 1.0, 1},
        {"a boolean", "VOLUME = true\n", 1.0, 1},
        {"a million digits", "VOLUME = string.rep('9', 1000000)\n", 1.0, 1},
        {"twice, the last right: the first is named", "VOLUME = 2\nVOLUME = 0.5\n", 0.9, 1},
        {"twice, the last wrong", "VOLUME = 0.5\nVOLUME = 2\n", 1.0, 2},
        {"a byte-order mark alone", "\xEF\xBB\xBF", 1.0, 0},
        {"Windows line ends", "LOCALE = 'ja'\r\nVOLUME = 0,5\r\n", 1.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qel::test::MessageBoxRecorder boxes;
        const LogLines logged;
        qel::test::SampleContent content;
        std::ofstream(content.folder() / "config.txt", std::ios::binary) << c.config;
        ASSERT_TRUE(content.boot()) << content.failure();
        EXPECT_NEAR(soundVolume(), c.volume, 1e-9);
        // A case with no mistake only checks that no box appeared; its log is not checked.
        if (c.namedLine == 0) {
            EXPECT_TRUE(boxes.boxes().empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u);
        // Only the line prefix is compared exactly. Beyond that, the rest of the text just has to
        // mention VOLUME.
        EXPECT_TRUE(boxes.boxes()[0].text.starts_with("config.txt " + std::to_string(c.namedLine) +
                                                      "行目（使われません）: "))
            << boxes.boxes()[0].text;
        EXPECT_NE(boxes.boxes()[0].text.find("VOLUME"), std::string::npos);
    }
}

// All mistakes go into one box, one per line. Each of those lines must also appear in the log.
TEST(ContentConfig, MistakesAreNamedByLineInTheLanguageItChose) {
    // The UTF-16 string is built with an explicit length of 30. Its embedded NUL bytes would
    // otherwise end it at the first "\0": 2 mark bytes + 6 × 2 for LOCALE + 8 × 2 for the rest =
    // 30. Its LOCALE is never read, so the message is in Japanese.
    const struct {
        const char* name;
        std::string config;
        std::string box;
        const char* locale;  // what applied
    } cases[] = {
        {"UTF-16: nothing applies",
         std::string("\xFF\xFEL\0O\0C\0A\0L\0E\0 \0=\0 \0'\0e\0n\0'\0\n\0", 30),
         "config.txt（読めません）: UTF-16 で保存されています。UTF-8 で保存し直してください。", ""},
        {"a heading before the language",
         "[language]\nLOCALE = \"en\"\n[sound]\nVOLUME = 0.5 0.3\n",
         "config.txt line 1 (not used): a heading in [ ] is no setting; write one setting a line "
         "as name = value, as in VOLUME = 0.5.\n"
         "config.txt line 3 (not used): a heading in [ ] is no setting; write one setting a line "
         "as name = value, as in VOLUME = 0.5.\n"
         "config.txt line 4 (not used): VOLUME takes one value only, as in VOLUME = 0.5.",
         "en"},
        {"two mistakes, one box", "VOLUME = 2\nLOCALE = \"en\"\nMESSAGE_RECEIVE_PORT = 0.5\n",
         "config.txt line 1 (not used): " +
             std::string("VOLUME is a number from 0 (silent) to 1, as in VOLUME = 0.5.\n") +
             "config.txt line 3 (not used): MESSAGE_RECEIVE_PORT is a whole number from 1 to "
             "65535.",
         "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qel::test::MessageBoxRecorder boxes;
        const LogLines logged;
        qel::test::SampleContent content;
        std::ofstream(content.folder() / "config.txt", std::ios::binary) << c.config;
        ASSERT_TRUE(content.boot()) << content.failure();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.box);
        // Taken once, so every box line is searched for in the same snapshot.
        const std::vector<std::string> lines = logged.taken();
        // When there is no further '\n', find returns npos, and min turns that into the box's end.
        // For "a\nb", the loop yields "a", then "b"; then start becomes 4, which is past the size
        // of 3, and the loop stops. The lines may be logged in any order, and extra logged lines
        // are allowed.
        for (std::size_t start = 0; start < c.box.size();) {
            const std::size_t end = std::min(c.box.find('\n', start), c.box.size());
            const std::string line = c.box.substr(start, end - start);
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
            start = end + 1;
        }
        EXPECT_EQ(LOCALE, c.locale);
    }
}

// What the player is told of each mistake, exactly, in both languages: the
// file as written (the game's own language) and with LOCALE = "en" added as
// its last line. A setting given twice is judged at each line; the hints
// fit the mistake; names the scripts hold are named.
TEST(ContentConfig, EachMistakeIsToldInBothLanguagesWithAHintThatFitsIt) {
    const auto line = [](int n, bool english) {
        return english ? "config.txt line " + std::to_string(n) + " (not used): "
                       : "config.txt " + std::to_string(n) + "行目（使われません）: ";
    };
    const struct {
        const char* name;
        std::string config;
        int line;  // the mistake's line
        std::string japanese;
        std::string english;
    } cases[] = {
        {"a language given twice, the last wrong", "LOCALE = \"en\"\nLOCALE = \"fr\"\n", 2,
         "LOCALE は \"ja\", \"en\" のどれかを引用符で囲んで書きます。例: LOCALE = \"en\"",
         "LOCALE is one of \"ja\", \"en\", in quotes, as in LOCALE = \"en\"."},
        {"a volume given twice, the first wrong", "VOLUME = 2\nVOLUME = 0.5\n", 1,
         "VOLUME は 0（無音）から 1 までの数です。例: VOLUME = 0.5",
         "VOLUME is a number from 0 (silent) to 1, as in VOLUME = 0.5."},
        {"a server's port past the last", "MESSAGE_SERVER = \"host:99999\"\n", 1,
         "MESSAGE_SERVER にはサーバーの名前だけを書きます。ポートは別の行に MESSAGE_SEND_PORT "
         "= 50001 のように書きます。",
         "MESSAGE_SERVER names the server alone; its port goes on a line of its own, as in "
         "MESSAGE_SEND_PORT = 50001."},
        {"a server's port", "MESSAGE_SERVER = \"host:6000\"\n", 1,
         "MESSAGE_SERVER にはサーバーの名前だけを書きます。ポートは別の行に MESSAGE_SEND_PORT "
         "= 6000 のように書きます。",
         "MESSAGE_SERVER names the server alone; its port goes on a line of its own, as in "
         "MESSAGE_SEND_PORT = 6000."},
        {"a # after a setting", "VOLUME = 0.5 # half\n", 1,
         "設定のあとの注釈も -- で始めます。例: VOLUME = 0.5 -- half",
         "a comment after a setting begins with -- too, as in VOLUME = 0.5 -- half."},
        {"a # after the language, in UTF-8", "LOCALE = \"en\" # \xE8\x8B\xB1\xE8\xAA\x9E\n", 1,
         "設定のあとの注釈も -- で始めます。例: LOCALE = \"en\" -- ...",
         "a comment after a setting begins with -- too, as in LOCALE = \"en\" -- ...."},
        {"a ; comment", "; how loud\n", 1, "注釈は ; でなく -- で始めます。例: -- 音の大きさ",
         "a comment begins with --, not ;, as in -- how loud."},
        {"a full-width space", "VOLUME\xE3\x80\x80= 0.5\n", 1,
         "設定の行として読めません（'=' expected near '　'）。",
         "this line cannot be read as a setting ('=' expected near '　')."},
        {"a full-width digit", "VOLUME = \xEF\xBC\x90.5\n", 1,
         "設定の行として読めません（unexpected symbol near '０'）。",
         "this line cannot be read as a setting (unexpected symbol near '０')."},
        {"the interface's name", "C = 5\n", 1, "C という設定はありません。",
         "there is no setting named C."},
        {"the binding library's name", "tolua = 5\n", 1, "tolua という設定はありません。",
         "there is no setting named tolua."},
    };
    // The English run appends LOCALE = "en" after every existing line, so the mistake keeps the
    // same line number in both runs.
    for (const auto& c : cases) {
        // false runs the file as written, in the default Japanese; true runs it with the English
        // line added.
        for (const bool english : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (english ? ", in English" : ""));
            qel::test::MessageBoxRecorder boxes;
            const LogLines logged;
            qel::test::SampleContent content;
            std::ofstream(content.folder() / "config.txt", std::ios::binary)
                << c.config + (english ? "LOCALE = \"en\"\n" : "");
            ASSERT_TRUE(content.boot()) << content.failure();
            // The whole expected text: the prefix plus the language's sentence, with nothing after
            // it.
            const std::string told = line(c.line, english) + (english ? c.english : c.japanese);
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, told);
            EXPECT_EQ(logged.taken(), std::vector<std::string>{told}) << "the error output";
        }
    }
}

// Twelve lines with unknown names make twelve mistakes. The box shows only the first ten.
TEST(ContentConfig, AFileFullOfMistakesGivesABoxOfTenLinesAndHowManyMoreAndLogsThemAll) {
    std::string config;
    // Lines look like "name1 = 1" up to "name12 = 12". Each one names a setting that does not
    // exist.
    for (int i = 1; i <= 12; ++i)
        config += "name" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    qel::test::MessageBoxRecorder boxes;
    const LogLines logged;
    qel::test::SampleContent content;
    std::ofstream(content.folder() / "config.txt", std::ios::binary) << config;
    ASSERT_TRUE(content.boot()) << content.failure();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string box = boxes.boxes()[0].text;
    // The ten mistake lines are joined by 9 newlines, and one more comes before the closing count
    // of the rest, which makes 10.
    EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 10) << box;
    EXPECT_TRUE(
        box.ends_with("config.txt 10行目（使われません）: name10 という設定はありません。\n"
                      "ほかに 2 件の間違いがあります（すべてエラー出力にあります）。"))
        << box;
    const std::vector<std::string> lines = logged.taken();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.back(), "config.txt 12行目（使われません）: name12 という設定はありません。");
}

}  // namespace

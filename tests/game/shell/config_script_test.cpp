// config.txt as the boot runs it: a byte-order mark skipped, every global
// it sets noted with its line (the last assignment's, nil ones too), what
// it set before an error kept, the line an error stopped at found, and its
// functions working on the real globals once it is over.
#include "game/shell/config_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/script/sys_lua.h"
#include "tests/support/scratch_folder.h"

namespace {

class ConfigScriptTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lua.init()); }

    ConfigScript::Outcome run(const std::string& text) {
        return ConfigScript::run(lua, text.data(), text.size(), "config.txt");
    }
    // What a Lua expression gives in the state, as text ("nil" for nil).
    std::string value(const std::string& expression) {
        const std::string chunk = "RESULT = tostring(" + expression + ")";
        if (!lua.runBuffer(chunk.c_str(), 0, "=test")) return "<error>";
        lua_State* L = lua.state();
        lua_getglobal(L, "RESULT");  // +1
        const char* text = lua_tostring(L, -1);
        std::string got = text ? text : "<none>";
        lua_pop(L, 1);  // -1
        return got;
    }
    // The line noted for `name` and its text, "line: text", or "none".
    std::string noted(const char* name) {
        const std::string record = std::string("CONFIG_LINES['") + name + "']";
        if (value(record) == "nil") return "none";
        return value(record + ".line") + ": " + value(record + ".text");
    }

    qel::SysLua lua;
};

TEST_F(ConfigScriptTest, EveryGlobalSetIsNotedWithItsLine) {
    const struct {
        const char* name;
        std::string text;
        const char* global;
        const char* holds;  // the global's value afterwards
        const char* line;   // what CONFIG_LINES notes for it
    } cases[] = {
        {"plain", "VOLUME = 0.5\nLOCALE = 'en'\n", "LOCALE", "en", "2: LOCALE = 'en'"},
        {"a byte-order mark", "\xEF\xBB\xBFVOLUME = 0.5\nLOCALE = 'en'\n", "VOLUME", "0.5",
         "1: VOLUME = 0.5"},
        {"set twice: the last", "X = 1\n\nX = 2 -- again\n", "X", "2", "3: X = 2 -- again"},
        {"set to nil (a name unquoted)", "LOCALE = en\n", "LOCALE", "nil", "1: LOCALE = en"},
        {"a decimal comma runs as a whole number", "VOLUME = 0,5\n", "VOLUME", "0",
         "1: VOLUME = 0,5"},
        {"two on a line", "A = 1; B = 2\n", "B", "2", "1: A = 1; B = 2"},
        {"Windows line ends", "A = 1\r\nB = 2\r\nC = 3\r\n", "C", "3", "3: C = 3"},
        {"old Mac line ends", "A = 1\rB = 2\rC = 3\r", "C", "3", "3: C = 3"},
        {"an interpreter line", "#!/usr/bin/lua\nA = 1\n", "A", "1", "2: A = 1"},
        {"read back while running", "A = 2\nB = A * 3\n", "B", "6", "2: B = A * 3"},
        {"a local is no global", "local L = 1\nA = L\n", "L", "nil", "none"},
        {"_G reached directly is not noted", "_G.D = 4\n", "D", "4", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lua.runBuffer("A, B, C, D, X, L, VOLUME, LOCALE = nil", 0, "=reset"));
        const ConfigScript::Outcome outcome = run(c.text);
        EXPECT_TRUE(outcome.ran) << outcome.error;
        EXPECT_EQ(outcome.failedAt, 0);
        EXPECT_EQ(value(c.global), c.holds);
        EXPECT_EQ(noted(c.global), c.line);
    }
}

TEST_F(ConfigScriptTest, AFailureNamesItsLineAndKeepsWhatWasSetBefore) {
    const struct {
        const char* name;
        std::string text;
        int failedAt;
        const char* before;  // A afterwards: set on line 1 when the chunk ran
    } cases[] = {
        {"syntax: nothing runs", "A = 1\nB = = 2\n", 2, "nil"},
        {"a byte-order mark and a syntax error",
         "\xEF\xBB\xBF"
         "x = = 1\nA = 1\n",
         1, "nil"},
        {"runtime", "A = 1\nB = nothing.x\nC = 3\n", 2, "1"},
        {"inside a library function", "A = 1\n\nB = string.rep()\n", 3, "1"},
        {"an error without a place", "A = 1\nerror('stop', 0)\n", 2, "1"},
        {"inside a function it defined", "function f()\n  return nil + 1\nend\nA = 1\nf()\n", 2,
         "1"},
        // The code running the file, found on the call stack and called
        // again with a value of the script's: refused, nothing touched.
        {"calling what runs it", "A = 1\ndebug.getinfo(2, 'f').func(io.stdout)\n", 2, "1"},
        {"calling what runs it with its own argument",
         "A = 1\nlocal run = debug.getinfo(2, 'f').func\nrun(nil)\n", 3, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lua.runBuffer("A, C = nil", 0, "=reset"));
        const ConfigScript::Outcome outcome = run(c.text);
        EXPECT_FALSE(outcome.ran);
        EXPECT_EQ(outcome.failedAt, c.failedAt) << outcome.error;
        EXPECT_FALSE(outcome.error.empty());
        EXPECT_EQ(value("A"), c.before);
        EXPECT_EQ(value("C"), "nil") << "nothing after the error";
        EXPECT_EQ(value("type(CONFIG_LINES)"), "table");
    }
    EXPECT_EQ(lua_gettop(lua.state()), 0);
}

TEST_F(ConfigScriptTest, ItsFunctionsUseTheRealGlobalsOnceItIsOver) {
    const ConfigScript::Outcome outcome =
        run("function setLater(v) LATER = v end\nfunction readLater() return SEEN end\n");
    ASSERT_TRUE(outcome.ran) << outcome.error;
    ASSERT_TRUE(lua.runBuffer("SEEN = 'seen' setLater(5)", 0, "=after"));
    EXPECT_EQ(value("LATER"), "5");
    EXPECT_EQ(value("readLater()"), "seen");
    EXPECT_EQ(noted("LATER"), "none") << "only what the file itself set";
    // A metatable it sets on _G is the real one's.
    ASSERT_TRUE(run("setmetatable(_G, {__index = function(t, k) return 'default' end})\n").ran);
    EXPECT_EQ(value("MISSING"), "default");
}

TEST_F(ConfigScriptTest, NamesHeldBeforeItRunsKeepTheirValuesAndWhatItSetIsPlainGlobals) {
    const ConfigScript::Outcome outcome =
        run("string = 5\nfunction type() return 'x' end\nA = string\nB = type()\n");
    ASSERT_TRUE(outcome.ran) << outcome.error;
    // It saw its own values while it ran; the libraries stay theirs.
    EXPECT_EQ(value("A"), "5");
    EXPECT_EQ(value("B"), "x");
    EXPECT_EQ(value("type(string) .. ' ' .. type(type(1))"), "table string");
    EXPECT_EQ(value("CONFIG_LINES.string.held"), "true");
    EXPECT_EQ(value("CONFIG_LINES.type.held"), "true");
    EXPECT_EQ(value("CONFIG_LINES.A.held"), "nil");
    // What it set is a plain global to rawget and pairs, and the globals
    // have no metatable of its making.
    EXPECT_EQ(value("rawget(_G, 'A')"), "5");
    EXPECT_EQ(
        value("(function() for k, v in pairs(_G) do if k == 'A' then return v end end end)()"),
        "5");
    EXPECT_EQ(value("getmetatable(_G)"), "nil");
}

TEST_F(ConfigScriptTest, AFileIsReadAsEveryScriptAndAMissingOneSaysSo) {
    qel::test::ScratchFolder folder;
    const std::filesystem::path path = folder.path() / "config.txt";
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFVOLUME = 0.25\n";
    const ConfigScript::Outcome outcome = ConfigScript::runFile(lua, path.string().c_str());
    EXPECT_TRUE(outcome.ran) << outcome.error;
    EXPECT_EQ(value("VOLUME"), "0.25");
    const ConfigScript::Outcome missing =
        ConfigScript::runFile(lua, (folder.path() / "none.txt").string().c_str());
    EXPECT_FALSE(missing.ran);
    EXPECT_NE(missing.error.find("none.txt"), std::string::npos) << missing.error;
}

TEST(ConfigScriptLines, TheLineOfAnErrorIsReadFromItsPlace) {
    EXPECT_EQ(ConfigScript::lineOf("config.txt:12: '=' expected near 'x'", "config.txt"), 12);
    EXPECT_EQ(ConfigScript::lineOf("config.txt: cannot open", "config.txt"), 0);
    EXPECT_EQ(ConfigScript::lineOf("other.lua:3: boom", "config.txt"), 0);
    EXPECT_EQ(ConfigScript::lineOf("config.txt:99999999999999: boom", "config.txt"), 0);
}

}  // namespace

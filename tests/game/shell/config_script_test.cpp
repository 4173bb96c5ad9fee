// config.txt as the boot runs it: on a state of its own that nothing it does
// carries to the game's, a byte-order mark skipped, every global it sets
// noted with its line (the last assignment's, nil ones too), each line that
// does not read or run named with what is wrong while every other line
// applies, and no line named past the file's end.
#include "game/shell/config_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
    // CONFIG_MISTAKES as "line kind name", a mistake each, comma-separated.
    std::string mistakes() {
        return value(
            "(function() local t = {} for _, m in ipairs(CONFIG_MISTAKES or {}) do "
            "t[#t + 1] = m.line .. ' ' .. m.kind .. (m.name ~= '' and ' ' .. m.name or '') end "
            "return table.concat(t, ', ') end)()");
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
        {"_G.NAME is a setting too", "_G.D = 4\n", "D", "4", "1: _G.D = 4"},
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

TEST_F(ConfigScriptTest, AFailureNamesItsLineAndEveryOtherLineApplies) {
    const struct {
        const char* name;
        std::string text;
        int failedAt;
        const char* mistakes;  // CONFIG_MISTAKES: "line kind name" each
    } cases[] = {
        {"syntax", "A = 1\nB = = 2\nC = 3\n", 2, "2 syntax"},
        {"a byte-order mark and a syntax error",
         "\xEF\xBB\xBF"
         "x = = 1\nA = 1\nC = 3\n",
         1, "1 syntax"},
        {"runtime", "A = 1\nB = nothing.x\nC = 3\n", 2, "2 error"},
        {"inside a library function", "A = 1\n\nB = string.rep()\nC = 3\n", 3, "3 error"},
        {"an error without a place", "A = 1\nerror('stop', 0)\nC = 3\n", 2, "2 error"},
        {"inside a function it defined", "function f()\n  return nil + 1\nend\nA = 1\nf()\nC = 3\n",
         2, "2 error"},
        // The code running the file, found on the call stack and called
        // again with a value of the script's: refused, nothing touched.
        {"calling what runs it", "A = 1\ndebug.getinfo(2, 'f').func(io.stdout)\nC = 3\n", 2,
         "2 error"},
        {"calling what runs it with its own argument",
         "A = 1\nlocal run = debug.getinfo(2, 'f').func\nrun(nil)\nC = 3\n", 3, "3 error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lua.runBuffer("A, C = nil", 0, "=reset"));
        const ConfigScript::Outcome outcome = run(c.text);
        EXPECT_FALSE(outcome.ran);
        EXPECT_EQ(outcome.failedAt, c.failedAt) << outcome.error;
        EXPECT_FALSE(outcome.error.empty());
        EXPECT_EQ(value("A"), "1");
        EXPECT_EQ(value("C"), "3") << "the lines after the mistake";
        EXPECT_EQ(mistakes(), c.mistakes);
        EXPECT_EQ(value("type(CONFIG_LINES)"), "table");
    }
    EXPECT_EQ(lua_gettop(lua.state()), 0);
}

// The habits of other settings files: each such line is named with what is
// wrong and the line it stands on, and every other line applies.
TEST_F(ConfigScriptTest, TheHabitsOfOtherFilesAreNamedByLineAndTheRestApplies) {
    const struct {
        const char* name;
        std::string text;
        const char* applies;   // VOLUME and LOCALE afterwards
        const char* mistakes;  // CONFIG_MISTAKES: "line kind name" each
    } cases[] = {
        {"a heading", "[sound]\nVOLUME = 0.5\nLOCALE = 'en'\n", "0.5 en", "1 heading"},
        {"headings, Windows line ends and a mark",
         "\xEF\xBB\xBF[sound]\r\nVOLUME = 0.5\r\n\r\n[language]\r\nLOCALE = 'en'\r\n", "0.5 en",
         "1 heading, 4 heading"},
        {"a value left out", "VOLUME =\nLOCALE = 'en'\n", "nil en", "1 no_value VOLUME"},
        {"a value left out on the last line", "LOCALE = 'en'\nVOLUME =\n", "nil en",
         "2 no_value VOLUME"},
        {"a value left out before a comment", "VOLUME = -- half\nLOCALE = 'en'", "nil en",
         "1 no_value VOLUME"},
        {"a # comment after the first line", "LOCALE = 'en'\n# quieter\nVOLUME = 0.5\n", "0.5 en",
         "2 comment"},
        {"a ; comment", "; quieter\nVOLUME = 0.5\nLOCALE = 'en'\n", "0.5 en", "1 comment"},
        {"two values", "VOLUME = 0.5 0.3\nLOCALE = 'en'\n", "nil en", "1 extra VOLUME"},
        {"two quoted values", "LOCALE = 'en' 'ja'\nVOLUME = 0.5\n", "0.5 nil", "1 extra LOCALE"},
        {"a percent sign", "VOLUME = 50%\nLOCALE = 'en'\n", "nil en", "1 syntax"},
        {"a colon", "VOLUME: 0.5\nLOCALE = 'en'\n", "nil en", "1 syntax"},
        {"a statement left open at the end", "LOCALE = 'en'\nfunction f()\n", "nil en", "2 syntax"},
        {"a table over lines still reads", "T = {\n  1,\n}\nVOLUME =\nLOCALE = 'en'\n", "nil en",
         "4 no_value VOLUME"},
        {"a local reaches the next line in a file that reads",
         "local v = 0.5\nVOLUME = v\nLOCALE = 'en'\n", "0.5 en", ""},
        {"a mistake on every line", "[a]\n# b\nVOLUME =\n", "nil nil",
         "1 heading, 2 comment, 3 no_value VOLUME"},
        {"UTF-16 with its mark",
         std::string("\xFF\xFEV\0O\0L\0U\0M\0E\0 \0=\0 \0"
                     "0\0.\0"
                     "5\0\n\0",
                     28),
         "nil nil", "0 utf16"},
        {"UTF-16 without a mark",
         std::string("V\0O\0L\0U\0M\0E\0 \0=\0 \0"
                     "0\0.\0"
                     "5\0\n\0",
                     26),
         "nil nil", "0 utf16"},
        {"NUL bytes", std::string("VOLUME = 0.5\n") + std::string(17, '\0'), "nil nil",
         "0 not_text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lua.runBuffer("VOLUME, LOCALE, CONFIG_MISTAKES = nil", 0, "=reset"));
        const ConfigScript::Outcome outcome = run(c.text);
        EXPECT_EQ(value("tostring(VOLUME) .. ' ' .. tostring(LOCALE)"), c.applies);
        EXPECT_EQ(mistakes(), c.mistakes) << outcome.error;
        EXPECT_EQ(outcome.ran, std::string(c.mistakes).empty());
        // The line each names stands in the file, as written.
        EXPECT_EQ(
            value("(function() for _, m in ipairs(CONFIG_MISTAKES or {}) do "
                  "if m.line > 0 and m.text == '' then return m.line end end return 'none' end)()"),
            "none");
    }
}

// Nothing config.txt does reaches the game's own globals or libraries.
TEST_F(ConfigScriptTest, ItCannotReachTheGamesGlobalsOrLibraries) {
    const char* const attempts[] = {
        "rawset(_G, 'GAME_OWN', 'taken')\n",
        "getfenv(0).GAME_OWN = 'taken'\ngetfenv(0).string.format = nil\n",
        "setmetatable(_G, {__index = function(t, k) error('no ' .. k) end})\n",
        "setmetatable(getfenv(0), {__index = function(t, k) error('no ' .. k) end})\n",
        "_G.type = 1\n",
        "string.format = nil\nstring.rep = nil\ntable.concat = nil\n",
        "getmetatable('').__index = {}\n",
        "for k in pairs(getfenv(0)) do getfenv(0)[k] = nil end\n",
        "setfenv(0, {})\n",
        "GAME_OWN = function() return 'taken' end\n",
    };
    ASSERT_TRUE(lua.runBuffer("GAME_OWN = 'kept'", 0, "=game"));
    for (const char* attempt : attempts) {
        SCOPED_TRACE(attempt);
        run(std::string(attempt) + "VOLUME = 0.5\n");
        EXPECT_EQ(value("GAME_OWN"), "kept");
        EXPECT_EQ(value("type(string.format) .. type(type) .. type(table.concat) .. ('x'):rep(2)"),
                  "functionfunctionfunctionxx");
        EXPECT_EQ(value("tostring(getmetatable(_G)) .. tostring(MISSING)"), "nilnil");
        EXPECT_EQ(value("VOLUME"), "0.5") << "the line after the attempt applies";
    }
}

// os.exit still ends the boot: the game's host is told, and no later line
// applies.
TEST_F(ConfigScriptTest, ItsExitIsTheGamesExit) {
    ASSERT_TRUE(lua.runBuffer("VOLUME = nil", 0, "=reset"));
    run("LOCALE = 'en'\nos.exit(3)\nVOLUME = 0.5\n");
    EXPECT_TRUE(lua.exitRequested());
    EXPECT_EQ(lua.exitStatus(), 3);
    EXPECT_EQ(value("VOLUME"), "nil");
}

// The boot's question whether to stop reaches a file that never ends, on its
// own state, and one too broken to go through quickly; once it answers yes
// nothing more runs and nothing crosses.
TEST_F(ConfigScriptTest, AStopEndsTheRunAndNothingCrosses) {
    std::string broken = "A = 1\n";
    for (int i = 0; i < 20000; ++i) broken += "[heading]\n";
    for (const std::string& text : {std::string("A = 1\nwhile true do end\n"), broken}) {
        ASSERT_TRUE(lua.runBuffer("A, CONFIG_LINES = nil", 0, "=reset"));
        int asked = 0;
        const ConfigScript::Outcome outcome = ConfigScript::run(
            lua, text.data(), text.size(), "config.txt", [&] { return ++asked > 5; });
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(asked, 6) << "asked again after it answered yes";
        EXPECT_EQ(value("tostring(A) .. tostring(CONFIG_LINES)"), "nilnil");
    }
}

// Once the stop is asked nothing of the file outlasts it: not a pcall or
// an xpcall that catches it, a finaliser (run while the file runs or left
// for its state's close), a coroutine, nor a C loop the count hook does not
// reach. A run the stop cannot end never returns: the question is asked
// far more often than any of them needs, and then the test ends itself.
TEST_F(ConfigScriptTest, AStopIsFinalWhateverTheFileDoes) {
    const char* const shapes[] = {
        "while true do pcall(function() while true do end end) end\n",
        "while true do pcall(pcall, function() while true do end end) end\n",
        "xpcall(function() while true do end end, function() while true do end end)\n",
        "while true do xpcall(function() while true do end end, print) end\n",
        "local p = newproxy(true)\n"
        "getmetatable(p).__gc = function() while true do pcall(function() while true do end end) "
        "end end\n"
        "p = nil collectgarbage()\n",
        "KEEP = newproxy(true)\n"
        "getmetatable(KEEP).__gc = function() while true do end end\n",
        "while true do local s = string.rep('', 2147483647) end\n",
        "local f = coroutine.wrap(function() while true do pcall(coroutine.yield) end end)\n"
        "while true do pcall(f) end\n",
    };
    static int asked = 0;
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        ASSERT_TRUE(lua.runBuffer("A, CONFIG_LINES = nil", 0, "=reset"));
        asked = 0;
        const std::string text = std::string("A = 1\n") + shape;
        const ConfigScript::Outcome outcome =
            ConfigScript::run(lua, text.data(), text.size(), "config.txt", [shape] {
                if (++asked > 100000) {
                    std::fprintf(stderr, "the stop does not end: %s", shape);
                    std::abort();
                }
                return asked > 5;
            });
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(asked, 6) << "asked again after it answered yes";
        EXPECT_EQ(value("tostring(A) .. tostring(CONFIG_LINES)"), "nilnil");
        EXPECT_FALSE(lua.exitRequested());
    }
}

// What could block or read files is not there: each is a mistake on its
// line, and the lines after it apply.
TEST_F(ConfigScriptTest, NothingThatBlocksOrReadsFilesIsThere) {
    const char* const lines[] = {
        "os.execute('sleep 60')",
        "io.read()",
        "io.open('/dev/zero'):read('*a')",
        "dofile('/dev/stdin')",
        "loadfile('/dev/stdin')()",
        "require('x')",
        "package.loaders[2]('x')",
        "os.remove('config.txt')",
        "os.rename('a', 'b')",
        "string.rep('x', 2^30)",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(lua.runBuffer("VOLUME, CONFIG_LINES = nil", 0, "=reset"));
        run(std::string(line) + "\nVOLUME = 0.5\n");
        EXPECT_EQ(mistakes(), "1 error");
        EXPECT_EQ(value("VOLUME"), "0.5");
    }
    // What a settings file may want stays.
    ASSERT_TRUE(run("A = os.time() > 0 and os.clock() >= 0 and type(os.date('%Y')) == 'string'\n"
                    "B = ('ab'):rep(3) .. string.rep('', 2147483647)\n")
                    .ran);
    EXPECT_EQ(value("tostring(A) .. B"), "trueababab");
}

// os.exit in a finaliser is the game's exit too: while the file runs and
// from the close of its state.
TEST_F(ConfigScriptTest, AnExitFromAFinaliserIsTheGamesExit) {
    const char* const files[] = {
        "local p = newproxy(true)\ngetmetatable(p).__gc = function() os.exit(4) end\n"
        "p = nil collectgarbage()\nVOLUME = 0.5\n",
        "KEEP = newproxy(true)\ngetmetatable(KEEP).__gc = function() os.exit(4) end\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        qel::SysLua game;
        ASSERT_TRUE(game.init());
        const std::string text = file;
        const ConfigScript::Outcome outcome =
            ConfigScript::run(game, text.data(), text.size(), "config.txt");
        EXPECT_TRUE(outcome.exited);
        EXPECT_TRUE(game.exitRequested());
        EXPECT_EQ(game.exitStatus(), 4);
    }
}

// Each mistake names its own line: one that runs out of memory (for which
// Lua calls no message handler), a comment mark of another file's kind
// after a setting (its hint the line as it should read), a comment line by
// its mark, and a character Lua names by its first byte, given whole.
TEST_F(ConfigScriptTest, EachMistakeIsPlacedAndDescribedAsWritten) {
    const struct {
        const char* name;
        std::string text;
        const char* mistakes;  // "line kind name"
        const char* hint;      // the first mistake's
        const char* reason;    // the first mistake's, or null
    } cases[] = {
        {"out of memory on line 3",
         "A = 1\nB = 2\nlocal t, s = {}, string.rep('x', 4000000) "
         "while true do t[#t + 1] = s .. #t end\nC = 3\n",
         "3 error", "", "not enough memory"},
        {"out of memory inside a function",
         "local function grow()\n  local t, s = {}, string.rep('x', 4000000)\n"
         "  while true do t[#t + 1] = s .. #t end\nend\nA = 1\ngrow()\n",
         "3 error", "", "not enough memory"},
        {"a # after a setting", "VOLUME = 0.5\nLOCALE = \"en\" # English\n",
         "2 comment_after LOCALE", "LOCALE = \"en\" -- English", nullptr},
        {"a # after a setting, in UTF-8", "LOCALE = \"en\" # \xE8\x8B\xB1\xE8\xAA\x9E\n",
         "1 comment_after LOCALE", "LOCALE = \"en\" -- ...", nullptr},
        {"a ; after a setting", "VOLUME = 0.5 ; loud\n", "1 comment_after VOLUME",
         "VOLUME = 0.5 -- loud", nullptr},
        {"a # line", "VOLUME = 0.5\n# how loud\n", "2 comment", "#", nullptr},
        {"a ; line", "; how loud\nVOLUME = 0.5\n", "1 comment", ";", nullptr},
        {"a // line", "// how loud\nVOLUME = 0.5\n", "1 comment", "//", nullptr},
        {"a full-width space", "VOLUME\xE3\x80\x80= 0.5\n", "1 syntax", "",
         "'=' expected near '\x81\x40'"},
        {"a full-width digit", "VOLUME = \xEF\xBC\x90.5\n", "1 syntax", "",
         "unexpected symbol near '\x82\x4F'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lua.runBuffer("A, B, C, VOLUME, LOCALE, CONFIG_MISTAKES = nil", 0, "=reset"));
        run(c.text);
        EXPECT_EQ(mistakes(), c.mistakes);
        EXPECT_EQ(value("CONFIG_MISTAKES[1].hint"), c.hint);
        if (c.reason) {
            EXPECT_EQ(value("CONFIG_MISTAKES[1].reason"), c.reason);
        }
    }
}

// Every assignment of a name is kept, in order, with its line and value:
// the scripts judge each, not only the last.
TEST_F(ConfigScriptTest, EveryAssignmentOfANameIsKept) {
    ASSERT_TRUE(run("LOCALE = 'en'\nVOLUME = 2\nLOCALE = 'fr'\nVOLUME = nil\nVOLUME = {}\n").ran);
    const std::string all =
        "(function(name) local t = {} for _, a in ipairs(CONFIG_LINES[name].all) do "
        "t[#t + 1] = a.line .. '=' .. tostring(a.value) .. (a.kind and ':' .. a.kind or '') .. "
        "' ' .. a.text end return table.concat(t, ', ') end)";
    EXPECT_EQ(value(all + "('LOCALE')"), "1=en LOCALE = 'en', 3=fr LOCALE = 'fr'");
    EXPECT_EQ(value(all + "('VOLUME')"),
              "2=2 VOLUME = 2, 4=nil VOLUME = nil, 5=nil:table VOLUME = {}");
    // A loop keeps the first ones and the last value.
    ASSERT_TRUE(run("for i = 1, 100000 do X = i end\n").ran);
    EXPECT_EQ(value("#CONFIG_LINES.X.all .. ' ' .. X"), "16 100000");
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

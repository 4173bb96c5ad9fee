#include "engine/script/sys_lua.h"

#include <gtest/gtest.h>
#include <tolua++.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/memory_allocator.h"
#include "engine/core/object_operation.h"
#include "engine/file/scramble_bytes.h"
#include "engine/script/script_object_hook.h"
#include "tests/engine/script/pool_hog.h"
#include "tests/support/scratch_folder.h"

namespace qel {
namespace {

// A program object of a class registered with tolua++ under "ObjectItem".
struct Gem {
    int value = 42;
};

int gemGetValue(lua_State* L) {
    const auto* gem = static_cast<const Gem*>(tolua_tousertype(L, 1, nullptr));
    lua_pushnumber(L, gem ? gem->value : -1);
    return 1;
}

int registerGem(lua_State* L) {
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_usertype(L, "ObjectItem");
    tolua_cclass(L, "ObjectItem", "ObjectItem", "", nullptr);
    tolua_beginmodule(L, "ObjectItem");
    tolua_function(L, "getValue", gemGetValue);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 0;
}

class SysLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lua.init());
        L = lua.state();
        // A value of the caller's own below everything the host does.
        lua_pushinteger(L, 1234);
    }
    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(lua_tointeger(L, 1), 1234);
    }
    void define(const char* chunk) { ASSERT_TRUE(lua.runBuffer(chunk, 0, "=test")) << chunk; }
    std::string globalText(const char* name) {
        lua_getglobal(L, name);
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        return text;
    }

    test::ScratchFolder scratch;
    SysLua lua;
    lua_State* L = nullptr;
};

TEST_F(SysLuaTest, RunsBuffersAndFiles) {
    EXPECT_TRUE(lua.runBuffer("a = 'whole'", 0, "=zero length"));
    EXPECT_EQ(globalText("a"), "whole");

    const char* text = "b = 'first' -- and not c = 'second'";
    EXPECT_TRUE(lua.runBuffer("c = 'prefix'; d = 1", 14, "=prefix"));
    EXPECT_EQ(globalText("c"), "prefix");
    EXPECT_EQ(globalText("d"), "<none>");
    EXPECT_TRUE(lua.runBuffer(text, 0, "=comment"));
    EXPECT_EQ(globalText("b"), "first");

    const auto path = scratch.path() / "sys_lua_test_file.lua";
    std::ofstream(path) << "fromFile = 'yes'\n";
    EXPECT_TRUE(lua.runFile(path.c_str()));
    EXPECT_EQ(globalText("fromFile"), "yes");
    std::filesystem::remove(path);

    EXPECT_FALSE(lua.runFile(path.c_str()));
    ASSERT_NE(lua.lastError(), nullptr);
    EXPECT_NE(std::string(lua.lastError()).find("sys_lua_test_"), std::string::npos);
    EXPECT_FALSE(lua.runBuffer(nullptr, 0, "=null"));
    EXPECT_FALSE(lua.runBuffer("x = 1", -1, "=negative"));
}

// Script paths were written for a file system that takes '\\' and ignores
// case; a script file is found as every other game file is.
TEST_F(SysLuaTest, RunsFilesNamedAsTheScriptsWriteThem) {
    const std::string stem = "Sys_Lua_Case";
    const auto dir = scratch.path();
    const auto path = dir / (stem + ".lua");
    std::ofstream(path)
        << "#!first line is not Lua\nlocal t = {}\nfromCase = 'yes'\nerror('line')\n";
    const std::string asWritten = dir.string() + "\\" + "sys_lua_case.LUA";
    EXPECT_FALSE(lua.runFile(asWritten.c_str()));
    EXPECT_EQ(globalText("fromCase"), "yes");
    // The skipped first line still counts, and the chunk carries its path.
    EXPECT_NE(std::string(lua.lastError()).find(asWritten + ":4: line"), std::string::npos)
        << lua.lastError();
    std::filesystem::remove(path);
}

TEST_F(SysLuaTest, FailedChunksGiveFalseAndKeepTheirErrorText) {
    struct Case {
        const char* name;
        const char* chunk;
        const char* ranValue;  // what `ran` holds afterwards
        const char* errorPart;
    };
    const Case cases[] = {
        {"syntax error runs nothing", "ran = 'yes'\nx = = 1", "<none>", "config.txt:2:"},
        {"runtime error stops midway", "ran = 'yes'\nerror('boom')", "yes", "boom"},
        {"error in a metamethod",
         "ran = 'yes'\nlocal t = setmetatable({}, {__index = "
         "function() error('deep') end}) local v = t.x",
         "yes", "deep"},
    };
    EXPECT_EQ(lua.lastError(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        define("ran = nil");
        EXPECT_FALSE(lua.runBuffer(c.chunk, 0, "@config.txt"));
        EXPECT_EQ(globalText("ran"), c.ranValue);
        ASSERT_NE(lua.lastError(), nullptr);
        EXPECT_NE(std::string(lua.lastError()).find(c.errorPart), std::string::npos)
            << lua.lastError();
        EXPECT_EQ(lua_gettop(L), 1);
    }
    // Runtime errors pass through the traceback handler.
    EXPECT_NE(std::string(lua.lastError()).find("stack traceback"), std::string::npos);
}

// A script cannot change another value's metatable or environment, reach
// the registry or load native code; what it keeps of `debug` still works.
TEST_F(SysLuaTest, ScriptsKeepOnlyTheReadingPartOfDebugAndNoNativeLoading) {
    define(
        "kept = {} for k in pairs(debug) do kept[#kept + 1] = k end table.sort(kept) "
        "kept = table.concat(kept, ' ') "
        "searchers = #package.loaders "
        "info = debug.getinfo(1, 'S').what .. ' ' .. type(debug.traceback('x')) "
        "same = rawequal(require('debug'), debug) and rawequal(package.loaded.debug, debug)");
    EXPECT_EQ(globalText("kept"), "getinfo traceback");
    EXPECT_EQ(globalText("searchers"), "2");
    EXPECT_EQ(globalText("info"), "main string");
    EXPECT_EQ(globalText("same"), "<none>") << "a boolean, read below";
    define("same = tostring(same)");
    EXPECT_EQ(globalText("same"), "true");
    const char* const removed[] = {
        "debug.setmetatable", "debug.getmetatable", "debug.getregistry", "debug.setfenv",
        "debug.getfenv",      "debug.setupvalue",   "debug.getupvalue",  "debug.sethook",
        "debug.gethook",      "debug.setlocal",     "debug.getlocal",    "package.loadlib",
    };
    for (const char* function : removed) {
        SCOPED_TRACE(function);
        define((std::string("err = select(2, pcall(") + function + ", print, 1, {}))").c_str());
        EXPECT_EQ(globalText("err"), "attempt to call a nil value");
    }
    // No searcher is left that would load a native module.
    EXPECT_FALSE(lua.runBuffer("package.cpath = './?.so' require('nosuchmodule')", 0, "=test"));
    EXPECT_EQ(std::string(lua.lastError()).find(".so"), std::string::npos) << lua.lastError();
}

// A script finds the host's own functions on its call stack (the kept
// debug.getinfo reads a call's function): called again with values of the
// script's (a file handle's box, nothing, a table), each refuses with an
// error, never reading them as the host's records. From a run of a text
// and from a call of a global, as every hook is called.
TEST_F(SysLuaTest, TheHostsFunctionsOnTheCallStackRefuseAScriptsCall) {
    define(
        "function callTheHost() "
        "  local refused, tried = 0, 0 "
        "  for level = 2, 10 do "
        "    local info = debug.getinfo(level, 'fS') "
        "    if not info then break end "
        "    if info.what == 'C' then "
        "      for _, v in ipairs({io.stdout, false, {}, 'x'}) do "
        "        tried = tried + 1 "
        "        if not pcall(info.func, v) then refused = refused + 1 end "
        "      end "
        "    end "
        "  end "
        "  result = refused .. ' of ' .. tried "
        "end");
    define("callTheHost()");
    EXPECT_EQ(globalText("result"), "4 of 4") << "the run's own";
    ASSERT_TRUE(lua.call("callTheHost", 0, nullptr, nullptr));
    EXPECT_EQ(globalText("result"), "4 of 4") << "the call's own";
}

// Lua 5.1 does not verify precompiled chunks, so a crafted one corrupts
// memory: every road into the state takes script text only.
TEST_F(SysLuaTest, PrecompiledChunksAreRefusedOnEveryRoad) {
    define("chunk = string.dump(function() ran = 'yes' end)");
    lua_getglobal(L, "chunk");
    std::size_t length = 0;
    const char* dumped = lua_tolstring(L, -1, &length);
    const std::string bytecode(dumped, length);
    lua_pop(L, 1);
    ASSERT_EQ(bytecode[0], '\033');

    EXPECT_FALSE(lua.runBuffer(bytecode.data(), static_cast<std::int32_t>(length), "=dumped"));
    ASSERT_NE(lua.lastError(), nullptr);
    EXPECT_NE(std::string(lua.lastError()).find("dumped: precompiled chunk refused"),
              std::string::npos)
        << lua.lastError();

    const auto path = scratch.path() / "sys_lua_dumped_.lua";
    for (const std::string& prefix : {std::string(), std::string("#!interpreter line\n")}) {
        {
            std::ofstream out(path, std::ios::binary);
            out << prefix << bytecode;
        }
        // After a '#' line the chunk starts with its newline: text, which
        // then fails to parse.
        EXPECT_FALSE(lua.runFile(path.c_str())) << prefix;
        EXPECT_NE(std::string(lua.lastError())
                      .find(prefix.empty() ? "precompiled chunk refused" : "unexpected symbol"),
                  std::string::npos)
            << lua.lastError();
    }
    std::ofstream(path, std::ios::binary) << bytecode;

    // The scripts' own loaders refuse them as well, returning nil and the reason.
    lua_pushstring(L, path.c_str());
    lua_setglobal(L, "dumpedPath");
    define(
        "local pieces = {chunk}\n"
        "results = {}\n"
        "local f, e = loadstring(chunk) results[1] = f == nil and e or 'loaded'\n"
        "f, e = load(function() return table.remove(pieces, 1) end)\n"
        "results[2] = f == nil and e or 'loaded'\n"
        "f, e = loadfile(dumpedPath) results[3] = f == nil and e or 'loaded'\n"
        "local ok, e2 = pcall(dofile, dumpedPath) results[4] = ok and 'ran' or e2\n"
        "package.path = dumpedPath:gsub('sys_lua_dumped_', '?')\n"
        "ok, e2 = pcall(require, 'sys_lua_dumped_') results[5] = ok and 'ran' or e2\n"
        "results = table.concat(results, '|')");
    const std::string results = globalText("results");
    EXPECT_EQ(globalText("ran"), "<none>");
    std::size_t refusals = 0;
    for (std::size_t at = 0;
         (at = results.find("precompiled chunk refused", at)) != std::string::npos; ++at)
        ++refusals;
    EXPECT_EQ(refusals, 5u) << results;
    // Text still loads through the same roads.
    std::ofstream(path) << "ran = (ran or 0) + 1 return 'module'";
    define(
        "f = loadstring('ran = 1') f() assert(ran == 1)\n"
        "pieces = 'ran = nil' assert(load(function() local p = pieces pieces = nil return p "
        "end))()\n"
        "assert(loadfile(dumpedPath))() dofile(dumpedPath) assert(ran == 2)\n"
        "assert(require('sys_lua_dumped_') == 'module') assert(ran == 3)\n"
        "assert(not pcall(require, 'sys_lua_absent_'))");
    std::filesystem::remove(path);
}

TEST_F(SysLuaTest, ALongErrorTextIsKeptCutAtAWholeCharacter) {
    // The traceback makes each text far longer than the kept 4095 bytes.
    struct Case {
        int ascii;  // 'a's before the two-byte character
        std::string kept;
    };
    const Case cases[] = {
        {4093, std::string(4093, 'a') + "漢"},  // the character ends on the last byte
        {4094, std::string(4094, 'a')},         // it would straddle the end: dropped whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        const std::string chunk =
            "error(string.rep('a', " + std::to_string(c.ascii) + ") .. '漢字', 0)";
        EXPECT_FALSE(lua.runBuffer(chunk.c_str(), 0, "=long"));
        ASSERT_NE(lua.lastError(), nullptr);
        EXPECT_EQ(std::string(lua.lastError()), c.kept);
    }
}

TEST_F(SysLuaTest, GlobalsThatAreNotFunctionsAreNotCalled) {
    define("aNumber = 3; aTable = {}; aString = 'f'");
    LuaParam args;
    args.addNumber(1);
    for (const char* name : {"undefinedCallback", "aNumber", "aTable", "aString"}) {
        SCOPED_TRACE(name);
        LuaParam results;
        results.addString("stale");
        EXPECT_FALSE(lua.call(name, 1, &args, &results));
        EXPECT_EQ(results.count(), 0);
    }
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(lua.call("undefinedCallback", 1, &args, nullptr));
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua.lastError(), nullptr);  // a missing callback is not an error
    EXPECT_FALSE(lua.call(nullptr, 0, nullptr, nullptr));
}

TEST_F(SysLuaTest, ACallbackErrorGivesFalseAndAnEmptyResult) {
    define(
        "function raises() sideEffect = 'ran'; error('boom') end\n"
        "function raisesTable() error({}) end");
    LuaParam results;
    EXPECT_FALSE(lua.call("raises", 1, nullptr, &results));
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(results.toNumber(), 0);
    const std::string error = lua.lastError();
    EXPECT_NE(error.find("boom"), std::string::npos);
    EXPECT_NE(error.find("stack traceback"), std::string::npos);

    EXPECT_FALSE(lua.call("raisesTable", 1, nullptr, &results));
    EXPECT_STREQ(lua.lastError(), "(error object is a table value)");
    EXPECT_EQ(results.count(), 0);
}

TEST_F(SysLuaTest, ResultsArriveTyped) {
    struct Case {
        const char* body;
        std::int32_t type;
        const char* text;  // for strings
        double number;     // for numbers
        bool boolean;      // for booleans
    };
    const Case cases[] = {
        {"return true", LuaParamItem::kBoolean, nullptr, 0, true},
        {"return false", LuaParamItem::kBoolean, nullptr, 0, false},
        {"return 2.5", LuaParamItem::kNumber, nullptr, 2.5, false},
        {"return 'a' .. 'b'", LuaParamItem::kString, "ab", 0, false},
        {"return '漢字'", LuaParamItem::kString, "漢字", 0, false},
        {"return nil", LuaParamItem::kNil, nullptr, 0, false},
        {"", LuaParamItem::kNil, nullptr, 0, false},  // nothing returned: one nil
        {"return {}", LuaParamItem::kNil, nullptr, 0, false},
        {"return print", LuaParamItem::kNil, nullptr, 0, false},
        {"return coroutine.create(function() end)", LuaParamItem::kNil, nullptr, 0, false},
        {"return 1, 2", LuaParamItem::kNumber, nullptr, 1, false},  // extra results dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        define((std::string("function f() ") + c.body + " end").c_str());
        LuaParam results;
        ASSERT_TRUE(lua.call("f", 1, nullptr, &results));
        ASSERT_EQ(results.count(), 1);
        const LuaParamItem& item = results.item(0);
        EXPECT_EQ(item.type(), c.type);
        if (c.text) {
            EXPECT_STREQ(item.string(), c.text);
        }
        EXPECT_EQ(item.number(), c.number);
        EXPECT_EQ(item.boolean(), c.boolean);
    }
}

TEST_F(SysLuaTest, ArgumentsArriveTypedAndInOrder) {
    define(
        "function describe(...)\n"
        "  local parts = {}\n"
        "  for i = 1, select('#', ...) do\n"
        "    local v = select(i, ...)\n"
        "    parts[#parts + 1] = type(v) .. '=' .. tostring(v)\n"
        "  end\n"
        "  return table.concat(parts, ',')\n"
        "end");
    LuaParam args;
    args.addNil();
    args.addBoolean(true);
    args.addNumber(-2.5);
    args.addString("漢字");
    args.addString(nullptr);
    args.addUserType(nullptr, "ObjectItem");
    args.addBoolean(false);
    LuaParam results;
    ASSERT_TRUE(lua.call("describe", 1, &args, &results));
    EXPECT_STREQ(results.toString(),
                 "nil=nil,boolean=true,number=-2.5,string=漢字,nil=nil,nil=nil,boolean=false");
}

TEST_F(SysLuaTest, OneListMayCarryTheArgumentsAndReceiveTheResults) {
    define("function shout(s) return s .. '!' end");
    LuaParam list;
    list.addString("hey");
    ASSERT_TRUE(lua.call("shout", 1, &list, &list));
    EXPECT_EQ(list.count(), 1);
    EXPECT_STREQ(list.toString(), "hey!");
}

TEST_F(SysLuaTest, ObjectsPushUnderRegisteredTypesAndUnknownTypesPushNil) {
    ASSERT_TRUE(lua.runProtected(&registerGem, nullptr));
    define(
        "function named(item, a, b) return item:getValue() .. a .. b end\n"
        "function probe(o, a) return tostring(o == nil) .. ':' .. tostring(a) .. ':' .. "
        "select('#', o, a) end\n"
        "function same(o) return o end");
    Gem gem;

    LuaParam args;
    args.addUserType(&gem, "ObjectItem");
    args.addString("x");
    args.addString("y");
    LuaParam results;
    ASSERT_TRUE(lua.call("named", 1, &args, &results));
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(results.item(0).type(), LuaParamItem::kString);
    // The result is a private copy that outlives Lua's own string.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_STREQ(results.toString(), "42xy");

    // An unknown type name pushes nil in its own place; later arguments keep theirs.
    args.clear();
    args.addUserType(&gem, "NoSuchClass");
    args.addString("after");
    ASSERT_TRUE(lua.call("probe", 1, &args, &results));
    EXPECT_STREQ(results.toString(), "true:after:2");

    // An object coming back is a full user datum with the program's pointer.
    args.clear();
    args.addUserType(&gem, "ObjectItem");
    ASSERT_TRUE(lua.call("same", 1, &args, &results));
    EXPECT_EQ(results.item(0).type(), LuaParamItem::kUserType);
    EXPECT_EQ(results.toObject(), &gem);
    EXPECT_STREQ(results.item(0).typeName(), "");
}

// What draws() below shows when the thread's generator starts at `seed`
// and `skip` draws have been taken: Lua 5.1's formulas over 15-bit draws.
std::string expectedDraws(std::uint32_t seed, int skip) {
    crtSeed(seed);
    for (int i = 0; i < skip; ++i) crtRand();
    auto next = [] { return static_cast<double>(crtRand() % 32767) / 32767; };
    char text[128];
    const double a = next(), b = next(), c = next();
    const double d = std::floor(next() * 6) + 1;
    const double e = std::floor(next() * 11) - 5;
    std::snprintf(text, sizeof text, "%.17g %.17g %.17g %d %d", a, b, c, static_cast<int>(d),
                  static_cast<int>(e));
    return text;
}

TEST_F(SysLuaTest, ScriptRandomNumbersComeFromTheThreadsRuntimeGenerator) {
    define(
        "function draws() return string.format('%.17g %.17g %.17g %d %d', math.random(), "
        "math.random(), math.random(), math.random(6), math.random(-5, 5)) end");
    auto draws = [this] {
        LuaParam results;
        EXPECT_TRUE(lua.call("draws", 1, nullptr, &results));
        return std::string(results.toString());
    };
    // The same stream in C++ and in the scripts, whichever side seeds it.
    const std::string fromSeven = expectedDraws(7, 0);
    crtSeed(7);
    EXPECT_EQ(draws(), fromSeven);
    const std::string fromScriptSeed = expectedDraws(12345, 0);
    define("math.randomseed(12345)");
    EXPECT_EQ(draws(), fromScriptSeed);
    define("math.randomseed(2^32 + 7)");  // seeds wrap to 32 bits
    EXPECT_EQ(draws(), fromSeven);
    // Scrambling a file reseeds the thread's generator from the clock: the
    // key's stream does not go on into the scripts' draws.
    unsigned char data[4] = {1, 2, 3, 4};
    ScrambleBytes(7, sizeof data, data);
    const std::string afterScramble = draws();
    EXPECT_NE(afterScramble, expectedDraws(7, 4));
}

TEST_F(SysLuaTest, OnlyBoxesOfBoundClassesComeBackAsObjects) {
    ASSERT_TRUE(lua.runProtected(&registerGem, nullptr));
    // A file handle is a full user datum holding a FILE*, a proxy one of no
    // size; neither is a program object, whatever its first bytes hold.
    define(
        "function foreign(gem) "
        "local p = newproxy(true) getmetatable(p).__index = {} "
        "return io.stdout, p, io.stdin, gem end");
    Gem gem;
    LuaParam args;
    args.addUserType(&gem, "ObjectItem");
    LuaParam results;
    ASSERT_TRUE(lua.call("foreign", 4, &args, &results));
    ASSERT_EQ(results.count(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results.item(i).type(), LuaParamItem::kNil) << "result " << i;
        EXPECT_EQ(results.item(i).object(), nullptr) << "result " << i;
    }
    EXPECT_EQ(results.item(3).object(), &gem);
}

TEST(SysLuaWithoutBindingsTest, AnObjectPushesNilBeforeTolua) {
    SysLua lua;
    ASSERT_TRUE(lua.init());
    ASSERT_TRUE(lua.runBuffer("function probe(o, a) return tostring(o) .. a end", 0, "=t"));
    Gem gem;
    LuaParam args;
    args.addUserType(&gem, "ObjectItem");
    args.addString("!");
    LuaParam results;
    ASSERT_TRUE(lua.call("probe", 1, &args, &results));
    EXPECT_STREQ(results.toString(), "nil!");
}

// A binding that calls back into the scripts, as the decorator chain does.
int nestedBinding(lua_State* L) {
    auto* host = static_cast<SysLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    LuaParam args;
    args.addNumber(lua_tonumber(L, 1));
    LuaParam results;
    const bool ok = host->call("inner", 1, &args, &results);
    lua_pushnumber(L, ok ? results.toNumber() : -1);
    return 1;
}

int installNested(lua_State* L) {
    lua_pushvalue(L, 1);                     // +1 the host as upvalue
    lua_pushcclosure(L, &nestedBinding, 1);  // replaces it by the closure
    lua_setglobal(L, "nested");              // -1
    return 0;
}

TEST_F(SysLuaTest, ScriptsMayReachTheHostAgainThroughABinding) {
    ASSERT_TRUE(lua.runProtected(&installNested, &lua));
    define(
        "function inner(x) return x * 10 end\n"
        "function outer(x) local a = nested(x); local b = nested(x + 1); return a + b end");
    LuaParam args;
    args.addNumber(2);
    LuaParam results;
    ASSERT_TRUE(lua.call("outer", 1, &args, &results));
    EXPECT_EQ(results.toNumber(), 50);
}

// A failed run may have lost a finalizer on its way (Lua 5.1 drops one whose
// call cannot start at the C call limit): the outermost run that saw a
// failure ends in a full collection and what the bindings add to it, once.
int g_collections = 0;
std::string g_stageAtCollection;
void countCollection(lua_State* L) {
    ++g_collections;
    lua_getglobal(L, "stage");  // +1
    g_stageAtCollection = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
}

TEST_F(SysLuaTest, AFailedRunEndsInAFullCollectionAsTheOutermostRunEnds) {
    ASSERT_TRUE(lua.runProtected(&installNested, &lua));
    define(
        "function inner(x) if x < 0 then error('inner fails') end return x * 10 end\n"
        "function outer(x) stage = 'inner' local a = nested(x) stage = 'after' return a end");
    setAfterFullCollectionHook(&countCollection);
    const auto callOuter = [&](double x) {
        LuaParam args;
        args.addNumber(x);
        return lua.call("outer", 1, &args, nullptr);
    };
    const struct {
        const char* name;
        std::function<bool()> run;
        bool ran;
        int collections;
    } runs[] = {
        {"a run that succeeds", [&] { return callOuter(2); }, true, 0},
        {"a nested run that fails", [&] { return callOuter(-1); }, true, 1},
        {"a run that fails", [&] { return lua.runBuffer("stage = 'after' error('x')", 0, "=c"); },
         false, 1},
        {"a run that succeeds after them", [&] { return callOuter(3); }, true, 0},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        g_collections = 0;
        g_stageAtCollection.clear();
        EXPECT_EQ(r.run(), r.ran);
        EXPECT_EQ(g_collections, r.collections);
        if (r.collections) {
            EXPECT_EQ(g_stageAtCollection, "after") << "not before the run ended";
        }
    }
    setAfterFullCollectionHook(nullptr);
}

// A deletion a script asks for (through a function of the program) while
// the host runs it: it waits for the end of the run, or of the caller's
// operation around it. The script reads how many were done so far.
int g_finished = 0;
int askDeletion(lua_State* L) {
    static int doomed = 0;
    ObjectOperation::deleteWhenIdle(&doomed, [](void*) { ++g_finished; });
    lua_pushinteger(L, g_finished);
    return 1;
}

TEST_F(SysLuaTest, EveryRunIsAnOperationWhoseDeletionsWaitForItsEnd) {
    lua_register(L, "doom", &askDeletion);
    define("function Ask() seen = doom() end");
    const struct {
        const char* name;
        std::function<bool()> run;
    } runs[] = {
        {"a call", [&] { return lua.call("Ask", 0, nullptr, nullptr); }},
        {"a chunk", [&] { return lua.runBuffer("seen = doom()", 0, "=chunk"); }},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        g_finished = 0;
        ASSERT_TRUE(r.run());
        EXPECT_EQ(globalText("seen"), "0") << "not done while the script ran";
        EXPECT_EQ(g_finished, 1) << "done as the run ended";
        {
            const ObjectOperation caller;
            ASSERT_TRUE(r.run());
            EXPECT_EQ(g_finished, 1) << "the caller's operation still runs";
        }
        EXPECT_EQ(g_finished, 2);
    }
}

TEST_F(SysLuaTest, PrintWritesNothingButStillConvertsItsArguments) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = lua.runBuffer(
        "local t = setmetatable({}, {__tostring = function() converted = 'yes'; return 't' end})\n"
        "print('text', t, nil, 3)\n"
        "print()",
        0, "=printing");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(globalText("converted"), "yes");
}

// Lua must be the C++ build: an error raised under a C++ frame unwinds it.
struct Flag {
    bool* set;
    ~Flag() { *set = true; }
};
bool unwound = false;
int raiseUnderGuard(lua_State* L) {
    Flag guard{&unwound};
    return luaL_error(L, "thrown through a destructor");
}

TEST_F(SysLuaTest, LuaErrorsUnwindCppFrames) {
    lua_register(L, "raiseUnderGuard", &raiseUnderGuard);
    unwound = false;
    EXPECT_FALSE(lua.call("raiseUnderGuard", 0, nullptr, nullptr));
    EXPECT_TRUE(unwound);
}

TEST_F(SysLuaTest, AnExhaustedPoolFailsTheCallCleanly) {
    // A script that eats the pool meets Lua's memory error, not a crash.
    define(
        "function hog() local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 4096) .. i end end\n"
        "function small(s) return s .. '!' end\n"
        "function half(x) return x / 2 end");
    EXPECT_FALSE(lua.call("hog", 0, nullptr, nullptr));
    EXPECT_STREQ(lua.lastError(), "not enough memory");
    lua_gc(L, LUA_GCCOLLECT, 0);

    LuaParam args;
    args.addString("still alive");
    LuaParam results;
    ASSERT_TRUE(lua.call("small", 1, &args, &results));
    EXPECT_STREQ(results.toString(), "still alive!");

    LuaParam fresh;
    fresh.addString("never seen before");
    LuaParam number;
    number.addNumber(5);
    {
        // With no block left a call that needs one fails (a new string);
        // one that needs none (numbers only) still runs: a run's own start
        // takes no block.
        test::PoolHog hog(Pool::Script);
        EXPECT_FALSE(lua.call("small", 1, &fresh, &results));
        EXPECT_EQ(results.count(), 0);
        ASSERT_TRUE(lua.call("half", 1, &number, &results)) << lua.lastError();
        EXPECT_EQ(results.toNumber(), 2.5);
        EXPECT_FALSE(lua.runBuffer("y = 1", 0, "=starved"));
        EXPECT_EQ(lua_gettop(L), 1);

        SysLua starved;
        EXPECT_FALSE(starved.init());
        EXPECT_EQ(starved.state(), nullptr);
        EXPECT_FALSE(starved.call("small", 1, &args, &results));
        EXPECT_FALSE(starved.runBuffer("y = 1", 0, "=starved"));
    }
    ASSERT_TRUE(lua.call("small", 1, &args, &results));
    EXPECT_STREQ(results.toString(), "still alive!");
    EXPECT_TRUE(poolById(Pool::Script)->checkConsistency());
}

// Free room in the script pool for a block the size of the "still full"
// mark: what a full collection should have left after a runaway.
bool scriptPoolHasRoom() {
    void* room = poolAllocate(Pool::Script, SysLua::kExhaustedBelow);
    if (room) poolFree(room);
    return room != nullptr;
}

std::vector<std::string> g_logged;
void keepLogLine(const char* line) {
    g_logged.emplace_back(line);
}

TEST_F(SysLuaTest, AMemoryErrorIsCollectedBeforeTheNextRunWhoeverCaughtIt) {
    // Lua 5.1 never collects after a memory error: a runaway's garbage would
    // fill the heap for every later run.
    ASSERT_TRUE(lua.runProtected(&installNested, &lua));
    define(
        "local function runaway() local t = {} for i = 1, 1e9 do t[i] = {i} end end\n"
        "function Caught() local ok, e = pcall(runaway) caught = e end\n"
        "function Uncaught() runaway() end\n"
        "function inner() local ok, e = pcall(runaway) caught = e return 1 end\n"
        "function Nested() nested(1) roomInside = tostring(collectgarbage('count') < 1024) end\n"
        "function Small(s) return s .. '!' end");
    const struct {
        const char* name;
        const char* hook;
        bool ran;
    } runs[] = {
        {"the script's own pcall", "Caught", true},
        {"the hook's error", "Uncaught", false},
        {"a nested run's pcall, before the outer script goes on", "Nested", true},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lua.call(r.hook, 0, nullptr, nullptr), r.ran) << lua.lastError();
        EXPECT_TRUE(scriptPoolHasRoom()) << "collected as the run ended";
        for (int turn = 0; turn < 10; ++turn) {
            LuaParam args;
            args.addString("turn");
            LuaParam results;
            ASSERT_TRUE(lua.call("Small", 1, &args, &results)) << lua.lastError();
            EXPECT_STREQ(results.toString(), "turn!");
        }
    }
    EXPECT_EQ(globalText("caught"), "not enough memory");
    EXPECT_EQ(globalText("roomInside"), "true") << "the outer script met an emptied heap";
    EXPECT_TRUE(poolById(Pool::Script)->checkConsistency());
}

// The script heap taken from under a running script, as a runaway kept in
// a global would take it, until the test gives it back.
std::unique_ptr<test::PoolHog> g_hog;
int starve(lua_State*) {
    g_hog = std::make_unique<test::PoolHog>(Pool::Script);
    return 0;
}

TEST_F(SysLuaTest, AHeapStillFullAfterTheCollectionIsReportedOnceNamingTheRun) {
    lua_register(L, "starve", &starve);
    define(
        "function Keep() starve() pcall(function() local t = {} for i = 1, 1e6 do t[i] = {} end "
        "end) end\n"
        "function Small(s) return s .. '!' end");
    g_logged.clear();
    const LogSink before = setLogSink(&keepLogLine);
    const auto reports = [] {
        int n = 0;
        for (const std::string& line : g_logged) {
            if (line.find("script memory exhausted") == std::string::npos) continue;
            ++n;
            EXPECT_EQ(line, "script memory exhausted: Keep");
        }
        return n;
    };
    for (int episode = 1; episode <= 2; ++episode) {
        SCOPED_TRACE(episode);
        lua.call("Keep", 0, nullptr, nullptr);
        for (int turn = 0; turn < 5; ++turn) {
            LuaParam args;
            args.addString("turn");
            lua.call("Small", 1, &args, nullptr);  // fails cleanly, or runs
        }
        EXPECT_EQ(reports(), episode) << "once while the heap stays full";
        g_hog.reset();
        LuaParam args;
        args.addString("after");
        LuaParam results;
        EXPECT_TRUE(lua.call("Small", 1, &args, &results)) << lua.lastError();
        EXPECT_STREQ(results.toString(), "after!");
    }
    setLogSink(before);
    EXPECT_TRUE(poolById(Pool::Script)->checkConsistency());
}

// A value whose collector gives the hog's blocks back: the last blocks of
// the heap kept by a script, freed when it lets go of them.
int releaseHog(lua_State*) {
    g_hog.reset();
    return 0;
}
int lastBlocksHolder(lua_State* L) {
    lua_newuserdata(L, 1);  // +1
    lua_newtable(L);        // +1
    lua_pushcfunction(L, &releaseHog);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);  // -1
    return 1;
}

TEST_F(SysLuaTest, AHeapFilledToItsLastBlockIsStillCollectedAndPlaysOnOnceFreed) {
    // The collection after a memory error must start with no block left:
    // otherwise garbage filling the heap stays for good and no call runs.
    lua_register(L, "starve", &starve);
    lua_register(L, "holder", &lastBlocksHolder);
    define(
        "local function runaway(t) for i = 1, 1e9 do t[i] = {i} end end\n"
        "function Garbage() last = holder() pcall(runaway, {}) starve() last = nil end\n"
        "function Keep() keep = {last = holder()} pcall(runaway, keep) starve() end\n"
        "function Small(s) return s .. '!' end");
    g_logged.clear();
    const LogSink before = setLogSink(&keepLogLine);
    const auto reports = [] {
        std::vector<std::string> said;
        for (const std::string& line : g_logged) {
            if (line.find("script memory exhausted") != std::string::npos) said.push_back(line);
        }
        return said;
    };
    // Ten turns, each played or (`mayFail`: a heap still full) failed cleanly.
    const auto playTurns = [this](bool mayFail) {
        for (int turn = 0; turn < 10; ++turn) {
            LuaParam args;
            args.addString("turn");
            LuaParam results;
            const bool played = lua.call("Small", 1, &args, &results);
            if (!mayFail) {  // (under a full heap the results' own copy may fail)
                ASSERT_TRUE(played) << lua.lastError();
                EXPECT_STREQ(results.toString(), "turn!");
            }
            EXPECT_EQ(lua_gettop(L), 1);
        }
    };

    // The runaway's garbage and the blocks after it: all of it collected.
    lua.call("Garbage", 0, nullptr, nullptr);
    EXPECT_EQ(g_hog, nullptr) << "the last blocks' holder was collected";
    EXPECT_TRUE(scriptPoolHasRoom());
    playTurns(false);
    EXPECT_TRUE(reports().empty());

    // A runaway the script keeps: the heap stays full, said once, and every
    // call fails cleanly until the script lets go of it.
    lua.call("Keep", 0, nullptr, nullptr);
    ASSERT_NE(g_hog, nullptr);
    playTurns(true);
    EXPECT_EQ(reports(), std::vector<std::string>{"script memory exhausted: Keep"});
    // What a script's `keep = nil` does; no call can start to run one. A
    // raw write of nil to an existing global takes no block. No refusal
    // comes between: the very next call runs all the same.
    lua_pushnil(L);
    lua_setglobal(L, "keep");
    playTurns(false);
    EXPECT_EQ(g_hog, nullptr);
    EXPECT_TRUE(scriptPoolHasRoom());
    EXPECT_EQ(reports().size(), 1u);
    setLogSink(before);
    g_hog.reset();
    EXPECT_TRUE(poolById(Pool::Script)->checkConsistency());
}

TEST_F(SysLuaTest, TheFirstRunAfterAScriptLetsGoOfWhatFilledTheHeapHasItsRoom) {
    // Lua 5.1's own collector steps only once the heap has doubled since its
    // last cycle: a run that lets go of a runaway it kept leaves the heap as
    // full as before, and the next run's first block of some size (less
    // than the "still full" mark) would be refused although a collection
    // would give it room.
    define(
        "function Keep() keep = {} local last = keep\n"  // no garbage: full to its last blocks
        "  pcall(function() for i = 1, 1e9 do local n = {} last.n = n last = n end end) end\n"
        "function Drop() keep = nil end\n"

        "function Large() return #string.rep('l', 100000) end");
    g_logged.clear();
    const LogSink before = setLogSink(&keepLogLine);
    for (int episode = 1; episode <= 2; ++episode) {
        SCOPED_TRACE(episode);
        lua.call("Keep", 0, nullptr, nullptr);
        EXPECT_FALSE(lua.call("Large", 0, nullptr, nullptr)) << "the heap is still full";
        ASSERT_TRUE(lua.call("Drop", 0, nullptr, nullptr)) << lua.lastError();
        LuaParam results;
        ASSERT_TRUE(lua.call("Large", 1, nullptr, &results)) << lua.lastError();
        EXPECT_EQ(results.toNumber(), 100000);
    }
    setLogSink(before);
    std::vector<std::string> said;
    for (const std::string& line : g_logged)
        if (line.find("script memory exhausted") != std::string::npos) said.push_back(line);
    EXPECT_EQ(said, std::vector<std::string>(2, "script memory exhausted: Keep"))
        << "once each time the heap filled";
    EXPECT_TRUE(poolById(Pool::Script)->checkConsistency());
}

TEST_F(SysLuaTest, TheRoomKeptForTheEndRunsTheSavesOnTheWayOutUnderAFullHeap) {
    // A heap the scripts filled with what they keep has no room for the
    // scripts' part of the last saves; the room the host kept aside from its
    // start has, once the game lets it go. Letting it go twice, or closing
    // after, gives nothing back twice.
    define("function Save(s) local t = {} for i = 1, 1000 do t[i] = s .. i end return #t end");
    LuaParam args;
    args.addString("slot ");
    LuaParam results;
    {
        test::PoolHog hog(Pool::Script);
        EXPECT_FALSE(lua.call("Save", 1, &args, &results));
        lua.releaseEndReserve();
        ASSERT_TRUE(lua.call("Save", 1, &args, &results)) << lua.lastError();
        EXPECT_EQ(results.toNumber(), 1000);
        lua.releaseEndReserve();
    }
    EXPECT_TRUE(poolById(Pool::Script)->checkConsistency());
}

TEST_F(SysLuaTest, AQuestionAboutAGlobalNeedsNoBlockAndNeverPanics) {
    // Which script parts exist is known under a heap with no block left
    // (the saves on the way out ask it): a name never made a string is
    // compared in place. Only a metatable on the globals, which may answer
    // any name, needs the name as a string: under a full heap that question
    // fails cleanly.
    define("function Defined() end Number = 1");
    const struct {
        const char* name;
        std::optional<bool> answer;
    } questions[] = {
        {"Defined", true},
        {"Number", false},
        {"NeverNamedBefore", false},
    };
    for (const bool full : {false, true}) {
        std::optional<test::PoolHog> hog;
        if (full) hog.emplace(Pool::Script);
        for (const auto& q : questions) {
            SCOPED_TRACE(std::string(q.name) + (full ? ", a full heap" : ""));
            EXPECT_EQ(lua.isFunction(q.name), q.answer);
        }
    }
    define("setmetatable(_G, {__index = function(t, k) return k == 'Lent' and print or nil end})");
    EXPECT_EQ(lua.isFunction("Lent"), std::optional<bool>(true));
    EXPECT_EQ(lua.isFunction("Defined"), std::optional<bool>(true));
    {
        test::PoolHog hog(Pool::Script);
        EXPECT_EQ(lua.isFunction("Defined"), std::optional<bool>(true));
        EXPECT_EQ(lua.isFunction("NeverNamedBefore2"), std::nullopt);
    }
    EXPECT_EQ(lua.isFunction("NeverNamedBefore2"), std::optional<bool>(false));
}

TEST_F(SysLuaTest, ACallbackWhoseLookUpRaisesIsNotDefinedAndSaidOnce) {
    // A "strict globals" metatable raises for a name the scripts never
    // declared: the program's call of an optional callback takes that as
    // not defined (no error kept, nothing run), says so once a name, and
    // still runs the functions the scripts define and the ones the
    // metatable answers.
    define(
        "function Defined() return 'ran' end\n"
        "setmetatable(_G, {__index = function(t, k)\n"
        "  if k == 'Lent' then return Defined end\n"
        "  error('undefined global ' .. tostring(k), 2)\n"
        "end})\n");
    g_logged.clear();
    const LogSink before = setLogSink(&keepLogLine);
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(lua.call("Missing", 0, nullptr, nullptr));
        EXPECT_FALSE(lua.call("Other", 0, nullptr, nullptr));
        for (const char* name : {"Defined", "Lent"}) {
            LuaParam results;
            EXPECT_TRUE(lua.call(name, 1, nullptr, &results)) << name << ": " << lua.lastError();
            EXPECT_STREQ(results.toString(), "ran");
        }
    }
    setLogSink(before);
    ASSERT_EQ(g_logged.size(), 2u);
    EXPECT_EQ(g_logged[0].rfind("Missing: ", 0), 0u) << g_logged[0];
    EXPECT_NE(g_logged[0].find("undefined global Missing"), std::string::npos) << g_logged[0];
    EXPECT_EQ(g_logged[1].rfind("Other: ", 0), 0u) << g_logged[1];
}

// What the exit handler heard.
std::vector<int> g_exits;
void noteExit(int status) {
    g_exits.push_back(status);
}

TEST(SysLuaExitTest, OsExitUnwindsEveryScriptUnderWayAndHandsOverItsStatus) {
    struct Case {
        const char* name;
        const char* go;  // the body of Go, which sets `after` if it goes on
        int status;
    };
    const Case cases[] = {
        {"a status", "os.exit(3) after = 1", 3},
        {"no status", "os.exit() after = 1", 0},
        {"a boolean", "os.exit(false) after = 1", 1},
        {"caught by the script's pcall", "pcall(os.exit, 4) after = 1", 4},
        {"caught again and again", "for i = 1, 3 do pcall(os.exit, 5) end after = 1", 5},
        {"a message handler", "xpcall(function() os.exit(6) end, function(e) after = 1 end)", 6},
        {"a nested run", "nested(7) after = 1", 7},
        {"on a coroutine",
         "coroutine.resume(coroutine.create(function() os.exit(8) end)) after = 1", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_exits.clear();
        SysLua lua;
        ASSERT_TRUE(lua.init());
        lua.setExitHandler(&noteExit);
        ASSERT_TRUE(lua.runProtected(&installNested, &lua));
        const std::string chunk = std::string("function Go() ") + c.go +
                                  " end\n"
                                  "function inner(x) pcall(os.exit, x) innerAfter = 1 end\n"
                                  "function Save() saved = after == nil and innerAfter == nil end";
        ASSERT_TRUE(lua.runBuffer(chunk.c_str(), 0, "=exit"));
        EXPECT_FALSE(lua.call("Go", 0, nullptr, nullptr));
        EXPECT_TRUE(lua.exitRequested());
        EXPECT_EQ(lua.exitStatus(), c.status);
        EXPECT_EQ(g_exits, std::vector<int>{c.status});
        // The saves on the way out still run, and see nothing of the rest.
        ASSERT_TRUE(lua.call("Save", 0, nullptr, nullptr)) << lua.lastError();
        ASSERT_TRUE(lua.runBuffer("assert(saved)", 0, "=check")) << lua.lastError();
        // A second exit keeps the first status.
        EXPECT_FALSE(lua.runBuffer("os.exit(9)", 0, "=again"));
        EXPECT_EQ(lua.exitStatus(), c.status);
        EXPECT_EQ(g_exits.size(), 1u);
    }
}

// ran(): counts a script line reached, apart for those reached while an exit
// unwinds (none may be).
int g_ranUnwinding = 0;
int g_ranLater = 0;
int ranMarker(lua_State* L) {
    const auto* host = static_cast<const SysLua*>(lua_touserdata(L, lua_upvalueindex(1)));
    ++(host->exitUnwinding() ? g_ranUnwinding : g_ranLater);
    return 0;
}
int installRan(lua_State* L) {
    lua_pushvalue(L, 1);                 // +1 the host as upvalue
    lua_pushcclosure(L, &ranMarker, 1);  // replaces it by the closure
    lua_setglobal(L, "ran");             // -1
    return 0;
}

TEST(SysLuaExitTest, NoScriptRunsOnAnyThreadUntilTheExitHasUnwound) {
    // Every road by which a thread could run on after os.exit: a coroutine
    // between the exiting one and the main thread (a scheduler), a resume it
    // makes through pcall or wrap, a coroutine it starts afterwards, a task
    // whose exit came through a binding and that would yield back, message
    // handlers, and finalizers (Lua runs those with hooks off). `laterRuns`:
    // what the saves on the way out still run, as usual.
    struct Case {
        const char* name;
        const char* go;
        int laterRuns;
    };
    const Case cases[] = {
        {"a scheduler between the task and the main thread",
         "local task = coroutine.create(function() os.exit(3) end)\n"
         "coroutine.resume(coroutine.create(function()\n"
         "  coroutine.resume(task) ran() for i = 1, 1e7 do end ran() end)) ran()",
         0},
        {"a scheduler that resumes through pcall",
         "local task = coroutine.create(function() os.exit(3) end)\n"
         "coroutine.resume(coroutine.create(function() pcall(coroutine.resume, task) ran() end))",
         0},
        {"a scheduler that wraps its task",
         "coroutine.wrap(function() pcall(coroutine.wrap(function() os.exit(3) end)) ran() end)()",
         0},
        {"schedulers three deep",
         "local function nest(depth)\n"
         "  if depth == 0 then pcall(os.exit, 3) ran() return end\n"
         "  local co = coroutine.create(function() nest(depth - 1) ran() end)\n"
         "  local ok = coroutine.resume(co) ran() coroutine.resume(co) ran()\n"
         "end\n"
         "nest(3)",
         0},
        {"a coroutine the scheduler starts after the exit",
         "local task = coroutine.create(function() os.exit(3) end)\n"
         "coroutine.resume(coroutine.create(function()\n"
         "  coroutine.resume(task) coroutine.resume(coroutine.create(function() ran() end))\n"
         "end))",
         0},
        {"a task whose exit came through a binding, yielding back",
         "local task = coroutine.create(function() nested(3) ran() coroutine.yield() ran() end)\n"
         "coroutine.resume(coroutine.create(function() coroutine.resume(task) ran() end))",
         0},
        {"a message handler on a scheduler",
         "coroutine.resume(coroutine.create(function()\n"
         "  xpcall(function() nested(3) ran() end, function(e) ran() return e end) ran()\n"
         "end))",
         0},
        {"a finalizer that catches the exit",
         "local p = newproxy(true)\n"
         "getmetatable(p).__gc = function() pcall(os.exit, 3) ran() end\n"
         "p = nil collectgarbage() ran()",
         0},
        {"a finalizer that catches it through a coroutine",
         "local p = newproxy(true)\n"
         "getmetatable(p).__gc = function()\n"
         "  coroutine.resume(coroutine.create(function() os.exit(3) end)) ran()\n"
         "end\n"
         "p = nil collectgarbage() ran()",
         0},
        {"a finalizer due as the exit unwinds: run after it",
         "local p = newproxy(true) getmetatable(p).__gc = function() ran() end p = nil\n"
         // The next allocation (os.exit's own message) would collect it all.
         "collectgarbage('setstepmul', 1e6) collectgarbage('restart') os.exit(3)",
         1},
        {"a coroutine left waiting, resumed by the save on the way out",
         "waiting = coroutine.create(function() coroutine.yield() ran() end)\n"
         "coroutine.resume(waiting) os.exit(3) ran()",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_exits.clear();
        g_ranUnwinding = 0;
        g_ranLater = 0;
        SysLua lua;
        ASSERT_TRUE(lua.init());
        lua.setExitHandler(&noteExit);
        ASSERT_TRUE(lua.runProtected(&installNested, &lua));
        ASSERT_TRUE(lua.runProtected(&installRan, &lua));
        const std::string chunk = std::string("function Go()\n") + c.go +
                                  "\nend\n"
                                  "function inner(x) pcall(os.exit, x) ran() end\n"
                                  "function Save()\n"
                                  "  if waiting then assert(coroutine.resume(waiting)) end\n"
                                  "  collectgarbage()\n"
                                  "end";
        ASSERT_TRUE(lua.runBuffer(chunk.c_str(), 0, "=exit")) << lua.lastError();
        EXPECT_FALSE(lua.call("Go", 0, nullptr, nullptr));
        EXPECT_EQ(g_exits, std::vector<int>{3});
        EXPECT_FALSE(lua.exitUnwinding());
        EXPECT_EQ(g_ranUnwinding, 0) << "script lines ran after the exit";
        ASSERT_TRUE(lua.call("Save", 0, nullptr, nullptr)) << lua.lastError();
        EXPECT_EQ(g_ranUnwinding, 0);
        EXPECT_EQ(g_ranLater, c.laterRuns);
        // Threads made now run as usual.
        EXPECT_TRUE(
            lua.runBuffer("local co = coroutine.wrap(function(a) "
                          "return 2 * coroutine.yield(a + 1) end) "
                          "assert(co(1) == 2 and co(5) == 10 and not pcall(co))",
                          0, "=later"))
            << lua.lastError();
    }
}

TEST_F(SysLuaTest, CoroutinesResumeAndWrapAsLuasOwnLibraryDoes) {
    // The host's resume and wrap (which note what is under way for an exit)
    // answer as Lua 5.1's: values both ways, the states a resume refuses,
    // wrap's errors with the caller's place, and the C stack's bound.
    const char* checks[] = {
        "local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 "
        "end)\n"
        "local ok, v = coroutine.resume(co, 1, 2) assert(ok and v == 3)\n"
        "ok, v = coroutine.resume(co, 5) assert(ok and v == 10)\n"
        "assert(coroutine.status(co) == 'dead')\n"
        "ok, v = coroutine.resume(co) assert(not ok and v == 'cannot resume dead coroutine', v)",

        "local outer\n"
        "outer = coroutine.create(function()\n"
        "  local ok, e = coroutine.resume(coroutine.running())\n"
        "  assert(not ok and e == 'cannot resume running coroutine', e)\n"
        "  local _, okInner, inner = coroutine.resume(coroutine.create(function()\n"
        "    return coroutine.resume(outer)\n"
        "  end))\n"
        "  return okInner, inner\n"
        "end)\n"
        "local ok, okInner, e = coroutine.resume(outer)\n"
        "assert(ok and okInner == false and e == 'cannot resume normal coroutine', e)",

        "local ok, e = pcall(coroutine.resume, 1)\n"
        "assert(not ok and e:find('coroutine expected'), e)\n"
        "ok, e = pcall(coroutine.wrap, print)\n"
        "assert(not ok and e:find('Lua function expected'), e)",

        "local f = coroutine.wrap(function(a) local b = coroutine.yield(a) error(b, 0) end)\n"
        "assert(f(7) == 7)\n"
        "local ok, e = pcall(function() f('broken') end)\n"
        "assert(not ok and e == 'coroutines:3: broken', e)\n"
        "ok, e = pcall(f)\n"
        "assert(not ok and e == 'cannot resume dead coroutine', e)",

        "local function nest() local ok, e = coroutine.resume(coroutine.create(nest))\n"
        "  if not ok then error(e, 0) end end\n"
        "local ok, e = pcall(nest)\n"
        "assert(not ok and e == 'C stack overflow', e)",
    };
    for (const char* check : checks) {
        SCOPED_TRACE(check);
        EXPECT_TRUE(lua.runBuffer(check, 0, "=coroutines")) << lua.lastError();
    }
}

TEST(SysLuaAllocateTest, FollowsLuaAllocationContract) {
    void* block = SysLua::allocate(nullptr, nullptr, 0, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemoryAllocatorBase::ownerOf(block), poolById(Pool::Script));
    std::memset(block, 'a', 100);
    {
        test::PoolHog hog(Pool::Script);
        EXPECT_EQ(SysLua::allocate(nullptr, nullptr, 0, 16), nullptr);
        EXPECT_EQ(SysLua::allocate(nullptr, block, 100, 1 << 20), nullptr);  // growth fails...
        EXPECT_EQ(static_cast<char*>(block)[99], 'a');                       // ...leaving it intact
        EXPECT_EQ(SysLua::allocate(nullptr, block, 100, 10), block);  // shrinking never fails
    }
    block = SysLua::allocate(nullptr, block, 10, 5000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<char*>(block)[9], 'a');
    EXPECT_EQ(SysLua::allocate(nullptr, block, 5000, 0), nullptr);
    EXPECT_TRUE(poolById(Pool::Script)->checkConsistency());
}

TEST(SysLuaDeathTest, AnUnprotectedErrorEndsTheProcessWithoutRecursing) {
    EXPECT_EXIT(
        {
            SysLua lua;
            if (!lua.init()) std::exit(2);
            lua_State* L = lua.state();
            // An error object whose conversion itself raises: a panic handler
            // that converted it would re-enter itself.
            luaL_dostring(L,
                          "bad = setmetatable({}, {__tostring = function(self) error(self) end})");
            lua_getglobal(L, "bad");
            lua_error(L);
        },
        // Silent: a recursing panic would end in a stack overflow report.
        testing::ExitedWithCode(1), "^$");
}

TEST(SysLuaCloseTest, TheNextInitStartsAFreshState) {
    SysLua lua;
    ASSERT_TRUE(lua.init());
    ASSERT_TRUE(lua.runBuffer("kept = 1", 0, "set"));
    EXPECT_FALSE(lua.runBuffer("error('x')", 0, "fail"));
    lua.close();
    EXPECT_EQ(lua.state(), nullptr);
    EXPECT_EQ(lua.lastError(), nullptr);
    lua.close();  // a second close does nothing
    ASSERT_TRUE(lua.init());
    ASSERT_TRUE(lua.runBuffer("assert(kept == nil) assert(debug.traceback)", 0, "fresh"))
        << lua.lastError();
}

TEST(SysLuaSingletonTest, IsOneObject) {
    SysLua& lua = SysLua::instance();
    EXPECT_EQ(&lua, &SysLua::instance());
    EXPECT_STREQ(lua.classInfo().name, "SysLua");
}

}  // namespace
}  // namespace qel

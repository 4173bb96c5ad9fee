// The script interface as scripts see it: one table of Lua snippets, each
// with the exact value it must return or the exact error it must raise, run
// in a fresh Lua state with the bindings (and the test probe package) open.
// Float results are printed with 17 significant digits, so they compare bit
// for bit; the expected floats were worked out in single precision from the
// formulas the interface promises, not read back from the code.
#include "bindings/script_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bindings/binding_support.h"
#include "bindings/bound_states.h"
#include "engine/core/memory_allocator.h"
#include "engine/render/sys_render_text.h"
#include "engine/script/identity_record.h"
#include "engine/script/script_object_hook.h"
#include "engine/script/sys_lua.h"
#include "engine/sound/snd_player.h"
#include "engine/sound/sys_sound.h"
#include "engine/task/task_base.h"
#include "game/shell/settings.h"
#include "game/shell/ui/task_se_manager.h"
#include "game/world/common/value_types.h"
#include "tests/bindings/lua_runner.h"
#include "tests/bindings/probe.h"
#include "tests/support/source_tree.h"

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set only when the sanitizer's leak interface header exists and the build has AddressSanitizer
// on; the destructor test below then also asks LeakSanitizer for a leak check, and other builds
// skip that check.
#define QEL_HAVE_LSAN 1
#endif
#endif

namespace {

// Lets snippets count objects made in the general pool, where points, vectors and colours are
// allocated. The ownership cases take the value before and after a loop and compare the
// difference: 50 `C.Point(i, i)` calls must raise it by 50, and collection must bring it back to
// 0.
int generalPoolBlocks(lua_State* L) {
    lua_pushnumber(L,
                   static_cast<lua_Number>(qel::poolById(qel::Pool::General)->stats().usedBlocks));
    return 1;
}

// Returns the pointer held in the first slot of a full user datum (the object box), as a number,
// so that two boxes can be checked for pointing at the same address. For anything that is not a
// user datum, `lua_touserdata` gives null and the result is 0, which is why the ownership test
// checks `addressOf(taken) ~= 0`.
int addressOf(lua_State* L) {
    void* const* box = static_cast<void* const*>(lua_touserdata(L, 1));
    lua_pushnumber(L, box ? static_cast<lua_Number>(reinterpret_cast<std::uintptr_t>(*box)) : 0);
    return 1;
}

// holdFreedBlocks(false): the general pool frees a block at once, without
// the sanitizer build's quarantine, so the block just freed is the next one
// served; holdFreedBlocks(true) puts the quarantine back.
std::size_t g_generalQuarantine = 0;
// Turned off, the general pool hands the block just freed back to the next allocation. The case "a
// new object at a deleted one's address" relies on that to get a `C.Point:new` at a deleted
// object's address, then turns the quarantine back on before anything else runs.
int holdFreedBlocks(lua_State* L) {
    qel::MemoryAllocatorBase* pool = qel::poolById(qel::Pool::General);
    if (lua_toboolean(L, 1)) {
        // Restores the largest limit saved by an earlier `false` call; if there was no such call
        // it sets 0, the value `g_generalQuarantine` starts with.
        pool->setQuarantineLimit(g_generalQuarantine);
    } else {
        // Keeps the larger of the saved and current limits, so that a second `false` call, made
        // while the limit is already 0, does not overwrite the saved value. For example, limit
        // 4096: the first call saves 4096 and sets 0, and a second call keeps max(4096, 0) = 4096.
        g_generalQuarantine = std::max(g_generalQuarantine, pool->quarantineLimit());
        pool->setQuarantineLimit(0);
    }
    return 0;
}

// What the scripts no longer have of `debug`, for the cases that inspect the
// registration or hand a class's events to foreign values.
int registryTable(lua_State* L) {
    // Pushes the registry itself. The layout cases look up each class's metatable there by its
    // name and by its "const " name.
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    return 1;
}
// `lua_settop(L, 2)` makes a missing second argument nil, so a call with one argument removes the
// metatable. `lua_setmetatable` pops the table and sets it on argument 1, which leaves only that
// argument on the stack; returning 1 hands it back to the script.
int setAnyMetatable(lua_State* L) {
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

// A full user datum of the size asked for, every byte 0x5A: no object box.
int rawBox(lua_State* L) {
    // The size is truncated from the Lua number. The equality case asks for sizes 8 and 2, so the
    // class's `__eq` meets data of two lengths, neither of which holds a valid object pointer, and
    // must still answer false without reading through them.
    const auto size = static_cast<std::size_t>(lua_tonumber(L, 1));
    std::memset(lua_newuserdata(L, size), 0x5A, size);
    return 1;
}

// Exposes `Tracked::live` to snippets. The destructor test compares it before and after a failed
// call to see whether the by-value copy made for the call was destroyed.
int trackedLive(lua_State* L) {
    lua_pushnumber(L, Tracked::live);
    return 1;
}

// x' = x + 10, y' = y + 20, w = x + 1: a projective transform, so the
// division by w shows.
const Matrix kProjective(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1);

// Called through `lua_cpcall` in SetUp, so an error raised while the probe package registers comes
// back as a nonzero status that the ASSERT reports, rather than escaping unprotected.
int openProbe(lua_State* L) {
    tolua_probe_open(L);
    return 0;
}

// Each test gets a fresh `host_` state with the bindings, the probe package, the helper globals
// above and the const Matrix `M` in it, then the runner chunk. The fixture saves `STATUS_NAME` and
// `WINDOW_TEX_SIZE` before any snippet runs and writes them back after the test, because the
// variable cases assign to these program-wide arrays.
class ScriptBindings : public ::testing::Test {
protected:
    void SetUp() override {
        // 58 is the element count of `STATUS_NAME` that the cases rely on: index 57 is written,
        // while 58 and -1 must raise "array indexing out of range".
        for (int i = 0; i < 58; ++i) savedNames_[i] = STATUS_NAME[i];
        for (int i = 0; i < kWindowTexSizeCount; ++i) savedSizes_[i] = WINDOW_TEX_SIZE[i];
        ASSERT_TRUE(host_.init());
        std::string error;
        // Returns 1 on success; on failure it writes a message into `error`, which the ASSERT
        // prints.
        ASSERT_EQ(openScriptBindings(host_.state(), &error), 1) << error;
        lua_State* L = host_.state();
        ASSERT_EQ(lua_cpcall(L, &openProbe, nullptr), 0);
        // Registered as plain globals, so snippets can call them without going through module C.
        lua_register(L, "generalPoolBlocks", &generalPoolBlocks);
        lua_register(L, "addressOf", &addressOf);
        lua_register(L, "trackedLive", &trackedLive);
        lua_register(L, "rawBox", &rawBox);
        lua_register(L, "registryTable", &registryTable);
        lua_register(L, "setAnyMetatable", &setAnyMetatable);
        lua_register(L, "holdFreedBlocks", &holdFreedBlocks);
        // Pushed under "const Matrix", so scripts can use it only where a const Matrix is
        // accepted. The `const_cast` is there only because the push takes a non-const pointer.
        // Worked through the projective matrix, `C.Vector2(1, 2) * M` gives x' = 11, y' = 22 and w
        // = 2, so the expected result is 5.5, 11.
        qel::pushScriptObject(L, const_cast<Matrix*>(&kProjective), "const Matrix");
        lua_setglobal(L, "M");
        // Loads the runner chunk from `lua_runner` under the chunk name "runner"; if it does not
        // load, the host's last error text is printed.
        ASSERT_TRUE(host_.runBuffer(lua_runner::kRunner, 0, "runner")) << host_.lastError();
    }
    // Writes back the saved arrays, so that the next test, which gets a new state, does not see
    // values a snippet stored in them.
    void TearDown() override {
        for (int i = 0; i < 58; ++i) STATUS_NAME[i] = savedNames_[i];
        for (int i = 0; i < kWindowTexSizeCount; ++i) WINDOW_TEX_SIZE[i] = savedSizes_[i];
    }

    // Runs `chunk` through the runner and returns what it shows.
    std::string run(const char*, const char* chunk) {
        // The name is ignored here and is only there for readability at the call sites. Going by
        // the expectations, the result is the returned values joined with ", ", an empty text when
        // nothing is returned, or "error: " followed by the message.
        return lua_runner::run(host_.state(), chunk);
    }

    // A new Lua host for each test; `init` in SetUp creates its state.
    qel::SysLua host_;
    std::string savedNames_[58];
    Point savedSizes_[kWindowTexSizeCount];
};

using lua_runner::LuaCase;

// Argument tests, conversions, const, overload chains and errors.
const LuaCase kConventionCases[] = {
    {"too many arguments name the first extra one", "local p = C.Point(1, 2) return p:set(1, 2, 3)",
     "error: error in function 'set'.\n     argument #4 is 'number'; '[no object]' expected.\n"},
    {"nil self passes the type test and fails the self test", "return C.Point.set(nil, 1, 2)",
     "error: invalid 'self' in function 'set'"},
    {"a number as self fails the type test of argument 1", "return C.Point.set(5, 1, 2)",
     "error: error in function 'set'.\n     argument #1 is 'number'; 'Point' expected.\n"},
    {"a missing argument is refused", "local p = C.Point() return p:set(1)",
     "error: error in function 'set'.\n     argument #3 is '[no object]'; 'number' expected.\n"},
    {"a command refuses a nil item", "local c = C.Command() return c:addItem(nil), c:getItemNum()",
     "false, 0"},
    {"integers truncate toward zero", "local p = C.Point(2.9, -2.9) return p._x, p._y", "2, -2"},
    {"a numeric string is a number", "return C.Point('7', ' 8 ')._x, C.Point('7', ' 8 ')._y",
     "7, 8"},
    {"int parameters wrap through 64 bits",
     "return Probe.echo(4294967295), Probe.echo(2^31), Probe.echo(-3.9)", "-1, -2147483648, -3"},
    {"NaN reaches an int parameter as 0", "return Probe.echo(0/0)", "0"},
    {"unsigned parameters wrap modulo 2^32",
     "return Probe.echoUnsigned(-1), Probe.echoUnsigned(2^32 + 7), Probe.echoUnsigned(2^63 + 4096)",
     "4294967295, 7, 4096"},
    {"boolean: nil is false", "return Probe.truth(nil), Probe.truth(true), Probe.truth(false)",
     "false, true, false"},
    {"boolean: a missing value is refused", "return Probe.truth()",
     "error: error in function 'truth'.\n     argument #1 is '[no object]'; 'boolean' expected.\n"},
    {"boolean: a number is refused", "return Probe.truth(1)",
     "error: error in function 'truth'.\n     argument #1 is 'number'; 'boolean' expected.\n"},
    {"an optional argument takes its default", "return Probe['repeat']('ab')", "abab"},
    {"a present optional number must be a number", "return Probe['repeat']('ab', nil)",
     "error: error in function 'repeat'.\n     argument #2 is 'nil'; 'number' expected.\n"},
    {"a number is accepted for a string", "return Probe['repeat'](12, 1)", "12"},
    {"nil for a std::string gives the empty text", "return Probe['repeat'](nil, 3)", ""},
    {"a const method takes a const object", "return C.Vector2.ZERO:length()", "0"},
    {"a non-const method refuses a const object", "return C.Vector2.ZERO:normalize()",
     "error: error in function 'normalize'.\n     argument #1 is 'const Vector2'; 'Vector2' "
     "expected.\n"},
    {"a const parameter takes a non-const object",
     "local v = C.Vector2(1, 2) + C.Vector2.ONE return v._x, v._y", "2, 3"},
    {"the last-registered overload serves a fitting call",
     "local v = C.Vector2(C.Vector2(1, 2)) return v._x, v._y", "1, 2"},
    {"a call fitting no overload reports against the first", "return C.Point:new('x', {})",
     "error: error in function 'new'.\n     argument #2 is 'string'; '[no object]' expected.\n"},
    {"new_local and the class call report under 'new'", "return C.Point(nil, 1)",
     "error: error in function 'new'.\n     argument #2 is 'nil'; '[no object]' expected.\n"},
    {"operators report under their event name", "return C.Color.BLACK + 1",
     "error: error in function '.add'.\n     argument #2 is 'number'; 'const Color' expected.\n"},
    {"an operator with a nil self", "return C.Color['.eq'](nil, C.Color.BLACK)",
     "error: invalid 'self' in function 'operator=='"},
    {"a C++ exception becomes a Lua error with its text",
     "local ok, e = pcall(Probe.at, 12) return ok, e, Probe.at(3)",
     "false, index 12 is out of range, 3"},
    {"a C++ exception unwinds through a Lua frame to an outer pcall",
     "local ok, e = pcall(function() local x = Probe.at(-1) return x end) return ok, e",
     "false, index -1 is out of range"},
    {"delete refuses nil", "return C.Point.delete(nil)",
     "error: invalid 'self' in function 'delete'"},
    {"a by-reference parameter refuses nil", "return C.Vector2:Dot(C.Vector2.ONE, nil)",
     "error: error in function 'Dot'.\n     argument #3 is 'nil'; 'value' expected.\n"},
};

// Variables and arrays.
const LuaCase kVariableCases[] = {
    {"member variables read and write",
     "local p = C.Point(1, 2) p._x = 5 p._y = '6' return p._x, p._y", "5, 6"},
    {"a member setter refuses a table", "local p = C.Point() p._x = {} return p._x",
     "error: invalid type in variable assignment.\n     value is 'table'; 'number' expected.\n"},
    {"a member getter with a null self names the Lua name",
     "return rawget(C.Point, '.get')._x(nil)", "error: invalid 'self' in accessing variable '_x'"},
    {"a member setter with a null self names the Lua name",
     "return rawget(C.Color, '.set')._val(nil, 1)",
     "error: invalid 'self' in accessing variable '_val'"},
    {"a raw member getter refuses an object of another class",
     "return rawget(C.Point, '.get')._y(C.Color(1, 2, 3, 4))",
     "error: invalid 'self' in accessing variable '_y'"},
    {"a raw member setter refuses an object of another class",
     "local c = C.Color(1, 2, 3, 4) local ok, e = pcall(rawget(C.Point, '.set')._x, c, 0) "
     "return ok, e, c._val",
     "false, invalid 'self' in accessing variable '_x', 67174915"},
    {"a raw member setter refuses a const object",
     "local ok, e = pcall(rawget(C.Vector2, '.set')._x, C.Vector2.ZERO, 5) "
     "local ok2 = pcall(rawget(C.Color, '.set')._val, C.Color.BLACK, 0) "
     "return ok, e, ok2, C.Vector2.ZERO._x, C.Color.BLACK._val",
     "false, invalid 'self' in accessing variable '_x', false, 0, 4278190080"},
    {"the word accessor refuses what is not a bound object",
     "return rawget(C.Color, '.get')._val(C.Color)",
     "error: invalid 'self' in accessing variable '_val'"},
    {"the word accessor refuses an object of another class",
     "local p = C.Point(1, 2) local ok, e = pcall(rawget(C.Color, '.set')._val, p, 5) "
     "local ok2, e2 = pcall(rawget(C.Color, '.get')._val, p) return ok, e, ok2, e2, p._x",
     "false, invalid 'self' in accessing variable '_val', false, invalid 'self' in accessing "
     "variable '_val', 1"},
    {"int members wrap", "local p = C.Point() p._x = 4294967295 p._y = -1.5 return p._x, p._y",
     "-1, -1"},
    {"an int setting assigned 4294967295 reads -1", "Probe.INT = 4294967295 return Probe.INT",
     "-1"},
    {"a number setting refuses a table", "Probe.INT = {} return Probe.INT",
     "error: invalid type in variable assignment.\n     value is 'table'; 'number' expected.\n"},
    {"an unsigned setting wraps", "Probe.UINT = -1 return Probe.UINT", "4294967295"},
    {"a string setting stores a number's text", "Probe.TEXT = 12 return Probe.TEXT", "12"},
    {"a string setting stores nil as the empty text",
     "Probe.TEXT = 'x' Probe.TEXT = nil return Probe.TEXT", ""},
    {"a boolean setting stores nil as false",
     "Probe.FLAG = true Probe.FLAG = nil return Probe.FLAG", "false"},
    {"a boolean setting refuses a number", "Probe.FLAG = 1 return Probe.FLAG",
     "error: invalid type in variable assignment.\n     value is 'number'; 'boolean' expected.\n"},
    {"an object setting copies the value",
     "local p = C.Point(3, 4) Probe.POINT = p p._x = 9 return Probe.POINT._x, "
     "rawequal(Probe.POINT, p)",
     "3, false"},
    {"an object setting refuses nil", "Probe.POINT = nil return Probe.POINT._x",
     "error: invalid type in variable assignment.\n     value is 'nil'; 'value' expected.\n"},
    {"read-only module variables", "return C.DUNGEON_WIDTH, C.DUNGEON_HEIGHT", "50, 30"},
    {"a read-only variable cannot be assigned", "C.DUNGEON_WIDTH = 5 return C.DUNGEON_WIDTH",
     "error: attempt to assign the read-only variable 'DUNGEON_WIDTH'"},
    {"a refused read-only assignment leaves the variable readable",
     "pcall(function() C.DUNGEON_HEIGHT = 5 end) return C.DUNGEON_HEIGHT, rawget(C, "
     "'DUNGEON_HEIGHT')",
     "30, nil"},
    {"string array elements",
     "C.STATUS_NAME[0] = 12 local a = C.STATUS_NAME[0] C.STATUS_NAME[57] = nil return a, "
     "C.STATUS_NAME[57]",
     "12, "},
    {"a string element given a table stores the empty text",
     "C.STATUS_NAME[3] = {} return C.STATUS_NAME[3]", ""},
    {"array indices truncate toward zero", "C.STATUS_NAME[1] = 'one' return C.STATUS_NAME[1.9]",
     "one"},
    {"index -1 is out of range", "return C.STATUS_NAME[-1]", "error: array indexing out of range."},
    {"index size is out of range", "C.STATUS_NAME[58] = 'x'",
     "error: array indexing out of range."},
    {"a huge index cannot wrap into range", "return C.STATUS_NAME[2^32 + 1]",
     "error: array indexing out of range."},
    {"a NaN index is no index", "return C.STATUS_NAME[0/0]", "error: array indexing out of range."},
    {"a non-number index", "return C.WINDOW_TEX_SIZE.x",
     "error: invalid type in array indexing.\n     value is 'string'; 'number' expected.\n"},
    {"object elements are borrowed pointers into the array",
     "local e = C.WINDOW_TEX_SIZE[2] e._x = 9 return C.WINDOW_TEX_SIZE[2]._x, rawequal(e, "
     "C.WINDOW_TEX_SIZE[2]), tolua.type(e)",
     "9, true, Point"},
    {"an object element copies the value",
     "local p = C.Point(3, 4) C.WINDOW_TEX_SIZE[1] = p p._x = 0 return C.WINDOW_TEX_SIZE[1]._x, "
     "C.WINDOW_TEX_SIZE[1]._y",
     "3, 4"},
    {"an object element refuses nil",
     "C.WINDOW_TEX_SIZE[0] = C.Point(1, 1) C.WINDOW_TEX_SIZE[0] = nil",
     "error: invalid type in variable assignment.\n     value is 'nil'; 'Point' expected.\n"},
    {"an object element refuses another class and stays unchanged",
     "C.WINDOW_TEX_SIZE[0] = C.Point(1, 1) local ok = pcall(function() C.WINDOW_TEX_SIZE[0] = "
     "C.Color.RED end) return ok, C.WINDOW_TEX_SIZE[0]._x",
     "false, 1"},
};

// Ownership, identity and collection, counted through the pools.
const LuaCase kOwnershipCases[] = {
    {"class-call objects are released when collected",
     "collectgarbage() local before = generalPoolBlocks() local t = {} for i = 1, 50 do t[i] = "
     "C.Point(i, i) end "
     "local made = generalPoolBlocks() - before t = nil collectgarbage() collectgarbage() return "
     "made, "
     "generalPoolBlocks() - before",
     "50, 0"},
    {"new_local objects are released when collected",
     "collectgarbage() local before = generalPoolBlocks() for i = 1, 20 do local c = "
     "C.Color:new_local(i, i, i) end "
     "collectgarbage() collectgarbage() return generalPoolBlocks() - before",
     "0"},
    {"results by value are Lua-owned",
     "collectgarbage() local a = C.Vector2(1, 2) local before = generalPoolBlocks() local t = {} "
     "for i = "
     "1, 10 do t[i] = a + a end "
     "local made = generalPoolBlocks() - before t = nil collectgarbage() collectgarbage() return "
     "made, "
     "generalPoolBlocks() - before",
     "10, 0"},
    {"new objects live until delete",
     "collectgarbage() local before = generalPoolBlocks() local t = {} for i = 1, 10 do t[i] = "
     "C.Point:new(i, i) end "
     "collectgarbage() local kept = generalPoolBlocks() - before for i = 1, 10 do t[i]:delete() "
     "end "
     "return kept, generalPoolBlocks() - before",
     "10, 0"},
    {"a named constant is borrowed, not copied",
     "local before = generalPoolBlocks() local a, b = C.Vector2.ZERO, C.Color.WHITE "
     "return generalPoolBlocks() - before, rawequal(a, C.Vector2.ZERO), tolua.type(a), "
     "tolua.type(b)",
     "0, true, const Vector2, const Color"},
    {"a Lua-owned object deleted by the script is not freed again",
     "collectgarbage() local before = generalPoolBlocks() local p = C.Point(1, 2) p:delete() p = "
     "nil "
     "collectgarbage() collectgarbage() return generalPoolBlocks() - before",
     "0"},
    {"a script cannot delete an object the program owns",
     "local e = C.WINDOW_TEX_SIZE[3] e:set(4, 5) local ok, err = pcall(e.delete, e) return ok, "
     "err, C.WINDOW_TEX_SIZE[3]._x, e._y",
     "false, attempt to delete an object the program owns, 4, 5"},
    {"a script may delete what it made or what Lua owns",
     "collectgarbage() local before = generalPoolBlocks() C.Color:new(1, 2, 3):delete() C.Color(1, "
     "2, "
     "3):delete() "
     "local sum = C.Point(1, 1) + C.Point(2, 2) sum:delete() collectgarbage() return "
     "generalPoolBlocks() "
     "- before",
     "0"},
    {"a deleted object's value gives a clean error",
     "local a = C.Point:new(1, 2) a:delete() return a._x",
     "error: attempt to use a deleted object"},
    {"a deleted object cannot be deleted again",
     "local a = C.Point:new(1, 2) a:delete() return a:delete()",
     "error: attempt to use a deleted object"},
    {"a new object at a deleted one's address gets a new value",
     "holdFreedBlocks(false) local a = C.Point:new(1, 2) local old = addressOf(a) a:delete() "
     "local b = C.Point:new(3, 4) holdFreedBlocks(true) "
     "local ok, err = pcall(function() return a._x end) "
     "local same = addressOf(b) == old b:delete() return same, rawequal(a, b), b == a, err",
     "true, false, false, snippet:1: attempt to use a deleted object"},
    {"a deleted object is refused as an argument",
     "local a = C.Vector2:new(1, 2) a:delete() return C.Vector2:Dot(C.Vector2.ONE, a)",
     "error: error in function 'Dot'.\n     argument #3 is 'deleted object'; 'const Vector2' "
     "expected.\n"},
    {"objects compare by value across const",
     "return C.Vector2(0, 0) == C.Vector2.ZERO, C.Color.BLACK == C.Color(0, 0, 0)", "true, true"},
    {"objects of different classes are unequal, without an error",
     "return C.Point(1, 2) == C.Vector2(1, 2), C.Point == C.Vector2", "false, false"},
    {"values that only borrow the class equality are unequal, whatever they hold",
     "local eq = getmetatable(C.Point(1, 2)).__eq local mt = {__eq = eq} "
     "local a, b = rawBox(8), rawBox(8) setAnyMetatable(a, mt) setAnyMetatable(b, mt) "
     "local p = newproxy(true) getmetatable(p).__eq = eq local q = newproxy(p) "
     "local c, d = rawBox(2), rawBox(2) setAnyMetatable(c, mt) setAnyMetatable(d, mt) "
     "return a == b, p == q, c == d",
     "false, false, false"},
    {"tolua keeps only type and peers",
     "return tolua.cast, tolua.takeownership, tolua.releaseownership, tolua.inherit, "
     "type(tolua.type), type(tolua.setpeer), type(tolua.getpeer)",
     "nil, nil, nil, nil, function, function, function"},
};

// Registration layout and module constants.
const LuaCase kLayoutCases[] = {
    {"every user-type name and its const variant",
     "local r = registryTable() local n = 0 for _, name in ipairs{"
     "'Dice','Action','ObjectChara','ObjectBase','ObjectGimmick','AITarget','Dungeon','Race','"
     "ObjectNpc',"
     "'Skill::LevelData','Damage','Localize','TaskMenu','ObjectEffect','RankingData','TARGET_FLAG',"
     "'SubIconList::Data','Ranking','EnemyMaker','Color','FullTimeEffect','CoreStruct','"
     "AcquireSkill',"
     "'FieldView::INFO','ClassBase','DECO_LIST','TaskCursor','LinkList<ObjectItem>','ItemFactory','"
     "ItemBase',"
     "'Vector2','CreateDungeon','CharaDecorator','Tile::INFO','ObjectItem','ObjectPlayer','"
     "SubIconList',"
     "'ObjectBase::INFO','Spell','ObjectTrap','FriendData','TaskItemList','PackageWriter','"
     "CreateDungeon::SHOP',"
     "'TaskAnimaList','NpcFactory','DAMAGE_TYPE','LuaSerializer','SaveFileList','SaveData','World',"
     "'CreateDungeon::ROOM_INFO','RaceBase','OpeningParam','ObjectManager','Anima','NpcBase::"
     "AiFlag','TaskName',"
     "'TurnManager','EffectNameList','FieldView::INFO::CHIP','FieldView','ItemName','Point','"
     "TaskWindow','Command',"
     "'EquipFlag','QEL_STR','AcquireSkill::DATA','NpcBase','Matrix','VirtualChara','Tile','Status',"
     "'ObjectAnim',"
     "'ObjectItem::STATE','LinkList<ObjectBase>','Core','TaskStatusView','EffectNameList::Data','"
     "TaskBase',"
     "'GlobalRecord','ItemMaterial','DecoLua','Skill'} do "
     "if type(r[name]) == 'table' and type(r['const ' .. name]) == 'table' then n = n + 1 end end "
     "return n",
     "85"},
    {"the value classes have CoreStruct as their Lua base",
     "local r = registryTable() return getmetatable(C.Point) == r.CoreStruct, "
     "getmetatable(C.Vector2) == r.CoreStruct, "
     "getmetatable(C.Color) == r.CoreStruct, getmetatable(r['const Point']) == C.Point",
     "true, true, true, true"},
    {"the value classes can be made and deleted",
     "local out = {} for _, c in ipairs{C.Point, C.Vector2, C.Color} do for _, f in ipairs{'new', "
     "'new_local', '.call', 'delete'} do "
     "out[#out + 1] = type(rawget(c, f)) == 'function' and 1 or 0 end end return table.concat(out)",
     "111111111111"},
    {"C.STATUS holds the 60 status constants",
     "local n = 0 for k, v in pairs(C.STATUS) do if type(v) == 'number' then n = n + 1 end end "
     "return n, C.STATUS.LIFE, C.STATUS.CHA, C.STATUS.MAIN_MAX, C.STATUS.MANA, C.STATUS.RES_DEATH, "
     "C.STATUS.SATIETY, C.STATUS.TYPE_MAX",
     "60, 0, 8, 9, 9, 49, 57, 58"},
    {"C holds 305 constants of its own",
     "local n = 0 for k, v in pairs(C) do if type(v) == 'number' then n = n + 1 end end return n",
     "305"},
    {"key and button codes",
     "return C.KEY_0, C.KEY_A, C.KEY_Z, C.KEY_BACK, C.KEY_RETURN, C.KEY_EXE, C.KEY_SLEEP, "
     "C.KEY_NUMPAD9, C.KEY_F1, C.KEY_F24, "
     "C.KEY_NUMLOCK, C.KEY_RMENU, C.KEY_OEM_1, C.KEY_OEM_8, C.KEY_OEM_RESET, C.KEY_PA1, "
     "C.KEY_OEM_CLEAR, C.BTN_00, C.BTN_31, "
     "C.BTN_L_LEFT, C.BTN_R_DOWN, C.BUTTON_MAX",
     "48, 65, 90, 8, 13, 43, 95, 105, 112, 135, 144, 165, 186, 223, 233, 253, 254, 0, 31, 32, 39, "
     "40"},
    {"shared key codes",
     "return C.KEY_HANGUL == C.KEY_KANA and C.KEY_HANGEUL == C.KEY_KANA, C.KEY_KANA, C.KEY_KANJI "
     "== C.KEY_HANJA, C.KEY_KANJI",
     "true, 21, true, 25"},
    {"enumerations",
     "return C.FILE_ENCRYPT, C.QEL_DEVELOP, C.SEX_FEMALE, C.WEIGHT_STATE_DEAD, "
     "C.SATIETY_STATE_DEAD, C.FIELD_STATE_STRAND, "
     "C.FIELD_STATE_WATER, C.DAMRES_DEAD, C.ADDEFF_BASTA, C.MATE_UNKNOWN, C.MATE_STONE, "
     "C.EFFECT_BAD, C.ITEM_OTHER, "
     "C.ITEM_MONEY, C.IDENTIFY_ALWAYS, C.EQUIP_ACCESSORY, C.EQUIP_POS_MAX, C.EQUIP_NONE, "
     "C.CREATE_TYPE_MAX, C.TILE_VIEW, "
     "C.TILE_LIGHT, C.TARGET_ITEM_ALL, C.ZM_AUTO",
     "1, 0, 2, 3, 5, 1, 2, 5, 2, 0, 32768, 2, 21, 20, 2, 9, 10, -1, 4, 3, 4, 6, 3"},
    {"no item type and no light state is 0 or 2 where none is",
     "local items, states = 0, 0 for k, v in pairs(C) do if k:find('^ITEM_') and v == 0 then items "
     "= items + 1 end "
     "if k:find('^TILE_') and v == 2 then states = states + 1 end end return items, states",
     "0, 0"},
};

// Point and Vector2.
const LuaCase kVectorCases[] = {
    {"Point set truncates", "local p = C.Point() p:set(7.5, 1) return p._x, p._y", "7, 1"},
    {"Point length and lengthSq", "local p = C.Point(3, 4) return p:length(), p:lengthSq()",
     "5, 25"},
    {"Point lengthSq wraps at 32 bits", "return C.Point(46341, 0):lengthSq()", "-2147479040"},
    {"Point times and over truncate toward zero",
     "local a, b = C.Point(5, -5) * 0.5, C.Point(7, 7) / 2 return a._x, a._y, b._x, b._y",
     "2, -2, 3, 3"},
    {"Point times a factor rounded to single precision first", "return (C.Point(10, 0) * 0.7)._x",
     "6"},
    {"Point sums wrap", "local p = C.Point(2147483647, 0) + C.Point(1, 0) return p._x",
     "-2147483648"},
    {"Point differences", "local p = C.Point(1, 2) - C.Point(5, 5) return p._x, p._y", "-4, -3"},
    {"Point unary forms",
     "local p = C.Point[\".sub\"](C.Point(3, -4)) local q = C.Point[\".add\"](C.Point(3, -4)) "
     "return p._x, p._y, q._x, q._y",
     "-3, 4, 3, -4"},
    {"distinct Points holding (1, 2) are equal",
     "return C.Point(1, 2) == C.Point(1, 2), C.Point(1, 2) == C.Point(1, 3)", "true, false"},
    {"Vector2 components are single precision", "local v = C.Vector2(0.1, 0) return v._x",
     "0.10000000149011612"},
    {"Vector2 components round to the nearest float at the top of the range",
     "local v = C.Vector2(3.4028235e38, -3.5e38) return v._x, v._y",
     "3.4028234663852886e+38, -inf"},
    {"Vector2 new without arguments is zero", "local v = C.Vector2() return v._x, v._y", "0, 0"},
    {"Vector2 length",
     "return C.Vector2(3, 4):length(), C.Vector2(1, 1):length(), C.Vector2(1, 1):lengthSq()",
     "5, 1.4142135381698608, 2"},
    {"Vector2 times and over round the factor first",
     "local a, b = C.Vector2(3, 4) * 0.1, C.Vector2(1, 2) / 3 return a._x, a._y, b._x, b._y",
     "0.30000001192092896, 0.40000000596046448, 0.3333333432674408, 0.66666668653488159"},
    {"Vector2 times a Matrix divides by w", "local v = C.Vector2(1, 2) * M return v._x, v._y",
     "5.5, 11"},
    {"Vector2 normalize in place", "local v = C.Vector2(3, 4) v:normalize() return v._x, v._y",
     "0.60000002384185791, 0.80000001192092896"},
    {"Vector2 normalize of zero gives NaN",
     "local v = C.Vector2(0, 0) v:normalize() return v._x ~= v._x, v._y ~= v._y", "true, true"},
    {"Normalize returns a new vector and leaves its argument",
     "local v = C.Vector2(3, 4) local n = C.Vector2:Normalize(v) return v._x, n._y, rawequal(v, n)",
     "3, 0.80000001192092896, false"},
    {"Dot",
     "return C.Vector2:Dot(C.Vector2(1, 2), C.Vector2(3, 4)), C.Vector2:Dot(C.Vector2(0.1, 0.2), "
     "C.Vector2(0.3, 0.4))",
     "11, 0.11000000685453415"},
    {"Lerp ends and extrapolation",
     "local a, b = C.Vector2(1, 2), C.Vector2(3, 5) local p, q, r = C.Vector2:Lerp(a, b, 0), "
     "C.Vector2:Lerp(a, b, 1), C.Vector2:Lerp(a, b, 2) "
     "return p._x, p._y, q._x, q._y, r._x, r._y",
     "1, 2, 3, 5, 5, 8"},
    {"Lerp between",
     "local v = C.Vector2:Lerp(C.Vector2(1, 2), C.Vector2(3, 5), 0.1) return v._x, v._y",
     "1.2000000476837158, 2.2999999523162842"},
    {"Hermite ends whatever the tangents",
     "local p1, t1, p2, t2 = C.Vector2(1, 2), C.Vector2(3, -1), C.Vector2(4, 6), C.Vector2(-2, 5) "
     "local a, b = C.Vector2:Hermite(p1, t1, p2, t2, 0), C.Vector2:Hermite(p1, t1, p2, t2, 1) "
     "return a._x, a._y, b._x, b._y",
     "1, 2, 4, 6"},
    {"Hermite between",
     "local v = C.Vector2:Hermite(C.Vector2(1, 2), C.Vector2(3, -1), C.Vector2(4, 6), "
     "C.Vector2(-2, 5), 0.3) return v._x, v._y",
     "2.2150001525878906, 2.4019999504089355"},
    {"Vector2 second names",
     "local v = C.Vector2(1, 2) v._u = 5 v._v = 6 return v._x, v._y, C.Vector2.X_ONE._u, "
     "C.Vector2.X_ONE._v",
     "5, 6, 1, 0"},
    {"the named vectors",
     "local o, x, y = C.Vector2.ONE, C.Vector2.X_ONE, C.Vector2.Y_ONE return o._x, o._y, x._x, "
     "x._y, y._x, y._y",
     "1, 1, 1, 0, 0, 1"},
    {"a named vector cannot be assigned",
     "C.Vector2.ZERO = C.Vector2(1, 1) return C.Vector2.ZERO._x",
     "error: attempt to assign the read-only variable 'ZERO'"},
    {"a refused static assignment leaves no trace in the base class",
     "pcall(function() C.Vector2.ONE = C.Vector2(5, 5) end) return C.Vector2.ONE._x, C.Point.ONE, "
     "C.Color.ONE",
     "1, nil, nil"},
    {"scripts may still add fields to objects",
     "local p = C.Point() p.tag = 'x' return p.tag, C.Point().tag", "x, nil"},
    {"a named vector's members cannot be written", "C.Vector2.ZERO._x = 5",
     "error: attempt to assign '_x' of a const object"},
    {"nor through their second names",
     "local ok = pcall(function() C.Vector2.X_ONE._u = 5 end) return ok, C.Vector2.X_ONE._x",
     "false, 1"},
};

// Color.
const LuaCase kColorCases[] = {
    {"three channels give an opaque colour", "local c = C.Color(255, 0, 0) return c._val, c._a",
     "4294901760, 255"},
    {"four channels", "local c = C.Color(1, 2, 3, 4) return c._r, c._g, c._b, c._a", "1, 2, 3, 4"},
    {"channels are cut to their low byte",
     "local c = C.Color(256 + 7, -1, 2.9) return c._r, c._g, c._b", "7, 255, 2"},
    {"a word", "return C.Color(4278190080)._val, C.Color(-1)._val, C.Color(2^32 + 5)._val",
     "4278190080, 4294967295, 5"},
    {"a copy and a copy with another alpha",
     "local a = C.Color(C.Color.RED) local b = C.Color(C.Color.RED, 128) return a._val, b._val, "
     "rawequal(a, C.Color.RED)",
     "4294901760, 2164195328, false"},
    {"set keeps alpha unless given",
     "local c = C.Color(9, 9, 9, 7) c:set(1, 2, 3) local a = c._val c:set(1, 2, 3, 4) return a, "
     "c._val",
     "117506563, 67174915"},
    {"sums saturate and keep the left alpha",
     "return (C.Color.WHITE + C.Color.GLAY)._val, (C.Color(200, 100, 50, 128) + C.Color(100, 200, "
     "10, 255))._val",
     "4294967295, 2164260668"},
    {"differences floor at 0 and keep the left alpha",
     "return (C.Color.BLACK - C.Color.WHITE)._val, (C.Color(200, 100, 50, 128) - C.Color(100, 200, "
     "10, 255))._val",
     "4278190080, 2154037288"},
    {"scaling clamps and keeps alpha",
     "return (C.Color.GLAY * 3)._val, (C.Color(200, 0, 0) * 1.5)._r, (C.Color(200, 100, 50, 128) / "
     "3)._val",
     "4294967295, 255, 2151817488"},
    {"modulation shifts every channel, alpha included",
     "return (C.Color.GLAY * C.Color.GLAY)._val, (C.Color(255, 1, 0, 255) * C.Color.WHITE)._val",
     "4265623616, 4278059008"},
    {"Lerp defaults to the midpoint, truncating",
     "return C.Color:Lerp(C.Color.BLACK, C.Color.WHITE)._val", "4286545791"},
    {"Lerp with t",
     "return C.Color:Lerp(C.Color.BLACK, C.Color.WHITE, 1)._val, C.Color:Lerp(C.Color(0, 0, 0, 0), "
     "C.Color(100, 100, 100, 100), 0.25)._val",
     "4294967295, 421075225"},
    {"Lerp refuses a missing colour", "return C.Color:Lerp(C.Color.BLACK)",
     "error: error in function 'Lerp'.\n     argument #3 is '[no object]'; 'const Color' "
     "expected.\n"},
    {"a named colour's channels cannot be written", "C.Color.WHITE._r = 0",
     "error: attempt to assign '_r' of a const object"},
    {"nor its word",
     "local ok = pcall(function() C.Color.BLACK._val = 0 end) return ok, C.Color.BLACK._val",
     "false, 4278190080"},
    {"a channel write keeps the low byte", "local c = C.Color() c._r = 300 return c._r", "44"},
    {"_val writes the low 32 bits",
     "local c = C.Color() c._val = 2^32 + 0x01020304 local a = c._val c._val = -1 return a, c._val",
     "16909060, 4294967295"},
    {"_val refuses a non-number", "local c = C.Color() c._val = 'x'",
     "error: invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n"},
    {"the named colours",
     "local out = {} for _, n in ipairs{'BLACK', 'WHITE', 'GLAY', 'RED', 'GREEN', 'BLUE', "
     "'YELLOW', 'CYAN', 'MAGENTA', "
     "'TRANSPARENT_BLACK', 'TRANSPARENT_WHITE'} do out[#out + 1] = string.format('%08X', "
     "C.Color[n]._val) end return table.concat(out, ' ')",
     "FF000000 FFFFFFFF FF808080 FFFF0000 FF00FF00 FF0000FF FFFFFF00 FF00FFFF FFFF00FF 00000000 "
     "00FFFFFF"},
};

// Each type test of the generated code keeps the classes it accepted at its
// own place: after one it accepted (and between two it accepts), the same
// place still refuses an object of another class, and a const object where
// a setter wants a plain one.
const LuaCase kTypeSiteCases[] = {
    {"a method's place refuses another class after accepting its own",
     "local p, v = C.Point(1, 2), C.Vector2(1, 2) p:set(3, 4) "
     "local ok, e = pcall(C.Point.set, v, 5, 6) return p._x, ok, e",
     "3, false, error in function 'set'.\n     argument #1 is 'Vector2'; 'Point' expected.\n"},
    {"a method's place accepts two classes in turn and refuses a third",
     "local p, q = C.Point(1, 2), C.Point(3, 4) local d = p + q local ok, e = "
     "pcall(C.Point.length, C.Vector2(3, 4)) return d._x, d._y, p:lengthSq(), d:lengthSq(), ok, e",
     "4, 6, 5, 52, false, error in function 'length'.\n     argument #1 is 'Vector2'; "
     "'const Point' expected.\n"},
    {"a getter's place refuses another class after accepting its own",
     "local get = C.Point['.get']._x local ok, e = pcall(get, C.Vector2(7, 8)) "
     "return get(C.Point(1, 2)), get(C.Point(5, 6)), ok, e, pcall(get, C.Vector2(9, 9))",
     "1, 5, false, invalid 'self' in accessing variable '_x', false, invalid 'self' in "
     "accessing variable '_x'"},
    {"a setter's place refuses a const object after a plain one",
     "local set, v = C.Vector2['.set']._x, C.Vector2(1, 2) set(v, 5) "
     "local ok, e = pcall(set, C.Vector2.ZERO, 7) return v._x, ok, e, C.Vector2.ZERO._x",
     "5, false, invalid 'self' in accessing variable '_x', 0"},
};

// Runs a table of cases in order in one fixture, so all cases of a table share one Lua state. What
// one case leaves behind (a `Probe` setting, an element of `WINDOW_TEX_SIZE` or `STATUS_NAME`, a
// global) is still there for the cases after it.
class ScriptBindingsTable : public ScriptBindings {
public:
    void check(const LuaCase* begin, const LuaCase* end) {
        for (const LuaCase* c = begin; c != end; ++c) {
            // EXPECT rather than ASSERT, so the remaining cases still run after a mismatch, and
            // the message names the failing case.
            EXPECT_EQ(run(c->name, c->chunk), c->expected) << "case: " << c->name;
        }
    }
};

// Each table is its own test, so a table starts from freshly opened bindings and from the arrays
// as SetUp saved them.
TEST_F(ScriptBindingsTable, Conventions) {
    check(std::begin(kConventionCases), std::end(kConventionCases));
}

TEST_F(ScriptBindingsTable, TypeTestsAtTheirPlaces) {
    check(std::begin(kTypeSiteCases), std::end(kTypeSiteCases));
}

TEST_F(ScriptBindingsTable, VariablesAndArrays) {
    check(std::begin(kVariableCases), std::end(kVariableCases));
}

// These cases count pool blocks, so they call `collectgarbage()` before taking the first count and
// twice after; the second call is there to finish any collection still pending.
TEST_F(ScriptBindingsTable, OwnershipAndIdentity) {
    check(std::begin(kOwnershipCases), std::end(kOwnershipCases));
}

TEST_F(ScriptBindingsTable, LayoutAndConstants) {
    check(std::begin(kLayoutCases), std::end(kLayoutCases));
}

TEST_F(ScriptBindingsTable, PointAndVector2) {
    check(std::begin(kVectorCases), std::end(kVectorCases));
}

TEST_F(ScriptBindingsTable, Color) {
    check(std::begin(kColorCases), std::end(kColorCases));
}

}  // namespace

namespace {

// The self test fails only after both arguments have been converted, so the binding has to destroy
// the heap string and the Tracked copy while raising the error.
TEST_F(ScriptBindings, ErrorsInsideBindingsRunTheDestructorsOfConvertedArguments) {
    // The self test fails after the arguments were converted: a long
    // std::string (on the heap) and a by-value copy of a counted object.
    EXPECT_EQ(run("string", "return Probe.ProbeHolder.take(nil, string.rep('x', 1000))"),
              "error: invalid 'self' in function 'take'");
    // The count before the snippet; the Tracked `t` made by the snippet adds one.
    const int before = Tracked::live;
    // `before + 1` counts only `t`. If the by-value copy passed to `keep` had survived the error,
    // the count would be `before + 2`.
    EXPECT_EQ(run("copy",
                  "local t = Probe.Tracked() local ok, e = pcall(Probe.ProbeHolder.keep, nil, t) "
                  "return trackedLive(), e"),
              std::to_string(before + 1) + ", invalid 'self' in function 'keep'");
    // Once `t` is collected, the count is back where it started, so nothing made for the failed
    // call is still alive.
    EXPECT_EQ(run("collect", "collectgarbage() collectgarbage() return trackedLive()"),
              std::to_string(before));
#ifdef QEL_HAVE_LSAN
    // Returns nonzero if LeakSanitizer finds leaked blocks, such as a 1000-character string that
    // was not freed when the error was raised.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Needs the sound system initialised, because `C_SetVolume` sets the volume on every player from
// `kFirstPlayer` up to, but not including, `kPlayerCount`.
TEST_F(ScriptBindings, SoundFunctions) {
    qel::SysSound& sound = qel::SysSound::instance();
    ASSERT_TRUE(sound.init());
    // `C_SetVolume` returns nothing, which the runner shows as the empty text.
    EXPECT_EQ(run("volume", "return C_SetVolume(0.5)"), "");
    for (int i = qel::SysSound::kFirstPlayer; i < qel::SysSound::kPlayerCount; ++i) {
        EXPECT_EQ(sound.player(i)->volume(), 0.5f);
        // Pins the buffer volume that each player holds after 0.5 was set through the binding.
        EXPECT_EQ(sound.player(i)->bufferVolume(), -5000);
    }
    // Without a manager, a sound effect is dropped without an error.
    EXPECT_EQ(run("no manager", "return C_PlaySE('a.ogg')"), "");
    // `C_PlaySE` finds the manager only once it has been registered; the call just before this one
    // ran with no manager and raised no error.
    auto* manager = new TaskSEManager();
    ASSERT_TRUE(qel::registerSingle(manager));
    EXPECT_EQ(run("queued",
                  "C_PlaySE('a.ogg') C_PlaySE('a.ogg', true) C_PlaySE(nil) "
                  "return C_PlaySE('b.ogg', false)"),
              "");
    // Of the four calls, only the first `a.ogg` and the `b.ogg` with a false flag are pending: the
    // repeat of `a.ogg` with `true` and the nil name left the list unchanged.
    EXPECT_EQ(manager->pending(), (std::vector<std::string>{"a.ogg", "b.ogg"}));
    const LuaCase errors[] = {
        {"volume from text", "return C_SetVolume('loud')",
         "error: error in function 'C_SetVolume'.\n     argument #1 is 'string'; 'number' "
         "expected.\n"},
        {"volume missing", "return C_SetVolume()",
         "error: error in function 'C_SetVolume'.\n     argument #1 is '[no object]'; 'number' "
         "expected.\n"},
        {"effect from a table", "return C_PlaySE({})",
         "error: error in function 'C_PlaySE'.\n     argument #1 is 'table'; 'string' "
         "expected.\n"},
        {"flag from a number", "return C_PlaySE('a.ogg', 1)",
         "error: error in function 'C_PlaySE'.\n     argument #2 is 'number'; 'boolean' "
         "expected.\n"},
    };
    // A refused argument raises before anything is queued, which the size check that follows
    // confirms.
    for (const LuaCase& c : errors) EXPECT_EQ(run(c.name, c.chunk), c.expected) << c.name;
    EXPECT_EQ(manager->pending().size(), 2u);
    // The manager is taken out of the register before it is deleted, so the register never holds a
    // pointer to a deleted manager; `sound.term()` then undoes the `init` at the start of the
    // test.
    qel::Register<TaskSEManager>::instance().remove(0, 0);
    delete manager;
    sound.term();
}

TEST_F(ScriptBindings, SetFontMakesOrKeepsTheFont) {
    qel::SysRenderText& text = qel::SysRenderText::instance();
    // With only an id and a height given, the font takes the default face, width 0, weight 0 and
    // no italic, as the checks below read back from the font record.
    EXPECT_EQ(run("defaults", "return C_SetFont(3, 20)"), "true");
    const qel::SysRenderText::FontRecord* font = text.findFont(3);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->desc.height, 20);
    EXPECT_EQ(font->desc.face, qel::SysRenderText::kDefaultFace);
    EXPECT_EQ(font->desc.width, 0u);
    EXPECT_EQ(font->desc.weight, 0u);
    EXPECT_FALSE(font->desc.italic);
    // All six arguments given; each one is then read back from the record of font 4.
    EXPECT_EQ(run("all given", "return C_SetFont(4, 12, 'Gothic', 6, 700, true)"), "true");
    ASSERT_NE(text.findFont(4), nullptr);
    EXPECT_EQ(text.findFont(4)->desc.face, "Gothic");
    EXPECT_EQ(text.findFont(4)->desc.width, 6u);
    EXPECT_EQ(text.findFont(4)->desc.weight, 700u);
    EXPECT_TRUE(text.findFont(4)->desc.italic);
    // Refused heights and widths leave the id as it was.
    EXPECT_EQ(run("height 0", "return C_SetFont(3, 0)"), "false");
    EXPECT_EQ(run("negative width", "return C_SetFont(3, 16, nil, -1)"), "false");
    EXPECT_EQ(text.findFont(3)->desc.height, 20);
    // A refused call for an id that has no font creates none: id 9 stays unknown.
    EXPECT_EQ(run("a new id refused", "return C_SetFont(9, -4)"), "false");
    EXPECT_FALSE(text.hasFont(9));
    const LuaCase errors[] = {
        {"id from text", "return C_SetFont('a', 16)",
         "error: error in function 'C_SetFont'.\n     argument #1 is 'string'; 'number' "
         "expected.\n"},
        {"height missing", "return C_SetFont(1)",
         "error: error in function 'C_SetFont'.\n     argument #2 is '[no object]'; 'number' "
         "expected.\n"},
        {"face from a table", "return C_SetFont(1, 16, {})",
         "error: error in function 'C_SetFont'.\n     argument #3 is 'table'; 'string' "
         "expected.\n"},
        {"italic from a number", "return C_SetFont(1, 16, 'x', 0, 0, 1)",
         "error: error in function 'C_SetFont'.\n     argument #6 is 'number'; 'boolean' "
         "expected.\n"},
    };
    // Argument type errors are raised before any font is made, so id 1, which all four of these
    // cases use, still has no font afterwards.
    for (const LuaCase& c : errors) EXPECT_EQ(run(c.name, c.chunk), c.expected) << c.name;
    EXPECT_FALSE(text.hasFont(1));
    // Releases the fonts this test created in the render-text singleton, so later tests do not see
    // them.
    text.term();
}

TEST_F(ScriptBindings, AShiftJisDefaultReachesTheProgramAsItsBytes) {
    // With no argument, `Probe.text` uses its declared default, which must reach the program as
    // its stored bytes and come back unchanged.
    EXPECT_EQ(run("default", "return Probe.text()"), "あい");
    // An explicit nil does not select the default: what comes back is shown as nil.
    EXPECT_EQ(run("nil", "return Probe.text(nil)"), "nil");
}

TEST_F(ScriptBindings, ForgettingAProgramObjectInvalidatesItsValue) {
    lua_State* L = host_.state();
    // A program-owned Point, pushed below as a borrowed value, so Lua never frees it.
    Point* owned = new Point(1, 2);
    ASSERT_NE(owned, nullptr);
    qel::pushScriptObject(L, owned, "Point");  // borrowed: the program owns it
    lua_setglobal(L, "held");
    EXPECT_EQ(run("before", "return held._x"), "1");

    // What the destructor of a script-visible class does: world classes
    // reach the bindings through the engine's hook.
    qel::forgetScriptObject(owned);
    // The object is forgotten before it is deleted, so at no point does a script value point at
    // freed memory.
    delete owned;
    EXPECT_EQ(run("after", "return held._x"), "error: attempt to use a deleted object");

    // A new object may be allocated at the freed address; the push must still give a value that is
    // not `rawequal` to `held`, which stays a deleted object.
    Point* next = new Point(7, 8);
    ASSERT_NE(next, nullptr);
    qel::pushScriptObject(L, next, "Point");
    lua_setglobal(L, "fresh");
    EXPECT_EQ(run("fresh", "return fresh._x, rawequal(fresh, held)"), "7, false");
    // Forgotten before deletion, like `owned`, so the test leaves no value that points at freed
    // memory.
    binding::forgetScriptObject(next);
    delete next;
}

// Forgetting an object forgets the views handed out of it and nothing else,
// round after round: the record of a forgotten owner's views is emptied and
// kept for the next owner, which must not inherit what it held.
TEST_F(ScriptBindings, ForgettingAnOwnerForgetsItsOwnViewsOnly) {
    // Each round pushes a view into `a`, forgets `a`, then pushes a view into `b` and an object of
    // its own at `a.second`, the address `a`'s view had, and forgets `b`. Only `b`'s view may die:
    // `alone` lies outside `b`'s range and still reads 0.
    lua_State* L = host_.state();
    struct Holder {
        Point first;
        Point second;
    };
    // Static, so the addresses stay the same in every round; only their addresses are used, and
    // `a.second`, pushed as `alone`, reads 0.
    static Holder a, b;  // only their addresses matter
    // Forty rounds reuse the record emptied by the previous forget; a record that kept `a`'s old
    // views would wrongly kill `alone`, or leave the next round's `aView` alive.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The view covers `sizeof a` bytes from `&a`, and its value names `a.second`; forgetting
        // `&a` reaches it through that owner.
        binding::pushView(L, &a, sizeof a, &a.second, "Point");
        lua_setglobal(L, "aView");
        qel::forgetScriptObject(&a);
        EXPECT_EQ(run("a's view", "return aView._x"), "error: attempt to use a deleted object");
        binding::pushView(L, &b, sizeof b, &b.first, "Point");
        lua_setglobal(L, "bView");
        // An object of its own where a's view was, then b goes.
        qel::pushScriptObject(L, &a.second, "Point");
        lua_setglobal(L, "alone");
        qel::forgetScriptObject(&b);
        EXPECT_EQ(run("b's view", "return bView._x"), "error: attempt to use a deleted object");
        EXPECT_EQ(run("alone", "return alone._x"), "0");
        // `alone` is forgotten too, so the next round starts with no live value at any of these
        // addresses.
        qel::forgetScriptObject(&a.second);
    }
    run("clear", "aView = nil bView = nil alone = nil");
}

// One address can have several values: tolua++ keeps one per family of
// classes (a record's first member shares the record's address, and a class
// may sit in a family table of its own), and a value can be collected and
// made again in between. Forgetting the address reaches every value, found
// through the record each push keeps rather than by asking every table.
TEST_F(ScriptBindings, ForgettingAnAddressReachesItsValueUnderEveryClassItWasPushedAs) {
    lua_State* L = host_.state();
    struct Case {
        const char* name;
        std::vector<const char*> pushes;  // in order; "-" collects what is not held
    };
    // Each list gives the classes under which the one address is pushed, in order; "-" drops every
    // reference held so far and runs a full collection, so the pushes after it make new values.
    const Case cases[] = {
        {"one class", {"Point"}},
        {"the class, then its const form", {"Point", "const Point"}},
        {"a derived class, then its bases", {"ObjectNpc", "ObjectChara", "ObjectBase"}},
        {"a base class, then a derived one", {"ObjectBase", "ObjectNpc"}},
        {"three families", {"Point", "Color", "Dice"}},
        {"the first value collected before the others are made", {"Color", "-", "Point", "Color"}},
        {"every value collected, then one made again", {"Point", "Color", "-", "Point"}},
    };
    // Never read through: the values only stand for the address.
    alignas(std::max_align_t) static unsigned char block[512];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> held;
        for (const char* type : c.pushes) {
            // Unreferencing and collecting drops the values pushed so far. Forgetting must still
            // reach the values made after this point, and must not be confused by the collected
            // ones.
            if (std::strcmp(type, "-") == 0) {
                for (const int ref : held) luaL_unref(L, LUA_REGISTRYINDEX, ref);
                held.clear();
                lua_gc(L, LUA_GCCOLLECT, 0);
                continue;
            }
            qel::pushScriptObject(L, block, type);  // +1
            ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA) << type;
            // Kept in the registry, rather than on the stack or as a global, so that values of
            // different classes stay alive together until the forget.
            held.push_back(luaL_ref(L, LUA_REGISTRYINDEX));  // -1
        }
        qel::forgetScriptObject(block);
        // Every value still held, whatever class it was pushed as, must now show as a deleted
        // object and refuse member access.
        for (const int ref : held) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);  // +1
            lua_setglobal(L, "held");                // -1
            EXPECT_EQ(run("dead", "return tolua.type(held)"), "deleted object");
            EXPECT_EQ(run("used", "return held._x"), "error: attempt to use a deleted object");
            // Each reference is dropped once checked, so the registry does not grow from case to
            // case. The `held` global keeps the last checked value for the comparison that
            // follows.
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        }
        // A new object at the address gets a fresh value of its own.
        qel::pushScriptObject(L, block, "Point");  // +1
        lua_setglobal(L, "fresh");                 // -1
        // `held` is the last value that was forgotten, so `rawequal` must be false: the address
        // now has a value of its own.
        EXPECT_EQ(run("fresh", "return tolua.type(fresh), rawequal(fresh, held)"), "Point, false");
        // Forgotten again and both globals cleared, so the next case starts with no value at
        // `block`.
        qel::forgetScriptObject(block);
        run("clear", "held = nil fresh = nil");
    }
}

// One value per live object: a new object where a deleted one was is one
// value however it is pushed (a constant class name, a name built at run
// time, a base class), while the value a script kept of the deleted one
// stays the deleted object's. The bindings opened a second time on the
// state (the test fixtures do, and a boot run twice would) change no
// class's identity table: tolua++ gives a class whose base has no table
// (Core, CoreStruct, TaskBase) a new one at each registration, so values
// pushed before would sit in a table no later push reads.
TEST_F(ScriptBindings, AnObjectWhereADeletedOneWasIsOneValueAcrossRegistrations) {
    lua_State* L = host_.state();
    struct Case {
        const char* type;  // the class the object is pushed as
        const char* base;  // a base class it is pushed as too
    };
    const Case cases[] = {
        {"ObjectItem", "ObjectBase"},
        {"Point", "Point"},
        {"TaskName", "TaskName"},
    };
    // Never read through: the values only stand for the address.
    alignas(std::max_align_t) static unsigned char block[512];
    // Pushes the block under `type` and stores the value as the global `global`, leaving the stack
    // as it was.
    const auto push = [&](const char* type, const char* global) {
        qel::pushScriptObject(L, block, type);  // +1
        lua_setglobal(L, global);               // -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        push(c.type, "old");
        EXPECT_EQ(run("old", "return tolua.type(old)"), c.type);
        // The deleted object's value stays in the script as `old`; `first` then stands for the
        // next object at the same address.
        qel::forgetScriptObject(block);  // deleted; the script still holds its value
        push(c.type, "first");           // the next object at its address
        // The fixture already opened the bindings once, so these are the second and third
        // registrations. The message adds 2 to the counter to name which one failed.
        for (int registration = 0; registration < 2; ++registration) {
            std::string error;
            ASSERT_EQ(openScriptBindings(L, &error), 1) << error;
            // A name of its own at a new address, so the push cannot find the class by a text
            // address it has already seen.
            const std::string built(c.type);  // a text of its own: not the name kept
            push(built.c_str(), "byName");
            push(c.base, "asBase");
            push(c.type, "again");
            // `first` used as a table key shows that `byName` and `asBase` are the same value
            // rather than merely equal: a lookup by either one finds 'first'.
            EXPECT_EQ(run("one value",
                          "local t = {[first] = 'first'} "
                          "return rawequal(first, byName), rawequal(first, asBase), "
                          "rawequal(first, again), t[byName], t[asBase]"),
                      "true, true, true, first, first")
                << "registration " << registration + 2;
        }
        // Repeated registrations must not revive `old` or merge it with `first`; indexing it still
        // raises, with the position of the snippet line in the message.
        EXPECT_EQ(run("the old value",
                      "return tolua.type(old), rawequal(old, first), pcall(function() "
                      "return old.anything end)"),
                  "deleted object, false, false, snippet:1: attempt to use a deleted object");
        EXPECT_EQ(run("the new value", "return tolua.type(first)"), c.type);
        // Clears the address and the globals before the next class reuses the same block.
        qel::forgetScriptObject(block);
        run("clear", "old = nil first = nil byName = nil asBase = nil again = nil");
    }
}

// The argument tests remember which base classes a class was accepted as,
// by the address of the name's text: a text at the same address naming
// another class (a name built at run time) is tested afresh.
TEST_F(ScriptBindings, ATypeTestByATextOnceNamingABaseAnswersForWhatTheTextNamesNow) {
    lua_State* L = host_.state();
    alignas(std::max_align_t) static unsigned char block[512];
    // An ObjectNpc value, the object the type tests below are asked about.
    qel::pushScriptObject(L, block, "ObjectNpc");  // +1
    const int value = lua_gettop(L);               // tolua++ reads absolute indices only
    char name[32];
    tolua_Error err;
    // Each base is written into the same buffer, so one text address names ObjectChara, then const
    // ObjectBase, then Core. Each test is asked twice: the second answer can come from what the
    // first one noted, and must still be 1.
    for (const char* base : {"ObjectChara", "const ObjectBase", "Core"}) {
        std::snprintf(name, sizeof name, "%s", base);
        EXPECT_EQ(binding::isUserType(L, value, name, 0, &err), 1) << base;
        EXPECT_EQ(binding::isUserType(L, value, name, 0, &err), 1) << base << ", again";
    }
    // The same buffer now names classes the value does not derive from. Each must be refused, even
    // though the address was accepted before, and `err.type` reports the text as it reads now.
    // "ObjectCharx" differs from an accepted base by one letter.
    for (const char* other : {"Point", "ObjectItem", "const ObjectPlayer", "ObjectCharx"}) {
        std::snprintf(name, sizeof name, "%s", other);
        EXPECT_EQ(binding::isUserType(L, value, name, 0, &err), 0) << other;
        EXPECT_STREQ(err.type, name);
    }
    // Pops the value and forgets the block, so the static storage leaves no live value behind.
    lua_pop(L, 1);
    qel::forgetScriptObject(block);
}

// Every value of a program object a script gets is recorded where it is
// made (pushScriptObject), or forgetting the object would miss it: no
// source calls tolua++'s own pushes, except through the overrides, which
// redirect them there.
TEST(ScriptBindingsSources, NoSourcePushesAProgramObjectPastTheRecordingPush) {
    namespace fs = std::filesystem;
    // Scans the source tree: each listed top directory that exists is walked recursively.
    const fs::path root(::qel::test::sourceDir());
    std::vector<std::string> found;
    for (const char* dir : {"engine", "game", "bindings", "platform", "tests", "bench", "tools"}) {
        if (!fs::exists(root / dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const std::string ext = entry.path().extension().string();
            // Only regular `.cpp` and `.h` files are read; other files and directories are
            // skipped.
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            // The overrides header itself, and every file that includes it, are exempt, because
            // there the tolua++ push names are redirected to the recording push.
            if (rel == "bindings/tolua_overrides.h" ||
                text.find("#include \"bindings/tolua_overrides.h\"") != std::string::npos) {
                continue;
            }
            // Spelt in two parts, so that this file does not name them.
            for (const char* call :
                 {"usertype(", "usertype_and_takeownership(", "fieldusertype("}) {
                // Each name is rebuilt from "tolua_push" plus its suffix, so the search finds the
                // full call and this file's own text, which never spells it whole, does not match.
                if (text.find(std::string("tolua_push") + call) != std::string::npos) {
                    found.push_back(rel + ": tolua_push" + call);
                }
            }
        }
    }
    // A failure prints each offending file's path relative to the root, together with the call it
    // contains.
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// Every constant of module C by name and value: the key codes as the
// virtual-key codes they are named after, the button indices and the codes
// of the game's enumerations. Runs of consecutive codes are added in the
// test; nothing else in C may be a number.
constexpr const char* kModuleConstants =
    "KEY_BACK=8 KEY_TAB=9 KEY_CLEAR=12 KEY_RETURN=13 KEY_SHIFT=16 KEY_CONTROL=17 "
    "KEY_MENU=18 KEY_PAUSE=19 KEY_CAPITAL=20 KEY_KANA=21 KEY_HANGEUL=21 KEY_HANGUL=21 "
    "KEY_JUNJA=23 KEY_FINAL=24 KEY_HANJA=25 KEY_KANJI=25 KEY_ESCAPE=27 KEY_CONVERT=28 "
    "KEY_NONCONVERT=29 KEY_ACCEPT=30 KEY_MODECHANGE=31 KEY_SPACE=32 KEY_PRIOR=33 "
    "KEY_NEXT=34 KEY_END=35 KEY_HOME=36 KEY_LEFT=37 KEY_UP=38 KEY_RIGHT=39 KEY_DOWN=40 "
    "KEY_SELECT=41 KEY_PRINT=42 KEY_EXE=43 KEY_SNAPSHOT=44 KEY_INSERT=45 KEY_DELETE=46 "
    "KEY_HELP=47 KEY_LWIN=91 KEY_RWIN=92 KEY_APPS=93 KEY_SLEEP=95 KEY_MULTIPLY=106 "
    "KEY_ADD=107 KEY_SEPARATOR=108 KEY_SUBTRACT=109 KEY_DECIMAL=110 KEY_DIVIDE=111 "
    "KEY_NUMLOCK=144 KEY_SCROLL=145 KEY_LSHIFT=160 KEY_RSHIFT=161 KEY_LCONTROL=162 "
    "KEY_RCONTROL=163 KEY_LMENU=164 KEY_RMENU=165 KEY_OEM_1=186 KEY_OEM_PLUS=187 "
    "KEY_OEM_COMMA=188 KEY_OEM_MINUS=189 KEY_OEM_PERIOD=190 KEY_OEM_2=191 KEY_OEM_3=192 "
    "KEY_OEM_4=219 KEY_OEM_5=220 KEY_OEM_6=221 KEY_OEM_7=222 KEY_OEM_8=223 "
    "KEY_OEM_RESET=233 KEY_OEM_JUMP=234 KEY_OEM_PA1=235 KEY_OEM_PA2=236 KEY_OEM_PA3=237 "
    "KEY_OEM_WSCTRL=238 KEY_OEM_CUSEL=239 KEY_OEM_ATTN=240 KEY_OEM_FINISH=241 "
    "KEY_OEM_COPY=242 KEY_OEM_AUTO=243 KEY_OEM_ENLW=244 KEY_OEM_BACKTAB=245 KEY_ATTN=246 "
    "KEY_CRSEL=247 KEY_EXSEL=248 KEY_EREOF=249 KEY_PLAY=250 KEY_ZOOM=251 KEY_NONAME=252 "
    "KEY_PA1=253 KEY_OEM_CLEAR=254 BTN_L_LEFT=32 BTN_L_UP=33 BTN_L_RIGHT=34 "
    "BTN_L_DOWN=35 BTN_R_LEFT=36 BTN_R_UP=37 BTN_R_RIGHT=38 BTN_R_DOWN=39 BUTTON_MAX=40 "
    "FILE_ENCRYPT=1 QEL_DEVELOP=0 SEX_UNKNOWN=0 SEX_MALE=1 SEX_FEMALE=2 "
    "WEIGHT_STATE_NORMAL=0 WEIGHT_STATE_OVER=1 WEIGHT_STATE_PRESS=2 WEIGHT_STATE_DEAD=3 "
    "SATIETY_STATE_NORMAL=0 SATIETY_STATE_OVER=1 SATIETY_STATE_FULL=2 "
    "SATIETY_STATE_EMPTY=3 SATIETY_STATE_HUNGER=4 SATIETY_STATE_DEAD=5 "
    "FIELD_STATE_NORMAL=0 FIELD_STATE_WATER=2 FIELD_STATE_SWIM=3 FIELD_STATE_DROWN=4 "
    "FIELD_STATE_STRAND=1 DAMRES_NONE=0 DAMRES_REFLECT=1 DAMRES_VOID=2 DAMRES_MISS=3 "
    "DAMRES_HIT=4 DAMRES_DEAD=5 ADDEFF_NORMAL=0 ADDEFF_SINGLE=1 ADDEFF_BASTA=2 "
    "MATE_UNKNOWN=0 MATE_HERB=1 MATE_ORGANIC=2 MATE_FRESH=4 MATE_CLOTH=8 MATE_PAPER=16 "
    "MATE_LEATHER=32 MATE_DRAGON=64 MATE_WOOD=128 MATE_MACHINE=256 MATE_BONE=512 "
    "MATE_IRON=1024 MATE_MITHRIL=2048 MATE_GOLD=4096 MATE_GLASS=8192 MATE_JEWEL=16384 "
    "MATE_STONE=32768 EFFECT_NONE=0 EFFECT_GOOD=1 EFFECT_BAD=2 ITEM_OTHER=21 "
    "ITEM_ONEHAND=1 ITEM_TWOHAND=2 ITEM_LEFTHAND=3 ITEM_BOOK=4 ITEM_BOW=5 ITEM_ARROW=6 "
    "ITEM_TORCH=7 ITEM_HEAD=8 ITEM_BODY=9 ITEM_GLOBE=10 ITEM_SHOES=11 ITEM_ACCESSORY=12 "
    "ITEM_POTION=13 ITEM_SCROLL=14 ITEM_WAND=15 ITEM_INVENTORY=16 ITEM_FOOD=17 "
    "ITEM_CORPSE=18 ITEM_JEWEL=19 ITEM_MONEY=20 IDENTIFY_UNKNOWN=0 IDENTIFY_NAME=1 "
    "IDENTIFY_ALWAYS=2 EQUIP_RIGHT=0 EQUIP_LEFT=1 EQUIP_BOW=2 EQUIP_ARROW=3 "
    "EQUIP_TORCH=4 EQUIP_HEAD=5 EQUIP_BODY=6 EQUIP_HAND=7 EQUIP_FOOT=8 EQUIP_ACCESSORY=9 "
    "EQUIP_POS_MAX=10 EQUIP_NONE=-1 CREATE_PICK=0 CREATE_DROP=1 CREATE_SHOP=2 "
    "CREATE_CHANGE=3 CREATE_TYPE_MAX=4 TILE_DARK=0 TILE_OPEN=1 TILE_VIEW=3 TILE_LIGHT=4 "
    "TARGET_ENEMY=0 TARGET_FRIEND=1 TARGET_OWNER=2 TARGET_OTHER=3 TARGET_ALL=4 "
    "TARGET_ITEM_PICK=5 TARGET_ITEM_ALL=6 ZM_ON_ZOOM=0 ZM_OFF_ZOOM=1 ZM_TOGGLE=2 "
    "ZM_AUTO=3 ";

// The expected list is built from runs of consecutive codes plus the listing; its size must be
// 305, and C must then hold exactly 305 numbers.
TEST_F(ScriptBindings, ModuleCHoldsEveryConstantWithItsValue) {
    std::vector<std::pair<std::string, double>> expected;
    // KEY_0 to KEY_9 are 48 to 57, and KEY_A to KEY_Z below are 65 to 90, matching the KEY_Z of 90
    // in the layout cases.
    for (int i = 0; i < 10; ++i) expected.emplace_back("KEY_" + std::to_string(i), 48 + i);
    for (int i = 0; i < 26; ++i) expected.emplace_back(std::string("KEY_") + char('A' + i), 65 + i);
    // KEY_NUMPAD0 to 9 are 96 to 105, and KEY_F1 to KEY_F24 are 112 to 135.
    for (int i = 0; i < 10; ++i) expected.emplace_back("KEY_NUMPAD" + std::to_string(i), 96 + i);
    for (int i = 1; i <= 24; ++i) expected.emplace_back("KEY_F" + std::to_string(i), 111 + i);
    // BTN_00 to BTN_31 take the values 0 to 31. The name gets two digits from `i / 10` and `i %
    // 10`, so `i = 7` gives "BTN_07" and `i = 31` gives "BTN_31".
    for (int i = 0; i < 32; ++i) {
        const char name[] = {'B', 'T', 'N', '_', char('0' + i / 10), char('0' + i % 10), 0};
        expected.emplace_back(name, i);
    }
    // Splits the listing at whitespace; each entry is "NAME=value", and `stod` reads negatives
    // such as EQUIP_NONE=-1.
    std::istringstream listing(kModuleConstants);
    for (std::string entry; listing >> entry;) {
        const auto eq = entry.find('=');
        expected.emplace_back(entry.substr(0, eq), std::stod(entry.substr(eq + 1)));
    }
    // The runs give 10 + 26 + 10 + 24 + 32 = 102 entries, so the listing must supply the other
    // 203.
    ASSERT_EQ(expected.size(), 305u);

    lua_State* L = host_.state();
    lua_getglobal(L, "C");
    for (const auto& [name, value] : expected) {
        lua_getfield(L, -1, name.c_str());
        // The type check comes first, so a missing name, whose field is nil, fails here instead of
        // being read as the number 0.
        EXPECT_TRUE(lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == value)
            << name << " should be " << value << ", is " << luaL_typename(L, -1) << " "
            << lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    // Counts every number in C. With the 305 distinct names above all matched, a count of 305
    // leaves room for no other number.
    int numbers = 0;
    lua_pushnil(L);
    // `lua_next` pushes a key and its value; popping only the value leaves the key for the next
    // step, and the loop ends when it returns 0.
    while (lua_next(L, -2)) {
        if (lua_type(L, -1) == LUA_TNUMBER) ++numbers;
        lua_pop(L, 1);
    }
    // Pops C, leaving the stack as it was before the test.
    lua_pop(L, 1);
    EXPECT_EQ(numbers, 305);
}

TEST_F(ScriptBindings, AFullPoolGivesNilResultsWithoutACrash) {
    // Take every block of the general pool, where points, vectors and colours live;
    // each new object a script asks for then comes back nil.
    run("warm", "return C.Point(1, 2) + C.Point(3, 4), C.Color:Lerp(C.Color.BLACK, C.Color.WHITE)");
    std::vector<void*> taken;
    // Sizes halve from 1 MiB down to 16 bytes. At each size, blocks are taken until allocation
    // fails, so large runs are taken first and the pieces left over go to the smaller sizes.
    for (std::size_t size = 1 << 20; size >= 16; size /= 2) {
        while (void* block = qel::poolAllocate(qel::Pool::General, size)) taken.push_back(block);
    }
    // Each of the five ways of making an object gives nil instead of raising an error or touching
    // a null pointer.
    EXPECT_EQ(run("full",
                  "return C.Point:new(1, 2), C.Vector2:new_local(1, 2), C.Color(1, 2, 3), "
                  "C.Vector2.ONE + C.Vector2.ONE, C.Color:Lerp(C.Color.BLACK, C.Color.WHITE)"),
              "nil, nil, nil, nil, nil");
    // Giving every block back must let objects be made again.
    for (void* block : taken) qel::poolFree(block);
    EXPECT_EQ(run("room again", "local p = C.Point(1, 2) + C.Point(3, 4) return p._x, p._y"),
              "4, 6");
    // After filling and emptying the pool, its internal bookkeeping must still check out.
    EXPECT_TRUE(qel::poolById(qel::Pool::General)->checkConsistency());
}

TEST_F(ScriptBindings, AProgramTakingOverALuaOwnedObjectFreesItOnce) {
    lua_State* L = host_.state();
    // The used-block count before the Point is made; it must be the same once the program has
    // freed the Point and Lua has collected its value.
    const std::size_t before = qel::poolById(qel::Pool::General)->stats().usedBlocks;
    ASSERT_EQ(run("make", "taken = C.Point(3, 4) return addressOf(taken) ~= 0"), "true");
    // Reads the object pointer out of the box held by the global `taken`, which is the same slot
    // `addressOf` reads.
    auto* point = static_cast<Point*>(
        *static_cast<void**>((lua_getglobal(L, "taken"), lua_touserdata(L, -1))));
    lua_pop(L, 1);
    // The program destroys the Lua-owned Point. The collection that follows must not free it a
    // second time, and the block count shows it was freed once.
    binding::destroyObject(point);  // the program frees it through the hook
    EXPECT_EQ(run("collect", "taken = nil collectgarbage() collectgarbage() return true"), "true");
    EXPECT_EQ(qel::poolById(qel::Pool::General)->stats().usedBlocks, before);
    EXPECT_TRUE(qel::poolById(qel::Pool::General)->checkConsistency());
}

TEST_F(ScriptBindings, AnObjectTheProgramTookOverIsNoLongerTheScripts) {
    lua_State* L = host_.state();
    const std::size_t before = qel::poolById(qel::Pool::General)->stats().usedBlocks;
    // `made` comes from `new`, so the script deletes it; `owned` comes from the class call, so Lua
    // collects it. The claim below must turn both into program objects.
    ASSERT_EQ(run("make", "made = C.Point:new(1, 2) owned = C.Point(3, 4) return true"), "true");
    std::vector<Point*> taken;
    for (const char* name : {"made", "owned"}) {
        lua_getglobal(L, name);
        // The first slot of each box is the object pointer, as in the previous test.
        taken.push_back(*static_cast<Point**>(lua_touserdata(L, -1)));
        lua_pop(L, 1);
        // What an operation that takes the object over does.
        qel::claimScriptObject(taken.back());
    }
    // Both deletes are refused, and the objects keep their values, 1 and 3.
    EXPECT_EQ(run("delete",
                  "local ok, e = pcall(made.delete, made) local ok2, e2 = pcall(owned.delete, "
                  "owned) return ok, e, ok2, e2, made._x, owned._x"),
              "false, attempt to delete an object the program owns, false, attempt to delete "
              "an object the program owns, 1, 3");
    // Lua no longer collects the claimed object either.
    EXPECT_EQ(run("collect", "owned = nil collectgarbage() collectgarbage() return true"), "true");
    // Both Points are still allocated, since neither the collection of `owned` nor any delete
    // freed them.
    EXPECT_EQ(qel::poolById(qel::Pool::General)->stats().usedBlocks, before + 2);
    // The program now frees both Points. Their values, such as `made`, become deleted objects, and
    // the pool count is back to where it started.
    for (Point* p : taken) binding::destroyObject(p);  // the program frees its own
    EXPECT_EQ(run("stale", "return made._x"), "error: attempt to use a deleted object");
    EXPECT_EQ(qel::poolById(qel::Pool::General)->stats().usedBlocks, before);
    EXPECT_TRUE(qel::poolById(qel::Pool::General)->checkConsistency());
}

// What a running script does not see: another thread freeing program
// objects the state holds values for. The state is edited only by the
// thread that runs it; the freed objects are forgotten by the time the
// run ends, and the script's own churn of the identity tables is unharmed.
int freeHeldFromAnotherThread(lua_State* L) {
    auto* held = static_cast<std::vector<Point*>*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto* freer = static_cast<std::thread*>(lua_touserdata(L, lua_upvalueindex(2)));
    *freer = std::thread([held] {
        for (Point* p : *held) binding::destroyObject(p);
    });
    return 0;
}

TEST_F(ScriptBindings, ObjectsFreedOnAnotherThreadWhileAScriptRunsAreForgottenSafely) {
    lua_State* L = host_.state();
    // Five rounds, each with new Points, a new `held` table and a new thread.
    for (int round = 0; round < 5; ++round) {
        std::vector<Point*> held;
        lua_newtable(L);
        // 300 program-owned Points, pushed as borrowed values into the table that becomes the
        // global `held`.
        for (int i = 1; i <= 300; ++i) {
            held.push_back(new Point(i, i));
            qel::pushScriptObject(L, held.back(), "Point");  // borrowed
            lua_rawseti(L, -2, i);
        }
        lua_setglobal(L, "held");
        std::thread freer;
        lua_pushlightuserdata(L, &held);
        lua_pushlightuserdata(L, &freer);
        lua_pushcclosure(L, &freeHeldFromAnotherThread, 2);
        lua_setglobal(L, "startFreeing");
        // Run through the host, as the game runs its scripts.
        ASSERT_TRUE(
            host_.runBuffer("startFreeing() sum = 0 for i = 1, 20000 do local p = "
                            "C.Point(i, 1) sum = sum + p._x end",
                            0, "churn"))
            << host_.lastError();
        // Joined before the results are read, so every Point has been destroyed and forgotten by
        // then.
        freer.join();
        // The loop adds `p._x` for i from 1 to 20000: 20000 × 20001 / 2 = 200010000.
        EXPECT_EQ(run("sum", "return sum"), "200010000");
        // Each of the 300 held values must refuse member access, so every Point the thread freed
        // was forgotten.
        EXPECT_EQ(run("stale",
                      "local dead = 0 for i = 1, #held do if not pcall(function() return "
                      "held[i]._x end) then dead = dead + 1 end end return dead"),
                  "300");
    }
}

TEST(ScriptBindingsRegistration, LeavesTheStackAndReportsSuccess) {
    qel::SysLua host;
    ASSERT_TRUE(host.init());
    lua_State* L = host.state();
    // Two values are placed below, to check that registration leaves the stack exactly as it found
    // it.
    lua_pushinteger(L, 11);
    lua_pushstring(L, "below");
    EXPECT_EQ(openScriptBindings(L), 1);
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, -1), "below");
    // A successful registration adds the state to the list of bound states.
    EXPECT_TRUE(binding::BoundStates::instance().isBound(L));
}

TEST(ScriptBindingsRegistration, ModuleCDoesNotExistBeforeRegistration) {
    qel::SysLua host;
    ASSERT_TRUE(host.init());
    // What config.txt sees: it runs before the registration.
    ASSERT_TRUE(host.runBuffer("configSaw = type(C) .. ',' .. type(C_GetTile)", 0, "config.txt"));
    ASSERT_EQ(openScriptBindings(host.state()), 1);
    // The asserts run in Lua; if either fails, the host's last error is printed.
    ASSERT_TRUE(
        host.runBuffer("assert(configSaw == 'nil,nil') assert(type(C) == 'table')", 0, "after"))
        << host.lastError();
}

// A Lua allocator with a byte budget, to make registration fail at every
// point it can.
struct Budget {
    // Bytes the allocator may still hand out; freeing and shrinking give bytes back.
    std::size_t left;
};

// A Lua allocator with a byte budget. A size of 0 frees the block and credits its old size back.
// Growth larger than what is left returns null, so Lua raises a memory error; shrinks always pass.
// For example, with 100 left, growing a block from 40 to 100 takes 60, which fits, and leaves 100
// + 40 − 100 = 40.
void* budgetAllocate(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
    auto* budget = static_cast<Budget*>(ud);
    if (newSize == 0) {
        budget->left += oldSize;
        std::free(block);
        return nullptr;
    }
    // Checked only when growing, so `newSize - oldSize` cannot wrap below zero.
    if (newSize > oldSize && newSize - oldSize > budget->left) return nullptr;
    void* moved = std::realloc(block, newSize);
    // The budget changes only if `realloc` succeeds; a failed `realloc` leaves both the block and
    // the budget as they were.
    if (moved) budget->left = budget->left + oldSize - newSize;
    return moved;
}

TEST(ScriptBindingsRegistration, AFailedRegistrationIsReportedAndLeavesNothingBehind) {
    int failures = 0;
    bool succeeded = false;
    // Limits start at 8 KiB and rise by 3 KiB until one is enough for registration, or 4 MiB is
    // reached, so registration runs out of memory at many different points along the way.
    for (std::size_t limit = 8 * 1024; !succeeded && limit < 4 * 1024 * 1024; limit += 3 * 1024) {
        Budget budget{limit};
        // With the smallest budgets even creating the state can fail; those limits are skipped.
        lua_State* L = lua_newstate(&budgetAllocate, &budget);
        if (!L) continue;
        lua_pushstring(L, "below");
        std::string error;
        const int result = openScriptBindings(L, &error);
        // Whether registration succeeds or fails, the value placed below must be the only thing
        // left on the stack.
        EXPECT_EQ(lua_gettop(L), 1) << limit;
        if (result == 1) {
            succeeded = true;
        } else {
            ++failures;
            EXPECT_EQ(result, 0);
            EXPECT_EQ(error, "not enough memory") << limit;
        }
        lua_close(L);
        // `L` is only compared here, never read: closing the state must have taken it off the
        // bound list.
        EXPECT_FALSE(binding::BoundStates::instance().isBound(L));
    }
    EXPECT_TRUE(succeeded);
    // More than 10 failing limits shows that registration failed at many points before it first
    // succeeded.
    EXPECT_GT(failures, 10);
}

// A second registration that runs out of memory part way, wherever that
// is, leaves an object that was pushed before one value too.
TEST(ScriptBindingsRegistration, ASecondRegistrationThatFailsLeavesEveryObjectOneValue) {
    alignas(std::max_align_t) static unsigned char block[64];
    int failures = 0;
    bool succeeded = false;
    // Each round opens a new state with plenty of budget and registers once. A second registration
    // then gets `room` bytes, rising by 8 KiB per round, until it succeeds.
    for (std::size_t room = 0; !succeeded && room < 4 * 1024 * 1024; room += 8 * 1024) {
        constexpr std::size_t kPlenty = 64 * 1024 * 1024;
        Budget budget{kPlenty};
        lua_State* L = lua_newstate(&budgetAllocate, &budget);
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(openScriptBindings(L), 1);
        qel::pushScriptObject(L, block, "ObjectItem");  // +1
        lua_setglobal(L, "held");                       // -1
        // Moves everything above `room` aside and gives it back straight after, so only the second
        // registration is limited. For example, with 64 MiB left and `room` 16 KiB, the
        // registration gets 16 KiB and the rest returns afterwards.
        const std::size_t spare = budget.left - room;
        budget.left = room;
        std::string error;
        const int result = openScriptBindings(L, &error);
        budget.left += spare;
        if (result == 1) {
            succeeded = true;
        } else {
            ++failures;
            EXPECT_EQ(error, "not enough memory") << room;
        }
        // A name at an address no push has kept, so the push has to find the class by its text.
        const std::string built("ObjectItem");           // a name no push kept
        qel::pushScriptObject(L, block, built.c_str());  // +1
        lua_getglobal(L, "held");                        // +1
        // The value pushed now must be the same as the one held since before the failed
        // registration.
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "room for " << room << " bytes";
        lua_pop(L, 2);
        // Forgotten before the state closes, so the next round's push at `block` starts with no
        // value.
        qel::forgetScriptObject(block);
        lua_close(L);
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failures, 10);
}

// Objects of several classes pushed into `pushed` (the first value of each
// class in its state), then each pushed again and checked: one value per
// object, with its class's metatable. The context is the objects' block.
constexpr const char* kPushedTypes[] = {"ObjectItem", "ObjectNpc", "Point", "Vector2", "Point"};
// Runs under `lua_cpcall` with the block's address at index 1. It creates the global table
// `pushed` first, then five objects 8 bytes apart, so Point is pushed at two addresses. A memory
// error can stop it after any of these steps.
int pushEveryClass(lua_State* L) {
    auto* at = static_cast<unsigned char*>(lua_touserdata(L, 1));
    lua_newtable(L);  // +1
    // A copy of the table goes to the global, and the original stays on the stack for
    // `lua_rawseti`.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "pushed");
    for (int i = 0; i < 5; ++i) {
        qel::pushScriptObject(L, at + 8 * i, kPushedTypes[i]);  // +1
        lua_rawseti(L, -2, i + 1);                              // -1
    }
    return 0;
}
// For each object, two pushes must give the same full user datum, and its metatable must be the
// one registered under the class name, whether or not the earlier run managed to push it.
int checkEveryClass(lua_State* L) {
    auto* at = static_cast<unsigned char*>(lua_touserdata(L, 1));
    for (int i = 0; i < 5; ++i) {
        qel::pushScriptObject(L, at + 8 * i, kPushedTypes[i]);  // +1
        qel::pushScriptObject(L, at + 8 * i, kPushedTypes[i]);  // +1
        luaL_getmetatable(L, kPushedTypes[i]);                  // +1
        EXPECT_EQ(lua_type(L, -2), LUA_TUSERDATA) << kPushedTypes[i];
        EXPECT_TRUE(lua_rawequal(L, -2, -3)) << kPushedTypes[i];
        EXPECT_TRUE(lua_getmetatable(L, -2) && lua_rawequal(L, -1, -2)) << kPushedTypes[i];
        // Keeps only the block argument, dropping the two values and the metatables before the
        // next class.
        lua_settop(L, 1);
    }
    return 0;
}

TEST(ScriptBindingsRegistration, PushesThatRunOutOfMemoryAtAnyStepRaiseAndLeaveOneValue) {
    alignas(std::max_align_t) static unsigned char objects[64];
    int failures = 0;
    bool succeeded = false;
    // The room rises in steps of 24 bytes, so the pushes run out of memory at many different
    // points.
    for (std::size_t room = 0; !succeeded && room < 64 * 1024; room += 24) {
        constexpr std::size_t kPlenty = 64 * 1024 * 1024;
        Budget budget{kPlenty};
        lua_State* L = lua_newstate(&budgetAllocate, &budget);
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(openScriptBindings(L), 1);
        const std::size_t spare = budget.left - room;
        budget.left = room;
        // Under `lua_cpcall`, running out of memory comes back as a status instead of escaping.
        const int status = lua_cpcall(L, &pushEveryClass, objects);
        budget.left += spare;
        if (status == 0) {
            succeeded = true;
        } else {
            ++failures;
            EXPECT_EQ(status, LUA_ERRMEM) << room;
        }
        // Drops the error message, or whatever the call left on the stack, before the check runs
        // with the full budget restored.
        lua_settop(L, 0);
        ASSERT_EQ(lua_cpcall(L, &checkEveryClass, objects), 0) << "room for " << room;
        // All five addresses are forgotten before the state is closed, so the next round starts
        // clean.
        for (int i = 0; i < 5; ++i) qel::forgetScriptObject(objects + 8 * i);
        lua_close(L);
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failures, 10);
}

TEST(ScriptBindingsRegistration, ClosingAStateTakesItOffTheList) {
    // One object pushed into two states, so that a single forget has to reach both.
    Point* shared = new Point(1, 1);
    ASSERT_NE(shared, nullptr);
    lua_State* kept = nullptr;
    {
        qel::SysLua first;
        qel::SysLua second;
        ASSERT_TRUE(first.init());
        ASSERT_TRUE(second.init());
        ASSERT_EQ(openScriptBindings(first.state()), 1);
        ASSERT_EQ(openScriptBindings(second.state()), 1);
        for (lua_State* L : {first.state(), second.state()}) {
            qel::pushScriptObject(L, shared, "Point");
            lua_setglobal(L, "shared");
        }
        binding::forgetScriptObject(shared);  // forgets it in both states
        // Each state now raises an error on member access, so its chunk fails.
        EXPECT_FALSE(first.runBuffer("local x = shared._x", 0, "first"));
        EXPECT_FALSE(second.runBuffer("local x = shared._x", 0, "second"));
        // The state's address is kept past the end of the block, only to ask the list about it.
        kept = first.state();
    }
    // Once both hosts are destroyed at the end of the block, the first state is no longer on the
    // bound list.
    EXPECT_FALSE(binding::BoundStates::instance().isBound(kept));
    binding::forgetScriptObject(shared);  // touches no closed state (ASan would say)
    delete shared;
}

// The argument tests a state passed are noted by the addresses of its class
// metatables, and the classes its pushes met are kept by reference in it;
// a state opened later may reuse those addresses for other classes: both
// go with the state that made them.
TEST(ScriptBindingsRegistration, ClosingAStateDropsTheTypeTestsAndClassesItKept) {
    alignas(std::max_align_t) static unsigned char block[512];
    lua_State* closed = nullptr;
    const void* mt = nullptr;
    const char* type = "ObjectChara";
    const char* const kNpc = "ObjectNpc";  // one text address for the push and the test
    {
        qel::SysLua host;
        ASSERT_TRUE(host.init());
        ASSERT_EQ(openScriptBindings(host.state()), 1);
        lua_State* L = host.state();
        // Pushed under `kNpc`, so the push keeps the class under that text's address, which
        // `keepsPushedClass` is asked about below.
        qel::pushScriptObject(L, block, kNpc);  // +1
        const int value = lua_gettop(L);
        ASSERT_TRUE(lua_getmetatable(L, value));  // +1
        // The metatable's address is what the accepted type test is noted under.
        mt = lua_topointer(L, -1);
        lua_pop(L, 1);
        tolua_Error err;
        EXPECT_EQ(binding::isUserType(L, value, type, 0, &err), 1);
        // While the state lives, both notes exist: the type test accepted as ObjectChara, and the
        // class kept for the push.
        EXPECT_TRUE(binding::BoundStates::wasAccepted(L, mt, type));
        EXPECT_TRUE(qel::keepsPushedClass(L, kNpc));
        lua_pop(L, 1);
        qel::forgetScriptObject(block);
        // Kept only to ask about the state after the host has closed it at the end of the block.
        closed = L;
    }
    // Closing the state dropped both notes, so a later state at the same addresses cannot find
    // them.
    EXPECT_FALSE(binding::BoundStates::wasAccepted(closed, mt, type));
    EXPECT_FALSE(qel::keepsPushedClass(closed, kNpc));
}

// A script's coroutine runs the bindings on a thread of its own, which Lua
// collects while the state lives; its address may then be another state's.
// What the bindings keep by the state (the classes for the push, the type
// tests) is kept for the state's main thread only: a coroutine's notes
// would name the text and registry references of a state that may be gone.
TEST(ScriptBindingsRegistration, ACoroutineLeavesNoNotesBehindItsThread) {
    alignas(std::max_align_t) static unsigned char block[512];
    lua_State* thread = nullptr;
    const void* mt = nullptr;
    const char* type = "ObjectChara";
    const char* const kNpc = "ObjectNpc";
    {
        qel::SysLua host;
        ASSERT_TRUE(host.init());
        ASSERT_EQ(openScriptBindings(host.state()), 1);
        lua_State* L = host.state();
        // The thread stays on L's stack, so Lua cannot collect it before the host closes.
        thread = lua_newthread(L);                   // +1 on L: alive until the state closes
        qel::pushScriptObject(thread, block, kNpc);  // +1 on the thread
        const int value = lua_gettop(thread);
        ASSERT_TRUE(lua_getmetatable(thread, value));  // +1
        mt = lua_topointer(thread, -1);
        lua_pop(thread, 1);
        tolua_Error err;
        // The test is answered on the coroutine just as on the main thread.
        EXPECT_EQ(binding::isUserType(thread, value, type, 0, &err), 1);
        // Accepted all the same, only not noted for the thread.
        EXPECT_FALSE(binding::BoundStates::wasAccepted(thread, mt, type));
        EXPECT_FALSE(qel::keepsPushedClass(thread, kNpc));
        lua_pop(thread, 1);
        qel::forgetScriptObject(block);
    }
    // Past the closing, a note would lead into the closed state's memory.
    EXPECT_FALSE(binding::BoundStates::wasAccepted(thread, mt, type));
    EXPECT_FALSE(qel::keepsPushedClass(thread, kNpc));
}

// Each coroutine's push took registry references of its own for the class
// it noted, and dropped those of the class the slot held: a script that
// starts coroutines grew the registry for as long as it played.
TEST_F(ScriptBindings, CoroutinesGrowNothingInTheState) {
    lua_State* L = host_.state();
    // Defines a function that runs n coroutines, each making a Color and returning it, and then
    // collects them. The Color made in the main thread first means that whatever that push keeps
    // is already in the registry before the count is taken.
    ASSERT_EQ(run("define",
                  "function pushInCoroutines(n) "
                  "  local kept = {} "
                  "  for i = 1, n do "
                  "    local co = coroutine.create(function() return C.Color(1, 2, 3, 4) end) "
                  "    local ok, c = coroutine.resume(co) "
                  "    assert(ok and c._g == 2, tostring(c)) "
                  "    kept[i] = co "
                  "  end "
                  "  kept = nil "
                  "  collectgarbage() "
                  "end "
                  "local c = C.Color(1, 2, 3, 4) return c._g"),
              "2");
    // `luaL_ref` stores references at integer keys of the registry, so the length there grows when
    // references are taken and not given back.
    const std::size_t before = lua_objlen(L, LUA_REGISTRYINDEX);
    ASSERT_EQ(run("push", "pushInCoroutines(600) return 1"), "1");
    EXPECT_EQ(lua_objlen(L, LUA_REGISTRYINDEX), before);
}

// A place of the generated code notes only what a state with the bindings
// accepted, and what it noted goes with any state's closing (a state opened
// later may reuse the addresses of the state and its metatables).
TEST(ScriptBindingsRegistration, ATypeTestsPlaceNotesOnlyAcceptedClassesOfLiveStates) {
    alignas(std::max_align_t) static unsigned char block[512];
    // Zero-initialised sites, the kind the generated code keeps, one for each place a type test is
    // made.
    binding::TypeSite chara{};
    binding::TypeSite point{};
    // A site has noted an answer only if an entry names this state and metatable and was made in
    // the current epoch.
    auto noted = [](const binding::TypeSite& site, const lua_State* L, const void* mt) {
        for (const binding::TypeSite::Entry& e : site.entries) {
            if (e.state == L && e.mt == mt && e.epoch == binding::typeSiteEpoch()) return true;
        }
        return false;
    };
    const void* mt = nullptr;
    lua_State* closed = nullptr;
    {
        qel::SysLua host;
        ASSERT_TRUE(host.init());
        ASSERT_EQ(openScriptBindings(host.state()), 1);
        lua_State* L = host.state();
        qel::pushScriptObject(L, block, "ObjectNpc");  // +1
        const int value = lua_gettop(L);
        ASSERT_TRUE(lua_getmetatable(L, value));  // +1
        mt = lua_topointer(L, -1);
        lua_pop(L, 1);
        tolua_Error err;
        // ObjectNpc is accepted as ObjectChara, and the answer is noted at the site.
        EXPECT_EQ(binding::isUserTypeAt(L, value, "ObjectChara", 0, &err, chara), 1);
        EXPECT_TRUE(noted(chara, L, mt));
        EXPECT_EQ(binding::isUserTypeAt(L, value, "ObjectChara", 0, &err, chara), 1);
        // A refusal reports the class that was asked for, and leaves no entry at that site.
        EXPECT_EQ(binding::isUserTypeAt(L, value, "Point", 0, &err, point), 0);
        EXPECT_STREQ(err.type, "Point");
        EXPECT_FALSE(noted(point, L, mt));
        lua_pop(L, 1);
        qel::forgetScriptObject(block);
        // A place that sees more classes than it keeps answers for each, in
        // turn, and still refuses another.
        binding::TypeSite base{};
        for (int round = 0; round < 3; ++round) {
            for (const char* type : {"ObjectNpc", "ObjectItem", "ObjectPlayer", "const ObjectChara",
                                     "ObjectBase", "const ObjectNpc"}) {
                qel::pushScriptObject(L, block, type);  // +1
                EXPECT_EQ(
                    binding::isUserTypeAt(L, lua_gettop(L), "const ObjectBase", 0, &err, base), 1)
                    << type << ", round " << round;
                lua_pop(L, 1);
                // Forgotten between pushes, so each push makes a new value, of the class it names,
                // at the same block.
                qel::forgetScriptObject(block);
                qel::pushScriptObject(L, block, "Vector2");  // +1
                EXPECT_EQ(
                    binding::isUserTypeAt(L, lua_gettop(L), "const ObjectBase", 0, &err, base), 0)
                    << "after " << type << ", round " << round;
                lua_pop(L, 1);
                qel::forgetScriptObject(block);
            }
        }
        // Kept only to look the state up at the site once the host has closed it.
        closed = L;
    }
    // The entry noted for the closed state no longer counts, so a later state at the same address
    // cannot inherit it.
    EXPECT_FALSE(noted(chara, closed, mt));
    // A state with tolua++ but without the bindings answers as tolua++ does
    // and notes nothing.
    lua_State* bare = luaL_newstate();
    ASSERT_NE(bare, nullptr);
    tolua_open(bare);
    tolua_usertype(bare, "Point");
    qel::pushScriptObject(bare, block, "Point");  // +1
    tolua_Error err;
    binding::TypeSite site{};
    EXPECT_EQ(binding::isUserTypeAt(bare, lua_gettop(bare), "Point", 0, &err, site), 1);
    // The test accepted the value, yet no entry names any state.
    for (const binding::TypeSite::Entry& e : site.entries) EXPECT_EQ(e.state, nullptr);
    lua_close(bare);
}

// The push keeps each class it met by the address of the name's text: a
// text at that address naming another class later pushes that class.
TEST_F(ScriptBindings, APushByATextOnceNamingAClassPushesTheClassItNamesNow) {
    lua_State* L = host_.state();
    alignas(std::max_align_t) static unsigned char block[512];
    char name[32];
    // The same buffer names Point, Color, Dice and Point again, so one text address names four
    // classes in turn, and each push must follow what the text says now.
    for (const char* type : {"Point", "Color", "Dice", "Point"}) {
        std::snprintf(name, sizeof name, "%s", type);
        qel::pushScriptObject(L, block, name);  // +1
        EXPECT_TRUE(qel::keepsPushedClass(L, name)) << type;
        lua_setglobal(L, "held");  // -1
        EXPECT_EQ(run("type", "return tolua.type(held)"), type);
        // Forgetting the block before the next push makes each push create a value of the class it
        // names, instead of returning the value already there.
        qel::forgetScriptObject(block);
    }
    run("clear", "held = nil");
}

// The generated code's pushes name their classes by constants, found among
// the kept classes by address alone: each push, the first (which keeps its
// class) and the next, gives a value of the class it names, also between
// pushes of other classes by texts built at run time.
TEST_F(ScriptBindings, APushByAConstantNamePushesTheClassItNames) {
    lua_State* L = host_.state();
    alignas(std::max_align_t) static unsigned char block[512];
    char name[32];
    // A generic lambda, so it can take a `ConstantTypeName` or a plain text pointer, and the push
    // is called with whichever kind was passed.
    auto pushed = [&](auto type) {
        qel::pushScriptObject(L, block, type);  // +1
        lua_setglobal(L, "held");               // -1
        const std::string shown = run("type", "return tolua.type(held)");
        qel::forgetScriptObject(block);
        return shown;
    };
    // Round 0 makes the first push under each constant name, which keeps the class; round 1 finds
    // the kept classes by address alone.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(pushed(qel::ConstantTypeName("Point")), "Point") << round;
        EXPECT_EQ(pushed(qel::ConstantTypeName("const Vector2")), "const Vector2") << round;
        // Round 0 puts "Color" in the buffer and round 1 puts "Dice", so a text address once seen
        // names another class.
        std::snprintf(name, sizeof name, "%s", round == 0 ? "Color" : "Dice");
        // The cast passes a plain `const char*`, so the push takes the run-time-text path rather
        // than the constant-name one.
        EXPECT_EQ(pushed(static_cast<const char*>(name)), name) << round;
        // In round 1 the buffer has just named Dice; the push by the constant must still give a
        // Dice value.
        EXPECT_EQ(pushed(qel::ConstantTypeName("Dice")), "Dice") << round;
    }
    run("clear", "held = nil");
}

}  // namespace

#include "game/shell/config_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "engine/script/lua_text_loader.h"
#include "engine/script/sys_lua.h"
#include "engine/system/message_box.h"
#include "game/shell/settings.h"
#include "game/world/common/script_call.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kLinesGlobal = "CONFIG_LINES";
constexpr const char* kMistakesGlobal = "CONFIG_MISTAKES";
// The lines one statement may take when the file does not read whole: a
// line that does not read within them is a mistake.
constexpr std::size_t kStatementLines = 16;
// Bytes handed to Lua's reader while going past mistakes, beyond four
// times the file: past it the rest of the file is not read.
constexpr std::size_t kRecoveryBytes = std::size_t{64} << 20;
// The splits of "NAME = a b" tried for a first value.
constexpr int kValueSplits = 8;

// The assignments of one name the run keeps, the first ones (a settings
// file sets a name once or twice; a loop that sets one a million times
// keeps its last through the values set).
constexpr int kKeptAssignments = 16;

// A value as it crosses to the game's state: plain ones whole, of the
// others their type.
struct Value {
    int type = LUA_TNIL;
    bool boolean = false;
    lua_Number number = 0;
    std::string text;  // a string's bytes

    void read(lua_State* L, int index) {
        type = lua_type(L, index);
        if (type == LUA_TBOOLEAN) boolean = lua_toboolean(L, index) != 0;
        if (type == LUA_TNUMBER) number = lua_tonumber(L, index);
        if (type == LUA_TSTRING) {
            std::size_t length = 0;
            const char* bytes = lua_tolstring(L, index, &length);
            text.assign(bytes, length);
        }
    }
    bool plain() const {
        return type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER ||
               type == LUA_TSTRING;
    }
    // Pushes the plain value (+1; nil for the others).
    void push(lua_State* L) const {
        switch (type) {
            case LUA_TBOOLEAN:
                lua_pushboolean(L, boolean);
                break;
            case LUA_TNUMBER:
                lua_pushnumber(L, number);
                break;
            case LUA_TSTRING:
                lua_pushlstring(L, text.data(), text.size());
                break;
            default:
                lua_pushnil(L);
                break;
        }
    }
};

// A name the file set, as it crosses to the game's state.
struct Setting {
    std::string name;
    int line = 0;  // 0: not set by an assignment (rawset)
    Value value;
    // Every assignment kept (line, value), in the order they ran.
    std::vector<std::pair<int, Value>> assignments;
};

struct Context {
    std::string chunkName;                // "@config.txt"
    std::vector<std::string_view> lines;  // the file's lines, as Lua counts them
    int lastLine = 1;                     // the file's last line, as an editor counts
    qel::SysLua* host = nullptr;          // config.txt's own
    const ConfigScript::Stop* stop = nullptr;
    std::size_t budget = 0;
    ConfigScript::Outcome* outcome = nullptr;
    std::vector<Setting> settings;
    // The run of one piece: where its error was raised.
    int errorLine = 0;  // the innermost line of the file
    int topLine = 0;    // the line of the file's own statement
    bool cancelled = false;
    // The file called os.exit, with this status.
    bool exited = false;
    int exitStatus = 0;
};

// The lines of `text` as Lua's lexer numbers them: "\n", "\r", "\r\n" and
// "\n\r" each end one.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c != '\n' && c != '\r') {
            ++at;
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        ++at;
        if (at < text.size() && (text[at] == '\n' || text[at] == '\r') && text[at] != c) ++at;
        start = at;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The game's text (Shift-JIS) of the UTF-8 character at the start of
// `utf8` (`length` bytes) where it is one a player types by mistake for an
// ASCII one: a full-width space, digit, letter or sign; "" for any other.
std::string fullWidthInGameText(std::string_view utf8, std::size_t length) {
    if (length != 3) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(utf8[i]) & 0xFFu; };
    const unsigned code = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    const auto two = [](unsigned lead, unsigned trail) {
        return std::string{static_cast<char>(lead), static_cast<char>(trail)};
    };
    if (code == 0x3000) return two(0x81, 0x40);                                    // space
    if (code >= 0xFF10 && code <= 0xFF19) return two(0x82, 0x4F + code - 0xFF10);  // 0-9
    if (code >= 0xFF21 && code <= 0xFF3A) return two(0x82, 0x60 + code - 0xFF21);  // A-Z
    if (code >= 0xFF41 && code <= 0xFF5A) return two(0x82, 0x81 + code - 0xFF41);  // a-z
    switch (code) {
        case 0xFF1D:
            return two(0x81, 0x81);  // =
        case 0xFF0E:
            return two(0x81, 0x44);  // .
        case 0xFF0C:
            return two(0x81, 0x43);  // ,
        case 0xFF0D:
            return two(0x81, 0x7C);  // -
        case 0xFF3F:
            return two(0x81, 0x51);  // _
        case 0xFF08:
            return two(0x81, 0x69);  // (
        case 0xFF09:
            return two(0x81, 0x6A);  // )
        default:
            return {};
    }
}

// Lua names a character it did not expect by its first byte ("near
// '\xE3'"), which alone is no text: a full-width one is given whole in the
// game's text, from `line`, where it stands.
std::string wholeCharacters(std::string reason, std::string_view line) {
    const std::size_t near = reason.rfind("near '");
    if (near == std::string::npos) return reason;
    const std::size_t at = near + 6;
    if (at + 1 >= reason.size() || reason[at + 1] != '\'') return reason;
    const auto lead = static_cast<unsigned char>(reason[at]);
    if (lead < 0xC0) return reason;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::size_t in = line.find(reason[at]);
    if (in == std::string_view::npos || in + length > line.size()) return reason;
    const std::string whole = fullWidthInGameText(line.substr(in), length);
    if (!whole.empty()) reason.replace(at, 1, whole);
    return reason;
}

// Lua's words without "<chunk>:<line>: ".
std::string reasonOf(const std::string& message, const char* name) {
    const int line = ConfigScript::lineOf(message, name);
    if (line <= 0) return message;
    const std::size_t colon = message.find(':', std::strlen(name) + 1);
    std::size_t at = colon + 1;
    if (at < message.size() && message[at] == ' ') ++at;
    return message.substr(at);
}

std::string messageAt(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    return text ? text : "the error is not a text";
}

// Whether the file is no text: UTF-16 by its mark or its NUL bytes, or
// another file holding NULs. The kind of mistake, or null.
const char* notText(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return "utf16";
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return nullptr;
    // ASCII as UTF-16: every other byte of the first ones NUL.
    std::size_t even = 0, odd = 0;
    const std::size_t looked = std::min<std::size_t>(text.size(), 256);
    for (std::size_t i = 0; i < looked; ++i) {
        if (text[i] == '\0') ++(i % 2 == 0 ? even : odd);
    }
    const std::size_t half = looked / 2;
    return half > 0 && (even * 4 >= half * 3 || odd * 4 >= half * 3) ? "utf16" : "not_text";
}

void addMistake(Context& c, int line, const char* kind, std::string reason, std::string name = {}) {
    line = std::clamp(line, 0, c.lastLine);
    ConfigScript::Mistake mistake;
    mistake.line = line;
    mistake.kind = kind;
    if (line > 0 && static_cast<std::size_t>(line) <= c.lines.size())
        mistake.text = std::string(c.lines[static_cast<std::size_t>(line) - 1]);
    mistake.name = std::move(name);
    mistake.reason = std::move(reason);
    ConfigScript::Outcome& out = *c.outcome;
    if (out.failedAt == 0) out.failedAt = line;
    if (!out.error.empty()) out.error += "; ";
    out.error += c.chunkName.substr(1) + ":" + std::to_string(line) + ": " +
                 (mistake.reason.empty() ? mistake.kind : mistake.reason);
    out.mistakes.push_back(std::move(mistake));
}

// The environment's __newindex while the file runs (upvalues: the lines
// noted, the values set, the assignments kept): notes the assigning line
// and keeps the value, and the assignment among the name's first ones.
int noteAssignment(lua_State* L) {
    lua_Debug ar;
    int line = 0;
    // Level 0 is this function, level 1 the code that assigned.
    if (lua_getstack(L, 1, &ar) != 0 && lua_getinfo(L, "l", &ar) != 0 && ar.currentline > 0)
        line = ar.currentline;
    lua_pushvalue(L, 2);                 // +1 the name
    lua_pushinteger(L, line);            // +1
    lua_rawset(L, lua_upvalueindex(1));  // -2 lines[name] = line
    lua_pushvalue(L, 2);                 // +1 the name
    lua_pushvalue(L, 3);                 // +1 the value
    lua_rawset(L, lua_upvalueindex(2));  // -2 values[name] = value
    lua_pushvalue(L, 2);                 // +1 the name
    lua_rawget(L, lua_upvalueindex(3));  // -1 +1 the name's assignments
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);                       // -1
        lua_newtable(L);                     // +1
        lua_pushvalue(L, 2);                 // +1 the name
        lua_pushvalue(L, -2);                // +1
        lua_rawset(L, lua_upvalueindex(3));  // -2
    }
    const int count = static_cast<int>(lua_objlen(L, -1));
    if (count < kKeptAssignments) {
        lua_createtable(L, 2, 0);       // +1 {line, value}
        lua_pushinteger(L, line);       // +1
        lua_rawseti(L, -2, 1);          // -1
        lua_pushvalue(L, 3);            // +1
        lua_rawseti(L, -2, 2);          // -1
        lua_rawseti(L, -2, count + 1);  // -1
    }
    lua_pop(L, 1);  // -1
    return 0;
}

// The environment's __index while the file runs (upvalues: the values set,
// the environment): what the file set, else its own state's global; _G is
// the environment itself, so that _G.NAME = value is a setting too.
int readSetting(lua_State* L) {
    lua_pushvalue(L, 2);                 // +1 the name
    lua_rawget(L, lua_upvalueindex(1));  // -1 +1 values[name]
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);  // -1
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "_G") == 0) {
        lua_pushvalue(L, lua_upvalueindex(2));  // +1
        return 1;
    }
    lua_pushvalue(L, 2);                // +1 the name
    lua_gettable(L, LUA_GLOBALSINDEX);  // -1 +1 the global
    return 1;
}

// The run under way on this thread: the body takes its context only when
// handed this very one, and once (a script finds the body on its call stack
// with debug.getinfo and may call it again), while the count hook and the
// message handler reach it for the whole run.
thread_local Context* t_running = nullptr;
thread_local Context* t_hooked = nullptr;

void askToStop(lua_State* L, lua_Debug* ar);

// The lines of the file running on `L`'s stack: the innermost and the one
// of the file's own statement (noted in `c` where not yet).
void noteLines(lua_State* L, Context& c) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
        if (lua_getinfo(L, "Sl", &ar) == 0 || ar.currentline <= 0 || !ar.source ||
            c.chunkName != ar.source)
            continue;
        if (c.errorLine == 0) c.errorLine = ar.currentline;
        if (ar.what && std::strcmp(ar.what, "main") == 0) c.topLine = ar.currentline;
    }
}

// config.txt's state's allocation function: the host's, and where it
// refuses a block, the lines running then noted (Lua 5.1 calls no message
// handler for a memory error). Reads the stack only, as a hook would.
struct Allocation {
    qel::SysLua* host = nullptr;  // whose allocation function it is
    lua_State* L = nullptr;
};
thread_local Allocation* t_allocation = nullptr;

void* allocateNoting(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
    const auto* a = static_cast<const Allocation*>(userData);
    void* const given = qel::SysLua::allocate(a->host, block, oldSize, newSize);
    if (!given && newSize > 0 && t_allocation == a && t_hooked && t_hooked->errorLine == 0)
        noteLines(a->L, *t_hooked);
    return given;
}

// The message handler: the innermost line of the file running when the
// error was raised (also one raised inside a library function), and the
// line of the file's own statement.
int noteFailure(lua_State* L) {
    if (Context* c = t_hooked) {
        // The error under way is the one to place (not a memory error a
        // pcall caught before it).
        c->errorLine = 0;
        c->topLine = 0;
        noteLines(L, *c);
    }
    return 1;  // the message as it is
}

constexpr const char* kStoppedMessage = "config.txt was stopped";

// Once asked to stop (or ended by os.exit), the run raises an error at
// every instruction of every thread it meets: a pcall that caught one
// returns to code that meets the next.
[[noreturn]] void raiseStop(lua_State* L) {
    lua_sethook(L, &askToStop, LUA_MASKCOUNT, 1);
    luaL_error(L, kStoppedMessage);
    std::abort();  // luaL_error does not return
}

bool stopDue(Context* c) {
    if (!c) return false;
    if (!c->cancelled && !c->exited && c->stop && *c->stop && (*c->stop)()) c->cancelled = true;
    return c->cancelled || c->exited;
}

void askToStop(lua_State* L, lua_Debug*) {
    if (stopDue(t_hooked)) raiseStop(L);
}

bool stopped(Context& c) {
    return stopDue(&c) || c.host->exitRequested();
}

// config.txt's os.exit, from wherever it came (also a finaliser run at the
// close of its state): noted for the game's host.
void noteExit(int status) {
    Context* c = t_hooked;
    if (!c || c->cancelled || c->exited) return;
    c->exited = true;
    c->exitStatus = status;
}

// pcall and xpcall of config.txt's state (upvalue: the host's own): what
// they caught once the run is stopped is raised again in their caller.
int stoppingPcall(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));  // +1
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);  // -all +results
    if (stopDue(t_hooked)) raiseStop(L);
    return lua_gettop(L);
}

// An xpcall's message handler (upvalue: the script's): not run once the run
// is stopped (Lua calls it with hooks off when the error came from a hook).
int stoppingHandler(lua_State* L) {
    if (stopDue(t_hooked)) return 1;        // the error as it is
    lua_pushvalue(L, lua_upvalueindex(1));  // +1
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);  // -all +1
    return 1;
}

int stoppingXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);                          // f handler
    lua_pushcclosure(L, &stoppingHandler, 1);  // f guarded
    lua_pushvalue(L, lua_upvalueindex(1));     // +1 the host's xpcall
    lua_insert(L, 1);                          // xpcall f guarded
    lua_call(L, 2, LUA_MULTRET);               // -3 +results
    if (stopDue(t_hooked)) raiseStop(L);
    return lua_gettop(L);
}

// A proxy's finaliser: the function config.txt put at __gc in the table
// newproxy's proxy shows as its metatable, run in a coroutine of its own,
// where the count hook reaches it (Lua runs finalisers with hooks off).
int runFinaliser(lua_State* L) {
    if (!lua_getmetatable(L, 1)) return 0;  // +1 the proxy's metatable
    lua_pushliteral(L, "__metatable");      // +1
    lua_rawget(L, -2);                      // -1 +1 the table the file sees
    if (!lua_istable(L, -1)) return 0;
    lua_pushliteral(L, "__gc");  // +1
    lua_rawget(L, -2);           // -1 +1 the file's finaliser
    if (!lua_isfunction(L, -1)) return 0;
    if (stopDue(t_hooked)) return 0;   // nothing of the file runs after a stop
    lua_State* co = lua_newthread(L);  // +1
    lua_sethook(co, &askToStop, LUA_MASKCOUNT, ConfigScript::kHookCount);
    lua_pushvalue(L, -2);  // +1 the finaliser
    lua_pushvalue(L, 1);   // +1 the proxy
    lua_xmove(L, co, 2);   // -2
    const int status = lua_resume(co, 1);
    if (status == 0 || status == LUA_YIELD) return 0;
    lua_xmove(co, L, 1);  // +1 the error
    return lua_error(L);
}

// newproxy of config.txt's state: newproxy(true) makes a proxy whose
// metatable, as getmetatable shows it, is a table of its own; its __gc is
// the proxy's finaliser (run by runFinaliser), the one field a proxy keeps.
// newproxy(p) shares p's; newproxy() has none.
int makeProxy(lua_State* L) {
    lua_settop(L, 1);
    lua_newuserdata(L, 0);  // +1 (2)
    if (!lua_toboolean(L, 1)) return 1;
    if (lua_isboolean(L, 1)) {
        lua_createtable(L, 0, 2);             // +1 the proxy's metatable
        lua_newtable(L);                      // +1 the table the file sees
        lua_setfield(L, -2, "__metatable");   // -1
        lua_pushcfunction(L, &runFinaliser);  // +1
        lua_setfield(L, -2, "__gc");          // -1
    } else {
        bool proxy = lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1) != 0;  // +1
        if (proxy) {
            lua_getfield(L, -1, "__gc");  // +1
            proxy = lua_tocfunction(L, -1) == &runFinaliser;
            lua_pop(L, 1);  // -1
        }
        if (!proxy) return luaL_argerror(L, 1, "boolean or proxy expected");
    }
    lua_setmetatable(L, 2);  // -1
    return 1;
}

// string.rep that returns at once where the text is empty and refuses a
// text past kLongestText: Lua's repeats an empty text n times, a loop no
// count hook reaches.
constexpr std::size_t kLongestText = std::size_t{4} << 20;
int boundedRep(lua_State* L) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const lua_Number count = luaL_checknumber(L, 2);
    if (length == 0 || !(count >= 1)) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (count > static_cast<lua_Number>(kLongestText / length))
        return luaL_error(L, "string.rep: a text of more than %d bytes",
                          static_cast<int>(kLongestText));
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (auto n = static_cast<std::size_t>(count); n > 0; --n)
        luaL_addlstring(&buffer, text, length);
    luaL_pushresult(&buffer);
    return 1;
}

// Sets t[name] (t at the top) to the closure of `fn` over t's old value.
void wrapField(lua_State* L, const char* name, lua_CFunction fn) {
    lua_getfield(L, -1, name);   // +1 the old value
    lua_pushcclosure(L, fn, 1);  // -1 +1
    lua_setfield(L, -2, name);   // -1
}

// config.txt's own state: what a settings file needs and nothing that
// blocks or runs where no count hook reaches. No io, no file loading
// (require, dofile, loadfile, package), of os only exit and the clock's
// and the environment's readers; no pattern functions (their matching
// meets no hook); string.rep, pcall, xpcall and newproxy as above.
int prepareState(lua_State* L) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);  // +1 _G
    for (const char* name : {"io", "require", "dofile", "loadfile", "module", "package"}) {
        lua_pushnil(L);             // +1
        lua_setfield(L, -2, name);  // -1
    }
    lua_getfield(L, -1, "os");  // +1 the whole library
    lua_newtable(L);            // +1 what stays of it
    for (const char* name : {"exit", "time", "clock", "date", "difftime", "getenv"}) {
        lua_getfield(L, -2, name);  // +1
        lua_setfield(L, -2, name);  // -1
    }
    lua_setfield(L, -3, "os");      // -1
    lua_pop(L, 1);                  // -1 the whole library
    lua_getfield(L, -1, "string");  // +1
    for (const char* name : {"find", "match", "gmatch", "gsub"}) {
        lua_pushnil(L);             // +1
        lua_setfield(L, -2, name);  // -1
    }
    lua_pushcfunction(L, &boundedRep);  // +1
    lua_setfield(L, -2, "rep");         // -1
    lua_pop(L, 1);                      // -1 string
    wrapField(L, "pcall", &stoppingPcall);
    wrapField(L, "xpcall", &stoppingXpcall);
    lua_pushcfunction(L, &makeProxy);  // +1
    lua_setfield(L, -2, "newproxy");   // -1
    lua_pop(L, 1);                     // -1 _G
    // What the libraries left in package.loaded goes too.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");  // +1
    if (lua_istable(L, -1)) {
        for (const char* name : {"io", "os", "package"}) {
            lua_pushnil(L);             // +1
            lua_setfield(L, -2, name);  // -1
        }
    }
    lua_pop(L, 1);  // -1
    return 0;
}

// A piece of the file (lines first to last, from 0) as Lua reads it.
struct Reading {
    bool ok = false;
    bool incomplete = false;  // Lua wanted more: the piece ends inside a statement
    int errorLine = 0;        // from 0, within first..last
    std::string message;
};

// Loads lines first..last; with `padded`, preceded by as many line ends as
// there are lines before them, so that its lines are the file's, and left
// on the stack when it reads. Counts against the budget; nullopt once it is
// spent.
std::optional<Reading> readPiece(lua_State* L, Context& c, std::size_t first, std::size_t last,
                                 bool padded) {
    std::size_t size = padded ? first : 0;
    for (std::size_t i = first; i <= last; ++i) size += c.lines[i].size() + 1;
    if (size > c.budget) return std::nullopt;
    c.budget -= size;
    std::string text;
    text.reserve(size);
    if (padded) text.append(first, '\n');
    for (std::size_t i = first; i <= last; ++i) {
        text.append(c.lines[i]);
        if (i < last) text.push_back('\n');
    }
    Reading reading;
    if (qel::LuaTextLoader::load(L, text.data(), text.size(), c.chunkName.c_str()) == 0) {
        reading.ok = true;
        if (!padded) lua_pop(L, 1);  // -1 the function
        return reading;
    }
    reading.message = messageAt(L, -1);
    lua_pop(L, 1);  // -1 the message
    static constexpr std::string_view kEnd = "'<eof>'";
    reading.incomplete = std::string_view(reading.message).ends_with(kEnd);
    const int line = ConfigScript::lineOf(reading.message, c.chunkName.c_str() + 1);
    const std::size_t at = line > 0 ? first + static_cast<std::size_t>(line) - 1 : last;
    reading.errorLine = static_cast<int>(std::clamp(at, first, last));
    return reading;
}

// The name a line "NAME = ..." sets, and what follows its '=' (a trailing
// comment dropped when nothing else is there).
bool splitAssignment(std::string_view line, std::string_view& name, std::string_view& value) {
    line = trimmed(line);
    std::size_t at = 0;
    const auto letter = [](char c) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (line.empty() || !letter(line[0])) return false;
    while (at < line.size() && (letter(line[at]) || (line[at] >= '0' && line[at] <= '9'))) ++at;
    name = line.substr(0, at);
    const std::string_view rest = trimmed(line.substr(at));
    if (rest.empty() || rest[0] != '=' || (rest.size() > 1 && rest[1] == '=')) return false;
    value = trimmed(rest.substr(1));
    if (value.starts_with("--")) value = {};
    return true;
}

// What is wrong with line `i`, which Lua cannot read (`reading`: the line
// alone).
void nameUnreadLine(lua_State* L, Context& c, std::size_t i, const Reading& reading) {
    const std::string_view text = trimmed(c.lines[i]);
    const int line = static_cast<int>(i) + 1;
    const std::string reason =
        wholeCharacters(reasonOf(reading.message, c.chunkName.c_str() + 1), c.lines[i]);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        addMistake(c, line, "heading", reason);
        return;
    }
    for (const char* mark : {"#", ";", "//"}) {
        if (!text.starts_with(mark)) continue;
        addMistake(c, line, "comment", reason);
        c.outcome->mistakes.back().hint = mark;
        return;
    }
    std::string_view name, value;
    if (splitAssignment(text, name, value)) {
        if (value.empty()) {
            addMistake(c, line, "no_value", reason, std::string(name));
            return;
        }
        // "VOLUME = 0.5 0.3": a first value that reads, and more after it.
        int splits = 0;
        for (std::size_t at = 1; at < value.size() && splits < kValueSplits; ++at) {
            if (value[at] != ' ' && value[at] != '\t') continue;
            if (value[at - 1] == ' ' || value[at - 1] == '\t') continue;
            ++splits;
            const std::string expression = "return " + std::string(value.substr(0, at));
            if (expression.size() > c.budget) break;
            c.budget -= expression.size();
            const bool reads =
                qel::LuaTextLoader::load(L, expression.data(), expression.size(), "=value") == 0;
            lua_pop(L, 1);  // -1 the function or the message
            if (reads) {
                // "LOCALE = "en" # English": a comment of another file's
                // kind after the value.
                const std::string_view after = trimmed(value.substr(at));
                for (const char* mark : {"#", ";", "//"}) {
                    if (!after.starts_with(mark)) continue;
                    // The line as it should read; a comment in other than
                    // ASCII (UTF-8, not the game's text) is left out.
                    const std::size_t cut = static_cast<std::size_t>(after.data() - text.data());
                    const std::string_view comment = trimmed(after.substr(std::strlen(mark)));
                    const bool ascii = std::all_of(comment.begin(), comment.end(), [](char b) {
                        return static_cast<unsigned char>(b) < 0x80;
                    });
                    std::string fixed = std::string(trimmed(text.substr(0, cut))) + " --";
                    if (!comment.empty()) fixed += " " + std::string(ascii ? comment : "...");
                    addMistake(c, line, "comment_after", reason, std::string(name));
                    c.outcome->mistakes.back().hint = fixed;
                    return;
                }
                addMistake(c, line, "extra", reason, std::string(name));
                return;
            }
        }
    }
    addMistake(c, line, "syntax", reason);
}

// Runs lines first..last, which read, in the environment at `environment`.
// Returns the line (from 0) to go on from.
std::size_t runPiece(lua_State* L, Context& c, std::size_t first, std::size_t last, int environment,
                     int handler) {
    const std::optional<Reading> reading = readPiece(L, c, first, last, true);  // +1 when read
    if (!reading) {
        addMistake(c, static_cast<int>(first) + 1, "unread", {});
        return c.lines.size();
    }
    if (!reading->ok) {  // no room to read it again
        addMistake(c, static_cast<int>(first) + 1, "error",
                   reasonOf(reading->message, c.chunkName.c_str() + 1));
        return last + 1;
    }
    lua_pushvalue(L, environment);  // +1
    lua_setfenv(L, -2);             // -1
    c.errorLine = 0;
    c.topLine = 0;
    if (lua_pcall(L, 0, 0, handler) == 0) return last + 1;  // -1 the function
    const std::string message = messageAt(L, -1);
    lua_pop(L, 1);  // -1 the message
    if (stopped(c)) return c.lines.size();
    const int line = c.errorLine ? c.errorLine
                     : c.topLine ? c.topLine
                                 : static_cast<int>(first) + 1;
    addMistake(c, line, "error", reasonOf(message, c.chunkName.c_str() + 1));
    // On from the line after the statement that failed.
    const std::size_t next = c.topLine > 0 ? static_cast<std::size_t>(c.topLine) : last + 1;
    return std::clamp(next, first + 1, last + 1);
}

// Runs the file from line `from`: whole when it reads, else piece by piece
// around the lines that do not.
void runLines(lua_State* L, Context& c, int environment, int handler) {
    const std::size_t count = c.lines.size();
    std::size_t i = 0;
    while (i < count) {
        if (stopped(c)) return;
        const std::optional<Reading> rest = readPiece(L, c, i, count - 1, false);
        if (!rest) break;
        if (rest->ok) {
            i = runPiece(L, c, i, count - 1, environment, handler);
            continue;
        }
        // The lines before the one Lua stopped at, or before the statement
        // it stopped in, may read as they are.
        bool ran = false;
        const std::size_t stop = static_cast<std::size_t>(rest->errorLine);
        for (std::size_t end = stop; end > i && stop - end < kStatementLines && !ran; --end) {
            const std::optional<Reading> before = readPiece(L, c, i, end - 1, false);
            if (!before) break;
            if (before->ok) {
                i = runPiece(L, c, i, end - 1, environment, handler);
                ran = true;
            }
        }
        if (ran) continue;
        // The statement at line i: the fewest lines from it that read.
        std::optional<Reading> alone;
        std::size_t last = i;
        for (; last < count && last - i < kStatementLines; ++last) {
            const std::optional<Reading> piece = readPiece(L, c, i, last, false);
            if (!piece) break;
            if (!alone) alone = piece;
            if (piece->ok || !piece->incomplete) {
                ran = piece->ok;
                break;
            }
        }
        if (!alone) break;
        if (ran) {
            i = runPiece(L, c, i, last, environment, handler);
            continue;
        }
        nameUnreadLine(L, c, i, *alone);
        ++i;
    }
    if (i < count && !stopped(c)) addMistake(c, static_cast<int>(i) + 1, "unread", {});
}

// The run on config.txt's own state.
int runBody(lua_State* L) {
    Context* const c = t_running;
    if (!c || lua_type(L, 1) != LUA_TLIGHTUSERDATA || lua_touserdata(L, 1) != c)
        return luaL_error(L, "the run of config.txt is not for scripts to call");
    t_running = nullptr;
    lua_newtable(L);  // +1 (2) the lines noted
    lua_newtable(L);  // +1 (3) the values set
    lua_newtable(L);  // +1 (4) the assignments kept
    lua_newtable(L);  // +1 (5) the file's environment
    constexpr int kLines = 2, kValues = 3, kAssignments = 4, kEnvironment = 5;
    lua_createtable(L, 0, 3);                 // +1 its metatable
    lua_pushvalue(L, kValues);                // +1
    lua_pushvalue(L, kEnvironment);           // +1
    lua_pushcclosure(L, &readSetting, 2);     // -2 +1
    lua_setfield(L, -2, "__index");           // -1
    lua_pushvalue(L, kLines);                 // +1
    lua_pushvalue(L, kValues);                // +1
    lua_pushvalue(L, kAssignments);           // +1
    lua_pushcclosure(L, &noteAssignment, 3);  // -3 +1
    lua_setfield(L, -2, "__newindex");        // -1
    lua_pushliteral(L, "config.txt's globals");
    lua_setfield(L, -2, "__metatable");  // -1 setmetatable(_G, ...) refused
    lua_setmetatable(L, kEnvironment);   // -1
    lua_pushcfunction(L, &noteFailure);  // +1 (6) the message handler
    constexpr int kHandler = 6;
    runLines(L, *c, kEnvironment, kHandler);
    if (stopped(*c)) return 0;
    // What the environment holds raw (rawset(_G, ...)) joins the values.
    lua_pushnil(L);                           // +1 the first key
    while (lua_next(L, kEnvironment) != 0) {  // -1 +2 key, value
        lua_pushvalue(L, -2);                 // +1 key
        lua_insert(L, -2);                    // key, key, value
        lua_rawset(L, kValues);               // -2 values[key] = value
    }
    // Each name set, with its line and its value as the game may take it.
    const auto take = [&](int from) {
        lua_pushnil(L);                   // +1 the first key
        while (lua_next(L, from) != 0) {  // -1 +2 name, anything
            lua_pop(L, 1);                // -1
            if (lua_type(L, -1) != LUA_TSTRING) continue;
            Setting setting;
            std::size_t length = 0;
            const char* name = lua_tolstring(L, -1, &length);
            setting.name.assign(name, length);
            lua_pushvalue(L, -1);   // +1 name
            lua_rawget(L, kLines);  // -1 +1 its line
            setting.line = static_cast<int>(lua_tointeger(L, -1));
            lua_pop(L, 1);           // -1
            lua_pushvalue(L, -1);    // +1 name
            lua_rawget(L, kValues);  // -1 +1 its value
            setting.value.read(L, -1);
            lua_pop(L, 1);  // -1
            if (from == kValues) {
                // Noted already when it has a line.
                if (setting.line > 0) continue;
            }
            lua_pushvalue(L, -1);         // +1 name
            lua_rawget(L, kAssignments);  // -1 +1 its assignments
            const int count = lua_istable(L, -1) ? static_cast<int>(lua_objlen(L, -1)) : 0;
            for (int i = 1; i <= count; ++i) {
                lua_rawgeti(L, -1, i);  // +1 {line, value}
                lua_rawgeti(L, -1, 1);  // +1
                lua_rawgeti(L, -2, 2);  // +1
                Value value;
                value.read(L, -1);
                setting.assignments.emplace_back(static_cast<int>(lua_tointeger(L, -2)),
                                                 std::move(value));
                lua_pop(L, 3);  // -3
            }
            lua_pop(L, 1);  // -1
            c->settings.push_back(std::move(setting));
        }
    };
    take(kLines);
    take(kValues);
    return 0;
}

// What crosses to the game's state (a light user data: the context).
int publishBody(lua_State* L) {
    auto* c = static_cast<Context*>(lua_touserdata(L, 1));
    lua_createtable(L, 0, static_cast<int>(c->settings.size()));  // +1 (2) CONFIG_LINES
    // The line's text as written, +1.
    const auto pushLine = [&](int at) {
        const auto line = static_cast<std::size_t>(std::clamp(at, 1, c->lastLine));
        const std::string_view text = line <= c->lines.size() ? c->lines[line - 1] : "";
        lua_pushlstring(L, text.data(), text.size());
        return line;
    };
    for (const Setting& s : c->settings) {
        lua_pushlstring(L, s.name.data(), s.name.size());  // +1
        lua_rawget(L, LUA_GLOBALSINDEX);                   // -1 +1
        const bool held = !lua_isnil(L, -1);
        lua_pop(L, 1);  // -1
        if (!held && s.value.plain()) {
            lua_pushlstring(L, s.name.data(), s.name.size());  // +1
            s.value.push(L);                                   // +1
            lua_rawset(L, LUA_GLOBALSINDEX);                   // -2
        }
        if (s.line <= 0) continue;
        lua_pushlstring(L, s.name.data(), s.name.size());    // +1
        lua_createtable(L, 0, 5);                            // +1 the record
        const std::size_t line = pushLine(s.line);           // +1
        lua_setfield(L, -2, "text");                         // -1
        lua_pushinteger(L, static_cast<lua_Integer>(line));  // +1
        lua_setfield(L, -2, "line");                         // -1
        if (held) {
            lua_pushboolean(L, 1);        // +1
            lua_setfield(L, -2, "held");  // -1
        }
        if (!s.value.plain()) {
            lua_pushstring(L, lua_typename(L, s.value.type));  // +1
            lua_setfield(L, -2, "kind");                       // -1
        }
        // Every assignment kept: {line = n, text = ..., value = v or kind =
        // its type}.
        lua_createtable(L, static_cast<int>(s.assignments.size()), 0);  // +1
        for (std::size_t i = 0; i < s.assignments.size(); ++i) {
            const auto& [at, value] = s.assignments[i];
            lua_createtable(L, 0, 3);                             // +1
            const std::size_t where = pushLine(at);               // +1
            lua_setfield(L, -2, "text");                          // -1
            lua_pushinteger(L, static_cast<lua_Integer>(where));  // +1
            lua_setfield(L, -2, "line");                          // -1
            if (value.plain()) {
                value.push(L);                 // +1
                lua_setfield(L, -2, "value");  // -1
            } else {
                lua_pushstring(L, lua_typename(L, value.type));  // +1
                lua_setfield(L, -2, "kind");                     // -1
            }
            lua_rawseti(L, -2, static_cast<int>(i) + 1);  // -1
        }
        lua_setfield(L, -2, "all");  // -1
        lua_rawset(L, 2);            // -2 CONFIG_LINES[name] = record
    }
    lua_pushstring(L, kLinesGlobal);  // +1
    lua_insert(L, 2);
    lua_rawset(L, LUA_GLOBALSINDEX);  // -2
    const auto& mistakes = c->outcome->mistakes;
    lua_pushstring(L, kMistakesGlobal);                        // +1
    lua_createtable(L, static_cast<int>(mistakes.size()), 0);  // +1
    for (std::size_t i = 0; i < mistakes.size(); ++i) {
        const ConfigScript::Mistake& m = mistakes[i];
        lua_createtable(L, 0, 6);                              // +1 the record
        lua_pushinteger(L, m.line);                            // +1
        lua_setfield(L, -2, "line");                           // -1
        lua_pushlstring(L, m.kind.data(), m.kind.size());      // +1
        lua_setfield(L, -2, "kind");                           // -1
        lua_pushlstring(L, m.text.data(), m.text.size());      // +1
        lua_setfield(L, -2, "text");                           // -1
        lua_pushlstring(L, m.name.data(), m.name.size());      // +1
        lua_setfield(L, -2, "name");                           // -1
        lua_pushlstring(L, m.reason.data(), m.reason.size());  // +1
        lua_setfield(L, -2, "reason");                         // -1
        lua_pushlstring(L, m.hint.data(), m.hint.size());      // +1
        lua_setfield(L, -2, "hint");                           // -1
        lua_rawseti(L, -2, static_cast<int>(i) + 1);           // -1
    }
    lua_rawset(L, LUA_GLOBALSINDEX);  // -2 CONFIG_MISTAKES
    return 0;
}

// The file's os.exit, told to the game's host as its own scripts' would be.
int exitBody(lua_State* L) {
    const int status = *static_cast<int*>(lua_touserdata(L, 1));
    lua_getglobal(L, "os");       // +1
    lua_getfield(L, -1, "exit");  // +1
    lua_pushinteger(L, status);   // +1
    lua_call(L, 1, 0);            // -2
    return 0;
}

}  // namespace

ConfigScript::Outcome ConfigScript::run(qel::SysLua& game, const char* text, std::size_t size,
                                        const char* chunkName, const Stop& stop) {
    Outcome outcome;
    std::string_view source(text ? text : "", text ? size : 0);
    if (source.starts_with(kByteOrderMark)) source.remove_prefix(kByteOrderMark.size());
    Context context;
    context.chunkName = std::string("@") + chunkName;
    context.outcome = &outcome;
    context.stop = &stop;
    context.budget = kRecoveryBytes + 4 * source.size();
    if (const char* kind = notText(source)) {
        addMistake(context, 0, kind, {});
    } else {
        context.lines = splitLines(source);
        // A '#' line (a Unix interpreter line) reads as an empty one.
        if (!context.lines.empty() && context.lines.front().starts_with("#"))
            context.lines.front() = {};
        const bool endsInLineEnd = source.ends_with("\n") || source.ends_with("\r");
        context.lastLine =
            std::max<int>(1, static_cast<int>(context.lines.size()) - (endsInLineEnd ? 1 : 0));
        qel::SysLua own;
        own.setExitHandler(&noteExit);
        if (!own.init() || !own.runProtected(&prepareState, nullptr, "config.txt's state")) {
            addMistake(context, 0, "error", "no room for its state");
        } else {
            context.host = &own;
            lua_sethook(own.state(), &askToStop, LUA_MASKCOUNT, kHookCount);
            Allocation allocation;
            allocation.host = &own;
            allocation.L = own.state();
            lua_setallocf(own.state(), &allocateNoting, &allocation);
            t_allocation = &allocation;
            t_running = &context;
            t_hooked = &context;
            const bool ran = own.runProtected(&runBody, &context, chunkName);
            t_running = nullptr;
            if (!ran && !context.cancelled && !context.exited) {
                const char* error = own.lastError();
                addMistake(context, 0, "error", error ? error : "cannot be run");
            }
            // The finalisers left for the close run now, each in a coroutine
            // the stop reaches; an os.exit in one is taken.
            own.close();
            t_hooked = nullptr;
            t_allocation = nullptr;
            outcome.cancelled = context.cancelled;
            outcome.exited = context.exited;
            if (outcome.exited) {
                int status = context.exitStatus;
                game.runProtected(&exitBody, &status, "config.txt's os.exit");
            }
        }
    }
    if (outcome.cancelled || outcome.exited) return outcome;
    if (!game.runProtected(&publishBody, &context, chunkName) && outcome.mistakes.empty()) {
        const char* error = game.lastError();
        addMistake(context, 0, "error", error ? error : "its settings cannot be kept");
    }
    std::stable_sort(outcome.mistakes.begin(), outcome.mistakes.end(),
                     [](const Mistake& a, const Mistake& b) { return a.line < b.line; });
    outcome.failedAt = outcome.mistakes.empty() ? 0 : outcome.mistakes.front().line;
    outcome.ran = outcome.mistakes.empty();
    return outcome;
}

ConfigScript::Outcome ConfigScript::runFile(qel::SysLua& game, const char* path, const Stop& stop,
                                            const char* chunkName) {
    std::vector<unsigned char> bytes;
    qel::ReadFailure failure = qel::ReadFailure::None;
    if (!qel::File::readWhole(path, bytes, qel::File::MODE_READ, 0, qel::ReadKind::Script,
                              &failure)) {
        Outcome outcome;
        outcome.error = qel::LuaTextLoader::unreadMessage(path, failure);
        return outcome;
    }
    return run(game, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
               chunkName ? chunkName : path, stop);
}

void ConfigScript::tellMistakes(bool failed, int failedAt) {
    ScriptCall call(script_callback::CheckConfig);
    call.boolean(failed).number(failedAt).number(kBoxLines);
    std::string text = call.askText().value_or("");
    if (text.empty() && failed) {
        if (failedAt > 0) {
            char line[128];
            std::snprintf(line, sizeof line, kFailureLineText, failedAt);
            text = line;
        } else {
            text = kFailureText;
        }
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) return;
    // Past kBoxLines mistakes the scripts' last line tells how many more
    // there are: the box shows it after the first kBoxLines, the log has
    // every mistake.
    std::string more;
    if (lines.size() > static_cast<std::size_t>(kBoxLines)) {
        more = lines.back();
        lines.pop_back();
    }
    std::string box;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        qel::logMessage("%s", lines[i].c_str());
        if (i < static_cast<std::size_t>(kBoxLines)) box += (box.empty() ? "" : "\n") + lines[i];
    }
    if (!more.empty()) box += "\n" + more;
    qel::MessageBox::show(box.c_str(), GAME_TITLE.c_str());
}

int ConfigScript::lineOf(const std::string& message, const char* chunkName) {
    const std::string prefix = std::string(chunkName) + ":";
    if (!message.starts_with(prefix)) return 0;
    int line = 0;
    std::size_t at = prefix.size();
    for (; at < message.size() && message[at] >= '0' && message[at] <= '9'; ++at) {
        if (line > 100000000) return 0;
        line = line * 10 + (message[at] - '0');
    }
    return at < message.size() && message[at] == ':' ? line : 0;
}

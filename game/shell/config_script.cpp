#include "game/shell/config_script.h"

#include <cstring>
#include <lua.hpp>
#include <string_view>
#include <vector>

#include "engine/file/file.h"
#include "engine/script/lua_text_loader.h"
#include "engine/script/sys_lua.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kLinesGlobal = "CONFIG_LINES";

struct Context {
    const char* text;
    std::size_t size;
    std::string chunkName;                // "@config.txt"
    std::vector<std::string_view> lines;  // the file's lines, as Lua counts them
    ConfigScript::Outcome* outcome;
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

// The environment's __newindex while the chunk runs (upvalues: the lines
// noted, the values set): notes the assigning line and keeps the value.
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
    return 0;
}

// The environment's __index while the chunk runs (upvalue: the values
// set): what the chunk set, else the real global.
int readSetting(lua_State* L) {
    lua_pushvalue(L, 2);                 // +1 the name
    lua_rawget(L, lua_upvalueindex(1));  // -1 +1 values[name]
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);                      // -1
    lua_pushvalue(L, 2);                // +1 the name
    lua_gettable(L, LUA_GLOBALSINDEX);  // -1 +1 the global
    return 1;
}

// The message handler: the innermost line of the chunk running when the
// error was raised (also one raised inside a library function).
int noteFailure(lua_State* L) {
    auto* c = static_cast<Context*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
        if (lua_getinfo(L, "Sl", &ar) != 0 && ar.currentline > 0 && ar.source &&
            c->chunkName == ar.source) {
            c->outcome->failedAt = ar.currentline;
            break;
        }
    }
    return 1;  // the message as it is
}

std::string messageAt(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    return text ? text : "the error is not a text";
}

// The run under way on this thread. The body takes its context only when
// handed this very one, and once: a script finds the body on its call stack
// (debug.getinfo) and may call it again with a value of its own.
thread_local Context* t_running = nullptr;

int runBody(lua_State* L) {
    Context* const c = t_running;
    if (!c || lua_type(L, 1) != LUA_TLIGHTUSERDATA || lua_touserdata(L, 1) != c)
        return luaL_error(L, "the run of config.txt is not for scripts to call");
    t_running = nullptr;
    const char* name = c->chunkName.c_str() + 1;
    lua_newtable(L);  // +1 (2) the lines noted
    lua_newtable(L);  // +1 (3) the values set
    lua_newtable(L);  // +1 (4) the chunk's environment
    constexpr int kLines = 2, kValues = 3, kEnvironment = 4;
    lua_createtable(L, 0, 2);                 // +1 its metatable
    lua_pushvalue(L, kValues);                // +1
    lua_pushcclosure(L, &readSetting, 1);     // -1 +1
    lua_setfield(L, -2, "__index");           // -1
    lua_pushvalue(L, kLines);                 // +1
    lua_pushvalue(L, kValues);                // +1
    lua_pushcclosure(L, &noteAssignment, 2);  // -2 +1
    lua_setfield(L, -2, "__newindex");        // -1
    lua_setmetatable(L, kEnvironment);        // -1
    // The names the globals hold before the file runs: the libraries' and
    // the program's own, which the file's values do not replace.
    lua_newtable(L);  // +1 (5) the names held
    constexpr int kHeld = 5;
    lua_pushnil(L);                          // +1 the first key
    while (lua_next(L, LUA_GLOBALSINDEX)) {  // -1 +2 key, value
        lua_pop(L, 1);                       // -1 the value
        lua_pushvalue(L, -1);                // +1 key
        lua_pushboolean(L, 1);               // +1
        lua_rawset(L, kHeld);                // -2 held[key] = true
    }
    lua_pushlightuserdata(L, c);           // +1
    lua_pushcclosure(L, &noteFailure, 1);  // -1 +1 (6) the message handler
    constexpr int kHandler = 6;
    if (qel::LuaTextLoader::load(L, c->text, c->size, c->chunkName.c_str()) != 0) {  // +1
        c->outcome->error = messageAt(L, -1);
        c->outcome->failedAt = ConfigScript::lineOf(c->outcome->error, name);
        lua_pop(L, 1);  // -1 the message
    } else {
        lua_pushvalue(L, kEnvironment);           // +1
        lua_setfenv(L, -2);                       // -1
        if (lua_pcall(L, 0, 0, kHandler) != 0) {  // -1 the chunk, +1 the message on failure
            c->outcome->error = messageAt(L, -1);
            lua_pop(L, 1);  // -1 the message
        } else {
            c->outcome->ran = true;
        }
    }
    // The run is over: what the environment held raw joins the values, and
    // from now on it passes through to the real globals.
    lua_pushnil(L);                           // +1 the first key
    while (lua_next(L, kEnvironment) != 0) {  // -1 +2 key, value
        lua_pushvalue(L, -2);                 // +1 key
        lua_insert(L, -2);                    // key, key, value
        lua_rawset(L, kValues);               // -2 values[key] = value
        lua_pushvalue(L, -1);                 // +1 key
        lua_pushnil(L);                       // +1
        lua_rawset(L, kEnvironment);          // -2 cleared (allowed while traversing)
    }
    lua_createtable(L, 0, 2);            // +1 the passing metatable
    lua_pushvalue(L, LUA_GLOBALSINDEX);  // +1
    lua_setfield(L, -2, "__index");      // -1
    lua_pushvalue(L, LUA_GLOBALSINDEX);  // +1
    lua_setfield(L, -2, "__newindex");   // -1
    lua_setmetatable(L, kEnvironment);   // -1
    // The values become the globals, as the chunk set them, but for the
    // names held before.
    lua_pushnil(L);                      // +1 the first key
    while (lua_next(L, kValues) != 0) {  // -1 +2 key, value
        lua_pushvalue(L, -2);            // +1 key
        lua_rawget(L, kHeld);            // -1 +1 held[key]
        const bool held = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);  // -1
        if (held) {
            lua_pop(L, 1);  // -1 the value
            continue;
        }
        lua_pushvalue(L, -2);             // +1 key
        lua_insert(L, -2);                // key, key, value
        lua_rawset(L, LUA_GLOBALSINDEX);  // -2
    }
    // The lines, for the scripts: CONFIG_LINES[name] = {line = n, text = ...,
    // held = true for a name held before}.
    lua_pushstring(L, kLinesGlobal);    // +1
    lua_newtable(L);                    // +1
    lua_pushnil(L);                     // +1 the first key
    while (lua_next(L, kLines) != 0) {  // -1 +2 name, line
        if (lua_type(L, -2) == LUA_TSTRING) {
            const auto line = static_cast<std::size_t>(lua_tointeger(L, -1));
            const std::string_view text =
                line >= 1 && line <= c->lines.size() ? c->lines[line - 1] : std::string_view();
            lua_pushvalue(L, -2);                                // +1 name
            lua_createtable(L, 0, 2);                            // +1 the record
            lua_pushinteger(L, static_cast<lua_Integer>(line));  // +1
            lua_setfield(L, -2, "line");                         // -1
            lua_pushlstring(L, text.data(), text.size());        // +1
            lua_setfield(L, -2, "text");                         // -1
            lua_pushvalue(L, -2);                                // +1 name
            lua_rawget(L, kHeld);                                // -1 +1 held[name]
            if (lua_toboolean(L, -1) != 0) {
                lua_setfield(L, -2, "held");  // -1 record.held = true
            } else {
                lua_pop(L, 1);  // -1
            }
            lua_rawset(L, -5);  // -2 into the lines table
        }
        lua_pop(L, 1);  // -1 the line
    }
    lua_rawset(L, LUA_GLOBALSINDEX);  // -2 CONFIG_LINES
    return 0;
}

}  // namespace

ConfigScript::Outcome ConfigScript::run(qel::SysLua& lua, const char* text, std::size_t size,
                                        const char* chunkName) {
    Outcome outcome;
    std::string_view source(text ? text : "", text ? size : 0);
    if (source.starts_with(kByteOrderMark)) source.remove_prefix(kByteOrderMark.size());
    Context context{source.data(), source.size(), std::string("@") + chunkName, splitLines(source),
                    &outcome};
    // A '#' line (a Unix interpreter line) is dropped but its newline kept,
    // so the lines stay those of the file.
    if (!source.empty() && source.front() == '#') {
        const std::size_t end = source.find_first_of("\r\n");
        const std::size_t skipped = end == std::string_view::npos ? source.size() : end;
        context.text += skipped;
        context.size -= skipped;
    }
    t_running = &context;
    const bool ran = lua.runProtected(&runBody, &context, chunkName);
    t_running = nullptr;
    if (!ran) {
        outcome.ran = false;
        const char* error = lua.lastError();
        if (outcome.error.empty()) outcome.error = error ? error : "cannot be run";
    }
    return outcome;
}

ConfigScript::Outcome ConfigScript::runFile(qel::SysLua& lua, const char* path) {
    std::vector<unsigned char> bytes;
    qel::ReadFailure failure = qel::ReadFailure::None;
    if (!qel::File::readWhole(path, bytes, qel::File::MODE_READ, 0, qel::ReadKind::Script,
                              &failure)) {
        Outcome outcome;
        outcome.error = qel::LuaTextLoader::unreadMessage(path, failure);
        return outcome;
    }
    return run(lua, reinterpret_cast<const char*>(bytes.data()), bytes.size(), path);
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

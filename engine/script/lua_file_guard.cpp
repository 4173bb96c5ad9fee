#include "engine/script/lua_file_guard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/file/file.h"

namespace qel {

namespace {

// Calls the wrapped function (upvalue 1) with every argument and answers
// what it answers.
int forward(lua_State* L) {
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));  // +1 the library's own
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);  // -1-args, +results
    return lua_gettop(L);
}

// The path of a closed tree that the path argument at `arg` reaches (by a
// link to the tree, /proc/self/cwd, a new name of the folder...), by which
// the tree's rules judge the call; empty when it reaches none. A number is
// a name too, as Lua's own functions take it. `followFinal`: the call
// follows a final link (an open does, a removal or rename does not).
std::string reached(lua_State* L, int arg, bool followFinal) {
    if (!lua_isstring(L, arg)) return {};
    return File::reachedInTree(lua_tostring(L, arg), followFinal);
}

// A read-only mode of fopen: "r" and "rb".
bool readOnly(const char* mode) {
    return std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0;
}

void pushRefusal(lua_State* L, const char* path) {
    lua_pushfstring(L, "%s: scripts only read here; the program alone writes this folder",
                    path);  // +1
}

}  // namespace

int LuaFileGuard::pushStream(lua_State* L, const char* path, const std::string& inTree,
                             int ioOpen) {
    // The handle exists (closed) before the stream does, so a memory error
    // here leaks no stream.
    auto* handle = static_cast<std::FILE**>(lua_newuserdata(L, sizeof(std::FILE*)));  // +1
    *handle = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);  // +1
    lua_setmetatable(L, -2);               // -1
    lua_getfenv(L, ioOpen);                // +1 the io library's environment
    lua_setfenv(L, -2);                    // -1
    std::string error;
    *handle = File::openStream(inTree, ReadKind::Script, &error);
    if (*handle) return 1;
    // The reason names the path as the script wrote it.
    if (error.starts_with(inTree)) error = path + error.substr(inTree.size());
    lua_pop(L, 1);                                   // -1 handle
    lua_pushnil(L);                                  // +1
    lua_pushlstring(L, error.data(), error.size());  // +1
    return 2;
}

int LuaFileGuard::open(lua_State* L) {
    const std::string inTree = reached(L, 1, true);
    if (inTree.empty()) return forward(L);
    const char* path = lua_tostring(L, 1);
    if (!readOnly(luaL_optstring(L, 2, "r"))) {
        lua_pushnil(L);        // +1
        pushRefusal(L, path);  // +1
        return 2;
    }
    return pushStream(L, path, inTree, lua_upvalueindex(2));
}

int LuaFileGuard::readLine(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));  // +1 file
    lua_getfield(L, -1, "read");            // +1
    lua_insert(L, -2);                      // read under the file
    lua_pushliteral(L, "*l");               // +1
    lua_call(L, 2, 1);                      // -3, +1 line or nil
    if (!lua_isnil(L, -1)) return 1;
    // The end closes the file, as io.lines with a name does.
    lua_pushvalue(L, lua_upvalueindex(1));  // +1 file
    lua_getfield(L, -1, "close");           // +1
    lua_insert(L, -2);                      // close under the file
    lua_call(L, 1, 0);                      // -2
    return 1;
}

int LuaFileGuard::lines(lua_State* L) {
    const std::string inTree = reached(L, 1, true);
    if (inTree.empty()) return forward(L);
    if (pushStream(L, lua_tostring(L, 1), inTree, lua_upvalueindex(2)) != 1)
        return luaL_argerror(L, 1, lua_tostring(L, -1));
    lua_pushcclosure(L, &LuaFileGuard::readLine, 1);  // -1 file, +1 iterator
    return 1;
}

int LuaFileGuard::input(lua_State* L) {
    const std::string inTree = reached(L, 1, true);
    if (inTree.empty()) return forward(L);
    if (pushStream(L, lua_tostring(L, 1), inTree, lua_upvalueindex(2)) != 1)
        return luaL_argerror(L, 1, lua_tostring(L, -1));
    lua_pushvalue(L, lua_upvalueindex(1));  // +1 the library's io.input
    lua_insert(L, -2);                      // under the file
    lua_call(L, 1, 1);                      // -2, +1 the new input
    return 1;
}

int LuaFileGuard::output(lua_State* L) {
    if (reached(L, 1, true).empty()) return forward(L);
    pushRefusal(L, lua_tostring(L, 1));  // +1
    return luaL_argerror(L, 1, lua_tostring(L, -1));
}

int LuaFileGuard::remove(lua_State* L) {
    if (reached(L, 1, false).empty()) return forward(L);
    lua_pushnil(L);                      // +1
    pushRefusal(L, lua_tostring(L, 1));  // +1
    return 2;
}

int LuaFileGuard::rename(lua_State* L) {
    const int inside = !reached(L, 1, false).empty() ? 1 : !reached(L, 2, false).empty() ? 2 : 0;
    if (inside == 0) return forward(L);
    lua_pushnil(L);                           // +1
    pushRefusal(L, lua_tostring(L, inside));  // +1
    return 2;
}

void LuaFileGuard::install(lua_State* L) {
    struct Wrap {
        const char* library;
        const char* name;
        lua_CFunction function;
    };
    static const Wrap kWraps[] = {
        {"io", "open", &LuaFileGuard::open},     {"io", "lines", &LuaFileGuard::lines},
        {"io", "input", &LuaFileGuard::input},   {"io", "output", &LuaFileGuard::output},
        {"os", "remove", &LuaFileGuard::remove}, {"os", "rename", &LuaFileGuard::rename},
    };
    lua_getglobal(L, "io");  // +1
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);  // -1
        return;
    }
    lua_getfield(L, -1, "open");  // +1 the library's own io.open, for its environment
    const int ioOpen = lua_gettop(L);
    for (const Wrap& wrap : kWraps) {
        lua_getglobal(L, wrap.library);  // +1
        lua_getfield(L, -1, wrap.name);  // +1 the library's own
        if (lua_iscfunction(L, -1) && lua_iscfunction(L, ioOpen)) {
            lua_pushvalue(L, ioOpen);               // +1
            lua_pushcclosure(L, wrap.function, 2);  // -2, +1
            lua_setfield(L, -2, wrap.name);         // -1
        } else {
            lua_pop(L, 1);  // -1
        }
        lua_pop(L, 1);  // -1 library
    }
    lua_pop(L, 2);  // -2 io.open, io
}

}  // namespace qel

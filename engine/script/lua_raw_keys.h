// Raw reads and removals of light user data keys: what the forgetting does
// in destructors and finalizers, where nothing may allocate or raise.
#pragma once

#include <lua.hpp>

namespace qel {

// Whether the table at index `t` (absolute) holds `key` as a light user data
// key. A raw read: it never allocates.
inline bool rawHasLightKey(lua_State* L, int t, const void* key) {
    lua_pushlightuserdata(L, const_cast<void*>(key));  // +1
    lua_rawget(L, t);                                  // value or nil
    const bool has = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return has;
}

// Drops `key` from the value on top of the stack when that is a table holding
// it. Only a raw write of nil to a key that exists, which never allocates.
inline void rawRemoveLightKey(lua_State* L, const void* key) {
    if (!lua_istable(L, -1)) return;
    const int t = lua_gettop(L);
    if (!rawHasLightKey(L, t, key)) return;
    lua_pushlightuserdata(L, const_cast<void*>(key));  // +1
    lua_pushnil(L);                                    // +1
    lua_rawset(L, t);                                  // -2 t[key] = nil
}

}  // namespace qel

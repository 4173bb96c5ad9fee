#include "engine/script/identity_record.h"

#include <tolua++.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/script/lua_raw_keys.h"
#include "engine/script/lua_stack_guard.h"
#include "engine/script/script_object_hook.h"

namespace qel {

namespace {

// Registry keys: the addresses of these objects, as light user data.
char firstTableKey;  // address -> the identity table of its first value
char moreTablesKey;  // address -> set of the further tables holding a value of it

char keepClassesKey;  // the main thread of a state that keeps its classes for the push

// A class pushScriptObject met: its metatable and identity table in the
// registry of `state` under the addresses of `mt` and `table` (light keys: a
// registry whose growth failed for want of memory hides the integer keys that
// still sit in its hash part, so a reference could read nil until it grows
// again), found by the address of the name's text and checked against
// `name`, the class name the state keeps.
struct PushedClass {
    const lua_State* state;
    const char* type;
    const char* name;
    char mt;
    char table;
};
constexpr std::size_t kPushedClassSlots = 512;
// Direct-mapped; read and written only by the thread running the scripts.
std::array<PushedClass, kPushedClassSlots> g_pushedClasses{};

PushedClass& pushedClassSlot(const lua_State* L, const char* type) {
    std::uintptr_t h = (reinterpret_cast<std::uintptr_t>(type) >> 2) * 0x9E3779B97F4A7C15u;
    h ^= reinterpret_cast<std::uintptr_t>(L) >> 6;
    return g_pushedClasses[(h ^ (h >> 31)) % kPushedClassSlots];
}

// registry[key] = the value at `index`. May raise a Lua error (memory).
void setLightKey(lua_State* L, char* key, int index) {
    lua_pushlightuserdata(L, key);     // +1
    lua_pushvalue(L, index);           // +1
    lua_rawset(L, LUA_REGISTRYINDEX);  // -2
}

// Keeps the class at `mt` (its identity table at `table`) in `slot`, when
// the state keeps its classes. May raise a Lua error (memory).
void notePushedClass(lua_State* L, PushedClass& slot, const char* type, int mt, int table) {
    const LuaStackGuard guard(L);
    lua_pushlightuserdata(L, &keepClassesKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);           // the main thread or nil
    // Only the main thread keeps classes. A coroutine's thread shares the
    // registry but may be collected while the state lives, its address then
    // another thread's or another state's, which would read this state's
    // entries.
    if (lua_touserdata(L, -1) != L) return;
    lua_pushvalue(L, mt);              // +1
    lua_rawget(L, LUA_REGISTRYINDEX);  // registry[mt]: the class name
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    if (!name || std::strcmp(name, type) != 0) return;
    // Kept by no state until both entries are written: a memory error
    // between them leaves no slot pairing one class's metatable with
    // another's table.
    slot.state = nullptr;
    setLightKey(L, &slot.mt, mt);
    setLightKey(L, &slot.table, table);
    slot.state = L;
    slot.type = type;
    slot.name = name;  // kept by registry[mt] while the state lives
}

// Pushes registry[key] or nil.
void pushRecord(lua_State* L, char* key) {
    lua_pushlightuserdata(L, key);     // +1
    lua_rawget(L, LUA_REGISTRYINDEX);  // replace by registry[key]
}

// Pushes registry[key], made if missing.
void pushMadeRecord(lua_State* L, char* key) {
    pushRecord(L, key);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);                   // +1
    lua_pushlightuserdata(L, key);     // +1
    lua_pushvalue(L, -2);              // +1
    lua_rawset(L, LUA_REGISTRYINDEX);  // -2
}

// Records that the identity table at `table` holds a new value of
// `object`. May raise a Lua error (memory).
void record(lua_State* L, int table, void* object) {
    const LuaStackGuard guard(L);
    pushMadeRecord(L, &firstTableKey);  // +1 first
    lua_pushlightuserdata(L, object);   // +1
    lua_rawget(L, -2);                  // first[object] or nil
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushlightuserdata(L, object);  // +1
        lua_pushvalue(L, table);           // +1
        lua_rawset(L, -3);                 // -2 first[object] = table
        return;
    }
    if (lua_rawequal(L, -1, table)) return;
    // Pushed under a class of another family before: rare (a record's first
    // member shares its address), so in a set of its own.
    pushMadeRecord(L, &moreTablesKey);  // +1 more
    lua_pushlightuserdata(L, object);   // +1
    lua_rawget(L, -2);                  // more[object] or nil
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);                   // +1
        lua_pushlightuserdata(L, object);  // +1
        lua_pushvalue(L, -2);              // +1
        lua_rawset(L, -4);                 // -2 more[object] = set
    }
    lua_pushvalue(L, table);  // +1
    lua_pushboolean(L, 1);    // +1
    lua_rawset(L, -3);        // -2 set[table] = true
}

// Whether `slot` keeps the class named by the text at `type` for `L`. A
// constant text is the one the slot was noted with when its address is
// (the text there never changes); any other is compared.
bool keeps(const PushedClass& slot, const lua_State* L, const char* type, bool constantName) {
    return slot.state == L && slot.type == type &&
           (constantName || std::strcmp(slot.name, type) == 0);
}

// tolua++'s own push (tolua_pushusertype), step for step, with the record
// of each value it makes: one value per address in the identity table of
// the class's family (or the global one), made with the class's metatable
// and no peer; a value found there takes the pushed class's metatable
// unless its own class already derives from it.
void pushObject(lua_State* L, void* object, const char* type, bool constantName) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    if (!lua_checkstack(L, 12)) luaL_error(L, "stack overflow");
    applyDeferredScriptEdits();
    const int top = lua_gettop(L);
    const int mt = top + 1;
    const int table = top + 2;
    const int box = top + 3;
    PushedClass& slot = pushedClassSlot(L, type);
    if (keeps(slot, L, type, constantName)) {
        pushRecord(L, &slot.mt);     // mt
        pushRecord(L, &slot.table);  // table
    } else {
        luaL_getmetatable(L, type);  // mt or nil
        if (lua_istable(L, mt)) {
            lua_pushliteral(L, "tolua_ubox");  // +1
            lua_rawget(L, mt);                 // mt.tolua_ubox or nil
        } else {
            lua_pushnil(L);  // +1
        }
        if (!lua_istable(L, table)) {
            lua_pop(L, 1);
            lua_pushliteral(L, "tolua_ubox");  // +1
            lua_rawget(L, LUA_REGISTRYINDEX);  // the global table
        }
        if (!lua_istable(L, mt) || !lua_istable(L, table)) {
            // No class of that name (tolua++ would read through the missing
            // tables): nothing stands for the object.
            lua_settop(L, top);
            lua_pushnil(L);
            return;
        }
        notePushedClass(L, slot, type, mt, table);
    }
    lua_pushlightuserdata(L, object);  // +1
    lua_rawget(L, table);              // box or nil
    if (!lua_isnil(L, box)) {
        // Found with the class's own metatable: nothing to change (tolua++
        // would look its bases up only to set the same metatable again).
        if (lua_getmetatable(L, box)) {  // +1
            const bool same = lua_rawequal(L, -1, mt) != 0;
            lua_pop(L, 1);
            if (same) {
                lua_replace(L, mt);  // the box in the first slot
                lua_settop(L, mt);
                return;
            }
        }
        bool derived = false;
        lua_pushliteral(L, "tolua_super");                     // +1
        lua_rawget(L, LUA_REGISTRYINDEX);                      // super
        if (lua_istable(L, -1) && lua_getmetatable(L, box)) {  // +1 its metatable
            lua_rawget(L, -2);                                 // super[its metatable]
            if (lua_istable(L, -1)) {
                lua_pushstring(L, type);  // +1
                lua_rawget(L, -2);        // does its class derive from `type`
                derived = lua_toboolean(L, -1) != 0;
            }
        }
        if (!derived) {
            lua_pushvalue(L, mt);      // +1
            lua_setmetatable(L, box);  // -1
        }
    } else {
        lua_pop(L, 1);
        *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = object;  // box
        lua_pushlightuserdata(L, object);                                  // +1
        lua_pushvalue(L, box);                                             // +1
        lua_rawset(L, table);                                              // -2 table[object] = box
        lua_pushvalue(L, mt);                                              // +1
        lua_setmetatable(L, box);                                          // -1
        lua_pushvalue(L, LUA_REGISTRYINDEX);                               // +1 tolua++'s "no peer"
        lua_setfenv(L, box);                                               // -1
        try {
            record(L, table, object);
        } catch (...) {  // a Lua error (the C++ build of Lua throws)
            // Out of memory: the value leaves its table and stands for
            // nothing, so no unrecorded value can reach the object later.
            // A raw write of nil to an existing key: no allocation.
            lua_pushlightuserdata(L, object);  // +1
            lua_pushnil(L);                    // +1
            lua_rawset(L, table);              // -2
            *static_cast<void**>(lua_touserdata(L, box)) = nullptr;
            throw;
        }
    }
    lua_pushvalue(L, box);  // +1
    lua_replace(L, mt);     // -1 the box in the first slot
    lua_settop(L, mt);
}

}  // namespace

void pushScriptObject(lua_State* L, void* object, const char* type) {
    pushObject(L, object, type, false);
}

void pushScriptObject(lua_State* L, void* object, ConstantTypeName type) {
    pushObject(L, object, type.text, true);
}

void keepPushedClasses(lua_State* L) {
    lua_pushlightuserdata(L, &keepClassesKey);  // +1
    lua_pushlightuserdata(L, L);                // +1
    lua_rawset(L, LUA_REGISTRYINDEX);           // -2 (may raise: memory)
}

void forgetPushedClasses(lua_State* L) {
    lua_pushvalue(L, LUA_REGISTRYINDEX);  // +1
    rawRemoveLightKey(L, &keepClassesKey);
    lua_pop(L, 1);
    for (PushedClass& slot : g_pushedClasses) {
        if (slot.state == L) slot = PushedClass{};
    }
}

bool keepsPushedClass(const lua_State* L, const char* type) {
    return keeps(pushedClassSlot(L, type), L, type, false);
}

void forgetIdentityRecord(lua_State* L, const void* address, IdentityTableVisit visit) {
    const LuaStackGuard guard(L);
    void* key = const_cast<void*>(address);
    pushRecord(L, &firstTableKey);  // +1 first or nil
    if (lua_istable(L, -1)) {
        const int first = lua_gettop(L);
        lua_pushlightuserdata(L, key);  // +1
        lua_rawget(L, first);           // its table or nil
        if (lua_istable(L, -1)) {
            visit(L, lua_gettop(L), address);
            lua_pushlightuserdata(L, key);  // +1
            lua_pushnil(L);                 // +1
            lua_rawset(L, first);           // -2 first[address] = nil
        }
    }
    lua_settop(L, guard.top());
    pushRecord(L, &moreTablesKey);  // +1 more or nil
    if (!lua_istable(L, -1)) return;
    const int more = lua_gettop(L);
    lua_pushlightuserdata(L, key);  // +1
    lua_rawget(L, more);            // its set or nil
    if (!lua_istable(L, -1)) return;
    const int set = lua_gettop(L);
    lua_pushnil(L);             // +1 first key
    while (lua_next(L, set)) {  // table true
        lua_pop(L, 1);          // -1
        if (lua_istable(L, -1)) visit(L, lua_gettop(L), address);
    }
    lua_pushlightuserdata(L, key);  // +1
    lua_pushnil(L);                 // +1
    lua_rawset(L, more);            // -2 more[address] = nil
}

bool identityValueGone(lua_State* L, const void* address) {
    const LuaStackGuard guard(L);
    void* key = const_cast<void*>(address);
    pushRecord(L, &firstTableKey);  // +1 first or nil
    if (!lua_istable(L, -1)) return false;
    lua_pushlightuserdata(L, key);  // +1
    lua_rawget(L, -2);              // its table or nil
    if (!lua_istable(L, -1) || rawHasLightKey(L, lua_gettop(L), key)) return false;
    pushRecord(L, &moreTablesKey);  // +1 more or nil
    if (!lua_istable(L, -1)) return true;
    lua_pushlightuserdata(L, key);  // +1
    lua_rawget(L, -2);              // its set or nil
    if (!lua_istable(L, -1)) return true;
    const int set = lua_gettop(L);
    lua_pushnil(L);             // +1 first key
    while (lua_next(L, set)) {  // table true
        lua_pop(L, 1);          // -1
        if (lua_istable(L, -1) && rawHasLightKey(L, lua_gettop(L), key)) return false;
    }
    return true;
}

}  // namespace qel

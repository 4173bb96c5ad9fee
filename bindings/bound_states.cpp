#include "bindings/bound_states.h"

#include <tolua++.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "bindings/binding_support.h"
#include "engine/script/identity_record.h"
#include "engine/script/lua_param_item.h"
#include "engine/script/lua_raw_keys.h"
#include "engine/script/lua_stack_guard.h"
#include "engine/script/script_object_hook.h"

namespace binding {

namespace {

// Registry keys: the addresses of these objects, as light user data.
char deletedMetatableKey;
char sentinelKey;
char scriptOwnedKey;     // address a script may delete -> the type made there
char membersKey;         // owner -> set of the member addresses handed out of it
char baseClassesKey;     // tolua's "tolua_super" table
char collectorKey;       // tolua's "tolua_gc" table
char identityTablesKey;  // metatable -> identity table, while a registration runs
char spareSetsKey;       // emptied member sets for the next owners, an array

// How many emptied member sets wait for new owners. A script's turn hands
// out views of the objects it makes and deletes (a search result's points),
// and each such object needs a set for as long as it lives.
constexpr int kSpareSets = 16;

// What the scripts may keep of tolua's own table: the type query and peers.
constexpr const char* kKeptToluaFunctions[] = {"type", "setpeer", "getpeer"};

// Pushes the type name registered for the metatable at `index`, or nil.
void pushTypeName(lua_State* L, int index) {
    lua_pushvalue(L, index);           // +1 mt
    lua_rawget(L, LUA_REGISTRYINDEX);  // replace by registry[mt]
}

// True when the registry entry key -> value at (-2, -1) is a tolua class
// metatable: tolua registers registry[name] = mt and registry[mt] = name.
bool isClassMetatable(lua_State* L) {
    if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1)) return false;
    pushTypeName(L, -1);  // +1 registry[mt]
    const bool match = lua_type(L, -1) == LUA_TSTRING && lua_rawequal(L, -1, -3);
    lua_pop(L, 1);  // -1
    return match;
}

int refuseReadOnly(lua_State* L) {
    return luaL_error(L, "attempt to assign the read-only variable '%s'",
                      lua_tostring(L, lua_upvalueindex(1)));
}

int refuseConstMember(lua_State* L) {
    return luaL_error(L, "attempt to assign '%s' of a const object",
                      lua_tostring(L, lua_upvalueindex(1)));
}

using qel::rawRemoveLightKey;

// Every string key of the table at `from` that the table at `own` lacks (both
// absolute indices, two different tables) gets in `own` a closure of
// `refuse` with the key as its upvalue.
void addMissingRefusals(lua_State* L, int from, int own, lua_CFunction refuse) {
    lua_pushnil(L);
    while (lua_next(L, from)) {  // key value
        lua_pop(L, 1);           // -1
        if (lua_type(L, -1) != LUA_TSTRING) continue;
        lua_pushvalue(L, -1);  // +1 key
        lua_rawget(L, own);    // own[key] or nil
        const bool missing = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!missing) continue;
        lua_pushvalue(L, -1);            // +1 key
        lua_pushvalue(L, -1);            // +1 key as upvalue
        lua_pushcclosure(L, refuse, 1);  // replace by the closure
        lua_rawset(L, own);              // -2
    }
}

// Pushes t[name] (raw), creating an empty table there when it is missing.
void pushRawSubtable(lua_State* L, int t, const char* name) {
    lua_pushstring(L, name);  // +1
    lua_rawget(L, t);         // replace by t[name]
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);          // +1
    lua_pushstring(L, name);  // +1
    lua_pushvalue(L, -2);     // +1
    lua_rawset(L, t);         // -2 t[name] = new table
}

// Every variable of table `t` (a module or class table) that has a getter and
// no setter gets a setter that refuses the assignment. Without one, tolua
// would store the value as a plain field that hides the variable from then
// on (and, for a class table, in its base class's table).
void refuseReadOnlyAssignments(lua_State* L, int t) {
    lua_pushstring(L, ".get");
    lua_rawget(L, t);  // +1 getters
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int getters = lua_gettop(L);
    pushRawSubtable(L, t, ".set");  // +1 setters
    addMissingRefusals(L, getters, lua_gettop(L), &refuseReadOnly);
    lua_pop(L, 2);  // -2 setters, getters
}

// A const object must not be written through a member setter (the named
// values such as Vector2.ZERO are the program's own constants). tolua looks
// for setters from the const type's metatable up through the class and its
// bases, so the const metatable gets a refusing setter for every member
// setter found on that way.
void refuseConstMemberAssignments(lua_State* L, int constMt) {
    pushRawSubtable(L, constMt, ".set");  // +1 the const type's own setters
    const int own = lua_gettop(L);
    lua_pushvalue(L, constMt);         // +1 walker
    while (lua_getmetatable(L, -1)) {  // +1 next metatable up
        lua_remove(L, -2);             // -1 walker: it in its place
        lua_pushstring(L, ".set");
        lua_rawget(L, -2);  // +1 setters of this class
        if (lua_istable(L, -1)) addMissingRefusals(L, lua_gettop(L), own, &refuseConstMember);
        lua_pop(L, 1);  // -1 setters
    }
    lua_pop(L, 2);  // -2 walker, own
}

void removeUnsafeToluaFunctions(lua_State* L) {
    lua_getglobal(L, "tolua");  // +1 tolua
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);  // +1 kept
    for (const char* name : kKeptToluaFunctions) {
        lua_getfield(L, -2, name);  // +1
        lua_setfield(L, -2, name);  // -1
    }
    // Empty the original table in place (scripts may hold it) and refill it.
    for (;;) {
        lua_pushnil(L);               // +1 first key
        if (!lua_next(L, -3)) break;  // -1 +2 key value, or -1 at the end
        lua_pop(L, 1);                // -1 value
        lua_pushnil(L);               // +1
        lua_rawset(L, -4);            // -2 tolua[key] = nil
    }
    lua_pushnil(L);            // +1
    while (lua_next(L, -2)) {  // kept: key value
        lua_pushvalue(L, -2);  // +1 key
        lua_insert(L, -2);     // key key value
        lua_rawset(L, -5);     // -2 tolua[key] = value
    }
    lua_pop(L, 2);  // -2 kept, tolua
}

}  // namespace

BoundStates& BoundStates::instance() {
    alignas(BoundStates) static std::byte storage[sizeof(BoundStates)];
    static BoundStates* states = new (storage) BoundStates();  // never destroyed
    return *states;
}

int BoundStates::sharedEquality(lua_State* L) {
    // Lua calls __eq only for two different values that share this handler;
    // the class tables share it too, so anything that is not two objects is
    // simply unequal.
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_type(L, 2) != LUA_TUSERDATA) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_settop(L, 2);
    // The operator of the left operand's class, found through the metatable
    // chain (a const type's metatable has the class's metatable as its own).
    lua_pushvalue(L, 1);  // 3: walker
    bool found = false;
    while (lua_getmetatable(L, -1)) {  // +1 mt
        lua_remove(L, -2);             // -1 walker: mt in its place
        lua_pushstring(L, ".eq");      // +1
        lua_rawget(L, -2);             // replace by mt[".eq"]
        if (lua_isfunction(L, -1)) {
            found = true;
            break;
        }
        lua_pop(L, 1);  // -1
    }
    if (found) {
        // The right operand must be acceptable to the operator; otherwise the
        // values are of different classes and unequal.
        lua_getmetatable(L, 1);  // +1 mt of the left operand
        pushTypeName(L, -1);     // +1 its name
        const char* name = lua_tostring(L, -1);
        bool acceptable = false;
        if (name) {
            const char* base = std::strncmp(name, "const ", 6) == 0 ? name + 6 : name;
            lua_pushfstring(L, "const %s", base);  // +1
            tolua_Error err;
            acceptable = tolua_isusertype(L, 2, lua_tostring(L, -1), 0, &err) != 0;
            lua_pop(L, 1);  // -1
        }
        lua_pop(L, 2);  // -2 name, mt
        if (!acceptable) {
            lua_pushboolean(L, 0);
            return 1;
        }
        lua_pushvalue(L, 1);  // +1
        lua_pushvalue(L, 2);  // +1
        lua_call(L, 2, 1);    // -3 +1 result
        lua_pushboolean(L, lua_toboolean(L, -1));
        return 1;
    }
    // No operator: one object pushed under two unrelated type names. A
    // script can lend this handler to any user datum (newproxy,
    // debug.setmetatable), so only boxes of registered classes are read.
    void* a = qel::LuaParamItem::boxedObject(L, 1);
    void* b = qel::LuaParamItem::boxedObject(L, 2);
    lua_pushboolean(L, a != nullptr && a == b);
    return 1;
}

// tolua looks for the setter of a class table's own static variable in the
// table's metatable (its base class), never finds it and stores the value
// there, where every class of that base then sees it. Assignments to a class
// table's own variables go to their setter here (a refusing one for the
// read-only); everything else keeps tolua's behaviour.
int BoundStates::classNewIndex(lua_State* L) {
    if (lua_istable(L, 1)) {
        lua_pushstring(L, ".set");  // +1
        lua_rawget(L, 1);           // the table's own setters
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);  // +1 key
            lua_rawget(L, -2);    // setter
            if (lua_iscfunction(L, -1)) {
                lua_pushvalue(L, 1);  // +1
                lua_pushvalue(L, 3);  // +1
                lua_call(L, 2, 0);    // -3
                return 0;
            }
        }
        lua_settop(L, 3);
    }
    lua_pushvalue(L, lua_upvalueindex(1));  // +1 tolua's event
    lua_insert(L, 1);
    lua_call(L, 3, 0);
    return 0;
}

namespace {

// Whether `text` starts with `word` (lower case letters), in either case.
bool startsWithWord(const char* text, const char* word) {
    for (; *word; ++word, ++text) {
        if ((*text | 0x20) != *word) return false;
    }
    return true;
}

// Whether the string key at `index` reads as a number, as lua_isnumber
// (strtod) has it, without a strtod for the keys that cannot: a number's
// text starts with a space, a sign, a digit or a point, or spells an
// infinity or a NaN.
bool isNumericKey(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    const char c = text[0];
    const bool maybe = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ' ' ||
                       (c >= '\t' && c <= '\r') || startsWithWord(text, "inf") ||
                       startsWithWord(text, "nan");
    return maybe && lua_isnumber(L, index) != 0;
}

}  // namespace

// tolua's __index of an object walks the object's class and its bases: at
// each a method or field of that name, then a getter in the class's ".get"
// table. It also tests the key for a number (a strtod) and makes the
// ".get" string at every class on the way, which costs more than the walk;
// for the keys of nearly every access (a name that is no number, on an
// object without a peer table) this walk does the same with those two done
// once. Anything else, and an array member (whose proxy tolua makes and
// keeps), goes to tolua's event.
int BoundStates::objectIndex(lua_State* L) {
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_type(L, 2) == LUA_TSTRING && !isNumericKey(L, 2)) {
        lua_settop(L, 2);
        lua_getfenv(L, 1);  // 3: the peer table, or tolua's "no peer"
        if (lua_rawequal(L, 3, LUA_REGISTRYINDEX)) {
            lua_pushvalue(L, 1);               // 4: walker
            while (lua_getmetatable(L, -1)) {  // +1 mt
                lua_replace(L, 3);             // 3: mt
                lua_settop(L, 3);
                lua_pushvalue(L, 2);  // +1 key
                lua_rawget(L, 3);     // 4: mt[key]
                if (!lua_isnil(L, 4)) return 1;
                lua_pushvalue(L, lua_upvalueindex(2));  // +1 ".get"
                lua_rawget(L, 3);                       // 5: getters or nil
                if (lua_istable(L, 5)) {
                    lua_pushvalue(L, 2);  // +1 key
                    lua_rawget(L, 5);     // 6: getter or nil
                    if (lua_iscfunction(L, 6)) {
                        lua_pushvalue(L, 1);  // +1
                        lua_pushvalue(L, 2);  // +1
                        lua_call(L, 2, 1);    // -3 +1
                        return 1;
                    }
                    if (lua_istable(L, 6)) break;  // an array member
                }
                lua_settop(L, 3);
                lua_pushvalue(L, 3);  // 4: walker
            }
            if (lua_gettop(L) == 4) {  // walked to the root: no such member
                lua_pushnil(L);
                return 1;
            }
        }
    }
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));  // +1 tolua's event
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

// Whether L is the main thread of its state, the thread the sentinel names.
// A coroutine's thread shares the state's registry but may be collected
// while the state lives, and its address be another state's thread later.
bool BoundStates::isMainThread(lua_State* L) {
    if (!lua_checkstack(L, 1)) return false;
    lua_pushlightuserdata(L, &sentinelKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);        // the sentinel or nil
    auto* box = static_cast<lua_State**>(lua_touserdata(L, -1));
    const bool main = box && *box == L;
    lua_pop(L, 1);  // -1
    return main;
}

int BoundStates::deletedObjectAccess(lua_State* L) {
    return luaL_error(L, "attempt to use a deleted object");
}

int BoundStates::closeSentinel(lua_State* L) {
    auto* bound = static_cast<lua_State**>(lua_touserdata(L, 1));
    if (bound && *bound) instance().detach(*bound);
    return 0;
}

void BoundStates::attach(lua_State* L) {
    if (!lua_checkstack(L, 20)) luaL_error(L, "stack overflow");
    const qel::LuaStackGuard guard(L);
    const int top = guard.top();

    // The shared equality event on every class metatable.
    lua_pushcfunction(L, &BoundStates::sharedEquality);  // top+1 eq
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {  // key mt
        if (isClassMetatable(L)) {
            const int mt = lua_gettop(L);
            refuseReadOnlyAssignments(L, mt);
            if (std::strncmp(lua_tostring(L, mt - 1), "const ", 6) == 0) {
                refuseConstMemberAssignments(L, mt);
            }
            lua_pushstring(L, "__newindex");  // +1
            lua_pushstring(L, "__newindex");  // +1
            lua_rawget(L, mt);                // tolua's event
            lua_pushcclosure(L, &BoundStates::classNewIndex, 1);
            lua_rawset(L, mt);             // -2
            lua_pushstring(L, "__index");  // +1
            lua_pushstring(L, "__index");  // +1
            lua_rawget(L, mt);             // tolua's event
            lua_pushstring(L, ".get");     // +1
            lua_pushcclosure(L, &BoundStates::objectIndex, 2);
            lua_rawset(L, mt);          // -2
            lua_pushstring(L, "__eq");  // +1
            lua_pushvalue(L, top + 1);  // +1 eq
            lua_rawset(L, mt);          // -2 (raw: class tables have events of their own)
        }
        lua_pop(L, 1);  // -1 value, key stays for lua_next
    }

    // The metatable of forgotten values: any use of one raises a clean error,
    // tolua reports it under its own type name, and it has no collector.
    lua_pushlightuserdata(L, &deletedMetatableKey);  // +1 key
    lua_newtable(L);                                 // +1 mt
    lua_pushcfunction(L, &BoundStates::deletedObjectAccess);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &BoundStates::deletedObjectAccess);
    lua_setfield(L, -2, "__newindex");
    lua_pushvalue(L, -1);                 // +1 mt
    lua_pushstring(L, kDeletedTypeName);  // +1
    lua_rawset(L, LUA_REGISTRYINDEX);     // -2 registry[mt] = name
    lua_rawset(L, LUA_REGISTRYINDEX);     // -2 registry[key] = mt

    lua_getglobal(L, "C");  // +1 the module
    if (lua_istable(L, -1)) refuseReadOnlyAssignments(L, lua_gettop(L));
    lua_pop(L, 1);

    lua_pushlightuserdata(L, &scriptOwnedKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool hasOwnedSet = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!hasOwnedSet) {
        lua_pushlightuserdata(L, &scriptOwnedKey);  // +1
        lua_newtable(L);                            // +1
        lua_rawset(L, LUA_REGISTRYINDEX);           // -2
    }

    lua_pushlightuserdata(L, &membersKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool hasMembers = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!hasMembers) {
        lua_pushlightuserdata(L, &membersKey);  // +1
        lua_newtable(L);                        // +1
        lua_rawset(L, LUA_REGISTRYINDEX);       // -2
    }
    // Made with room for every spare, so that keeping one never allocates.
    lua_pushlightuserdata(L, &spareSetsKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool hasSpares = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!hasSpares) {
        lua_pushlightuserdata(L, &spareSetsKey);  // +1
        lua_createtable(L, kSpareSets, 0);        // +1
        lua_rawset(L, LUA_REGISTRYINDEX);         // -2
    }

    removeUnsafeToluaFunctions(L);

    // A script's full collection also frees what a lost finalizer left
    // (collectLost); wrapped once, whatever the number of registrations.
    lua_getglobal(L, "collectgarbage");  // +1
    if (lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != &BoundStates::collectGarbage) {
        lua_pushcclosure(L, &BoundStates::collectGarbage, 1);  // the library's own as upvalue
        lua_setglobal(L, "collectgarbage");                    // -1
    } else {
        lua_pop(L, 1);
    }

    // The sentinel that takes the state off the list when lua_close finalizes
    // it. It exists before the state is listed, so a failure anywhere below
    // leaves at worst an unreferenced sentinel, whose finalizer unlists the
    // state again; a second registration keeps the first sentinel.
    lua_pushlightuserdata(L, &sentinelKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);        // the sentinel or nil
    const bool hasSentinel = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!hasSentinel) {
        auto* box = static_cast<lua_State**>(lua_newuserdata(L, sizeof(lua_State*)));  // +1
        *box = L;
        lua_newtable(L);  // +1 its metatable
        lua_pushcfunction(L, &BoundStates::closeSentinel);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);  // -1
    }
    {
        qel::ScopedLock guard(lock_);
        bool listed = false;
        for (lua_State* slot : states_) {
            if (slot == L) listed = true;
        }
        for (lua_State*& slot : states_) {
            if (!listed && !slot) {
                slot = L;
                listed = true;
            }
        }
        if (!listed) luaL_error(L, "too many Lua states with script bindings");
    }
    if (!hasSentinel) {
        lua_pushlightuserdata(L, &sentinelKey);  // +1 key
        lua_insert(L, -2);                       // key sentinel
        lua_rawset(L, LUA_REGISTRYINDEX);        // -2 registry[key] = sentinel
    }
    // tolua's tables of base classes and of collected objects, read on
    // every type test and forgetting: by a key that needs no string. Set
    // once the sentinel exists, like the keeping of the classes for the
    // push: what is kept by the addresses of the state's classes is dropped
    // as it closes, when the sentinel detaches it.
    lua_pushlightuserdata(L, &baseClassesKey);          // +1 key
    lua_getfield(L, LUA_REGISTRYINDEX, "tolua_super");  // +1
    lua_rawset(L, LUA_REGISTRYINDEX);                   // -2
    lua_pushlightuserdata(L, &collectorKey);            // +1 key
    lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");     // +1
    lua_rawset(L, LUA_REGISTRYINDEX);                   // -2
    qel::keepPushedClasses(L);
}

void BoundStates::keepIdentityTables(lua_State* L) {
    if (!lua_checkstack(L, 8)) luaL_error(L, "stack overflow");
    const qel::LuaStackGuard guard(L);
    lua_newtable(L);  // +1 kept
    const int kept = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {  // key mt
        if (isClassMetatable(L)) {
            lua_pushliteral(L, "tolua_ubox");  // +1
            lua_rawget(L, -2);                 // its identity table or nil
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, -2);  // +1 mt
                lua_insert(L, -2);     // mt table
                lua_rawset(L, kept);   // -2 kept[mt] = table
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);  // -1 value, key stays for lua_next
    }
    lua_pushlightuserdata(L, &identityTablesKey);  // +1
    lua_insert(L, -2);                             // key kept
    lua_rawset(L, LUA_REGISTRYINDEX);              // -2 registry[key] = kept
}

void BoundStates::restoreIdentityTables(lua_State* L) {
    const qel::LuaStackGuard guard(L);
    lua_pushlightuserdata(L, &identityTablesKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);              // kept or nil
    if (!lua_istable(L, -1)) return;
    const int kept = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, kept)) {            // mt table
        lua_pushliteral(L, "tolua_ubox");  // +1 (a string the state holds: no allocation)
        lua_insert(L, -2);                 // mt key table
        lua_rawset(L, -3);                 // -2 mt.tolua_ubox = table (the key exists)
    }
    lua_pushvalue(L, LUA_REGISTRYINDEX);  // +1
    rawRemoveLightKey(L, &identityTablesKey);
}

void BoundStates::noteScriptOwned(lua_State* L, const void* object, const std::type_info& type) {
    lua_pushlightuserdata(L, &scriptOwnedKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);           // the set or nil
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<void*>(object));           // +1
        lua_pushlightuserdata(L, const_cast<std::type_info*>(&type));  // +1
        lua_rawset(L, -3);                                             // -2 (may raise: memory)
    }
    lua_pop(L, 1);  // -1 the set
}

const std::type_info* BoundStates::scriptOwnedType(lua_State* L, const void* object) {
    lua_pushlightuserdata(L, &scriptOwnedKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);           // the set or nil
    // A state without the record (no bindings attached) owns everything it
    // was handed, as tolua has it.
    const std::type_info* type = &typeid(void);
    if (lua_istable(L, -1)) {
        type = nullptr;
        lua_pushlightuserdata(L, const_cast<void*>(object));  // +1
        lua_rawget(L, -2);                                    // its type or nil
        if (lua_islightuserdata(L, -1))
            type = static_cast<const std::type_info*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);  // -1 the set
    return type;
}

bool BoundStates::ownedInAnyState(const void* address) {
    qel::ScopedLock guard(lock_);
    for (lua_State* L : states_) {
        if (L && scriptOwnedType(L, address)) return true;
    }
    return false;
}

void BoundStates::detach(lua_State* L) {
    // Its metatables' addresses may be another state's next: what was noted
    // by them goes, and nothing more is noted (finalizers still run).
    lua_pushvalue(L, LUA_REGISTRYINDEX);  // +1
    rawRemoveLightKey(L, &baseClassesKey);
    lua_pop(L, 1);
    for (Accepted& note : accepted_) {
        if (note.state == L) note = Accepted{};
    }
    newTypeSiteEpoch();
    qel::forgetPushedClasses(L);
    qel::ScopedLock guard(lock_);
    for (lua_State*& slot : states_) {
        if (slot == L) slot = nullptr;
    }
}

bool BoundStates::isBound(lua_State* L) {
    qel::ScopedLock guard(lock_);
    for (lua_State* slot : states_) {
        if (slot == L) return true;
    }
    return false;
}

void BoundStates::apply(const Edit& edit) {
    qel::ScopedLock guard(lock_);
    for (lua_State* L : states_) {
        if (!L) continue;
        if (edit.forget) {
            forgetIn(L, edit.address);
        } else {
            claimIn(L, edit.address);
        }
    }
}

void BoundStates::edit(const Edit& edit) {
    qel::CriticalSection& running = qel::scriptStateLock();
    if (!running.tryEnter()) {
        // Another thread runs the scripts: it applies the edit, in order.
        bool deferred = false;
        {
            qel::ScopedLock guard(lock_);
            try {
                deferred_.push_back(edit);
                hasDeferred_ = true;
                deferred = true;
            } catch (const std::bad_alloc&) {
            }
        }
        if (deferred) return;
        // No room to defer: wait for the run to end (the list's lock is
        // free again, so the running thread is not held up meanwhile).
        running.enter();
    }
    applyDeferred();  // earlier edits first
    apply(edit);
    running.leave();
}

void BoundStates::applyDeferredEdits() {
    qel::CriticalSection& running = qel::scriptStateLock();
    if (!running.tryEnter()) return;
    std::vector<Edit> edits;
    {
        qel::ScopedLock guard(lock_);
        edits.swap(deferred_);
        hasDeferred_ = false;
    }
    for (const Edit& e : edits) apply(e);
    running.leave();
}

void BoundStates::forget(const void* address) {
    edit(Edit{address, true});
}

int BoundStates::collectGarbage(lua_State* L) {
    // The library's own reads a missing option as "collect".
    const bool full = lua_isnoneornil(L, 1) || (lua_type(L, 1) == LUA_TSTRING &&
                                                std::strcmp(lua_tostring(L, 1), "collect") == 0);
    lua_pushvalue(L, lua_upvalueindex(1));  // +1
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (full) collectLost(L);
    return lua_gettop(L);
}

void BoundStates::collectLost(lua_State* L) {
    if (!lua_checkstack(L, 12)) luaL_error(L, "stack overflow");
    const qel::LuaStackGuard guard(L);
    lua_pushlightuserdata(L, &collectorKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);         // tolua's collector table or nil
    if (!lua_istable(L, -1)) return;
    const int collected = lua_gettop(L);
    // Listed first: the collectors below change the table (and may add to
    // it through the scripts they run).
    std::vector<const void*> lost;
    lua_pushnil(L);                   // +1 first key
    while (lua_next(L, collected)) {  // address metatable
        lua_pop(L, 1);                // -1
        const void* address = lua_touserdata(L, -1);
        if (!lua_islightuserdata(L, -1) || !qel::identityValueGone(L, address)) continue;
        try {
            lost.push_back(address);
        } catch (const std::bad_alloc&) {
            lua_pop(L, 1);  // the rest wait for the next full collection
            break;
        }
    }
    if (lost.empty()) return;
    // No collection step while the collectors run: a new cycle would take
    // more values out of the identity tables before their finalizers ran,
    // and they would look lost too.
    struct CollectorStopped {
        lua_State* L;
        explicit CollectorStopped(lua_State* state) : L(state) { lua_gc(L, LUA_GCSTOP, 0); }
        ~CollectorStopped() { lua_gc(L, LUA_GCRESTART, 0); }
        CollectorStopped(const CollectorStopped&) = delete;
        CollectorStopped& operator=(const CollectorStopped&) = delete;
    } stopped(L);
    for (const void* address : lost) {
        lua_settop(L, collected);
        // A collector before it may have freed it with its own.
        lua_pushlightuserdata(L, const_cast<void*>(address));  // +1
        lua_rawget(L, collected);                              // the metatable it was made with
        if (!lua_istable(L, -1) || !qel::identityValueGone(L, address)) continue;
        lua_pushliteral(L, ".collector");  // +1
        lua_rawget(L, -2);                 // its class's collector
        if (!lua_isfunction(L, -1)) continue;
        // A bare box without a metatable: the collector reads only the
        // address, and the box itself never finalizes anything.
        auto* box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));  // +1
        *box = const_cast<void*>(address);
        lua_pushvalue(L, -1);   // +1 kept below the call
        lua_insert(L, -3);      // box collector box
        lua_pcall(L, 1, 0, 0);  // -2, +1 error on failure: the entry stays
        *box = nullptr;
    }
}

bool BoundStates::pushBaseClasses(lua_State* L) {
    lua_pushlightuserdata(L, &baseClassesKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);           // the table or nil
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

std::size_t BoundStates::acceptedSlot(const lua_State* L, const void* mt, const char* type) {
    std::uintptr_t h = reinterpret_cast<std::uintptr_t>(mt) >> 4;
    h ^= (reinterpret_cast<std::uintptr_t>(type) >> 2) * 0x9E3779B97F4A7C15u;
    h ^= reinterpret_cast<std::uintptr_t>(L) >> 6;
    return (h ^ (h >> 29)) % kAcceptedSlots;
}

bool BoundStates::wasAccepted(lua_State* L, const void* mt, const char* type) {
    const Accepted& note = instance().accepted_[acceptedSlot(L, mt, type)];
    return note.state == L && note.mt == mt && note.type == type && note.name &&
           std::strcmp(note.name, type) == 0;
}

void BoundStates::noteAccepted(lua_State* L, const void* mt, const char* type, const char* name) {
    if (!name || !isMainThread(L)) return;
    instance().accepted_[acceptedSlot(L, mt, type)] = Accepted{L, mt, type, name};
}

namespace {

// Pushes an empty set for an owner's members: one a forgotten owner left
// (spares[n], taken off the array: a write of nil to a key that exists), or
// a new one with room for a few members. May raise a Lua error (memory).
void pushMemberSet(lua_State* L) {
    lua_pushlightuserdata(L, &spareSetsKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);         // the spares or nil
    if (lua_istable(L, -1)) {
        const int n = static_cast<int>(lua_objlen(L, -1));
        if (n > 0) {
            lua_rawgeti(L, -1, n);  // +1 the set
            lua_pushnil(L);         // +1
            lua_rawseti(L, -3, n);  // -1 spares[n] = nil
            lua_remove(L, -2);      // -1 the spares
            return;
        }
    }
    lua_pop(L, 1);             // -1 the spares or nil
    lua_createtable(L, 0, 4);  // +1
}

// Keeps the emptied set on top of the stack for a later owner while the
// spares have room (within the array they were made with: no allocation),
// and pops it.
void keepSpareSet(lua_State* L) {
    lua_pushlightuserdata(L, &spareSetsKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);         // the spares or nil
    if (lua_istable(L, -1)) {
        const int n = static_cast<int>(lua_objlen(L, -1));
        if (n < kSpareSets) {
            lua_pushvalue(L, -2);       // +1 the set
            lua_rawseti(L, -2, n + 1);  // -1 spares[n + 1] = set
        }
    }
    lua_pop(L, 2);  // -2 the spares, the set
}

}  // namespace

void BoundStates::noteMember(lua_State* L, const void* owner, const void* member) {
    const qel::LuaStackGuard guard(L);
    lua_pushlightuserdata(L, &membersKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);       // the table of owners or nil
    if (!lua_istable(L, -1)) return;
    const int owners = lua_gettop(L);
    lua_pushlightuserdata(L, const_cast<void*>(owner));  // +1
    lua_rawget(L, owners);                               // the owner's set or nil
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        pushMemberSet(L);                                    // +1 (may raise: memory)
        lua_pushlightuserdata(L, const_cast<void*>(owner));  // +1
        lua_pushvalue(L, -2);                                // +1
        lua_rawset(L, owners);                               // -2 owners[owner] = set
    }
    lua_pushlightuserdata(L, const_cast<void*>(member));  // +1
    lua_pushboolean(L, 1);                                // +1
    lua_rawset(L, -3);                                    // -2 set[member] = true
}

// Only raw reads, raw writes of nil to keys that exist, and the keeping of
// an emptied set in the spares' own room, none of which allocates; so nothing
// here can raise a Lua error, and a destructor may call it. It uses at most
// eight stack slots at a time, within the twenty Lua gives every C function
// (and far within the idle stack between calls), so it does not grow the
// stack either. The members registered with an address are forgotten with
// it, and theirs with them; the pending addresses wait in a fixed list, and
// a list that fills up is worked off by a nested call. The address's set of
// members is emptied as it is read and kept for another owner.
void BoundStates::forgetIn(lua_State* L, const void* address) {
    constexpr int kPending = 32;
    const void* pending[kPending];
    int count = 0;
    pending[count++] = address;
    const qel::LuaStackGuard outer(L);
    lua_pushlightuserdata(L, &membersKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);       // the table of owners or nil
    const int owners = lua_istable(L, -1) ? lua_gettop(L) : 0;
    while (count > 0) {
        const void* current = pending[--count];
        forgetOne(L, current);
        if (!owners) continue;
        const qel::LuaStackGuard guard(L);
        lua_pushlightuserdata(L, const_cast<void*>(current));  // +1
        lua_rawget(L, owners);                                 // its set or nil
        if (!lua_istable(L, -1)) continue;
        const int set = lua_gettop(L);
        lua_pushnil(L);             // +1 first key
        while (lua_next(L, set)) {  // key value
            lua_pop(L, 1);          // -1 value
            const void* member = lua_touserdata(L, -1);
            lua_pushvalue(L, -1);  // +1 key
            lua_pushnil(L);        // +1
            lua_rawset(L, set);    // -2 set[member] = nil (clearing while reading is allowed)
            if (member == current) continue;
            if (count < kPending) {
                pending[count++] = member;
            } else {
                forgetIn(L, member);
            }
        }
        lua_pushlightuserdata(L, const_cast<void*>(current));  // +1
        lua_pushnil(L);                                        // +1
        lua_rawset(L, owners);                                 // -2 owners[current] = nil
        keepSpareSet(L);                                       // -1 the set
    }
}

// The value of `address` in the identity table at `table`, if it has one,
// stands for nothing from now on and leaves the table.
void BoundStates::forgetValueIn(lua_State* L, int table, const void* address) {
    void* key = const_cast<void*>(address);
    lua_pushlightuserdata(L, key);  // +1
    lua_rawget(L, table);           // value or nil
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
        lua_pushlightuserdata(L, &deletedMetatableKey);  // +1
        lua_rawget(L, LUA_REGISTRYINDEX);                // dead mt
        lua_setmetatable(L, -2);                         // -1
        lua_pushlightuserdata(L, key);                   // +1
        lua_pushnil(L);                                  // +1
        lua_rawset(L, table);                            // -2 table[address] = nil
    }
    lua_pop(L, 1);  // -1 value
}

void BoundStates::forgetOne(lua_State* L, const void* address) {
    qel::forgetIdentityRecord(L, address, &BoundStates::forgetValueIn);
    claimIn(L, address);
}

// The ownership mark: an object is the script's while the set of objects a
// script may delete or tolua's collector table holds it. Dropping both is
// a claim; like forgetIn, only raw reads and writes of nil to existing keys.
void BoundStates::claimIn(lua_State* L, const void* address) {
    lua_pushlightuserdata(L, &scriptOwnedKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);           // the set
    rawRemoveLightKey(L, address);
    lua_pop(L, 1);
    lua_pushlightuserdata(L, &collectorKey);  // +1
    lua_rawget(L, LUA_REGISTRYINDEX);         // tolua's collector table
    rawRemoveLightKey(L, address);
    lua_pop(L, 1);
}

void BoundStates::claim(const void* address) {
    edit(Edit{address, false});
}

}  // namespace binding

// Put before the plain bindings of binding_cost_bench (the generator's
// output of bindings/script.pkg without the build's rewrite): the program's
// declarations as script_prelude.h gives them, then tolua++'s own
// allocation, deletion, registration, push and type test in place of the
// overrides, so what the plain set costs is what tolua++ costs. The
// hand-written replacements of script_prelude.h (flag words, AcquireSkill's
// index, ObjectBase.INFO's bits) and the settings' registration keep their
// helpers; none is on the paths the benchmark times.
#pragma once

#include <tolua++.h>

#include <lua.hpp>

#include "bindings/script_prelude.h"

#undef Mtolua_new
#define Mtolua_new(EXP) new EXP
#undef Mtolua_delete
#define Mtolua_delete(EXP) plain_bindings::deleteObject(tolua_S, EXP)
#undef tolua_register_gc
#undef tolua_function
#undef tolua_variable
#undef tolua_array
#undef tolua_pushusertype
#undef tolua_isusertype

namespace plain_bindings {

// tolua++ leaves a deleted object in its collector table, so a script's
// `delete` of a result by value would be freed again by the collector; the
// plain set drops the entry (one raw write) and deletes, and nothing more.
template <class T>
void deleteObject(lua_State* L, T* object) {
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, static_cast<void*>(const_cast<std::remove_const_t<T>*>(object)));
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    delete object;
}

}  // namespace plain_bindings

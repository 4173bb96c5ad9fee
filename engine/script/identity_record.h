// Which of tolua++'s identity tables hold a value of an address.
//
// tolua++ keeps one Lua value per address in each identity table (one per
// family of classes, and a global one), so an address pushed under classes
// of two families has two values. Forgetting an address must reach every
// value of it; rather than ask every identity table, the push records in
// the state which table its value went into, and forgetting reads that
// record. So every push of a program object into a script goes through
// pushScriptObject, which is tolua++'s push with the record added: a value
// pushed past it would not be forgotten with its object (the generated
// bindings' tolua_pushusertype is redirected here, and a check of the
// sources refuses a direct call anywhere else).
#pragma once

#include <cstddef>
#include <lua.hpp>

namespace qel {

// Pushes `object` as a value of the bound class `type` (nil for null or an
// unknown class), after the edits other threads deferred (the object may
// sit where a freed one was), and records the identity table that holds a
// value it makes. Raises a Lua error only when memory runs out; a value made
// then leaves its table again and stands for nothing, never unrecorded.
void pushScriptObject(lua_State* L, void* object, const char* type);

// A class name the compiler holds constant (a literal, or a constant
// array): the text at its address never changes, so a class kept by that
// address (keepPushedClasses below) is found without comparing the text.
// Nothing else converts: a text built at run time is a const char*.
struct ConstantTypeName {
    template <std::size_t N>
    consteval ConstantTypeName(const char (&name)[N])  // NOLINT: converts on purpose
        : text((static_cast<void>(name[N - 1]), name)) {}
    const char* text;
};
// pushScriptObject for the generated code's pushes.
void pushScriptObject(lua_State* L, void* object, ConstantTypeName type);

// In a state whose registrations stay until it closes (the bindings call
// this once attached), pushScriptObject keeps each class's metatable and
// identity table by the address of the name's text, checked against the
// text. forgetPushedClasses, as the state closes, drops them and keeps no
// more (a state opened later may reuse its addresses); it allocates nothing.
// Both only by the thread running the state, with its main thread: pushes
// on a coroutine's thread keep nothing (the thread may go before the state).
void keepPushedClasses(lua_State* L);
void forgetPushedClasses(lua_State* L);
// Whether the class named by the text at `type` is kept for state `L`.
bool keepsPushedClass(const lua_State* L, const char* type);

// Calls `visit` with each identity table that may hold a value of `address`
// (at the absolute index `table`) and drops the record. Only raw reads, and
// raw writes of nil to keys that exist, which never allocate: nothing here
// raises, so a destructor may call it. Uses at most five stack slots besides
// what `visit` uses.
using IdentityTableVisit = void (*)(lua_State* L, int table, const void* address);
void forgetIdentityRecord(lua_State* L, const void* address, IdentityTableVisit visit);

// Whether a value of `address` was made and no identity table holds one any
// more: the collector took the value while the record of it stayed, which
// only a finalizer that never ran leaves behind (the forgetting drops the
// record). False for an address never pushed. Only raw reads: it never
// allocates or raises.
bool identityValueGone(lua_State* L, const void* address);

}  // namespace qel

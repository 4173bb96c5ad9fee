// The Lua states that have the script bindings open, and what each needs so
// that a freed object can be forgotten in it.
//
// What it keeps true: a state is listed from the end of its registration
// until lua_close finalizes it (a sentinel user data in the registry takes it
// off the list), so forget() never touches a closed state. The list is
// guarded by a lock because destructors may run on any thread. A state is
// edited only by a thread holding qel::scriptStateLock(): forget() and
// claim() take it when it is free (or theirs already) and otherwise defer
// the edit, which the thread running the scripts applies before its next
// bound call, before it pushes an object (whose block may be a freed
// object's) and when its run ends. So a destructor on another thread never
// edits a state while it runs, and never waits for a script to finish (which
// could wait for that thread in turn). The record lives until the process
// ends, like the pools: collectors at exit still reach it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <lua.hpp>
#include <typeinfo>
#include <vector>

#include "engine/core/critical_section.h"

namespace binding {

class BoundStates {
public:
    static constexpr std::size_t kCapacity = 32;

    static BoundStates& instance();

    // Runs inside the protected registration, after every class exists:
    // gives every class metatable the shared equality event, removes the
    // unsafe functions of the `tolua` table, creates the "deleted object"
    // metatable and lists the state. Raises a
    // Lua error when the state cannot be listed.
    void attach(lua_State* L);

    // tolua++ gives a class the identity table of its base when the base
    // has one at the class's registration, and a new table otherwise. The
    // bases without a class table (Core, CoreStruct, TaskBase,
    // CharaDecorator) never have one, so every registration makes new
    // tables for the classes right under them, which their own derived
    // classes then take. A second registration on a state would leave the
    // values pushed before in tables no push reads any more (while a push
    // through a class pushScriptObject keeps reads the old one): an object
    // would have two values. So a registration first keeps each class
    // metatable's identity table in the registry (keepIdentityTables, in
    // the protected registration: may raise a Lua error, memory, before it
    // changed anything) and, whether it succeeded or failed, puts them back
    // (restoreIdentityTables, outside any protected call: only raw reads
    // and raw writes to keys that exist, which never allocate or raise;
    // within the stack slots a host always has). Whatever the number of
    // registrations, a class keeps the table its first one gave it.
    static void keepIdentityTables(lua_State* L);
    static void restoreIdentityTables(lua_State* L);

    // See forgetScriptObject() and claimScriptObject().
    void forget(const void* address);
    void claim(const void* address);

    bool isBound(lua_State* L);

    // Applies the deferred edits when there are any and this thread holds
    // (or can take) the script state lock; cheap when there are none.
    void applyDeferred() {
        if (hasDeferred_) applyDeferredEdits();
    }

    // The per-state record of objects a script may delete, each with the
    // type it was made as (see binding_support.h). A state without the
    // bindings records nothing and owns nothing.
    static void noteScriptOwned(lua_State* L, const void* object, const std::type_info& type);
    static const std::type_info* scriptOwnedType(lua_State* L, const void* object);
    // Whether a script of any listed state owns the object at `address`.
    // Only by the thread running the scripts.
    bool ownedInAnyState(const void* address);

    // Frees every object Lua owned whose value the collector took without
    // calling its finalizer. Lua 5.1 takes an object off its list of those
    // awaiting finalization before it calls the finalizer, so a call that
    // cannot start (a collection step deep in a runaway recursion, where the
    // C call depth is at its limit) loses the finalizer for good: the value
    // goes, the object would stay allocated. Such an object keeps its entry
    // in tolua's collector table and its identity record, with no value
    // left; its class's collector frees it here as the lost call would have.
    // Only right after a full collection, when no finalizer waits: a value
    // awaiting its finalizer has left the identity tables too. A collector
    // that fails leaves its object for the next full collection.
    static void collectLost(lua_State* L);

    // Pushes tolua++'s table of base classes (metatable -> set of the names
    // of its bases) and answers true; in a state without the bindings,
    // pushes nothing and answers false.
    static bool pushBaseClasses(lua_State* L);

    // The argument tests a state with the bindings has passed: an object
    // whose class has the metatable at address `mt` taken as the class named
    // by the text at `type`, noted with `name`, the class name as the state
    // keeps it (it lives as long as the state). A note is found by the
    // text's address (the generated code's names are literals) and checked
    // against the text itself; the state's notes go when it closes.
    // Notes are kept for a state's main thread only: a coroutine's thread
    // may go while the state lives.
    static bool wasAccepted(lua_State* L, const void* mt, const char* type);
    static void noteAccepted(lua_State* L, const void* mt, const char* type, const char* name);

    // Registers `member` (an address inside `owner` a script was handed a
    // value of) with its owner in this state: forgetting the owner forgets
    // the member too. May raise a Lua error (memory).
    static void noteMember(lua_State* L, const void* owner, const void* member);

private:
    struct Edit {
        const void* address;
        bool forget;  // else a claim
    };
    BoundStates() = default;
    void applyDeferredEdits();
    // Under the script state lock: the edit in every listed state.
    void apply(const Edit& edit);
    void edit(const Edit& edit);
    void detach(lua_State* L);
    static void forgetIn(lua_State* L, const void* address);
    // One address in the identity tables its record names, and its
    // ownership mark.
    static void forgetOne(lua_State* L, const void* address);
    static void forgetValueIn(lua_State* L, int table, const void* address);
    static void claimIn(lua_State* L, const void* address);
    static int closeSentinel(lua_State* L);
    static bool isMainThread(lua_State* L);
    static int collectGarbage(lua_State* L);
    static int sharedEquality(lua_State* L);
    static int classNewIndex(lua_State* L);
    static int objectIndex(lua_State* L);
    static int deletedObjectAccess(lua_State* L);

    struct Accepted {
        const lua_State* state;
        const void* mt;
        const char* type;
        const char* name;
    };
    static constexpr std::size_t kAcceptedSlots = 1024;
    static std::size_t acceptedSlot(const lua_State* L, const void* mt, const char* type);

    qel::CriticalSection lock_;
    // Direct-mapped notes of wasAccepted: read and written only by the thread
    // running the scripts (under qel::scriptStateLock()), as is detach.
    std::array<Accepted, kAcceptedSlots> accepted_{};
    std::array<lua_State*, kCapacity> states_{};
    std::vector<Edit> deferred_;  // under lock_
    std::atomic<bool> hasDeferred_{false};
};

}  // namespace binding

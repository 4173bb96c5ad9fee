// What scripts may hold of the program's objects, and how the program lets
// go of it by construction.
//
// A script holds a program object through a Lua value that stands for its
// address. When the object goes, every such value must become a value that
// raises "attempt to use a deleted object" (a new object at the same address
// gets a value of its own). That is the forgetting below, and no destructor
// has to remember it: the classes whose objects scripts can hold forget in
// their own destruction, through their base.
//   - ScriptObject: the base of every object-model class that scripts may
//     hold (map objects, decorators, tasks, definitions, records). The
//     bindings refuse to compile a class that derives from Core but not
//     from it.
//   - ScriptRecord: the first base of a plain record (no virtual functions)
//     that the program owns and hands to scripts by pointer, such as a list
//     node or a table row.
//   - Values the program hands out as a reference to a member (a position,
//     a colour, a status block) are forgotten with the object they were
//     asked of: the bindings register each such reference with that object.
//   - A value handed to a script only for the length of one call (a record
//     on the C++ stack) is forgotten when the outermost call that handed it
//     returns (ScriptTemporary).
//
// World and game classes sit below the script bindings and cannot call into
// them directly; the bindings install their handlers here when they are
// registered on a state. Until then (and in programs without bindings) the
// calls do nothing, which is right: no script can hold the object.
#pragma once

#include "engine/core/core.h"

namespace qel {

using ForgetScriptObjectFn = void (*)(const void* address);

// Installs the handler; null removes it.
void setForgetScriptObjectHook(ForgetScriptObjectFn hook);

// Makes every script value of the address a deleted-object value, with the
// values of every reference registered with it. Any thread, any number of
// times, for addresses scripts never saw too.
void forgetScriptObject(const void* address);

using ClaimScriptObjectFn = void (*)(const void* address);
void setClaimScriptObjectHook(ClaimScriptObjectFn hook);

// Called by an operation that takes over an object a script made with `new`
// or one Lua owns (a decorator put on a chain, a map object put on the
// floor): from then on the program owns it, a script's `delete` of it is
// refused and Lua never collects it. The program frees it as its own.
void claimScriptObject(const void* address);

class ScriptObject;

// The untyped part of WeakRef below: one link of its object's list of weak
// references.
class WeakRefBase {
public:
    WeakRefBase() = default;
    WeakRefBase(const WeakRefBase& other) { reset(other.object_); }
    WeakRefBase& operator=(const WeakRefBase& other) {
        if (this != &other) reset(other.object_);
        return *this;
    }
    ~WeakRefBase() { reset(nullptr); }

protected:
    const ScriptObject* object() const { return object_; }
    // An object that is going already gives null.
    void reset(const ScriptObject* object);

private:
    friend class ScriptObject;

    const ScriptObject* object_ = nullptr;
    WeakRefBase* prev_ = nullptr;
    WeakRefBase* next_ = nullptr;
};

using ScriptOwnsFn = bool (*)(const void* address);
void setScriptOwnsHook(ScriptOwnsFn hook);
// Whether a script owns the object at `address` (made it, or was handed it to
// delete). Game thread.
bool scriptOwns(const void* address);

// The base of every object-model class whose objects scripts may hold: its
// destruction forgets the object. It is the object's Core, so its address
// is the object's.
//
// It also keeps the object's weak references (WeakRef): each reads null
// from the moment the object is asked to go (letGo), whatever deletes it,
// so whatever keeps one never reaches freed memory. The program's own ways
// of deleting (a map object's destroy, a script's delete, Lua's collector,
// a character letting go of a decorator) call letGo before the object's
// teardown starts; the destruction calls it too, for any other delete.
class ScriptObject : public Core {
public:
    ScriptObject() = default;
    // A copy is a new object: scripts hold nothing of it yet, nothing
    // references it and it is not going.
    ScriptObject(const ScriptObject& other) : Core(other) {}
    ScriptObject& operator=(const ScriptObject&) { return *this; }
    ~ScriptObject() override;

    QEL_CLASS_WITHOUT_FACTORY(ScriptObject, Core, Pool::General);

    // Asked to go: waiting for its deletion, tearing down, or being
    // destroyed. Nothing new may keep it (a weak reference set to it reads
    // null) and no getter hands it to a script.
    bool isGoing() const { return going_; }
    // Marks the object as going and empties every weak reference to it.
    // Any number of times.
    void letGo() const;

    // Whether the address is that of an object that is going, for callers
    // that know only an address (what the bindings push to a script): the
    // going objects are kept in a set from letGo until their destruction.
    static bool isGoingAt(const void* address);

private:
    friend class WeakRefBase;

    mutable WeakRefBase* weakRefs_ = nullptr;
    mutable bool going_ = false;
};

// A weak reference to an object scripts may reach (a map object, a
// character, a decorator, an anima, a task, a definition, a record): it
// reads null from the moment the object is asked to go, and setting it to
// an object that is going already gives null too. A copy is a new
// reference to the same object. Game thread only, like the objects.
//
// This is what the program keeps, beyond one call, of an object it does
// not own; tests/bindings/weak_holders_test.cpp lists every holder.
template <class T>
class WeakRef : private WeakRefBase {
public:
    WeakRef() = default;
    explicit WeakRef(T* object) { reset(object); }
    WeakRef& operator=(T* object) {
        reset(object);
        return *this;
    }

    T* get() const {
        // The object is a T: only reset stores, and it takes a T.
        return const_cast<T*>(static_cast<const T*>(object()));
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return object() != nullptr; }
    void reset(T* object) { WeakRefBase::reset(object); }
};

// The first base of a plain record the program owns and hands to scripts
// by pointer: its destruction forgets the record. Being an empty first
// base, its address is the record's.
class ScriptRecord {
public:
    ScriptRecord() = default;
    ScriptRecord(const ScriptRecord&) = default;
    ScriptRecord& operator=(const ScriptRecord&) { return *this; }
    ~ScriptRecord() { forgetScriptObject(this); }
};

// Hands `address` to scripts for the length of a call: the value is
// forgotten when the outermost guard of the same address goes (an inner
// hook handed the same record leaves it to the outer one), unless it is an
// object a script owns and lent to the call, which outlives it as the
// script's. Game thread.
// While a guard of an address lives, the record there is lent to the
// scripts: a script's `delete` of it is refused, even where the script made
// it (its caller goes on using it after the hook returns).
class ScriptTemporary {
public:
    explicit ScriptTemporary(const void* address);
    ~ScriptTemporary();
    ScriptTemporary(const ScriptTemporary&) = delete;
    ScriptTemporary& operator=(const ScriptTemporary&) = delete;

private:
    const void* address_;
    bool outermost_;
};

// True while a ScriptTemporary of `address` lives. Game thread.
bool isScriptTemporary(const void* address);

}  // namespace qel

// Relinks the object references of a save once every object is read: the
// readers record saved ids with the place or the holder that wants the
// object, and resolve() hands each one over.
//
// What it keeps true:
//   - An id is resolved as ObjectManager::search finds it; an unknown id
//     gives null (a place) or nothing (a holder). A record made while a
//     file's objects were read names that file's own object: one the reader
//     gave a new id (its saved one being another object's) is found by the
//     new id (SavedIds), whatever holds the saved one now. An item goes to
//     one holder: an id a holder list names again, where the file gave it
//     to two objects, means the later of them (SavedIds::twins).
//   - No record outlives the object it names as owner or holder: an object's
//     destructor drops them (forget), so resolve never writes into or calls a
//     freed object.
//   - resolve and clear leave all three lists empty; clear (as a load
//     starts) also forgets the ids the reader replaced.
// Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/core.h"

class ObjectBase;
class ObjectManager;

class ObjectLinker {
public:
    static ObjectLinker& instance();

    // `place`, inside `owner`, receives the object with `id` (or null) at
    // resolve; with `kind`, only an object of that class (else null), so a
    // file naming the wrong object never puts it where another class is
    // expected. An id of 0 stores null at once and records nothing.
    void record(std::uint32_t id, ObjectBase* owner, ObjectBase** place,
                const qel::ClassInfo* kind = nullptr);
    // The same with the object's kind judged by `accepts`: for a place that
    // takes any object of a role rather than of one class.
    using Accepts = bool (*)(const ObjectBase& object);
    void record(std::uint32_t id, ObjectBase* owner, ObjectBase** place, Accepts accepts);
    // The item with `id` goes to the holder's receiving operation.
    void recordHeldItem(std::uint32_t id, ObjectBase* holder);
    // The item with `id` goes into the character's inventory.
    void recordInventoryItem(std::uint32_t id, ObjectBase* chara);

    void resolve(ObjectManager& manager);
    void clear();
    // Drops every record that names `object` as owner or holder.
    void forget(const ObjectBase* object);

    std::size_t size() const { return places_.size() + held_.size() + inventory_.size(); }

private:
    struct Place {
        std::uint32_t id;
        ObjectBase* owner;
        ObjectBase** place;
        const qel::ClassInfo* kind;
        Accepts accepts;
        std::uint32_t file;  // the file read as it was made (SavedIds), or 0
    };
    struct Holder {
        std::uint32_t id;
        ObjectBase* holder;
        std::uint32_t file;
    };
    void recordPlace(const Place& place);
    // The object a record made while `file` was read means by `id`.
    static ObjectBase* find(const ObjectManager& manager, std::uint32_t file, std::uint32_t id);

    std::vector<Place> places_;
    std::vector<Holder> held_;
    std::vector<Holder> inventory_;
};

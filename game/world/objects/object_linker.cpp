/*
 * Holds the object references a save names by id until every object is read, then links them. Each
 * record carries the file being read when it was made, so find looks the id up under that file's
 * renumbering before ObjectManager::search. resolve hands items to holders, then to inventories,
 * giving each item to at most one receiver, and then writes every recorded place. The single
 * linker installs ObjectBase's forget hook on first use, so a destroyed owner or holder takes its
 * records with it.
 */
#include "game/world/objects/object_linker.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "game/world/objects/object_base.h"
#include "game/world/objects/object_manager.h"
#include "game/world/objects/saved_ids.h"

ObjectLinker& ObjectLinker::instance() {
    // Both statics are set up on the first call only, so the hook is installed once and always
    // targets this one linker.
    static ObjectLinker linker;
    // An object's records go as it leaves the world.
    [[maybe_unused]] static const bool hooked =
        (ObjectBase::setForgetHook([](const ObjectBase* object) { linker.forget(object); }), true);
    return linker;
}

void ObjectLinker::record(std::uint32_t id, ObjectBase* owner, ObjectBase** place,
                          const qel::ClassInfo* kind) {
    recordPlace({id, owner, place, kind, nullptr, SavedIds::currentFile()});
}

void ObjectLinker::record(std::uint32_t id, ObjectBase* owner, ObjectBase** place,
                          Accepts accepts) {
    recordPlace({id, owner, place, nullptr, accepts, SavedIds::currentFile()});
}

void ObjectLinker::recordPlace(const Place& place) {
    if (!place.place) return;
    // Nothing waits for id 0, so the place is nulled now.
    if (place.id == 0) {
        *place.place = nullptr;
        return;
    }
    places_.push_back(place);
}

void ObjectLinker::recordHeldItem(std::uint32_t id, ObjectBase* holder) {
    if (id != 0 && holder) held_.push_back({id, holder, SavedIds::currentFile()});
}

void ObjectLinker::recordInventoryItem(std::uint32_t id, ObjectBase* chara) {
    if (id != 0 && chara) inventory_.push_back({id, chara, SavedIds::currentFile()});
}

ObjectBase* ObjectLinker::find(const ObjectManager& manager, std::uint32_t file, std::uint32_t id) {
    // A saved id the file's reader renumbered is looked up by its new id; any other is looked up
    // as saved.
    return manager.search(SavedIds::renumbered(file, id).value_or(id));
}

void ObjectLinker::resolve(ObjectManager& manager) {
    // Taken out first: a receiving operation may record or forget.
    const std::vector<Holder> held = std::exchange(held_, {});
    const std::vector<Holder> inventory = std::exchange(inventory_, {});
    const qel::ClassInfo* item = ObjectManager::findClass("ObjectItem");
    // An item goes to one holder: a file listing an id its twins share a
    // second time (SavedIds::twins) means the next of them.
    std::unordered_set<const ObjectBase*> taken;
    auto itemOf = [&](const Holder& h) -> ObjectBase* {
        ObjectBase* found = find(manager, h.file, h.id);
        // Example: a file gave id 5 to two items and the later became 9; the first holder gets
        // object 5, the second finds 5 taken and gets twin 9.
        if (found && taken.contains(found)) {
            found = nullptr;
            for (const std::uint32_t id : SavedIds::twins(h.file, h.id)) {
                ObjectBase* twin = manager.search(id);
                if (twin && !taken.contains(twin)) {
                    found = twin;
                    break;
                }
            }
        }
        if (!item || !found || !found->isKindOf(*item)) return nullptr;
        taken.insert(found);
        return found;
    };
    for (const Holder& h : held) {
        if (ObjectBase* found = itemOf(h)) h.holder->takeLinkedItem(found, false);
    }
    for (const Holder& h : inventory) {
        if (ObjectBase* found = itemOf(h)) h.holder->takeLinkedItem(found, true);
    }
    for (const Place& p : std::exchange(places_, {})) {
        ObjectBase* found = find(manager, p.file, p.id);
        const bool fits =
            p.accepts ? found && p.accepts(*found) : !p.kind || (found && found->isKindOf(*p.kind));
        *p.place = fits ? found : nullptr;
    }
    places_.clear();
    held_.clear();
    inventory_.clear();
}

void ObjectLinker::clear() {
    places_.clear();
    held_.clear();
    inventory_.clear();
    SavedIds::clear();
}

void ObjectLinker::forget(const ObjectBase* object) {
    // Outside a load the lists are empty, so most destructions cost only this check.
    if (size() == 0) return;
    std::erase_if(places_, [object](const Place& p) { return p.owner == object; });
    std::erase_if(held_, [object](const Holder& h) { return h.holder == object; });
    std::erase_if(inventory_, [object](const Holder& h) { return h.holder == object; });
}

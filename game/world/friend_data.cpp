/*
 * Keeps the friends as a map from object id to the control cost taken from the friend's
 * definition, and answers questions about it. Friends are looked up on the current floor through
 * the game's object manager. An id with no object there counts as absent, which splits the ids
 * into present (S) and absent (A) views in ascending id order. updateFriend hands friend-typed
 * NPCs on the floor that the map does not list to the SetEnemyNpc callback. serialize writes or
 * reads a count and id/cost pairs, and a read replaces the map only when it completes.
 */
#include "game/world/friend_data.h"

#include <vector>

#include "engine/file/file.h"
#include "game/world/common/script_call.h"
#include "game/world/common/script_callbacks.h"
#include "game/world/npc_base.h"
#include "game/world/object_npc.h"
#include "game/world/objects/object_manager.h"

namespace {

// This is null when there is no game manager, so then every friend counts as absent.
ObjectBase* findObject(std::int32_t id) {
    ObjectManager* manager = ObjectBase::gameManager();
    return manager ? manager->search(static_cast<std::uint32_t>(id)) : nullptr;
}

// Ids in list order, split by whether their object is on the floor.
std::vector<std::int32_t> friendsWhere(const std::map<std::int32_t, std::int32_t>& friends,
                                       bool present) {
    std::vector<std::int32_t> ids;
    for (const auto& [id, cost] : friends) {
        if ((findObject(id) != nullptr) == present) ids.push_back(id);
    }
    return ids;
}

}  // namespace

bool FriendData::addFriend(const ObjectNpc* npc) {
    if (!npc) return false;
    const NpcBase* base = npc->getBase();
    // emplace leaves an existing id alone, so adding a friend twice returns false and keeps its
    // first cost; a friend without a definition costs 0.
    return friends_.emplace(static_cast<std::int32_t>(npc->getId()), base ? base->control : 0)
        .second;
}

std::int32_t FriendData::getTotalControl() const {
    // The sum is taken in 64 bits and then narrowed to 32 bits.
    std::int64_t total = 0;
    for (const auto& [id, cost] : friends_) total += cost;
    return static_cast<std::int32_t>(total);
}

std::int32_t FriendData::getControl(std::int32_t id) const {
    const auto it = friends_.find(id);
    return it == friends_.end() ? 0 : it->second;
}

std::int32_t FriendData::getFriendId(std::int64_t index) const {
    // The index counts in ascending id order, and advancing a map iterator is linear in the index.
    if (index < 0 || index >= getFriendNum()) return 0;
    auto it = friends_.begin();
    std::advance(it, index);
    return it->first;
}

ObjectNpc* FriendData::getFriend(std::int64_t index) const {
    if (index < 0 || index >= getFriendNum()) return nullptr;
    // This is also null when the friend is not on the floor or its object is not an ObjectNpc.
    return dynamic_cast<ObjectNpc*>(findObject(getFriendId(index)));
}

std::int32_t FriendData::getFriendNumS() const {
    return static_cast<std::int32_t>(friendsWhere(friends_, true).size());
}

ObjectNpc* FriendData::getFriendS(std::int64_t n) const {
    if (n < 0) return nullptr;
    for (const std::int32_t id : friendsWhere(friends_, true)) {
        // n counts down only over objects that are ObjectNpc, so n=1 gives the second such friend
        // on the floor.
        if (auto* npc = dynamic_cast<ObjectNpc*>(findObject(id)); npc && n-- == 0) return npc;
    }
    return nullptr;
}

std::int32_t FriendData::getFriendNumA() const {
    return static_cast<std::int32_t>(friendsWhere(friends_, false).size());
}

std::int32_t FriendData::getFriendIdA(std::int64_t n) const {
    const std::vector<std::int32_t> absent = friendsWhere(friends_, false);
    return n >= 0 && n < static_cast<std::int64_t>(absent.size()) ? absent[n] : 0;
}

void FriendData::updateFriend() const {
    ObjectManager* manager = ObjectBase::gameManager();
    if (!manager) return;
    // The script may change the lists it is handed; walk a snapshot by id.
    std::vector<std::uint32_t> strays;
    for (ObjectBase* object : *manager->getLinkTypeRoot(ObjectBase::LINK_NPC)) {
        const auto* npc = dynamic_cast<const ObjectNpc*>(object);
        // A stray is an NPC of friend type whose id this map does not list.
        if (npc && npc->getType() == ObjectBase::TYPE_FRIEND &&
            friends_.count(static_cast<std::int32_t>(npc->getId())) == 0) {
            strays.push_back(npc->getId());
        }
    }
    for (const std::uint32_t id : strays) {
        // The NPC is searched again by id, since an earlier script call may already have removed
        // it.
        auto* npc = dynamic_cast<ObjectNpc*>(manager->search(id));
        if (!npc) continue;
        ScriptCall(script_callback::SetEnemyNpc).object(npc, "ObjectNpc").boolean(false).run();
    }
}

bool FriendData::serialize(qel::File& file) {
    if (file.isWriteMode()) {
        // Layout: a 32-bit count, then one pair of 32-bit words per friend, id first and cost
        // second.
        std::uint32_t count = static_cast<std::uint32_t>(friends_.size());
        bool ok = file.serialize(count);
        for (const auto& [id, cost] : friends_) {
            std::uint32_t pair[2] = {static_cast<std::uint32_t>(id),
                                     static_cast<std::uint32_t>(cost)};
            // Once a write fails, later pairs are skipped and false is returned.
            ok = ok && file.serialize(pair);
        }
        return ok;
    }
    std::uint32_t count = 0;
    if (!file.serialize(count)) return false;
    std::map<std::int32_t, std::int32_t> read;
    // Each entry is 8 bytes: a count the data cannot hold stops at the first
    // missing entry, never after a long loop.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t pair[2] = {0, 0};
        if (!file.serialize(pair)) return false;
        // A repeated id in the file keeps its last cost.
        read[static_cast<std::int32_t>(pair[0])] = static_cast<std::int32_t>(pair[1]);
    }
    // Only a complete read replaces the map; a failure anywhere keeps the old friends.
    friends_.swap(read);
    return true;
}

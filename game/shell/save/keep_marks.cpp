/*
 * Sets the keep flag on live objects for a floor change or a save. markLevel clears every flag,
 * then marks the players, chosen neighbours, leashed NPCs and objects flagged for exception
 * keeping. Each mark of a character or item spreads through markChara and markItem to what it
 * carries, wears or holds.
 */
#include "game/shell/save/keep_marks.h"

#include <vector>

#include "game/shell/save/live_objects.h"
#include "game/world/game_data.h"
#include "game/world/map/dungeon.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"

namespace {

// An item already marked returns at once, so its inventory is walked once even if reached twice;
// null, as an empty slot gives, is skipped.
void markItem(ObjectItem* item) {
    if (!item || item->isKeep()) return;
    item->setKeep(true);
    for (LinkList<ObjectItem>* node = item->getInventory(); node; node = node->next) {
        if (node->obj) markItem(node->obj);
    }
}

// Picks the marking by dynamic type, so a character or item brings its contents along; any other
// object gets only its own flag.
void markObject(ObjectBase* object) {
    if (auto* chara = dynamic_cast<ObjectChara*>(object)) {
        KeepMarks::markChara(chara);
    } else if (auto* item = dynamic_cast<ObjectItem*>(object)) {
        markItem(item);
    } else {
        object->setKeep(true);
    }
}

}  // namespace

void KeepMarks::markChara(ObjectChara* chara) {
    chara->setKeep(true);
    for (LinkList<ObjectItem>* node = chara->getItemLink(); node; node = node->next) {
        if (node->obj) markItem(node->obj);
    }
    for (std::int32_t slot = 0; slot < ObjectChara::EQUIP_POS_MAX; ++slot)
        markItem(chara->getEquip(slot));
}

void KeepMarks::markLevel(std::int32_t level) {
    ObjectManager* manager = GameData::instance().getObjectManager();
    const std::vector<ObjectBase*> all = LiveObjects::of(manager->getLinkAllRoot());
    for (ObjectBase* object : all) object->setKeep(false);
    for (ObjectBase* object : LiveObjects::of(manager->getLinkTypeRoot(ObjectBase::LINK_PLAYER))) {
        auto* chara = dynamic_cast<ObjectChara*>(object);
        if (!chara) continue;
        markChara(chara);
        const Point at = chara->getPos();
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            for (std::int32_t dy = -1; dy <= 1; ++dy) {
                // A script may have put the player anywhere in the 32-bit
                // range: its neighbours are looked at in 64 bits.
                if ((dx == 0 && dy == 0) ||
                    !Dungeon::checkRange(std::int64_t{at.x} + dx, std::int64_t{at.y} + dy))
                    continue;
                auto* next = dynamic_cast<ObjectChara*>(manager->getPosChara(at.x + dx, at.y + dy));
                if (!next) continue;
                const std::int32_t type = next->getType();
                // Example: at level 2 a TYPE_FRIEND neighbour is marked and others are not; at
                // level 3 every neighbour but a TYPE_NPC one is; at levels 0 and 1 none is.
                if ((type == ObjectBase::TYPE_FRIEND && level > 1) ||
                    (level > 2 && type != ObjectBase::TYPE_NPC)) {
                    markChara(next);
                }
            }
        }
    }
    // From level 1 on, NPCs holding a leash are kept with what they carry.
    if (level > 0) {
        for (ObjectBase* object : LiveObjects::of(manager->getLinkTypeRoot(ObjectBase::LINK_NPC))) {
            auto* npc = dynamic_cast<ObjectNpc*>(object);
            if (npc && npc->getLeash()) markChara(npc);
        }
    }
    // At every level, even 0, objects asking for exception keeping are marked last, with their
    // contents.
    for (ObjectBase* object : all) {
        if (!object->isKeep() && object->isExceptionKeep()) markObject(object);
    }
}

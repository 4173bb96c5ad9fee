/*
 * Repairs character–item links after a load. The object linker first turns read ids into objects.
 * match then walks one copy of the live list twice: first it checks equipment slots against
 * equippers, then leashes from both sides and stray equippers. Last, the current field redraws.
 */
#include "game/shell/save/load_links.h"

#include <vector>

#include "game/shell/save/live_objects.h"
#include "game/shell/task_field.h"
#include "game/world/game_data.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/objects/object_linker.h"

void LoadLinks::match() {
    const std::vector<ObjectBase*> all =
        LiveObjects::of(GameData::instance().getObjectManager()->getLinkAllRoot());
    for (ObjectBase* object : all) {
        auto* chara = dynamic_cast<ObjectChara*>(object);
        if (!chara) continue;
        for (std::int32_t slot = 0; slot < ObjectChara::EQUIP_POS_MAX; ++slot) {
            ObjectItem* item = chara->getEquip(slot);
            if (!item) continue;
            bool twice = false;
            // Example: the same item in slots 0 and 3 sets twice at slot 3, so slot 3 is dropped
            // while slot 0 keeps it.
            for (std::int32_t before = 0; before < slot; ++before)
                twice = twice || chara->getEquip(before) == item;
            // A free item takes this character as equipper; one worn by another, or met again,
            // leaves this slot.
            if (item->getEquipChara() == nullptr && !twice) {
                item->setEquipChara(chara);
            } else if (item->getEquipChara() != chara || twice) {
                // Out of this slot only, with no word to the scripts (they
                // could link anything while the links are half made); the
                // item keeps its own equipper.
                chara->dropSlot(slot);
            }
        }
    }
    for (ObjectBase* object : all) {
        if (auto* npc = dynamic_cast<ObjectNpc*>(object)) {
            ObjectItem* leash = npc->getLeash();
            // A leash already bound to this NPC needs nothing; a free one is bound to it, one
            // bound elsewhere is forgotten by the NPC.
            if (!leash || leash->getBindChara() == npc) continue;
            if (leash->getBindChara() == nullptr) {
                leash->setBindChara(npc);
            } else {
                npc->forgetLeash(leash);
            }
        } else if (auto* item = dynamic_cast<ObjectItem*>(object)) {
            // From the item side: an item bound to an NPC with no leash becomes its leash; if that
            // NPC holds another, the binding is cleared.
            auto* holder = dynamic_cast<ObjectNpc*>(item->getBindChara());
            if (holder && holder->getLeash() != item) {
                if (holder->getLeash() == nullptr) {
                    holder->setLeash(item);
                } else {
                    item->setBindChara(nullptr);
                }
            }
            // An equipper that is not a character, or whose slots do not hold this item, is
            // cleared.
            auto* wearer = dynamic_cast<ObjectChara*>(item->getEquipChara());
            bool worn = false;
            for (std::int32_t slot = 0; wearer && slot < ObjectChara::EQUIP_POS_MAX; ++slot)
                worn = worn || wearer->getEquip(slot) == item;
            if (!worn) item->setEquipChara(nullptr);
            item->keepOneHolder();
        }
    }
}

void LoadLinks::resolve() {
    ObjectLinker::instance().resolve(*GameData::instance().getObjectManager());
    match();
    if (TaskField* field = TaskField::current()) field->redraw();
}

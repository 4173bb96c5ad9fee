// The monster factory's making half: a kind makes a monster and hands it
// its belongings, and the factory clones one. It sits above ObjectNpc; the
// kinds and their table (npc_base.cpp, npc_factory.cpp) sit below it, since
// a monster and a corpse read their kind back from the table when a save is
// read.
#include <cstdint>
#include <string>

#include "engine/core/object_operation.h"
#include "engine/core/sys_rand.h"
#include "game/world/common/script_call.h"
#include "game/world/item_factory.h"
#include "game/world/npc_base.h"
#include "game/world/npc_factory.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"

ObjectNpc* NpcFactory::createClone(const ObjectNpc* other, const Point& point) const {
    const NpcBase* base = other ? other->getBase() : nullptr;
    return base ? base->create(point) : nullptr;
}

ObjectNpc* NpcBase::create(const Point& point) const {
    const std::int32_t kind = type != TYPE_NPC ? ObjectBase::TYPE_ENEMY : ObjectBase::TYPE_NPC;
    // The scripts may delete the monster before it is whole: it then waits,
    // out of the world, until the operation that asked for it ends.
    const qel::ObjectOperation operation;
    auto* npc = new ObjectNpc(this, kind, level, chip, color, point, ::Race(race), status);
    if (!npc) return nullptr;
    ScriptCall(script_callback::SetNpcExp).object(npc, "ObjectNpc").run();
    if (npc->isGoing()) return nullptr;
    if (sex_ == 1 || sex_ == 2) {
        npc->setSex(sex_);
    } else if (sex_ == 3) {
        npc->setSex((qel::SysRand::instance().getRand() & 1u) ? 2 : 1);
    }
    for (const std::string& tag : skills_) npc->addEnableSkill(tag);
    return npc->isGoing() ? nullptr : npc;
}

void NpcBase::addBelongings(ObjectNpc* npc) const {
    if (!npc) return;
    for (const Belonging& belonging : belongings_) {
        if (npc->isGoing()) return;  // a script deleted it meanwhile
        const std::uint32_t r = qel::SysRand::instance().getRand();
        if (static_cast<std::int32_t>(r % 100) >= belonging.percent || !belonging.base) continue;
        ObjectItem* item = ItemFactory::createRandom(*belonging.base);
        if (!item) continue;
        npc->addItem(item);
        if (npc->checkCanEquip(item)) npc->equip(item);
    }
}

// The item factory's making half: every create of ItemFactory. It sits above
// ObjectItem; the table half (item_factory.cpp) sits below it, since an item
// reads its kind back from the table when a save is read.
#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/core/sys_rand.h"
#include "game/world/item_factory.h"
#include "game/world/object_item.h"

namespace {

// A value in [low, high] from one draw; a reversed range gives `low`.
std::int32_t drawIn(std::int32_t low, std::int32_t high) {
    // The draw is taken before the range check, so every call consumes exactly one random number,
    // reversed range or not.
    const std::uint32_t r = qel::SysRand::instance().getRand();
    if (high < low) return low;
    // The span is widened to 64 bits so even the full int32 range cannot overflow. For example,
    // low 2 and high 5 give span 4, and r % 4 + 2 lands in [2, 5].
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    return static_cast<std::int32_t>(low + static_cast<std::int64_t>(r % span));
}

// The enhancement of a new piece of equipment: 3 rarely, 0 most often.
std::int32_t enhancementLevel(const ItemBase& base) {
    // Each of the 15 entries is equally likely: 3 with 1/15, 2 with 2/15, 1 with 3/15 and 0 with
    // 9/15. The base's bounds then clamp the result, so with minLevel 1 a drawn 0 becomes 1.
    static constexpr std::int32_t kLevels[15] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::int32_t level = kLevels[qel::SysRand::instance().getRand() % 15];
    if (level < base.minLevel()) {
        level = base.minLevel();
    } else if (level > base.maxLevel()) {
        level = base.maxLevel();
    }
    return level;
}

}  // namespace

ObjectItem* ItemFactory::createId(std::int32_t id, std::string_view name) {
    ItemBase* base = getBaseId(id);
    return base ? createRandom(*base, name) : nullptr;
}

ObjectItem* ItemFactory::createName(std::string_view nameId, std::string_view name) {
    ItemBase* base = getBase(nameId);
    return base ? createRandom(*base, name) : nullptr;
}

// Picks a group with odds in proportion to its per share, then draws an item from it. Shares at or
// below zero count as none. For example, pers 3, 0, 1 give a total of 4: c 0 to 2 picks the first
// group and c 3 the third.
ObjectItem* ItemFactory::createGroup(std::int64_t table) {
    const GroupTable* groups = groupTable(table);
    if (!groups) return nullptr;
    std::int64_t total = 0;
    for (const auto& [id, group] : *groups) total += std::max<std::int64_t>(group.per, 0);
    // A total of 0 is taken as 1 so the modulo never divides by zero. No group then has a positive
    // share, and null comes back.
    std::uint64_t c = qel::SysRand::instance().getRand() %
                      static_cast<std::uint64_t>(std::max<std::int64_t>(total, 1));
    for (const auto& [id, group] : *groups) {
        if (group.per <= 0) continue;
        const auto per = static_cast<std::uint64_t>(group.per);
        if (per > c) return drawFrom(group);
        c -= per;
    }
    return nullptr;
}

ObjectItem* ItemFactory::createGroupId(std::int64_t table, std::int32_t group) {
    const GroupTable* groups = groupTable(table);
    if (!groups) return nullptr;
    const auto it = groups->find(group);
    return it == groups->end() ? nullptr : drawFrom(it->second);
}

// c falls in [0, group.sum), and each member claims the next weight values of it. For example,
// weights 2 and 5 with sum 7: c 0 or 1 picks the first member, 2 to 6 the second. The member is
// made as a random item with no name.
ObjectItem* ItemFactory::drawFrom(const Group& group) {
    std::uint64_t c = qel::SysRand::instance().getRand() %
                      static_cast<std::uint64_t>(std::max<std::int64_t>(group.sum, 1));
    for (const Member& member : group.members) {
        const auto weight = static_cast<std::uint64_t>(member.weight);
        if (weight > c) return createRandom(*member.base, {});
        c -= weight;
    }
    return nullptr;
}

// Copies through ObjectItem's copy constructor and turns an allocation failure into null instead
// of a thrown exception.
ObjectItem* ItemFactory::createClone(const ObjectItem& item) const {
    try {
        return new ObjectItem(item);
    } catch (const std::bad_alloc&) {
        return nullptr;  // no room for the item or its own node
    }
}

ObjectItem* ItemFactory::createRandom(ItemBase& base, std::string_view name) {
    return create(base, name, true);
}

ObjectItem* ItemFactory::createNormal(ItemBase& base, std::string_view name) {
    return create(base, name, false);
}

// Rolls stock and level from the base's ranges. Enhanceable equipment keeps its constructed level
// unless random is set, when it takes the weighted enhancement roll. Only random items can come
// out cursed or blessed.
ObjectItem* ItemFactory::create(ItemBase& base, std::string_view name, bool random) {
    ObjectItem* item = nullptr;
    try {
        item = new ObjectItem(name, base.chip(), Color::TRANSPARENT_BLACK, &base);
    } catch (const std::bad_alloc&) {
        return nullptr;  // no room for the item or its own node
    }
    if (!item) return nullptr;
    item->setRawStock(drawIn(base.minStock(), base.maxStock()));
    // Only equipment whose base allows enhance takes the weighted roll. Everything else draws its
    // level uniformly, random or not.
    const bool enhanceable = base.isEquip() && base.enhance();
    if (!enhanceable) {
        item->setRawLevel(drawIn(base.minLevel(), base.maxLevel()));
    } else if (random) {
        item->setRawLevel(enhancementLevel(base));
    }
    ObjectItem::STATE state;
    state.set(ObjectItem::STATE::BURST, base.burst());
    state.set(ObjectItem::STATE::FIRE, base.fire());
    state.set(ObjectItem::STATE::RUST, base.rust());
    if (random) {
        qel::SysRand& rand = qel::SysRand::instance();
        // The curse roll comes first. Bless gets its own second draw only when the curse roll
        // fails, so an item is never both.
        if (rand.getFloatTo(100.0f) < base.curse()) {
            state.set(ObjectItem::STATE::CURSE, true);
            // A cursed enhanceable item's level is forced to -1, overriding the roll above.
            if (enhanceable) item->setRawLevel(-1);
        } else if (rand.getFloatTo(100.0f) < base.bless()) {
            state.set(ObjectItem::STATE::BLESS, true);
        }
    }
    // STATE_IDENTIFY is set only when the base's identify value is exactly 2.
    state.set(ObjectItem::STATE::STATE_IDENTIFY, base.identify() == 2);
    state.set(ObjectItem::STATE::COUNT_IDENTIFY, !base.countUnknown());
    // The flags reach the item as one word, once every bit is decided.
    item->setStateWord(state.val);
    return item;
}

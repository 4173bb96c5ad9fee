// What an item asks of the character that wears it and of the monster it
// is leashed to. A character holds items and an item knows its holders: the
// item reaches them only through this, so the item's code sits below the
// characters' and monsters' own.
//
// Characters answer the wearing half, monsters the leash as well. An object
// that is no character is no holder (`of` gives null).
#pragma once

#include <cstdint>

class ObjectBase;
class ObjectItem;

class ItemHolder {
public:
    // The slots a character wears items in.
    enum EQUIP : std::int32_t {
        EQUIP_NONE = -1,
        EQUIP_RIGHT = 0,
        EQUIP_LEFT,
        EQUIP_BOW,
        EQUIP_ARROW,
        EQUIP_TORCH,
        EQUIP_HEAD,
        EQUIP_BODY,
        EQUIP_HAND,
        EQUIP_FOOT,
        EQUIP_ACCESSORY,
        EQUIP_POS_MAX
    };

    // The holder an object is; null for null and for any other object.
    static ItemHolder* of(ObjectBase* object);
    static const ItemHolder* of(const ObjectBase& object);
    // Whether an object is a holder, and one that leashes: the kinds an
    // item's saved holders must have.
    static bool isWearer(const ObjectBase& object);
    static bool isLeasher(const ObjectBase& object);

    // Whether `item` sits in `slot` here.
    virtual bool wears(const ObjectItem* item, std::int32_t slot) const = 0;
    // Whether `item` sits among the items this holder carries.
    virtual bool carries(const ObjectItem* item) const = 0;
    // Takes `item` off, with the scripts told, wherever it sits here.
    virtual void takeOff(ObjectItem* item) = 0;
    // Empties the item's slots without a word to the scripts: for an item
    // that is being deleted.
    virtual void forgetWorn(const ObjectItem* item) = 0;

    // Monsters only: whether this holder leashes items, and the leash.
    virtual bool leashes() const { return false; }
    virtual void leash(ObjectItem*) {}
    virtual void forgetLeash(const ObjectItem*) {}

protected:
    ItemHolder() = default;
    ItemHolder(const ItemHolder&) = default;
    ItemHolder& operator=(const ItemHolder&) = default;
    ~ItemHolder() = default;
};

/*
 * Finds the holder side of a world object by dynamic cast, and from it tells whether the object
 * wears items and whether it also leashes them.
 */
#include "game/world/item_holder.h"

#include "game/world/objects/object_base.h"

ItemHolder* ItemHolder::of(ObjectBase* object) {
    return dynamic_cast<ItemHolder*>(object);
}

const ItemHolder* ItemHolder::of(const ObjectBase& object) {
    return dynamic_cast<const ItemHolder*>(&object);
}

bool ItemHolder::isWearer(const ObjectBase& object) {
    return of(object) != nullptr;
}

bool ItemHolder::isLeasher(const ObjectBase& object) {
    const ItemHolder* holder = of(object);
    return holder && holder->leashes();
}

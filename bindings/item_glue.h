// Hand-written pieces of the item bindings: the kind's creation functions,
// which the factory carries, and the functions whose object argument is a
// reference in the program: the binding lets nil through, which gives
// false, nil or no change here.
#pragma once

#include <lua.hpp>

#include "bindings/binding_support.h"
#include "game/data/item_base.h"
#include "game/world/item_factory.h"
#include "game/world/npc_base.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/objects/object_manager.h"

// An item hands out its kind's fields (colour, material, dice, targets) as
// views of the kind, which go with it.
inline binding::ViewOwners viewOwners(const ObjectItem* item) {
    return {{{item->getBase(), sizeof(ItemBase)}}};
}
// A monster hands out its kind's damage dice.
inline binding::ViewOwners viewOwners(const ObjectNpc* npc) {
    return {{{npc->getBase(), sizeof(NpcBase)}}};
}

inline ObjectItem* itemBaseCreateRandom(ItemBase* self, const char* name) {
    return ItemFactory::createRandom(*self, name ? name : "");
}
inline ObjectItem* itemBaseCreateNormal(ItemBase* self, const char* name) {
    return ItemFactory::createNormal(*self, name ? name : "");
}
// An item with no kind (the plain constructor's) cannot be saved: its kind
// is what the save reads it back by. Every call that would put one where a
// save goes (the floor, the game's manager, a character, a bag, a leash)
// (or into an item list) refuses it with an error naming the call.
inline void refuseKindless(lua_State* L, const ObjectItem* item, const char* call) {
    if (item && !item->getBase())
        luaL_error(L, "%s: an item with no kind cannot be saved (make items with a kind)", call);
}
inline bool itemPut(ObjectItem* self, lua_State* L, int x, int y, bool merge) {
    refuseKindless(L, self, "ObjectItem:put");
    return self->put(x, y, merge);
}
inline bool itemPutAt(ObjectItem* self, lua_State* L, const Point* pos, bool merge) {
    refuseKindless(L, self, "ObjectItem:put");
    return pos && self->put(*pos, merge);
}
inline void itemAddLinkSelf(ObjectItem* self, lua_State* L, LinkList<ObjectItem>* node) {
    if (node) refuseKindless(L, self, "ObjectItem:addLinkSelf");
    self->addLinkSelf(node);
}
inline void itemPutInventory(ObjectItem* self, lua_State* L, ObjectItem* item) {
    refuseKindless(L, item, "ObjectItem:putInventory");
    refuseKindless(L, self, "ObjectItem:putInventory");
    self->putInventory(item);
}
inline ObjectItem* factoryCreateClone(ItemFactory* self, lua_State* L, const ObjectItem* item) {
    refuseKindless(L, item, "ItemFactory:createClone");
    return item ? self->createClone(*item) : nullptr;
}
inline void charaAddItem(ObjectChara* self, lua_State* L, ObjectItem* item, bool merge) {
    refuseKindless(L, item, "ObjectChara:addItem");
    self->addItem(item, merge);
}
inline void playerAddItem(ObjectPlayer* self, lua_State* L, ObjectItem* item, bool merge) {
    refuseKindless(L, item, "ObjectPlayer:addItem");
    self->addItem(item, merge);
}
inline bool charaEquip(ObjectChara* self, lua_State* L, ObjectItem* item) {
    refuseKindless(L, item, "ObjectChara:equip");
    return self->equip(item);
}
inline bool charaEquipAt(ObjectChara* self, lua_State* L, ObjectItem* item, int slot) {
    refuseKindless(L, item, "ObjectChara:equip");
    return self->equip(item, slot);
}
// A script's own manager is never saved: only the game's refuses.
inline void managerAdd(ObjectManager* self, lua_State* L, ObjectBase* object) {
    if (self == ObjectBase::gameManager())
        refuseKindless(L, qel::classCast<ObjectItem>(object), "ObjectManager:add");
    self->add(object);
}
// The item's holders as the characters they are.
inline ObjectChara* itemEquipChara(const ObjectItem* self) {
    return qel::classCast<ObjectChara>(self->getEquipChara());
}
inline ObjectNpc* itemBindChara(const ObjectItem* self) {
    return qel::classCast<ObjectNpc>(self->getBindChara());
}
inline void itemNameSetColor(ItemName* self, const Color* color) {
    if (color) self->setColor(*color);
}

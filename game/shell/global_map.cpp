// The global script functions that look at the current floor: its cells,
// tiles and the objects standing on them, the objects' concrete classes,
// and the player and object manager of the game. Off the map, or once the
// game root is released, they give nothing.
#include <cstdint>

#include "game/shell/global_functions.h"
#include "game/shell/task_field.h"
#include "game/shell/ui/task_status_view.h"
#include "game/world/game_data.h"
#include "game/world/map/dungeon.h"
#include "game/world/npc_factory.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/object_player.h"
#include "game/world/objects/field_view.h"
#include "game/world/objects/object_gimmick.h"
#include "game/world/objects/object_manager.h"
#include "game/world/objects/object_trap.h"
#include "game/world/world.h"

namespace {

// The single source of the object manager for the functions below; each one returns null, zero or
// nothing when it is null.
ObjectManager* objects() {
    return GameData::instance().getObjectManager();
}

// Checked downcast through the class info: a null object, or one that isKindOf rejects for T,
// gives null.
template <class T>
T* castTo(ObjectBase* object) {
    return object && object->isKindOf(T::staticClassInfo()) ? static_cast<T*>(object) : nullptr;
}

}  // namespace

ObjectChara* C_GetCharaAtPos(int x, int y) {
    ObjectManager* manager = objects();
    // A cell holding something that is not an ObjectChara gives null as well.
    return manager ? castTo<ObjectChara>(manager->getPosChara(x, y)) : nullptr;
}

ObjectChara* C_GetCharaAtPos(const Point& pos) {
    return C_GetCharaAtPos(pos.x, pos.y);
}

// Walks the cell's object chain and counts only TYPE_ITEM objects, skipping empty nodes. For
// example, a chain of item, chara, item gives 2.
int C_GetItemNumAtPos(int x, int y) {
    ObjectManager* manager = objects();
    if (!manager) return 0;
    int count = 0;
    for (LinkList<ObjectBase>* node = manager->getLinkPos(x, y); node; node = node->next)
        if (node->obj && node->obj->getType() == ObjectBase::TYPE_ITEM) ++count;
    return count;
}

int C_GetItemNumAtPos(const Point& pos) {
    return C_GetItemNumAtPos(pos.x, pos.y);
}

// Returns the manager's own chain head for the cell; callers follow next until it is null.
LinkList<ObjectBase>* C_GetObjectLinkAtPos(int x, int y) {
    ObjectManager* manager = objects();
    return manager ? manager->getLinkPos(x, y) : nullptr;
}

LinkList<ObjectBase>* C_GetObjectLinkAtPos(const Point& pos) {
    return C_GetObjectLinkAtPos(pos.x, pos.y);
}

// The kind goes to the manager's getLinkType unchanged.
LinkList<ObjectBase>* C_GetObjectLinkType(int kind) {
    ObjectManager* manager = objects();
    return manager ? manager->getLinkType(kind) : nullptr;
}

Tile* C_GetTile(int x, int y) {
    Dungeon* dungeon = GameData::instance().getDungeon();
    return dungeon ? dungeon->getTile(x, y) : nullptr;
}

Tile* C_GetTile(const Point& pos) {
    return C_GetTile(pos.x, pos.y);
}

// Redraws the field and then the status view, and skips whichever task is not present.
void C_Redraw() {
    if (TaskField* field = TaskField::current()) field->redraw();
    if (TaskStatusView* view = TaskStatusView::find()) view->redraw();
}

// Clears the field view's cell info first and then the field task's field; either one may be
// absent.
void C_ClearMap() {
    if (FieldView* view = GameData::instance().getFieldView()) view->clear();
    if (TaskField* field = TaskField::current()) field->clearField();
}

void C_CountZoomCommand(bool zoomOut) {
    // The zoom may be null even while the field exists, so both are checked.
    if (TaskField* field = TaskField::current(); field && field->zoom())
        field->zoom()->countZoomCommand(zoomOut);
}

void C_DrawTile(int x, int y) {
    FieldView* view = GameData::instance().getFieldView();
    if (!view) return;
    // Only ORs FLAG_SHOW into the cell's flags and keeps the others; a null info changes nothing.
    if (FieldView::INFO* info = view->getInfo(x, y)) info->flag |= FieldView::FLAG_SHOW;
}

void C_DrawTile(const Point& pos) {
    C_DrawTile(pos.x, pos.y);
}

ObjectChara* C_CastObjectChara(ObjectBase* object) {
    return castTo<ObjectChara>(object);
}

ObjectPlayer* C_CastObjectPlayer(ObjectBase* object) {
    return castTo<ObjectPlayer>(object);
}

ObjectItem* C_CastObjectItem(ObjectBase* object) {
    return castTo<ObjectItem>(object);
}

ObjectNpc* C_CastObjectNpc(ObjectBase* object) {
    return castTo<ObjectNpc>(object);
}

bool C_CheckMove(ObjectChara* chara, int x, int y, bool ignoreChara) {
    // A null chara gives false without asking World::checkMove.
    return chara && World::checkMove(*chara, x, y, ignoreChara);
}

ObjectNpc* C_CreateNpc(int id, const Point& pos) {
    ObjectNpc* npc = NpcFactory::instance().create(id, pos);
    // The new NPC joins its base's belongings only when it has a base; it is returned either way,
    // and it may be null.
    if (npc && npc->getBase()) npc->getBase()->addBelongings(npc);
    return npc;
}

ObjectNpc* C_CreateNpc(int id) {
    // Without a position the NPC is made at (0, 0).
    return C_CreateNpc(id, Point(0, 0));
}

ObjectGimmick* C_CastObjectGimmick(ObjectBase* object) {
    return castTo<ObjectGimmick>(object);
}

ObjectTrap* C_CastObjectTrap(ObjectBase* object) {
    return castTo<ObjectTrap>(object);
}

ObjectPlayer* C_GetPlayer() {
    // Read straight from GameData, without the object-manager check.
    return GameData::instance().getPlayer();
}

ObjectManager* C_GetObjectManager() {
    return objects();
}

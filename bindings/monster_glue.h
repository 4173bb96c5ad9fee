// Hand-written pieces of the field view and monster bindings: cells by
// number or point (an off-map cell gives nil), the target record filled
// from two objects (nil for either leaves it as it was), and a monster
// definition's fields as the read-only accessors scripts call.
#pragma once

#include "bindings/item_glue.h"
#include "game/shell/settings.h"
#include "game/world/enemy_maker.h"
#include "game/world/npc_factory.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/objects/ai_target.h"
#include "game/world/objects/field_view.h"

// Returns the pointer getInfo gives for the cell, unchanged.
inline FieldView::INFO* fieldViewInfo(FieldView* self, int x, int y) {
    return self->getInfo(x, y);
}
// Point form of the same lookup: it reads p.x and p.y and goes through the same getInfo.
inline FieldView::INFO* fieldViewInfoAt(FieldView* self, const Point& p) {
    return self->getInfo(p.x, p.y);
}
// checkRange is static, so the view argument is unused; it is there only so scripts can call this
// as a method.
inline bool fieldViewCheckRange(FieldView*, int x, int y) {
    return FieldView::checkRange(x, y);
}
inline bool fieldViewCheckRangeAt(FieldView*, const Point& p) {
    return FieldView::checkRange(p.x, p.y);
}
// A one-axis check passes 0 for the other axis, so checkRangeX(5) is checkRange(5, 0): it answers
// true only if 0 is in range on y as well.
inline bool fieldViewCheckRangeX(FieldView*, int x) {
    return FieldView::checkRange(x, 0);
}
inline bool fieldViewCheckRangeY(FieldView*, int y) {
    return FieldView::checkRange(0, y);
}
// Static direction calculation from an offset; the record argument is unused and is there for the
// method-call form.
inline Point aiTargetCal16Dir(AITarget*, const Point& offset) {
    return AITarget::cal16Dir(offset);
}
inline Point aiTargetCal8Dir(AITarget*, const Point& offset) {
    return AITarget::cal8Dir(offset);
}
// Argument order follows setTarget: the searcher first, then the target.
inline void aiTargetSet(AITarget* self, ObjectBase* searcher, ObjectBase* target) {
    self->setTarget(searcher, target);
}

// The factory's lookups and a definition's fields, read-only.
inline NpcBase* npcFactoryGetBase(NpcFactory* self, const char* key) {
    // A nil key gives nil without calling getBase.
    return key ? self->getBase(key) : nullptr;
}
// The index is passed on unchecked; what an index past the end gives is decided by getBaseIndex.
inline NpcBase* npcFactoryGetBaseIndex(NpcFactory* self, unsigned int i) {
    return self->getBaseIndex(i);
}
// Casts to unsigned for the script's number.
inline unsigned int npcBaseId(const NpcBase* self) {
    return static_cast<unsigned int>(self->id);
}
inline unsigned int npcBaseLibrary(const NpcBase* self) {
    return static_cast<unsigned int>(self->library);
}
// The pointer is the definition's own string buffer, so it stays good only while that string is
// unchanged and the definition lives.
inline const char* npcBaseNameId(const NpcBase* self) {
    return self->nameId.c_str();
}
inline const char* npcBaseName(const NpcBase* self) {
    return self->name.c_str();
}
inline int npcBaseLevel(const NpcBase* self) {
    return self->level;
}
// Returns a reference to the definition's field rather than a copy, so the binding reads the
// definition itself.
inline const Point& npcBaseChip(const NpcBase* self) {
    return self->chip;
}
inline const Color& npcBaseColor(const NpcBase* self) {
    return self->color;
}
inline int npcBaseType(const NpcBase* self) {
    return self->type;
}
inline int npcBaseControl(const NpcBase* self) {
    return self->control;
}
inline const ItemMaterial& npcBaseEat(const NpcBase* self) {
    return self->eat;
}
inline unsigned int npcBaseExpBase(const NpcBase* self) {
    return static_cast<unsigned int>(self->expBase);
}
inline float npcBaseExpRatio(const NpcBase* self) {
    return self->expRatio;
}
inline const Dice& npcBaseDamageDice(const NpcBase* self) {
    return self->damageDice;
}
inline unsigned int npcBaseCorpseId(const NpcBase* self) {
    return static_cast<unsigned int>(self->corpseId);
}
inline int npcBaseCorpsePer(const NpcBase* self) {
    return self->corpsePer;
}
inline int npcBaseCorpseSize(const NpcBase* self) {
    return self->corpseSize;
}
inline int npcBaseEatType(const NpcBase* self) {
    return self->eatType;
}

// The monster's own operations the scripts call by other names or with the
// argument forms the bindings take.
inline std::string npcRealName(ObjectNpc* self) {
    // Returned by value, so the script gets its own copy of the name.
    return self->getRealName();
}
// A new record the script frees with delete.
inline AITarget* npcSearchNearestTarget(ObjectNpc* self, lua_State* L, ObjectManager*, int kind) {
    // Only a non-null record is handed to the script, which then owns it. The manager argument is
    // read and ignored.
    AITarget* target = self->searchNearestTarget(kind);
    if (target) binding::giveToScript(L, target);
    return target;
}
inline int npcMemoryType(ObjectNpc* self) {
    return self->getMemoryKind();
}
inline std::string npcTalk(ObjectNpc* self) {
    return self->getTalk();
}
inline void npcSetTalk(ObjectNpc* self, const char* text) {
    // A nil text is stored as an empty text.
    self->setTalk(text ? text : "");
}
inline void npcSetLeash(ObjectNpc* self, lua_State* L, ObjectItem* item) {
    // The kind check comes before setLeash: luaL_error does not return, so a refused item leaves
    // the leash as it was. A nil item passes the check.
    refuseKindless(L, item, "ObjectNpc:setLeash");
    self->setLeash(item);
}
inline void npcReleaseBind(ObjectNpc* self) {
    // Releasing is setLeash with nil, which needs no kind check.
    self->setLeash(nullptr);
}
inline void npcSetTargetItem(ObjectNpc* self, ObjectItem* item) {
    // Stores the item's id, not the pointer; nil stores 0.
    self->setTargetItem(item ? item->getId() : 0);
}
inline unsigned int npcCorpseId(ObjectNpc* self) {
    // Each of these reads the monster's kind. A monster with no kind gives 0, nil or 0.0 instead
    // of reading through a null kind.
    return self->getBase() ? static_cast<unsigned int>(self->getBase()->corpseId) : 0;
}
inline int npcAiCount(ObjectNpc* self) {
    return self->getBase() ? self->getBase()->aiCount() : 0;
}
inline const char* npcAi(ObjectNpc* self, int index) {
    return self->getBase() ? self->getBase()->ai(index) : nullptr;
}
inline int npcControl(ObjectNpc* self) {
    return self->getBase() ? self->getBase()->control : 0;
}
inline const ItemMaterial* npcEatMaterial(ObjectNpc* self) {
    return self->getBase() ? &self->getBase()->eat : nullptr;
}
inline int npcKillExpBase(ObjectNpc* self) {
    return self->getBase() ? self->getBase()->expBase : 0;
}
inline float npcKillExpRatio(ObjectNpc* self) {
    return self->getBase() ? self->getBase()->expRatio : 0.0f;
}
inline void npcAddBelongings(ObjectNpc* self) {
    // The kind adds its belongings to this monster; with no kind nothing is added.
    if (self->getBase()) self->getBase()->addBelongings(self);
}

// The factory's creations at (-1, -1) (the first forms), by name key and
// as a copy of another monster's kind.
inline ObjectNpc* npcFactoryCreate(NpcFactory* self, int id) {
    return self->create(id);
}
inline ObjectNpc* npcFactoryCreateName(NpcFactory* self, const char* key) {
    // A nil key gives nil without calling the factory.
    return key ? self->createName(key) : nullptr;
}
inline ObjectNpc* npcFactoryCreateNameAt(NpcFactory* self, const char* key, const Point& point) {
    return key ? self->createName(key, point) : nullptr;
}
// The monster is passed as a pointer, nil included; what a nil gives is decided by createClone.
inline ObjectNpc* npcFactoryCreateClone(NpcFactory* self, ObjectNpc* npc) {
    return self->createClone(npc);
}
inline ObjectNpc* npcFactoryCreateRandom(NpcFactory* self) {
    return self->createRandom();
}
// The distribution's monsters made at (0, 0), the forms without a cell.
inline ObjectNpc* enemyMakerCreateNormal(const EnemyMaker* self, int key) {
    // The cell is always (0, 0) here.
    return self->createNormal(key, Point(0, 0));
}
inline ObjectNpc* enemyMakerCreateWander(const EnemyMaker* self, int key) {
    return self->createWander(key, Point(0, 0));
}
inline Race npcBaseRace(const NpcBase* self) {
    // Builds a Race value from the definition's race field.
    return Race(self->race);
}
inline const Status& npcBaseStatus(const NpcBase* self) {
    return self->status;
}
inline const NpcBase::AiFlag& npcBaseAiFlag(const NpcBase* self) {
    return self->aiFlag;
}
// A pointer into the kind's flags, or nil for a monster with no kind.
inline const NpcBase::AiFlag* npcAiFlag(ObjectNpc* self) {
    return self->getBase() ? &self->getBase()->aiFlag : nullptr;
}

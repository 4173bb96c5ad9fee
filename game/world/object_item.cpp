/*
 * Items on the map: what their kind answers (targets, dice, material, script-given name), their
 * state bits, stock and level with clamps, stacking, the places they can sit, their holders and
 * their save. An item sits in at most one place: a map cell (standing), an inventory list through
 * its own node linkSelf_, or another item's contents_ list. Every move first detaches the item,
 * and releaseHolders tells the wearer through takeOff, which can run scripts. So each move checks
 * holds and tookNewHolder again afterwards, because the scripts may have moved the item meanwhile.
 * Teardown lets go of holders with the scripts told; the destructor lets go silently.
 */
#include "game/world/object_item.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/sys_rand.h"
#include "engine/file/string_util.h"
#include "game/data/skill_list.h"
#include "game/world/common/script_call.h"
#include "game/world/common/version_file.h"
#include "game/world/common/world_settings.h"
#include "game/world/item_factory.h"
#include "game/world/item_holder.h"
#include "game/world/map/dungeon.h"
#include "game/world/npc_factory.h"
#include "game/world/objects/object_linker.h"
#include "game/world/objects/object_manager.h"

namespace {

// What an item without a kind answers for its targets: it cannot be used.
const TARGET_FLAG kCannotUse(0xFFFFFFFFu);

// Saturates a 64-bit sum into the int32 range: INT32_MAX + 1 gives INT32_MAX. Level, rotting, use
// count and price go through it.
std::int32_t clampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Weights leave this file as uint32, so every 64-bit weight figure saturates at this value.
constexpr std::uint64_t kWeightMax = std::numeric_limits<std::uint32_t>::max();

// In this file's calls both operands are already at most kWeightMax, so the 64-bit sum cannot wrap
// before the min.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return std::min(a + b, kWeightMax);
}

// Checks b against kWeightMax / a before multiplying, so the product never wraps: with a = 70000
// and b = 70000, b exceeds the quotient and the cap is returned.
std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kWeightMax / a) return kWeightMax;
    return std::min(a * b, kWeightMax);
}

// Negative weights, stocks or levels count as 0 in weight sums.
std::uint64_t nonNegative(std::int64_t v) {
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

// A list's head node carries no item, so it yields null just as a null node does.
ObjectItem* itemOf(const LinkList<ObjectItem>* node) {
    return node && !node->isHead ? node->obj : nullptr;
}

// An item's own node in the inventory lists: an item is never without one,
// so when the pool has no room for it the item is not made (std::bad_alloc).
LinkList<ObjectItem>* ownNode(ObjectItem* item) {
    auto* node = new LinkList<ObjectItem>(item);
    if (!node) throw std::bad_alloc();
    node->isOwn = true;
    return node;
}

}  // namespace

// Each constructor gives the item a fresh own node and marks contents_ as a head, so loops and
// itemOf skip that node.
ObjectItem::ObjectItem() : linkSelf_(ownNode(this)) {
    contents_.isHead = true;
}

// A new item is not on the floor; only put makes it stand on a cell.
ObjectItem::ObjectItem(std::string_view name, const Point& chip, const Color& color, ItemBase* base)
    : ObjectBase(name, chip, color, TYPE_ITEM, INFO_ITEM, Point(0, 0), true, false),
      base_(base),
      linkSelf_(ownNode(this)) {
    contents_.isHead = true;
    setStanding(false);
}

// The copy takes kind, stock, level, state, corpse, mimic and use count, but gets a new unlinked
// node and empty contents.
ObjectItem::ObjectItem(const ObjectItem& other)
    : ObjectBase(other),
      base_(other.base_),
      stock_(other.stock_),
      level_(other.level_),
      state_(other.state_),
      linkSelf_(ownNode(this)),
      subSkillTag_(other.subSkillTag_),
      corpse_(other.corpse_),
      rotting_(other.rotting_),
      mimic_(other.mimic_),
      useCount_(other.useCount_) {
    contents_.isHead = true;
    // A copy of an item that is not on the floor is not on it either; split then links the copy
    // beside the original.
    if (!other.isStanding()) setStanding(false);
}

// The base teardown runs first, then the holders are released, with the wearer's take-off reaching
// the scripts.
void ObjectItem::teardown() {
    ObjectBase::teardown();
    releaseHolders();
}

ObjectItem::~ObjectItem() {
    // Holders teardown did not reach let go without a word to the scripts.
    ItemHolder* wearer = ItemHolder::of(equipChara_);
    ItemHolder* leasher = ItemHolder::of(bindChara_);
    // Cleared before the holders are called, so their forget calls find the item already held by
    // nobody.
    equipChara_ = nullptr;
    bindChara_ = nullptr;
    // Taken out of whatever list holds it before its node is freed below.
    linkSelf_->remove();
    if (wearer) wearer->forgetWorn(this);
    if (leasher) leasher->forgetLeash(this);
    // The contents stay with the manager, held by nobody.
    while (contents_.next) contents_.next->remove();
    delete linkSelf_;
    linkSelf_ = nullptr;
}

// ---- Virtual operations -----------------------------------------------------

void ObjectItem::kill() {
    // A killed item has stock 0, which marge and split refuse.
    ObjectBase::kill();
    stock_ = 0;
}

// A frozen item blends toward FREEZE_COLOR by that colour's alpha over 256, then is drawn opaque;
// an alpha of 128 moves it half the way.
Color ObjectItem::getFieldColor() const {
    Color color = ObjectBase::getFieldColor();
    if (!isFreeze()) return color;
    const Color freeze = FREEZE_COLOR;
    color = Color::Lerp(color, freeze, static_cast<float>(freeze.a) / 256.0f);
    color.a = 255;
    return color;
}

const Color& ObjectItem::getColor() const {
    const Color& own = ObjectBase::getColor();
    // The transparent black marker stands for the kind's name colour.
    if (base_ && own.argb() == Color::TRANSPARENT_BLACK.argb()) {
        return base_->getItemName().getColor();
    }
    return own;
}

// Each content's own setPos does the same, so nested contents follow too.
void ObjectItem::setPos(std::int32_t x, std::int32_t y) {
    ObjectBase::setPos(x, y);
    for (ObjectItem* item : contents_) {
        if (item) item->setPos(x, y);
    }
}

const char* ObjectItem::getName() const {
    return getName("default");
}

const char* ObjectItem::getName(const char* kind) const {
    // A script that deletes the item here leaves it whole until the
    // operation the caller runs in ends, the name cache included.
    const NpcBase* corpse = corpse_.get();
    const std::optional<std::string> text = ScriptCall(script_callback::GetItemName)
                                                .object(this, "ObjectItem")
                                                .text(corpse ? corpse->name.c_str() : "")
                                                .text(kind)
                                                .askText();
    // A script's answer wins; otherwise the kind's name, and an empty name for an item without a
    // kind.
    const char* name = text ? text->c_str() : base_ ? base_->name() : "";
    // Kept cut to the text limit in nameCache_, so the returned pointer stays valid until this
    // item's next getName call.
    nameCache_ = qel::cutString(name, 0, ItemName::kTextLimit);
    return nameCache_.c_str();
}

// Save-linker hook: only links into the contents are taken here. When appendTo refuses, as for an
// item that holds this one, the position is left alone.
void ObjectItem::takeLinkedItem(ObjectBase* item, bool intoInventory) {
    ObjectItem* held = qel::classCast<ObjectItem>(item);
    if (!held || intoInventory) return;
    if (held->appendTo(&contents_)) held->setPos(getPos());
}

// ---- Kind and state ---------------------------------------------------------

const ItemMaterial& ObjectItem::getMaterial() const {
    // Function-local statics let kindless items return a reference that outlives the call.
    static const ItemMaterial kNone;
    return base_ ? base_->material() : kNone;
}

// A kindless item answers kCannotUse for read, zap and use alike.
const TARGET_FLAG& ObjectItem::getReadTarget() const {
    return base_ ? base_->read() : kCannotUse;
}

const TARGET_FLAG& ObjectItem::getZapTarget() const {
    return base_ ? base_->zap() : kCannotUse;
}

const TARGET_FLAG& ObjectItem::getUseTarget() const {
    return base_ ? base_->use() : kCannotUse;
}

const Dice& ObjectItem::getDamageDice() const {
    static const Dice kNone;
    return base_ ? base_->damageDice() : kNone;
}

bool ObjectItem::isWeapon() const {
    const std::int32_t t = getItemType();
    return t == ItemBase::ITEM_ONEHAND || t == ItemBase::ITEM_TWOHAND || t == ItemBase::ITEM_BOW;
}

// Relies on ITEM_HEAD through ITEM_SHOES being numbered contiguously, plus the left-hand kind.
bool ObjectItem::isArmor() const {
    const std::int32_t t = getItemType();
    return t == ItemBase::ITEM_LEFTHAND || (t >= ItemBase::ITEM_HEAD && t <= ItemBase::ITEM_SHOES);
}

std::int32_t ObjectItem::setBit(STATE::Bit bit, bool on) {
    if (state_.test(bit) == on) return RES_ALREADY;
    state_.set(bit, on);
    return RES_SUCCESS;
}

// Turning a bit off always works. Turning it on without `allowed` leaves it clear and answers
// RES_NEVER: bit clear, on = true, allowed = false gives RES_NEVER. A kindless item succeeds
// without any change.
std::int32_t ObjectItem::setAbility(STATE::Bit bit, bool on, bool allowed) {
    if (!base_) return RES_SUCCESS;
    if (state_.test(bit) == on) return RES_ALREADY;
    state_.set(bit, on && allowed);
    return state_.test(bit) == on ? RES_SUCCESS : RES_NEVER;
}

// Turning one on clears the other, so curse and bless never stand together. A negative chance
// refuses turning on; only its sign is checked.
std::int32_t ObjectItem::setBlessing(STATE::Bit bit, STATE::Bit other, bool on, float chance) {
    if (!base_) return RES_SUCCESS;
    if (state_.test(bit) == on) return RES_ALREADY;
    if (on) {
        if (chance < 0.0f) return RES_NEVER;
        state_.set(other, false);
    }
    state_.set(bit, on);
    return RES_SUCCESS;
}

std::int32_t ObjectItem::setCurse(bool on) {
    return setBlessing(STATE::CURSE, STATE::BLESS, on, base_ ? base_->curse() : 0.0f);
}

std::int32_t ObjectItem::setBless(bool on) {
    return setBlessing(STATE::BLESS, STATE::CURSE, on, base_ ? base_->bless() : 0.0f);
}

bool ObjectItem::isNameIdentify() const {
    return base_ && base_->getItemName().getState() == ItemName::ANALYZE;
}

bool ObjectItem::isIdentify() const {
    return isNameIdentify() && isStateIdentify() && isCountIdentify();
}

// Compares against full identification, so a partly identified item is completed. The name state
// lives on the kind, which items of that kind share, so it changes for all of them.
std::int32_t ObjectItem::setIdentify(bool on) {
    if (!base_) return RES_SUCCESS;
    if (isIdentify() == on) return RES_ALREADY;
    state_.set(STATE::STATE_IDENTIFY, on);
    if (base_->countUnknown()) state_.set(STATE::COUNT_IDENTIFY, on);
    base_->getItemName().setState(on ? ItemName::ANALYZE : ItemName::UNKNOWN);
    return RES_SUCCESS;
}

std::int32_t ObjectItem::setNameIdentify(bool on) {
    if (!base_) return RES_SUCCESS;
    ItemName& name = base_->getItemName();
    const std::int32_t wanted = on ? ItemName::ANALYZE : ItemName::UNKNOWN;
    if (name.getState() == wanted) return RES_ALREADY;
    name.setState(wanted);
    return RES_SUCCESS;
}

// Only kinds with identify() 0 whose name is not yet analysed can take an assumed name.
bool ObjectItem::canAssume() const {
    return base_ && base_->identify() == 0 && base_->getItemName().getState() != ItemName::ANALYZE;
}

void ObjectItem::setAssumeName(const char* name) {
    if (base_) base_->getItemName().toAssumed(name);
}

// Freezing draws the item one priority below the item default; thawing restores that default, not
// any earlier value.
void ObjectItem::setFreeze(bool on) {
    state_.set(STATE::FREEZE, on);
    const std::uint8_t priority = INFO_ITEM.priority();
    setPriority(on ? static_cast<std::uint8_t>(priority - 1) : priority);
}

// Kept as an id, not a pointer: get looks the kind up each time, so an id missing from the table
// reads as null. held_ tells none apart from a stored id.
void ObjectItem::MonsterKindRef::set(const NpcBase* kind) {
    held_ = kind != nullptr;
    id_ = kind ? kind->id : 0;
}

const NpcBase* ObjectItem::MonsterKindRef::get() const {
    return held_ ? NpcFactory::instance().getBaseId(id_) : nullptr;
}

std::uint32_t ObjectItem::MonsterKindRef::savedId() const {
    return held_ ? static_cast<std::uint32_t>(id_) : 0;
}

void ObjectItem::MonsterKindRef::setSavedId(std::uint32_t id) {
    held_ = id != 0;
    id_ = static_cast<std::int32_t>(id);
}

// A corpse of a known monster is as big as that monster's corpse size; otherwise the kind's
// minLevel counts, and 0 without a kind.
std::int32_t ObjectItem::getFoodSize() const {
    const NpcBase* corpse = corpse_.get();
    if (base_ && base_->type() == ItemBase::ITEM_CORPSE && corpse) return corpse->corpseSize;
    return base_ ? base_->minLevel() : 0;
}

const char* ObjectItem::getEatEffect() const {
    const NpcBase* corpse = corpse_.get();
    return corpse ? corpse->getEatEffect() : nullptr;
}

void ObjectItem::setMimic(const NpcBase* kind) {
    mimic_.set(kind);
    // The MIMIC bit mirrors whether a mimicked kind is set.
    state_.set(STATE::MIMIC, kind != nullptr);
}

// ---- Stock and level --------------------------------------------------------

std::int32_t ObjectItem::stockCap() const {
    return getItemType() == ItemBase::ITEM_MONEY ? kMoneyStockMax : kStockMax;
}

// Zero kills the item and answers true even for unstackable kinds. Other values need a stackable
// kind and are clamped into 0..stockCap().
bool ObjectItem::setStock(std::int32_t n) {
    if (!base_) return false;
    if (n == 0) {
        kill();
        return true;
    }
    if (!canStock()) return false;
    stock_ = std::clamp(n, 0, stockCap());
    return true;
}

bool ObjectItem::addStock(std::int32_t n) {
    if (!base_) return false;
    // Summed in 64 bits: stock 3 with addStock(-5) gives -2, so the item is killed. A sum above
    // stockCap() stops at the cap.
    const std::int64_t sum = static_cast<std::int64_t>(stock_) + n;
    if (sum <= 0) {
        kill();
        return true;
    }
    if (!canStock()) return false;
    stock_ = static_cast<std::int32_t>(std::min<std::int64_t>(sum, stockCap()));
    return true;
}

// Weapons and armour have a level floor; other kinds take any level.
void ObjectItem::setLevel(std::int32_t n) {
    if (isWeapon()) {
        n = std::max(n, WEAPON_LEVEL_MIN);
    } else if (isArmor()) {
        n = std::max(n, ARMOR_LEVEL_MIN);
    }
    level_ = n;
}

void ObjectItem::addLevel(std::int32_t n) {
    setLevel(clampToInt32(static_cast<std::int64_t>(level_) + n));
}

// ---- Stacks and places ------------------------------------------------------

bool ObjectItem::isSame(const ObjectItem* other) const {
    // Stock is not compared, and a mimic never stacks. Items bound to different characters stay
    // apart.
    return other && base_ == other->base_ && level_ == other->level_ &&
           bindChara_ == other->bindChara_ && !isMimic() && !other->isMimic() &&
           state_.val == other->state_.val;
}

// Merges `other` into this stack and kills it, so true means `other` is gone. Killed, kindless,
// unstackable or unlike stacks are refused. Worn stacks merge only as arrows, and a sum over the
// cap is refused whole, not split.
bool ObjectItem::marge(ObjectItem* other) {
    if (!other || other == this || !base_ || !canStock() || stock_ == 0 || other->stock_ == 0 ||
        !isSame(other)) {
        return false;
    }
    if (getItemType() != ItemBase::ITEM_ARROW && (equipChara_ || other->equipChara_)) return false;
    const std::int64_t sum = static_cast<std::int64_t>(stock_) + other->stock_;
    if (sum > stockCap()) return false;
    stock_ = static_cast<std::int32_t>(sum);
    if (getIdentityName()[0] == '\0') setName(other->getIdentityName());
    other->kill();
    return true;
}

ObjectItem* ObjectItem::split(std::int32_t n) {
    // n must lie in 1..stock-1: with stock 10, split(3) leaves 7 here and gives a copy of 3. A
    // failed allocation answers null with the stock unchanged.
    if (!canStock() || n <= 0 || n >= stock_) return nullptr;
    ObjectItem* copy = nullptr;
    try {
        copy = new ObjectItem(*this);
    } catch (const std::bad_alloc&) {
    }
    if (!copy) return nullptr;
    stock_ -= n;
    copy->stock_ = n;
    // A copy of a listed item goes right after it in the same list.
    if (linkSelf_->prev) copy->addLinkSelf(linkSelf_);
    return copy;
}

// In a list, it tries merging into an earlier item, then a later one, and the first that accepts
// wins. On the floor it tries the stacks in its cell. It returns the surviving stack.
ObjectItem* ObjectItem::organize() {
    if (linkSelf_->prev) {
        for (LinkList<ObjectItem>* n = linkSelf_->prev; n; n = n->prev) {
            if (ObjectItem* item = itemOf(n); item && item->marge(this)) return item;
        }
        for (LinkList<ObjectItem>* n = linkSelf_->next; n; n = n->next) {
            if (ObjectItem* item = itemOf(n); item && item->marge(this)) return item;
        }
        return this;
    }
    if (!isStanding() || !getManager()) return this;
    LinkList<ObjectBase>* head = getManager()->getLinkPosRoot(getPos());
    for (LinkList<ObjectBase>* n = head ? head->next : nullptr; n; n = n->next) {
        ObjectItem* item = qel::classCast<ObjectItem>(n->obj);
        if (item && item != this && item->marge(this)) return item;
    }
    return this;
}

// Walks this item and all nested contents with an explicit stack. It is true when the node is the
// own node or contents head of any of them, which keeps an item from going into itself.
bool ObjectItem::holds(const LinkList<ObjectItem>* node) const {
    std::vector<const ObjectItem*> pending{this};
    while (!pending.empty()) {
        const ObjectItem* item = pending.back();
        pending.pop_back();
        if (node == item->linkSelf_ || node == &item->contents_) return true;
        for (const LinkList<ObjectItem>* n = item->contents_.next; n; n = n->next) {
            if (n->obj) pending.push_back(n->obj);
        }
    }
    return false;
}

// Walks back to the first node, the head of the list holding the item; null when the item is
// unlinked.
const LinkList<ObjectItem>* ObjectItem::listHead() const {
    if (!linkSelf_ || !linkSelf_->prev) return nullptr;
    const LinkList<ObjectItem>* node = linkSelf_->prev;
    while (node->prev) node = node->prev;
    return node;
}

bool ObjectItem::isSubWeapon() const {
    const ItemHolder* wearer = ItemHolder::of(equipChara_);
    return wearer && getItemType() == ItemBase::ITEM_ONEHAND &&
           wearer->wears(this, ItemHolder::EQUIP_LEFT);
}

// A non-null character is asked to leash the item when it leashes at all, and bindChara_ is left
// to that call. Null makes the old leasher forget the item.
void ObjectItem::bindTo(ObjectBase* npc) {
    if (npc) {
        if (ItemHolder* leasher = ItemHolder::of(npc); leasher && leasher->leashes())
            leasher->leash(this);
        return;
    }
    if (ItemHolder* holder = ItemHolder::of(bindChara_)) holder->forgetLeash(this);
    bindChara_ = nullptr;
}

// Restores the one-holder rule. A worn item in a list that is not its wearer's own is forgotten
// silently; a worn item in no list stops standing on the floor.
void ObjectItem::keepOneHolder() {
    ItemHolder* wearer = ItemHolder::of(equipChara_);
    if (!wearer) return;
    if (linkSelf_->prev && !wearer->carries(this)) {
        wearer->forgetWorn(this);
        equipChara_ = nullptr;
    } else if (!linkSelf_->prev && isStanding()) {
        becomeHeld(true);
    }
}

void ObjectItem::releaseHolders() {
    // The take-off tells the scripts: nothing equips the item meanwhile, so
    // the wearer cleared below is the only one.
    const bool leaving = std::exchange(leavingHolders_, true);
    if (ItemHolder* wearer = ItemHolder::of(equipChara_)) wearer->takeOff(this);
    leavingHolders_ = leaving;
    if (ItemHolder* leasher = ItemHolder::of(bindChara_)) leasher->forgetLeash(this);
    equipChara_ = nullptr;
    bindChara_ = nullptr;
}

// Leaves the item in no list, visible, with no holders; whether it stands on the floor is
// unchanged.
void ObjectItem::detach() {
    linkSelf_->remove();
    setVisible(true);
    releaseHolders();
}

void ObjectItem::becomeHeld(bool held) {
    setStanding(!held);
}

// Inserts right after `node`; a null node only detaches. Holding is checked before and after the
// detach.
bool ObjectItem::addLinkSelf(LinkList<ObjectItem>* node) {
    if (node && holds(node)) return false;
    detach();
    if (!node) return true;
    // The take-off told the scripts, which may have put the node's holder
    // inside this item meanwhile.
    if (holds(node)) return false;
    node->insert(linkSelf_);
    setVisible(false);
    becomeHeld(true);
    return true;
}

bool ObjectItem::appendTo(LinkList<ObjectItem>* head) {
    if (!head || holds(head)) return false;
    const bool standing = isStanding();
    detach();
    // The take-off told the scripts: an item they gave to a holder meanwhile
    // stays there alone, and a list they put inside this item takes nothing.
    if (tookNewHolder(standing) || holds(head)) return false;
    LinkList<ObjectItem>* last = head;
    while (last->next) last = last->next;
    last->insert(linkSelf_);
    setVisible(false);
    becomeHeld(true);
    return true;
}

// True when the item now sits in a list, or now stands on the floor though it did not before the
// detach.
bool ObjectItem::tookNewHolder(bool standing) const {
    return linkSelf_->prev || (isStanding() && !standing);
}

// Out-of-range or unchanged cells answer false. The item joins the game's manager first when it
// has none.
bool ObjectItem::put(std::int32_t x, std::int32_t y, bool merge) {
    if (!Dungeon::checkRange(x, y)) return false;
    if (isStanding() && getPos() == Point(x, y)) return false;
    if (!getManager()) {
        ObjectManager* manager = gameManager();
        if (!manager || !manager->add(this)) return false;
    }
    const bool standing = isStanding();
    detach();
    // The take-off told the scripts: an item they gave to a holder meanwhile
    // stays there alone.
    if (tookNewHolder(standing)) {
        if (linkSelf_->prev) becomeHeld(true);
        return false;
    }
    LinkList<ObjectBase>* head = getManager()->getLinkPosRoot(x, y);
    // A merge into a cell stack answers false: this item has been killed into that stack.
    if (merge) {
        for (LinkList<ObjectBase>* n = head->next; n; n = n->next) {
            ObjectItem* item = qel::classCast<ObjectItem>(n->obj);
            if (item && item != this && item->marge(this)) return false;
        }
    }
    setStanding(false);
    setPos(x, y);
    setStanding(true);
    // Last in the cell's list: newly placed items lie on top of the others.
    LinkList<ObjectBase>* last = head;
    while (last->next) last = last->next;
    // Skipped when the item is already last.
    if (last != getLinkPos()) last->insert(getLinkPos());
    return true;
}

bool ObjectItem::consume() {
    if (!base_) return false;
    // Rolls against the kind's consumePer: one comes off the stack, the last one killing it
    // through addStock, or an unstackable item is killed.
    if (qel::SysRand::instance().getFloat01() >= base_->consumePer()) return false;
    if (canStock()) {
        addStock(-1);
    } else {
        kill();
    }
    return true;
}

bool ObjectItem::putInventory(ObjectItem* item) {
    // Refuses putting a container into itself. Otherwise the first content that accepts takes a
    // merge before the item is appended.
    if (!item || item->holds(&contents_)) return false;
    for (ObjectItem* content : contents_) {
        if (content && content->marge(item)) return true;
    }
    if (!item->appendTo(&contents_)) return false;
    item->setPos(getPos());
    return true;
}

// Counts only the direct contents, not nested ones.
std::int32_t ObjectItem::getInventoryCount() const {
    std::int32_t count = 0;
    for (const LinkList<ObjectItem>* n = contents_.next; n; n = n->next) ++count;
    return count;
}

// Recursive. With weight 2 and stock 3 the item's own part is 6; a bag with contents of 10 and a
// ratio of 0.5 adds 5, so the total is 11. Food also multiplies its own part by its level.
std::uint32_t ObjectItem::getTotalWeight() const {
    if (!base_) return 0;
    std::uint64_t contents = 0;
    for (const ObjectItem* item : contents_) {
        if (item) contents = saturatingAdd(contents, item->getTotalWeight());
    }
    if (contents > 0) {
        float ratio = 1.0f;
        if (base_->luaFunc() == "BagLight") ratio = BAG_LIGHT_RATIO;
        if (base_->luaFunc() == "BagWeight") ratio = BAG_WEIGHT_RATIO;
        if (ratio != 1.0f) {
            const double scaled = std::ceil(static_cast<double>(contents) * ratio);
            // NaN or non-positive results give 0, and huge ones stop at the cap.
            contents = std::isnan(scaled) || scaled <= 0.0
                           ? 0
                           : static_cast<std::uint64_t>(std::min(scaled, double(kWeightMax)));
        }
    }
    std::uint64_t own = saturatingMul(nonNegative(base_->weight()), nonNegative(stock_));
    if (canEat()) own = saturatingMul(own, nonNegative(level_));
    return static_cast<std::uint32_t>(saturatingAdd(own, contents));
}

// ---- Skills, corpse, counters -----------------------------------------------

const char* ObjectItem::getSkillTag() const {
    if (const ItemHolder* wearer = ItemHolder::of(equipChara_)) {
        for (std::int32_t slot = 0; slot < ItemHolder::EQUIP_POS_MAX; ++slot) {
            if (wearer->wears(this, slot)) return skillBroughtIn(slot);
        }
    }
    return getBaseSkillTag();
}

// A one-handed weapon in the left hand brings DoubleWeapon; any other slot brings the kind's tag.
const char* ObjectItem::skillBroughtIn(std::int32_t slot) const {
    if (getItemType() == ItemBase::ITEM_ONEHAND && slot == ItemHolder::EQUIP_LEFT)
        return "DoubleWeapon";
    return getBaseSkillTag();
}

// Overwrites the item's level with the given one; rotting is stored as given, without setRotting's
// cap.
void ObjectItem::setCorpse(const NpcBase* kind, std::int32_t rotting, std::int32_t level) {
    corpse_.set(kind);
    rotting_ = rotting;
    level_ = level;
}

void ObjectItem::setRotting(std::int32_t n) {
    // Capped above at CORPSE_ROTTING, with no floor.
    rotting_ = std::min(n, CORPSE_ROTTING);
}

void ObjectItem::addRotting(std::int32_t n) {
    setRotting(clampToInt32(static_cast<std::int64_t>(rotting_) + n));
}

void ObjectItem::addUseCount(std::int32_t n) {
    useCount_ = clampToInt32(static_cast<std::int64_t>(useCount_) + n);
}

// ---- Figures ----------------------------------------------------------------

Color ObjectItem::getNameColor(bool equipped) const {
    // The order of checks sets the priority: worn, unknown, grudge, curse, bless, magic, then
    // plain.
    const Skill* sub = SkillList::instance().get(subSkillTag_);
    if (equipped && equipChara_) return COLOR_EQUIP;
    if (!isIdentify()) return COLOR_UNKNOWN;
    if (sub && sub->type() == Skill::SKILL_GRUDGE) return COLOR_GRUDGE;
    if (isCurse()) return COLOR_CURSE;
    if (isBless()) return COLOR_BLESS;
    if (sub) return COLOR_MAGIC;
    return COLOR_ITEM;
}

std::int32_t ObjectItem::price(float base, float perLevel) const {
    // A sub-skill adds 3 levels. Base 100, per level 10, level 2 with a sub-skill: 150 each, so a
    // stock of 4 costs 600.
    const std::int64_t level = static_cast<std::int64_t>(level_) + (subSkillTag_.empty() ? 0 : 3);
    const double each = std::trunc(static_cast<double>(base) +
                                   static_cast<double>(perLevel) * static_cast<double>(level));
    const double total = each * stock_;
    if (std::isnan(total)) return 0;
    // Clamped to ±9e18 first so the double-to-int64 conversion stays defined, then saturated to
    // int32.
    return clampToInt32(static_cast<std::int64_t>(std::clamp(total, -9.0e18, 9.0e18)));
}

std::int32_t ObjectItem::getSell() const {
    return base_ ? price(base_->sell(), base_->sellUp()) : 0;
}

std::int32_t ObjectItem::getBuy() const {
    return base_ ? price(base_->buy(), base_->buyUp()) : 0;
}

std::int32_t ObjectItem::getScore() const {
    return base_ ? price(base_->score(), base_->scoreUp()) : 0;
}

// ---- Save -------------------------------------------------------------------

bool ObjectItem::serialize(VersionFile& file) {
    // Reads and writes share one order. On reading, the kind id must resolve or the load fails.
    if (!ObjectBase::serialize(file)) return false;
    const bool reading = file.isReadMode();
    std::uint32_t baseId = base_ ? static_cast<std::uint32_t>(base_->id()) : 0;
    if (!file.serialize(baseId)) return false;
    if (reading) {
        base_ = ItemFactory::instance().getBaseId(static_cast<std::int32_t>(baseId));
        if (!base_) return false;
    }
    // The contents, then 0.
    if (reading) {
        for (;;) {
            // Each content id is recorded for the linker, which later calls takeLinkedItem on this
            // item.
            std::uint32_t id = 0;
            if (!file.serialize(id)) return false;
            if (id == 0) break;
            ObjectLinker::instance().recordHeldItem(id, this);
        }
    } else {
        for (const ObjectItem* item : contents_) {
            std::uint32_t id = item ? item->getId() : 0;
            // An id of 0 is skipped, as 0 ends the list.
            if (id != 0 && !file.serialize(id)) return false;
        }
        std::uint32_t end = 0;
        if (!file.serialize(end)) return false;
    }
    std::uint32_t equipId = equipChara_ ? equipChara_->getId() : 0;
    std::uint32_t bindId = bindChara_ ? bindChara_->getId() : 0;
    // Monster kinds are saved by id; 0 stands for none, and an id the monster
    // table no longer has reads back as none.
    std::uint32_t corpseId = corpse_.savedId();
    std::uint32_t mimicId = mimic_.savedId();
    // Signed fields travel as their 32-bit patterns and are cast back on reading.
    std::uint32_t stock = static_cast<std::uint32_t>(stock_);
    std::uint32_t level = static_cast<std::uint32_t>(level_);
    std::uint32_t rotting = static_cast<std::uint32_t>(rotting_);
    std::uint32_t useCount = static_cast<std::uint32_t>(useCount_);
    if (!file.serialize(equipId) || !file.serialize(bindId) || !file.serialize(corpseId) ||
        !file.serialize(mimicId) || !file.serialize(stock) || !file.serialize(level) ||
        !file.serialize(state_.val) || !file.serialize(rotting) ||
        !file.serializeString(subSkillTag_) || !file.serialize(useCount)) {
        return false;
    }
    if (reading) {
        // Holders return as ids that the linker resolves later, checked with isWearer and
        // isLeasher.
        ObjectLinker::instance().record(equipId, this, &equipChara_, &ItemHolder::isWearer);
        ObjectLinker::instance().record(bindId, this, &bindChara_, &ItemHolder::isLeasher);
        corpse_.setSavedId(corpseId);
        mimic_.setSavedId(mimicId);
        stock_ = static_cast<std::int32_t>(stock);
        level_ = static_cast<std::int32_t>(level);
        rotting_ = static_cast<std::int32_t>(rotting);
        useCount_ = static_cast<std::int32_t>(useCount);
    }
    return true;
}

/*
 * Models a character with life and mana gauges, carried items, equipment slots, skill levels,
 * enabled skills and a priority-ordered chain of decorators that ends in a CharaEnd. Most game
 * questions go through ask(), which runs them down the chain under a BusyScope. Decorators added
 * or removed during a question are queued and applied when the outermost question ends. Equipping
 * and taking off items recount each skill's sources and run the AddDecorator or RemoveDecorator
 * scripts when a skill gains its first source or loses its last. teardown() lets the scripts hear
 * of every removal, while the destructor silently drops whatever is left.
 */
#include "game/world/object_chara.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine/core/object_operation.h"
#include "engine/script/script_object_hook.h"
#include "game/data/effect_name_list.h"
#include "game/data/item_base.h"
#include "game/data/skill.h"
#include "game/data/skill_list.h"
#include "game/data/sub_icon_list.h"
#include "game/world/acquire_skill.h"
#include "game/world/chara_decorator.h"
#include "game/world/common/script_call.h"
#include "game/world/common/version_file.h"
#include "game/world/common/world_settings.h"
#include "game/world/damage.h"
#include "game/world/full_time_effect.h"
#include "game/world/object_item.h"
#include "game/world/objects/object_linker.h"

namespace {

// receiveDamage compares the chain's result with this value and reports no harm when they match.
constexpr std::int32_t kDamResDead = 5;

// Saturates rather than wraps: 3,000,000,000 becomes 2,147,483,647, and -3,000,000,000 becomes
// -2,147,483,648.
std::int32_t clampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Turns a null result into bad_alloc, so a constructor never leaves end_ or subIcons_ null.
template <class T>
T* made(T* object) {
    if (!object) throw std::bad_alloc();
    return object;
}

}  // namespace

// Counts a chain question for its whole run; the outermost one, as it
// returns (also by an exception), applies what was queued meanwhile. The
// question is an operation: a character a script deletes inside it (this
// one too) is deleted only as the outermost operation ends, after this
// scope let go of it.
class ObjectChara::BusyScope {
public:
    // Nesting is counted, so only the outermost scope applies the queued changes.
    explicit BusyScope(ObjectChara& chara) : chara_(chara) { ++chara_.busy_; }
    // Also runs while an exception unwinds, so queued changes are applied either way.
    ~BusyScope() {
        if (--chara_.busy_ == 0) chara_.applyPending();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    // Ends after the body above: the deletions that waited run last.
    const qel::ObjectOperation operation_;
    ObjectChara& chara_;
};

// The question's value is computed before the scope ends, so the queued decorator changes are
// applied before the caller sees it.
template <class F>
auto ObjectChara::ask(F&& question) {
    BusyScope busy(*this);
    return question(*chain_);
}

// The chain starts as just its end, and every chain walk stops at end_.
ObjectChara::ObjectChara() {
    end_ = made(new CharaEnd(this));
    chain_ = end_;
    subIcons_ = made(new SubIconList());
    items_.isHead = true;
}

ObjectChara::ObjectChara(std::string_view name, const Point& chip, const Color& color,
                         std::int32_t type, INFO info, const Point& pos, bool visible, bool keep,
                         const Race& race, std::int32_t level, const Status& base)
    : ObjectAnim(name, chip, color, type, info, pos, visible, keep),
      race_(race),
      level_(level),
      base_(base) {
    end_ = made(new CharaEnd(this));
    chain_ = end_;
    subIcons_ = made(new SubIconList());
    items_.isHead = true;
    // Both gauges start full. getStatus already asks the chain, which at this point holds only the
    // end, and a negative maximum gives 0.
    life_ = std::max(0, getStatus(Status::LIFE));
    mana_ = std::max(0, getStatus(Status::MANA));
}

// The order matters. The slots are emptied while scripts can still answer, queued changes are
// applied, and then the flag makes addDecorator and removeDecorator refuse. That refusal lets the
// loop empty the chain even if a detach hook tries to add or keep a decorator.
void ObjectChara::teardown() {
    ObjectAnim::teardown();
    // While whole, the scripts hear of each slot taken off and each
    // decorator leaving; they may remove decorators until the chain goes.
    for (std::int32_t slot = 0; slot < EQUIP_POS_MAX; ++slot) desarm(slot);
    applyPending();
    tearingDown_ = true;
    while (chain_ && chain_ != end_) destroyDecorator(static_cast<CharaDecorator*>(chain_));
}

ObjectChara::~ObjectChara() {
    // What teardown left (or all of it, for a character deleted without
    // one) goes without a word to the scripts: nothing runs them here.
    tearingDown_ = true;
    // Breaks both sides of each equip link without desarm, so no skill scripts run.
    for (ObjectBase*& slot : equip_) {
        if (auto* item = static_cast<ObjectItem*>(slot)) item->setEquipChara(nullptr);
        slot = nullptr;
    }
    // Queued additions were never linked or attached, so they are only released and deleted.
    for (const PendingAdd& add : pendingAdd_) {
        add.decorator->letGo();
        delete add.decorator;
    }
    pendingAdd_.clear();
    pendingRemove_.clear();
    // The remaining decorators are deleted without their detach hooks.
    while (chain_ && chain_ != end_) {
        auto* decorator = static_cast<CharaDecorator*>(chain_);
        decorator->letGo();
        unlink(decorator);
        delete decorator;
    }
    delete end_;
    delete subIcons_;
    // Carried items stay with their manager, held by nobody.
    while (items_.next) items_.next->remove();
}

// ---- Map object -------------------------------------------------------------

bool ObjectChara::isInWater() const {
    // A field state above 1 counts as being in water.
    return FullTimeEffect::GetFieldState(const_cast<ObjectChara*>(this)) > 1;
}

const Color& ObjectChara::getColor() const {
    if (!petrify_) return ObjectAnim::getColor();
    return PETRIFY_COLOR;
}

// While invisible, the colour is blended halfway toward a fixed colour and then forced back to
// full opacity.
Color ObjectChara::getFieldColor() const {
    Color color = ObjectAnim::getFieldColor();
    if (const_cast<ObjectChara*>(this)->getStatus(Status::INVISIBLE) != 0) {
        color = Color::Lerp(color, Color(0x80000000u), 0.5f);
        color.a = 255;
    }
    return color;
}

// ---- Own numbers ------------------------------------------------------------

std::int32_t ObjectChara::getLife() {
    // Re-clamps before returning, so a lowered maximum also lowers the stored life. For example,
    // life_ 50 with a LIFE maximum that is now 30 returns 30 and sets update_.
    setLife(life_);
    return life_;
}

void ObjectChara::setLife(std::int64_t life) {
    setGauge(life_, life, Status::LIFE);
}

// A maximum of 0 or less gives 0 instead of dividing by it. Life 15 with a maximum of 60 gives
// 0.25.
float ObjectChara::getLifeRatio() {
    const std::int32_t life = getLife();
    const std::int32_t max = getStatus(Status::LIFE);
    return max > 0 ? static_cast<float>(life) / static_cast<float>(max) : 0.0f;
}

bool ObjectChara::isLifeMax() {
    // Called only for its re-clamp of life_.
    getLife();
    return life_ >= getStatus(Status::LIFE);
}

std::int32_t ObjectChara::getMana() {
    setMana(mana_);
    return mana_;
}

void ObjectChara::setMana(std::int64_t mana) {
    setGauge(mana_, mana, Status::MANA);
}

bool ObjectChara::isManaMax() {
    // Called only for its re-clamp of mana_.
    getMana();
    return mana_ >= getStatus(Status::MANA);
}

// Clamps to 0 through max(0, the status). Value -5 becomes 0, and 10,000,000,000 with a maximum of
// 100 becomes 100. update_ is set only when the stored value changes.
void ObjectChara::setGauge(std::int32_t& stored, std::int64_t value, std::int32_t maxIndex) {
    const std::int32_t max = std::max(0, getStatus(maxIndex));
    const std::int32_t v = clampToInt32(std::clamp<std::int64_t>(value, 0, max));
    if (v != stored) {
        stored = v;
        update_ = true;
    }
}

// Adds in unsigned arithmetic so overflow wraps without undefined behaviour: INT32_MAX plus 1
// gives INT32_MIN.
std::int32_t ObjectChara::wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

void ObjectChara::setBaseStatus(std::int32_t index, std::int32_t value) {
    base_.set(index, value);
    update_ = true;
}

void ObjectChara::addBaseStatus(std::int32_t index, std::int32_t amount) {
    base_.set(index, wrappingAdd(base_.get(index), amount));
    update_ = true;
}

std::int32_t ObjectChara::addActPoint(std::int32_t points) {
    actPoint_ = wrappingAdd(actPoint_, points);
    return actPoint_;
}

// The unsigned cast sends negative input to a large value, so -1 stores kExpMax.
void ObjectChara::setExp(std::int32_t exp) {
    exp_ = std::min(static_cast<std::uint32_t>(exp), kExpMax);
}

void ObjectChara::setNextExp(std::int32_t exp) {
    nextExp_ = std::min(static_cast<std::uint32_t>(exp), kExpMax);
}

// Sums in 64 bits and clamps to 0 through kExpMax. With exp 90, amount 20 and next 100, it stores
// 110 and returns true.
bool ObjectChara::addExp(std::int32_t amount) {
    const std::int64_t sum = static_cast<std::int64_t>(exp_) + amount;
    exp_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(sum, 0, kExpMax));
    return exp_ >= nextExp_;
}

void ObjectChara::setMoney(std::int64_t amount) {
    // Guards the cap itself against being negative before clamping.
    const std::int64_t max = std::max(0, MONEY_MAX);
    money_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(amount, 0, max));
}

std::int32_t ObjectChara::updateSightState() {
    // Sight is taken from the cell under the animated position, not the logical one.
    sight_ = calSightState(cellOf(getAnimPos()));
    return sight_;
}

std::int32_t ObjectChara::calSightState(const Point&) {
    return SIGHT_IN;
}

// Returns a per-thread copy that is reset on each call, so the next call on the same thread
// overwrites a reference held from this one.
const Dice& ObjectChara::getBaseDamageDice() {
    static thread_local Dice dice;
    dice = BASE_DAMAGE_DICE;
    return dice;
}

// A muggle counts as an enemy of everyone, even null. Otherwise only player-side against
// TYPE_ENEMY, in either direction, is hostile, so two enemies are not enemies of each other.
bool ObjectChara::isEnemy(const ObjectChara* other) const {
    if (isMuggle()) return true;
    if (!other) return false;
    return (isPlayerSide(other->getType()) && getType() == TYPE_ENEMY) ||
           (other->getType() == TYPE_ENEMY && isPlayerSide(getType()));
}

bool ObjectChara::isFriend(const ObjectChara* other) const {
    if (!other) return false;
    return (isPlayerSide(getType()) && isPlayerSide(other->getType())) ||
           (getType() == TYPE_ENEMY && other->getType() == TYPE_ENEMY);
}

// Gives a strict order for sorting turns: more action points go first, and equal points fall back
// to the lower id.
bool ObjectChara::turnsBefore(const ObjectChara& a, const ObjectChara& b) {
    if (a.actPoint_ != b.actPoint_) return a.actPoint_ > b.actPoint_;
    return a.getId() < b.getId();
}

// ---- Items ------------------------------------------------------------------

std::int32_t ObjectChara::getItemNum() const {
    std::int32_t n = 0;
    // Counts every node, including any with no object.
    for (const LinkList<ObjectItem>* node = items_.next; node; node = node->next) ++n;
    return n;
}

// Out-of-range slots give null instead of indexing past equip_.
ObjectItem* ObjectChara::getEquip(std::int32_t slot) const {
    return slot >= 0 && slot < EQUIP_POS_MAX ? static_cast<ObjectItem*>(equip_[slot]) : nullptr;
}

// Sums in 64 bits and saturates each total at the 32-bit unsigned maximum. Equipped weight counts
// only items that are also in this inventory.
void ObjectChara::recomputeWeights() {
    std::uint64_t carried = 0;
    std::uint64_t equipped = 0;
    for (const LinkList<ObjectItem>* node = items_.next; node; node = node->next) {
        if (!node->obj) continue;
        const std::uint64_t w = node->obj->getTotalWeight();
        carried += w;
        if (node->obj->getEquipChara()) equipped += w;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    itemWeight_ = static_cast<std::uint32_t>(std::min(carried, kMax));
    equipWeight_ = static_cast<std::uint32_t>(std::min(equipped, kMax));
}

void ObjectChara::addItem(ObjectItem* item, bool merge) {
    // Taking the item off its wearer first can run skill scripts.
    if (!item || isTearingDown() || item->isTearingDown()) return;
    if (auto* equipper = qel::classCast<ObjectChara>(item->getEquipChara())) equipper->desarm(item);
    // A successful marge folds the item into an existing stack, so the item itself is never
    // appended.
    if (merge) {
        for (LinkList<ObjectItem>* node = items_.next; node; node = node->next) {
            if (node->obj && node->obj != item && node->obj->marge(item)) {
                recomputeWeights();
                return;
            }
        }
    }
    // The position is set only if appendTo accepted the item.
    if (item->appendTo(&items_)) item->setPos(getPos());
    recomputeWeights();
}

void ObjectChara::takeLinkedItem(ObjectBase* item, bool intoInventory) {
    // Non-items, and links not meant for the inventory, are ignored.
    ObjectItem* held = qel::classCast<ObjectItem>(item);
    if (held && intoInventory) addItem(held, false);
}

const char* ObjectChara::broughtSkill(const ObjectItem* item, std::int32_t slot) {
    return item->skillBroughtIn(slot);
}

// Uses the item's own slot, and an item with EQUIP_NONE is refused.
bool ObjectChara::equip(ObjectItem* item) {
    if (!item) return false;
    const std::int32_t slot = item->getEquipPos();
    return slot != EQUIP_NONE && equip(item, slot);
}

// An item is carried here when its list head is this character's items_ head.
bool ObjectChara::carries(const ObjectItem* item) const {
    return item && item->listHead() == &items_;
}

// Floor items, items in any other list and items worn by another character are held elsewhere.
bool ObjectChara::heldElsewhere(const ObjectItem& item) const {
    if (item.isStanding()) return true;
    if (item.listHead() && !carries(&item)) return true;
    const ObjectBase* wearer = item.getEquipChara();
    return wearer && wearer != this;
}

bool ObjectChara::equip(ObjectItem* item, std::int32_t slot) {
    // An item has one holder: one that lies on the floor, that another
    // character carries or wears, or that lies inside another item stays
    // where it is.
    if (!item || slot < 0 || slot >= EQUIP_POS_MAX || isTearingDown() || item->isTearingDown() ||
        item->isLeavingHolders() || heldElsewhere(*item))
        return false;
    // The scripts the skills call may delete either: both wait for the end.
    const qel::ObjectOperation operation;
    // Each take-off below tells the scripts, which may equip the item, give
    // it to another holder or fill the slots meanwhile: the equip gives way
    // to theirs as soon as a take-off ends so, rather than leave one side of
    // a link naming the other alone or the item with two holders.
    auto givesWay = [this, item] { return item->getEquipChara() || heldElsewhere(*item); };
    // An item already worn in another slot here is taken off first, so it can move between slots.
    for (std::int32_t s = 0; s < EQUIP_POS_MAX; ++s) {
        if (equip_[s] == item && desarm(s) && givesWay()) return false;
    }
    const bool twoHanded = item->getItemType() == ItemBase::ITEM_TWOHAND;
    auto twoHandedRight = [this] {
        const ObjectItem* right = getEquip(EQUIP_RIGHT);
        return right && right->getItemType() == ItemBase::ITEM_TWOHAND;
    };
    // Clears the target slot, the left hand for a two-hander, and a two-handed right weapon when
    // the left hand is targeted.
    if (desarm(slot) && givesWay()) return false;
    if (twoHanded && desarm(EQUIP_LEFT) && givesWay()) return false;
    if (slot == EQUIP_LEFT && twoHandedRight() && desarm(EQUIP_RIGHT) && givesWay()) return false;
    // Checks again because the take-off scripts may have refilled a slot or claimed the item.
    if (givesWay() || getEquip(slot) || (twoHanded && getEquip(EQUIP_LEFT)) ||
        (slot == EQUIP_LEFT && twoHandedRight()))
        return false;
    // Both sides of the link are set before the skill scripts run, so their recount already
    // includes this item.
    equip_[slot] = item;
    item->setEquipChara(this);
    update_ = true;
    itemSkillsChanged(item, slot, true);
    recomputeWeights();
    return true;
}

// Returns false for an empty or out-of-range slot. The link is broken before the scripts run, so
// their recount already leaves this item out.
bool ObjectChara::desarm(std::int32_t slot) {
    ObjectItem* item = getEquip(slot);
    if (!item) return false;
    equip_[slot] = nullptr;
    item->setEquipChara(nullptr);
    update_ = true;
    itemSkillsChanged(item, slot, false);
    recomputeWeights();
    return true;
}

// When the right hand is taken off and the left holds a one-hander, the left item is taken off and
// re-equipped through its own slot, which can move it to the right. Otherwise the first slot
// holding the item is emptied.
bool ObjectChara::desarm(ObjectItem* item) {
    if (!item) return false;
    const std::int32_t own = item->getEquipPos();
    if (own != EQUIP_NONE && getEquip(own) == item) {
        desarm(own);
        ObjectItem* left = getEquip(EQUIP_LEFT);
        if (own == EQUIP_RIGHT && left && left->getItemType() == ItemBase::ITEM_ONEHAND) {
            desarm(EQUIP_LEFT);
            equip(left);
        }
        return true;
    }
    for (std::int32_t slot = 0; slot < EQUIP_POS_MAX; ++slot) {
        if (getEquip(slot) == item) return desarm(slot);
    }
    return false;
}

// Clears every slot naming the item without touching the item's side or running skill scripts.
void ObjectChara::dropEquipped(const ObjectItem* item) {
    bool dropped = false;
    for (ObjectBase*& slot : equip_) {
        if (slot == item) {
            slot = nullptr;
            dropped = true;
        }
    }
    if (!dropped) return;
    update_ = true;
    recomputeWeights();
}

// Like dropEquipped but for one slot, again with no scripts and no change on the item's side.
void ObjectChara::dropSlot(std::int32_t slot) {
    if (!getEquip(slot)) return;
    equip_[slot] = nullptr;
    update_ = true;
    recomputeWeights();
}

void ObjectChara::desarmAll() {
    for (std::int32_t slot = 0; slot < EQUIP_POS_MAX; ++slot) desarm(slot);
}

// Unknown skill names are skipped. The script gets the character, the skill's Lua class and its
// name.
void ObjectChara::callDecoratorScript(const ScriptCallback& callback, const std::string& name) {
    const Skill* skill = SkillList::instance().get(name);
    if (!skill) return;
    ScriptCall(callback).object(this).text(skill->luaClass().c_str()).text(name.c_str()).run();
}

// Runs after the slot change, so checkEnableSkill already counts the new state. On adding, the
// script runs only when this item's own sources are all the sources, meaning the count went up
// from 0. If an item brings "X" as both skills, X is handled once with own 2, and an X also in
// enabled_ makes the count 3, so no script runs. On removal, the script runs only when no source
// is left. Grudge skills become enabled on equip, so they outlast the item.
void ObjectChara::itemSkillsChanged(const ObjectItem* item, std::int32_t slot, bool adding) {
    const std::string brought = broughtSkill(item, slot);
    const std::string sub = item->getSubSkillTag();
    for (const std::string* name : {&brought, &sub}) {
        if (name->empty() || (name == &sub && sub == brought)) continue;  // each name once
        const Skill* skill = SkillList::instance().get(*name);
        if (!skill) continue;
        // The item's own sources of this skill: the change is 0 <-> some.
        const std::int32_t own = (*name == brought) + (*name == sub);
        const std::int32_t now = checkEnableSkill(*name);
        if (adding) {
            if (now == own) callDecoratorScript(script_callback::AddDecorator, *name);
            if (skill->type() == Skill::SKILL_GRUDGE) enabled_.insert(*name);
        } else if (now == 0) {
            callDecoratorScript(script_callback::RemoveDecorator, *name);
        }
    }
}

// ---- Skills -----------------------------------------------------------------

std::int32_t ObjectChara::getSkillLevel(const std::string& name) const {
    // A skill with no entry has level 0.
    const auto it = skillLevels_.find(name);
    return it == skillLevels_.end() ? 0 : it->second;
}

void ObjectChara::setSkillLevel(const std::string& name, std::int32_t level) {
    // A level of 0 or less removes the entry.
    if (level <= 0) {
        skillLevels_.erase(name);
    } else {
        skillLevels_[name] = level;
    }
}

std::int32_t ObjectChara::addSkillLevel(const std::string& name, std::int32_t delta) {
    // Creates a missing entry at 0, then wraps.
    std::int32_t& level = skillLevels_[name];
    level = wrappingAdd(level, delta);
    return level;
}

// Counts enabled_ once, plus each equipped item's brought and sub skill. One item can add 2.
std::int32_t ObjectChara::checkEnableSkill(const std::string& name) const {
    std::int32_t sources = enabled_.count(name) ? 1 : 0;
    for (std::int32_t slot = 0; slot < EQUIP_POS_MAX; ++slot) {
        const ObjectItem* item = getEquip(slot);
        if (!item) continue;
        if (name == broughtSkill(item, slot)) ++sources;
        if (name == item->getSubSkillTag()) ++sources;
    }
    return sources;
}

void ObjectChara::addEnableSkill(const std::string& name) {
    // An empty name is still inserted, but no script runs for it. The script runs only when this
    // is the skill's first source.
    enabled_.insert(name);
    if (name.empty()) return;
    if (checkEnableSkill(name) == 1) callDecoratorScript(script_callback::AddDecorator, name);
}

bool ObjectChara::removeEnableSkill(const std::string& name) {
    // Returns false if the name was not enabled. The script runs only when no source is left.
    if (enabled_.erase(name) == 0) return false;
    if (!name.empty() && checkEnableSkill(name) == 0) {
        callDecoratorScript(script_callback::RemoveDecorator, name);
    }
    return true;
}

std::int32_t ObjectChara::getSkillLevelActive(const std::string& name) const {
    // Gives -1 when the skill has no source, and otherwise its level, which may be 0.
    return checkEnableSkill(name) != 0 ? getSkillLevel(name) : -1;
}

// For each other active skill, counts level entries up to min(learned level, levelMax, kLevels)
// whose type is TYPE_OTHER and whose tag names this skill. For example, skill A at level 3 with
// entries 0 and 2 naming B gives B a total of 2.
std::int32_t ObjectChara::getOtherSkillLevel(const std::string& name) const {
    if (name.empty()) return 0;
    std::int32_t total = 0;
    for (const auto& [tag, level] : skillLevels_) {
        if (tag == name || level <= 0 || checkEnableSkill(tag) == 0) continue;
        const Skill* skill = SkillList::instance().get(tag);
        if (!skill) continue;
        const std::int32_t reached = std::min({level, skill->levelMax(), Skill::kLevels});
        for (std::int32_t i = 0; i < reached; ++i) {
            const Skill::LevelData* data = skill->levelData(i);
            if (data->_type == Skill::TYPE_OTHER && data->_otherTag == name) ++total;
        }
    }
    return total;
}

// ---- Decorator chain --------------------------------------------------------

bool ObjectChara::addDecorator(CharaDecorator* decorator, bool noAttach) {
    // Refuses during teardown, an already owned or queued decorator, and a negative priority. The
    // negated comparison also refuses NaN.
    if (!decorator || tearingDown_ || isTearingDown() || decorator->owner_ ||
        decorator->queuedBy_ || !(decorator->getPriority() >= 0.0f)) {
        return false;
    }
    // While a question runs, the decorator is only queued, and queuedBy_ keeps it from being
    // queued twice.
    if (busy_ > 0) {
        pendingAdd_.push_back({decorator, noAttach});
        decorator->queuedBy_ = this;
    } else {
        link(decorator, noAttach);
    }
    qel::claimScriptObject(decorator);
    return true;
}

// Walks past decorators of strictly higher priority, so a new one goes ahead of equal ones. Adding
// 3 to a chain of 5,3 gives 5, new 3, old 3. Loading passes noAttach to skip the attach hook.
void ObjectChara::link(CharaDecorator* decorator, bool noAttach) {
    VirtualChara** place = &chain_;
    while (*place != end_ && (*place)->getPriority() > decorator->getPriority()) {
        place = &static_cast<CharaDecorator*>(*place)->inner_;
    }
    decorator->inner_ = *place;
    *place = decorator;
    decorator->owner_ = this;
    update_ = true;
    if (!noAttach) decorator->attach(this);
}

void ObjectChara::unlink(CharaDecorator* decorator) {
    // Does nothing if the decorator is not in the chain.
    for (VirtualChara** place = &chain_; *place != end_;
         place = &static_cast<CharaDecorator*>(*place)->inner_) {
        if (*place == decorator) {
            *place = decorator->inner_;
            decorator->inner_ = nullptr;
            return;
        }
    }
}

// Only this character's own decorators qualify. While busy, removal is queued and true is
// returned, and duplicates are removed later by applyPending.
bool ObjectChara::removeDecorator(CharaDecorator* decorator) {
    if (!decorator || decorator->owner_ != this || tearingDown_) return false;
    if (busy_ > 0) {
        pendingRemove_.push_back(decorator);
        return true;
    }
    destroyDecorator(decorator);
    return true;
}

// Unlinks and clears the owner before detach, so the hook sees a chain without the decorator. The
// decorator is deleted afterwards in any case.
void ObjectChara::destroyDecorator(CharaDecorator* decorator) {
    const qel::ObjectOperation operation;  // the scripts detach calls may delete this
    // Nothing may keep it from here on (its detach hook may try).
    decorator->letGo();
    unlink(decorator);
    decorator->owner_ = nullptr;
    update_ = true;
    decorator->detach(this);
    delete decorator;
}

bool ObjectChara::removeDecorator(DecoList* list) {
    if (!list) return true;
    // The list is moved out first, so removals that touch the list do not disturb this loop, and
    // the caller's list ends up empty.
    DecoList taken = std::move(*list);
    list->clear();
    for (CharaDecorator* decorator : taken) removeDecorator(decorator);
    return true;
}

// Walks from the head to end_ and stops early when visit returns false.
template <class F>
void ObjectChara::forEachDecorator(F&& visit) const {
    for (VirtualChara* link = chain_; link != end_;
         link = static_cast<CharaDecorator*>(link)->inner_) {
        if (!visit(static_cast<CharaDecorator*>(link))) return;
    }
}

CharaDecorator* ObjectChara::searchDecoId(std::int32_t id) const {
    CharaDecorator* found = nullptr;
    forEachDecorator(
        [&](CharaDecorator* d) { return d->getId() == id ? (found = d, false) : true; });
    return found;
}

CharaDecorator* ObjectChara::searchDecoType(std::int32_t type) const {
    CharaDecorator* found = nullptr;
    forEachDecorator(
        [&](CharaDecorator* d) { return d->getType() == type ? (found = d, false) : true; });
    return found;
}

// Appends every match in chain order, and a null list is returned as null.
ObjectChara::DecoList* ObjectChara::searchDecoId(DecoList* list, std::int32_t id) const {
    if (list) {
        forEachDecorator([&](CharaDecorator* d) {
            if (d->getId() == id) list->push_back(d);
            return true;
        });
    }
    return list;
}

ObjectChara::DecoList* ObjectChara::searchDecoType(DecoList* list, std::int32_t type) const {
    if (list) {
        forEachDecorator([&](CharaDecorator* d) {
            if (d->getType() == type) list->push_back(d);
            return true;
        });
    }
    return list;
}

void ObjectChara::applyPending() {
    // Loops because destroying or linking can queue more changes. Removals are sorted and made
    // unique, and only those still owned here are destroyed. Additions are then linked in the
    // order they were queued.
    while (!pendingRemove_.empty() || !pendingAdd_.empty()) {
        std::vector<CharaDecorator*> removals = std::move(pendingRemove_);
        pendingRemove_.clear();
        std::vector<PendingAdd> additions = std::move(pendingAdd_);
        pendingAdd_.clear();
        std::sort(removals.begin(), removals.end());
        removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
        for (CharaDecorator* decorator : removals) {
            if (decorator->owner_ == this) destroyDecorator(decorator);
        }
        for (const PendingAdd& add : additions) {
            add.decorator->queuedBy_ = nullptr;
            link(add.decorator, add.noAttach);
        }
    }
}

// ---- Chain questions --------------------------------------------------------

std::int32_t ObjectChara::getStatus(std::int32_t index) {
    // Indexes outside Status throw rather than reaching the chain.
    if (!Status::isIndex(index)) throw std::out_of_range("status index out of range");
    const std::int32_t v = ask([index](VirtualChara& c) { return c.getStatus(index); });
    switch (index) {
        // ACTION_RATIO scales the value: r greater than 0 multiplies by r+1, and r less than 0
        // divides by 1-r. With 10, ratio 2 gives 30, ratio -1 gives 5, and any result under 1
        // becomes 1.
        case Status::ACTION: {
            const std::int64_t r =
                ask([](VirtualChara& c) { return c.getStatus(Status::ACTION_RATIO); });
            std::int64_t a = v;
            if (r > 0) a = a * (r + 1);
            if (r < 0) a = a / (1 - r);
            return clampToInt32(std::max<std::int64_t>(a, 1));
        }
        case Status::LAND:
        case Status::THROUGH:
        case Status::INVISIBLE:
            return std::clamp(v, 0, 1);
        case Status::WATER:
        case Status::FLOAT:
            return std::clamp(v, 0, 2);
        case Status::LUCK:
            return std::clamp(v, -10, 10);
        case Status::RES_DEATH:
            return std::min(v, 100);
        default:
            break;
    }
    // Stats up to CONTROL are floored at 0, and resistances from RES_PHYSIC through RES_STONE are
    // capped at 100.
    if (index <= Status::CONTROL) return std::max(v, 0);
    if (index >= Status::RES_PHYSIC && index <= Status::RES_STONE) return std::min(v, 100);
    return v;
}

bool ObjectChara::preInput() {
    // A petrified character takes no input, and the chain is not asked.
    if (petrify_) return false;
    BusyScope busy(*this);
    const bool r = chain_->preInput();
    // Decorators may change items during input, so the weights and the redraw flag are refreshed
    // afterwards.
    recomputeWeights();
    update_ = true;
    return r;
}

void ObjectChara::beginTurn() {
    ask([](VirtualChara& c) { c.beginTurn(); });
}

bool ObjectChara::beginAction(Command* command) {
    return ask([command](VirtualChara& c) { return c.beginAction(command); });
}

void ObjectChara::endAction() {
    BusyScope busy(*this);
    chain_->endAction();
    recomputeWeights();
    update_ = true;
}

void ObjectChara::endTurn() {
    ask([](VirtualChara& c) { c.endTurn(); });
}

Dice ObjectChara::getDamageDice(const char* tag) {
    // Decorators adjust a base of 2d6.
    Dice dice(2, 6);
    ask([&dice, tag](VirtualChara& c) { c.getDamageDice(dice, tag); });
    return dice;
}

std::int32_t ObjectChara::preSendDamage(ObjectChara* target, Damage* damage) {
    return ask([=](VirtualChara& c) { return c.preSendDamage(target, damage); });
}

std::int32_t ObjectChara::receiveDamage(ObjectChara* attacker, Damage* damage) {
    BusyScope busy(*this);
    const std::int32_t result = chain_->receiveDamage(attacker, damage);
    // Deleted by a script meanwhile: the damage's effect is left as it is.
    if (isGoing()) return result;
    if (damage && damage->effect) {
        // An effect a chain took (linked or queued) is that chain's now.
        auto* decorator = qel::classCast<CharaDecorator>(damage->effect.get());
        if (decorator && (decorator->owner_ || decorator->queuedBy_)) {
            damage->effect.reset(nullptr);
        } else {
            damage->deleteEffect();
        }
    }
    if (result != kDamResDead) receiveHarm(attacker, "damage");
    return result;
}

void ObjectChara::receiveHarm(ObjectChara* attacker, const char* text) {
    ask([=](VirtualChara& c) { c.receiveHarm(attacker, text); });
}

std::int32_t ObjectChara::postSendDamage(ObjectChara* target, Damage* damage, std::int32_t result) {
    return ask([=](VirtualChara& c) { return c.postSendDamage(target, damage, result); });
}

bool ObjectChara::preCastSpell(const Action* action) {
    return ask([action](VirtualChara& c) { return c.preCastSpell(action); });
}

bool ObjectChara::postCastSpell(const Action* action) {
    return ask([action](VirtualChara& c) { return c.postCastSpell(action); });
}

std::int32_t ObjectChara::calManaCost(const Action* action) {
    return ask([action](VirtualChara& c) { return c.calManaCost(action); });
}

bool ObjectChara::checkMana(std::int32_t cost) {
    return ask([cost](VirtualChara& c) { return c.checkMana(cost); });
}

bool ObjectChara::useMana(std::int32_t cost) {
    return ask([cost](VirtualChara& c) { return c.useMana(cost); });
}

std::int32_t ObjectChara::healLife(std::int32_t amount) {
    return ask([amount](VirtualChara& c) { return c.healLife(amount); });
}

std::int32_t ObjectChara::death(const char* cause) {
    return ask([cause](VirtualChara& c) { return c.death(cause); });
}

std::int32_t ObjectChara::afterDead() {
    return ask([](VirtualChara& c) { return c.afterDead(); });
}

void ObjectChara::getEffectName(EffectNameList* list) {
    ask([list](VirtualChara& c) { c.getEffectName(list); });
    if (list) list->sort();
}

void ObjectChara::getSubIconList(SubIconList* list) {
    // With no list given, the character's own list is cleared and refilled. A list that is passed
    // in is added to and not cleared.
    SubIconList* target = list ? list : subIcons_;
    if (!list) target->clear();
    BusyScope busy(*this);
    chain_->getSubIconList(target);
    target->sort();
}

// The list is refilled first and may delete the character. With 3 icons, ON 20 and OFF 10, the
// cycle is 30. Frame 95 gives phase 5, so icon 0 is shown; frame 125 gives 35, so icon 1 is shown;
// frame 50 gives 50, and 50 mod 30 is 20, so nothing is shown. With a cycle of 0, icon 0 is always
// shown.
bool ObjectChara::getSubIcon(std::uint64_t frame, Point* chip, Color* color) {
    BusyScope busy(*this);
    getSubIconList();
    if (isGoing()) return false;
    const std::uint64_t n = subIcons_->size();
    if (n == 0) {
        subIconPhase_ = 0;
        return false;
    }
    const std::uint64_t cycle = static_cast<std::uint64_t>(SUB_ICON_BLINK_ON) + SUB_ICON_BLINK_OFF;
    std::uint64_t entry = 0;
    if (cycle != 0) {
        subIconPhase_ = static_cast<std::uint32_t>(frame % (n * cycle));
        if (subIconPhase_ % cycle >= SUB_ICON_BLINK_ON) return false;
        entry = subIconPhase_ / cycle;
    }
    const SubIconData* data = subIcons_->get(static_cast<std::size_t>(entry));
    if (chip) *chip = data->chip;
    if (color) *color = data->getColor();
    return true;
}

// ---- Water ------------------------------------------------------------------

bool ObjectChara::canWalkOnWater() {
    // Floating always walks on water. WATER 0 asks the IsFrozenWalk script, 1 needs weight state
    // 0, 2 always walks, and any other value never does.
    if (getStatus(Status::FLOAT) > 0) return true;
    switch (getStatus(Status::WATER)) {
        case 0: {
            return ScriptCall(script_callback::IsFrozenWalk)
                .object(this, "ObjectChara")
                .askBoolean();
        }
        case 1:
            return FullTimeEffect::GetWeightState(this) == 0;
        case 2:
            return true;
        default:
            return false;
    }
}

// ---- Saving -----------------------------------------------------------------

bool ObjectChara::serialize(VersionFile& file) {
    // The same routine reads and writes. Petrify and race go through temporaries that are written
    // back after reading.
    if (!ObjectAnim::serialize(file)) return false;
    std::uint8_t petrify = petrify_ ? 1 : 0;
    std::uint32_t race = race_.word();
    if (!(file.serialize(race) && file.serialize(sex_) && file.serialize(level_) &&
          file.serialize(life_) && file.serialize(mana_) && base_.serialize(file) &&
          file.serialize(actPoint_) && file.serialize(exp_) && file.serialize(nextExp_) &&
          file.serialize(sight_) && file.serialize(money_) && file.serialize(petrify))) {
        return false;
    }
    petrify_ = petrify != 0;
    race_.setWord(race);

    // Carried items by id, then 0; the equipment slots by id (0 for none).
    // Ids read back are relinked once every object is loaded.
    if (file.isWriteMode()) {
        // Nodes with no object are skipped. Exactly EQUIP_POS_MAX slot ids always follow the 0
        // that ends the list.
        for (const LinkList<ObjectItem>* node = items_.next; node; node = node->next) {
            std::uint32_t id = node->obj ? node->obj->getId() : 0;
            if (id != 0 && !file.serialize(id)) return false;
        }
        std::uint32_t end = 0;
        if (!file.serialize(end)) return false;
        for (ObjectBase* item : equip_) {
            std::uint32_t id = item ? item->getId() : 0;
            if (!file.serialize(id)) return false;
        }
    } else {
        // Ids are only recorded here, and the linker later fills the inventory and each slot
        // pointer.
        for (;;) {
            std::uint32_t id = 0;
            if (!file.serialize(id)) return false;
            if (id == 0) break;
            ObjectLinker::instance().recordInventoryItem(id, this);
        }
        for (ObjectBase*& slot : equip_) {
            std::uint32_t id = 0;
            if (!file.serialize(id)) return false;
            ObjectLinker::instance().record(id, this, &slot, &ObjectItem::staticClassInfo());
        }
    }
    // The weights are stored as saved, not recomputed.
    if (!(file.serialize(itemWeight_) && file.serialize(equipWeight_))) return false;
    return serializeDecorators(file) && serializeSkills(file);
}

bool ObjectChara::serializeDecorators(VersionFile& file) {
    // The reader expects entries, each starting with a decorator class name, ending at an empty
    // string. Writing stops at the first decorator that fails.
    if (file.isWriteMode()) {
        // A decorator's script removing links waits for the walk to end.
        BusyScope busy(*this);
        bool ok = true;
        forEachDecorator([&](CharaDecorator* d) { return ok = d->serialize(this, file); });
        return ok && file.writeString("");
    }
    for (;;) {
        std::string name;
        if (!file.serializeString(name)) return false;
        if (name.empty()) return true;
        const qel::ClassInfo* info = CharaDecorator::findClass(name);
        if (!info) return false;
        auto* decorator = static_cast<CharaDecorator*>(info->create());
        if (!decorator) return false;
        // Added without attach hooks, and a decorator that cannot be read or added is deleted.
        if (!decorator->serialize(this, file) || !addDecorator(decorator, true)) {
            delete decorator;
            return false;
        }
    }
}

bool ObjectChara::serializeSkills(VersionFile& file) {
    if (file.isWriteMode()) {
        // Each list ends at an empty name: an empty name a script gave
        // (addEnableSkill(nil), setSkillLevel("")) names no skill and is
        // left out, or the reader would end the list there and take the
        // rest for other fields.
        for (auto& [name, level] : skillLevels_) {
            if (name.empty()) continue;
            std::int32_t v = level;
            if (!(file.writeString(name) && file.serialize(v))) return false;
        }
        if (!file.writeString("")) return false;
        for (const std::string& name : enabled_) {
            if (!name.empty() && !file.writeString(name)) return false;
        }
        return file.writeString("");
    }
    for (;;) {
        std::string name;
        std::int32_t level = 0;
        if (!file.serializeString(name)) return false;
        if (name.empty()) break;
        if (!file.serialize(level)) return false;
        // A repeated name keeps the last level read.
        skillLevels_[name] = level;
    }
    for (;;) {
        std::string name;
        if (!file.serializeString(name)) return false;
        if (name.empty()) return true;
        enabled_.insert(name);
    }
}

// Lists enabled skills, then equipped items' skills from EQUIP_RIGHT through EQUIP_ACCESSORY, then
// every learned level marked inactive. A sub skill shows as known only when the kind is analysed
// and both the state and the count are identified. The caller receives the new list.
AcquireSkill* ObjectChara::createAcquireSkill() const {
    auto* list = new AcquireSkill();
    if (!list) return nullptr;
    for (const std::string& name : enabled_) list->add(name, true, getSkillLevel(name), true);
    for (std::int32_t slot = EQUIP_RIGHT; slot <= EQUIP_ACCESSORY; ++slot) {
        const ObjectItem* item = getEquip(slot);
        if (!item || !item->getBase()) continue;
        const bool kindKnown = item->getBase()->getItemName().getState() == ItemName::ANALYZE;
        const std::string brought = broughtSkill(item, slot);
        if (!brought.empty()) list->add(brought, true, getSkillLevel(brought), kindKnown);
        const std::string& sub = item->getSubSkillTag();
        if (!sub.empty()) {
            list->add(sub, true, getSkillLevel(sub),
                      kindKnown && item->isStateIdentify() && item->isCountIdentify());
        }
    }
    for (const auto& [name, level] : skillLevels_) list->add(name, false, level, true);
    list->sort();
    return list;
}

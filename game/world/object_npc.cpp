/*
 * Implements the non-player character: a character of one monster kind (NpcBase) with friendship
 * points, a remembered point for its AI, a sight state toward the player, and a leash item bound
 * to it from both sides. Other code installs hooks through the static setters; they report
 * friendship changes and kills, and supply the player and the field view that the sight checks and
 * searches use. searchNearestTarget allocates an AITarget, fills it through searchItems or
 * searchCharacters, then lets memoryStep either store what was found or steer toward a remembered
 * point. serialize reads and writes the same fields in one fixed order, and relinks the leash
 * through the ObjectLinker once every object is loaded.
 */
#include "game/world/object_npc.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/object_operation.h"
#include "engine/core/sys_rand.h"
#include "engine/file/string_util.h"
#include "game/data/item_base.h"
#include "game/world/common/script_call.h"
#include "game/world/common/version_file.h"
#include "game/world/common/world_settings.h"
#include "game/world/item_factory.h"
#include "game/world/map/dungeon.h"
#include "game/world/npc_base.h"
#include "game/world/npc_factory.h"
#include "game/world/object_item.h"
#include "game/world/objects/ai_target.h"
#include "game/world/objects/field_view.h"
#include "game/world/objects/object_linker.h"
#include "game/world/objects/object_manager.h"

namespace {

// Shared by every ObjectNpc; a null hook means nothing is called.
ObjectNpc::FriendHook g_friendHook = nullptr;
ObjectNpc::PlayerHook g_playerHook = nullptr;
ObjectNpc::ViewHook g_viewHook = nullptr;
ObjectNpc::KillHook g_killHook = nullptr;

// The first versions holding the elite and muggle flags.
constexpr std::uint32_t kSinceElite = 101;
constexpr std::uint32_t kSinceMuggle = 109;
// Bit 17 of the race word marks a unique monster: setElite sets it and getSubIcon reads it. Bit 18
// of a kind's aiFlag keeps a befriended searcher from picking that monster on SEARCH_OTHER_SIDE.
constexpr std::uint32_t kUniqueRaceBit = 1u << 17;
constexpr std::uint32_t kNotAnAllysTargetBit = 1u << 18;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // -1 read as unsigned: no target yet

// Multiplies in 64 bits and keeps the low 32; exact for any |v| up to 65535, e.g. -3 gives 9.
std::uint32_t squared(std::int32_t v) {
    const auto n = static_cast<std::int64_t>(v);
    return static_cast<std::uint32_t>(n * n);
}

// Walks every object on the cell's position list; true when one is an item whose kind is the
// sanctuary scroll.
bool holdsSanctuary(ObjectManager& manager, const Point& cell) {
    for (LinkList<ObjectBase>* node = manager.getLinkPos(cell.x, cell.y); node; node = node->next) {
        const auto* item = qel::classCast<ObjectItem>(node->obj);
        if (item && item->getBase() && item->getBase()->nameId() == "ScrollSanctuary") return true;
    }
    return false;
}

// A name answer of the scripts: the text, or empty when the answer is not
// a text or there is no function.
std::string askName(const ScriptCallback& callback, const ObjectNpc* npc) {
    return ScriptCall(callback)
        .object(npc, "ObjectNpc")
        .text(npc->ObjectBase::getName())
        .text(npc->getBase() ? npc->getBase()->name.c_str() : "")
        .askText()
        .value_or("");
}

// What a search perceives at `d` from the searcher (`len2` its squared
// distance, `at` its cell) becomes the nearest on one of the eight lines and
// the nearest of all, each only when it is seen; `seen` is asked at most once.
template <class Seen>
void notePerceived(AITarget& target, const Point& d, const Point& at, std::uint32_t len2,
                   std::uint32_t& lineLen2, std::uint32_t& pointLen2, Seen&& seen) {
    // Caches the answer of `seen`: -1 not asked yet, 0 unseen, 1 seen.
    int answer = -1;
    auto isSeen = [&] {
        if (answer < 0) answer = seen() ? 1 : 0;
        return answer == 1;
    };
    // On one of the eight lines means straight or exactly diagonal: d=(3,-3) is, d=(2,1) is not.
    const bool onLine = d.x == 0 || d.y == 0 || std::abs(d.x) == std::abs(d.y);
    // Strictly nearer only, so at equal distance the earlier candidate keeps the line.
    if (onLine && len2 < lineLen2 && isSeen()) {
        target._lineDir = AITarget::cal8Dir(d);
        lineLen2 = len2;
    }
    // _pointLen2 is -1 until a point is found; read as unsigned it is the largest value, so the
    // first seen candidate always takes the point. When the line check already asked, its cached
    // answer is reused here.
    if (len2 < pointLen2 && isSeen()) {
        target._point = at;
        target._pointDir = AITarget::cal16Dir(d);
        pointLen2 = len2;
    }
}

}  // namespace

ObjectNpc::FriendHook ObjectNpc::setFriendHook(FriendHook hook) {
    // Returns the hook it replaces so the caller can put it back.
    return std::exchange(g_friendHook, hook);
}

void ObjectNpc::setKillHook(KillHook hook) {
    g_killHook = hook;
}

void ObjectNpc::setSightHooks(PlayerHook player, ViewHook view) {
    g_playerHook = player;
    g_viewHook = view;
}

ObjectNpc::ObjectNpc() = default;

ObjectNpc::ObjectNpc(const NpcBase* base, std::int32_t type, std::int32_t level, const Point& chip,
                     const Color& color, const Point& pos, const Race& race, const Status& status)
    : ObjectChara("", chip, color, type, INFO_NPC, pos, true, false, race, level, status),
      base_(base),
      friend_(type == TYPE_NPC ? 0 : -1) {
    // Works out the initial sight state from the starting position.
    updateSightState();
}

void ObjectNpc::teardown() {
    // The leash is let go while the character can still organize it, before the base teardown
    // runs.
    releaseLeash();
    ObjectChara::teardown();
}

ObjectNpc::~ObjectNpc() {
    // Clears the item's side only when it still names this character.
    if (leash_ && leash_->getBindChara() == this) leash_->setBindChara(nullptr);
}

void ObjectNpc::kill() {
    // The hook runs first, while the leash and the character are still intact.
    if (g_killHook) g_killHook(this);
    releaseLeash();
    ObjectChara::kill();
}

const char* ObjectNpc::getName() const {
    // Thread-local buffer: the returned pointer stays valid until the next call on the same
    // thread. The scripts' answer is cut to fit kNameCapacity.
    static thread_local std::string name;
    name = qel::cutString(askName(script_callback::GetNpcName, this), 0, kNameCapacity - 1);
    return name.c_str();
}

std::string ObjectNpc::getRealName() const {
    return askName(script_callback::GetNpcRealName, this);
}

std::string ObjectNpc::getTalk() const {
    // The character's own talk wins; without it the kind's note, and an empty text without a kind.
    if (!talk_.empty() || !base_) return talk_;
    return base_->note();
}

const Dice& ObjectNpc::getBaseDamageDice() {
    return base_ ? base_->damageDice : ObjectChara::getBaseDamageDice();
}

void ObjectNpc::setPos(std::int32_t x, std::int32_t y) {
    ObjectChara::setPos(x, y);
    updateSightState();
}

// Three cases: a positive value makes a friend, and the hook hears true only when it was not one
// already. A non-positive value for a non-friend makes it an enemy (negative) or a neutral NPC
// (zero). A non-positive value for a friend returns it to its kind's side, tells the hook false
// and drops the leash; e.g. friend_ 5 on an enemy kind, setFriend(0) gives TYPE_ENEMY.
void ObjectNpc::setFriend(std::int32_t value) {
    if (value > 0) {
        setType(TYPE_FRIEND);
        if (g_friendHook && friend_ <= 0) g_friendHook(this, true);
    } else if (friend_ <= 0) {
        setType(value < 0 ? TYPE_ENEMY : TYPE_NPC);
    } else {
        setType(base_ && base_->type == NpcBase::TYPE_ENEMY ? TYPE_ENEMY : TYPE_NPC);
        if (g_friendHook) g_friendHook(this, false);
        releaseLeash();
    }
    friend_ = value;
}

void ObjectNpc::setMemoryPoint(const Point& point, std::int32_t kind, std::int32_t time) {
    memoryPoint_ = point;
    memoryKind_ = kind;
    memoryTime_ = time;
}

void ObjectNpc::setLeash(ObjectItem* item) {
    // Tying the same item again changes nothing and releases nothing.
    if (item == leash_) return;
    // A new tie to or of an object that tears down is refused, as for
    // equipping: the leash would go with it, taken from its holder for
    // nothing.
    if (item && (isTearingDown() || item->isTearingDown())) return;
    // The old leash goes first, so a character holds at most one.
    releaseLeash();
    if (!item) return;
    // The monster that held the item lets it go.
    if (auto* holder = qel::classCast<ObjectNpc>(item->getBindChara()); holder && holder != this)
        holder->forgetLeash(item);
    leash_ = item;
    // Both sides are set here; forgetLeash and releaseLeash undo them.
    item->setBindChara(this);
}

void ObjectNpc::forgetLeash(const ObjectItem* item) {
    // Drops only this side; the item's bind pointer is left as it is.
    if (item && item == leash_) leash_ = nullptr;
}

void ObjectNpc::releaseLeash() {
    ObjectItem* item = leash_;
    // The field is cleared before the item is touched, so anything organize reaches sees no leash
    // here.
    leash_ = nullptr;
    if (!item) return;
    if (item->getBindChara() == this) item->setBindChara(nullptr);
    item->organize();
}

ObjectItem* ObjectNpc::getTargetItem() const {
    // targetItem_ holds an object id, 0 for none. It is found by walking the whole item list; null
    // when no item has that id any more or the object is not an ObjectItem.
    if (targetItem_ == 0) return nullptr;
    ObjectManager* manager = gameManager();
    if (!manager) return nullptr;
    for (LinkList<ObjectBase>* node = manager->getLinkType(LINK_ITEM); node; node = node->next) {
        if (node->obj && node->obj->getId() == targetItem_)
            return qel::classCast<ObjectItem>(node->obj);
    }
    return nullptr;
}

void ObjectNpc::setElite(bool on) {
    elite_ = on;
    Race race = getRace();
    // The unique bit stays when the kind itself is unique, so turning elite off clears it only for
    // ordinary kinds.
    const bool unique = on || (base_ && (base_->race & kUniqueRaceBit) != 0);
    race.setWord(unique ? race.word() | kUniqueRaceBit : race.word() & ~kUniqueRaceBit);
    setRace(race);
}

ObjectItem* ObjectNpc::createCorpse(std::int32_t percent) {
    if (!base_ || base_->corpseId <= 0) return nullptr;
    // -1 takes the kind's corpse chance.
    if (percent == -1) percent = base_->corpsePer;
    const std::uint32_t r = qel::SysRand::instance().getRand();
    // r % 100 + 1 lies in 1..100, so a percent of 30 drops for 30 of the 100 remainders, 0 never
    // drops and 100 or more always does.
    if (percent < static_cast<std::int32_t>(r % 100) + 1) return nullptr;
    ObjectItem* corpse = ItemFactory::instance().createId(base_->corpseId);
    // Only an item of the corpse type learns its monster; any other kind the factory made is
    // returned as it is.
    if (corpse && corpse->getItemType() == ItemBase::ITEM_CORPSE)
        corpse->setCorpse(base_, CORPSE_ROTTING, base_->corpseSize);
    return corpse;
}

bool ObjectNpc::checkCanEquip(ObjectItem* item) {
    if (!item || !base_) return false;
    std::uint32_t bit = 0;
    // Each equip type needs its own aiFlag bit (bows and arrows share one); any other type cannot
    // be equipped.
    switch (item->getItemType()) {
        case ItemBase::ITEM_ONEHAND:
            bit = NpcBase::_eqRight;
            break;
        case ItemBase::ITEM_TWOHAND:
            bit = NpcBase::_eqTwoHand;
            break;
        case ItemBase::ITEM_LEFTHAND:
            bit = NpcBase::_eqLeft;
            break;
        case ItemBase::ITEM_BOW:
        case ItemBase::ITEM_ARROW:
            bit = NpcBase::_eqBow;
            break;
        case ItemBase::ITEM_HEAD:
            bit = NpcBase::_eqHead;
            break;
        case ItemBase::ITEM_BODY:
            bit = NpcBase::_eqArmor;
            break;
        case ItemBase::ITEM_GLOBE:
            bit = NpcBase::_eqHand;
            break;
        case ItemBase::ITEM_SHOES:
            bit = NpcBase::_eqFoot;
            break;
        case ItemBase::ITEM_ACCESSORY:
            bit = NpcBase::_eqAccessory;
            break;
        default:
            return false;
    }
    return base_->aiFlag.has(bit);
}

bool ObjectNpc::areEnemies(const ObjectChara& a, const ObjectChara& b) {
    // A muggle on either side makes the pair enemies whatever their types.
    if (b.isMuggle() || a.isMuggle()) return true;
    return (isPlayerSide(a.getType()) && b.getType() == TYPE_ENEMY) ||
           (a.getType() == TYPE_ENEMY && isPlayerSide(b.getType()));
}

void ObjectNpc::receiveHarm(ObjectChara* attacker, const char* text) {
    ObjectChara::receiveHarm(attacker, text);
    // Only a muggle or an enemy attacker leaves a memory, stored with kind 0 for the full memory
    // time.
    if (!attacker || !(attacker->isMuggle() || areEnemies(*this, *attacker))) return;
    setMemoryPoint(attacker->getPos(), 0, AI_MEMORY_TIME);
}

void ObjectNpc::harmedBy(ObjectChara* attacker) {
    // Only the player's attacks change friendship.
    if (!attacker || attacker->getType() != TYPE_PLAYER) return;
    if (getType() == TYPE_FRIEND) {
        // Computed in 64 bits; a friend loses points but keeps at least 1 and so stays a friend,
        // e.g. 3 points with a loss of 5 leaves 1.
        const std::int64_t left = static_cast<std::int64_t>(friend_) - FRIEND_POINT_HARM_LOST;
        setFriend(left > 0 ? static_cast<std::int32_t>(left) : 1);
    } else if (getType() == TYPE_NPC) {
        // A neutral NPC turns hostile.
        setFriend(-1);
    }
}

std::int32_t ObjectNpc::calSightState(const Point& cell) {
    const Dungeon* dungeon = gameDungeon();
    const Tile* tile = dungeon ? dungeon->getTile(cell.x, cell.y) : nullptr;
    if (!tile) return SIGHT_OUT;
    ObjectChara* player = g_playerHook ? g_playerHook() : nullptr;
    // Without a player only the tile's own state decides.
    if (!player) return tile->getState() > 2 ? SIGHT_IN : SIGHT_OUT;
    const Point d = cell - player->getPos();
    const std::uint64_t len2 = static_cast<std::uint64_t>(static_cast<std::int64_t>(d.x) * d.x +
                                                          static_cast<std::int64_t>(d.y) * d.y);
    // On a tile whose state is above 2, an invisible character is seen only within the player's
    // invisible-sight radius; a visible one is seen while the player's torch status is not
    // negative. Anything else may still be sensed through telepathy.
    if (tile->getState() > 2) {
        if (getStatus(Status::INVISIBLE) != 0) {
            const std::int64_t v = player->getStatus(Status::INVISI_VISION);
            if (v > 0 && len2 <= static_cast<std::uint64_t>(v * v)) return SIGHT_IN;
        } else if (player->getStatus(Status::TORCH) >= 0) {
            return SIGHT_IN;
        }
    }
    const std::int64_t t = player->getStatus(Status::TELEPATHY);
    // Within telepathy range: d=(3,4) gives 25, which telepathy 5 reaches.
    if (t > 0 && len2 <= static_cast<std::uint64_t>(t * t)) return SIGHT_TELEPATHY;
    return SIGHT_OUT;
}

float ObjectNpc::getDrawAlpha(const Point& cell) const {
    switch (getSightState()) {
        case SIGHT_OUT:
            return 0.0f;
        case SIGHT_TELEPATHY:
            // Telepathy draws at no less than the open-chip alpha.
            return std::max(ObjectChara::getDrawAlpha(cell), CHIP_OPEN_COLOR);
        default:
            return ObjectChara::getDrawAlpha(cell);
    }
}

bool ObjectNpc::getSubIcon(std::uint64_t frame, Point* chip, Color* color) {
    // The base class's icon wins; then friend (summoned friends get their own chip), elite,
    // unique. Either output may be null.
    if (ObjectChara::getSubIcon(frame, chip, color)) return true;
    const Point* icon = nullptr;
    const Color* tint = nullptr;
    if (getType() == TYPE_FRIEND) {
        icon = summoned_ ? &SUMMON_CHIP : &FRIEND_CHIP;
        tint = summoned_ ? &SUMMON_CHIP_COLOR : &FRIEND_CHIP_COLOR;
    } else if (elite_) {
        icon = &ELITE_CHIP;
        tint = &ELITE_CHIP_COLOR;
    } else if ((getRace().word() & kUniqueRaceBit) != 0) {
        icon = &UNIQUE_CHIP;
        tint = &UNIQUE_CHIP_COLOR;
    }
    if (!icon) return false;
    if (chip) *chip = *icon;
    if (color) *color = *tint;
    return true;
}

bool ObjectNpc::serialize(VersionFile& file) {
    if (!ObjectChara::serialize(file)) return false;
    const bool reading = !file.isWriteMode();
    std::int32_t baseId = base_ ? base_->id : 0;
    std::uint8_t summoned = summoned_ ? 1 : 0;
    std::uint32_t leashId = leash_ ? leash_->getId() : 0;
    // Write and read share this order; changing it breaks every existing save.
    if (!(file.serialize(baseId) && file.serialize(friend_) && file.serialize(memoryPoint_.x) &&
          file.serialize(memoryPoint_.y) && file.serialize(memoryKind_) &&
          file.serialize(memoryTime_) && file.serializeString(talk_) && file.serialize(summoned) &&
          file.serialize(targetItem_) && file.serialize(leashId))) {
        return false;
    }
    if (reading) {
        // An id the factory no longer knows fails the load.
        base_ = NpcFactory::instance().getBaseId(baseId);
        if (!base_) return false;
        summoned_ = summoned != 0;
        leash_ = nullptr;
        // leash_ stays null until the linker fills it with the item saved under that id; 0 means
        // no leash.
        if (leashId != 0)
            ObjectLinker::instance().record(leashId, this, reinterpret_cast<ObjectBase**>(&leash_),
                                            &ObjectItem::staticClassInfo());
    }
    std::uint8_t elite = elite_ ? 1 : 0;
    std::uint8_t muggle = muggle_ ? 1 : 0;
    // Files older than these versions carry no flag and read as false.
    if (file.holds(kSinceElite) && !file.serialize(elite)) return false;
    if (file.holds(kSinceMuggle) && !file.serialize(muggle)) return false;
    if (reading) {
        elite_ = file.holds(kSinceElite) && elite != 0;
        setMuggle(file.holds(kSinceMuggle) && muggle != 0);
    }
    return true;
}

// ---- Searches ---------------------------------------------------------------

AITarget* ObjectNpc::searchNearestTarget(std::int32_t kind, CandidateWalk walk) {
    auto* target = new AITarget();
    if (!target) return nullptr;
    // The two item kinds search the floor; every other kind searches characters.
    if (kind == SEARCH_ITEM || kind == SEARCH_FOOD_FREE_ITEM) {
        searchItems(*target, kind);
    } else {
        searchCharacters(*target, kind, walk);
    }
    // Runs after either search, so the memory is updated whether or not anything was found.
    memoryStep(*target, kind);
    return target;
}

void ObjectNpc::searchCharacters(AITarget& target, std::int32_t kind, CandidateWalk walk) {
    // A status a decorator's script answers may delete characters: they wait
    // until the walk is done with them.
    const qel::ObjectOperation operation;
    ObjectManager* manager = gameManager();
    const Dungeon* dungeon = gameDungeon();
    const FieldView* view = g_viewHook ? g_viewHook() : nullptr;
    if (!manager || !dungeon) return;
    // The searcher's radii are read once for the whole walk.
    const std::int32_t torch = getStatus(Status::TORCH);
    const std::int32_t vision = getStatus(Status::VISION);
    const std::int32_t invisiVision = getStatus(Status::INVISI_VISION);
    const std::int32_t telepathy = getStatus(Status::TELEPATHY);
    const std::uint32_t telepathy2 = squared(telepathy);
    // The int32 distance fields are handled as unsigned, so the -1 meaning none compares above
    // every real distance.
    auto& lineLen2 = reinterpret_cast<std::uint32_t&>(target._lineLen2);
    auto& pointLen2 = reinterpret_cast<std::uint32_t&>(target._pointLen2);
    const std::int32_t mine = getType();
    // Whether a character of the lists is of the side searched for.
    auto onSide = [&](const ObjectBase* object) {
        const auto* other = qel::classCast<ObjectChara>(object);
        if (!other || other == this) return false;
        const std::int32_t theirs = other->getType();
        // Muggles always count as the other side; other characters must stand on the opposite
        // side. A befriended searcher also skips monsters whose kind carries bit 18.
        if (kind == SEARCH_OTHER_SIDE) {
            if (!other->isMuggle()) {
                if (isPlayerSide(mine) ? theirs != TYPE_ENEMY
                                       : !(mine == TYPE_ENEMY && isPlayerSide(theirs)))
                    return false;
            }
            const auto* npc = qel::classCast<ObjectNpc>(other);
            return !(friend_ > 0 && npc && npc->base_ &&
                     npc->base_->aiFlag.has(kNotAnAllysTargetBit));
        }
        if (kind == SEARCH_SAME_SIDE)
            return (isPlayerSide(mine) && isPlayerSide(theirs)) ||
                   (mine == TYPE_ENEMY && theirs == TYPE_ENEMY);
        if (kind == SEARCH_PLAYER) return theirs == TYPE_PLAYER;
        return true;  // any other kind: every character
    };
    // Farther than the largest of the three radii, nothing is perceived: the
    // characters out of that square are left out of the walk.
    std::int64_t reach = Dungeon::kWidth;
    if (walk == CandidateWalk::Near) {
        // reach is the floor of the square root of the largest squared radius; the loops correct
        // any floating rounding, e.g. radii 3, 4 and 5 give 5. Other walks take the dungeon's
        // width.
        const std::uint32_t reach2 = std::max({telepathy2, squared(torch), squared(vision)});
        reach = static_cast<std::int64_t>(std::sqrt(static_cast<double>(reach2)));
        while (reach * reach > reach2) --reach;
        while ((reach + 1) * (reach + 1) <= reach2) ++reach;
    }
    std::vector<ObjectBase*> candidates;
    // An enemy after the other side takes only the player's side and the
    // muggles: the cells of a crowd of its own kind are not read.
    if (kind == SEARCH_OTHER_SIDE && mine == TYPE_ENEMY) {
        manager->enemyTargetsNear(getPos(), reach, onSide, candidates);
    } else {
        manager->charactersNear(getPos(), reach, onSide, candidates);
    }
    bool adjacentTaken = false;
    for (ObjectBase* object : candidates) {
        // Every candidate passed onSide, so it is a character.
        auto* other = static_cast<ObjectChara*>(object);
        const Point d = other->getPos() - getPos();
        const std::uint32_t len2 = squared(d.x) + squared(d.y);
        // An invisible character counts only within invisible sight or telepathy.
        if (other->getStatus(Status::INVISIBLE) != 0 && len2 > squared(invisiVision) &&
            len2 > telepathy2)
            continue;
        const Tile* tile = dungeon->getTile(other->getPos().x, other->getPos().y);
        // A lit tile is seen by torch radius, a dark one by vision; beyond both it and telepathy
        // the character is skipped.
        const std::uint32_t sight2 = squared(tile && tile->isLight() ? torch : vision);
        if (len2 > telepathy2 && len2 > sight2) continue;
        const bool adjacent = std::abs(d.x) <= 1 && std::abs(d.y) <= 1;
        // The first adjacent character takes line and point, seen or not. Unless it stands on a
        // sanctuary scroll the search ends with an adjoining target; otherwise the search goes on
        // and later adjacent ones pass through notePerceived.
        if (adjacent && !adjacentTaken) {
            adjacentTaken = true;
            target._lineDir = AITarget::cal8Dir(d);
            lineLen2 = len2;
            target._point = other->getPos();
            target._pointDir = AITarget::cal16Dir(d);
            pointLen2 = len2;
            if (!holdsSanctuary(*manager, other->getPos())) {
                target._adjoin = true;
                return;
            }
            continue;
        }
        notePerceived(target, d, other->getPos(), len2, lineLen2, pointLen2, [&] {
            // Telepathy range counts as seen; beyond it a line of sight is needed, and without a
            // view nothing is.
            return len2 <= telepathy2 ||
                   (view && view->checkLineOfSight(getPos().x, getPos().y, other->getPos().x,
                                                   other->getPos().y));
        });
    }
}

void ObjectNpc::searchItems(AITarget& target, std::int32_t kind) {
    ObjectManager* manager = gameManager();
    const FieldView* view = g_viewHook ? g_viewHook() : nullptr;
    if (!manager) return;
    // Items are found only within torch radius: a torch of 0 finds only an item on the searcher's
    // own cell.
    const std::uint32_t sight2 = squared(getStatus(Status::TORCH));
    // Free capacity is twice the weight status minus what is carried: 50 and 30 give 70, so an
    // 80-weight item is skipped in that kind of search.
    const std::int64_t capacity =
        2 * static_cast<std::int64_t>(getStatus(Status::WEIGHT)) - getItemTotalWeight();
    auto& lineLen2 = reinterpret_cast<std::uint32_t&>(target._lineLen2);
    auto& pointLen2 = reinterpret_cast<std::uint32_t&>(target._pointLen2);
    for (LinkList<ObjectBase>* node = manager->getLinkType(LINK_ITEM); node; node = node->next) {
        auto* item = qel::classCast<ObjectItem>(node->obj);
        // Items in a list, shop goods and mimics are never targets.
        if (!item || !item->isStanding() || item->isShop() || item->isMimic()) continue;
        if (kind == SEARCH_FOOD_FREE_ITEM &&
            (item->getItemType() == ItemBase::ITEM_CORPSE ||
             static_cast<std::int64_t>(item->getTotalWeight()) > capacity))
            continue;
        const Point d = item->getPos() - getPos();
        const std::uint32_t len2 = squared(d.x) + squared(d.y);
        if (len2 > sight2) continue;
        const bool adjacent = std::abs(d.x) <= 1 && std::abs(d.y) <= 1;
        // The first adjacent item in range becomes the target and ends the search, with no sight
        // check.
        if (adjacent) {
            target.setTarget(this, item);
            target._adjoin = true;
            return;
        }
        notePerceived(target, d, item->getPos(), len2, lineLen2, pointLen2, [&] {
            // Items need a line of sight; without a view none is seen.
            return view && view->checkLineOfSight(getPos().x, getPos().y, item->getPos().x,
                                                  item->getPos().y);
        });
    }
}

void ObjectNpc::memoryStep(AITarget& target, std::int32_t kind) {
    // A found point is remembered with this search kind and the full memory time.
    if (target._pointLen2 != -1) {
        target._memoryDir = target._pointDir;
        setMemoryPoint(target._point, kind, AI_MEMORY_TIME);
        return;
    }
    // Otherwise only a memory of the same kind with time left steers the character.
    if (memoryKind_ != kind || memoryTime_ <= 0) return;
    // Reaching the point ends the memory.
    if (getPos() == memoryPoint_) {
        memoryTime_ = 0;
        return;
    }
    target._memoryDir = AITarget::cal16Dir(memoryPoint_ - getPos());
    // Each search without a find spends one turn, so a memory time of 3 steers the next three
    // searches.
    --memoryTime_;
}

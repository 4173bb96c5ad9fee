/*
 * The player character. Each constructor announces the new object through the become hook, and
 * destruction or leaving the world reports it through the forget hook; setPlayerHooks sets both
 * hooks. Which item types it may equip comes from a packed set of equip flags. Dark-illness tags
 * are kept as a list with no repeats, and fate values as a map from name to number. serialize
 * handles the base character first, then fixed fields, then the tag list and the fate map (each
 * ended by an empty string), then fields gated by the file's version.
 */
#include "game/world/object_player.h"

#include <algorithm>
#include <limits>

#include "game/data/item_base.h"
#include "game/world/common/script_call.h"
#include "game/world/common/version_file.h"
#include "game/world/object_item.h"

namespace {

// The first versions holding the pressure, the race and class ids, and the
// equipment flags.
constexpr std::uint32_t kSincePressure = 101;
constexpr std::uint32_t kSinceCharaIds = 103;
constexpr std::uint32_t kSinceEquipFlag = 104;

// An unset hook is skipped at each call site, so a player made before setPlayerHooks is never
// announced to the become hook.
ObjectPlayer::BecomeHook g_becomeHook = nullptr;
ObjectPlayer::ForgetHook g_forgetHook = nullptr;

}  // namespace

ObjectPlayer::ObjectPlayer() {
    becomeThePlayer();
}

ObjectPlayer::ObjectPlayer(std::string_view name, const Point& chip, const Color& color,
                           const Race& race, const Status& base)
    : ObjectChara(name, chip, color, TYPE_PLAYER, INFO_PLAYER, Point(0, 0), true, false, race, 1,
                  base) {
    becomeThePlayer();
}

// leftWorld also calls the forget hook, so the hook can hear the same player twice: once on
// leaving and again on destruction.
ObjectPlayer::~ObjectPlayer() {
    if (g_forgetHook) g_forgetHook(this);
}

void ObjectPlayer::leftWorld() {
    ObjectChara::leftWorld();
    if (g_forgetHook) g_forgetHook(this);
}

void ObjectPlayer::setPlayerHooks(BecomeHook become, ForgetHook forget) {
    g_becomeHook = become;
    g_forgetHook = forget;
}

void ObjectPlayer::becomeThePlayer() {
    if (g_becomeHook) g_becomeHook(this);
}

// Clamps a 64-bit value into 0..INT32_MAX before narrowing: -5 gives 0, and 3,000,000,000 gives
// 2,147,483,647.
std::int32_t ObjectPlayer::floorAtZero(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// Returns 0 for a zero max instead of dividing; for example, ratio(30, 120) is 0.25.
float ObjectPlayer::ratio(std::int32_t value, std::int32_t max) {
    return max == 0 ? 0.0f : static_cast<float>(value) / static_cast<float>(max);
}

// Unlike ratio, this gives no value when the maximum is zero or below, so callers can tell "no
// satiety" apart from an empty stomach.
std::optional<float> ObjectPlayer::satietyRatio() const {
    if (satietyMax_ <= 0) return std::nullopt;
    return static_cast<float>(satiety_) / static_cast<float>(satietyMax_);
}

// Null items never reach the base class. Each added item is then registered with the script item
// library as an ObjectItem.
void ObjectPlayer::addItem(ObjectItem* item, bool merge) {
    if (!item) return;
    ObjectChara::addItem(item, merge);
    ScriptCall(script_callback::RegisterItemLib).object(item, "ObjectItem").run();
}

// Items without a base definition are refused. Bows and arrows share one flag, and any item type
// not listed here can never be equipped.
bool ObjectPlayer::checkCanEquip(ObjectItem* item) {
    if (!item || !item->getBase()) return false;
    const EquipFlag& f = equipFlag_;
    switch (item->getBase()->type()) {
        case ItemBase::ITEM_ONEHAND:
            return f._right;
        case ItemBase::ITEM_LEFTHAND:
            return f._left;
        case ItemBase::ITEM_TWOHAND:
            return f._twoHand;
        case ItemBase::ITEM_BOOK:
            return f._book;
        case ItemBase::ITEM_BOW:
        case ItemBase::ITEM_ARROW:
            return f._bow;
        case ItemBase::ITEM_HEAD:
            return f._head;
        case ItemBase::ITEM_BODY:
            return f._armor;
        case ItemBase::ITEM_GLOBE:
            return f._hand;
        case ItemBase::ITEM_SHOES:
            return f._foot;
        case ItemBase::ITEM_ACCESSORY:
            return f._accessory;
        case ItemBase::ITEM_TORCH:
            return f._torch;
        default:
            return false;
    }
}

void ObjectPlayer::setCharaRace(std::string_view name, std::int32_t id) {
    charaRace_ = name;
    charaRaceId_ = id;
}

void ObjectPlayer::setCharaClass(std::string_view name, std::int32_t id) {
    charaClass_ = name;
    charaClassId_ = id;
}

bool ObjectPlayer::addDarkIllTag(std::string_view tag) {
    // A repeated tag is rejected with false, so each tag appears at most once.
    if (checkDarkIll(tag)) return false;
    darkIllTags_.emplace_back(tag);
    return true;
}

bool ObjectPlayer::removeDarkIllTag(std::int32_t index) {
    // The bounds check goes through getDarkIllTag, so an out-of-range index returns false and
    // erases nothing.
    if (!getDarkIllTag(index)) return false;
    darkIllTags_.erase(darkIllTags_.begin() + index);
    return true;
}

bool ObjectPlayer::checkDarkIll(std::string_view tag) const {
    return std::find(darkIllTags_.begin(), darkIllTags_.end(), tag) != darkIllTags_.end();
}

const char* ObjectPlayer::getDarkIllTag(std::int32_t index) const {
    if (index < 0 || index >= getDarkIllNum()) return nullptr;
    return darkIllTags_[static_cast<std::size_t>(index)].c_str();
}

std::int32_t ObjectPlayer::getFate(std::string_view name) const {
    const auto it = fate_.find(name);
    return it == fate_.end() ? 0 : it->second;
}

void ObjectPlayer::setFate(std::string_view name, std::int32_t value) {
    fate_.insert_or_assign(std::string(name), value);
}

// Only names already present change here; an unknown name is ignored, whereas setFate would create
// it.
void ObjectPlayer::addFate(std::string_view name, std::int32_t amount) {
    const auto it = fate_.find(name);
    if (it != fate_.end()) it->second += amount;
}

// The same calls read or write depending on the file's mode, so the order of fields here is the
// file layout itself.
bool ObjectPlayer::serialize(VersionFile& file) {
    if (!ObjectChara::serialize(file)) return false;
    if (!(file.serializeString(charaRace_) && file.serializeString(charaClass_) &&
          file.serialize(skillPoint_) && file.serialize(satiety_) && file.serialize(satietyMax_) &&
          file.serialize(darkIll_) && file.serialize(darkIllMax_) && file.serialize(faith_))) {
        return false;
    }
    if (file.isWriteMode()) {
        for (const std::string& tag : darkIllTags_) {
            if (!file.writeString(tag)) return false;
        }
        if (!file.writeString("")) return false;
        for (auto& [name, value] : fate_) {
            std::int32_t v = value;
            if (!(file.writeString(name) && file.serialize(v))) return false;
        }
        if (!file.writeString("")) return false;
    } else {
        darkIllTags_.clear();
        for (;;) {
            std::string tag;
            if (!file.serializeString(tag)) return false;
            if (tag.empty()) break;
            // Tags are read back through addDarkIllTag, so a repeated tag in the file is dropped.
            addDarkIllTag(tag);
        }
        fate_.clear();
        for (;;) {
            std::string name;
            if (!file.serializeString(name)) return false;
            if (name.empty()) break;
            std::int32_t value = 0;
            if (!file.serialize(value)) return false;
            // If a name appears twice in the file, the later value replaces the earlier one.
            fate_.insert_or_assign(std::move(name), value);
        }
    }
    // Each of these fields is touched only when the file holds its version; otherwise the member
    // keeps its current value.
    if (file.holds(kSincePressure) && !file.serialize(pressure_)) return false;
    if (file.holds(kSinceCharaIds) &&
        !(file.serialize(charaRaceId_) && file.serialize(charaClassId_))) {
        return false;
    }
    if (file.holds(kSinceEquipFlag)) {
        // The flags travel as one packed word: in write mode the current word is saved, and in
        // read mode the loaded word is applied back through setWord.
        std::uint32_t word = equipFlag_.word();
        if (!file.serialize(word)) return false;
        equipFlag_.setWord(word);
    }
    // Read satiety stays within its floor whatever the file held.
    satiety_ = std::max(satiety_, 0);
    // This runs in write mode too, where it changes only the in-memory values after they were
    // saved; for example, -3 becomes 0.
    satietyMax_ = std::max(satietyMax_, 0);
    return true;
}

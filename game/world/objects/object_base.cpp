/*
 * Keeps the program-wide id counter, the hooks to the game's manager and dungeon, and two maps
 * linking script-made nodes to the objects they hold. Deletion runs destroy, then leaveWorld and
 * leftWorld when an operation is active, then deleteWhenIdle, whose callback finishDestroy sets
 * TearingDown, runs teardown and deletes. While a FrozenWorld lives, destroy only queues the
 * object, and the outermost freeze's end replays the queue. The destructor calls leaveWorld again
 * for whatever is still attached and then frees the three nodes.
 */
#include "game/world/objects/object_base.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/object_operation.h"
#include "engine/file/string_util.h"
#include "engine/script/script_object_hook.h"
#include "game/world/common/version_file.h"
#include "game/world/common/world_settings.h"
#include "game/world/map/dungeon.h"

namespace {

// Starts at 1; takeId skips 0 when it wraps.
std::uint32_t g_nextId = 1;
// Null until setGameHooks, so gameManager and gameDungeon answer null and new objects join no
// manager.
ObjectBase::ManagerHook g_managerHook = nullptr;
ObjectBase::DungeonHook g_dungeonHook = nullptr;
ObjectBase::ForgetHook g_forgetHook = nullptr;

// The version from which a saved object carries its exception-keep flag.
constexpr std::uint32_t kVersionExceptionKeep = 103;

// What a script node holds, and the function that empties it.
struct ScriptNodeEntry {
    const ObjectBase* object;
    void (*clear)(void*);
};

// Script-made nodes by node, and the nodes of each object. Game thread only.
std::unordered_map<void*, ScriptNodeEntry>& scriptNodes() {
    // Allocated once and never deleted, so no exit-time destructor runs on the map.
    static auto* nodes = new std::unordered_map<void*, ScriptNodeEntry>();
    return *nodes;
}
std::unordered_multimap<const ObjectBase*, void*>& scriptNodesByObject() {
    static auto* nodes = new std::unordered_multimap<const ObjectBase*, void*>();
    return *nodes;
}

// Calls each of the object's nodes' clear and drops it from both maps; a node missing from
// scriptNodes is only dropped from the per-object list.
void emptyScriptNodesOf(const ObjectBase* object) {
    auto& byObject = scriptNodesByObject();
    if (byObject.empty()) return;
    auto [first, last] = byObject.equal_range(object);
    for (auto it = first; it != last; ++it) {
        auto found = scriptNodes().find(it->second);
        if (found == scriptNodes().end()) continue;
        found->second.clear(it->second);
        scriptNodes().erase(found);
    }
    byObject.erase(first, last);
}

// Takes one of the object's own nodes out of its list: the scripts forget
// it and it holds nothing any more. It is freed with the object.
void unlinkNode(LinkList<ObjectBase>* node) {
    // A null node means the object was never managed. The node stays allocated until the
    // destructor deletes it.
    if (!node) return;
    node->remove();
    node->obj = nullptr;
    qel::forgetScriptObject(node);
}

// The objects asked to go while the world is frozen, and the freezes alive.
// Game thread only.
int g_frozen = 0;
std::vector<ObjectBase*>& frozenQueue() {
    static auto* queue = new std::vector<ObjectBase*>();
    return *queue;
}

}  // namespace

// Null until the manager's source fills it in; managerCalls() dereferences it, so it is only
// called once an object has a manager.
const ObjectBase::ManagerCalls* ObjectBase::managerCalls_ = nullptr;

// At the top the counter wraps past 0: id 4294967295 is returned and the next one is 1.
std::uint32_t ObjectBase::takeId() {
    const std::uint32_t id = g_nextId;
    g_nextId = id + 1 == 0 ? 1 : id + 1;
    return id;
}

void ObjectBase::SetNextId(std::uint32_t id) {
    g_nextId = id == 0 ? 1 : id;
}

std::uint32_t ObjectBase::GetNextId() {
    return g_nextId;
}

// With the counter at 5, id 9 moves it to 10 and id 3 leaves it. UINT32_MAX is refused because
// adding 1 would wrap to 0.
void ObjectBase::RaiseNextIdPast(std::uint32_t id) {
    if (id >= g_nextId && id != UINT32_MAX) g_nextId = id + 1;
}

void ObjectBase::setGameHooks(ManagerHook manager, DungeonHook dungeon) {
    g_managerHook = manager;
    g_dungeonHook = dungeon;
}

void ObjectBase::setForgetHook(ForgetHook forget) {
    g_forgetHook = forget;
}

ObjectManager* ObjectBase::gameManager() {
    return g_managerHook ? g_managerHook() : nullptr;
}

const Dungeon* ObjectBase::gameDungeon() {
    return g_dungeonHook ? g_dungeonHook() : nullptr;
}

ObjectBase::ObjectBase() : id_(takeId()) {}

ObjectBase::ObjectBase(std::string_view name, const Point& chip, const Color& color,
                       std::int32_t type, INFO info, const Point& pos, bool visible, bool keep)
    : id_(takeId()),
      chip_(chip),
      color_(color),
      type_(type),
      info_(info),
      pos_(pos),
      visible_(visible),
      keep_(keep) {
    setName(name);
    // Without a game manager the object stays unmanaged and gets no nodes.
    if (ObjectManager* manager = gameManager()) managerCalls().add(*manager, this);
}

ObjectBase::ObjectBase(const ObjectBase& other)
    : qel::ScriptObject(other),
      ObjectBaseTypes(other),
      id_(takeId()),
      chip_(other.chip_),
      color_(other.color_),
      type_(other.type_),
      info_(other.info_),
      pos_(other.pos_),
      visible_(other.visible_),
      keep_(other.keep_) {
    // Copies the whole buffer, trailing zeros included.
    std::memcpy(name_, other.name_, sizeof name_);
    if (ObjectManager* manager = gameManager()) managerCalls().add(*manager, this);
}

// A frozen object deleted directly leaves the queue, so the freeze's end never touches freed
// memory.
ObjectBase::~ObjectBase() {
    if (lifetime_ == Lifetime::Frozen) std::erase(frozenQueue(), this);
    leaveWorld();
    delete linkAll_;
    delete linkPos_;
    delete linkType_;
}

// letGo runs first, then the save linker, the manager, the nodes and the script nodes let go, and
// the scripts forget the object last.
void ObjectBase::leaveWorld() {
    letGo();
    if (g_forgetHook) g_forgetHook(this);
    if (manager_) managerCalls().release(*manager_, this);
    unlinkNode(linkAll_);
    unlinkNode(linkPos_);
    unlinkNode(linkType_);
    standing_ = false;
    emptyScriptNodesOf(this);
    qel::forgetScriptObject(this);
}

// Any state but Alive returns at once, so repeated requests change nothing. letGo runs even when
// the world is frozen.
void ObjectBase::destroy(ObjectBase* object) {
    if (!object || object->lifetime_ != Lifetime::Alive) return;
    object->letGo();
    if (g_frozen > 0) {
        frozenQueue().push_back(object);
        object->lifetime_ = Lifetime::Frozen;
        return;
    }
    object->lifetime_ = Lifetime::Waiting;
    // Outside an operation the object stays in the world; its destructor calls leaveWorld.
    if (qel::ObjectOperation::active()) {
        object->leaveWorld();
        object->leftWorld();
    }
    qel::ObjectOperation::deleteWhenIdle(object, &ObjectBase::finishDestroy);
}

// TearingDown is set before teardown, so isTearingDown is already true inside it.
void ObjectBase::finishDestroy(void* pointer) {
    auto* object = static_cast<ObjectBase*>(pointer);
    object->lifetime_ = Lifetime::TearingDown;
    object->teardown();
    delete object;
}

ObjectBase::FrozenWorld::FrozenWorld() {
    ++g_frozen;
}

bool ObjectBase::FrozenWorld::active() {
    return g_frozen > 0;
}

// Nested freezes only count down, so with two alive the first to end goes from 2 to 1 and returns.
// The queue is swapped out before the replay. Each object is reset to Alive because destroy
// ignores any other state.
ObjectBase::FrozenWorld::~FrozenWorld() {
    if (--g_frozen > 0) return;
    std::vector<ObjectBase*> asked;
    asked.swap(frozenQueue());
    for (ObjectBase* object : asked) {
        object->lifetime_ = Lifetime::Alive;
        destroy(object);
    }
}

void ObjectBase::noteScriptNode(void* node, const ObjectBase* object, void (*clear)(void*)) {
    if (!node || !object) return;
    scriptNodes()[node] = {object, clear};
    scriptNodesByObject().emplace(object, node);
}

// Unknown nodes are ignored; only the one pair for this node leaves the per-object list.
void ObjectBase::dropScriptNode(void* node) {
    auto found = scriptNodes().find(node);
    if (found == scriptNodes().end()) return;
    auto [first, last] = scriptNodesByObject().equal_range(found->second.object);
    for (auto it = first; it != last; ++it) {
        if (it->second == node) {
            scriptNodesByObject().erase(it);
            break;
        }
    }
    scriptNodes().erase(found);
}

// With no manager of its own and no game manager, nothing happens.
void ObjectBase::kill() {
    ObjectManager* manager = manager_ ? manager_ : gameManager();
    if (manager) managerCalls().remove(*manager, this);
}

bool ObjectBase::isInWater() const {
    const Dungeon* dungeon = gameDungeon();
    const Tile* tile = dungeon ? dungeon->getTile(pos_) : nullptr;
    return tile && tile->isWater();
}

Color ObjectBase::getFieldColor() const {
    Color color = getColor();
    if (!isInWater()) return color;
    const Color water = WATER_COLOR;
    // The water colour's alpha sets the blend weight: alpha 128 moves the colour halfway. The
    // result is opaque.
    color = Color::Lerp(color, water, static_cast<float>(water.a) / 256.0f);
    color.a = 255;
    return color;
}

// The three flags go out as one byte each (0 or 1). Fields are set from the flags and the type
// only when every read succeeded. setType is used so the manager hears of the new type.
bool ObjectBase::serialize(VersionFile& file) {
    std::uint32_t type = static_cast<std::uint32_t>(type_);
    std::uint8_t flags[3] = {visible_, keep_, drawField_};
    bool ok = file.serialize(id_) && file.serializeCString(name_, sizeof name_) &&
              file.serialize(chip_.x) && file.serialize(chip_.y) && file.serialize(color_) &&
              file.serialize(type) && file.serialize(info_.data) && file.serialize(pos_.x) &&
              file.serialize(pos_.y) && file.serializeBytes(flags, sizeof flags);
    std::uint8_t exceptionKeep = exceptionKeep_;
    // Files older than kVersionExceptionKeep skip this field, and a read leaves the flag false.
    if (ok && file.holds(kVersionExceptionKeep)) ok = file.serialize(exceptionKeep);
    if (ok && file.isReadMode()) {
        visible_ = flags[0] != 0;
        keep_ = flags[1] != 0;
        drawField_ = flags[2] != 0;
        exceptionKeep_ = exceptionKeep != 0;
        setType(static_cast<std::int32_t>(type));
    }
    return ok;
}

const char* ObjectBase::getClassName() const {
    return classInfo().name;
}

const char* ObjectBase::getName() const {
    return name_;
}

// cutString keeps at most 32 bytes and the rest is zeroed, so the buffer always ends in NUL.
void ObjectBase::setName(std::string_view name) {
    // A NUL inside the text ends the name, as it would for a C string.
    name = name.substr(0, name.find('\0'));
    const std::string cut = qel::cutString(name, 0, kNameCapacity - 1);
    std::memcpy(name_, cut.data(), cut.size());
    std::memset(name_ + cut.size(), 0, kNameCapacity - cut.size());
}

// An unchanged position returns early. Only a standing object relinks its cell node.
void ObjectBase::setPos(std::int32_t x, std::int32_t y) {
    if (pos_.x == x && pos_.y == y) return;
    pos_ = Point(x, y);
    if (standing_) linkCell();
}

void ObjectBase::addPos(std::int32_t dx, std::int32_t dy) {
    // Wrapping, as the scripts' 32-bit arithmetic does.
    setPos(static_cast<std::int32_t>(static_cast<std::uint32_t>(pos_.x) +
                                     static_cast<std::uint32_t>(dx)),
           static_cast<std::int32_t>(static_cast<std::uint32_t>(pos_.y) +
                                     static_cast<std::uint32_t>(dy)));
}

// An unmanaged object has no node. With no cell head for the position, the node is unlinked, which
// keeps it out of every cell list.
void ObjectBase::linkCell() {
    if (!linkPos_) return;
    LinkList<ObjectBase>* head = manager_ ? managerCalls().cellHead(*manager_, pos_) : nullptr;
    if (head) {
        head->insert(linkPos_);
    } else {
        linkPos_->remove();
    }
    noteCellNode();
}

// Calls the manager only when the outside state or the target cell changes. For example, a
// targetable player linked at (3,4) reports Dungeon::cellIndex(3,4); any other case reports -1.
void ObjectBase::noteCellNode() {
    if (!manager_) return;
    const bool outside = !linkPos_ || !linkPos_->isLinked();
    if (outside != outsideCells_) managerCalls().noteOutsideCells(*manager_, this, outside);
    // A linked cell node stands in the list of the object's cell.
    const std::int32_t cell = !outside && isCharacterKind(addedKind_) && enemiesMayTarget()
                                  ? Dungeon::cellIndex(pos_.x, pos_.y)
                                  : -1;
    if (cell != targetCell_) managerCalls().moveEnemyTarget(*manager_, this, cell);
}

bool ObjectBase::enemiesMayTarget() const {
    return isPlayerSide(type_);
}

void ObjectBase::setStanding(bool on) {
    standing_ = on;
    if (on) {
        linkCell();
    } else if (linkPos_) {
        linkPos_->remove();
        noteCellNode();
    }
}

float ObjectBase::getDrawAlpha(const Point&) const {
    return 0.0f;
}

void ObjectBase::takeLinkedItem(ObjectBase*, bool) {}

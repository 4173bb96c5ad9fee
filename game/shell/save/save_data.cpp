#include "game/shell/save/save_data.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <lua.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "engine/script/sys_lua.h"
#include "engine/system/message_box.h"
#include "game/shell/save/slot_commit.h"
#include "game/shell/settings.h"
#include "game/shell/task_field.h"
#include "game/shell/ui/task_message_log.h"
#include "game/world/common/lua_serializer.h"
#include "game/world/common/script_call.h"
#include "game/world/common/script_callbacks.h"
#include "game/world/common/version_file.h"
#include "game/world/game_data.h"
#include "game/world/item_factory.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/objects/object_linker.h"
#include "game/world/ranking.h"
#include "game/world/save_file_list.h"
#include "game/world/world.h"

namespace {

constexpr const char* kPlayerFile = "player.dat";
// An older program set an ended slot's player file aside under this name
// before its record was written.
constexpr const char* kRetiredFile = "player.end";
// In save/: the slots whose adventure ended, while the record staged
// without them takes its place.
constexpr const char* kEndedFile = "ended.lst";
constexpr const char* kBadSuffix = ".bad";

// The save tree is closed from the first use of any save on.
[[maybe_unused]] const bool g_treeClosed =
    (qel::File::closeTree(SaveData::kRoot, SaveData::kLargestFile), true);

// The global record file failed to load: it is kept aside before the next
// save replaces it.
bool g_globalBad = false;

// Slots out of the list whose files go with the next saved record.
std::set<std::int32_t> g_retired;

// The slots a committed record ended while that record could not be put in
// place yet, or their files not deleted yet: no save of theirs is listed
// again.
std::set<std::int32_t> g_pendingEnded;

bool pendingEnded(std::int32_t id) {
    return g_pendingEnded.count(id) != 0;
}

// A marker names at most this many slots, a line each: far more than end
// between two records, and few enough that a start goes through them at
// once. A longer one is not the program's.
constexpr std::size_t kMostEnded = 1000;
constexpr std::size_t kLargestMarker = kMostEnded * 16;

// The save files this run must not write over, move or delete, with why:
// those it could not read (an I/O error, a refused open, no descriptor to
// spare, something other than a plain file: the file may be whole, and a
// write over it would lose what it holds) and those a newer version wrote.
// A later read that succeeds, or finds the file gone, lets one go.
// By the name a commit puts its staged copy in place under: a staged file
// read while its commit could not be finished is that file.
struct Kept {
    std::string why;
    // The player was told a save there cannot be made.
    bool told = false;
};
std::map<std::string, Kept> g_kept;

std::string keptName(const std::string& path) {
    const std::string_view staged = SlotCommit::kStageSuffix;
    return path.ends_with(staged) ? path.substr(0, path.size() - staged.size()) : path;
}

void keep(const std::string& path, const std::string& why) {
    if (g_kept.insert_or_assign(keptName(path), Kept{why}).second)
        qel::logMessage("save: %s %s; it is left as it is and nothing is saved over it in this run",
                        path.c_str(), why.c_str());
}

void forgetKept(const std::string& path) {
    g_kept.erase(keptName(path));
}

// Why `path` (or the file its staged copy stands for) is kept, or null.
const std::string* keptWhy(const std::string& path) {
    const auto it = g_kept.find(keptName(path));
    return it == g_kept.end() ? nullptr : &it->second.why;
}

// What a failed open for reading leaves: nothing there, a file damaged
// (refused for its size, so never read), or one unread this run (kept).
enum class Unopened { Missing, Damaged, Unread };

Unopened judgeUnopened(const qel::File& file, const std::string& path) {
    const qel::ReadFailure failure = file.readFailure();
    if (failure == qel::ReadFailure::Missing) {
        forgetKept(path);
        return Unopened::Missing;
    }
    if (failure == qel::ReadFailure::TooLarge) {
        forgetKept(path);
        return Unopened::Damaged;
    }
    keep(path, std::string("could not be read (") + qel::File::failureText(failure) + ")");
    return Unopened::Unread;
}

// The message log's failure was told in a box: later lines it loses are
// only logged.
bool g_logTold = false;

// Slot folders already reported as foreign.
std::set<std::int32_t> g_reportedForeign;

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name the program writes into a slot folder: the player file (and its
// retired form), the log, the commit record, a floor ("<dungeon>NNN.dat")
// or character ("charaNNNNNNNN.dat") file, or a staged copy of one. Nothing
// else there is deleted.
bool ownFileName(std::string_view name) {
    if (name.ends_with(SlotCommit::kStageSuffix))
        name.remove_suffix(std::string_view(SlotCommit::kStageSuffix).size());
    if (name == kPlayerFile || name == kRetiredFile || name == "log.txt" ||
        name == SlotCommit::kRecordName)
        return true;
    constexpr std::string_view kDat = ".dat";
    return name.size() > 3 + kDat.size() && name.ends_with(kDat) &&
           isDigits(name.substr(name.size() - kDat.size() - 3, 3));
}

std::string format(const char* pattern, ...) {
    char buffer[SaveData::kMessageSize];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string versionText(const char* pattern, std::uint32_t saved) {
    return format(pattern, saved * 0.01, FILE_VERSION * 0.01);
}

void showError(const std::string& text) {
    qel::MessageBox::show(text.c_str(), SaveData::kCaption);
}

GameData& game() {
    return GameData::instance();
}

// Calls SerializeGame or SerializeGlobal with a serializer over the file;
// a global that is no function is skipped. True when it answered true and
// every value moved.
bool runSerializer(const ScriptCallback& callback, VersionFile& file) {
    qel::SysLua& lua = qel::SysLua::instance();
    if (!lua.state()) return true;
    // Asked with no script block: under a heap the scripts filled, content
    // without this part is still saved (and a question that fails, under a
    // metatable on the globals, fails the save, never reaching Lua's panic).
    const std::optional<bool> defined = lua.isFunction(callback.name);
    if (!defined) return false;
    if (!*defined) return true;
    LuaSerializer serializer(&file);
    ScriptCall call(callback);
    const bool answer = call.temporary(&serializer, "LuaSerializer").askBoolean();
    return call.ran() && answer && !serializer.failed();
}

void markItem(ObjectItem* item) {
    if (!item || item->isKeep()) return;
    item->setKeep(true);
    for (LinkList<ObjectItem>* node = item->getInventory(); node; node = node->next) {
        if (node->obj) markItem(node->obj);
    }
}

void markChara(ObjectChara* chara) {
    chara->setKeep(true);
    for (LinkList<ObjectItem>* node = chara->getItemLink(); node; node = node->next) {
        if (node->obj) markItem(node->obj);
    }
    for (std::int32_t slot = 0; slot < ObjectChara::EQUIP_POS_MAX; ++slot)
        markItem(chara->getEquip(slot));
}

void markObject(ObjectBase* object) {
    if (auto* chara = dynamic_cast<ObjectChara*>(object)) {
        markChara(chara);
    } else if (auto* item = dynamic_cast<ObjectItem*>(object)) {
        markItem(item);
    } else {
        object->setKeep(true);
    }
}

std::vector<ObjectBase*> objectsOf(LinkList<ObjectBase>* head) {
    std::vector<ObjectBase*> out;
    if (head) {
        for (ObjectBase* object : *head) out.push_back(object);
    }
    return out;
}

// Deletes what a failed read added (everything not in `before`) and drops
// the links it recorded.
void undoRead(const std::set<ObjectBase*>& before) {
    ObjectLinker::instance().clear();
    ObjectManager* manager = game().getObjectManager();
    for (ObjectBase* object : objectsOf(manager->getLinkAllRoot())) {
        if (before.count(object) == 0) manager->remove(object);
    }
    manager->exeRemove();
}

std::set<ObjectBase*> currentObjects() {
    const std::vector<ObjectBase*> list = objectsOf(game().getObjectManager()->getLinkAllRoot());
    return {list.begin(), list.end()};
}

// A leash and an equipment slot join a character and an item from both
// sides, but the sides are saved and read apart: a floor change keeps one
// side in memory while the other is deleted (which clears the kept side's
// link) and read back later (which links only its own side), and a damaged
// file can name anything. After relinking every half link is completed when
// the other side is free and dropped otherwise, and an item sits in one
// slot at most, so no side ever points at a deleted object; a worn item
// then keeps one holder (ObjectItem::keepOneHolder). Nothing here runs a
// script.
void matchLinks() {
    const std::vector<ObjectBase*> all = objectsOf(game().getObjectManager()->getLinkAllRoot());
    for (ObjectBase* object : all) {
        auto* chara = dynamic_cast<ObjectChara*>(object);
        if (!chara) continue;
        for (std::int32_t slot = 0; slot < ObjectChara::EQUIP_POS_MAX; ++slot) {
            ObjectItem* item = chara->getEquip(slot);
            if (!item) continue;
            bool twice = false;
            for (std::int32_t before = 0; before < slot; ++before)
                twice = twice || chara->getEquip(before) == item;
            if (item->getEquipChara() == nullptr && !twice) {
                item->setEquipChara(chara);
            } else if (item->getEquipChara() != chara || twice) {
                // Out of this slot only, with no word to the scripts (they
                // could link anything while the links are half made); the
                // item keeps its own equipper.
                chara->dropSlot(slot);
            }
        }
    }
    for (ObjectBase* object : all) {
        if (auto* npc = dynamic_cast<ObjectNpc*>(object)) {
            ObjectItem* leash = npc->getLeash();
            if (!leash || leash->getBindChara() == npc) continue;
            if (leash->getBindChara() == nullptr) {
                leash->setBindChara(npc);
            } else {
                npc->forgetLeash(leash);
            }
        } else if (auto* item = dynamic_cast<ObjectItem*>(object)) {
            auto* holder = dynamic_cast<ObjectNpc*>(item->getBindChara());
            if (holder && holder->getLeash() != item) {
                if (holder->getLeash() == nullptr) {
                    holder->setLeash(item);
                } else {
                    item->setBindChara(nullptr);
                }
            }
            auto* wearer = dynamic_cast<ObjectChara*>(item->getEquipChara());
            bool worn = false;
            for (std::int32_t slot = 0; wearer && slot < ObjectChara::EQUIP_POS_MAX; ++slot)
                worn = worn || wearer->getEquip(slot) == item;
            if (!worn) item->setEquipChara(nullptr);
            item->keepOneHolder();
        }
    }
}

// Relinks what a load read, and shows the new floor in the running map view.
void resolveLinks() {
    ObjectLinker::instance().resolve(*game().getObjectManager());
    matchLinks();
    if (TaskField* field = TaskField::current()) field->redraw();
}

// Why a dungeon's name cannot name its floor file, for the player: the
// character that keeps it out and the name with its control characters
// spelled as codes. Empty when it can.
std::string floorNameError(std::string_view name) {
    const std::string fault = SlotCommit::nameFault(name);
    if (fault.empty()) return {};
    const std::string shown = SlotCommit::spelled(name);
    return format(SaveData::kFloorNameRefused, fault.c_str(), shown.c_str());
}

// The slot id a folder name "dataNN" stands for (as the slot's folder()
// spells it), or 0.
std::int32_t slotIdOf(std::string_view name) {
    constexpr std::string_view kPrefix = "data";
    if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + 2 ||
        name.size() > kPrefix.size() + 9)
        return 0;
    std::int32_t id = 0;
    for (const char c : name.substr(kPrefix.size())) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + (c - '0');
    }
    return id > 0 && format("data%02d", id) == name ? id : 0;
}

// The floor file's sections after the version.
bool writeFloorBody(VersionFile& file) {
    GameData& data = game();
    std::uint32_t turn = static_cast<std::uint32_t>(data.getWorld()->getTurn());
    return file.serialize(turn) && data.getDungeon()->serialize(file) &&
           data.getFieldView()->serialize(file) &&
           data.getObjectManager()->writeObjects(file, false);
}

// Where a record that could not be read is kept: "<path>.bad", or when
// an earlier one is kept there already, the first free "<path>.badN" (each
// may hold a ranking nobody has back, so none replaces another). Empty when
// every name is taken.
std::string asideName(const std::string& path) {
    constexpr int kMostKept = 10000;
    for (int n = 1; n <= kMostKept; ++n) {
        const std::string name = path + kBadSuffix + (n == 1 ? std::string() : std::to_string(n));
        if (!qel::File::exists(name)) return name;
    }
    return {};
}

// The file a write was refused at: `staged` when something other than a
// plain file is in its place (the program's own name, so the player must
// hear which), else `path`.
std::string refusedName(const std::string& staged, const std::string& path) {
    const qel::FileKind kind = qel::File::kind(staged);
    return kind == qel::FileKind::None || kind == qel::FileKind::File ? path : staged;
}

bool startWrite(VersionFile& file) {
    file.setVersion(FILE_VERSION);
    return file.serializeVersion();
}

// Runs a read of objects that leaves nothing: what it added goes again,
// and the player and the next object id are the ones they were.
template <class Read>
bool leavingNothing(Read read) {
    ObjectPlayer* const player = game().getPlayer();
    const std::uint32_t nextId = ObjectBase::GetNextId();
    const std::set<ObjectBase*> before = currentObjects();
    const bool whole = read();
    undoRead(before);
    // A player read took the part for a moment.
    game().setPlayer(player);
    ObjectBase::SetNextId(nextId);
    return whole;
}

// A file of a version above the program's (its version just read) is a
// newer program's only when it reads back whole under that version, every
// section in the framing this program writes; otherwise it is damaged,
// whatever its version field holds. Nothing it holds stays: the objects
// read go again, the rest is read into records of its own. The scripts'
// section is not read.
bool gameReadsBack(VersionFile& file) {
    std::uint32_t nextId = 0;
    const auto world = std::make_unique<World>();
    std::string name;
    std::uint32_t floor = 0;
    return leavingNothing([&] {
        return file.serialize(nextId) && world->serialize(file) &&
               game().getObjectManager()->readObjects(file) &&
               ItemFactory::instance().readsBack(file) && file.serializeString(name) &&
               file.serialize(floor);
    });
}

bool floorReadsBack(VersionFile& file, std::string_view name, std::int64_t floor) {
    std::uint32_t turn = 0;
    const auto dungeon = std::make_unique<Dungeon>();
    const auto view = std::make_unique<FieldView>(dungeon.get(), game().getObjectManager());
    return leavingNothing([&] {
        return file.serialize(turn) && dungeon->serialize(file) && dungeon->getTag() == name &&
               dungeon->getLevel() == floor && view->serialize(file) &&
               game().getObjectManager()->readObjects(file);
    });
}

bool characterReadsBack(VersionFile& file) {
    return leavingNothing([&] { return game().getObjectManager()->readObjects(file); });
}

bool recordReadsBack(VersionFile& file) {
    SaveFileList list;
    Ranking ranking;
    const auto world = std::make_unique<World>();
    GlobalRecord record;
    return list.serialize(file) && ranking.serialize(file) && world->serializeAnima(file) &&
           record.serialize(file);
}

// Whether a save must not write over or delete `path`, kept this run. The
// first save refused there shows `box` (empty: none); every later one
// fails alike, and only the log says so again.
bool stopsSave(const std::string& path, const std::string& box) {
    const auto it = g_kept.find(keptName(path));
    if (it == g_kept.end()) return false;
    qel::logMessage("save: not saved, as %s %s", path.c_str(), it->second.why.c_str());
    if (!box.empty() && !std::exchange(it->second.told, true)) showError(box);
    return true;
}

// A refused save of a slot file says so naming it.
bool stopsGameSave(const std::string& path) {
    return stopsSave(path, format(SaveData::kGameKept, path.c_str()));
}

std::string newerText(std::uint32_t version) {
    return format("was written by a newer version (%.2f; this one is %.2f)", version * 0.01,
                  FILE_VERSION * 0.01);
}

// What a global record's slot list holds, read on its own.
enum class Listing { Read, Missing, Damaged, Unread };

Listing readSlotList(const std::string& path, std::set<std::int32_t>& ids) {
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) {
        switch (judgeUnopened(file, path)) {
            case Unopened::Missing:
                return Listing::Missing;
            case Unopened::Damaged:
                return Listing::Damaged;
            case Unopened::Unread:
                return Listing::Unread;
        }
    }
    SaveFileList list;
    if (!file.serializeVersion() || !list.serialize(file)) return Listing::Damaged;
    for (std::int32_t i = 0; i < list.getDataNum(); ++i) ids.insert(list.getEntry(i)->id);
    return Listing::Read;
}

}  // namespace

std::string SaveData::folder() const {
    return format("%s/data%02d", kRoot, id_);
}

std::string SaveData::logPath(std::int64_t id) {
    return format("%s/data%02d/log.txt", kRoot, static_cast<int>(id));
}

std::string SaveData::globalPath() {
    return format("%s/global.dat", kRoot);
}

std::string SaveData::floorPath(std::string_view name, std::int64_t floor,
                                std::string* error) const {
    if (const std::string refused = floorNameError(name); !refused.empty()) {
        if (error) *error = refused;
        return {};
    }
    return format("%s/%.*s%03d.dat", folder().c_str(), static_cast<int>(name.size()), name.data(),
                  static_cast<int>(floor));
}

std::string SaveData::charaPath(std::uint32_t id) const {
    return format("%s/chara%08u.dat", folder().c_str(), id);
}

std::string SaveData::committed(const std::string& path, bool* unread) const {
    if (unread) *unread = false;
    const std::string prefix = folder() + "/";
    if (!path.starts_with(prefix)) return path;
    return SlotCommit::committedPath(folder(), path.substr(prefix.size()), unread);
}

bool SaveData::recover() const {
    // Nothing is finished or cleared in a folder that is not the tree's.
    return qel::File::kind(folder()) != qel::FileKind::Folder || SlotCommit::recover(folder());
}

bool SaveData::createDirectory(bool withSlot) const {
    if (!qel::File::makeFolder(kRoot) || (withSlot && !qel::File::makeFolder(folder()))) {
        showError(kFolderFailed);
        return false;
    }
    return true;
}

void SaveData::removeUnkeepObject(std::int32_t level) {
    ObjectManager* manager = game().getObjectManager();
    const std::vector<ObjectBase*> all = objectsOf(manager->getLinkAllRoot());
    for (ObjectBase* object : all) object->setKeep(false);
    for (ObjectBase* object : objectsOf(manager->getLinkTypeRoot(ObjectBase::LINK_PLAYER))) {
        auto* chara = dynamic_cast<ObjectChara*>(object);
        if (!chara) continue;
        markChara(chara);
        const Point at = chara->getPos();
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            for (std::int32_t dy = -1; dy <= 1; ++dy) {
                // A script may have put the player anywhere in the 32-bit
                // range: its neighbours are looked at in 64 bits.
                if ((dx == 0 && dy == 0) ||
                    !Dungeon::checkRange(std::int64_t{at.x} + dx, std::int64_t{at.y} + dy))
                    continue;
                auto* next = dynamic_cast<ObjectChara*>(manager->getPosChara(at.x + dx, at.y + dy));
                if (!next) continue;
                const std::int32_t type = next->getType();
                if ((type == ObjectBase::TYPE_FRIEND && level > 1) ||
                    (level > 2 && type != ObjectBase::TYPE_NPC)) {
                    markChara(next);
                }
            }
        }
    }
    if (level > 0) {
        for (ObjectBase* object : objectsOf(manager->getLinkTypeRoot(ObjectBase::LINK_NPC))) {
            auto* npc = dynamic_cast<ObjectNpc*>(object);
            if (npc && npc->getLeash()) markChara(npc);
        }
    }
    for (ObjectBase* object : all) {
        if (!object->isKeep() && object->isExceptionKeep()) markObject(object);
    }
}

bool SaveData::saveGame(std::int32_t level) const {
    if (FILE_VERSION < kOldestGameVersion) {
        showError(format(kCannotSave, FILE_VERSION * 0.01));
        return false;
    }
    GameData& data = game();
    const std::string name = data.getDungeon()->getTag();
    const std::int32_t floor = data.getDungeon()->getLevel();
    if (!recover()) {
        showError(format(kGameOpenFailed, SlotCommit::recordPath(folder()).c_str()));
        return false;
    }
    if (!createDirectory(true)) return false;
    std::string refused;
    const std::string floorFile = floorPath(name, floor, &refused);
    if (floorFile.empty()) {
        showError(refused);
        return false;
    }
    if (stopsGameSave(folder() + "/" + kPlayerFile) || stopsGameSave(floorFile)) return false;
    removeUnkeepObject(level);
    data.getObjectManager()->exeRemove();
    // Nothing the scripts ask to delete goes while the files are written.
    const ObjectBase::FrozenWorld frozen;

    SlotCommit commit(folder());
    const std::string floorName = floorFile.substr(folder().size() + 1);
    VersionFile player(commit.stagePath(kPlayerFile), qel::File::MODE_WRITE_SCRAMBLED,
                       qel::FILE_KEY);
    if (!player.isOpen()) {
        showError(format(
            kGameOpenFailed,
            refusedName(commit.stagePath(kPlayerFile), folder() + "/" + kPlayerFile).c_str()));
        return false;
    }
    std::uint32_t nextId = ObjectBase::GetNextId();
    std::string tag = name;
    std::uint32_t level32 = static_cast<std::uint32_t>(floor);
    if (!startWrite(player) || !player.serialize(nextId) || !data.getWorld()->serialize(player) ||
        !data.getObjectManager()->writeObjects(player, true) ||
        !ItemFactory::instance().serialize(player) || !player.serializeString(tag) ||
        !player.serialize(level32)) {
        player.discard();
        return false;
    }
    if (!runSerializer(script_callback::SerializeGame, player)) {
        player.discard();
        showError(kScriptSaveFailed);
        return false;
    }
    VersionFile dungeon(commit.stagePath(floorName), qel::File::MODE_WRITE_SCRAMBLED,
                        qel::FILE_KEY);
    if (!dungeon.isOpen()) {
        player.discard();
        showError(
            format(kFloorOpenFailed, refusedName(commit.stagePath(floorName), floorFile).c_str()));
        return false;
    }
    if (!startWrite(dungeon) || !writeFloorBody(dungeon)) {
        player.discard();
        dungeon.discard();
        return false;
    }
    // Both files are whole in memory; now they go to the disc as a group.
    if (!player.close()) {
        dungeon.discard();
        showError(format(kGameOpenFailed, (folder() + "/" + kPlayerFile).c_str()));
        return false;
    }
    commit.staged(kPlayerFile);
    if (!dungeon.close()) {
        showError(format(kFloorOpenFailed, floorFile.c_str()));
        return false;
    }
    commit.staged(floorName);
    if (!commit.commit()) {
        showError(format(kGameOpenFailed, (folder() + "/" + kPlayerFile).c_str()));
        return false;
    }
    return true;
}

std::int32_t SaveData::readFloor(const std::string& path, std::string_view name, std::int64_t floor,
                                 std::string& message) const {
    GameData& data = game();
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (path.empty() || !file.isOpen()) {
        const bool damaged = !path.empty() && judgeUnopened(file, path) == Unopened::Damaged;
        message = format(damaged ? kFloorDamaged : kFloorOpenFailed, path.c_str());
        return -1;
    }
    // Read whole: whatever it holds is known now.
    forgetKept(path);
    const std::string damaged = format(kFloorDamaged, path.c_str());
    if (!file.serializeVersion()) {
        message = damaged;
        return -1;
    }
    if (file.getVersion() > FILE_VERSION) {
        if (!floorReadsBack(file, name, floor)) {
            message = damaged;
            return -1;
        }
        keep(path, newerText(file.getVersion()));
        message = versionText(kFloorVersion, file.getVersion());
        return -1;
    }
    std::uint32_t savedTurn = 0;
    // A file naming another floor than the one it is kept as is damaged:
    // the game would go on on a floor it cannot save back there.
    if (!file.serialize(savedTurn) || !data.getDungeon()->serialize(file) ||
        data.getDungeon()->getTag() != name || data.getDungeon()->getLevel() != floor ||
        !data.getFieldView()->serialize(file) || !data.getObjectManager()->readObjects(file)) {
        message = damaged;
        return -1;
    }
    const std::uint32_t passed = static_cast<std::uint32_t>(data.getWorld()->getTurn()) - savedTurn;
    return static_cast<std::int32_t>(passed);
}

bool SaveData::loadGame(std::string& message) const {
    GameData& data = game();
    ObjectLinker& linker = ObjectLinker::instance();
    linker.clear();
    recover();
    bool unread = false;
    const std::string path = committed(folder() + "/" + kPlayerFile, &unread);
    if (unread) {
        message = format(kGameOpenFailed, SlotCommit::recordPath(folder()).c_str());
        return false;
    }
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) {
        const bool damaged = judgeUnopened(file, path) == Unopened::Damaged;
        message = format(damaged ? kGameDamaged : kGameOpenFailed, path.c_str());
        return false;
    }
    forgetKept(path);
    const std::string damaged = format(kGameDamaged, path.c_str());
    if (!file.serializeVersion()) {
        message = damaged;
        return false;
    }
    if (file.getVersion() < kOldestGameVersion) {
        message = versionText(kGameVersion, file.getVersion());
        return false;
    }
    if (file.getVersion() > FILE_VERSION) {
        if (!gameReadsBack(file)) {
            message = damaged;
            return false;
        }
        // A newer program's slot: no save of this one goes over it.
        keep(path, newerText(file.getVersion()));
        message = versionText(kGameVersion, file.getVersion());
        return false;
    }
    ObjectManager* manager = data.getObjectManager();
    manager->clearAll();
    const auto fail = [&](const std::string& text) {
        linker.clear();
        manager->clearAll();
        message = text;
        return false;
    };
    std::uint32_t nextId = 0;
    std::string name;
    std::uint32_t floor = 0;
    if (!file.serialize(nextId) || !data.getWorld()->serialize(file) ||
        !manager->readObjects(file) || !ItemFactory::instance().serialize(file) ||
        !file.serializeString(name) || !file.serialize(floor)) {
        return fail(damaged);
    }
    if (!runSerializer(script_callback::SerializeGame, file))
        return fail(format(kScriptLoadFailed, path.c_str()));
    file.close();
    std::string floorMessage;
    const std::string floorFile =
        committed(floorPath(name, static_cast<std::int32_t>(floor)), &unread);
    if (unread) return fail(format(kGameOpenFailed, SlotCommit::recordPath(folder()).c_str()));
    if (readFloor(floorFile, name, static_cast<std::int32_t>(floor), floorMessage) < 0)
        return fail(floorMessage);
    resolveLinks();
    ObjectBase::SetNextId(nextId);
    return true;
}

bool SaveData::saveDungeon(std::int32_t level) const {
    GameData& data = game();
    if (!recover()) {
        showError(format(kFloorOpenFailed, SlotCommit::recordPath(folder()).c_str()));
        return false;
    }
    if (!createDirectory(true)) return false;
    removeUnkeepObject(level);
    data.getObjectManager()->exeRemove();
    const ObjectBase::FrozenWorld frozen;
    std::string refused;
    const std::string path =
        floorPath(data.getDungeon()->getTag(), data.getDungeon()->getLevel(), &refused);
    if (path.empty()) {
        showError(refused);
        return false;
    }
    if (stopsGameSave(path)) return false;
    VersionFile file(path, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) {
        showError(format(kFloorOpenFailed, path.c_str()));
        return false;
    }
    if (!startWrite(file) || !writeFloorBody(file)) {
        file.discard();
        return false;
    }
    return file.close();
}

std::int32_t SaveData::loadDungeon(std::int32_t level, std::string_view name,
                                   std::int64_t floor) const {
    removeUnkeepObject(level);
    ObjectManager* manager = game().getObjectManager();
    manager->clearExceptKeep();
    ObjectLinker::instance().clear();
    recover();
    const std::set<ObjectBase*> before = currentObjects();
    std::string message;
    bool unread = false;
    const std::string path = committed(floorPath(name, floor, &message), &unread);
    if (unread) message = format(kFloorOpenFailed, SlotCommit::recordPath(folder()).c_str());
    const std::int32_t passed = path.empty() || unread ? -1 : readFloor(path, name, floor, message);
    if (passed < 0) {
        undoRead(before);
        showError(message);
        return -1;
    }
    resolveLinks();
    return passed;
}

bool SaveData::existDungeon(std::string_view name, std::int64_t floor) const {
    recover();
    bool unread = false;
    const std::string path = committed(floorPath(name, floor), &unread);
    // While the commit record cannot be read the floor is there all the
    // same: nothing new is made in its place.
    return !path.empty() && (unread || qel::File::exists(path));
}

bool SaveData::removeDungeon(std::string_view name, std::int64_t floor) const {
    recover();
    const std::string path = floorPath(name, floor);
    if (path.empty() || stopsSave(path, {})) return false;
    // A staged copy the record still counts would take the floor's place
    // once the commit is finished: it goes too, after the old floor, so a
    // stop between the two leaves the floor the record counts.
    bool unread = false;
    const std::string staged = committed(path, &unread);
    if (unread) return false;
    if (staged == path) return qel::File::remove(path);
    qel::File::remove(path);
    return qel::File::remove(staged);
}

bool SaveData::saveCharacter(ObjectChara* chara) const {
    if (!chara) return false;
    if (!recover()) {
        showError(format(kCharaOpenFailed, SlotCommit::recordPath(folder()).c_str()));
        return false;
    }
    if (!createDirectory(true)) return false;
    ObjectManager* manager = game().getObjectManager();
    manager->exeRemove();
    const ObjectBase::FrozenWorld frozen;
    for (ObjectBase* object : objectsOf(manager->getLinkAllRoot())) object->setKeep(false);
    markChara(chara);
    const std::string path = charaPath(chara->getId());
    if (stopsGameSave(path)) return false;
    VersionFile file(path, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) {
        showError(format(kCharaOpenFailed, path.c_str()));
        return false;
    }
    if (!startWrite(file) || !manager->writeObjects(file, true)) {
        file.discard();
        return false;
    }
    return file.close();
}

ObjectChara* SaveData::loadCharacter(std::uint32_t id) const {
    recover();
    ObjectLinker& linker = ObjectLinker::instance();
    linker.clear();
    const std::string path = charaPath(id);
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    const auto damaged = [&] {
        showError(format(kCharaDamaged, path.c_str()));
        return nullptr;
    };
    if (!file.isOpen()) {
        // A missing file is no failure: the scripts ask for characters
        // that may never have been stored.
        switch (judgeUnopened(file, path)) {
            case Unopened::Missing:
                break;
            case Unopened::Damaged:
                return damaged();
            case Unopened::Unread:
                showError(format(kCharaOpenFailed, path.c_str()));
                break;
        }
        return nullptr;
    }
    forgetKept(path);
    if (!file.serializeVersion()) return damaged();
    if (file.getVersion() > FILE_VERSION) {
        if (!characterReadsBack(file)) return damaged();
        keep(path, newerText(file.getVersion()));
        showError(versionText(kCharaVersion, file.getVersion()));
        return nullptr;
    }
    ObjectManager* manager = game().getObjectManager();
    const std::set<ObjectBase*> before = currentObjects();
    if (!manager->readObjects(file)) {
        undoRead(before);
        return damaged();
    }
    // The character the file was read for, among what it added; looked up
    // again after the relinking, which may run scripts that delete it.
    const auto readCharacter = [&]() -> ObjectChara* {
        for (ObjectBase* object : objectsOf(manager->getLinkAllRoot())) {
            if (before.count(object) == 0 && object->getId() == id) {
                if (auto* chara = dynamic_cast<ObjectChara*>(object)) return chara;
            }
        }
        return nullptr;
    };
    // A file without it is refused before anything it read is linked to
    // the world, and leaves nothing there.
    if (!readCharacter()) {
        undoRead(before);
        return nullptr;
    }
    resolveLinks();
    return readCharacter();
}

bool SaveData::removeCharacter(std::uint32_t id) const {
    recover();
    return !stopsSave(charaPath(id), {}) && qel::File::remove(charaPath(id));
}

bool SaveData::removeData() const {
    if (qel::File::kind(folder()) == qel::FileKind::None) return true;
    if (foreignFolder(id_)) return false;
    // A slot whose save this run could not read, or a newer version's, is
    // not deleted (no adventure of this run ended in it).
    if (stopsSave(folder() + "/" + kPlayerFile, {})) return false;
    recover();
    // The player file first: a removal cut off half way leaves no committed
    // save behind for the slot list to find again.
    for (const char* first : {kPlayerFile, kRetiredFile}) {
        const std::string path = folder() + "/" + first;
        if (qel::File::exists(path) && !qel::File::remove(path)) return false;
    }
    std::vector<std::string> files;
    if (!qel::File::listFiles(folder(), files)) return false;
    bool ok = true;
    for (const std::string& path : files) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // Only plain files of the program's own names: what anybody else
        // put here stays, and so does the folder.
        if (ownFileName(name) && qel::File::kind(path) == qel::FileKind::File)
            ok = qel::File::remove(path) && ok;
    }
    return qel::File::removeFolder(folder()) && ok;
}

bool SaveData::leftAsItIs() const {
    const std::string player = folder() + "/" + kPlayerFile;
    if (!keptWhy(player)) return false;
    bool unread = false;
    const std::string path = committed(player, &unread);
    if (unread) return true;
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) return judgeUnopened(file, path) == Unopened::Unread;
    // Read whole: a newer version's only when it reads back so.
    forgetKept(path);
    if (!file.serializeVersion() || file.getVersion() <= FILE_VERSION || !gameReadsBack(file))
        return false;
    keep(path, newerText(file.getVersion()));
    return true;
}

bool SaveData::appendLog(std::string_view text) const {
    const std::string path = getLogPath();
    qel::File file;
    const bool opened = (qel::File::exists(path) ||
                         (qel::File::makeFolder(kRoot) && qel::File::makeFolder(folder()))) &&
                        file.open(path, qel::File::MODE_APPEND);
    if (opened && file.write(text.data(), text.size()) && file.close()) {
        g_logTold = false;
        return true;
    }
    // Every message comes here: the player hears of a log that cannot be
    // written once, not at every line it loses (until one is written again).
    qel::logMessage("save: %s could not be written; the line is not kept there", path.c_str());
    if (!std::exchange(g_logTold, true)) showError(format(kLogOpenFailed, path.c_str()));
    return false;
}

bool SaveData::saveGlobal() {
    const std::string path = globalPath();
    if (!qel::File::makeFolder(kRoot)) {
        showError(kFolderFailed);
        return false;
    }
    // A record (staged or in place, or the ended slots' marker) this run
    // could not read, or a newer version's, is never written over, moved
    // aside or finished: the player is told the record cannot be saved.
    for (const std::string& kept : {path, recordMarkerPath()}) {
        if (stopsSave(kept, format(kGlobalKept, path.c_str()))) return false;
    }
    // A record commit cut off before is finished or cleared first.
    if (std::string blocked; !finishRecord(&blocked)) {
        showError(blocked.empty() ? std::string(kGlobalOpenFailed)
                                  : format(kGlobalBlocked, blocked.c_str()));
        return false;
    }
    // A failure names the file when something other than a plain file
    // stands at one of the record's names.
    const auto refused = [](const std::string& file) {
        showError(refusedName(file, {}).empty() ? std::string(kGlobalOpenFailed)
                                                : format(kGlobalBlocked, file.c_str()));
        return false;
    };
    SaveFileList& list = *game().getSaveFileList();
    // The slots whose adventure ended since the last record: their saves
    // count until the record without them is in place. A folder holding no
    // save has nothing that could be found again: it goes once the record
    // is written, and the marker need not name it.
    std::vector<std::int32_t> ended, unsaved;
    for (const std::int32_t id : g_retired) {
        const SaveData slot(id);
        if (list.hasId(id) || qel::File::kind(slot.folder()) != qel::FileKind::Folder) continue;
        // A slot this run may not delete is not ended: the marker would
        // have it deleted at the next start (by any version, a newer
        // program's slot too) and stop every record until then. It leaves
        // the list; its save stays as it is and is found again at a start.
        if (slot.leftAsItIs()) {
            qel::logMessage(
                "save: %s left the slot list, but its save is left as it is; a start lists it "
                "again",
                slot.folder().c_str());
            continue;
        }
        (holdsSave(id) ? ended : unsaved).push_back(id);
    }
    // A marker names at most kMostEnded slots (a start refuses a longer one
    // as a stranger's, which would stop every record after): the record is
    // not saved, and the ended adventures stay playable, as after any
    // record that could not be written.
    if (ended.size() > kMostEnded) {
        qel::logMessage(
            "save: %zu saved slots ended since the last record, more than the %zu one record "
            "may end; %s is not saved",
            ended.size(), kMostEnded, path.c_str());
        showError(format(kGlobalKept, path.c_str()));
        return false;
    }
    if (g_globalBad && qel::File::exists(path)) {
        // The record that could not be read is kept for whoever wants it back.
        const std::string aside = asideName(path);
        if (aside.empty() || !qel::File::rename(path, aside)) return refused(path);
    }
    g_globalBad = false;
    // Without an ended slot the record replaces the old one in one step;
    // with one it is staged, and the marker naming the ended slots is what
    // makes it count (see save_data.h).
    const std::string written = ended.empty() ? path : path + SlotCommit::kStageSuffix;
    if (!ended.empty()) {
        // A record that may not be replaced (read-only) is not renamed over.
        qel::File probe(path, qel::File::MODE_WRITE);
        if (!probe.isOpen()) return refused(path);
        probe.discard();
    }
    GameData& data = game();
    {
        VersionFile file(written, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
        if (!file.isOpen()) return refused(written);
        if (!startWrite(file) || !data.getSaveFileList()->serialize(file) ||
            !data.getRanking()->serialize(file) || !data.getWorld()->serializeAnima(file) ||
            !data.getGlobalRecord()->serialize(file)) {
            file.discard();
            showError(kGlobalOpenFailed);
            return false;
        }
        if (!runSerializer(script_callback::SerializeGlobal, file)) {
            file.discard();
            showError(kScriptGlobalSaveFailed);
            return false;
        }
        if (!file.close()) {
            showError(kGlobalOpenFailed);
            return false;
        }
    }
    if (!ended.empty()) {
        std::string text;
        for (const std::int32_t id : ended) text += format("data%02d", id) + "\n";
        text += "end\n";
        qel::File marker(recordMarkerPath(), qel::File::MODE_WRITE);
        if (!marker.isOpen() || !marker.write(text.data(), text.size()) || !marker.close()) {
            qel::File::remove(written);
            return refused(recordMarkerPath());
        }
        // From here the new record counts: a failure after this point is
        // never taken back (a stop in between would have found it in
        // force), the next access finishes it instead.
        if (!finishRecord(nullptr, true)) {
            if (qel::File::exists(written)) {
                qel::logMessage(
                    "save: %s could not be put in place yet; the saved record counts "
                    "and is put in place at the next access",
                    path.c_str());
            } else {
                qel::logMessage(
                    "save: the files of an ended slot could not all be deleted; the slot "
                    "stays ended and they go at the next access");
            }
        }
    }
    // The record on the disc is the list in memory now.
    g_retired.clear();
    for (const std::int32_t id : unsaved) SaveData(id).removeData();
    return true;
}

std::string SaveData::recordMarkerPath() {
    return format("%s/%s", kRoot, kEndedFile);
}

bool SaveData::finishRecord(std::string* blocked, bool justWritten) {
    g_pendingEnded.clear();
    const std::string marker = recordMarkerPath();
    const std::string staged = globalPath() + SlotCommit::kStageSuffix;
    const qel::FileKind kind = qel::File::kind(marker);
    if (kind == qel::FileKind::None) {
        forgetKept(marker);
        // Without a marker a staged record never counted.
        if (qel::File::kind(staged) == qel::FileKind::File) qel::File::remove(staged);
        return true;
    }
    std::vector<std::int32_t> ids;
    bool whole = false;
    if (kind == qel::FileKind::File) {
        qel::File in(marker, qel::File::MODE_READ);
        if (!in.isOpen() && judgeUnopened(in, marker) == Unopened::Unread) {
            // Which slots it ended cannot be told: nothing of the commit is
            // finished or undone, and nothing is saved over it (kept).
            if (blocked) *blocked = marker;
            return false;
        }
        std::string line;
        while (in.isOpen() && in.getSize() <= kLargestMarker && ids.size() <= kMostEnded &&
               in.readUntil('\n', line)) {
            if (line == "end") {
                whole = true;
                break;
            }
            const std::int32_t id = slotIdOf(line);
            if (id <= 0) break;
            ids.push_back(id);
        }
    }
    if (!whole || ids.size() > kMostEnded) {
        // Not one the program wrote (a marker is replaced whole): it is
        // left alone and stops every record, saying so.
        qel::logMessage(
            "save: %s is not a list of ended slots the program wrote; it is left "
            "alone and no global record is saved until it is gone",
            marker.c_str());
        if (blocked) *blocked = marker;
        return false;
    }
    // The staged record counts: it is put in place (or, while it cannot be,
    // it is the one read).
    const bool inPlace = !qel::File::exists(staged) || qel::File::rename(staged, globalPath());
    const std::string record = inPlace ? globalPath() : staged;
    // A slot is ended only when the record in place no longer lists it: a
    // marker left from another time, or put back beside another record,
    // deletes no slot the record names.
    std::set<std::int32_t> listed;
    const SaveFileList& list = *game().getSaveFileList();
    for (std::int32_t i = 0; justWritten && i < list.getDataNum(); ++i)
        listed.insert(list.getEntry(i)->id);
    switch (justWritten ? Listing::Read : readSlotList(record, listed)) {
        case Listing::Read:
            break;
        case Listing::Unread:
            // Whether its slots ended cannot be told: none is listed again
            // or given to a new adventure, and nothing is finished.
            g_pendingEnded.insert(ids.begin(), ids.end());
            return false;
        case Listing::Missing:
        case Listing::Damaged:
            // No record says they ended: they are adventures again, found
            // by their saves, and the marker goes.
            qel::logMessage(
                "save: %s names ended slots, but %s cannot tell which it no longer lists; "
                "none is deleted",
                marker.c_str(), record.c_str());
            return inPlace && qel::File::remove(marker);
    }
    std::set<std::int32_t> ended;
    for (const std::int32_t id : ids) {
        if (listed.count(id) != 0) {
            qel::logMessage("save: %s names data%02d, which %s still lists; it is kept",
                            marker.c_str(), id, record.c_str());
        } else if (qel::File::kind(SaveData(id).folder()) != qel::FileKind::None) {
            ended.insert(id);
        }
    }
    if (!inPlace) {
        // The staged record counts all the same: it is the one read, and
        // the ended slots stay out of the list until it is in place.
        g_pendingEnded = ended;
        return false;
    }
    // The record no longer names the ended slots: their files go, the
    // player file first.
    bool gone = true;
    for (const std::int32_t id : ended) {
        SaveData(id).removeData();
        gone = gone && !holdsSave(id);
    }
    // While a save of one of them is still there, the marker stays: without
    // it that save would be found again beside its ranking entry. Until it
    // goes, the slots stay ended (no load lists them again).
    if (gone && qel::File::remove(marker)) return true;
    g_pendingEnded = ended;
    return false;
}

bool SaveData::loadGlobal() {
    if (std::string blocked; !finishRecord(&blocked) && !blocked.empty())
        showError(format(kGlobalBlocked, blocked.c_str()));
    const bool loaded = readGlobal();
    tidySlots();
    return loaded;
}

void SaveData::tidySlots() {
    SaveFileList& list = *game().getSaveFileList();
    // A player file set aside by an older program's adventure end is a save
    // again: without a marker nothing tells whether the record that ended
    // it was ever written.
    std::vector<std::string> paths;
    qel::File::listFiles(kRoot, paths);
    for (const std::string& path : paths) {
        const std::int32_t id = slotIdOf(path.substr(path.find_last_of('/') + 1));
        if (id <= 0 || qel::File::kind(path) != qel::FileKind::Folder) continue;
        const std::string player = path + "/" + kPlayerFile;
        const std::string retired = path + "/" + kRetiredFile;
        if (qel::File::exists(retired) && !qel::File::exists(player))
            qel::File::rename(retired, player);
    }
    for (const std::int32_t id : list.dropUnsaved())
        qel::logMessage("save: the slot list named %s/data%02d, which holds no save; dropped",
                        kRoot, id);
    // The record may be missing, damaged or older than a slot's first save
    // (cut off between the two): a committed save is never left unnamed.
    // But while the ended slots' marker cannot be read, a save the record
    // does not list may be an ended adventure's: none is listed again.
    if (keptWhy(recordMarkerPath())) {
        qel::logMessage(
            "save: %s cannot be read; no slot the record does not list is listed again in "
            "this run",
            recordMarkerPath().c_str());
    } else {
        listSavedSlots();
    }
    // What is left of an adventure that never saved.
    for (const std::string& path : paths) {
        const std::int32_t id = slotIdOf(path.substr(path.find_last_of('/') + 1));
        // The running adventure's folder may hold no save yet (a script can
        // read the record again at any time).
        if (id <= 0 || static_cast<std::uint32_t>(id) == CURRENT_PLAYER_ID || list.hasId(id) ||
            qel::File::kind(path) != qel::FileKind::Folder || holdsSave(id))
            continue;
        if (SaveData(id).removeData()) {
            qel::logMessage("save: %s held no save and no listed slot; removed", path.c_str());
        }
    }
}

bool SaveData::readGlobal() {
    // While the ended slots' marker stands its staged record counts.
    const std::string staged = globalPath() + SlotCommit::kStageSuffix;
    const bool stagedCounts = !g_pendingEnded.empty() || keptWhy(recordMarkerPath()) != nullptr;
    const std::string path = stagedCounts && qel::File::exists(staged) ? staged : globalPath();
    if (!qel::File::exists(path)) {
        forgetKept(path);
        return true;
    }
    GameData& data = game();
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    // Bytes that do not read back: the file is kept aside at the next save.
    const auto damaged = [&path](const char* pattern) {
        g_globalBad = true;
        showError(format(pattern, path.c_str()));
        return false;
    };
    if (!file.isOpen()) {
        switch (judgeUnopened(file, path)) {
            case Unopened::Missing:
                return true;
            case Unopened::Damaged:
                return damaged(kGlobalDamaged);
            case Unopened::Unread:
                showError(format(kGlobalBlocked, path.c_str()));
                return false;
        }
    }
    forgetKept(path);
    if (!file.serializeVersion()) return damaged(kGlobalDamaged);
    if (file.getVersion() > FILE_VERSION) {
        if (!recordReadsBack(file)) return damaged(kGlobalDamaged);
        // A newer program's record: read by none of this one, written over
        // by none.
        keep(path, newerText(file.getVersion()));
        showError(versionText(kGlobalVersion, file.getVersion()));
        return false;
    }
    if (!data.getSaveFileList()->serialize(file) || !data.getRanking()->serialize(file) ||
        !data.getWorld()->serializeAnima(file) || !data.getGlobalRecord()->serialize(file)) {
        return damaged(kGlobalDamaged);
    }
    if (!runSerializer(script_callback::SerializeGlobal, file))
        return damaged(kScriptGlobalLoadFailed);
    return true;
}

bool SaveData::foreignFolder(std::int32_t id) {
    const SaveData slot(id);
    const qel::FileKind kind = qel::File::kind(slot.folder());
    if (kind == qel::FileKind::None) return false;
    std::vector<std::string> names;
    // A folder the program cannot open (no permission) could be neither
    // emptied for a new adventure nor saved into.
    if (kind == qel::FileKind::Folder && qel::File::listFiles(slot.folder(), names)) return false;
    if (g_reportedForeign.insert(id).second)
        qel::logMessage(kind == qel::FileKind::Folder
                            ? "save: %s cannot be opened; it is left alone and no adventure "
                              "takes its number"
                            : "save: %s is not a folder (a link or another kind of file); it is "
                              "left alone and no adventure takes its number",
                        slot.folder().c_str());
    return true;
}

void SaveData::retire(std::int32_t id) {
    g_retired.insert(id);
}

bool SaveData::holdsSave(std::int32_t id) {
    const SaveData slot(id);
    if (qel::File::kind(slot.folder()) != qel::FileKind::Folder) return false;
    // A recorded commit that cannot be finished yet is a save all the same.
    slot.recover();
    return qel::File::exists(slot.folder() + "/" + kPlayerFile) ||
           qel::File::exists(slot.folder() + "/" + SlotCommit::kRecordName);
}

std::vector<std::int32_t> SaveData::savedSlots() {
    std::vector<std::string> paths;
    qel::File::listFiles(kRoot, paths);
    std::vector<std::int32_t> ids;
    for (const std::string& path : paths) {
        const std::int32_t id = slotIdOf(path.substr(path.find_last_of('/') + 1));
        if (id > 0 && !pendingEnded(id) && !foreignFolder(id) && holdsSave(id)) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void SaveData::listSavedSlots() {
    SaveFileList& list = *game().getSaveFileList();
    const std::vector<std::int32_t> ids = savedSlots();
    // Put first, the lowest id first.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const std::string name = format("data%02d", *it);
        if (list.adoptData(*it, name))
            qel::logMessage("save: %s/%s holds a save the slot list did not name; listed again",
                            kRoot, name.c_str());
    }
}

void SaveData::appendActiveLog(std::string_view text) {
    if (CURRENT_PLAYER_ID != 0)
        SaveData(static_cast<std::int32_t>(CURRENT_PLAYER_ID)).appendLog(text);
}

void SaveData::startRun() {
    g_kept.clear();
    g_globalBad = false;
    g_logTold = false;
}

void SaveData::installHooks() {
    // A retired slot's save counts until a record without the slot is
    // written: the record on the disc may still list it (its writing failed),
    // so a new adventure taking its number would delete a listed save. And
    // while the ended slots' marker names a slot, the marker's finishing
    // empties its folder: a new adventure there would lose its saves.
    SaveFileList::setSlotFolders({[](std::int32_t id) { return SaveData(id).removeData(); },
                                  [](std::int32_t id) {
                                      return g_retired.count(id) > 0 || pendingEnded(id) ||
                                             SaveData::holdsSave(id);
                                  },
                                  &SaveData::foreignFolder, &SaveData::retire});
    TaskMessageLog::setFileWriter(&appendActiveLog);
}

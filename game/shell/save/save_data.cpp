#include "game/shell/save/save_data.h"

#include <set>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/memory_allocator.h"
#include "engine/core/object_operation.h"
#include "engine/file/file.h"
#include "game/shell/save/keep_marks.h"
#include "game/shell/save/live_objects.h"
#include "game/shell/save/load_links.h"
#include "game/shell/save/save_files.h"
#include "game/shell/save/save_record.h"
#include "game/shell/save/save_run.h"
#include "game/shell/save/save_slot.h"
#include "game/shell/save/slot_commit.h"
#include "game/shell/save/version_read_back.h"
#include "game/shell/settings.h"
#include "game/shell/task_field.h"
#include "game/shell/ui/task_message_log.h"
#include "game/world/common/script_callbacks.h"
#include "game/world/common/version_file.h"
#include "game/world/game_data.h"
#include "game/world/item_factory.h"
#include "game/world/object_chara.h"
#include "game/world/object_item.h"
#include "game/world/object_npc.h"
#include "game/world/objects/object_linker.h"
#include "game/world/objects/saved_ids.h"
#include "game/world/save_file_list.h"
#include "game/world/world.h"

using save_files::format;
using save_files::kPlayerFile;
using save_files::newerText;
using save_files::openFailed;
using save_files::refusedName;
using save_files::runSerializer;
using save_files::showError;
using save_files::startWrite;
using save_files::versionText;
using save_files::writeFailed;

namespace {

// The save tree is closed from the first use of any save on.
[[maybe_unused]] const bool g_treeClosed =
    (qel::File::closeTree(save_files::kRoot, save_files::kLargestFile), true);

// What this run knows of the save tree: the one object of it, handed to the
// rooms below (startRun puts a fresh one in its place).
SaveRun& run() {
    static SaveRun current;
    return current;
}

GameData& game() {
    return GameData::instance();
}

// A load reads the saved world while the one it replaces waits, deleted,
// for the end of the call that asked for the load (a frame of it may still
// hold one of its objects): from the load's start until every deletion
// waiting then has run, the world's pool serves two budgets. So any world a
// save wrote reads in play as at the start, where nothing waits.
class SecondWorldBudget {
public:
    SecondWorldBudget() { pool().openSecondBudget(); }
    ~SecondWorldBudget() {
        // Queued after the deletions the load asked for: closed as the
        // outermost operation ends, or now outside every one.
        qel::ObjectOperation::deleteWhenIdle(&pool(), [](void* world) {
            static_cast<qel::MemoryAllocatorBase*>(world)->closeSecondBudget();
        });
    }
    SecondWorldBudget(const SecondWorldBudget&) = delete;
    SecondWorldBudget& operator=(const SecondWorldBudget&) = delete;

private:
    static qel::MemoryAllocatorBase& pool() {
        return qel::MemoryAllocator<qel::Pool::World>::instance();
    }
};

// Why a dungeon's name cannot name its floor file, for the player: the
// character that keeps it out and the name with its control characters
// spelled as codes. Empty when it can.
std::string floorNameError(std::string_view name) {
    const std::string fault = SlotCommit::nameFault(name);
    if (fault.empty()) return {};
    const std::string shown = SlotCommit::spelled(name);
    return format(SaveData::kFloorNameRefused, fault.c_str(), shown.c_str());
}

// The floor file's own name, without its folder.
std::string floorFileName(std::string_view name, std::int64_t floor) {
    return format("%.*s%03d.dat", static_cast<int>(name.size()), name.data(),
                  static_cast<int>(floor));
}

// Why the floor file of dungeon `name` on floor `floor` cannot be saved for
// its length (a file name the file system would refuse once staged and
// written through its temporary): the name's length and the most it may
// have on that floor. Empty when it can.
std::string floorLengthError(std::string_view name, std::int64_t floor) {
    const std::size_t file = floorFileName(name, floor).size();
    if (file <= SlotCommit::kLongestName) return {};
    const std::size_t most = SlotCommit::kLongestName - (file - name.size());
    const std::string shown = SlotCommit::spelled(name);
    return format(SaveData::kFloorNameTooLong, name.size(), most, shown.c_str());
}

// Where a slot's commit stopped, for the player: the file it stopped at
// (the commit record, the player file or a floor file, in the words of its
// own kind), with the write's text when a write failed there, else the
// open's, and why.
std::string stopText(const SlotCommit::Stop& stop) {
    const bool floor = !stop.path.ends_with(std::string("/") + kPlayerFile) &&
                       !stop.path.ends_with(std::string("/") + SlotCommit::kRecordName);
    if (stop.write != qel::WriteFailure::None)
        return writeFailed(floor ? SaveData::kFloorWriteFailed : SaveData::kGameWriteFailed,
                           stop.path, stop.write);
    return save_files::readFailed(floor ? SaveData::kFloorOpenFailed : SaveData::kGameOpenFailed,
                                  stop.path, stop.read);
}

// Whether the save folder went away under the running program (the held
// folder deleted, or moved to another disc): asked of the folder itself,
// which then takes nothing (one merely missing is made, as a save makes
// it).
bool saveFolderGone() {
    qel::WriteFailure failure = qel::WriteFailure::None;
    return !qel::File::makeFolder(save_files::kRoot, &failure) &&
           failure == qel::WriteFailure::Gone;
}

// The floor file's sections after the version.
bool writeFloorBody(VersionFile& file) {
    GameData& data = game();
    std::uint32_t turn = static_cast<std::uint32_t>(data.getWorld()->getTurn());
    return file.serialize(turn) && data.getDungeon()->serialize(file) &&
           data.getFieldView()->serialize(file) &&
           data.getObjectManager()->writeObjects(file, false);
}

// A slot file that could not be read, named at its load (`text`): the
// first load or save of the run that meets the cause tells the player, the
// later ones only the log.
void showUnread(const std::string& path, const std::string& text) {
    if (run().tellKept(path)) {
        showError(text);
        return;
    }
    const std::string* why = run().keptWhy(path);
    qel::logMessage("save: %s %s; the player was told once in this run", path.c_str(),
                    why ? why->c_str() : "could not be read");
}

// A refused save of a slot file says so naming it.
bool stopsGameSave(const std::string& path) {
    return save_files::stopsSave(run(), path, format(SaveData::kGameKept, path.c_str()));
}

// Whether a commit may put a new file in `path`'s place. A plain file
// there that may not be written (the player made it read-only) is judged
// as the record's is: the save is refused naming it and why (`pattern`),
// never renamed over.
bool mayReplace(const char* pattern, const std::string& path) {
    if (qel::File::kind(path) != qel::FileKind::File) return true;
    qel::File probe(path, qel::File::MODE_WRITE);
    if (!probe.isOpen()) {
        showError(openFailed(pattern, path, probe.writeFailure()));
        return false;
    }
    probe.discard();
    return true;
}

}  // namespace

bool SaveData::refusedAsUnread() const {
    if (!run().worldUnread()) return false;
    qel::logMessage(
        "save: %s is not saved: the world is what a failed load left, no adventure's state",
        folder().c_str());
    return true;
}

bool SaveData::refusedAsEnded() const {
    if (!run().leftList(id_) || game().getSaveFileList()->hasId(id_)) return false;
    qel::logMessage("save: %s is not saved: its adventure ended in this run (out of the slot list)",
                    folder().c_str());
    return true;
}

bool SaveData::worldUnread() {
    return run().worldUnread();
}

void SaveData::newAdventure() {
    run().setWorldUnread(false);
}

SaveSlot SaveData::slot() const {
    return SaveSlot(run(), id_);
}

std::string SaveData::folder() const {
    return save_files::slotFolder(id_);
}

std::string SaveData::logPath(std::int64_t id) {
    return save_files::logPath(id);
}

std::string SaveData::globalPath() {
    return save_files::globalPath();
}

std::string SaveData::floorNameRefusal(std::string_view name, std::int64_t floor) {
    if (std::string refused = floorNameError(name); !refused.empty()) return refused;
    return floorLengthError(name, floor);
}

std::string SaveData::floorPath(std::string_view name, std::int64_t floor,
                                std::string* error) const {
    if (const std::string refused = floorNameError(name); !refused.empty()) {
        if (error) *error = refused;
        return {};
    }
    return folder() + "/" + floorFileName(name, floor);
}

std::string SaveData::charaPath(std::uint32_t id) const {
    return format("%s/chara%08u.dat", folder().c_str(), id);
}

bool SaveData::createDirectory(bool withSlot) const {
    qel::WriteFailure failure = qel::WriteFailure::None;
    if (!qel::File::makeFolder(kRoot, &failure)) {
        save_files::folderFailed(run(), kRoot, failure);
        return false;
    }
    if (withSlot && !qel::File::makeFolder(folder(), &failure)) {
        save_files::folderFailed(run(), folder(), failure);
        return false;
    }
    run().folderMade();
    return true;
}

void SaveData::removeUnkeepObject(std::int32_t level) {
    KeepMarks::markLevel(level);
}

bool SaveData::saveGame(std::int32_t level) const {
    GameData& data = game();
    const std::string name = data.getDungeon()->getTag();
    const std::int32_t floor = data.getDungeon()->getLevel();
    const std::string floorFile = gameSaveFloor(name, floor);
    if (floorFile.empty()) return false;
    removeUnkeepObject(level);
    data.getObjectManager()->exeRemove();
    // Nothing the scripts ask to delete goes while the files are written.
    const ObjectBase::FrozenWorld frozen;

    SlotCommit commit(folder());
    VersionFile player(commit.stagePath(kPlayerFile), qel::File::MODE_WRITE_SCRAMBLED,
                       qel::FILE_KEY);
    if (!writePlayer(player, commit, name, floor)) return false;
    const std::string floorName = floorFile.substr(folder().size() + 1);
    VersionFile dungeon(commit.stagePath(floorName), qel::File::MODE_WRITE_SCRAMBLED,
                        qel::FILE_KEY);
    if (!writeFloor(dungeon, commit, floorFile)) {
        player.discard();
        return false;
    }
    return commitPair(commit, player, dungeon, floorFile);
}

std::string SaveData::gameSaveFloor(const std::string& name, std::int32_t floor) const {
    if (refusedAsUnread() || refusedAsEnded()) return {};
    if (FILE_VERSION < kOldestGameVersion) {
        showError(format(kCannotSave, FILE_VERSION * 0.01));
        return {};
    }
    if (SlotCommit::Stop stop; !slot().recover(&stop)) {
        showError(stopText(stop));
        return {};
    }
    if (!createDirectory(true)) return {};
    if (const std::string refused = floorNameRefusal(name, floor); !refused.empty()) {
        showError(refused);
        return {};
    }
    const std::string floorFile = floorPath(name, floor);
    if (stopsGameSave(folder() + "/" + kPlayerFile) || stopsGameSave(floorFile)) return {};
    if (!mayReplace(kGameOpenFailed, folder() + "/" + kPlayerFile) ||
        !mayReplace(kFloorOpenFailed, floorFile))
        return {};
    return floorFile;
}

bool SaveData::writePlayer(VersionFile& player, const SlotCommit& commit, const std::string& name,
                           std::int32_t floor) const {
    if (!player.isOpen()) {
        showError(
            openFailed(kGameOpenFailed,
                       refusedName(commit.stagePath(kPlayerFile), folder() + "/" + kPlayerFile),
                       player.writeFailure()));
        return false;
    }
    GameData& data = game();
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
    if (!runSerializer(run(), script_callback::SerializeGame, player)) {
        player.discard();
        showError(kScriptSaveFailed);
        return false;
    }
    return true;
}

bool SaveData::writeFloor(VersionFile& dungeon, const SlotCommit& commit,
                          const std::string& floorFile) const {
    if (!dungeon.isOpen()) {
        const std::string floorName = floorFile.substr(folder().size() + 1);
        showError(openFailed(kFloorOpenFailed, refusedName(commit.stagePath(floorName), floorFile),
                             dungeon.writeFailure()));
        return false;
    }
    if (!startWrite(dungeon) || !writeFloorBody(dungeon)) {
        dungeon.discard();
        return false;
    }
    return true;
}

bool SaveData::commitPair(SlotCommit& commit, VersionFile& player, VersionFile& dungeon,
                          const std::string& floorFile) const {
    // Both files are whole in memory; now they go to the disc as a group.
    if (!player.close()) {
        dungeon.discard();
        showError(
            writeFailed(kGameWriteFailed, folder() + "/" + kPlayerFile, player.writeFailure()));
        return false;
    }
    commit.staged(kPlayerFile);
    if (!dungeon.close()) {
        showError(writeFailed(kFloorWriteFailed, floorFile, dungeon.writeFailure()));
        return false;
    }
    commit.staged(floorFile.substr(folder().size() + 1));
    if (!commit.commit()) {
        // The commit record not written: the old pair stays, and the record
        // is named with why; else the file where the commit stopped once
        // the record counted (the next access finishes it), with why.
        if (commit.failure() != qel::WriteFailure::None)
            showError(
                writeFailed(kGameWriteFailed, SlotCommit::recordPath(folder()), commit.failure()));
        else if (!commit.stop().path.empty())
            showError(stopText(commit.stop()));
        else
            showError(format(kGameOpenFailed, (folder() + "/" + kPlayerFile).c_str()));
        return false;
    }
    return true;
}

std::int32_t SaveData::readFloor(const std::string& path, std::string_view name, std::int64_t floor,
                                 std::string& message, bool* unread) const {
    GameData& data = game();
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (path.empty() || !file.isOpen()) {
        const Unopened why = path.empty() ? Unopened::Missing : run().judge(file, path);
        if (unread) *unread = why == Unopened::Unread;
        const bool damaged = why == Unopened::Damaged;
        message = damaged ? format(kFloorDamaged, path.c_str())
                          : save_files::readFailed(kFloorOpenFailed, path, file.readFailure());
        return -1;
    }
    // Read whole: whatever it holds is known now.
    run().forget(path);
    const std::string damaged = format(kFloorDamaged, path.c_str());
    if (!file.serializeVersion()) {
        message = damaged;
        return -1;
    }
    if (file.getVersion() > FILE_VERSION) {
        if (!VersionReadBack::floor(file, name, floor)) {
            message = damaged;
            return -1;
        }
        run().keep(path, newerText(file.getVersion()));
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
    SlotCommit::Stop stop;
    slot().recover(&stop);
    // A commit record that cannot be read, named with why.
    const std::string unreadRecord =
        save_files::readFailed(kGameOpenFailed, SlotCommit::recordPath(folder()), stop.read);
    bool unread = false;
    const std::string path = slot().committed(folder() + "/" + kPlayerFile, &unread);
    if (unread) {
        message = unreadRecord;
        return false;
    }
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) {
        const Unopened why = run().judge(file, path);
        // A save folder gone is the cause, not the file it held: told once
        // for the loads, the saves and the log.
        if (why == Unopened::Missing && qel::File::kind(folder()) == qel::FileKind::None &&
            saveFolderGone()) {
            message = format(save_files::kFolderGone, kRoot);
            run().tellFolderGone();
            return false;
        }
        message = why == Unopened::Damaged
                      ? format(kGameDamaged, path.c_str())
                      : save_files::readFailed(kGameOpenFailed, path, file.readFailure());
        // The continue answers with it every time; the saves it stops then
        // tell only the log.
        if (why == Unopened::Unread) run().tellKept(path);
        return false;
    }
    run().forget(path);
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
        if (!VersionReadBack::player(file)) {
            message = damaged;
            return false;
        }
        // A newer program's slot: no save of this one goes over it.
        run().keep(path, newerText(file.getVersion()));
        message = versionText(kGameVersion, file.getVersion());
        return false;
    }
    ObjectManager* manager = data.getObjectManager();
    const SecondWorldBudget room;
    manager->clearAll();
    // From here a failure leaves the world empty. An adventure in play is
    // over: no save writes the emptiness over a slot (the running one's
    // files stay as they are) until a load succeeds or a new one begins.
    const auto fail = [&](const std::string& text) {
        linker.clear();
        manager->clearAll();
        if (CURRENT_PLAYER_ID != 0) {
            run().setWorldUnread(true);
            CURRENT_PLAYER_ID = 0;
        }
        message = text;
        return false;
    };
    std::uint32_t nextId = 0;
    std::string name;
    std::uint32_t floor = 0;
    if (!file.serialize(nextId)) return fail(damaged);
    // What the load reads and what the scripts make meanwhile count on from
    // the saved counter, which passes every id read.
    ObjectBase::SetNextId(nextId);
    if (!data.getWorld()->serialize(file) || !manager->readObjects(file) ||
        !ItemFactory::instance().serialize(file) || !file.serializeString(name) ||
        !file.serialize(floor)) {
        return fail(damaged);
    }
    if (!runSerializer(run(), script_callback::SerializeGame, file))
        return fail(format(kScriptLoadFailed, path.c_str()));
    file.close();
    // A floor name no file can have was never written by a save (which
    // refuses it): the player file is damaged, not a floor file missing.
    std::string refused;
    const std::string named = floorPath(name, static_cast<std::int32_t>(floor), &refused);
    if (named.empty()) {
        qel::logMessage("save: %s names its floor so that no file can hold it: %s", path.c_str(),
                        refused.c_str());
        return fail(damaged);
    }
    std::string floorMessage;
    const std::string floorFile = slot().committed(named, &unread);
    if (unread) return fail(unreadRecord);
    bool floorUnread = false;
    if (readFloor(floorFile, name, static_cast<std::int32_t>(floor), floorMessage, &floorUnread) <
        0) {
        if (floorUnread) run().tellKept(floorFile);
        return fail(floorMessage);
    }
    LoadLinks::resolve();
    run().setWorldUnread(false);
    return true;
}

bool SaveData::saveDungeon(std::int32_t level) const {
    GameData& data = game();
    if (refusedAsUnread() || refusedAsEnded()) return false;
    if (SlotCommit::Stop stop; !slot().recover(&stop)) {
        showError(stopText(stop));
        return false;
    }
    if (!createDirectory(true)) return false;
    removeUnkeepObject(level);
    data.getObjectManager()->exeRemove();
    const ObjectBase::FrozenWorld frozen;
    const std::string& name = data.getDungeon()->getTag();
    const std::int32_t floor = data.getDungeon()->getLevel();
    if (const std::string refused = floorNameRefusal(name, floor); !refused.empty()) {
        showError(refused);
        return false;
    }
    const std::string path = floorPath(name, floor);
    if (stopsGameSave(path)) return false;
    VersionFile file(path, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) {
        showError(openFailed(kFloorOpenFailed, path, file.writeFailure()));
        return false;
    }
    if (!startWrite(file) || !writeFloorBody(file)) {
        file.discard();
        return false;
    }
    if (file.close()) return true;
    showError(writeFailed(kFloorWriteFailed, path, file.writeFailure()));
    return false;
}

std::int32_t SaveData::loadDungeon(std::int32_t level, std::string_view name,
                                   std::int64_t floor) const {
    removeUnkeepObject(level);
    ObjectManager* manager = game().getObjectManager();
    const SecondWorldBudget room;
    manager->clearExceptKeep();
    ObjectLinker::instance().clear();
    SlotCommit::Stop stop;
    slot().recover(&stop);
    const std::set<ObjectBase*> before = LiveObjects::now();
    std::string message;
    bool unread = false;
    const std::string path = slot().committed(floorPath(name, floor, &message), &unread);
    if (unread)
        message =
            save_files::readFailed(kFloorOpenFailed, SlotCommit::recordPath(folder()), stop.read);
    bool floorUnread = false;
    const std::int32_t passed =
        path.empty() || unread ? -1 : readFloor(path, name, floor, message, &floorUnread);
    if (passed < 0) {
        LiveObjects::undoRead(before);
        if (floorUnread)
            showUnread(path, message);
        else
            showError(message);
        return -1;
    }
    LoadLinks::resolve();
    return passed;
}

bool SaveData::existDungeon(std::string_view name, std::int64_t floor) const {
    slot().recover();
    bool unread = false;
    const std::string path = slot().committed(floorPath(name, floor), &unread);
    // While the commit record cannot be read the floor is there all the
    // same: nothing new is made in its place.
    return !path.empty() && (unread || qel::File::exists(path));
}

bool SaveData::removeDungeon(std::string_view name, std::int64_t floor) const {
    slot().recover();
    const std::string path = floorPath(name, floor);
    if (path.empty() || run().stopsSave(path)) return false;
    // A staged copy the record still counts would take the floor's place
    // once the commit is finished: it goes too, after the old floor, so a
    // stop between the two leaves the floor the record counts.
    bool unread = false;
    const std::string staged = slot().committed(path, &unread);
    if (unread) return false;
    if (staged == path) return qel::File::remove(path);
    qel::File::remove(path);
    return qel::File::remove(staged);
}

bool SaveData::saveCharacter(ObjectChara* chara) const {
    if (!chara) return false;
    if (SlotCommit::Stop stop; !slot().recover(&stop)) {
        showError(stopText(stop));
        return false;
    }
    if (!createDirectory(true)) return false;
    ObjectManager* manager = game().getObjectManager();
    manager->exeRemove();
    const ObjectBase::FrozenWorld frozen;
    for (ObjectBase* object : LiveObjects::of(manager->getLinkAllRoot())) object->setKeep(false);
    KeepMarks::markChara(chara);
    const std::string path = charaPath(chara->getId());
    if (stopsGameSave(path)) return false;
    VersionFile file(path, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) {
        showError(openFailed(kCharaOpenFailed, path, file.writeFailure()));
        return false;
    }
    if (!startWrite(file) || !manager->writeObjects(file, true)) {
        file.discard();
        return false;
    }
    if (file.close()) return true;
    showError(writeFailed(kCharaWriteFailed, path, file.writeFailure()));
    return false;
}

ObjectChara* SaveData::loadCharacter(std::uint32_t id) const {
    slot().recover();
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
        switch (run().judge(file, path)) {
            case Unopened::Missing:
                break;
            case Unopened::Damaged:
                return damaged();
            case Unopened::Unread:
                showUnread(path,
                           save_files::readFailed(kCharaOpenFailed, path, file.readFailure()));
                break;
        }
        return nullptr;
    }
    run().forget(path);
    if (!file.serializeVersion()) return damaged();
    if (file.getVersion() > FILE_VERSION) {
        if (!VersionReadBack::character(file)) return damaged();
        run().keep(path, newerText(file.getVersion()));
        showError(versionText(kCharaVersion, file.getVersion()));
        return nullptr;
    }
    ObjectManager* manager = game().getObjectManager();
    const std::set<ObjectBase*> before = LiveObjects::now();
    if (!manager->readObjects(file)) {
        LiveObjects::undoRead(before);
        return damaged();
    }
    // The character the file was read for, among what it added, by the id
    // it was saved under (the reader gave it another if one in the world
    // holds it); looked up again after the relinking, which may run scripts
    // that delete it.
    const auto readCharacter = [&]() -> ObjectChara* {
        for (ObjectBase* object : LiveObjects::of(manager->getLinkAllRoot())) {
            if (before.count(object) == 0 && SavedIds::savedIdOf(object->getId()) == id) {
                if (auto* chara = dynamic_cast<ObjectChara*>(object)) return chara;
            }
        }
        return nullptr;
    };
    // A file without it is refused before anything it read is linked to
    // the world, and leaves nothing there.
    if (!readCharacter()) {
        LiveObjects::undoRead(before);
        return nullptr;
    }
    LoadLinks::resolve();
    return readCharacter();
}

bool SaveData::removeCharacter(std::uint32_t id) const {
    slot().recover();
    return !run().stopsSave(charaPath(id)) && qel::File::remove(charaPath(id));
}

bool SaveData::removeData() const {
    return slot().removeData();
}

bool SaveData::leftAsItIs() const {
    return slot().leftAsItIs();
}

bool SaveData::appendLog(std::string_view text) const {
    const std::string path = getLogPath();
    qel::File file;
    qel::WriteFailure failure = qel::WriteFailure::None;
    const bool opened = (qel::File::exists(path) || (qel::File::makeFolder(kRoot, &failure) &&
                                                     qel::File::makeFolder(folder(), &failure))) &&
                        file.open(path, qel::File::MODE_APPEND);
    if (opened && file.write(text.data(), text.size()) && file.close()) {
        run().logWritten();
        return true;
    }
    if (failure == qel::WriteFailure::None) failure = file.writeFailure();
    // Every message comes here: the player hears of a log that cannot be
    // written once, not at every line it loses (until one is written again).
    qel::logMessage("save: %s could not be written (%s); the line is not kept there", path.c_str(),
                    qel::File::failureText(failure));
    // The save folder gone is one cause for the log and the saves: told
    // once, by whichever meets it first.
    if (failure == qel::WriteFailure::Gone) {
        if (run().tellFolderGone()) showError(format(save_files::kFolderGone, kRoot));
        return false;
    }
    if (run().tellLogFailure()) showError(writeFailed(kLogWriteFailed, path, failure));
    return false;
}

bool SaveData::saveGlobal() {
    return SaveRecord::save(run());
}

bool SaveData::loadGlobal() {
    return SaveRecord::load(run());
}

bool SaveData::folderGone() {
    return run().folderGone();
}

bool SaveData::foreignFolder(std::int32_t id) {
    return SaveSlot(run(), id).foreign();
}

void SaveData::retire(std::int32_t id) {
    run().retire(id);
}

bool SaveData::holdsSave(std::int32_t id) {
    return SaveSlot(run(), id).holdsSave();
}

std::vector<std::int32_t> SaveData::savedSlots() {
    return SaveSlot::savedSlots(run());
}

void SaveData::appendActiveLog(std::string_view text) {
    if (CURRENT_PLAYER_ID != 0)
        SaveData(static_cast<std::int32_t>(CURRENT_PLAYER_ID)).appendLog(text);
}

void SaveData::startRun() {
    run() = SaveRun();
}

void SaveData::installHooks() {
    // A retired slot's save counts until a record without the slot is
    // written: the record on the disc may still list it (its writing failed),
    // so a new adventure taking its number would delete a listed save. And
    // while the ended slots' marker names a slot, the marker's finishing
    // empties its folder: a new adventure there would lose its saves.
    SaveFileList::setSlotFolders({[](std::int32_t id) { return SaveData(id).removeData(); },
                                  [](std::int32_t id) {
                                      return run().retired(id) || run().endPending(id) ||
                                             SaveData::holdsSave(id);
                                  },
                                  &SaveData::foreignFolder, &SaveData::retire});
    TaskMessageLog::setFileWriter(&appendActiveLog);
}

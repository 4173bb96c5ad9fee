#include "game/shell/save/save_record.h"

#include <optional>

#include "engine/core/log.h"
#include "engine/file/file.h"
#include "game/shell/save/save_files.h"
#include "game/shell/save/save_run.h"
#include "game/shell/save/save_slot.h"
#include "game/shell/save/slot_commit.h"
#include "game/shell/save/version_read_back.h"
#include "game/shell/settings.h"
#include "game/world/common/script_callbacks.h"
#include "game/world/common/version_file.h"
#include "game/world/game_data.h"
#include "game/world/ranking.h"
#include "game/world/save_file_list.h"
#include "game/world/world.h"

using save_files::format;
using save_files::kPlayerFile;
using save_files::kRetiredFile;
using save_files::showError;
using save_files::slotIdOf;

namespace {

// In save/: the slots whose adventure ended, while the record staged
// without them takes its place.
constexpr const char* kEndedFile = "ended.lst";
constexpr const char* kBadSuffix = ".bad";

// A marker names at most this many slots, a line each: far more than end
// between two records, and few enough that a start goes through them at
// once. A longer one is not the program's.
constexpr std::size_t kMostEnded = 1000;
constexpr std::size_t kLargestMarker = kMostEnded * 16;

GameData& game() {
    return GameData::instance();
}

std::string stagedPath() {
    return save_files::globalPath() + SlotCommit::kStageSuffix;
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

// An open for writing of one of the record's files (`file`) that failed,
// naming it and why.
bool openRefused(const std::string& file, qel::WriteFailure failure) {
    showError(save_files::openFailed(SaveRecord::kGlobalBlocked, file, failure));
    return false;
}

// A write of one of the record's files that failed after its open (a
// rename, or the bytes reaching the disc), naming it and why.
bool writeRefused(const std::string& file, qel::WriteFailure failure) {
    showError(save_files::writeFailed(SaveRecord::kGlobalWriteFailed, file, failure));
    return false;
}

// A record's slot list, read on its own into `ids`: nothing when read,
// else why not.
std::optional<Unopened> readSlotList(SaveRun& run, const std::string& path,
                                     std::set<std::int32_t>& ids) {
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen()) return run.judge(file, path);
    SaveFileList list;
    bool scriptsUnwritten = false;
    if (!file.serializeVersion() || !list.serialize(file, scriptsUnwritten))
        return Unopened::Damaged;
    for (std::int32_t i = 0; i < list.getDataNum(); ++i) ids.insert(list.getEntry(i)->id);
    return std::nullopt;
}

}  // namespace

SaveRecord::SaveRecord(SaveRun& run) : run_(run), path_(save_files::globalPath()) {}

std::string SaveRecord::markerPath() {
    return format("%s/%s", save_files::kRoot, kEndedFile);
}

bool SaveRecord::save(SaveRun& run) {
    SaveRecord record(run);
    if (!record.makeRoot() || record.refusedAsKept() || !record.finishCutOff() ||
        !record.sortRetired() || !record.setDamagedAside() || !record.mayReplace() ||
        !record.writeRecord() || !record.writeMarker())
        return false;
    // The record on the disc is the list in memory now.
    run.forgetRetired();
    record.dropUnsaved();
    if (!record.scriptsFailed_) return true;
    showError(kScriptGlobalSaveFailed);
    return false;
}

bool SaveRecord::makeRoot() const {
    qel::WriteFailure failure = qel::WriteFailure::None;
    if (qel::File::makeFolder(save_files::kRoot, &failure)) {
        run_.folderMade();
        return true;
    }
    save_files::folderFailed(run_, save_files::kRoot, failure);
    return false;
}

bool SaveRecord::refusedAsKept() const {
    // A record (staged or in place, or the ended slots' marker) this run
    // could not read, or a newer version's, is never written over, moved
    // aside or finished: the player is told the record cannot be saved.
    for (const std::string& kept : {path_, markerPath()}) {
        if (save_files::stopsSave(run_, kept, format(kGlobalKept, path_.c_str()))) return true;
    }
    return false;
}

bool SaveRecord::finishCutOff() const {
    std::string blocked;
    qel::WriteFailure stuck = qel::WriteFailure::None;
    bool stopped = false;
    if (finish(&blocked, false, &stuck, &stopped)) return true;
    // A marker that stops the record has its own words (a stranger's once
    // a run).
    if (stopped) {
        if (!blocked.empty()) showError(blocked);
        return false;
    }
    // The staged record that counts could not be put in place: named, with
    // why.
    if (stuck != qel::WriteFailure::None) return writeRefused(path_, stuck);
    showError(kGlobalOpenFailed);
    return false;
}

bool SaveRecord::sortRetired() {
    const SaveFileList& list = *game().getSaveFileList();
    // The slots whose adventure ended since the last record: their saves
    // count until the record without them is in place. A folder holding no
    // save has nothing that could be found again: it goes once the record
    // is written, and the marker need not name it.
    for (const std::int32_t id : run_.retiredSlots()) {
        const SaveSlot slot(run_, id);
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
        (slot.holdsSave() ? ended_ : unsaved_).push_back(id);
    }
    // A marker names at most kMostEnded slots (a start refuses a longer one
    // as a stranger's, which would stop every record after): the record is
    // not saved, and the ended adventures stay playable, as after any
    // record that could not be written.
    if (ended_.size() <= kMostEnded) return true;
    qel::logMessage(
        "save: %zu saved slots ended since the last record, more than the %zu one record "
        "may end; %s is not saved",
        ended_.size(), kMostEnded, path_.c_str());
    showError(format(kGlobalKept, path_.c_str()));
    return false;
}

bool SaveRecord::setDamagedAside() {
    if (run_.recordDamaged() && qel::File::exists(path_)) {
        setAside_ = true;
        // The record that could not be read is kept for whoever wants it back.
        const std::string aside = asideName(path_);
        qel::WriteFailure failure = qel::WriteFailure::None;
        if (aside.empty()) return writeRefused(path_ + kBadSuffix, qel::WriteFailure::NotPlain);
        if (!qel::File::rename(path_, aside, &failure)) return writeRefused(path_, failure);
    }
    run_.setRecordDamaged(false);
    return true;
}

bool SaveRecord::mayReplace() const {
    if (ended_.empty()) return true;
    // A record that may not be replaced (read-only) is not renamed over.
    qel::File probe(path_, qel::File::MODE_WRITE);
    if (!probe.isOpen()) return openRefused(path_, probe.writeFailure());
    probe.discard();
    return true;
}

bool SaveRecord::writeRecord() {
    // Without an ended slot the record replaces the old one in one step;
    // with one it is staged, and the marker naming the ended slots is what
    // makes it count.
    const std::string written = ended_.empty() ? path_ : stagedPath();
    VersionFile file(written, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY);
    if (!file.isOpen())
        return openRefused(save_files::refusedName(written, path_), file.writeFailure());
    // A record that ends slots (with their ranking entries) or takes the
    // place of one set aside is written whatever the scripts' part does:
    // without it an ended adventure would be listed again and its entry
    // lost, or no record would be left at all. Its program's part is
    // collected twice before the scripts run (they may change the list or
    // the ranking), the second copy marked as holding no scripts' part:
    // that one is written should theirs fail, and a load reads it whole.
    const bool mustWrite = !ended_.empty() || !unsaved_.empty() || setAside_;
    VersionFile marked;
    if (mustWrite && !marked.open(written, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY)) {
        // An open file left to its end would be committed, empty.
        file.discard();
        return openRefused(save_files::refusedName(written, path_), marked.writeFailure());
    }
    if (!writeProgramPart(file, false) || (mustWrite && !writeProgramPart(marked, true))) {
        // Collected in memory: only a want of memory fails it.
        file.discard();
        marked.discard();
        return writeRefused(path_, qel::WriteFailure::Shortage);
    }
    if (save_files::runSerializer(run_, script_callback::SerializeGlobal, file)) {
        marked.discard();
        if (!file.close()) return writeRefused(path_, file.writeFailure());
        return true;
    }
    // The scripts' part failed (their answer was not true, or they raised
    // an error): nothing of it is written.
    file.discard();
    if (!mustWrite) {
        showError(kScriptGlobalSaveFailed);
        return false;
    }
    qel::logMessage(
        "save: SerializeGlobal failed; %s is saved all the same (it ends adventures or "
        "replaces a record set aside), marked as holding no scripts' part",
        path_.c_str());
    scriptsFailed_ = true;
    if (!marked.close()) return writeRefused(path_, marked.writeFailure());
    return true;
}

bool SaveRecord::writeProgramPart(VersionFile& file, bool scriptsUnwritten) {
    GameData& data = game();
    return save_files::startWrite(file) &&
           data.getSaveFileList()->serialize(file, scriptsUnwritten) &&
           data.getRanking()->serialize(file) && data.getWorld()->serializeAnima(file) &&
           data.getGlobalRecord()->serialize(file);
}

bool SaveRecord::writeMarker() const {
    if (ended_.empty()) return true;
    const std::string written = stagedPath();
    std::string text;
    for (const std::int32_t id : ended_) text += format("data%02d", id) + "\n";
    text += "end\n";
    qel::File marker(markerPath(), qel::File::MODE_WRITE);
    if (!marker.isOpen()) {
        qel::File::remove(written);
        return openRefused(markerPath(), marker.writeFailure());
    }
    if (!marker.write(text.data(), text.size()) || !marker.close()) {
        const qel::WriteFailure failure = marker.writeFailure();
        marker.discard();
        qel::File::remove(written);
        return writeRefused(markerPath(), failure == qel::WriteFailure::None
                                              ? qel::WriteFailure::Shortage
                                              : failure);
    }
    // From here the new record counts: a failure after this point is
    // never taken back (a stop in between would have found it in force),
    // the next access finishes it instead.
    if (!finish(nullptr, true)) {
        if (qel::File::exists(written)) {
            qel::logMessage(
                "save: %s could not be put in place yet; the saved record counts "
                "and is put in place at the next access",
                path_.c_str());
        } else {
            qel::logMessage(
                "save: the files of an ended slot could not all be deleted; the slot "
                "stays ended and they go at the next access");
        }
    }
    return true;
}

void SaveRecord::dropUnsaved() const {
    for (const std::int32_t id : unsaved_) SaveSlot(run_, id).removeData();
}

bool SaveRecord::finish(std::string* blocked, bool justWritten, qel::WriteFailure* stuck,
                        bool* stopped) const {
    run_.setEndPending({});
    const std::string marker = markerPath();
    const qel::FileKind kind = qel::File::kind(marker);
    if (kind == qel::FileKind::None) return dropUnmarkedStage();
    std::vector<std::int32_t> ids;
    std::string box;
    if (!readMarker(kind == qel::FileKind::File, ids, box)) {
        if (blocked) *blocked = box;
        if (stopped) *stopped = true;
        return false;
    }
    // The staged record counts: it is put in place (or, while it cannot be,
    // it is the one read).
    const bool inPlace = putStageInPlace(stuck);
    const std::string record = inPlace ? save_files::globalPath() : stagedPath();
    // A slot is ended only when the record in place no longer lists it: a
    // marker left from another time, or put back beside another record,
    // deletes no slot the record names.
    std::set<std::int32_t> listed;
    if (justWritten) {
        const SaveFileList& list = *game().getSaveFileList();
        for (std::int32_t i = 0; i < list.getDataNum(); ++i) listed.insert(list.getEntry(i)->id);
    } else if (const std::optional<Unopened> unread = readSlotList(run_, record, listed)) {
        switch (*unread) {
            case Unopened::Unread:
                // Whether its slots ended cannot be told: none is listed
                // again or given to a new adventure, and nothing is finished.
                run_.setEndPending({ids.begin(), ids.end()});
                return false;
            case Unopened::Missing:
            case Unopened::Damaged:
                // No record says they ended: they are adventures again,
                // found by their saves, and the marker goes.
                qel::logMessage(
                    "save: %s names ended slots, but %s cannot tell which it no longer lists; "
                    "none is deleted",
                    marker.c_str(), record.c_str());
                return inPlace && qel::File::remove(marker);
        }
    }
    const std::set<std::int32_t> ended = endedAmong(ids, listed, record);
    if (!inPlace) {
        // The staged record counts all the same: it is the one read, and
        // the ended slots stay out of the list until it is in place.
        run_.setEndPending(ended);
        return false;
    }
    return deleteEnded(ended);
}

bool SaveRecord::dropUnmarkedStage() const {
    run_.forget(markerPath());
    // Without a marker a staged record never counted.
    if (qel::File::kind(stagedPath()) == qel::FileKind::File) qel::File::remove(stagedPath());
    return true;
}

bool SaveRecord::readMarker(bool plainFile, std::vector<std::int32_t>& ids,
                            std::string& box) const {
    const std::string marker = markerPath();
    bool whole = false;
    const char* fault = plainFile ? kMarkerNotList : kMarkerNotPlain;
    if (plainFile) {
        qel::File in(marker, qel::File::MODE_READ);
        // Which slots it ended cannot be told: nothing of the commit is
        // finished or undone, and nothing is saved over it (kept).
        // Named once a run: the loads and saves that meet it again tell
        // only the log.
        if (!in.isOpen() && run_.judge(in, marker) == Unopened::Unread) {
            if (run_.tellKept(marker))
                box = save_files::readFailed(kGlobalBlocked, marker, in.readFailure());
            return false;
        }
        if (in.tooLarge() || (in.isOpen() && in.getSize() > kLargestMarker))
            fault = kMarkerTooLarge;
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
    if (whole && ids.size() <= kMostEnded) return true;
    if (ids.size() > kMostEnded) fault = kMarkerTooMany;
    // Not one the program wrote (a marker is replaced whole): it is left
    // alone and stops every record. The player hears once a run what is
    // wrong with it and what to do; every access meets it again.
    qel::logMessage(
        "save: %s is not a list of ended slots the program wrote; it is left "
        "alone and no global record is saved until it is gone",
        marker.c_str());
    if (run_.tellForeignMarker()) box = format(kMarkerForeign, marker.c_str(), fault);
    return false;
}

bool SaveRecord::putStageInPlace(qel::WriteFailure* failure) {
    return !qel::File::exists(stagedPath()) ||
           qel::File::rename(stagedPath(), save_files::globalPath(), failure);
}

std::set<std::int32_t> SaveRecord::endedAmong(const std::vector<std::int32_t>& ids,
                                              const std::set<std::int32_t>& listed,
                                              const std::string& record) {
    const std::string marker = markerPath();
    std::set<std::int32_t> ended;
    for (const std::int32_t id : ids) {
        if (listed.count(id) != 0) {
            qel::logMessage("save: %s names data%02d, which %s still lists; it is kept",
                            marker.c_str(), id, record.c_str());
        } else if (qel::File::kind(save_files::slotFolder(id)) != qel::FileKind::None) {
            ended.insert(id);
        }
    }
    return ended;
}

bool SaveRecord::deleteEnded(const std::set<std::int32_t>& ended) const {
    // The record no longer names the ended slots: their files go, the
    // player file first.
    bool gone = true;
    for (const std::int32_t id : ended) {
        const SaveSlot slot(run_, id);
        slot.removeData();
        gone = gone && !slot.holdsSave();
    }
    // While a save of one of them is still there, the marker stays: without
    // it that save would be found again beside its ranking entry. Until it
    // goes, the slots stay ended (no load lists them again).
    if (gone && qel::File::remove(markerPath())) return true;
    run_.setEndPending(ended);
    return false;
}

bool SaveRecord::load(SaveRun& run) {
    const SaveRecord record(run);
    if (std::string blocked; !record.finish(&blocked) && !blocked.empty()) showError(blocked);
    const bool loaded = record.read();
    record.tidySlots();
    return loaded;
}

bool SaveRecord::read() const {
    // While the ended slots' marker stands its staged record counts.
    const std::string staged = stagedPath();
    const bool stagedCounts = run_.anyEndPending() || run_.keptWhy(markerPath()) != nullptr;
    const std::string path =
        stagedCounts && qel::File::exists(staged) ? staged : save_files::globalPath();
    if (!qel::File::exists(path)) {
        run_.forget(path);
        return true;
    }
    GameData& data = game();
    VersionFile file(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY);
    // Bytes that do not read back: the file is kept aside at the next save.
    const auto damaged = [this, &path](const char* pattern) {
        run_.setRecordDamaged(true);
        showError(format(pattern, path.c_str()));
        return false;
    };
    if (!file.isOpen()) {
        switch (run_.judge(file, path)) {
            case Unopened::Missing:
                return true;
            case Unopened::Damaged:
                return damaged(kGlobalDamaged);
            case Unopened::Unread:
                // Named once a run, as the saves it stops are.
                if (run_.tellKept(path))
                    showError(save_files::readFailed(kGlobalBlocked, path, file.readFailure()));
                return false;
        }
    }
    run_.forget(path);
    if (!file.serializeVersion()) return damaged(kGlobalDamaged);
    if (file.getVersion() > FILE_VERSION) {
        if (!VersionReadBack::record(file)) return damaged(kGlobalDamaged);
        // A newer program's record: read by none of this one, written over
        // by none.
        run_.keep(path, save_files::newerText(file.getVersion()));
        showError(save_files::versionText(kGlobalVersion, file.getVersion()));
        return false;
    }
    bool scriptsUnwritten = false;
    if (!data.getSaveFileList()->serialize(file, scriptsUnwritten) ||
        !data.getRanking()->serialize(file) || !data.getWorld()->serializeAnima(file) ||
        !data.getGlobalRecord()->serialize(file)) {
        return damaged(kGlobalDamaged);
    }
    if (scriptsUnwritten) {
        // The save that wrote it had no scripts' part to write: nothing
        // follows the program's part, and the scripts are not asked to read
        // what is not there. Anything after it is bytes changed outside.
        if (file.tell() != file.getSize()) return damaged(kGlobalDamaged);
        qel::logMessage("save: %s holds no scripts' part (SerializeGlobal failed at its save)",
                        path.c_str());
        if (run_.tellScriptsUnwritten()) showError(format(kScriptGlobalUnwritten, path.c_str()));
        return true;
    }
    if (!save_files::runSerializer(run_, script_callback::SerializeGlobal, file))
        return damaged(kScriptGlobalLoadFailed);
    return true;
}

void SaveRecord::tidySlots() const {
    SaveFileList& list = *game().getSaveFileList();
    // A player file set aside by an older program's adventure end is a save
    // again: without a marker nothing tells whether the record that ended
    // it was ever written.
    std::vector<std::string> paths;
    qel::File::listFiles(save_files::kRoot, paths);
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
                        save_files::kRoot, id);
    // The record may be missing, damaged or older than a slot's first save
    // (cut off between the two): a committed save is never left unnamed.
    // But while the ended slots' marker cannot be read, a save the record
    // does not list may be an ended adventure's: none is listed again.
    if (run_.keptWhy(markerPath())) {
        qel::logMessage(
            "save: %s cannot be read; no slot the record does not list is listed again in "
            "this run",
            markerPath().c_str());
    } else {
        listSavedSlots();
    }
    // What is left of an adventure that never saved.
    for (const std::string& path : paths) {
        const std::int32_t id = slotIdOf(path.substr(path.find_last_of('/') + 1));
        // The running adventure's folder may hold no save yet (a script can
        // read the record again at any time).
        if (id <= 0 || static_cast<std::uint32_t>(id) == CURRENT_PLAYER_ID || list.hasId(id) ||
            qel::File::kind(path) != qel::FileKind::Folder || SaveSlot(run_, id).holdsSave())
            continue;
        if (SaveSlot(run_, id).removeData()) {
            qel::logMessage("save: %s held no save and no listed slot; removed", path.c_str());
        }
    }
}

void SaveRecord::listSavedSlots() const {
    SaveFileList& list = *game().getSaveFileList();
    const std::vector<std::int32_t> ids = SaveSlot::savedSlots(run_);
    // Put first, the lowest id first.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const std::string name = format("data%02d", *it);
        if (list.adoptData(*it, name))
            qel::logMessage("save: %s/%s holds a save the slot list did not name; listed again",
                            save_files::kRoot, name.c_str());
    }
}

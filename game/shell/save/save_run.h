// What one run of the program knows of the save tree and must not write
// over, as one object that a new run replaces whole (SaveData owns it and
// hands it to the rooms below, which keep no state of their own;
// SaveData::startRun replaces it, as a new start of the program finds
// nothing).
//
// It owns the read-failure-versus-damage policy:
//   - A read that fails (an I/O error, a refused open, no descriptor to
//     spare, something other than a plain file) is no damage: the file may
//     be whole, and a write over it would lose what it holds. The file is
//     kept, with why, and no save of the run writes over it, moves it or
//     deletes it (stopsSave); the first load or save of the run that
//     meets the cause tells the player (tellKept), every later one only the
//     log. The same file failing for another reason is a new cause.
//   - A file a newer version wrote (it reads back whole under its own
//     version: VersionReadBack) is kept alike.
//   - Only a file too large to be the program's, or bytes read whole that
//     do not read back, are damage.
//   - A later read that succeeds, or finds the file gone, lets a kept file
//     go.
// Kept files are known by the name a commit puts its staged copy in place
// under: a staged file read while its commit could not be finished is that
// file.
//
// Beside it, what the run knows of the global record's commit (SaveRecord):
// that the record in place did not read back (it is set aside before the
// next save replaces it), the slots that left the list (their files go
// with the next record), and the slots a committed record ended that cannot
// be let go yet (no load lists them again, no new adventure takes their
// numbers); what it has told the player once: the message log's failure,
// the save folder gone, a marker the program did not write, a record whose
// scripts' part was not written, each foreign slot folder; and whether the
// world in memory is what a failed load left (no save writes it anywhere).
//
// What it keeps true: nothing of one run reaches the next (a new run is a
// fresh object, never fields reset by hand), and nothing of the save tree's
// state is kept outside this object. Game thread (the boot reads the record
// on its own thread while nothing else runs).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace qel {
class File;
}

// Why a save file was not read: nothing there; damaged (too large to be
// the program's, so never read, or opened and its bytes do not read back);
// or unread in this run (a read that failed: the file is kept).
enum class Unopened { Missing, Damaged, Unread };

class SaveRun {
public:
    // Keeps `path` (or the file its staged copy stands for), saying why in
    // the log the first time (and when the cause changes: the player is
    // then still to be told).
    void keep(const std::string& path, const std::string& why);
    // Whether the cause `path` is kept for is to be told in a box now: the
    // first time this run, by the read that met it or the first save it
    // stops (from then on they have been told; only the log says it again).
    bool tellKept(const std::string& path);
    // A read of `path` succeeded or found nothing: it is no longer kept.
    void forget(const std::string& path);
    // Why `path` (or the file its staged copy stands for) is kept, or null.
    const std::string* keptWhy(const std::string& path) const;
    // Why `file`, opened for reading at `path`, is not open; a read that
    // failed keeps the file, one that found it missing or too large lets
    // it go.
    Unopened judge(const qel::File& file, const std::string& path);
    // Whether a save must not write over or delete `path`, kept this run
    // (logged). `tell`, when given, is set when the player has not been
    // told yet of why it is kept (tellKept: from then on they have): every
    // later one fails alike, and only the log says so again.
    bool stopsSave(const std::string& path, bool* tell = nullptr);

    // The record in place did not read back: it is set aside before the
    // next save replaces it.
    bool recordDamaged() const { return recordDamaged_; }
    void setRecordDamaged(bool damaged) { recordDamaged_ = damaged; }

    // Slots out of the list whose files go with the next saved record.
    void retire(std::int32_t id) {
        retired_.insert(id);
        leftList_.insert(id);
    }
    bool retired(std::int32_t id) const { return retired_.count(id) != 0; }
    // Whether slot `id` was taken out of the list in this run (its
    // adventure ended), whether or not its record is written yet.
    bool leftList(std::int32_t id) const { return leftList_.count(id) != 0; }
    const std::set<std::int32_t>& retiredSlots() const { return retired_; }
    // The record on the disc is the list in memory now.
    void forgetRetired() { retired_.clear(); }

    // The slots a committed record ended while that record could not be
    // put in place yet, or their files not deleted yet: no save of theirs
    // is listed again.
    bool endPending(std::int32_t id) const { return endPending_.count(id) != 0; }
    bool anyEndPending() const { return !endPending_.empty(); }
    void setEndPending(std::set<std::int32_t> ids) { endPending_ = std::move(ids); }

    // The message log was written: its next failure is told in a box.
    void logWritten() { logTold_ = false; }
    // Whether the message log's failure is to be told (once, until a line
    // is written again); later lines it loses are only logged.
    bool tellLogFailure();
    // A folder of the save tree was made: the save folder is there again.
    void folderMade() { folderGoneTold_ = false; }
    // Whether the save folder's going away is to be told in a box (once,
    // until a folder is made again).
    bool tellFolderGone() { return !std::exchange(folderGoneTold_, true); }
    // Whether the save folder was met gone (and not made again since).
    bool folderGone() const { return folderGoneTold_; }
    // Whether the ended slots' marker that the program did not write is to
    // be told in a box (the first time this run).
    bool tellForeignMarker() { return !std::exchange(foreignMarkerTold_, true); }
    // Whether a record read without its scripts' part (not written by the
    // save that wrote it) is to be told in a box (the first time this run).
    bool tellScriptsUnwritten() { return !std::exchange(scriptsUnwrittenTold_, true); }
    // Whether slot folder `id` is reported as foreign now (the first time).
    bool firstForeignReport(std::int32_t id) { return reportedForeign_.insert(id).second; }
    // Whether a failed question about script part `name` is reported now
    // (the first time).
    bool firstQuestionReport(const std::string& name) {
        return reportedQuestions_.insert(name).second;
    }

    // A load in play that failed after clearing the world left it holding
    // no adventure's state: no save writes it over a slot until a load
    // succeeds or a new adventure begins.
    bool worldUnread() const { return worldUnread_; }
    void setWorldUnread(bool unread) { worldUnread_ = unread; }

private:
    struct Kept {
        std::string why;
        // The player was told of `why` (by a load, or a save refused).
        bool told = false;
    };

    std::map<std::string, Kept> kept_;
    bool recordDamaged_ = false;
    std::set<std::int32_t> retired_;
    std::set<std::int32_t> leftList_;
    std::set<std::int32_t> endPending_;
    bool logTold_ = false;
    bool folderGoneTold_ = false;
    bool foreignMarkerTold_ = false;
    bool scriptsUnwrittenTold_ = false;
    std::set<std::int32_t> reportedForeign_;
    std::set<std::string> reportedQuestions_;
    bool worldUnread_ = false;
};

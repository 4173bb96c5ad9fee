// The global record (save/global.dat: the slot list, the ranking, the anima
// set and the game's records, then SerializeGlobal's values) and its commit
// together with the slot list: its save, its load, and what a load tidies
// of the slot folders against it (asking each slot, SaveSlot).
// SaveData::saveGlobal and loadGlobal are its callers' door and hand it
// the run's state (SaveRun): it keeps none of its own past one save or
// load.
//
// What it keeps true:
//   - The slot list changes so that a stop at any file call, after any
//     earlier failure, leaves each adventure playable or ranked once: an
//     ended slot's save counts until the record without it (and with its
//     ranking entry) is in place. That record is staged as global.dat.new,
//     then save/ended.lst (the marker) names the ended slots: from here the
//     staged record counts (a later failure is finished, never taken back);
//     it is renamed over global.dat, the files of the slots it no longer
//     lists go (the player file first) and the marker last. A record with
//     no ended slot replaces the old one in one step.
//   - Every access first finishes a marked commit (reading the staged
//     record while it cannot be put in place, and while the marker stands
//     listing none of the slots it names nor giving a new adventure their
//     numbers) and drops a staged record without a marker, so the record on
//     the disc is never the only judge of a slot's files.
//   - At load a listed slot named twice is merged and one without a
//     committed save dropped; an unlisted folder with a committed save is
//     listed again, one without is debris and goes.
//   - What ends an adventure reaches the disc whatever the content's
//     SerializeGlobal answers: a record that ends slots (or replaces one
//     set aside) is written with the program's part whole when the
//     scripts' part fails, marked as holding none (the top bit of its slot
//     count, which no earlier record has set), and the failure is named.
//     A load reads such a record as it was written: the scripts are not
//     asked to read it, it is no damage, and the player hears once a run
//     that the last save could not write the scripts' part. Bytes after
//     the program's part of a marked record are damage; a record without
//     the mark reads as every release wrote it.
//   - A record (staged or in place) or marker this run could not read, or
//     a newer version's, is never written over, set aside or finished
//     (SaveRun); a record that did not read back is set aside as
//     global.dat.bad (or the first free global.dat.badN) before the next
//     save replaces it. A marker the program did not write stops every
//     record, naming it.
// Game thread (the boot loads the record on its own thread while nothing
// else runs).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/file/file_system.h"

class SaveRun;
class VersionFile;

class SaveRecord {
public:
    static constexpr const char* kGlobalOpenFailed = "グローバルデータファイルのオープンに失敗";
    // A file of the program's own name that it did not write stops the
    // record: its path.
    static constexpr const char* kGlobalBlocked = "グローバルデータファイルのオープンに失敗 : %s";
    // A write of the record's files (the record, the ended slots' marker)
    // that failed: the file, then why.
    static constexpr const char* kGlobalWriteFailed =
        "グローバルデータファイルの書き込みに失敗 : %s (%s)";
    static constexpr const char* kGlobalVersion =
        "グローバルデータのファイルバージョンが未対応です セーブファイルバージョン:%.2f "
        "現行ファイルバージョン:%.2f";
    // The record a save would write over: kept as this run could not read
    // it, or a newer version wrote it.
    // A marker of ended slots the program did not write, once a run: its
    // path, what is wrong with it, and what to do.
    static constexpr const char* kMarkerForeign =
        "%s はこのゲームが書いたファイルではありません (%s)。"
        "ほかの場所へ移すか削除するまで、冒険の一覧とランキングは保存されません";
    // What is wrong with such a marker.
    static constexpr const char* kMarkerNotPlain = "通常のファイルではありません";
    static constexpr const char* kMarkerTooLarge = "大きすぎます";
    static constexpr const char* kMarkerTooMany = "終了した冒険が多すぎます";
    static constexpr const char* kMarkerNotList = "終了した冒険の一覧として読めません";
    static constexpr const char* kGlobalKept = "グローバルデータを保存できません : %s";
    static constexpr const char* kScriptGlobalSaveFailed = "スクリプトグローバルデータの保存に失敗";
    static constexpr const char* kScriptGlobalLoadFailed =
        "スクリプトグローバルデータの読込に失敗 : %s";
    // A record read whole whose save could not write its scripts' part
    // (marked so), once a run: its path.
    static constexpr const char* kScriptGlobalUnwritten =
        "スクリプトグローバルデータは前回の保存で書き込まれていません : %s";
    // A record read whole whose sections do not read back (or one too
    // large to be the program's): its path.
    static constexpr const char* kGlobalDamaged = "グローバルデータファイルが壊れています : %s";

    // Saves the record (see above); a box and false when it cannot be.
    static bool save(SaveRun& run);
    // Finishes or clears a cut-off commit, reads the record, then tidies
    // the slot list against the slot folders. False when the record could
    // not be read (a box said why).
    static bool load(SaveRun& run);
    // save/ended.lst.
    static std::string markerPath();

private:
    explicit SaveRecord(SaveRun& run);

    // A save's steps, in the order they make their file calls (the order
    // the kill sweeps cut them in). Each that fails has told the player.
    // The save folder is there.
    bool makeRoot() const;
    // Nothing this run keeps is written over.
    bool refusedAsKept() const;
    // A commit cut off before is finished or cleared.
    bool finishCutOff() const;
    // The retired slots sorted into those the record ends and those with
    // no save; false when more end than one marker may name.
    bool sortRetired();
    // A record that did not read back goes aside.
    bool setDamagedAside();
    // With ended slots: the record in place may be replaced.
    bool mayReplace() const;
    // The record, whole, at its place or staged. A scripts' part that
    // fails stops it, but for a record that ends slots or replaces one set
    // aside: that one is written all the same, without the scripts' part
    // and marked so, the failure told after.
    bool writeRecord();
    // The version and the program's part (the slot list, marked when
    // `scriptsUnwritten`, the ranking, the anima set, the game's records).
    static bool writeProgramPart(VersionFile& file, bool scriptsUnwritten);
    // With ended slots: the marker naming them, then the commit finished.
    bool writeMarker() const;
    // The files of the retired slots with no save go.
    void dropUnsaved() const;

    // Finishes a record commit cut off after its marker (the staged record
    // put in place, the files of the ended slots it names deleted, the
    // marker removed) or deletes a staged record without one. The ended
    // slots are those the record in place no longer lists (the list in
    // memory when `justWritten`, else the one on the disc); a record that
    // cannot tell ends none. False when it could not be finished; `blocked`
    // then holds the box for a marker the program did not write (once a
    // run; empty after) or could not read (naming why), and `stopped` is
    // set;
    // `stuck` tells why the staged record could not be put in place.
    bool finish(std::string* blocked = nullptr, bool justWritten = false,
                qel::FileSystem::WriteFailure* stuck = nullptr, bool* stopped = nullptr) const;
    // The steps of finish, in the order of their file calls.
    // No marker: a staged record never counted and goes.
    bool dropUnmarkedStage() const;
    // The slots the marker names (only a plain file is read); false when
    // it could not be read (kept) or is not one the program wrote (logged),
    // `box` then holding what the player is to be told (empty: nothing).
    bool readMarker(bool plainFile, std::vector<std::int32_t>& ids, std::string& box) const;
    // The staged record put in place; false while it cannot be, with why
    // in `failure` when given.
    static bool putStageInPlace(qel::FileSystem::WriteFailure* failure = nullptr);
    // Of the slots the marker names, those the record no longer lists and
    // whose folders are there.
    static std::set<std::int32_t> endedAmong(const std::vector<std::int32_t>& ids,
                                             const std::set<std::int32_t>& listed,
                                             const std::string& record);
    // The ended slots' files go, then the marker; false while a save of
    // one of them stays.
    bool deleteEnded(const std::set<std::int32_t>& ended) const;

    // Reads the record (the staged one while the marker makes it count).
    bool read() const;
    // The slot list against the slot folders, at load.
    void tidySlots() const;
    // Lists every slot folder holding a committed save that the list does
    // not name.
    void listSavedSlots() const;

    SaveRun& run_;
    std::string path_;
    std::vector<std::int32_t> ended_;
    std::vector<std::int32_t> unsaved_;
    // The record in place was set aside as damaged.
    bool setAside_ = false;
    // SerializeGlobal failed for a record written all the same.
    bool scriptsFailed_ = false;
};

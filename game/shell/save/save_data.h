// One save slot and the global record: the folder tree under "save", the
// player file with its floor, the floor files, the character files, the
// slot's message log, and the global record file.
//
// Files (all binary ones scrambled with the common key and opening with
// their u32 version):
//   save/global.dat           slot list, ranking, anima set, global record,
//                             then SerializeGlobal's values (none when the
//                             slot count's top bit marks them unwritten)
//   save/dataNN/player.dat    next object id, world, kept objects, item
//                             names, current floor's name and number, then
//                             SerializeGame's values
//   save/dataNN/<name>NNN.dat world turn, floor, field view, other objects
//   save/dataNN/charaNNNNNNNN.dat  one stored character and what it carries
//   save/dataNN/log.txt       the message log, plain text
//
// The save is kept in rooms of its own, each file saying what it keeps;
// each includes only rooms below it, floor by floor:
//   slot_commit, live_objects   a group of the slot's files committed
//                   together; the objects the world holds now;
//   save_run        what this run must not write over, and why: the
//                   read-failure-versus-damage policy; SaveData owns the
//                   run's object and hands it down (startRun);
//   keep_marks, load_links, version_read_back  what a save keeps, the
//                   links a load resolves, whether a newer version's file
//                   reads back whole;
//   save_files      the names, texts and boxes, the version section and
//                   the scripts' section every file shares;
//   save_slot       a slot folder on the disc: its commit finished, its
//                   committed files, whether it holds a save, its removal;
//   save_record     the global record and its commit with the slot list
//                   (saveGlobal, loadGlobal);
//   save_data       the slot's files: the player file with its floor, the
//                   floor, character and log files (this class).
//
// What it keeps true:
//   - A game save commits the player file and its floor together
//     (SlotCommit): a failure or a kill at any moment leaves the old pair or
//     the new pair, never one of each. Every other file is replaced whole.
//     A failed save writes nothing.
//   - Every access to a slot first finishes or clears a cut-off commit; while
//     a recorded one cannot be finished (its renames refused) the reads take
//     its staged files, so none meets the old file of a pair it replaced.
//   - A load that fails leaves no half-read object and no pending link: the
//     objects it added go, the linker is cleared.
//   - A game load in play (CURRENT_PLAYER_ID naming the running slot) that
//     fails after clearing the world ends that adventure (CURRENT_PLAYER_ID
//     0) and no save writes the emptied world over a slot until a load
//     succeeds or a new adventure begins: the running slot's files stay
//     byte for byte.
//   - A game or floor load reads beside the world it replaces, whose
//     objects wait for the end of the call that asked for the load: the
//     world's pool serves two budgets until they are gone, so a world a
//     save wrote loads in play as at the start.
//   - A dungeon name that could leave the slot folder or not read back
//     from the commit record (empty, '/', '\\', "..", a control byte)
//     names no file: a save of its floor fails saying which character.
//   - The save tree is the program's own: no link in it is followed, only
//     its plain files and folders are read, written or deleted, and only
//     names it writes itself are deleted. A slot folder that is a link, a
//     plain file or anything else, or one the program cannot open, is left
//     alone (reported once) and its number is taken by no new adventure.
//     Something other than a plain file at a name the program writes
//     (commit.lst, a staged file, the record's) fails the save that meets
//     it with a box naming it.
//   - No file of the tree is read or written larger than kLargestFile
//     (save_files); a larger one is reported as damaged, naming it. A
//     version field is never damage by itself: the scripts may set
//     FILE_VERSION to any u32, so every file written reads back whatever
//     the setting holds. One
//     above the setting is a newer program's when it reads back whole
//     under its own version (else it is damaged): it is refused with both
//     versions, and no save of the run writes over it, sets it aside or
//     deletes it (each says it cannot be made).
//   - A read that fails (an I/O error, a refused open, no descriptor to
//     spare, something other than a plain file) is no damage: the file is
//     reported as one that could not be opened, naming it, and no save of
//     the run writes over it, sets it aside or deletes it. Only bytes read
//     whole that do not read back are damage, and every box telling of
//     damage names its file. A later read that succeeds ends the refusal.
//   - A write that fails is told naming its file and why (the disc full,
//     refused, the folder gone, something in the way...): an open as the
//     open's text, anything after it as a write that failed. The save
//     folder gone (deleted, or moved to another disc, while the instance
//     lock held it) is told once a run in a box, then only in the log.
//   - A slot file the player made read-only (the player file, a floor) is
//     never replaced: the game save that would rename over it is refused
//     naming it, as the record's is.
//   - A player file naming a floor no file can have is damaged.
//   - The slot list changes so that a stop at any file call, after any
//     earlier failure, leaves each adventure playable or ranked once
//     (save_record.h says how).
// Game thread (the boot loads the global record on its own thread while
// nothing else runs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/script_object.h"
#include "game/shell/save/save_files.h"

class ObjectChara;
class SaveSlot;
class SlotCommit;
class VersionFile;

class SaveData : public qel::ScriptObject {
public:
    static constexpr const char* kRoot = save_files::kRoot;
    static constexpr const char* kGameOpenFailed = "ゲームデータファイルのオープンに失敗 : %s";
    // A write that failed after the open (the disc full, the folder gone,
    // an I/O error): the file, then why.
    static constexpr const char* kGameWriteFailed =
        "ゲームデータファイルの書き込みに失敗 : %s (%s)";
    static constexpr const char* kGameVersion =
        "ゲームデータのファイルバージョンが未対応です セーブファイルバージョン:%.2f "
        "現行ファイルバージョン:%.2f";
    static constexpr const char* kCannotSave =
        "ゲームデータを保存できません 現行ファイルバージョン:%.2f";
    // A save that would write over (or delete) a file this run could not
    // read or a newer version wrote: that file's path.
    static constexpr const char* kGameKept = "ゲームデータを保存できません : %s";
    static constexpr const char* kScriptSaveFailed = "スクリプトゲームデータの保存に失敗";
    // The file whose scripts' section did not read back.
    static constexpr const char* kScriptLoadFailed = "スクリプトゲームデータの読込に失敗 : %s";
    static constexpr const char* kFloorOpenFailed = "ダンジョンデータファイルのオープンに失敗 : %s";
    static constexpr const char* kFloorWriteFailed =
        "ダンジョンデータファイルの書き込みに失敗 : %s (%s)";
    // The character that keeps a dungeon's name out of a file name, then
    // the name.
    static constexpr const char* kFloorNameRefused =
        "ダンジョン名に保存できない文字があります (%s) : %s";
    // A dungeon's name too long for its floor file: the name's length in
    // bytes, the most this floor's file takes, then the name.
    static constexpr const char* kFloorNameTooLong =
        "ダンジョン名が長すぎて保存できません (%zuバイト、%zuバイトまで) : %s";
    static constexpr const char* kFloorVersion =
        "ダンジョンデータのファイルバージョンが未対応です セーブファイルバージョン:%.2f "
        "現行ファイルバージョン:%.2f";
    static constexpr const char* kCharaOpenFailed =
        "キャラクターデータファイルのオープンに失敗 : %s";
    static constexpr const char* kCharaWriteFailed =
        "キャラクターデータファイルの書き込みに失敗 : %s (%s)";
    static constexpr const char* kCharaVersion =
        "キャラクターデータのファイルバージョンが未対応です セーブファイルバージョン:%.2f "
        "現行ファイルバージョン:%.2f";
    // A line the message log could not take: its path, then why.
    static constexpr const char* kLogWriteFailed = "ログファイルに書き込めません : %s (%s)";
    // A file read whole whose sections do not read back (or one too large
    // to be the program's): its path.
    static constexpr const char* kGameDamaged = "ゲームデータファイルが壊れています : %s";
    static constexpr const char* kFloorDamaged = "ダンジョンデータファイルが壊れています : %s";
    static constexpr const char* kCharaDamaged = "キャラクターデータファイルが壊れています : %s";
    // The oldest player file version this program reads.
    static constexpr std::uint32_t kOldestGameVersion = 104;

    // Keep levels: what stays on the map when the floor is left.
    static constexpr std::int32_t KEEP_PLAYER = 0;
    static constexpr std::int32_t KEEP_LEASH = 1;
    static constexpr std::int32_t KEEP_FRIEND = 2;
    static constexpr std::int32_t KEEP_ALL = 3;

    explicit SaveData(std::int32_t id = 0) : id_(id) {}

    QEL_CLASS(SaveData, qel::ScriptObject, qel::Pool::SmallRecords);

    std::int32_t getId() const { return id_; }
    std::string folder() const;
    std::string getLogPath() const { return logPath(id_); }
    static std::string logPath(std::int64_t id);
    static std::string globalPath();
    // Why the floor named `name` on floor `floor` cannot be saved, in the
    // player's words: a character its file's name or the commit record
    // cannot take (kFloorNameRefused), or a name too long for its file
    // once staged and replaced (kFloorNameTooLong); empty when it can.
    // Every save of the floor is refused with it, and the script calls
    // that name the game's floor (Dungeon:setTag, Dungeon:setLevel) raise
    // it.
    static std::string floorNameRefusal(std::string_view name, std::int64_t floor);

    // "save" and, when asked, the slot folder; a box and false when one
    // cannot be made.
    bool createDirectory(bool withSlot = true) const;
    // Sets the keep flags of what `level` keeps (marks only).
    static void removeUnkeepObject(std::int32_t level);

    bool saveGame(std::int32_t level = KEEP_ALL) const;
    // False with the reason in `message`; shows nothing.
    bool loadGame(std::string& message) const;
    bool saveDungeon(std::int32_t level = KEEP_ALL) const;
    // Turns passed since the floor was saved, or -1.
    std::int32_t loadDungeon(std::int32_t level, std::string_view name, std::int64_t floor) const;
    bool existDungeon(std::string_view name, std::int64_t floor) const;
    bool removeDungeon(std::string_view name, std::int64_t floor) const;
    bool saveCharacter(ObjectChara* chara) const;
    // The character of `id` its file holds, with what it carries, added to
    // the world; null, with nothing added, when the file cannot be read or
    // holds no character of that id.
    ObjectChara* loadCharacter(std::uint32_t id) const;
    bool removeCharacter(std::uint32_t id) const;
    // Every file of the slot folder the program writes, then the folder;
    // nothing when the folder is not a plain folder of the save tree.
    bool removeData() const;
    // Adds to the slot's message log. One that cannot be written (its
    // folder gone, something else at its name) shows its box once, until
    // a line is written again; the lines lost meanwhile are only logged.
    bool appendLog(std::string_view text) const;
    // Appends to the active slot's log (CURRENT_PLAYER_ID); nothing while
    // no slot is active. The message log's file.
    static void appendActiveLog(std::string_view text);

    static bool saveGlobal();
    // Reads the global record, then lists every slot folder holding a
    // committed save that the slot list does not name (named "dataNN"), so
    // a missing, damaged or outdated record loses no save.
    static bool loadGlobal();
    // Whether a save met the save folder gone (deleted, or moved to
    // another disc, under the running program): nothing is saved until a
    // folder of the tree can be made again.
    static bool folderGone();
    // Whether the slot's folder holds a committed save (a cut-off commit is
    // finished or cleared first).
    static bool holdsSave(std::int32_t id);
    // Whether something other than a plain folder the program can open is
    // in the slot folder's place (reported the first time it is seen).
    static bool foreignFolder(std::int32_t id);
    // The slot left the list: its save stops counting now and its files go
    // once a list without it has been saved.
    static void retire(std::int32_t id);
    // The ids of the slot folders holding a committed save, ascending.
    static std::vector<std::int32_t> savedSlots();
    // Whether this run leaves the slot's files as they are: its player file
    // could not be read, or was a newer version's. It is read again first:
    // a read that succeeds ends that.
    bool leftAsItIs() const;

    // The slot list's folder remover and the message log's file (the
    // active slot's log); the start-up hook installs them.
    static void installHooks();
    // Whether the world holds what a load in play that failed after
    // clearing it left: no adventure's state. The adventure in play then
    // ended (CURRENT_PLAYER_ID is 0), and no game or floor save is made
    // until a load succeeds or a new adventure begins (newAdventure).
    static bool worldUnread();
    // The world is a new adventure's (or none): its saves go through again.
    static void newAdventure();
    // Puts a fresh SaveRun in the run's place: what this run's reads and
    // saves found (the files no save may write over, a damaged record to
    // keep aside, the retired and ended slots, what was told once) is
    // forgotten, as a new start of the program finds nothing: for tests,
    // which run many starts in one process.
    static void startRun();

private:
    // The slot folder on the disc, judged by the run's state.
    SaveSlot slot() const;
    // A save of the world refused while it is what a failed load left
    // (logged).
    bool refusedAsUnread() const;
    // Whether this slot's adventure ended in this run (taken out of the
    // list, and not listed again since, as a new adventure taking its
    // number is): its files go, or went, with the record, so no save of
    // it is made (logged), or the save would answer true for files the
    // record then deletes, or leave a save that a start lists again.
    bool refusedAsEnded() const;
    // A game save's steps, in the order of their file calls; each that
    // fails has told the player, but for a failed write of the program's
    // own sections (only a want of memory), and discarded what it wrote.
    // The floor file saved with the player file, once the slot may take
    // the save (the version, a cut-off commit finished, the folders made,
    // a floor name that names a file, neither file kept by the run nor
    // made read-only); else empty.
    std::string gameSaveFloor(const std::string& name, std::int32_t floor) const;
    // The player file's sections, then the scripts', whole in memory.
    bool writePlayer(VersionFile& player, const SlotCommit& commit, const std::string& name,
                     std::int32_t floor) const;
    // The floor file's sections, whole in memory beside it.
    bool writeFloor(VersionFile& dungeon, const SlotCommit& commit,
                    const std::string& floorFile) const;
    // Both to the disc as one group: staged, then committed.
    bool commitPair(SlotCommit& commit, VersionFile& player, VersionFile& dungeon,
                    const std::string& floorFile) const;
    // The floor file's name, or empty (the reason in `error`) for a name
    // that cannot name one.
    std::string floorPath(std::string_view name, std::int64_t floor,
                          std::string* error = nullptr) const;
    std::string charaPath(std::uint32_t id) const;
    // Reads a floor file into the game (no keep rule, no relinking): turns
    // passed, or -1 with the reason in `message`; a file that names another
    // floor than `name` and `floor` is refused as damaged. `unread`, when
    // given, is set when the file could not be read (it is kept).
    std::int32_t readFloor(const std::string& path, std::string_view name, std::int64_t floor,
                           std::string& message, bool* unread = nullptr) const;

    std::int32_t id_;
};

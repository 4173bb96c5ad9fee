// What the slot's files and the global record share: the names of the
// save tree (its root, the slot folders, the player file, the record, the
// message log), the first section every file opens with (its u32
// version), the scripts' section (SerializeGame, SerializeGlobal), and the
// texts and boxes a failure shows.
//
// What it keeps true: nothing here keeps state; what the run knows (told
// once, kept files) is the SaveRun its callers hand in. A slot folder's id
// and its name ("dataNN", as slotFolder spells it) stand for each other
// one to one. Game thread (the boot reads the record on its own thread
// while nothing else runs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/file/file_system.h"
#include "game/shell/save/save_run.h"

struct ScriptCallback;
class VersionFile;

namespace save_files {

// The save tree's folder, beside the game's data.
inline constexpr const char* kRoot = "save";
// Larger than any file of the save tree the program writes.
inline constexpr std::uint64_t kLargestFile = 16u << 20;
inline constexpr const char* kCaption = "エラー";
// The folder that could not be made, and why.
inline constexpr const char* kFolderFailedAt = "フォルダ生成に失敗しました : %s (%s)";
// The save folder deleted, or moved to another disc, while the program
// ran (or its game folder gone): its path, then what follows.
inline constexpr const char* kFolderGone =
    "セーブフォルダがなくなりました : %s\n"
    "ゲームを終えるまで、冒険もログも保存されません (メニューの終了は保存せずに終了します)";

// The slot's player file.
inline constexpr const char* kPlayerFile = "player.dat";
// An older program set an ended slot's player file aside under this name
// before its record was written.
inline constexpr const char* kRetiredFile = "player.end";

// printf into a text, whole however long (a path, a dungeon's name).
std::string format(const char* pattern, ...);

// "save/dataNN", the slot folder of `id`.
std::string slotFolder(std::int64_t id);
// "save/dataNN/log.txt", the slot's message log.
std::string logPath(std::int64_t id);
// "save/global.dat", the global record.
std::string globalPath();
// A box with the save's caption.
void showError(const std::string& text);
// A version box's text: the file's version `saved` and the program's.
std::string versionText(const char* pattern, std::uint32_t saved);
// Why a file of `version` is kept, for the log.
std::string newerText(std::uint32_t version);

// An open for writing of `path` that failed: the open's text (`pattern`,
// naming the path), and why when the file system told.
std::string openFailed(const char* pattern, const std::string& path,
                       qel::FileSystem::WriteFailure failure);
// A write after the open that failed: `pattern` with the path, then why.
std::string writeFailed(const char* pattern, const std::string& path,
                        qel::FileSystem::WriteFailure failure);
// A read of `path` that failed (not for damage): `pattern` naming the
// path, then why.
std::string readFailed(const char* pattern, const std::string& path,
                       qel::FileSystem::ReadFailure failure);
// A folder of the save tree (`path`) that could not be made: a box saying
// why. The save folder gone (deleted, or moved to another disc) is told in
// a box once a run, naming it, then only in the log.
void folderFailed(SaveRun& run, const std::string& path, qel::FileSystem::WriteFailure failure);
// Whether a save must not write over or delete `path`, a file this run
// keeps (SaveRun::stopsSave); the first save refused there shows `box`
// (empty: none).
bool stopsSave(SaveRun& run, const std::string& path, const std::string& box);

// The version section of a file opened for writing (FILE_VERSION).
bool startWrite(VersionFile& file);
// Calls SerializeGame or SerializeGlobal with a serializer over the file;
// a global that is no function is skipped (a question about it that
// fails is logged once a run). True when it answered true and every value
// moved.
bool runSerializer(SaveRun& run, const ScriptCallback& callback, VersionFile& file);

// The file a write was refused at: `staged` when something other than a
// plain file is in its place (the program's own name, so the player must
// hear which), else `path`.
std::string refusedName(const std::string& staged, const std::string& path);
// The slot id a folder name "dataNN" stands for (as the slot's folder()
// spells it), or 0.
std::int32_t slotIdOf(std::string_view name);

}  // namespace save_files

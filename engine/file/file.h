// The engine's binary file: one object opens one file in one of five modes.
//
// What it keeps true:
//   - A file that a write mode replaces (write, scrambled write) is never
//     touched before close: the bytes are collected in memory, written on
//     close to a temporary file in the same folder, flushed to the disc and
//     renamed over the old file. Until then the old file stays intact, and
//     when anything fails it stays intact for good; close reports it.
//   - Append mode adds everything written at close, or nothing: a failed
//     append is cut back to the old length. In a closed tree a file with
//     other names (hard links) is replaced instead, its old bytes and the
//     new ones, so the other names keep their bytes.
//   - A File destroyed while an exception unwinds (its writer stopped
//     half-way) discards instead of committing; otherwise it closes.
//   - The read modes hold the whole (descrambled) content in a heap buffer,
//     of at most the bound of the read's kind (ReadKind, far above what
//     content needs): a larger file is refused before a byte of it is read
//     (tooLarge tells), so no file makes the program take all memory. A
//     read past the end copies what is left, zeroes the rest of the
//     destination and sets the failed state, which the caller tests.
//   - Inside a closed tree (closeTree: the save folder) no link is
//     followed: every folder on the way from the tree's root must be a
//     folder, only plain files are read, replaced, appended to, renamed or
//     removed, only folders listed, and a file larger than the tree's limit
//     is neither read (refused unread, tooLarge tells) nor written.
//   - A held tree (holdTree: the folder the instance lock holds) is the
//     folder it was when held: every path of the tree leads into it by its
//     descriptor, however it is moved, relinked or replaced meanwhile, so
//     nothing is read from or written to another folder that takes its
//     name; a held folder that was deleted takes nothing new.
//   - Names given by scripts and data may use '/' or '\\' as separators, and
//     a name that does not exist as written is matched ignoring the case
//     of single-byte 'A'..'Z' (never a two-byte character's trail byte),
//     as on the file system the data was written for.
//
// One thread uses a File at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/core.h"
#include "engine/file/file_system.h"

namespace qel {

using FileKind = FileSystem::Kind;
using ReadFailure = FileSystem::ReadFailure;
using WriteFailure = FileSystem::WriteFailure;

namespace closed_trees {
struct Location;
}

// The one key that scrambles every data file and save file.
inline constexpr std::uint32_t FILE_KEY = 0x5E71A2C4u;

// What a read is for. Each kind has the largest file it takes
// (largestRead); a closed tree's own limit holds as well.
enum class ReadKind {
    Table,    // a data table, a locale's table
    Package,  // the script package
    Script,   // a script or configuration file run as Lua text
    Picture,  // a picture file before decoding
    Sound,    // a sound file, kept whole in memory
    Other,    // anything else: the widest bound
};
std::uint64_t largestRead(ReadKind kind);

class File : public Core {
public:
    enum Mode : std::int32_t {
        MODE_CLOSED = 0,
        MODE_READ = 1,
        MODE_WRITE = 2,
        MODE_APPEND = 3,
        MODE_READ_SCRAMBLED = 4,
        MODE_WRITE_SCRAMBLED = 5,
    };

    File();
    File(const std::string& path, int mode, std::uint32_t key = 0);
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    QEL_CLASS(File, Core, Pool::System);

    // The longest name (without its folder) of a file a write mode can
    // replace: its temporary (".<name>.<process>.<n>.tmp") must stay within
    // the 255 bytes a file system takes for one name, whatever the process
    // id (at most 7 digits) and the counter (at most 20).
    static constexpr std::size_t kLongestReplacedName = 255 - (1 + 1 + 7 + 1 + 20 + 4);

    // Closes any open file first. False (and closed) when the file cannot
    // be opened in the mode or the mode is unknown. The key is used by the
    // scrambled modes only; `kind` bounds what the read modes take.
    bool open(const std::string& path, int mode, std::uint32_t key = 0,
              ReadKind kind = ReadKind::Other);
    // Why the last open of a read mode failed (None after one that read):
    // only a file refused for its size (TooLarge) tells anything of the
    // file; the others are the system's failures, and the file may be
    // whole.
    ReadFailure readFailure() const { return readFailure_; }
    // Whether the last open failed because the file was larger than its
    // kind or its closed tree allows.
    bool tooLarge() const { return readFailure_ == ReadFailure::TooLarge; }
    // Why the last open of a write mode, or the close that committed it,
    // failed (None after one that did what it says): the system's failure
    // (no space, refused, the folder gone...) or something in the way.
    WriteFailure writeFailure() const { return writeFailure_; }
    // Commits what the write modes collected. False when it did not reach
    // the disc (the old file is then unchanged; writeFailure tells why).
    // Closing a closed file is true.
    bool close();
    // Closes without committing: whatever a write mode collected is dropped
    // and the file on the disc stays as it was.
    void discard();

    bool isOpen() const { return mode_ != MODE_CLOSED; }
    int getMode() const { return mode_; }
    bool isWriteMode() const;
    bool isReadMode() const { return mode_ == MODE_READ || mode_ == MODE_READ_SCRAMBLED; }
    // The file name without its folder, and the absolute folder ending with
    // '/'; both empty while closed.
    const std::string& getName() const { return name_; }
    const std::string& getDirectory() const { return directory_; }
    std::string getPath() const { return directory_ + name_; }
    // Length of the content in the read modes, 0 otherwise.
    std::size_t getSize() const { return isReadMode() ? in_.size() : 0; }

    // Stream state, as the callers test it after their reads.
    bool good() const { return isOpen() && !eof_ && !fail_; }
    explicit operator bool() const { return good(); }
    bool eof() const { return eof_; }
    bool fail() const { return fail_; }
    void clearError() { eof_ = fail_ = false; }

    // Position in the current stream (the content in the read modes, the
    // collected bytes in the write modes; append mode writes at the end
    // all the same). Seeking clears the end state.
    void seekBegin();
    void seekEnd();
    std::size_t tell() const;

    bool read(void* dst, std::size_t size);
    bool write(const void* src, std::size_t size);
    // Reads bytes up to `delimiter` (consumed, not stored) or the end, like
    // std::getline: the end sets eof, and nothing read at all also fails.
    bool readUntil(char delimiter, std::string& out);

    // Two-way transfers: read in the read modes, write otherwise.
    bool serializeBytes(void* data, std::size_t size);
    template <class T>
    bool serialize(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return serializeBytes(&value, sizeof(T));
    }
    // Text with its terminating NUL. Reading into a buffer of `capacity`
    // bytes cuts a longer text at a whole Shift-JIS character and skips the
    // rest of it; a text missing its NUL at the end fails.
    bool serializeCString(char* buffer, std::size_t capacity);
    bool serializeString(std::string& text);
    bool writeString(std::string_view text);

    // ---- Whole reads (file.cpp) ----

    // Opens `path` in a read mode and takes its whole content into `out`;
    // false when it cannot be read, with `failure` (when given) telling why
    // as readFailure() does (None after a read; Missing for a mode that does
    // not read).
    static bool readWhole(const std::string& path, std::vector<unsigned char>& out,
                          int mode = MODE_READ, std::uint32_t key = 0,
                          ReadKind kind = ReadKind::Other, ReadFailure* failure = nullptr);
    // Why a read of `kind` failed, in a few English words for a log line
    // that names the file ("an I/O error"): for a file past it, the bound
    // of the kind. Empty for None.
    static std::string unreadReason(ReadFailure failure, ReadKind kind);
    // Why a read or a write failed, in a few words of the game's language
    // for a box that names the file ("ディスクの入出力エラーです"); every
    // kind its own words, the same cause the same words for reads and
    // writes. Empty (never null) for None: nothing failed.
    static const char* failureText(ReadFailure failure);
    static const char* failureText(WriteFailure failure);

    // ---- Files and folders by name, outside an open File (file_names.cpp) ----

    // Files and folders by name, with the name rules of open. exists is
    // true for anything at the path; remove deletes a file; rename replaces
    // `to` in one step that reaches the disc; makeFolder is true when a
    // folder is there afterwards; removeFolder deletes an empty folder (true
    // when none is left). rename and makeFolder tell why they failed in
    // `failure` when given.
    static bool exists(const std::string& path);
    static bool remove(const std::string& path);
    static bool rename(const std::string& from, const std::string& to,
                       WriteFailure* failure = nullptr);
    static bool makeFolder(const std::string& path, WriteFailure* failure = nullptr);
    static bool removeFolder(const std::string& path);
    // What is at the path, not following a final link; Other inside a
    // closed tree when the way to it passes anything but folders.
    static FileKind kind(const std::string& path);
    // Appends directory + entry for every entry of the folder, "." and ".."
    // and subfolders included, unsorted, leaving out the hidden temporary
    // files of replaces under way or cut off by a crash (which the next
    // successful replace of the same file removes). A directory not ending
    // in a separator gets '/' between. False when the folder cannot be read.
    static bool listFiles(const std::string& directory, std::vector<std::string>& list);
    // Opens a plain file for reading as a C stream the caller closes, by
    // the read modes' rules: never waiting, at most the kind's bound, and
    // inside a closed tree no link followed and folders only on the way.
    // Null otherwise, with a one-line reason naming the path and the cause,
    // and the cause as a whole read tells it (an I/O error may still come
    // in the stream's reads).
    static std::FILE* openStream(const std::string& path, ReadKind kind, std::string* error,
                                 ReadFailure* failure = nullptr);

    // ---- The closed trees (file_names.cpp, over file_tree.h) ----
    // Process-wide: any thread may close, hold or ask.

    // Makes `root` (relative to the working folder at each use, or
    // absolute) a closed tree whose files are at most `largest` bytes. A
    // root that is a link itself is followed: the tree starts where it
    // leads.
    static void closeTree(const std::string& root, std::uint64_t largest);
    // From now on the closed tree at `root` (closed without a limit when it
    // was not) is the folder open as `handle`, a folder handle of the
    // installed file system's numbering (the instance lock's): every path
    // of the tree leads into that folder, wherever it goes. A handle of -1
    // lets the tree go by its path again. False when the folder cannot be
    // held; the tree then goes by its path.
    static bool holdTree(const std::string& root, int handle);
    // Whether `path` is a closed tree's root or anything below it, as
    // written (its names case-resolved, "." and ".." taken away).
    static bool inClosedTree(const std::string& path);
    // Judges a path by the entry it reaches rather than as written: a path
    // of a closed tree naming what `path` reaches, whatever name reaches
    // the tree (a link to it, /proc/self/cwd, a ".." after a link, a new
    // name for a held folder). Up to the tree the path is resolved as the
    // system resolves it, every link on the way followed (a final one when
    // `followFinal`: an open follows it, a removal or rename does not);
    // inside the tree no link is: the answer then names the link and the
    // rest as written, for the tree's rules to refuse, as they refuse the
    // tree's own path through it. `path` itself when it is a tree's as
    // written; empty when what it reaches lies in no closed tree.
    static std::string reachedInTree(const std::string& path, bool followFinal);
    // Deletes the hidden temporaries that replaces left in the folder, of
    // every process, but those of this process's Files still open (a
    // sweep reached from inside a writer leaves its replace whole): for an
    // owner that knows no other process writes its folder.
    static void removeTemporaries(const std::string& directory);

private:
    void reset();
    // The steps of open, in order. takePlace keeps the file's folder, name
    // and mode, false for a path that names no file; refuseWayThere closes
    // a file whose way from its closed tree's root passes anything but
    // folders; then the mode's own step.
    bool takePlace(const closed_trees::Location& where, int mode, std::uint32_t key);
    void refuseWayThere(const std::string& full);
    // The read modes: the whole content, descrambled.
    bool readContent(const std::string& full, ReadKind kind);
    // The write modes: the file to replace judged, its temporary created.
    bool startReplace(const closed_trees::Location& where);
    // Append mode: the file opened at its end, or, for a closed tree's file
    // with other names, its bytes taken in to be replaced with the new ones.
    bool startAppend(const closed_trees::Location& where);
    bool startSharedAppend(const std::string& full);
    // Creates the hidden temporary a replace of targetPath_ writes into.
    bool createTemporary();
    bool commitReplace();
    bool commitAppend();

    std::vector<unsigned char> in_;
    std::vector<unsigned char> out_;
    std::size_t pos_ = 0;
    std::string name_;
    std::string directory_;
    std::string tempPath_;
    std::string targetPath_;
    int fd_ = -1;
    std::int64_t appendBase_ = 0;
    // An append that replaces the file with its old bytes and the new ones
    // (a file of a closed tree that has other names).
    bool appendReplaces_ = false;
    std::int32_t mode_ = MODE_CLOSED;
    // Exceptions in flight when the file was opened: more at destruction
    // means the destructor runs because of one.
    int uncaughtAtOpen_ = 0;
    std::uint32_t key_ = 0;
    // The closed tree's limit for a write mode's file; no limit outside.
    std::uint64_t largest_ = UINT64_MAX;
    bool closed_ = false;
    ReadFailure readFailure_ = ReadFailure::None;
    WriteFailure writeFailure_ = WriteFailure::None;
    bool eof_ = false;
    bool fail_ = false;
};

}  // namespace qel

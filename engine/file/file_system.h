// The operating system's files, in the few steps the engine's File is built
// from. The program's entry installs the platform's implementation; File
// keeps the rules above these steps (names, modes, replacing writes, the
// scrambler), so every implementation gets them alike.
//
// Paths are absolute with '/' separators. A handle is an open file of the
// implementation's own numbering, valid until closed, replaced or appended.
// A path at or below a held folder's name (holdFolder) names what is in the
// held folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace qel {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    enum class Kind { None, File, Folder, Link, Other };

    // Why readWhole or openStream gave nothing. Only a file read whole whose bytes do not
    // make sense is damaged: a failed open or read says nothing of the file
    // (the next attempt may read it whole), and a file refused for its size
    // was never read.
    enum class ReadFailure {
        None,         // read whole
        Missing,      // nothing at the path, or a folder on the way is missing
        NotPlain,     // a folder, a fifo, a device, or a link not followed
        TooLarge,     // past the bound: refused unread
        Refused,      // the system refused the open (permissions)
        Shortage,     // no descriptor or memory to spare (EMFILE, ENFILE, ENOMEM)
        IoError,      // the disc failed the open or a read (EIO and the rest)
        NameTooLong,  // a name, or the whole path, longer than the system takes (ENAMETOOLONG)
        NotFolder,    // something on the way that is not a folder, a file say (ENOTDIR)
    };

    // Why a call that writes (createNew, replace, openAppend, append, rename,
    // makeFolder) changed nothing, or why File would not write. A failed
    // write says nothing of the file written over: it stays as it was.
    enum class WriteFailure {
        None,         // written
        NoSpace,      // the disc or the user's quota is full (ENOSPC, EDQUOT)
        Refused,      // the system refused the write (EACCES, EPERM, EROFS)
        Gone,         // the folder is not there (ENOENT): deleted, or a held one deleted or
                      // moved to another disc
        NotPlain,     // something other than a plain file is in the way (in a closed tree,
                      // also a link or a file on the way)
        TooLarge,     // past the closed tree's bound, or the system's limit (EFBIG): not written
        Shortage,     // no descriptor or memory to spare (EMFILE, ENFILE, ENOMEM)
        IoError,      // the disc failed the write (EIO and the rest)
        NameTooLong,  // a name, or the whole path, longer than the system takes (ENAMETOOLONG)
        NotFolder,    // something on the way that is not a folder, a file say (ENOTDIR)
    };

    // Something (a file, folder or link) is at the path, not following a
    // final link.
    virtual bool exists(const std::string& path) = 0;
    // What is at the path, not following a final link (a link to a folder
    // is a link).
    virtual Kind kind(const std::string& path) = 0;
    // How many names (hard links) the file at the path has, not following
    // a final link; 0 when nothing is there.
    virtual std::uint64_t linkCount(const std::string& path) = 0;
    // The whole content of a regular file of at most `largest` bytes; false
    // (and `out` empty) for anything else, `failure` telling why (None when
    // read). Without `followLinks` a link at the path is not followed.
    virtual bool readWhole(const std::string& path, std::vector<unsigned char>& out,
                           bool followLinks, std::uint64_t largest, ReadFailure& failure) = 0;
    // The same file as readWhole takes, opened for reading as a C stream
    // that the caller closes; null for anything else, `failure` telling why
    // as readWhole's does (an I/O error may come later, in the reads). The
    // open never waits (a fifo is refused, not waited on).
    virtual std::FILE* openStream(const std::string& path, bool followLinks, std::uint64_t largest,
                                  ReadFailure& failure) = 0;
    // Appends the names in the folder, "." and ".." included, unsorted;
    // false when it cannot be read to its end.
    virtual bool listFolder(const std::string& folder, std::vector<std::string>& names) = 0;

    // Only plain files that may be written (or a path where nothing is yet)
    // can be replaced or appended to. A file without any write permission
    // counts as read-only even to the superuser. `failure` tells why not
    // (None when it may be).
    virtual bool replaceable(const std::string& path, WriteFailure& failure) = 0;
    bool replaceable(const std::string& path) {
        WriteFailure ignored = WriteFailure::None;
        return replaceable(path, ignored);
    }
    // The file a replacing write must rename onto: the path itself, or the
    // file a symbolic link there points at; empty when the link cannot be
    // followed.
    virtual std::string replaceTarget(const std::string& path) = 0;

    // Every call below that writes tells why it failed in `failure` (None
    // when it did what it says).

    // Creates a new, empty file where nothing is yet: a handle, or -1 with
    // `taken` telling whether the name was in use (try another) or the
    // folder refused it.
    virtual int createNew(const std::string& path, bool& taken, WriteFailure& failure) = 0;
    // Writes `data` into the new file of `handle`, gives it the permissions
    // of whatever is at `target`, flushes it to the disc and renames it over
    // `target` (the old file, if any, stays intact until then). The handle
    // is closed whatever the outcome; false when the rename did not happen.
    virtual bool replace(int handle, const std::string& path, const std::string& target,
                         std::span<const unsigned char> data, WriteFailure& failure) = 0;

    // Opens (creating) a file for appending: a handle and its length, or -1.
    // With `ownOnly` (a closed tree's file) what was opened must itself be a
    // plain file with this one name, judged on the open file and never
    // through a final link: whatever took the checked file's place since
    // (a link, a fifo, a hard-linked file) is not appended to. -1 then, and
    // `shared` tells a plain file with other names, which may be replaced
    // instead.
    virtual int openAppend(const std::string& path, std::int64_t& length, bool ownOnly,
                           bool& shared, WriteFailure& failure) = 0;
    // Adds `data` at the end, or nothing: a failed write is cut back to
    // `length`. Closes the handle; false when it failed.
    virtual bool append(int handle, std::int64_t length, std::span<const unsigned char> data,
                        WriteFailure& failure) = 0;

    virtual void close(int handle) = 0;
    // Deletes a file (not a folder); false when nothing was deleted.
    virtual bool remove(const std::string& path) = 0;
    // Renames a file over `to` in one step and makes the rename reach the
    // disc; false when it did not happen.
    virtual bool rename(const std::string& from, const std::string& to, WriteFailure& failure) = 0;
    // A folder is at `path` afterwards (made when missing); false when not,
    // also for a held folder that was deleted (Gone).
    virtual bool makeFolder(const std::string& path, WriteFailure& failure) = 0;
    // Deletes an empty folder; false when it is still there.
    virtual bool removeFolder(const std::string& path) = 0;
    // Tells this process's temporary files from another's in a shared folder.
    virtual std::string processTag() = 0;

    // Two paths to one file or folder have one identity.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t node = 0;
        bool operator==(const Identity&) const = default;
    };
    // The identity of what is at the path, not following a final link;
    // false when nothing is there or it cannot be told.
    virtual bool identity(const std::string& path, Identity& id) = 0;
    // The text of the symbolic link at the path, as the system keeps it
    // (not followed, relative to the link's folder unless it starts with
    // '/'); empty when no link is there.
    virtual std::string linkTarget(const std::string& path) = 0;
    // Holds the folder open as `handle` (of the implementation's numbering,
    // the instance lock's folder say) under `name`, an absolute path: from
    // then on every path at or below `name` names what is in that folder,
    // wherever the folder is moved and whatever takes its old name, and a
    // folder deleted meanwhile takes nothing new (making it again fails).
    // The folder is opened anew, so the handle's owner may close its own.
    // A handle of -1 lets `name` go back to its path. False when the folder
    // cannot be held.
    virtual bool holdFolder(const std::string& name, int handle) = 0;

    // The installed file system. Using files before the program's entry
    // installed one is a programming error: the process stops, saying so.
    static FileSystem& current();
    static void install(FileSystem* fileSystem);
};

}  // namespace qel

// File's calls on files and folders by name, outside an open File: whether
// and what something is there, a file removed or renamed, a folder made,
// removed or listed, a file opened as a stream, and the closed trees' calls
// (closed, held, asked; a folder's temporaries swept). Each judges the path
// by the closed trees (file_tree.h) before it reaches the file system.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/file/file.h"
#include "engine/file/file_system.h"
#include "engine/file/file_temporaries.h"
#include "engine/file/file_tree.h"
#include "engine/file/string_util.h"

namespace qel {

using closed_trees::locate;
using closed_trees::Location;
using closed_trees::Use;

// Each call first resolves the path with locate, which yields the full path (empty when none can
// be made), whether it lies in a closed tree or below its root, whether the way there is folders
// only, and the tree's size bound. An empty full path fails the call before the file system is
// touched. Below a closed root, plainFileAt or folderAt must also accept what stands there. The
// closed-tree and temporaries calls only forward to closed_trees and temporaries with the current
// file system.
bool File::exists(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    return !at.full.empty() && at.reachable && fs.exists(at.full);
}

FileKind File::kind(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    if (at.full.empty()) return FileKind::None;
    // A closed-tree path whose way passes a non-folder reports Other, not what stands at its end,
    // since reaching it would leave the tree.
    return at.reachable ? fs.kind(at.full) : FileKind::Other;
}

std::FILE* File::openStream(const std::string& path, ReadKind kind, std::string* error,
                            ReadFailure* failure) {
    // Both outputs are optional; the message is prefixed with the path, as in "a/b.txt: reason".
    const auto fail = [&](ReadFailure why, const std::string& reason) -> std::FILE* {
        if (failure) *failure = why;
        if (error) *error = path + ": " + reason;
        return nullptr;
    };
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    const std::string& full = at.full;
    if (full.empty()) return fail(ReadFailure::Missing, unreadReason(ReadFailure::Missing, kind));
    if (!at.reachable)
        return fail(ReadFailure::NotPlain, "the way there passes something other than folders");
    // What is not there, or cannot be looked at, the open itself judges.
    const FileKind what = fs.kind(full);
    // In a tree, including its root, a link or other non-file is refused here; None passes so the
    // open reports it missing. Outside a tree the kind is not checked and the open follows links.
    if (at.tree && what != FileKind::File && what != FileKind::None)
        return fail(ReadFailure::NotPlain, "not a plain file (a link is not followed)");
    ReadFailure why = ReadFailure::None;
    // The bound is the smaller of the tree's bound and the one for this read kind, and the same
    // number goes into the size message below.
    const std::uint64_t largest = std::min(at.largest, largestRead(kind));
    if (std::FILE* stream = fs.openStream(full, !at.tree, largest, why)) {
        if (failure) *failure = ReadFailure::None;
        return stream;
    }
    switch (why) {
        case ReadFailure::TooLarge:
            return fail(why, "larger than " + std::to_string(largest) +
                                 " bytes, the most such a file may hold");
        // A file system that refused the open but left None is reported as NotPlain, so a failed
        // open never reads as success.
        case ReadFailure::None:  // a file system that gave no reason
        case ReadFailure::NotPlain:
            return fail(ReadFailure::NotPlain, "not a plain file that may be read");
        default:
            return fail(why, unreadReason(why, kind));
    }
}

bool File::remove(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    // Below a closed root only a plain file is removed, through folders only; elsewhere the file
    // system alone decides.
    return !at.full.empty() && plainFileAt(fs, at, Use::Touch) && fs.remove(at.full);
}

bool File::rename(const std::string& from, const std::string& to, WriteFailure* failure) {
    FileSystem& fs = FileSystem::current();
    const Location source = locate(fs, from);
    const Location target = locate(fs, to);
    // The tree checks set no reason, so a refusal by them reports NotPlain.
    WriteFailure why = WriteFailure::NotPlain;
    // The source must be a plain file, while the target may also be missing or a link, which is
    // then replaced by the rename.
    const bool renamed =
        !source.full.empty() && !target.full.empty() && plainFileAt(fs, source, Use::Touch) &&
        plainFileAt(fs, target, Use::Replace) && fs.rename(source.full, target.full, why);
    if (failure) *failure = renamed ? WriteFailure::None : why;
    return renamed;
}

bool File::makeFolder(const std::string& path, WriteFailure* failure) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    WriteFailure why = WriteFailure::NotPlain;
    // A link to a folder elsewhere is no folder of a closed tree.
    const bool made = !at.full.empty() && at.reachable && fs.makeFolder(at.full, why) &&
                      (!at.closed || fs.kind(at.full) == FileKind::Folder);
    // A make that succeeded but left a non-folder in a closed tree has why still None, which is
    // reported as NotPlain.
    if (failure)
        *failure = made                        ? WriteFailure::None
                   : why == WriteFailure::None ? WriteFailure::NotPlain
                                               : why;
    return made;
}

bool File::removeFolder(const std::string& path) {
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, path);
    if (at.full.empty() || !at.reachable) return false;
    // Below a closed root a non-folder is never removed; the call counts as done only when nothing
    // is there.
    if (at.closed && fs.kind(at.full) != FileKind::Folder)
        return fs.kind(at.full) == FileKind::None;
    return fs.removeFolder(at.full);
}

bool File::inClosedTree(const std::string& path) {
    return closed_trees::inClosedTree(FileSystem::current(), path);
}

std::string File::reachedInTree(const std::string& path, bool followFinal) {
    return closed_trees::reachedInTree(FileSystem::current(), path, followFinal);
}

void File::closeTree(const std::string& root, std::uint64_t largest) {
    closed_trees::close(root, largest);
}

bool File::holdTree(const std::string& root, int handle) {
    return closed_trees::hold(FileSystem::current(), root, handle);
}

void File::removeTemporaries(const std::string& directory) {
    temporaries::removeAll(FileSystem::current(), directory);
}

bool File::listFiles(const std::string& directory, std::vector<std::string>& list) {
    std::string prefix = directory;
    // "data" becomes "data/", so each entry reads "data/x"; an empty directory lists "." and gives
    // bare names.
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    const std::string native = prefix.empty() ? std::string(".") : toSlashPath(prefix);
    FileSystem& fs = FileSystem::current();
    const Location at = locate(fs, native);
    if (at.full.empty() || !folderAt(fs, at)) return false;
    std::vector<std::string> names;
    const bool ok = fs.listFolder(at.full, names);
    for (const std::string& name : names) {
        // A replace under way or cut off.
        if (!temporaries::isTemporary(name)) list.push_back(prefix + name);
    }
    // Names read before a failed listing are still appended, and "." and ".." pass the filter with
    // the prefix added.
    return ok;
}

}  // namespace qel

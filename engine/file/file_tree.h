// The closed trees and the judging of a path by them, for File's own
// sources (the public face is File's static members in file.h, which
// forward here; what each promises is written there): which
// folders the program closed (closeTree) or holds (holdTree), where a path
// leads once made absolute and matched regardless of case, and whether a
// closed tree lets what is there be read, replaced or listed.
//
// The trees are process-wide and any thread may ask: each question takes a
// copy of the list under its lock and judges the path against that copy.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file/file_system.h"

namespace qel::closed_trees {

// Where a path leads, as the file system is given it, and how its closed
// tree (if any) lets it be used.
struct Location {
    // Absolute, normalised and case-resolved, no '/' at its end; a held
    // tree's path is spelled under the held folder's name. Empty when the
    // path has none.
    std::string full;
    // A closed tree's root or anything below it.
    bool tree = false;
    // Below a closed tree's root: the tree's rules hold.
    bool closed = false;
    // Every folder on the way from the root is a folder, not a link.
    bool reachable = true;
    // The tree's limit on its files; no limit outside.
    std::uint64_t largest = UINT64_MAX;
    // The path ended in a separator (it names a folder).
    bool trailing = false;
};

// Where `path` (relative to the working folder, or absolute; '/' or '\\'
// separators) leads, judged by the closed trees as they stand now.
Location locate(FileSystem& fs, const std::string& path);

enum class Use {
    Touch,    // read, appended to, removed, renamed away: a plain file only
    Replace,  // renamed onto: also nothing, or a link (replaced, never followed)
};

// Whether a closed tree lets the path be used so: the way there is folders
// only and what is there suits the use. Anything outside the trees may.
bool plainFileAt(FileSystem& fs, const Location& at, Use use);

// Whether a closed tree lets the path be listed as a folder.
bool folderAt(FileSystem& fs, const Location& at);

// The registry and the questions File's closed-tree calls forward to
// (File::closeTree, holdTree, inClosedTree, reachedInTree).
void close(const std::string& root, std::uint64_t largest);
bool hold(FileSystem& fs, const std::string& root, int handle);
bool inClosedTree(FileSystem& fs, const std::string& path);
std::string reachedInTree(FileSystem& fs, const std::string& path, bool followFinal);

}  // namespace qel::closed_trees

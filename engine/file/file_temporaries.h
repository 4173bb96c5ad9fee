// The hidden temporaries of File's replacing writes, for File's own
// sources: their names (".<file>.<process>.<n>.tmp", beside the file they
// replace), the ones this process's open Files still write, and the sweep
// of those a cut-off replace left behind.
#pragma once

#include <string>
#include <string_view>

#include "engine/file/file_system.h"

namespace qel::temporaries {

// A name not yet used in this process for a temporary replacing the file
// `base` in the same folder, written by the process tagged `process`.
std::string next(const std::string& base, const std::string& process);

// Whether `name` (without its folder) is such a temporary's.
bool isTemporary(std::string_view name);

// The temporary at `path` belongs to a File still open (`live`), or no
// longer. A sweep leaves the live ones.
void setLive(const std::string& path, bool live);

// A replace that was cut off (the program crashed or lost power between
// creating its temporary and renaming it) leaves the temporary behind. Once
// the same file has been replaced again, those of other processes go; this
// process's own may belong to a File still open. `folder` ends with '/'.
void removeLeftovers(const std::string& folder, const std::string& replaced);

// Every temporary in the folder at `directory` (judged by the closed trees
// as File's calls are) but the live ones, of any process: what
// File::removeTemporaries does.
void removeAll(FileSystem& fs, const std::string& directory);

}  // namespace qel::temporaries

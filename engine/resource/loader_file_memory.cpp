#include "engine/resource/loader_file_memory.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/file/file.h"

namespace qel {

LoaderFileMemory::LoaderFileMemory(std::string path, ResFileMemory* target)
    : LoaderBase(std::move(path)), target_(target) {}

bool LoaderFileMemory::load() {
    ResFileMemory& target = *target_;
    target.clear();
    setState(kLoading);
    std::vector<unsigned char> bytes;
    ReadFailure failure = ReadFailure::None;
    const bool read =
        File::readWhole(getPath(), bytes, File::MODE_READ, 0, ReadKind::Sound, &failure);
    // A file there that cannot be read is never silent, and is named by its
    // cause; a missing one is the caller's to report.
    if (!read && failure != ReadFailure::Missing)
        logMessage("sound %s cannot be loaded: %s", getPath().c_str(),
                   File::unreadReason(failure, ReadKind::Sound).c_str());
    const bool ok = read && target.adopt(std::move(bytes));
    return finish(target, ok);
}

}  // namespace qel

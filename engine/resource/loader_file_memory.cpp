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
    bool tooLarge = false;
    const bool read =
        File::readWhole(getPath(), bytes, File::MODE_READ, 0, ReadKind::Sound, &tooLarge);
    // A file too large to keep is never silent; a missing one is the
    // caller's to report.
    if (tooLarge)
        logMessage("sound %s cannot be loaded: %s", getPath().c_str(),
                   File::unreadReason(true, ReadKind::Sound).c_str());
    const bool ok = read && target.adopt(std::move(bytes));
    return finish(target, ok);
}

}  // namespace qel

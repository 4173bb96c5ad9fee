/*
 * Moves the version through serialize, and a failed transfer keeps the old value.
 */
#include "game/world/common/version_file.h"

bool VersionFile::serializeVersion() {
    std::uint32_t version = version_;
    if (!serialize(version)) return false;
    version_ = version;
    return true;
}

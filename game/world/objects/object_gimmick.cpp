/*
 * Builds a gimmick as an animated object of TYPE_GIMMICK that also saves its tag and work values.
 */
#include "game/world/objects/object_gimmick.h"

#include "game/world/common/version_file.h"

ObjectGimmick::ObjectGimmick(std::string_view name, std::string_view tag, const Point& chip,
                             const Color& color, const INFO& info, const Point& pos)
    : ObjectAnim(name, chip, color, TYPE_GIMMICK, info, pos, true, false), work_(tag) {}

bool ObjectGimmick::serialize(VersionFile& file) {
    // Short-circuits, so a failed base read or write skips the work block and returns false.
    return ObjectAnim::serialize(file) && work_.serialize(file);
}

/*
 * Builds effects as visible animations that don't draw the field. When the base's steps run out,
 * updateAnim looks up the sync object by id in its own or the game's manager, shows it, hides the
 * effect and kills it. The save adds the sync id after the base's fields, and afterRead registers
 * the loaded effect as animating again.
 */
#include "game/world/objects/object_effect.h"

#include "game/world/common/version_file.h"
#include "game/world/objects/object_manager.h"

ObjectEffect::ObjectEffect(std::string_view name, const Point& chip, const Color& color,
                           const Point& pos)
    : ObjectAnim(name, chip, color, TYPE_NONE, INFO_EFFECT, pos, true, false) {
    setDrawField(false);
    setSkip(true);
}

void ObjectEffect::setSyncObject(ObjectBase* object) {
    syncId_ = object ? object->getId() : 0;
    if (object) object->setVisible(false);
}

bool ObjectEffect::updateAnim() {
    if (ObjectAnim::updateAnim()) return true;
    ObjectManager* manager = getManager() ? getManager() : gameManager();
    // An id of 0, or no manager, skips the lookup, and so does an object no longer found.
    if (ObjectBase* sync = syncId_ && manager ? manager->search(syncId_) : nullptr) {
        sync->setVisible(true);
    }
    setVisible(false);
    kill();
    return false;
}

bool ObjectEffect::serialize(VersionFile& file) {
    return ObjectAnim::serialize(file) && file.serialize(syncId_);
}

void ObjectEffect::afterRead() {
    registerAnimating();
}

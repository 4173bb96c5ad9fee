/*
 * Follows one map object through a weak reference and turns it into a marker's drawing place: an
 * animating object gives its animation position, anything else gives its cell times the chip size,
 * and both are shifted by the view offset.
 */
#include "game/shell/ui/followed_object.h"

#include "game/shell/settings.h"
#include "game/world/objects/object_anim.h"

ObjectBase* FollowedObject::get() const {
    return object_.get();
}

void FollowedObject::set(ObjectBase* object) {
    object_.reset(object);
}

// With nothing followed, `cell` keeps what the caller passed and the place comes from it.
Vector2 FollowedObject::place(Point& cell) const {
    Vector2 at;
    const ObjectBase* object = object_.get();
    if (object) cell = object->getPos();
    if (const auto* anim = qel::classCast<ObjectAnim>(object)) {
        at = anim->getAnimPos();
    } else {
        at = Vector2(static_cast<float>(static_cast<std::int64_t>(cell.x) * CHIP_WIDTH),
                     static_cast<float>(static_cast<std::int64_t>(cell.y) * CHIP_HEIGHT));
    }
    return at + ObjectAnim::getViewOffset();
}

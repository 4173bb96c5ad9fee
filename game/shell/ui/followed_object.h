// The map object a marker follows (the cursor, the direction picker), held
// weakly: let go the moment the object is asked to go, whoever deletes it
// (the manager, a script's delete or Lua's collector, a teardown), so a
// character the object manager never saw is let go too. Following an object
// that is going already follows nothing. The marker's drawing place is the
// object's drawing position while it is followed (an animating object's
// picture, not only its cell), otherwise the marker's own cell.
#pragma once

#include "engine/core/script_object.h"
#include "game/world/common/value_types.h"

class ObjectBase;

class FollowedObject {
public:
    FollowedObject() = default;
    FollowedObject(const FollowedObject&) = delete;
    FollowedObject& operator=(const FollowedObject&) = delete;

    ObjectBase* get() const;
    void set(ObjectBase* object);

    // The top-left pixel of the marker's cell as the map draws it; a
    // followed object first gives its cell to `cell`.
    Vector2 place(Point& cell) const;

private:
    qel::WeakRef<ObjectBase> object_;
};

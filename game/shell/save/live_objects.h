// The objects in the live object manager as a list a caller can walk while
// it removes or marks them, and the undoing of a read of objects into that
// manager: what the read added goes again.
//
// What it keeps true: it holds no object between calls (what it hands out
// is the caller's, for the call); an undone read leaves no object it added
// and no link it recorded. Game thread.
#pragma once

#include <set>
#include <vector>

#include "game/world/common/link_list.h"

class ObjectBase;

class LiveObjects {
public:
    // The objects of a manager's list, copied out.
    static std::vector<ObjectBase*> of(LinkList<ObjectBase>* head);
    // Every object in the live manager now.
    static std::set<ObjectBase*> now();
    // Undoes a read that failed or was only a look (every object not in
    // `before` is what it added): the object linker is cleared (the links
    // it recorded, and any other not yet resolved), each added object is
    // removed through the manager as any deleted object is (its teardown
    // runs), and the manager's removal queue is flushed, so whatever else
    // was queued goes now too.
    static void undoRead(const std::set<ObjectBase*>& before);
};

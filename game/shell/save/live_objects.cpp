/*
 * Copies the manager's linked lists so callers can mark or remove objects while walking them, and
 * undoes a read by removing every object absent from an earlier snapshot.
 */
#include "game/shell/save/live_objects.h"

#include "game/world/game_data.h"
#include "game/world/objects/object_linker.h"
#include "game/world/objects/object_manager.h"

std::vector<ObjectBase*> LiveObjects::of(LinkList<ObjectBase>* head) {
    std::vector<ObjectBase*> out;
    if (head) {
        for (ObjectBase* object : *head) out.push_back(object);
    }
    return out;
}

std::set<ObjectBase*> LiveObjects::now() {
    const std::vector<ObjectBase*> list =
        of(GameData::instance().getObjectManager()->getLinkAllRoot());
    return {list.begin(), list.end()};
}

void LiveObjects::undoRead(const std::set<ObjectBase*>& before) {
    // Pending links go first, before the objects they may name are removed.
    ObjectLinker::instance().clear();
    ObjectManager* manager = GameData::instance().getObjectManager();
    for (ObjectBase* object : of(manager->getLinkAllRoot())) {
        if (before.count(object) == 0) manager->remove(object);
    }
    manager->exeRemove();
}

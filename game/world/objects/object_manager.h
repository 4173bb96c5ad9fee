// Every map object of the floor, each in three intrusive lists at once (all
// objects, its cell, its kind), the two-phase removal, the list of running
// animations and the object section of the save files.
//
// What it keeps true:
//   - Ownership is the manager's own record, not the lists that scripts can
//     edit: an object is owned from add until it is deleted, and clearAll,
//     clearExceptKeep, exeRemove and the manager's destruction delete each
//     owned object exactly once. Lua never frees an owned object, and a
//     script's delete of one is refused.
//   - add refuses an object that already has a manager.
//   - The count of ids held is the ids of the objects add linked, each as
//     often as objects hold it: kept as objects join, are renumbered and
//     leave, so a question whether an id is held never walks the list.
//   - Walks that hand out objects (search, the object section) take an
//     object only from its own node of the list walked, so a script's node,
//     or an object's node moved into another list, never yields it twice.
//   - The removal queue holds each object at most once, and an object
//     deleted in any other way first leaves it.
//   - updateAnimations survives objects added to or deleted from the
//     animating list while it walks; those added start on the next call.
//   - Listeners hear of each owned object's deletion once, before it is
//     freed, and of each queuing for removal once.
//   - Cell (x, y) is list x * 30 + y; positions off the map have no list.
//   - A kind list keeps its objects newest first: add puts each after the
//     head, and nothing else moves a kind node (the scripts cannot).
//   - The characters of the player and NPC lists whose cell node is in no
//     cell list (off the map) are known to the manager, so the objects of
//     those two lists near a cell are found from the cells around it.
//   - Each cell counts the characters of its list whose enemiesMayTarget is
//     true: every change of cell, of standing, of side or of the muggle
//     flag tells the manager (ObjectBase::noteCellNode), and an object
//     leaving the manager leaves its count.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/script_object.h"
#include "game/world/common/link_list.h"
#include "game/world/map/dungeon.h"
#include "game/world/objects/object_base.h"

class ObjectAnim;
class VersionFile;

class ObjectManager : public qel::ScriptObject {
public:
    // Told of each owned object just before it is freed, of each object
    // queued for removal (it stays until exeRemove), and of the manager's
    // own end, after which it tells nothing more.
    class Listener {
    public:
        virtual void objectDeleted(ObjectBase* object) = 0;
        virtual void objectQueued(ObjectBase*) {}
        virtual void managerDestroyed(ObjectManager*) {}

    protected:
        ~Listener() = default;
    };

    ObjectManager();
    ~ObjectManager() override;
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;

    QEL_CLASS(ObjectManager, qel::ScriptObject, qel::Pool::General);

    // Takes the object over and links its nodes (made when it has none):
    // after the all head, after its cell's head when it stands on the map,
    // after the head of its kind. It stands unless a holder has it
    // (ObjectBase::isHeld): a held item keeps its one holder. False for null, for an object that
    // already has a manager, or when its nodes cannot be made.
    // An object joining after it was made (a script's add, an item put
    // down or killed from no manager) takes a new id when another object
    // of this manager holds its id or the id counter has not passed it (it
    // was made before the counter was set back: at the title, in an
    // earlier adventure), so joining never makes two objects share an id.
    bool add(ObjectBase* object);
    // Queues an object of this manager for removal (once); an object in no
    // manager is added first. An object of another manager is ignored.
    void remove(ObjectBase* object);
    // Deletes the queued objects in queue order.
    void exeRemove();
    void clearAll();
    // Queues every object whose keep flag is clear, then exeRemove().
    void clearExceptKeep();

    // The first object whose own all-node carries id, or null.
    ObjectBase* search(std::uint32_t id) const;
    // Whether an object of the all list holds id.
    bool holdsId(std::uint32_t id) const { return idCounts_.contains(id); }

    LinkList<ObjectBase>* getLinkAllRoot() { return &all_; }
    LinkList<ObjectBase>* getLinkAll() { return all_.next; }
    // Head and first node of a cell's list; null off the map.
    LinkList<ObjectBase>* getLinkPosRoot(std::int64_t x, std::int64_t y);
    LinkList<ObjectBase>* getLinkPosRoot(const Point& p) { return getLinkPosRoot(p.x, p.y); }
    LinkList<ObjectBase>* getLinkPos(std::int64_t x, std::int64_t y);
    LinkList<ObjectBase>* getLinkPos(const Point& p) { return getLinkPos(p.x, p.y); }
    // Head and first node of a kind list; null outside LINK_PLAYER..LINK_OTHER.
    LinkList<ObjectBase>* getLinkTypeRoot(std::int64_t kind);
    LinkList<ObjectBase>* getLinkType(std::int64_t kind);
    // The first character in the cell's list, or null.
    ObjectBase* getPosChara(std::int64_t x, std::int64_t y);

    // Into out (emptied first), in the order of a walk over the player list
    // and then the NPC list: the objects of those two lists that keep (a
    // predicate on ObjectBase*) accepts and that stand within `reach` cells
    // of `at` along both axes, and those standing off the map. Off the map
    // itself, or with a reach that covers it, every object of the two
    // lists. The walk's order is the lists' own (player list first, each
    // newest first), so the answer is the walk's with the far objects left
    // out, in time that grows with the area, not the crowd.
    template <class Keep>
    void charactersNear(const Point& at, std::int64_t reach, Keep keep,
                        std::vector<ObjectBase*>& out) const {
        walkNear<false>(at, reach, keep, out);
    }
    // charactersNear for a keep that takes only characters whose
    // enemiesMayTarget is true (an enemy's search for the other side): the
    // same answer, but the cells that hold none of those are passed over
    // unread, so a crowd of enemies around the searcher costs nothing.
    template <class Keep>
    void enemyTargetsNear(const Point& at, std::int64_t reach, Keep keep,
                          std::vector<ObjectBase*>& out) const {
        walkNear<true>(at, reach, keep, out);
    }

    // ---- Animations ---------------------------------------------------------
    // Advances every animating object one frame; an object whose steps ran
    // out leaves the list and is drawn on the field again. True when none is
    // left.
    bool updateAnimations();
    void addAnimating(ObjectAnim* object);
    void removeAnimating(ObjectAnim* object);
    std::size_t animatingCount() const;
    // Into out (emptied first): the animating objects of the all list, in
    // its order (newest first), which is the order the map draws them in.
    // Only an animating object has a picture to draw over the map, and the
    // list forgets an object as it is destroyed, so the map reads this
    // instead of testing the class of every object each frame.
    void animatingInListOrder(std::vector<ObjectAnim*>& out) const;

    // ---- Object section -----------------------------------------------------
    // exeRemove(), then every object of the all list whose keep flag equals
    // keep, oldest first: class name, NUL, the object's fields; then one NUL.
    bool writeObjects(VersionFile& file, bool keep);
    // Reads objects until the empty name. False for an unknown class or a
    // failed read; the object read last is then deleted. The id counter
    // passes every id read. An object whose saved id another object holds
    // (one read before or made meanwhile), or is 0 or the highest (which
    // the counter cannot pass), takes a new id, and the links its file's
    // objects record follow it (SavedIds). A file giving one id to two
    // objects (written while a script's SetNextId had two share it) reads
    // too: the later takes a new id, and the file's links by that id mean
    // the earlier, as search finds it after the load; a carried or bagged
    // item listed by that id a second time is the later (SavedIds::twins),
    // so every item comes back to its holder.
    bool readObjects(VersionFile& file);

    // The object classes the reader can create and the world can test for
    // by name: the plain and the animating object, and those the game root
    // registers (effects, gimmicks, traps, items, characters, the player,
    // monsters), in that order.
    static void registerClass(const qel::ClassInfo& info);
    static const qel::ClassInfo* findClass(const char* name);

    // ---- Bookkeeping --------------------------------------------------------
    std::size_t ownedCount() const { return owned_.size(); }
    std::size_t queuedCount() const { return queue_.size(); }
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

private:
    friend class ObjectBase;

    // Called by ~ObjectBase: leaves the record and the queue, tells the
    // listeners.
    void release(ObjectBase* object);
    void adopt(ObjectBase* object);
    // add without the new id: an object made here keeps the id its
    // construction took (a script's SetNextId may give one another holds).
    bool link(ObjectBase* object);
    // Gives a linked object another id, keeping the count of ids held.
    void renumber(ObjectBase* object, std::uint32_t id);
    void countId(std::uint32_t id);
    // The next id of the counter that no object here holds.
    std::uint32_t freshId() const;
    void uncountId(std::uint32_t id);
    // Called by ObjectBase when a character's cell node leaves (outside) or
    // joins the cell lists.
    void noteOutsideCells(ObjectBase* object, bool outside);
    // Moves a character's place in the per-cell counts of the enemies'
    // possible targets (-1: counted nowhere).
    void moveEnemyTarget(ObjectBase* object, std::int32_t cell);
    template <bool kTargetsOnly, class Keep>
    void walkNear(const Point& at, std::int64_t reach, Keep keep,
                  std::vector<ObjectBase*>& out) const;
    static bool isCharacterKind(ObjectBase::LINK kind) { return ObjectBase::isCharacterKind(kind); }
    // The calls objects make of their manager (ObjectBase::ManagerCalls).
    static const ObjectBase::ManagerCalls& objectCalls();
    // The order of a walk over the player list and then the NPC list.
    static bool walksBefore(const ObjectBase* a, const ObjectBase* b) {
        if (a->addedKind_ != b->addedKind_) return a->addedKind_ < b->addedKind_;
        return a->addedOrder_ > b->addedOrder_;
    }
    bool ownsNode(const LinkList<ObjectBase>* node, LinkList<ObjectBase>* ObjectBase::*which) const;

    LinkList<ObjectBase> all_;
    std::array<LinkList<ObjectBase>, Dungeon::kCellCount> cells_;
    std::array<LinkList<ObjectBase>, ObjectBaseTypes::LINK_MAX> kinds_;

    std::vector<ObjectBase*> owned_;
    std::uint64_t addedCount_ = 0;
    // How many objects of the all list hold each id (ObjectBase::idCounted_).
    std::unordered_map<std::uint32_t, std::uint32_t> idCounts_;
    std::vector<ObjectBase*> outsideCells_;
    // Per cell, the characters of its list whose enemiesMayTarget is true.
    std::array<std::uint32_t, Dungeon::kCellCount> enemyTargets_{};
    std::vector<ObjectBase*> queue_;
    std::vector<ObjectBase*> removing_;  // the batch exeRemove is deleting
    std::vector<ObjectAnim*> animating_;
    bool walkingAnimations_ = false;
    std::vector<Listener*> listeners_;
};

template <bool kTargetsOnly, class Keep>
void ObjectManager::walkNear(const Point& at, std::int64_t reach, Keep keep,
                             std::vector<ObjectBase*>& out) const {
    out.clear();
    if (!Dungeon::checkRange(at) || reach >= Dungeon::kWidth || reach >= Dungeon::kHeight) {
        for (const ObjectBase::LINK kind : {ObjectBase::LINK_PLAYER, ObjectBase::LINK_NPC}) {
            for (const LinkList<ObjectBase>* n = kinds_[kind].next; n; n = n->next) {
                if (n->obj && keep(n->obj)) out.push_back(n->obj);
            }
        }
        return;
    }
    if (reach < 0) return;
    const auto r = static_cast<std::int32_t>(reach);
    const std::int32_t x0 = std::max(at.x - r, 0);
    const std::int32_t x1 = std::min(at.x + r, Dungeon::kWidth - 1);
    const std::int32_t y0 = std::max(at.y - r, 0);
    const std::int32_t y1 = std::min(at.y + r, Dungeon::kHeight - 1);
    for (std::int32_t x = x0; x <= x1; ++x) {
        for (std::int32_t y = y0; y <= y1; ++y) {
            const std::int32_t cell = Dungeon::cellIndex(x, y);
            if (kTargetsOnly && enemyTargets_[cell] == 0) continue;
            for (const LinkList<ObjectBase>* n = cells_[cell].next; n; n = n->next) {
                if (n->obj && isCharacterKind(n->obj->addedKind_) && keep(n->obj))
                    out.push_back(n->obj);
            }
        }
    }
    for (ObjectBase* object : outsideCells_) {
        if (keep(object)) out.push_back(object);
    }
    std::sort(out.begin(), out.end(), &ObjectManager::walksBefore);
}

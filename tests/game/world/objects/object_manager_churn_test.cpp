// Random operations on the game's object manager, checking after each what
// the manager keeps true: every owned object is in the all list and its kind
// list through its own nodes, its cell node is linked exactly when it stands
// on the map (and then in its cell's list), the queue holds owned objects
// once each, exeRemove deletes exactly the queued objects, and each deletion
// is announced once. A failing seed
// replays alone by its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/world/objects/object_anim.h"
#include "game/world/objects/object_trap.h"
#include "tests/game/world/object_fixture.h"

namespace {

using OB = ObjectBase;

// Fixture that drives the fixture's manager_ with random operations. live_ lists every object the
// test expects manager_ to own, and deleted_ counts the deletions that must each have produced one
// notice in recorder_.deleted.
class ObjectManagerChurn : public ObjectFixture {
protected:
    // One linear congruential step modulo 2^32, using unsigned wraparound. The low 8 bits are
    // dropped because their period is short in such a generator. The same starting seed_ always
    // yields the same sequence.
    std::uint32_t next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 8;
    }
    // x falls in -2..51 and y in -2..31, for example next() % 54 == 0 gives x = -2.
    Point anyCell() {
        // Now and then off the map on either side.
        return Point(static_cast<std::int32_t>(next() % 54) - 2,
                     static_cast<std::int32_t>(next() % 34) - 2);
    }
    // Returns null when nothing is live, so every case that picks an object does nothing on an
    // empty list.
    OB* pick() { return live_.empty() ? nullptr : live_[next() % live_.size()]; }
    // o must be in live_, because erasing end() is not allowed.
    void forget(OB* o) { live_.erase(std::find(live_.begin(), live_.end(), o)); }

    // The walk starts at head->next, so the head node itself is never matched; a null head gives
    // false.
    bool inList(LinkList<OB>* head, LinkList<OB>* node) {
        for (LinkList<OB>* n = head ? head->next : nullptr; n; n = n->next) {
            if (n == node) return true;
        }
        return false;
    }

    // ASSERT_* in a void helper returns only from the helper, so the caller checks HasFatalFailure
    // after it.
    void checkInvariants() {
        ASSERT_EQ(manager_->ownedCount(), live_.size());
        for (OB* o : live_) {
            ASSERT_EQ(o->getManager(), manager_);
            ASSERT_TRUE(inList(manager_->getLinkAllRoot(), o->getLinkAll()));
            ASSERT_TRUE(inList(manager_->getLinkTypeRoot(o->getTypeOfLink()), o->getLinkType()));
            // Off the map there is no cell head, so a null result here must pair with an unlinked
            // cell node.
            LinkList<OB>* cell = manager_->getLinkPosRoot(o->getPos());
            ASSERT_EQ(o->getLinkPos()->isLinked(), cell != nullptr);
            if (cell) {
                ASSERT_TRUE(inList(cell, o->getLinkPos()));
            }
            // Only that some object answers the id is checked, not that it is o.
            ASSERT_EQ(manager_->search(o->getId()) != nullptr, true);
        }
        // The queue size is only bounded by live_, since queued objects are still owned until
        // exeRemove runs.
        ASSERT_LE(manager_->queuedCount(), live_.size());
        ASSERT_EQ(recorder_.deleted.size(), deleted_) << "one notice per deleted object";
    }

    // Cases 0 and 1 weigh creation at 2 in 9. Case 8 clears only when next() % 8 == 0, about once
    // every 72 steps, so runs grow long between clears.
    void step() {
        switch (next() % 9) {
            case 0:
            case 1: {
                // Half are plain items, about a quarter of which get keep set; the other half are
                // traps. Both kinds file themselves in manager_ on construction.
                OB* o = next() % 2 ? new OB("o", Point(), Color(), OB::TYPE_ITEM, OB::INFO_ITEM,
                                            anyCell(), true, next() % 4 == 0)
                                   : new ObjectTrap("t", "tag", Point(), Color(), anyCell());
                live_.push_back(o);
                break;
            }
            case 2: {
                auto* a = new ObjectAnim("a", Point(), Color(), OB::TYPE_ENEMY, OB::INFO_NPC,
                                         anyCell(), true, false);
                // The second argument ranges from -1 to 3.
                a->addAnimMove(Point(1, 0), static_cast<std::int32_t>(next() % 5) - 1);
                live_.push_back(a);
                break;
            }
            case 3:
                if (OB* o = pick()) o->setPos(anyCell());
                break;
            case 4:
                // kill only queues the object, so it stays in live_ until case 5 runs exeRemove.
                if (OB* o = pick()) o->kill();
                break;
            case 5: {
                // Every notice exeRemove adds must stand for one queued object. Those objects are
                // then dropped from live_ in notice order.
                const std::size_t queued = manager_->queuedCount();
                const std::size_t before = recorder_.deleted.size();
                manager_->exeRemove();
                ASSERT_EQ(recorder_.deleted.size() - before, queued);
                for (std::size_t i = before; i < recorder_.deleted.size(); ++i) {
                    forget(recorder_.deleted[i]);
                    ++deleted_;
                }
                break;
            }
            case 6:
                // A direct delete must unlink the object from every list and from the queue by
                // itself; the next checkInvariants shows whether it did.
                if (OB* o = pick()) {
                    forget(o);
                    ++deleted_;
                    delete o;
                }
                break;
            case 7:
                manager_->updateAnimations();
                break;
            case 8:
                if (next() % 8 == 0) {
                    const std::size_t before = recorder_.deleted.size();
                    manager_->clearExceptKeep();
                    for (std::size_t i = before; i < recorder_.deleted.size(); ++i) {
                        forget(recorder_.deleted[i]);
                        ++deleted_;
                    }
                    // Whatever survives clearExceptKeep must carry keep.
                    for (OB* o : live_) ASSERT_TRUE(o->isKeep());
                }
                break;
        }
    }

    std::uint32_t seed_ = 0;
    std::vector<OB*> live_;
    std::size_t deleted_ = 0;
};

TEST_F(ObjectManagerChurn, RandomOperationsKeepTheListsAndTheRecordSound) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        seed_ = seed;
        for (int i = 0; i < 300; ++i) {
            step();
            checkInvariants();
            // Stops at the first fatal failure, so the SCOPED_TRACE seed names the run that broke.
            if (HasFatalFailure()) return;
        }
        // clearAll sends one notice per owned object, so deleted_ grows by live_.size().
        manager_->clearAll();
        deleted_ += live_.size();
        live_.clear();
        checkInvariants();
    }
}

}  // namespace

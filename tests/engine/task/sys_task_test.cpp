/*
 * Tests the task tree that SysTask runs. They cover when each task gets init, its per-frame
 * events, release and delete, counted by frame, and how siblings are ordered by priority. They
 * also cover how event masks and skip counters gate a subtree, what a kill does to descendants and
 * registries, how adds made during a walk are deferred, and which adds are refused. TaskTreeTest
 * supplies spawn, frame and frames, and a shared trace of "frame:name.event" lines. The helpers
 * below build and filter those lines, and restart gives each table case an empty tree and trace.
 */
#include "engine/task/sys_task.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/register.h"
#include "tests/engine/task/trace_task.h"

namespace qel {
namespace {

using testing::TaskTreeTest;
using testing::trace;
using testing::TracedTask;
using Lines = std::vector<std::string>;

// Builds one trace line, e.g. at(2, "T", "init") gives "2:T.init", the exact form the expected
// lists are compared against.
std::string at(int frame, const std::string& who, const char* what) {
    return std::to_string(frame) + ":" + who + "." + what;
}
// The four events a fully enabled task receives in one frame.
Lines events(int frame, const std::string& who) {
    // The order here, update then post then late then draw, is the order the tests require within
    // one frame.
    return {at(frame, who, "update"), at(frame, who, "post"), at(frame, who, "late"),
            at(frame, who, "draw")};
}
// Joins the parts in the order given, so expected lists read in time order.
Lines cat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The trace lines of several tasks, interleaved as they happened.
Lines traceOf(std::initializer_list<std::string> names) {
    // Keeps the trace's own order, so lines of several tasks stay interleaved as they happened.
    Lines out;
    for (const std::string& l : trace().lines) {
        for (const std::string& n : names) {
            // Matching ":name." rather than the bare name keeps "P" from also picking up lines of
            // a task such as "PX".
            if (l.find(":" + n + ".") != std::string::npos) out.push_back(l);
        }
    }
    return out;
}

class SysTaskTest : public TaskTreeTest {
protected:
    // Term comes before the trace is reset so the release and delete lines of the previous case's
    // tree do not leak into the next case.
    void restart() {
        sys().term();
        trace() = testing::Trace();
        ASSERT_TRUE(sys().init());
    }
};

TEST_F(SysTaskTest, LifecycleTimingByFrame) {
    struct Case {
        const char* name;
        // Each script drives its own frames, because some cases must act between frames (kill
        // outside a frame) and need different frame counts.
        std::function<void(SysTaskTest&)> script;  // runs the frames itself
        std::initializer_list<std::string> watch;
        Lines expected;
    };
    const Case cases[] = {
        {"added at start-up starts at once",
         [](SysTaskTest& t) {
             // Spawned before any frame, so its init is traced at frame 0 and its events start in
             // frame 1.
             t.spawn("T");
             t.frames(1);
         },
         {"T"},
         cat({{"0:T.init"}, events(1, "T")})},
        {"added during frame 1 starts and gets events in update 2",
         [](SysTaskTest& t) {
             TracedTask* h = t.spawn("H");
             // H's update runs every frame, but it spawns only in frame 1, so exactly one T
             // exists; that T's init waits for update 2.
             h->onUpdate = [&t] {
                 if (trace().frame == 1) t.spawn("T");
             };
             t.frames(2);
         },
         {"T"},
         cat({{"2:T.init"}, events(2, "T")})},
        {"killed in its update: no more events, released next update, deleted after",
         [](SysTaskTest& t) {
             TracedTask* task = t.spawn("T");
             // Killed during update 1: the trace shows release at 2 and delete at 3, with no post,
             // late or draw in frame 1.
             task->onUpdate = [task] { task->kill(); };
             t.frames(3);
         },
         {"T"},
         {"0:T.init", "1:T.update", "2:T.release", "3:T.delete"}},
        {"killed before its first update gets init then release in that update",
         [](SysTaskTest& t) {
             TracedTask* h = t.spawn("H");
             h->onUpdate = [&t] {
                 // Even killed straight away, the pending task still gets its init before its
                 // release, both in update 2.
                 if (trace().frame == 1) t.spawn("T")->kill();
             };
             t.frames(3);
         },
         {"T"},
         {"2:T.init", "2:T.release", "3:T.delete"}},
        {"init false: released in the same update",
         [](SysTaskTest& t) {
             TracedTask* h = t.spawn("H");
             h->onUpdate = [&t] {
                 // An init that returns false is followed by release in that same update 2 and
                 // delete in update 3, with no events in between.
                 if (trace().frame == 1) t.spawn("T")->onInit = [] { return false; };
             };
             t.frames(3);
         },
         {"T"},
         {"2:T.init", "2:T.release", "3:T.delete"}},
        {"a pending task's init starts the tasks it adds at once",
         [](SysTaskTest& t) {
             TracedTask* h = t.spawn("H");
             h->onUpdate = [&t] {
                 if (trace().frame != 1) return;
                 TracedTask* p = t.spawn("P");
                 // T is added from inside P's init: T's init runs right away, before P's first
                 // events, and because it returns false T is already dying when add returns.
                 p->onInit = [p] {
                     auto* task = new TracedTask("T");
                     task->onInit = [] { return false; };
                     EXPECT_TRUE(sys().add(task, p));
                     EXPECT_EQ(task->getState(), TaskBase::kStateDying);
                     return true;
                 };
             };
             t.frames(3);
         },
         {"P", "T"},
         cat({{"2:P.init", "2:T.init", "2:T.release"},
              events(2, "P"),
              {"3:T.delete"},
              events(3, "P")})},
        {"a kill made by a release is processed in the same update",
         [](SysTaskTest& t) {
             TracedTask* a = t.spawn("A");
             TracedTask* b = t.spawn("B");
             // Releasing A kills B, and the expected lines show B released in the same update 2
             // rather than one frame later.
             a->onRelease = [b] { b->kill(); };
             a->onUpdate = [a] {
                 if (trace().frame == 1) a->kill();
             };
             t.frames(3);
         },
         {"A", "B"},
         cat({{"0:A.init", "0:B.init", "1:A.update"},
              events(1, "B"),
              {"2:A.release", "2:B.release", "3:A.delete", "3:B.delete"}})},
        {"a task added by a release starts at the next update",
         [](SysTaskTest& t) {
             TracedTask* a = t.spawn("A");
             a->onRelease = [&t] { t.spawn("T"); };
             t.frames(1);
             // The kill is made between frames, so A's release runs at update 2; T, spawned by
             // that release, only inits at update 3.
             a->kill();
             t.frames(2);
         },
         {"T"},
         cat({{"3:T.init"}, events(3, "T")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.script(*this);
        EXPECT_EQ(traceOf(c.watch), c.expected);
    }
}

// Equal priorities (one-a, one-b) keep their addition order, and each parent's children run right
// after it, ordered among themselves only. So b-child-early at -5 still runs after one-b and not
// before minus.
TEST_F(SysTaskTest, SiblingsRunInAscendingPriorityAndAdditionOrderDepthFirst) {
    spawn("two", 2.0f);
    spawn("one-a", 1.0f);
    TracedTask* oneB = spawn("one-b", 1.0f);
    spawn("minus", -1.0f);
    spawn("b-child-late", 5.0f, oneB);
    spawn("b-child-early", -5.0f, oneB);
    frame();
    Lines draws;
    for (const std::string& l : trace().lines) {
        if (l.ends_with(".draw")) draws.push_back(l);
    }
    EXPECT_EQ(draws, (Lines{"1:minus.draw", "1:one-a.draw", "1:one-b.draw", "1:b-child-early.draw",
                            "1:b-child-late.draw", "1:two.draw"}));
    // The stored order is the pass order.
    Lines order;
    // The root's child list is read directly to check that it is kept sorted, not sorted while
    // walking.
    for (TaskBase* c : sys().getRoot()->getChildren()) {
        order.push_back(static_cast<TracedTask*>(c)->name());
    }
    EXPECT_EQ(order, (Lines{"minus", "one-a", "one-b", "two"}));
}

TEST_F(SysTaskTest, EventMaskGatesTheTaskAndItsSubtree) {
    struct Case {
        std::uint32_t mask;
        Lines parent, child;  // events of frame 1
    };
    // The cases show bit 1 selecting update, bits 2 and 4 together post and late, and bit 8 draw.
    // In every case the child, whose own mask is untouched, gets exactly the parent's events.
    const Case cases[] = {
        {15, events(1, "P"), events(1, "C")},
        {8, {"1:P.draw"}, {"1:C.draw"}},
        {1, {"1:P.update"}, {"1:C.update"}},
        {6, {"1:P.post", "1:P.late"}, {"1:C.post", "1:C.late"}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask));
        restart();
        TracedTask* p = spawn("P");
        spawn("C", 0.0f, p);
        p->setEventMask(c.mask);
        frame();
        Lines gotP = trace().of("P"), gotC = trace().of("C");
        // The first traced line of each task is its frame 0 init, which the mask does not affect,
        // so it is dropped before comparing.
        gotP.erase(gotP.begin());  // init
        gotC.erase(gotC.begin());
        EXPECT_EQ(gotP, c.parent);
        EXPECT_EQ(gotC, c.child);
    }
}

TEST_F(SysTaskTest, SkipCounterHidesTheSubtreeForThatManyDrawPasses) {
    TracedTask* p = spawn("P");
    spawn("C", 0.0f, p);
    // Update-only task: its counter still runs down on draw passes.
    TracedTask* u = spawn("U");
    u->setEventMask(TaskBase::kEventUpdate);
    // A counter of 3 suppresses all of P's and C's events, updates included, in frames 1 to 3, and
    // they wake in frame 4. U's counter of 1 costs it only the frame 1 update.
    p->setSkipCounter(3);
    u->setSkipCounter(1);
    frames(4);
    EXPECT_EQ(traceOf({"P", "C"}),
              (Lines{"0:P.init", "0:C.init", "4:P.update", "4:C.update", "4:P.post", "4:C.post",
                     "4:P.late", "4:C.late", "4:P.draw", "4:C.draw"}));
    EXPECT_EQ(trace().of("U"), (Lines{"0:U.init", "2:U.update", "3:U.update", "4:U.update"}));
    // Once the skipped passes are used up the counter stays at 0.
    EXPECT_EQ(p->getSkipCounter(), 0);
}

TEST_F(SysTaskTest, AFrameNobodySeesCountsDownTheSkippedFramesWithoutDrawing) {
    // The window hidden: the frames go on without their draw, a task told
    // to skip frames wakes in the frame it would have, and the tasks the
    // pass reaches hear of the frame in place of drawing it.
    TracedTask* p = spawn("P");
    spawn("C", 0.0f, p);
    p->setSkipCounter(2);
    // The frame is written out here instead of calling frame(), so drawUnseen can replace the draw
    // pass.
    for (int i = 0; i < 3; ++i) {
        ++trace().frame;
        sys().update();
        sys().drawUnseen();
    }
    // With a counter of 2, frames 1 and 2 pass with no events and P and C wake in frame 3. There
    // they receive "unseen" where draw would be.
    EXPECT_EQ(traceOf({"P", "C"}),
              (Lines{"0:P.init", "0:C.init", "3:P.update", "3:C.update", "3:P.post", "3:C.post",
                     "3:P.late", "3:C.late", "3:P.unseen", "3:C.unseen"}));
    EXPECT_EQ(p->getSkipCounter(), 0);
}

TEST_F(SysTaskTest, KillReleasesDescendantsFirstAndDetachesAllBeforeDeletion) {
    TracedTask* p = spawn("P");
    TracedTask* a = spawn("A", 0.0f, p);
    spawn("A1", 0.0f, a);
    spawn("A2", 1.0f, a);
    spawn("B", 1.0f, p);
    std::vector<TaskBase*> parentsAtDelete;
    // Hooks go on the children of P and of A, that is A, B, A1 and A2: four tasks, hence four
    // entries expected at delete.
    for (TaskBase* t : {static_cast<TaskBase*>(p), static_cast<TaskBase*>(a)}) {
        for (TaskBase* c : t->getChildren()) {
            auto* tc = static_cast<TracedTask*>(c);
            tc->onDelete = [tc, &parentsAtDelete] { parentsAtDelete.push_back(tc->getParent()); };
            tc->onRelease = [tc] {
                // Still in the tree while it is released.
                EXPECT_NE(tc->getParent(), nullptr);
            };
        }
    }
    // One frame first, so every task has started and will be released rather than only deleted.
    frame();
    p->kill();
    p->kill();  // a second kill changes nothing
    // The kill marks the whole subtree dying at once, not only P.
    EXPECT_EQ(p->getState(), TaskBase::kStateDying);
    EXPECT_EQ(a->getState(), TaskBase::kStateDying);
    frame();
    EXPECT_EQ(p->getState(), TaskBase::kStateDead);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(sys().getRoot()->getChildCount(), 0u);
    frame();
    Lines releases, deletes;
    for (const std::string& l : trace().lines) {
        if (l.ends_with(".release")) releases.push_back(l);
        if (l.ends_with(".delete")) deletes.push_back(l);
    }
    // Descendants are released before their parent and siblings in tree order, all within update
    // 2; deletes follow at update 3.
    EXPECT_EQ(releases,
              (Lines{"2:A1.release", "2:A2.release", "2:A.release", "2:B.release", "2:P.release"}));
    EXPECT_EQ(deletes.size(), 5u);
    for (const std::string& l : deletes) EXPECT_TRUE(l.starts_with("3:")) << l;
    EXPECT_EQ(parentsAtDelete, (std::vector<TaskBase*>(4, nullptr)));
}

TEST_F(SysTaskTest, TaskAddedUnderDyingParentIsKilledAtOnceAndReleasedFirst) {
    TracedTask* p = spawn("P");
    TracedTask* h = spawn("H");
    h->onUpdate = [&] {
        if (trace().frame != 1) return;
        p->kill();
        // Added under a parent already dying, C starts out dying and is expected to be released
        // before P in the same update.
        TracedTask* c = spawn("C", 0.0f, p);
        EXPECT_EQ(c->getState(), TaskBase::kStateDying);
    };
    frames(3);
    EXPECT_EQ(traceOf({"P", "C"}), (Lines{"0:P.init", "1:P.update", "2:C.init", "2:C.release",
                                          "2:P.release", "3:C.delete", "3:P.delete"}));
}

TEST_F(SysTaskTest, TaskAddedUnderDeadParentIsKilledAndOutlivesNoPointer) {
    TracedTask* p = spawn("P");
    TracedTask* h = spawn("H");
    TracedTask* c = nullptr;
    h->onUpdate = [&] {
        if (trace().frame == 1) p->kill();
        if (trace().frame == 2) {
            // P was released and detached at the start of this update; it is
            // deleted at the next one, before C's kill is processed.
            ASSERT_EQ(p->getState(), TaskBase::kStateDead);
            c = spawn("C", 0.0f, p);
            EXPECT_EQ(c->getState(), TaskBase::kStateDying);
        }
    };
    c = nullptr;
    frames(4);
    // C inits at update 3; P's delete comes before C's release in that update, yet C keeps no
    // pointer to the deleted P.
    EXPECT_EQ(traceOf({"P", "C"}), (Lines{"0:P.init", "1:P.update", "2:P.release", "3:C.init",
                                          "3:P.delete", "3:C.release", "4:C.delete"}));
}

TEST_F(SysTaskTest, TaskAddedAtStartUpUnderDyingParentStillPairsInitAndRelease) {
    TracedTask* p = spawn("P");
    p->kill();
    TracedTask* c = spawn("C", 0.0f, p);
    EXPECT_EQ(c->getState(), TaskBase::kStateDying);
    frames(2);
    // Even with the kill and add made before any frame, C gets its init at 0, paired with a
    // release at 1 ahead of P's.
    EXPECT_EQ(traceOf({"P", "C"}), (Lines{"0:P.init", "0:C.init", "1:C.release", "1:P.release",
                                          "2:C.delete", "2:P.delete"}));
}

TEST_F(SysTaskTest, AddingWhileTheTreeIsWalkedIsSafeAndDeferred) {
    TracedTask* w = spawn("W", 1.0f);
    w->onUpdate = [&] {
        if (trace().frame != 1) return;
        // Before, after and under the task being walked, many times over.
        for (int i = 0; i < 40; ++i) {
            // Odd i go under W (20 tasks) and even i go under the root (20 tasks). The priorities
            // 0 to 2 fall before, at and after W's priority of 1.
            spawn("n" + std::to_string(i), float(i % 3), i % 2 ? w : nullptr);
        }
    };
    w->onDraw = [&] {
        if (trace().frame == 1) spawn("d", 0.5f, w);
    };
    frames(2);
    // The root holds the 20 even-numbered tasks plus W (21); W holds the 20 odd-numbered tasks
    // plus "d" from its draw (21).
    EXPECT_EQ(sys().getRoot()->getChildCount(), 21u);
    EXPECT_EQ(w->getChildCount(), 21u);
    // None of them had events in frame 1; all of them in frame 2.
    for (const std::string& l : trace().lines) {
        if (l.find(":n") != std::string::npos || l.find(":d.") != std::string::npos) {
            EXPECT_TRUE(l.starts_with("2:")) << l;
        }
    }
    // After the deferred adds are merged, W's children must still be in non-decreasing priority
    // order.
    float last = -1.0f;
    for (TaskBase* c : w->getChildren()) {
        EXPECT_LE(last, c->getPriority());
        last = c->getPriority();
    }
}

TEST_F(SysTaskTest, DeviceNoticesReachEveryTaskStillInTheTree) {
    TracedTask* active = spawn("active", 1.0f);
    TracedTask* hidden = spawn("hidden", 2.0f, active);
    hidden->setSkipCounter(5);
    TracedTask* masked = spawn("masked", 3.0f);
    masked->setEventMask(0);
    TracedTask* dying = spawn("dying", 4.0f);
    TracedTask* gone = spawn("gone", 5.0f);
    frame();
    gone->kill();
    // After this frame, gone has been released and detached; the notices below are expected to
    // skip it.
    frame();  // gone is now dead and detached
    dying->kill();
    TracedTask* h = spawn("H", 9.0f);
    (void)h;  // still new: added after the start phase
    trace().lines.clear();
    sys().onLostDevice();
    EXPECT_EQ(sys().getPhase(), SysTask::kPhaseIdle);
    sys().onResetDevice();
    // Hidden (skipping), masked (mask 0), dying (killed but not yet released) and the
    // still-pending H all get lost and reset, in tree order. Gone gets neither, and the frame
    // stays 2 because no frame ran.
    EXPECT_EQ(trace().lines, (Lines{"2:active.lost", "2:hidden.lost", "2:masked.lost",
                                    "2:dying.lost", "2:H.lost", "2:active.reset", "2:hidden.reset",
                                    "2:masked.reset", "2:dying.reset", "2:H.reset"}));
}

TEST_F(SysTaskTest, KillRemovesTheTaskFromItsRegistry) {
    auto& reg = Register<TracedTask>::instance();
    TracedTask* a = spawn("A");
    ASSERT_TRUE(registerSingle(a));
    EXPECT_EQ(a->getRegister(), &reg);
    // A second single registration is refused while A holds the slot.
    EXPECT_FALSE(registerSingle(spawn("B")));
    frame();
    a->kill();
    // The entry is removed at the kill itself, before release, so C can register in the same
    // frame.
    EXPECT_EQ(reg.getSingle(), nullptr);
    EXPECT_EQ(a->getRegisterKey(), -1);
    TracedTask* c = spawn("C");
    EXPECT_TRUE(registerSingle(c));

    // A task that registers in its own init, killed before it starts.
    TracedTask* d = spawn("D");
    // D registers from its own init; because it was killed first, that init runs in the same frame
    // as its release, and no entry may survive.
    d->onInit = [d] { return registerWithId(d, 7, 3); };
    d->kill();
    frame();
    EXPECT_EQ(reg.Find(7, 3), nullptr);

    // A kill removes only the task's own entry, not one that took its keys.
    c->getRegister()->remove(0, 0);
    TracedTask* e = spawn("E");
    ASSERT_TRUE(registerSingle(e));
    c->kill();
    EXPECT_EQ(reg.getSingle(), e);
    e->kill();
    frames(2);
    // Every entry is gone once E is released and deleted.
    EXPECT_EQ(reg.keyCount(), 0u);
}

TEST_F(SysTaskTest, RootIsRegisteredAndTermTakesTheWholeTreeDown) {
    ASSERT_NE(sys().getRoot(), nullptr);
    EXPECT_EQ(Register<TaskRoot>::instance().getSingle(), sys().getRoot());
    EXPECT_EQ(sys().getRoot()->getState(), TaskBase::kStateActive);
    TracedTask* p = spawn("P");
    spawn("C", 0.0f, p);
    frame();
    TracedTask* q = spawn("Q");  // pending: never started
    q->kill();
    spawn("N");  // pending as well
    TracedTask* k = spawn("K", 0.0f, p);
    (void)k;
    trace().lines.clear();
    sys().term();
    EXPECT_EQ(Register<TaskRoot>::instance().getSingle(), nullptr);
    EXPECT_EQ(sys().getPhase(), SysTask::kPhaseStart);
    Lines releases, deletes;
    for (const std::string& l : trace().lines) {
        if (l.ends_with(".release")) releases.push_back(l);
        if (l.ends_with(".delete")) deletes.push_back(l);
    }
    // Tasks that never started are not released, only deleted.
    EXPECT_EQ(releases, (Lines{"1:C.release", "1:P.release"}));
    EXPECT_EQ(deletes.size(), 5u);
    sys().update();  // no root: nothing happens
    sys().draw();
    // Re-init leaves a live tree for the fixture's own teardown.
    ASSERT_TRUE(sys().init());
}

TEST_F(SysTaskTest, KillingTheRootEmptiesTheTreeWithoutDanglingIt) {
    spawn("T");
    frame();
    sys().getRoot()->kill();
    frames(2);
    EXPECT_EQ(sys().getRoot(), nullptr);
    EXPECT_EQ(trace().of("T"), cat({{"0:T.init"}, events(1, "T"), {"2:T.release", "3:T.delete"}}));
    frame();  // nothing left to run
    auto* orphan = new TracedTask("orphan");
    // With no root the add fails and the task stays the caller's, so the test deletes it itself.
    EXPECT_FALSE(sys().add(orphan));
    delete orphan;
}

TEST_F(SysTaskTest, AddRefusesWhatTheTreeCouldNotOwn) {
    TracedTask* added = spawn("added");
    auto* outside = new TracedTask("outside");  // never added
    struct Case {
        const char* name;
        TaskBase* task;
        TaskBase* parent;
    };
    auto* fresh = new TracedTask("fresh");
    // Each case must be refused without changing the task or the parent: null, a task already in
    // the tree, a task as its own parent, the root, or a parent outside the tree.
    const Case cases[] = {
        {"null task", nullptr, nullptr},
        {"already added", added, nullptr},
        {"under itself", fresh, fresh},
        {"the root", sys().getRoot(), nullptr},
        {"under a parent outside the tree", fresh, outside},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(sys().add(c.task, c.parent)) << c.name;
    }
    EXPECT_EQ(fresh->getParent(), nullptr);
    EXPECT_EQ(outside->getChildCount(), 0u);
    sys().term();
    EXPECT_FALSE(sys().add(fresh)) << "no root";
    // Every add was refused, so the test still owns both tasks and deletes them; init then
    // restores the tree for teardown.
    delete fresh;
    delete outside;
    ASSERT_TRUE(sys().init());
}

}  // namespace
}  // namespace qel

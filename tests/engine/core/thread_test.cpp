#include "engine/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/critical_section.h"
#include "engine/core/log.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
    CriticalSection cs;
    ScopedLock outer(cs);
    {
        ScopedLock inner(cs);  // the owner may enter again
        bool otherGotIt = true;
        std::thread([&] { otherGotIt = cs.tryEnter(); }).join();
        EXPECT_FALSE(otherGotIt);
    }
    bool stillHeld = true;
    std::thread([&] { stillHeld = !cs.tryEnter(); }).join();
    EXPECT_TRUE(stillHeld);
}

TEST(CriticalSection, ScopedLockReleasesOnExit) {
    CriticalSection cs;
    { ScopedLock lock(&cs); }
    bool got = false;
    std::thread([&] {
        got = cs.tryEnter();
        if (got) cs.leave();
    }).join();
    EXPECT_TRUE(got);
}

struct Probe {
    std::atomic<int> runs{0};
};
void countRun(void* data) {
    static_cast<Probe*>(data)->runs++;
}

TEST(Thread, SuspendedThreadWaitsForResume) {
    Probe probe;
    Thread t(&countRun, &probe, true);
    EXPECT_TRUE(t.isSuspended());
    EXPECT_FALSE(t.waitDone(20ms));
    EXPECT_EQ(probe.runs.load(), 0);
    t.resume();
    EXPECT_FALSE(t.isSuspended());
    EXPECT_TRUE(t.waitDone(10s));
    EXPECT_TRUE(t.isDone());
    EXPECT_EQ(probe.runs.load(), 1);
    t.resume();  // no effect on a running or finished thread
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(Thread, DestroyingANeverResumedThreadStillRunsItsProcedure) {
    Probe probe;
    { Thread t(&countRun, &probe, true); }
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(Thread, RunningThreadSetsDoneAndIsJoined) {
    Probe probe;
    auto* t = new Thread(&countRun, &probe, false);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isValid());
    EXPECT_TRUE(t->waitDone(10s));
    delete t;  // returns the block to the general pool
    EXPECT_EQ(probe.runs.load(), 1);
}

// A task that outlives its wait: the thread is detached and goes on with
// what the task captured, which it alone holds once its owner is gone and
// lets go when it returns.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int value = 7;
};

TEST(Thread, ATaskOutlivingItsWaitIsDetachedAndKeepsWhatItCaptured) {
    static std::atomic<int> seen{0};  // outlives the detached thread
    seen = 0;
    auto gate = std::make_shared<Gate>();
    const std::weak_ptr<Gate> watched = gate;
    const int before = Thread::detachedCount();
    testing::internal::CaptureStderr();
    {
        Thread t(
            [gate] {
                std::unique_lock lock(gate->m);
                gate->cv.wait(lock, [&] { return gate->open; });
                seen = gate->value;
            },
            false, 10ms);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Thread::detachedCount(), before + 1);
    EXPECT_NE(err.find("detached"), std::string::npos);
    Gate& held = *gate;
    {
        std::lock_guard lock(held.m);
        held.open = true;
        held.cv.notify_all();
    }
    gate.reset();  // the task's capture is the last owner now
    while (!watched.expired()) std::this_thread::yield();
    EXPECT_EQ(seen.load(), 7);
}

// A thread held past its join bound, whose owner is then destroyed: the
// procedure reads what it was given only once the destruction has either
// returned (the owner freed) or said it waits on. What it reads must still
// be there (the sanitizer watches).
struct HeldPastTheBound {
    static inline std::atomic<bool> ownerGone{false};
    static inline std::atomic<bool> ownerWaits{false};
    static inline std::atomic<bool> procedureEnded{false};
    static void watchLog(const char* line) {
        if (std::string(line).find("waiting for it") != std::string::npos) ownerWaits = true;
    }
};

struct OwnerOfData {
    std::atomic<int> value{7};
    std::atomic<int> seen{0};
    static void readLate(void* data) {
        auto* self = static_cast<OwnerOfData*>(data);
        while (!HeldPastTheBound::ownerGone && !HeldPastTheBound::ownerWaits)
            std::this_thread::yield();
        self->seen = self->value.load();
        HeldPastTheBound::procedureEnded = true;
    }
};

TEST(Thread, AnOwnerOutlivesItsThreadPastTheBoundWhenTheProcedureUsesItsData) {
    HeldPastTheBound::ownerGone = false;
    HeldPastTheBound::ownerWaits = false;
    HeldPastTheBound::procedureEnded = false;
    const LogSink previous = setLogSink(&HeldPastTheBound::watchLog);
    auto* owner = new OwnerOfData;
    { Thread t(&OwnerOfData::readLate, owner, false, 10ms); }
    EXPECT_EQ(owner->seen.load(), 7)
        << "the procedure ended before its owner's destruction went on";
    delete owner;
    HeldPastTheBound::ownerGone = true;
    while (!HeldPastTheBound::procedureEnded) std::this_thread::yield();
    setLogSink(previous);
    EXPECT_TRUE(HeldPastTheBound::ownerWaits.load());
}

}  // namespace
}  // namespace qel

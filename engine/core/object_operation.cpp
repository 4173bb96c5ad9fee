#include "engine/core/object_operation.h"

#include <cstddef>
#include <deque>
#include <exception>

namespace qel {

namespace {

struct Waiting {
    void* object;
    ObjectOperation::Finish finish;
};

// Once the thread's own record is being torn down (its thread-local
// destructors, or the process's exit on the main thread) nothing joins the
// line: the deletions still waiting run as it goes, and one asked for after
// that (a static's destructor) runs at once. Set as the record goes and
// never cleared: a plain value with no destructor, so it can still be read
// after the record is gone.
thread_local bool t_tornDown = false;

struct ThreadState {
    int depth = 0;
    bool draining = false;
    std::deque<Waiting> waiting;

    ThreadState() = default;
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;
    ~ThreadState() {
        t_tornDown = true;
        // What still waits goes now, while the line exists; what it asks
        // for in turn runs at once (see deleteWhenIdle).
        while (!waiting.empty()) {
            const Waiting next = waiting.front();
            waiting.pop_front();
            next.finish(next.object);
        }
    }
};

ThreadState& state() {
    thread_local ThreadState s;
    return s;
}

}  // namespace

ObjectOperation::ObjectOperation() : exceptions_(std::uncaught_exceptions()) {
    if (!t_tornDown) ++state().depth;
}

ObjectOperation::~ObjectOperation() {
    if (t_tornDown) return;
    ThreadState& s = state();
    if (s.depth > 1 || s.draining || std::uncaught_exceptions() > exceptions_) {
        --s.depth;
        return;
    }
    // Each waiting deletion runs inside this outermost operation, so what it
    // asks for in turn joins the line instead of running in its middle.
    s.draining = true;
    while (!s.waiting.empty()) {
        const Waiting next = s.waiting.front();
        s.waiting.pop_front();
        next.finish(next.object);
    }
    s.draining = false;
    --s.depth;
}

bool ObjectOperation::active() {
    return !t_tornDown && state().depth > 0;
}

bool ObjectOperation::deleteWhenIdle(void* object, Finish finish) {
    if (t_tornDown) {
        finish(object);
        return false;
    }
    ThreadState& s = state();
    if (s.depth == 0) {
        const ObjectOperation operation;  // what the deletion asks for waits for it
        finish(object);
        return false;
    }
    s.waiting.push_back({object, finish});
    return true;
}

}  // namespace qel

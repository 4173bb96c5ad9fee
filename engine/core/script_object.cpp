#include "engine/core/script_object.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace qel {

namespace {
std::atomic<ForgetScriptObjectFn> g_forgetHook{nullptr};
std::atomic<ClaimScriptObjectFn> g_claimHook{nullptr};
std::atomic<ScriptOwnsFn> g_ownsHook{nullptr};

// The addresses handed out by the temporaries now alive (nested calls may
// hand the same one again). Game thread only.
std::vector<const void*>& liveTemporaries() {
    static auto* live = new std::vector<const void*>();  // never destroyed
    return *live;
}
// The objects asked to go and not yet destroyed. Objects go on the game
// thread, but the loader thread's scripts push values too: the set is
// locked, and its size read without the lock for the usual empty case.
struct GoingObjects {
    std::mutex lock;
    std::unordered_set<const void*> set;
    std::atomic<std::size_t> count{0};
};
GoingObjects& goingObjects() {
    static auto* going = new GoingObjects();  // never destroyed
    return *going;
}
}  // namespace

void setForgetScriptObjectHook(ForgetScriptObjectFn hook) {
    g_forgetHook.store(hook);
}

void forgetScriptObject(const void* address) {
    if (ForgetScriptObjectFn hook = g_forgetHook.load(); hook && address) hook(address);
}

void setClaimScriptObjectHook(ClaimScriptObjectFn hook) {
    g_claimHook.store(hook);
}

void claimScriptObject(const void* address) {
    if (ClaimScriptObjectFn hook = g_claimHook.load(); hook && address) hook(address);
}

void setScriptOwnsHook(ScriptOwnsFn hook) {
    g_ownsHook.store(hook);
}

bool scriptOwns(const void* address) {
    ScriptOwnsFn hook = g_ownsHook.load();
    return hook && address && hook(address);
}

ScriptObject::~ScriptObject() {
    if (going_) {
        GoingObjects& going = goingObjects();
        const std::lock_guard<std::mutex> hold(going.lock);
        going.set.erase(this);
        going.count.store(going.set.size());
    } else {
        going_ = true;
    }
    while (weakRefs_) weakRefs_->reset(nullptr);
    forgetScriptObject(this);
}

void ScriptObject::letGo() const {
    if (!going_) {
        going_ = true;
        GoingObjects& going = goingObjects();
        const std::lock_guard<std::mutex> hold(going.lock);
        try {
            going.set.insert(this);
        } catch (...) {  // without room the getters' check misses it; the references still go
        }
        going.count.store(going.set.size());
    }
    while (weakRefs_) weakRefs_->reset(nullptr);
}

bool ScriptObject::isGoingAt(const void* address) {
    GoingObjects& going = goingObjects();
    if (going.count.load() == 0) return false;
    const std::lock_guard<std::mutex> hold(going.lock);
    return going.set.count(address) != 0;
}

void WeakRefBase::reset(const ScriptObject* object) {
    if (object == object_) return;
    if (object_) {
        if (prev_) {
            prev_->next_ = next_;
        } else {
            object_->weakRefs_ = next_;
        }
        if (next_) next_->prev_ = prev_;
        prev_ = next_ = nullptr;
    }
    object_ = object && !object->isGoing() ? object : nullptr;
    if (object_) {
        next_ = object_->weakRefs_;
        if (next_) next_->prev_ = this;
        object_->weakRefs_ = this;
    }
}

bool isScriptTemporary(const void* address) {
    for (const void* a : liveTemporaries()) {
        if (a == address) return true;
    }
    return false;
}

ScriptTemporary::ScriptTemporary(const void* address) : address_(address) {
    std::vector<const void*>& live = liveTemporaries();
    outermost_ = true;
    for (const void* a : live) {
        if (a == address) outermost_ = false;
    }
    // Only the outermost guard is recorded; without room it still forgets.
    if (outermost_) {
        try {
            live.push_back(address);
        } catch (...) {
        }
    }
}

ScriptTemporary::~ScriptTemporary() {
    if (!outermost_) return;
    std::vector<const void*>& live = liveTemporaries();
    for (auto it = live.begin(); it != live.end(); ++it) {
        if (*it == address_) {
            live.erase(it);
            break;
        }
    }
    if (!scriptOwns(address_)) forgetScriptObject(address_);
}

}  // namespace qel

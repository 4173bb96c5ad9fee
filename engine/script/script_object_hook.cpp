/*
 * Holds the one script state lock every host shares, plus two replaceable hooks stored atomically;
 * each caller does nothing while its hook is null.
 */
#include "engine/script/script_object_hook.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace qel {

namespace {
std::atomic<ApplyDeferredScriptEditsFn> g_applyHook{nullptr};
std::atomic<AfterFullCollectionFn> g_afterCollectionHook{nullptr};
}  // namespace

CriticalSection& scriptStateLock() {
    // Built by placement new in static storage and never destroyed, so collectors running at
    // process exit can still take the lock.
    alignas(CriticalSection) static std::byte storage[sizeof(CriticalSection)];
    static CriticalSection* lock = new (storage) CriticalSection();  // never destroyed
    return *lock;
}

void setApplyDeferredScriptEditsHook(ApplyDeferredScriptEditsFn hook) {
    g_applyHook.store(hook);
}

void applyDeferredScriptEdits() {
    if (ApplyDeferredScriptEditsFn hook = g_applyHook.load()) hook();
}

void setAfterFullCollectionHook(AfterFullCollectionFn hook) {
    g_afterCollectionHook.store(hook);
}

void afterFullCollection(lua_State* L) {
    if (AfterFullCollectionFn hook = g_afterCollectionHook.load()) hook(L);
}

}  // namespace qel

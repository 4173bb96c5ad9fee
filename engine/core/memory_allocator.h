// Eight fixed memory pools, each a two-level segregated-fit allocator over
// one arena taken from the system on first use.
//
// Arena format. A block is a 16-byte header followed by its payload; blocks
// tile the arena with no gaps, and payloads are multiples of 16 bytes, so
// every payload is 16-byte aligned. The header holds
//   - the payload size (bits 0..30) and an in-use flag (bit 31),
//   - the total size of the physically previous block (0 for the first), the
//     boundary tag that lets a freed block find its left neighbour,
//   - while in use, the owning pool; while free, the next block of its free
//     list. The owning pool therefore sits 8 bytes before a user pointer.
// A free block keeps the previous block of its free list in the first 8
// bytes of its payload.
//
// Invariants kept by every operation (checkConsistency verifies them):
//   - the blocks cover the arena exactly and each boundary tag is right;
//   - no two free blocks are neighbours (freeing merges them);
//   - a free block of payload P sits in list index(P + 16) - 1, so every block
//     of list L is at least as large as any request that maps to L (payloads
//     and requests are multiples of 16) and the good-fit search never needs
//     to look at a block's size; a hole of exactly a request's size sits in
//     that list or the one below, whose head an allocation checks first;
//   - bit f of the first-level bitmap is set exactly when one of the 16 lists
//     of class f is non-empty, and bit s of second-level word f exactly when
//     list f * 16 + s is.
//
// Each pool has one lock. It is taken while the process runs more than one
// thread and skipped while it runs one, as the C library's own locks are;
// nothing run under it can start a thread. It is a plain flag, taken with one
// atomic exchange and let go with a store: the pool's work under it is short,
// never re-enters it and calls no outside code, and once other threads run
// the game thread takes it for every allocation and free, where a re-entrant
// mutex's bookkeeping (its owner and count, a second atomic operation to let
// go) cost as much as the pool's own work.
//
// Under AddressSanitizer the pools tell the sanitizer what may be touched:
// the arena starts poisoned, an allocation unpoisons exactly the bytes asked
// for, and a free poisons its payload again, so headers, free blocks and the
// rounding after a payload are reported when the program reads or writes
// them. A freed block of the process's pools then waits, poisoned, in a
// quarantine (a first-in first-out list, up to a quarter of the arena)
// before it is really freed, so a stale pointer to a deleted object is
// caught instead of reading whatever took its place; an allocation that
// finds no free block empties the quarantine and tries again. A quarantined
// block stays marked in use with no owning pool: neither used nor free in
// the statistics, and freeing it again is reported as a use of poisoned
// memory.
//
// A pool may instead hand freed blocks back (a test mode, the opposite of
// the quarantine: QEL_POOL_REUSE=1 in the environment when the process's
// pools start, in any build): a freed block up to kHandBackLargest bytes
// waits, poisoned and marked as a quarantined one, in a last-in first-out
// list of its payload size, and the next request of that size takes the
// block freed last. So a new object takes the address of the one of its
// size deleted just before, whatever the neighbours of that block, and a
// fault that shows only when an address comes back (a value a script still
// holds of the deleted object taken for the new one) shows at once. Larger
// blocks are freed at once, to the free lists' heads, which are last-in
// first-out too. The waiting blocks are bounded as the quarantine's (a
// quarter of the arena): past the bound every block but the one just freed
// is really freed, as is every waiting block when a request finds no room.
//
// While the process runs more than one thread, each thread keeps a small
// cache of freed blocks of the process's pools: per pool, a last-in
// first-out list per payload size up to kCachedLargest bytes (16-byte
// steps), taken and filled without the pool's lock. A thread whose list is
// empty takes a batch of blocks of that size under the lock at once; one
// whose list is full gives half of it back under the lock. So a thread
// that allocates and frees small objects takes the lock once in many
// calls, and a block freed on one thread and allocated on another passes
// through the pool as before. A cached block stays marked in use in the
// arena (no neighbour merges with it); the word that names a block's pool
// holds instead the next block of its list with bit 0 set, so the block
// belongs to no pool: freeing it again is refused (and reported under
// AddressSanitizer, its payload poisoned), and the statistics count it
// apart, neither used nor free. A thread's cache of one pool holds at most
// a thirty-second of the arena; a request the arena cannot meet gives the
// thread's own cache of that pool back and tries again. When a thread ends,
// its cached blocks go back to their pools; a block freed after that (by a
// thread-local destructor that runs later, or a static one on the main
// thread) goes straight to its pool. The cache is off where a freed block
// must wait (a quarantine, the hand-back mode) and where the heap serves
// the pools; turning it off gives back the calling thread's cache. Two
// threads freeing the same block at the same moment are not told apart
// (each thinks it freed it), as with the C library's own caches.
//
// Freeing trusts nothing it reads before a pointer until it knows a block
// starts there: a pointer is a block of a pool only when it lies in that
// pool's arena and the pool's map of block starts (one bit per 16 bytes,
// set while a block there is in use or quarantined) marks it, and only then
// is its header read and checked (in use, owned by that pool). poolFree finds
// the pool by the arena the pointer lies in, never by the bytes before it.
// So a pointer into the middle of a block (a member of an object), or into
// memory no pool serves, is refused with a message, in every build, whatever
// those bytes hold.
//
// A pool may keep a budget below its arena (the world's does: its arena
// holds two budgets). It then counts the bytes the program holds (each
// block in use with its header, as the block was cut) and refuses a request
// that would take them past the budget, as an arena with no room would;
// while a second budget is open (openSecondBudget) it serves up to two
// budgets. So a load reads a whole saved world beside the one it replaces,
// whose objects wait for the end of the call that asked for the load (a
// frame may still hold one), while everything else keeps to one budget, so
// no world grows past what a load can read beside it. Such a pool's freed
// blocks are never cached by a thread: each allocation and free is counted
// under the lock.
//
// Built with QEL_POOL_MALLOC (the fuzzing build), a pool serves each request
// from the heap instead, as a header and exactly the bytes asked for, so
// AddressSanitizer sees every pooled object's bounds and lifetime, and the
// leak checker sees pooled objects nobody frees. The arena size then stays
// a budget: a pool refuses requests beyond it as before. Each pool keeps the
// set of the blocks it serves, and frees only those.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/core/address_sanitizer.h"
#include "engine/core/core.h"
#include "engine/core/pool.h"

namespace qel {

// A thread's list of cached blocks of one size (memory_allocator.cpp).
struct PoolCacheList;

// The pools' lock: not re-entrant, meant for short work that calls nothing
// outside. A thread that finds it taken spins a while, then yields its core,
// then sleeps in short steps, so a long hold (a consistency check of a large
// arena) does not keep a waiter busy. Meets the standard Lockable
// requirements.
class PoolLock {
public:
    PoolLock() = default;
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

    bool try_lock() noexcept { return !held_.exchange(true, std::memory_order_acquire); }
    void lock() noexcept {
        if (!try_lock()) [[unlikely]]
            wait();
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    void wait() noexcept;
    std::atomic<bool> held_{false};
};

// The arena sizes were budgeted for 32-bit pointers; every arena is scaled
// by this one factor so the same contents fit with 64-bit pointers and
// 16-byte block headers.
inline constexpr std::size_t kArenaScale = 4;
// Unscaled budgets in bytes (0.1 MiB is 104,857, truncated). The world
// pool holds a floor crowded to its last cell (about a kilobyte a monster
// with its nodes and status) with room to spare for the monsters a script
// makes and deletes while it runs, whose memory waits for its end.
inline constexpr std::size_t kBaseArenaSizes[kPoolCount] = {
    104857, 2097152, 104857, 2097152, 10485760, 524288, 104857, 2097152,
};
// What the program may hold of a pool at once.
constexpr std::size_t budgetOf(Pool pool) {
    return (kBaseArenaSizes[poolIndex(pool)] * kArenaScale) & ~std::size_t{15};
}
// The world's arena holds two budgets: a game or floor load reads the saved
// world while the one it replaces still waits for its deletion. Every other
// arena is its budget.
constexpr bool holdsTwoBudgets(Pool pool) {
    return pool == Pool::World;
}
constexpr std::size_t arenaSizeOf(Pool pool) {
    return budgetOf(pool) * (holdsTwoBudgets(pool) ? 2 : 1);
}

class MemoryAllocatorBase {
public:
    static constexpr std::size_t kHeaderSize = 16;
    static constexpr std::size_t kMinPayload = 16;
    static constexpr int kFirstLevels = 32;
    static constexpr int kSecondLevels = 16;
    static constexpr int kListCount = kFirstLevels * kSecondLevels;

    // quarantineBytes: how much freed memory waits before it is really
    // freed (0: none; the process's pools keep a quarantine only under
    // AddressSanitizer). budget: what the program may hold at once, below
    // the arena (0: the whole arena, and nothing is counted).
    explicit MemoryAllocatorBase(std::size_t arenaSize, std::size_t quarantineBytes = 0,
                                 std::size_t budget = 0);
    virtual ~MemoryAllocatorBase();
    MemoryAllocatorBase(const MemoryAllocatorBase&) = delete;
    MemoryAllocatorBase& operator=(const MemoryAllocatorBase&) = delete;

    virtual int getId() const = 0;

    // Null when no free block is large enough (reported once per pool).
    void* allocate(std::size_t size);
    // Both ignore, with a message, a pointer that is not the start of a block
    // of this pool in use (reallocate then returns null).
    void free(void* p);
    // Shrinks and grows in place where it can; when it must move and cannot
    // allocate, returns null and leaves the old block alone. Shrinking never
    // fails.
    void* reallocate(std::size_t size, void* p);

    std::size_t arenaSize() const { return arenaSize_; }

    // The budget (see the top of this file): the arena's size for a pool
    // made without one.
    std::size_t budget() const { return budget_; }
    // A pool made with a budget takes another (rounded down to 16 bytes, at
    // most half the arena; tests keep a world small with it); false, with
    // nothing changed, for a pool made without one.
    bool setBudget(std::size_t bytes);
    // What the program holds now, blocks with their headers; 0 for a pool
    // made without a budget.
    std::size_t heldBytes() const;
    // While more are opened than closed, a pool with a budget serves up to
    // two budgets (at most its arena); no effect on a pool without one.
    void openSecondBudget();
    void closeSecondBudget();
    // True when p lies in the arena on a 16-byte step, where a payload may start.
    bool owns(const void* p) const;
    // Usable size of an allocated block.
    static std::size_t payloadSize(const void* p);
    // The pool of the block in use that starts at p: found by the arena p
    // lies in (or the set of heap-served blocks that holds it), checked
    // against the pool's map of block starts and the block's header. Null
    // for anything else (an interior or foreign pointer, a freed block).
    static MemoryAllocatorBase* ownerOf(const void* p);
    // Frees the block in use that starts at p, whichever pool holds it; false,
    // with nothing changed and nothing written, for anything else (poolFree
    // writes its own message).
    static bool freeAnywhere(void* p);

    // List index of a size, as used for requests.
    static int listIndex(std::size_t size);

    struct Stats {
        std::size_t usedBlocks = 0, usedBytes = 0;
        std::size_t freeBlocks = 0, freeBytes = 0, largestFree = 0;
        // Freed, waiting in the quarantine or to be handed back (payload
        // bytes).
        std::size_t quarantinedBlocks = 0, quarantinedBytes = 0;
        // Freed, waiting in a thread's cache (payload bytes).
        std::size_t cachedBlocks = 0, cachedBytes = 0;
    };
    // Walks the arena: for tests and diagnostics, not for hot paths.
    Stats stats() const;
    bool checkConsistency() const;
    // Really frees every block waiting in the quarantine or to be handed
    // back.
    void releaseQuarantine();
    // How much freed memory may wait in the quarantine; a smaller limit
    // frees the oldest blocks at once (0 turns the quarantine off).
    std::size_t quarantineLimit() const { return quarantineLimit_; }
    void setQuarantineLimit(std::size_t bytes);
    // The hand-back mode (see the top of this file). While it is on, the
    // quarantine keeps its limit but holds nothing; turning the mode on
    // frees what the quarantine held, turning it off what waits to be
    // handed back. No effect where the heap serves the pool.
    static constexpr std::size_t kHandBackLargest = 4096;
    bool handsBackFreedBlocks() const { return handingBack_; }
    void setHandBack(bool on);
    // Whether the environment asks the process's pools to hand freed blocks
    // back (QEL_POOL_REUSE=1), read once.
    static bool handBackAsked();

    // The thread caches (see the top of this file): the largest payload a
    // thread keeps, whether this pool's blocks are cached now, and the
    // calling thread's cached blocks of this pool given back to it.
    static constexpr std::size_t kCachedLargest = 256;
    bool cachesFreedBlocks() const { return caching_.load(std::memory_order_relaxed); }
    void releaseThreadCache();

protected:
    // Lets threads cache this pool's blocks in cache slot `slot` (0 to
    // kPoolCount - 1, one pool per slot). Only for a pool that lives as
    // long as the process: a thread's cache keeps its blocks until the
    // thread ends.
    void enableThreadCache(int slot);

private:
    struct Header;

    static Header* headerOf(const void* p);
    static int freeListOf(std::size_t payload);
    // The pool whose arena (or heap set) p lies in, whatever lies there.
    static MemoryAllocatorBase* poolAround(const void* p);
    // Whether the map of block starts marks p (p owned by the arena).
    bool marksStart(const void* p) const;
    void markStart(Header* h);
    void clearStart(Header* h);
    bool heapServes(const void* p) const;
    // True when p is a block of this pool in use.
    bool holds(const void* p) const;
    Header* nextPhysical(Header* h) const;
    Header* prevPhysical(Header* h) const;
    void pushFree(Header* h, int index);
    void insertFree(Header* h);
    void unlinkFree(Header* h, int index);
    void unlinkFree(Header* h);
    void splitTail(Header* h, std::size_t keep);
    void freeBlock(Header* h);
    // A block the program freed: poisoned, then quarantined or freed (or
    // given back to the heap, QEL_POOL_MALLOC).
    void retire(Header* h);
    void quarantine(Header* h);
    bool releaseOldest();
    // Frees every block waiting in the quarantine or to be handed back.
    void releaseQuarantineHeld();
    // The hand-back mode's lists: keeping a freed block, taking one back
    // for a request (null when none of its size waits), and freeing every
    // waiting block but `keep`.
    void handBack(Header* h);
    void* takeHandedBack(std::size_t size);
    void releaseHandedBack(Header* keep);
    // True when p is a block of this pool waiting in the quarantine, to be
    // handed back or in a thread's cache.
    bool holdsRetired(const void* p) const;
    // The thread caches: a free into the calling thread's cache (false when
    // p is not a cacheable block of this pool in use), its full or unready
    // list, a request its empty list cannot meet, and the calling thread's
    // lists of this pool made ready.
    bool freeToCache(void* p);
    void freeToFullCache(Header* h);
    void* refillCache(std::size_t size);
    Header* carve(Header* run, std::uint32_t count, std::size_t want, PoolCacheList& list);
    void cacheTaken(Header* h, std::size_t want, PoolCacheList& list);
    bool readyThreadCache();
    // Under the lock: frees up to n blocks of the list, the last cached first.
    void releaseCached(PoolCacheList& list, std::uint32_t n);
    // Whether the calling thread caches any block of this pool.
    bool threadCacheHolds() const;
    // Whether the thread caches serve this pool, from its mode (under the
    // lock); true when they just stopped.
    bool updateCaching();
    static void releaseThreadCaches();
    Header* findFree(std::size_t size, int& list);
    void take(Header* h, int list, std::size_t want);
    // The work of allocate and reallocate under the lock; messages are
    // written by the callers after unlocking.
    void* allocateHeld(std::size_t size);
    // allocateHeld without emptying the quarantine.
    void* allocateListed(std::size_t size);
    // allocate with the lock taken where needed, and its failures.
    void* allocateSlow(std::size_t size);
    // free with more than one thread, and a free refused.
    void freeShared(void* p);
    // With more than one thread: frees p when it is a block of this pool in
    // use, and says whether it was.
    bool freeIfHeldShared(void* p);
    bool freeIfHeldLocked(void* p);
    void* reallocateHeld(std::size_t size, void* p, bool& exhausted);
    // The budget's paths: every allocation and free of a pool with a
    // budget is counted under the lock. The charge of a block in use is its
    // size with its header, as cut (payloads are rounded to 16 bytes).
    static std::size_t chargeOf(const void* p);
    std::size_t heldLimit() const;
    void* allocateBudgeted(std::size_t size);
    void freeBudgeted(void* p);
    bool freeBudgetedFound(void* p);
    // True the first time: a pool reports its exhaustion once.
    bool noteExhaustion();
    void logExhaustion(std::size_t size) const;
    void logForeign() const;

    // The budget and the bytes held (under the lock); counted only where
    // the budget is below the arena (budgeted_, fixed when the pool is
    // made). secondBudgets_: the second budgets open.
    std::size_t budget_ = 0;
    bool budgeted_ = false;
    std::size_t heldBytes_ = 0;
    std::atomic<int> secondBudgets_{0};

    Header* heads_[kListCount] = {};
    std::uint32_t firstLevel_ = 0;
    std::uint32_t secondLevel_[kFirstLevels] = {};
    std::byte* arena_ = nullptr;
    std::size_t arenaSize_ = 0;
    // One bit per 16 bytes of the arena: a block in use (or quarantined)
    // starts at that payload address.
    std::uint64_t* starts_ = nullptr;
    mutable PoolLock lock_;
    bool exhaustionReported_ = false;

    // The quarantine, oldest first, linked through the first word of each
    // block's payload.
    Header* quarantineHead_ = nullptr;
    Header* quarantineTail_ = nullptr;
    std::size_t quarantineLimit_ = 0;
    std::size_t quarantineBytes_ = 0;
    std::size_t quarantineCount_ = 0;
    // Whether a freed block waits at all (a quarantine limit, or the
    // hand-back mode): the one test on the path that frees.
    bool keepsFreed_ = false;

    // The cache slot of a pool that threads cache (-1: none), and whether
    // they do now (a cache slot, no freed block waits, arena-served).
    int cacheSlot_ = -1;
    std::atomic<bool> caching_{false};

    // The hand-back mode: list i holds the waiting blocks of payload
    // 16 * (i + 1), the last freed first, linked through the first word of
    // each block's payload.
    static constexpr int kHandBackLists = static_cast<int>(kHandBackLargest / 16);
    bool handingBack_ = false;
    Header* handedBack_[kHandBackLists] = {};
    std::size_t handBackBytes_ = 0;
    std::size_t handBackCount_ = 0;

    // The heap-served variant (QEL_POOL_MALLOC).
    void* heapAllocate(std::size_t size);
    void heapFree(Header* h);
    std::size_t heapBlocks_ = 0;
    std::size_t heapBytes_ = 0;
    // The payloads the heap-served variant handed out and has not taken back.
    struct HeapSet;
    HeapSet* heapSet_ = nullptr;
};

template <Pool P>
class MemoryAllocator final : public MemoryAllocatorBase {
    static_assert(poolIndex(P) >= 0 && poolIndex(P) < kPoolCount);

public:
    // Built on first use and kept for the life of the process: objects freed
    // from static destructors of any order still find their pool.
    static MemoryAllocator& instance() {
        static MemoryAllocator* pool = new (storage()) MemoryAllocator();
        return *pool;
    }
    int getId() const override { return poolIndex(P); }

private:
    MemoryAllocator()
        : MemoryAllocatorBase(arenaSizeOf(P), kAddressSanitizer ? arenaSizeOf(P) / 4 : 0,
                              holdsTwoBudgets(P) ? budgetOf(P) : 0) {
        if (handBackAsked()) setHandBack(true);
        enableThreadCache(poolIndex(P));
    }
    static void* storage() {
        alignas(MemoryAllocator) static std::byte bytes[sizeof(MemoryAllocator)];
        return bytes;
    }
};

// The pool, created on first use; null for a value outside the eight.
MemoryAllocatorBase* poolById(Pool pool);

template <Pool P>
void* allocFromPool(std::size_t size) noexcept {
    return MemoryAllocator<P>::instance().allocate(size);
}
void* poolReallocate(void* p, std::size_t size) noexcept;

// A standard allocator over pool P for containers held by pooled objects.
// Throws std::bad_alloc on exhaustion like any standard allocator.
template <class T, Pool P>
struct PoolAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = PoolAllocator<U, P>;
    };
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U, P>&) {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = allocFromPool<P>(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { poolFree(p); }
    template <class U>
    bool operator==(const PoolAllocator<U, P>&) const {
        return true;
    }
};

}  // namespace qel

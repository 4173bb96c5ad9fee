#include "engine/core/memory_allocator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ext/atomicity.h>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "engine/core/log.h"

namespace qel {

// The allocate and free paths are built as one function each: the calls
// between their steps cost more than the steps themselves.
#define QEL_POOL_HOT [[gnu::always_inline]] inline

struct MemoryAllocatorBase::Header {
    static constexpr std::uint32_t kInUse = 0x80000000u;

    std::uint32_t sizeAndFlag;  // payload bytes | in-use bit
    std::uint32_t prevTotal;    // total size of the block to the left, 0 for the first
    union {
        MemoryAllocatorBase* pool;  // in use
        Header* nextFree;           // free
    };

    // Headers and free blocks are poisoned under AddressSanitizer: only the
    // pool's own code, marked QEL_NO_SANITIZE_ADDRESS, reads and writes them.
    QEL_NO_SANITIZE_ADDRESS std::size_t payload() const { return sizeAndFlag & ~kInUse; }
    QEL_NO_SANITIZE_ADDRESS std::size_t total() const { return payload() + kHeaderSize; }
    QEL_NO_SANITIZE_ADDRESS bool inUse() const { return (sizeAndFlag & kInUse) != 0; }
    QEL_NO_SANITIZE_ADDRESS void setFree(std::size_t p) {
        sizeAndFlag = static_cast<std::uint32_t>(p);
    }
    QEL_NO_SANITIZE_ADDRESS void setUsed(std::size_t p) {
        sizeAndFlag = static_cast<std::uint32_t>(p) | kInUse;
    }
    std::byte* data() { return reinterpret_cast<std::byte*>(this) + kHeaderSize; }
    // While free, the previous block of its list lives in the payload; while
    // quarantined, the next block of the quarantine.
    Header*& prevFree() { return *reinterpret_cast<Header**>(data()); }
    Header*& nextQuarantined() { return *reinterpret_cast<Header**>(data()); }
    // The word that names the pool, read and written whole: a thread's
    // cache rewrites it without the lock while the statistics read it.
    QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase* owner() const {
        return __atomic_load_n(&pool, __ATOMIC_RELAXED);
    }
    QEL_NO_SANITIZE_ADDRESS void setOwner(MemoryAllocatorBase* owner) {
        __atomic_store_n(&pool, owner, __ATOMIC_RELAXED);
    }
    // Quarantined: still marked in use, so no neighbour merges with it, but
    // owned by no pool.
    QEL_NO_SANITIZE_ADDRESS bool retired() const { return inUse() && owner() == nullptr; }
    // In a thread's cache: marked in use, and the pool's word holds the next
    // block of the cache's list with bit 0 set (headers are 16-byte aligned).
    QEL_NO_SANITIZE_ADDRESS bool cached() const {
        return inUse() && (reinterpret_cast<std::uintptr_t>(owner()) & 1u) != 0;
    }
    // Freed by the program, not yet given back to the free lists.
    QEL_NO_SANITIZE_ADDRESS bool waiting() const {
        const auto word = reinterpret_cast<std::uintptr_t>(owner());
        return inUse() && (word == 0 || (word & 1u) != 0);
    }
    // Which of the above a block is, from one reading of the pool's word: a
    // walk of the arena under the lock sees a block in use go into its
    // thread's cache or come out of it at any moment.
    enum class State { Free, Used, Quarantined, Cached };
    QEL_NO_SANITIZE_ADDRESS State state() const {
        if (!inUse()) return State::Free;
        const auto word = reinterpret_cast<std::uintptr_t>(owner());
        if (word == 0) return State::Quarantined;
        return (word & 1u) != 0 ? State::Cached : State::Used;
    }
    QEL_NO_SANITIZE_ADDRESS Header* nextCached() const {
        return reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(owner()) &
                                         ~std::uintptr_t{1});
    }
    QEL_NO_SANITIZE_ADDRESS void setNextCached(Header* next) {
        setOwner(
            reinterpret_cast<MemoryAllocatorBase*>(reinterpret_cast<std::uintptr_t>(next) | 1u));
    }
};
static_assert(sizeof(void*) <= 8 && MemoryAllocatorBase::kHeaderSize == 16);

namespace {

constexpr std::size_t kMaxRequest = 0x7FFFFFF0u;  // fits the 31-bit size field

#if defined(QEL_POOL_MALLOC)
constexpr bool kServeFromHeap = true;
#else
constexpr bool kServeFromHeap = false;
#endif

std::size_t roundRequest(std::size_t size) {
    if (size < MemoryAllocatorBase::kMinPayload) return MemoryAllocatorBase::kMinPayload;
    return (size + 15) & ~std::size_t{15};
}

// Both for v other than 0 only, so neither carries a test for it.
constexpr int highestBit(std::uint32_t v) {
    return 31 - __builtin_clz(v);
}
constexpr int lowestBit(std::uint32_t v) {
    return __builtin_ctz(v);
}

// A list index's first level and its bit in that level's word. List indices
// are never negative; as unsigned numbers these are a shift and a mask, where
// signed ones may be compiled as a division.
unsigned levelOf(int index) {
    return static_cast<unsigned>(index) / MemoryAllocatorBase::kSecondLevels;
}
std::uint32_t slotBitOf(int index) {
    return 1u << (static_cast<unsigned>(index) % MemoryAllocatorBase::kSecondLevels);
}

// listIndex for sizes of at least 16, where one formula covers both levels.
constexpr int listOfRounded(std::size_t size) {
    const std::uint32_t s32 = static_cast<std::uint32_t>(size);
    const int f = highestBit(s32);
    return (f - 1) * MemoryAllocatorBase::kSecondLevels + static_cast<int>(s32 >> (f - 4));
}

// Requests below this size, the common small objects, find their list in a
// table instead of computing it.
constexpr std::size_t kTabledRequests = 512;
constexpr auto kSmallRequestList = [] {
    std::array<std::uint16_t, kTabledRequests / 16> list{};
    for (std::size_t i = 1; i < list.size(); ++i)
        list[i] = static_cast<std::uint16_t>(listOfRounded(i * 16));
    return list;
}();

// The pool's lock, taken only while the process runs more than one thread,
// as the C library's own locks do: with one thread nothing can race, and
// the first thread is started before any other can call in. The locked
// paths run no outside code (messages are written after unlocking), so no
// thread can start while the lock is skipped.
bool oneThread() {
    return __gnu_cxx::__is_single_threaded();
}

class PoolGuard {
public:
    explicit PoolGuard(PoolLock& lock) : lock_(oneThread() ? nullptr : &lock) {
        if (lock_) lock_->lock();
    }
    ~PoolGuard() { release(); }
    PoolGuard(const PoolGuard&) = delete;
    PoolGuard& operator=(const PoolGuard&) = delete;

    void release() {
        if (lock_) lock_->unlock();
        lock_ = nullptr;
    }

private:
    PoolLock* lock_;
};

// Tells the core a spinning thread waits, so that its sibling thread on the
// same core runs meanwhile and the loop does not flood the memory system.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

// A thread's cached blocks of one payload size of one pool, the last freed
// first, linked through their headers (Header::nextCached).
struct PoolCacheList {
    // The address of the header of the block freed last, or 0: a freed
    // block, no object, is kept as a number.
    std::uintptr_t head;
    std::uint32_t count;
    // The most blocks the list keeps: 0 until the thread's lists of the pool
    // are made ready, and again once the thread's caches are given back.
    std::uint32_t limit;
};

namespace {

// The header a list's head names, as the pool's own header type.
template <class Header>
Header* headOf(const PoolCacheList& list) {
    return reinterpret_cast<Header*>(list.head);
}
std::uintptr_t addressOf(const void* header) {
    return reinterpret_cast<std::uintptr_t>(header);
}

constexpr int kCacheSizes = static_cast<int>(MemoryAllocatorBase::kCachedLargest / 16);
// The most blocks of one size a thread keeps; a list that runs empty takes
// half as many at once, and a full one gives half back.
constexpr std::uint32_t kCacheMostBlocks = 128;

struct ThreadCache {
    PoolCacheList lists[kPoolCount][kCacheSizes];
    bool ready[kPoolCount];
    // Set as the thread's caches are given back at its end; never cleared.
    bool tornDown;
};
// Zero at a thread's start and without a destructor: read without a call,
// and still readable while the thread's other thread-locals are destroyed
// (a destructor that frees a pooled object finds tornDown set).
constinit thread_local ThreadCache t_cache{};

// The pools of the cache slots, for a thread's end.
std::atomic<MemoryAllocatorBase*> g_cachedPools[kPoolCount];

// The list of a request (of up to kCachedLargest bytes; 0 is served as 16).
int cacheListOfRequest(std::size_t size) {
    return static_cast<int>((size - (size != 0)) / 16);
}
int cacheListOfPayload(std::size_t payload) {
    return static_cast<int>(payload / 16) - 1;
}

// Every pool alive, so that a pointer finds its pool by where it lies rather
// than by what is written before it. A slot is taken by a pool's making and
// given back by its end; readers scan up to the highest slot ever taken.
constexpr int kPoolSlots = 64;
std::atomic<MemoryAllocatorBase*> g_pools[kPoolSlots];
std::atomic<int> g_poolSlotsUsed{0};
// A plain mutex, constant-initialised: the pools are made before anything
// else, the lock included, could come from one.
std::mutex g_poolListLock;

void listPool(MemoryAllocatorBase* pool) {
    std::lock_guard guard(g_poolListLock);
    for (int i = 0; i < kPoolSlots; ++i) {
        if (g_pools[i].load(std::memory_order_relaxed)) continue;
        g_pools[i].store(pool, std::memory_order_release);
        if (g_poolSlotsUsed.load(std::memory_order_relaxed) <= i)
            g_poolSlotsUsed.store(i + 1, std::memory_order_release);
        return;
    }
    // No slot: the pool still serves and frees its own blocks through its
    // own free(); poolFree, which cannot find it, refuses them.
}

void unlistPool(MemoryAllocatorBase* pool) {
    std::lock_guard guard(g_poolListLock);
    for (auto& slot : g_pools) {
        if (slot.load(std::memory_order_relaxed) == pool) slot.store(nullptr);
    }
}

// Reads a byte the ordinary way: AddressSanitizer reports it when the
// program may not touch it (a block it freed), with the caller's stack.
[[gnu::noinline]] void touch(const void* p) {
    (void)*static_cast<const volatile std::byte*>(p);
}

// Leaves exactly the first `size` bytes of a block of `payload` bytes open.
void exposeExactly(void* p, std::size_t payload, std::size_t size) {
    poisonBytes(p, payload);
    unpoisonBytes(p, size);
}

}  // namespace

// Reads the flag before trying again, so a waiter does not take the cache
// line from the holder for every look. The pools' work under the lock takes
// well under a microsecond, so spinning covers nearly every wait; a holder
// that lost its core, or a long hold, is waited for by yielding and then by
// sleeping.
[[gnu::noinline]] void PoolLock::wait() noexcept {
    for (int tries = 0;; ++tries) {
        if (!held_.load(std::memory_order_relaxed) && try_lock()) return;
        if (tries < 256) {
            spinPause();
        } else if (tries < 512) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

struct MemoryAllocatorBase::HeapSet {
    std::unordered_set<const void*> blocks;
};

QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase::MemoryAllocatorBase(std::size_t arenaSize,
                                                                 std::size_t quarantineBytes,
                                                                 std::size_t budget)
    : quarantineLimit_(quarantineBytes), keepsFreed_(quarantineBytes != 0) {
    arenaSize = arenaSize & ~std::size_t{15};
    if (arenaSize < kHeaderSize + kMinPayload || arenaSize - kHeaderSize > kMaxRequest) return;
    budget &= ~std::size_t{15};
    budgeted_ = budget != 0 && budget < arenaSize;
    budget_ = budgeted_ ? budget : arenaSize;
    if (kServeFromHeap) {
        heapSet_ = new (std::nothrow) HeapSet();
        if (!heapSet_) return;   // the pool stays empty
        arenaSize_ = arenaSize;  // the budget only
        listPool(this);
        return;
    }
    arena_ = static_cast<std::byte*>(std::aligned_alloc(16, arenaSize));
    const std::size_t startWords = (arenaSize / 16 + 63) / 64;
    starts_ = static_cast<std::uint64_t*>(std::calloc(startWords, sizeof(std::uint64_t)));
    if (!arena_ || !starts_) {  // the pool stays empty: every allocation returns null
        std::free(arena_);
        std::free(starts_);
        arena_ = nullptr;
        starts_ = nullptr;
        return;
    }
    arenaSize_ = arenaSize;
    listPool(this);
    poisonBytes(arena_, arenaSize);
    Header* h = reinterpret_cast<Header*>(arena_);
    h->prevTotal = 0;
    h->setFree(arenaSize - kHeaderSize);
    insertFree(h);
}

MemoryAllocatorBase::~MemoryAllocatorBase() {
    unlistPool(this);
    if (arena_) unpoisonBytes(arena_, arenaSize_);
    std::free(arena_);
    std::free(starts_);
    delete heapSet_;
}

// The start map is read without the pool's lock (a free finds its pool
// first) while another thread may mark its own block in the same word, so
// each word is loaded and stored whole, as an atomic; writers hold the lock.
// This block's bit is the caller's alone, so relaxed order is enough.
QEL_POOL_HOT bool MemoryAllocatorBase::marksStart(const void* p) const {
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::byte*>(p) - arena_) / 16;
    return (__atomic_load_n(&starts_[at / 64], __ATOMIC_RELAXED) >> (at % 64)) & 1u;
}

QEL_POOL_HOT void MemoryAllocatorBase::markStart(Header* h) {
    const std::size_t at = static_cast<std::size_t>(h->data() - arena_) / 16;
    std::uint64_t* word = &starts_[at / 64];
    __atomic_store_n(word,
                     __atomic_load_n(word, __ATOMIC_RELAXED) | (std::uint64_t{1} << (at % 64)),
                     __ATOMIC_RELAXED);
}

QEL_POOL_HOT void MemoryAllocatorBase::clearStart(Header* h) {
    const std::size_t at = static_cast<std::size_t>(h->data() - arena_) / 16;
    std::uint64_t* word = &starts_[at / 64];
    __atomic_store_n(word,
                     __atomic_load_n(word, __ATOMIC_RELAXED) & ~(std::uint64_t{1} << (at % 64)),
                     __ATOMIC_RELAXED);
}

// Under the pool's lock where threads share it.
bool MemoryAllocatorBase::heapServes(const void* p) const {
    return heapSet_ && heapSet_->blocks.count(p) != 0;
}

MemoryAllocatorBase* MemoryAllocatorBase::poolAround(const void* p) {
    const int used = g_poolSlotsUsed.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        MemoryAllocatorBase* pool = g_pools[i].load(std::memory_order_acquire);
        if (!pool) continue;
        if (kServeFromHeap) {
            PoolGuard guard(pool->lock_);
            if (pool->heapServes(p)) return pool;
        } else if (pool->owns(p)) {
            return pool;
        }
    }
    return nullptr;
}

// A free block goes to the list just below the one of the next larger
// request a rounded size can make (P + 16): every request that maps to that
// list or below fits it, and a request of exactly P finds it.
QEL_POOL_HOT int MemoryAllocatorBase::freeListOf(std::size_t payload) {
    return listOfRounded(payload + 16) - 1;
}

namespace {

// The smallest free payload of list L or above: a block shrunk or grown
// within its list is seen with one comparison instead of a list index.
constexpr auto kListFloor = [] {
    std::array<std::uint64_t, MemoryAllocatorBase::kListCount + 1> floor{};
    for (int list = 0; list <= MemoryAllocatorBase::kListCount; ++list) {
        // The smallest request size of list + 1 (sizes of 16 and more).
        const int f = (list + 1) / MemoryAllocatorBase::kSecondLevels;
        const int s = (list + 1) % MemoryAllocatorBase::kSecondLevels;
        const std::uint64_t size =
            f < 4 ? 0 : (std::uint64_t{1} << f) + (std::uint64_t(s) << (f - 4));
        const std::uint64_t payload = size > 32 ? ((size - 16 + 15) & ~std::uint64_t{15}) : 16;
        floor[list] = payload;
    }
    return floor;
}();

}  // namespace

int MemoryAllocatorBase::listIndex(std::size_t size) {
    const std::uint32_t s32 = static_cast<std::uint32_t>(size);
    if (s32 >= 16) return listOfRounded(s32);
    int f = s32 ? highestBit(s32) : 0;
    if (f < 3) f = 3;
    int s = (f <= 4) ? static_cast<int>(s32 % 16) : static_cast<int>((s32 - (1u << f)) >> (f - 4));
    return f * kSecondLevels + s;
}

bool MemoryAllocatorBase::owns(const void* p) const {
    const std::byte* b = static_cast<const std::byte*>(p);
    if (kServeFromHeap) return b != nullptr && reinterpret_cast<std::uintptr_t>(b) % 16 == 0;
    // An empty pool (no arena) has size 0, and nothing passes.
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(b) - reinterpret_cast<std::uintptr_t>(arena_);
    return offset >= kHeaderSize && offset < arenaSize_ && offset % 16 == 0;
}

MemoryAllocatorBase::Header* MemoryAllocatorBase::headerOf(const void* p) {
    return reinterpret_cast<Header*>(const_cast<std::byte*>(static_cast<const std::byte*>(p)) -
                                     kHeaderSize);
}

QEL_NO_SANITIZE_ADDRESS std::size_t MemoryAllocatorBase::payloadSize(const void* p) {
    return headerOf(p)->payload();
}

QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase* MemoryAllocatorBase::ownerOf(const void* p) {
    MemoryAllocatorBase* pool = poolAround(p);
    if (!pool) {
        // A heap-served block the program already freed is in no set: the
        // sanitizer reports the touch of its first byte (the caller holds p
        // as an object, so the byte is one it may read).
        if (kServeFromHeap && kAddressSanitizer && p) touch(p);
        return nullptr;
    }
    if (kServeFromHeap) return pool;
    if (!pool->marksStart(p)) return nullptr;
    const Header* h = headerOf(p);
    if (h->waiting()) touch(p);  // freed, quarantined or cached: reported
    return h->inUse() && h->owner() == pool ? pool : nullptr;
}

QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase::Header* MemoryAllocatorBase::nextPhysical(
    Header* h) const {
    std::byte* next = reinterpret_cast<std::byte*>(h) + h->total();
    return next < arena_ + arenaSize_ ? reinterpret_cast<Header*>(next) : nullptr;
}

QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase::Header* MemoryAllocatorBase::prevPhysical(
    Header* h) const {
    if (h->prevTotal == 0) return nullptr;
    return reinterpret_cast<Header*>(reinterpret_cast<std::byte*>(h) - h->prevTotal);
}

QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::pushFree(Header* h, int index) {
    Header* head = heads_[index];
    h->nextFree = head;
    h->prevFree() = nullptr;
    heads_[index] = h;
    if (head) {
        head->prevFree() = h;
    } else {
        firstLevel_ |= 1u << levelOf(index);
        secondLevel_[levelOf(index)] |= slotBitOf(index);
    }
}

QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::insertFree(Header* h) {
    h->setFree(h->payload());
    pushFree(h, freeListOf(h->payload()));
}

QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::unlinkFree(Header* h, int index) {
    Header* next = h->nextFree;
    Header* prev = h->prevFree();
    if (next) next->prevFree() = prev;
    if (prev) {
        prev->nextFree = next;
    } else {
        heads_[index] = next;
        if (!next) {
            const unsigned f = levelOf(index);
            secondLevel_[f] &= ~slotBitOf(index);
            if (!secondLevel_[f]) firstLevel_ &= ~(1u << f);
        }
    }
}

QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::unlinkFree(Header* h) {
    unlinkFree(h, freeListOf(h->payload()));
}

QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase::Header* MemoryAllocatorBase::findFree(
    std::size_t size, int& list) {
    int index;
    if (size < kTabledRequests) [[likely]] {
        index = kSmallRequestList[size / 16];
    } else {
        index = listOfRounded(size);
        // Where a list spans more than 16 bytes, a hole of exactly `size` sits
        // one list below the good-fit search: its head is worth one look, so
        // freed blocks of a common size are used again instead of cutting new
        // ones. Lists below 512 bytes span at most 16, and the look never
        // applies.
        if (const int own = freeListOf(size); own < index) {
            if (Header* h = heads_[own]; h && h->payload() >= size) {
                list = own;
                return h;
            }
        }
    }
    unsigned f = levelOf(index);
    std::uint32_t bits = secondLevel_[f] & (~0u << (static_cast<unsigned>(index) % kSecondLevels));
    if (!bits) {
        const std::uint32_t above = (f + 1 < kFirstLevels) ? firstLevel_ & (~0u << (f + 1)) : 0;
        if (!above) [[unlikely]]
            return nullptr;
        f = lowestBit(above);
        bits = secondLevel_[f];
    }
    list = f * kSecondLevels + lowestBit(bits);
    return heads_[list];
}

// Hands out h, the head of `list`, cut down to `want` payload bytes when the
// rest can hold a block. The rest has a block in use after it (or the arena
// end) and goes to its own list; when that is h's list it simply takes h's
// place at the head, which is where unlinking h and listing it would put it.
QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::take(Header* h, int list,
                                                                    std::size_t want) {
    const std::size_t payload = h->payload();
    Header* next = h->nextFree;
    if (want + kHeaderSize < payload) [[likely]] {
        const std::size_t rest = payload - want - kHeaderSize;
        Header* tail = reinterpret_cast<Header*>(h->data() + want);
        tail->prevTotal = static_cast<std::uint32_t>(want + kHeaderSize);
        tail->setFree(rest);
        if (std::byte* end = h->data() + payload; end < arena_ + arenaSize_)
            reinterpret_cast<Header*>(end)->prevTotal =
                static_cast<std::uint32_t>(rest + kHeaderSize);
        if (rest >= kListFloor[list]) [[likely]] {
            tail->nextFree = next;
            tail->prevFree() = nullptr;
            if (next) next->prevFree() = tail;
            heads_[list] = tail;
        } else {
            unlinkFree(h, list);
            pushFree(tail, freeListOf(rest));
        }
        h->setUsed(want);
    } else {
        unlinkFree(h, list);
        h->setUsed(payload);
    }
    h->pool = this;
    markStart(h);
}

// Cuts block h (in use) down to `keep` payload bytes when the rest can hold
// a block; the rest becomes a free block of its own, freed so that it merges
// with a free block after it.
QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::splitTail(Header* h, std::size_t keep) {
    const std::size_t payload = h->payload();
    if (keep + kHeaderSize >= payload) return;
    Header* tail = reinterpret_cast<Header*>(h->data() + keep);
    tail->prevTotal = static_cast<std::uint32_t>(keep + kHeaderSize);
    h->setUsed(keep);
    tail->setUsed(payload - keep - kHeaderSize);
    tail->pool = this;
    if (Header* next = nextPhysical(tail))
        next->prevTotal = static_cast<std::uint32_t>(tail->total());
    freeBlock(tail);
}

// Frees h, merging it with free neighbours. A left neighbour that heads its
// list and stays in that list after growing keeps its place; unlinking it
// and listing it again would put it in the same place.
QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::freeBlock(Header* h) {
    clearStart(h);
    std::size_t payload = h->payload();
    std::byte* end = h->data() + payload;
    std::byte* const arenaEnd = arena_ + arenaSize_;
    if (end < arenaEnd) {
        Header* next = reinterpret_cast<Header*>(end);
        if (!next->inUse()) {
            unlinkFree(next);
            payload += next->total();
            end += next->total();
        }
    }
    Header* prev = prevPhysical(h);
    if (prev && !prev->inUse()) {
        const std::size_t merged = prev->payload() + kHeaderSize + payload;
        const int from = freeListOf(prev->payload());
        // The old header stays behind in the merged payload: mark it free so
        // a second free of the same pointer is recognised and ignored.
        h->setFree(payload);
        if (merged >= kListFloor[from + 1] || prev->prevFree() != nullptr) {
            unlinkFree(prev, from);
            prev->setFree(merged);
            pushFree(prev, freeListOf(merged));
        } else {
            prev->setFree(merged);
        }
        payload = merged;
    } else {
        h->setFree(payload);
        pushFree(h, freeListOf(payload));
    }
    if (end < arenaEnd)
        reinterpret_cast<Header*>(end)->prevTotal =
            static_cast<std::uint32_t>(payload + kHeaderSize);
}

bool MemoryAllocatorBase::noteExhaustion() {
    return !std::exchange(exhaustionReported_, true);
}

void MemoryAllocatorBase::logExhaustion(std::size_t size) const {
    logMessage("memory pool %d exhausted: a request of %zu bytes failed", getId(), size);
}

void MemoryAllocatorBase::logForeign() const {
    logMessage("memory pool %d: a block it does not hold ignored", getId());
}

QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::allocateListed(std::size_t size) {
    if (size > kMaxRequest) [[unlikely]]
        return nullptr;
    if (kServeFromHeap) return heapAllocate(size);
    if (handingBack_) [[unlikely]] {
        if (void* p = takeHandedBack(size)) return p;
    }
    const std::size_t want = roundRequest(size);
    int list = 0;
    Header* h = findFree(want, list);
    if (!h) [[unlikely]]
        return nullptr;
    take(h, list, want);
    unpoisonBytes(h->data(), size);
    return h->data();
}

QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::allocateHeld(std::size_t size) {
    if (void* p = allocateListed(size)) [[likely]]
        return p;
    if (kServeFromHeap || (quarantineCount_ == 0 && handBackCount_ == 0)) return nullptr;
    releaseQuarantineHeld();
    return allocateListed(size);
}

// The whole path makes no call, so it saves no registers: with one thread
// it skips the lock; with more, a small request takes the block its thread
// cached last, and any other takes the lock with one exchange when it is
// free. An empty cache, a lock another thread holds, a failure and its
// message are left to refillCache and allocateSlow.
QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::allocate(std::size_t size) {
    if (budgeted_) [[unlikely]]
        return allocateBudgeted(size);
    const bool shared = !oneThread();
    if (shared && size <= kCachedLargest && caching_.load(std::memory_order_relaxed)) [[likely]] {
        PoolCacheList& list = t_cache.lists[cacheSlot_][cacheListOfRequest(size)];
        if (list.head) [[likely]] {
            Header* h = headOf<Header>(list);
            list.head = addressOf(h->nextCached());
            --list.count;
            h->setOwner(this);
            unpoisonBytes(h->data(), size);
            return h->data();
        }
        return refillCache(size);
    }
    if (!shared || lock_.try_lock()) [[likely]] {
        void* p = allocateListed(size);
        if (shared) lock_.unlock();
        if (p) [[likely]]
            return p;
    }
    return allocateSlow(size);
}

QEL_NO_SANITIZE_ADDRESS std::size_t MemoryAllocatorBase::chargeOf(const void* p) {
    return roundRequest(headerOf(p)->payload()) + kHeaderSize;
}

std::size_t MemoryAllocatorBase::heldLimit() const {
    if (secondBudgets_.load(std::memory_order_relaxed) <= 0) return budget_;
    return std::min(budget_ * 2, arenaSize_);
}

// A request past the budget is refused as one the arena cannot meet. No
// thread caches this pool's blocks (see updateCaching).
[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::allocateBudgeted(
    std::size_t size) {
    void* p = nullptr;
    {
        PoolGuard guard(lock_);
        const std::size_t limit = heldLimit();
        if (size <= kMaxRequest && heldBytes_ <= limit &&
            roundRequest(size) + kHeaderSize <= limit - heldBytes_)
            p = allocateHeld(size);
        if (p) {
            heldBytes_ += chargeOf(p);
            return p;
        }
        if (!noteExhaustion()) return nullptr;
    }
    logExhaustion(size);
    return nullptr;
}

[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::freeBudgetedFound(void* p) {
    PoolGuard guard(lock_);
    if (!holds(p)) return false;
    heldBytes_ -= chargeOf(p);
    retire(headerOf(p));
    return true;
}

[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::freeBudgeted(void* p) {
    if (freeBudgetedFound(p) || !p) return;
    if (holdsRetired(p)) touch(p);  // freed twice: reported
    logForeign();
}

bool MemoryAllocatorBase::setBudget(std::size_t bytes) {
    if (!budgeted_) return false;
    PoolGuard guard(lock_);
    budget_ = std::min(bytes, arenaSize_ / 2) & ~std::size_t{15};
    return true;
}

std::size_t MemoryAllocatorBase::heldBytes() const {
    PoolGuard guard(lock_);
    return budgeted_ ? heldBytes_ : 0;
}

void MemoryAllocatorBase::openSecondBudget() {
    secondBudgets_.fetch_add(1, std::memory_order_relaxed);
}

void MemoryAllocatorBase::closeSecondBudget() {
    secondBudgets_.fetch_sub(1, std::memory_order_relaxed);
}

// A request the arena cannot meet gives the thread's own cache of the pool
// back and tries once more.
[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::allocateSlow(
    std::size_t size) {
    for (bool again = threadCacheHolds();; again = false) {
        {
            PoolGuard guard(lock_);
            if (void* p = allocateHeld(size)) return p;
            if (!again) {
                if (!noteExhaustion()) return nullptr;
                break;
            }
        }
        releaseThreadCache();
    }
    logExhaustion(size);
    return nullptr;
}

// A list runs empty: a batch of blocks of its size is taken under the lock,
// as many as half the list holds, cut from one free block when the arena
// has one large enough, else one by one while it has them.
[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::refillCache(std::size_t size) {
    PoolCacheList& list = t_cache.lists[cacheSlot_][cacheListOfRequest(size)];
    if (list.limit == 0 && (!readyThreadCache() || list.limit == 0)) return allocateSlow(size);
    const std::size_t want = roundRequest(size);
    const std::size_t total = want + kHeaderSize;
    Header* first = nullptr;  // the caller's; the others go to the list
    {
        PoolGuard guard(lock_);
        if (!keepsFreed_) [[likely]] {  // else the mode changed meanwhile
            const std::uint32_t wanted = std::min(list.limit / 2, list.limit - list.count) + 1;
            int at = 0;
            if (Header* run = findFree(wanted * total - kHeaderSize, at)) {
                take(run, at, wanted * total - kHeaderSize);
                first = carve(run, wanted, want, list);
            } else if ((first = findFree(want, at))) {
                take(first, at, want);
                for (std::uint32_t n = wanted - 1; n > 0; --n) {
                    Header* more = findFree(want, at);
                    if (!more) break;
                    take(more, at, want);
                    cacheTaken(more, want, list);
                }
            }
        }
    }
    if (!first) [[unlikely]]
        return allocateSlow(size);
    unpoisonBytes(first->data(), size);
    return first->data();
}

// Cuts the block `run` (just taken) into `count` blocks of payload `want`,
// the last keeping whatever `run` had over; the first is the caller's, the
// others go to `list`.
QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase::Header* MemoryAllocatorBase::carve(
    Header* run, std::uint32_t count, std::size_t want, PoolCacheList& list) {
    const std::size_t total = want + kHeaderSize;
    std::byte* const end = run->data() + run->payload();
    if (count > 1) run->setUsed(want);
    Header* h = run;
    for (std::uint32_t i = 1; i < count; ++i) {
        h = reinterpret_cast<Header*>(h->data() + want);
        h->prevTotal = static_cast<std::uint32_t>(total);
        h->setUsed(i + 1 < count ? want : static_cast<std::size_t>(end - h->data()));
        h->pool = this;
        markStart(h);
        cacheTaken(h, want, list);
    }
    if (end < arena_ + arenaSize_)
        reinterpret_cast<Header*>(end)->prevTotal = static_cast<std::uint32_t>(h->total());
    return run;
}

// A block just taken for `list`: listed when it is of the list's size, else
// (it kept a rest too small for a block) freed again.
QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::cacheTaken(Header* h,
                                                                          std::size_t want,
                                                                          PoolCacheList& list) {
    if (h->payload() != want) [[unlikely]] {
        freeBlock(h);
        return;
    }
    h->setNextCached(headOf<Header>(list));
    list.head = addressOf(h);
    ++list.count;
}

// The header is read only once the map of block starts says one is there.
QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::holds(const void* p) const {
    if (kServeFromHeap) return p && heapServes(p);
    if (!owns(p) || !marksStart(p)) return false;
    const Header* h = headerOf(p);
    return h->inUse() && h->owner() == this;
}

QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::holdsRetired(const void* p) const {
    return !kServeFromHeap && owns(p) && marksStart(p) && headerOf(p)->waiting();
}

// Without the lock: the block is the caller's, and only its own thread
// writes the pool's word of a block in use. A block larger than a cache
// keeps goes to the pool (false).
QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::freeToCache(void* p) {
    if (!holds(p)) return false;
    Header* h = headerOf(p);
    const std::size_t payload = h->payload();
    if (payload > kCachedLargest) return false;
    PoolCacheList& list = t_cache.lists[cacheSlot_][cacheListOfPayload(payload)];
    if (list.count >= list.limit) [[unlikely]] {
        freeToFullCache(h);
        return true;
    }
    poisonBytes(p, payload);
    h->setNextCached(headOf<Header>(list));
    list.head = addressOf(h);
    ++list.count;
    return true;
}

// A full list gives half its blocks back with the one freed; a list not
// ready yet is made ready, unless the thread's caches are gone (it ends).
[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::freeToFullCache(Header* h) {
    PoolCacheList& list = t_cache.lists[cacheSlot_][cacheListOfPayload(h->payload())];
    if (list.limit == 0 && readyThreadCache() && list.limit != 0) {
        poisonBytes(h->data(), h->payload());
        h->setNextCached(headOf<Header>(list));
        list.head = addressOf(h);
        ++list.count;
        return;
    }
    PoolGuard guard(lock_);
    retire(h);  // as the pool's mode says, which may have changed
    releaseCached(list, list.count / 2);
}

QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::releaseCached(PoolCacheList& list,
                                                                std::uint32_t n) {
    for (; n > 0 && list.head; --n) {
        Header* h = headOf<Header>(list);
        list.head = addressOf(h->nextCached());
        --list.count;
        h->setOwner(this);
        freeBlock(h);
    }
}

bool MemoryAllocatorBase::threadCacheHolds() const {
    if (cacheSlot_ < 0) return false;
    const PoolCacheList* lists = t_cache.lists[cacheSlot_];
    return std::any_of(lists, lists + kCacheSizes,
                       [](const PoolCacheList& list) { return list.head != 0; });
}

void MemoryAllocatorBase::releaseThreadCache() {
    if (!threadCacheHolds()) return;
    PoolGuard guard(lock_);
    for (PoolCacheList& list : t_cache.lists[cacheSlot_]) releaseCached(list, list.count);
}

// The first time a thread caches a block of the pool. Its caches are given
// back by a thread-local's destructor, made here on the thread's first use.
[[gnu::noinline]] bool MemoryAllocatorBase::readyThreadCache() {
    if (cacheSlot_ < 0 || t_cache.tornDown) return false;
    if (t_cache.ready[cacheSlot_]) return true;
    struct End {
        End() = default;
        End(const End&) = delete;
        End& operator=(const End&) = delete;
        ~End() { releaseThreadCaches(); }
    };
    thread_local End end;
    static_cast<void>(end);
    // Every list of the pool together holds at most a thirty-second of it.
    const std::size_t share = arenaSize_ / 32 / kCacheSizes;
    for (int i = 0; i < kCacheSizes; ++i) {
        const std::size_t total = 16 * std::size_t(i + 1) + kHeaderSize;
        t_cache.lists[cacheSlot_][i].limit =
            static_cast<std::uint32_t>(std::min<std::size_t>(kCacheMostBlocks, share / total));
    }
    t_cache.ready[cacheSlot_] = true;
    return true;
}

void MemoryAllocatorBase::releaseThreadCaches() {
    t_cache.tornDown = true;
    for (int slot = 0; slot < kPoolCount; ++slot) {
        if (MemoryAllocatorBase* pool = g_cachedPools[slot].load(std::memory_order_acquire))
            pool->releaseThreadCache();
        for (PoolCacheList& list : t_cache.lists[slot]) list.limit = 0;
        t_cache.ready[slot] = false;
    }
}

void MemoryAllocatorBase::enableThreadCache(int slot) {
    if (slot < 0 || slot >= kPoolCount) return;
    PoolGuard guard(lock_);
    cacheSlot_ = slot;
    g_cachedPools[slot].store(this, std::memory_order_release);
    updateCaching();
}

bool MemoryAllocatorBase::updateCaching() {
    const bool on =
        cacheSlot_ >= 0 && !keepsFreed_ && !budgeted_ && !kServeFromHeap && arena_ != nullptr;
    return caching_.exchange(on, std::memory_order_relaxed) && !on;
}

QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::retire(Header* h) {
    if (kServeFromHeap) {
        heapFree(h);
        return;
    }
    poisonBytes(h->data(), h->payload());
    if (!keepsFreed_) [[likely]] {
        freeBlock(h);
        return;
    }
    if (handingBack_) {
        handBack(h);
        return;
    }
    quarantine(h);
}

// Out of line: the quarantine may free blocks, and a call would cost the
// path without it saved registers.
[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::quarantine(Header* h) {
    h->pool = nullptr;
    h->nextQuarantined() = nullptr;
    if (quarantineTail_) {
        quarantineTail_->nextQuarantined() = h;
    } else {
        quarantineHead_ = h;
    }
    quarantineTail_ = h;
    quarantineBytes_ += h->total();
    ++quarantineCount_;
    while (quarantineBytes_ > quarantineLimit_) releaseOldest();
}

QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::releaseOldest() {
    Header* h = quarantineHead_;
    if (!h) return false;
    quarantineHead_ = h->nextQuarantined();
    if (!quarantineHead_) quarantineTail_ = nullptr;
    quarantineBytes_ -= h->total();
    --quarantineCount_;
    h->pool = this;
    freeBlock(h);
    return true;
}

void MemoryAllocatorBase::releaseQuarantineHeld() {
    while (releaseOldest()) {
    }
    if (handBackCount_ != 0) releaseHandedBack(nullptr);
}

void MemoryAllocatorBase::releaseQuarantine() {
    PoolGuard guard(lock_);
    releaseQuarantineHeld();
}

void MemoryAllocatorBase::setQuarantineLimit(std::size_t bytes) {
    bool stopped = false;
    {
        PoolGuard guard(lock_);
        quarantineLimit_ = bytes;
        keepsFreed_ = handingBack_ || quarantineLimit_ != 0;
        while (quarantineBytes_ > quarantineLimit_) releaseOldest();
        stopped = updateCaching();
    }
    if (stopped) releaseThreadCache();
}

// Larger blocks are freed at once: the free lists serve them last in, first
// out, unless the block merged with a free neighbour.
[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::handBack(Header* h) {
    const std::size_t payload = h->payload();
    if (payload > kHandBackLargest) {
        freeBlock(h);
        return;
    }
    Header*& head = handedBack_[payload / 16 - 1];
    h->pool = nullptr;
    h->nextQuarantined() = head;
    head = h;
    handBackBytes_ += h->total();
    ++handBackCount_;
    if (handBackBytes_ > arenaSize_ / 4) releaseHandedBack(h);
}

// A block cut from a larger one may have kept up to 16 bytes more than its
// request when the rest could not hold a block (as may a block shrunk in
// place): the list of that size is looked at second.
[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::takeHandedBack(
    std::size_t size) {
    const std::size_t want = roundRequest(size);
    for (std::size_t payload = want; payload <= want + 16 && payload <= kHandBackLargest;
         payload += 16) {
        Header*& head = handedBack_[payload / 16 - 1];
        Header* h = head;
        if (!h) continue;
        head = h->nextQuarantined();
        handBackBytes_ -= h->total();
        --handBackCount_;
        h->pool = this;
        unpoisonBytes(h->data(), size);
        return h->data();
    }
    return nullptr;
}

QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::releaseHandedBack(Header* keep) {
    for (Header*& head : handedBack_) {
        for (Header* h = std::exchange(head, nullptr); h;) {
            Header* next = h->nextQuarantined();
            if (h != keep) {
                h->pool = this;
                freeBlock(h);
            }
            h = next;
        }
    }
    handBackBytes_ = 0;
    handBackCount_ = 0;
    if (keep) {
        handedBack_[keep->payload() / 16 - 1] = keep;
        keep->nextQuarantined() = nullptr;
        handBackBytes_ = keep->total();
        handBackCount_ = 1;
    }
}

void MemoryAllocatorBase::setHandBack(bool on) {
    bool stopped = false;
    {
        PoolGuard guard(lock_);
        if (on) {
            while (releaseOldest()) {
            }
        } else if (handBackCount_ != 0) {
            releaseHandedBack(nullptr);
        }
        handingBack_ = on;
        keepsFreed_ = handingBack_ || quarantineLimit_ != 0;
        stopped = updateCaching();
    }
    if (stopped) releaseThreadCache();
}

bool MemoryAllocatorBase::handBackAsked() {
    static const bool asked = [] {
        const char* value = std::getenv("QEL_POOL_REUSE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return asked;
}

// With more than one thread: frees p under the lock, taken with one exchange
// when it is free, when p is a block of this pool in use, and says whether
// it was. Anything else is left alone and not reported: the callers say who
// refused it.
QEL_POOL_HOT QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::freeIfHeldShared(void* p) {
    if (!lock_.try_lock()) [[unlikely]]
        return freeIfHeldLocked(p);
    const bool held = holds(p);
    if (held) [[likely]]
        retire(headerOf(p));
    lock_.unlock();
    return held;
}

[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::freeIfHeldLocked(void* p) {
    std::lock_guard guard(lock_);
    if (!holds(p)) return false;
    retire(headerOf(p));
    return true;
}

// As allocate: with one thread a block of this pool is freed without a call
// and without saving registers; with more, a small block goes to the
// thread's cache, and the lock is taken out of line.
QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::free(void* p) {
    if (budgeted_) [[unlikely]] {
        freeBudgeted(p);
        return;
    }
    if (oneThread()) {
        if (holds(p)) [[likely]] {
            retire(headerOf(p));
            return;
        }
    } else if (caching_.load(std::memory_order_relaxed) && freeToCache(p)) [[likely]] {
        return;
    }
    freeShared(p);
}

[[gnu::noinline]] QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::freeShared(void* p) {
    if (!oneThread() && freeIfHeldShared(p)) [[likely]]
        return;
    if (!p) return;
    if (holdsRetired(p)) touch(p);  // freed twice: reported
    logForeign();
}

// The pool is found by where p lies, and the block checked under its lock
// once: ownerOf's look without the lock would be a second one.
QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::freeAnywhere(void* p) {
    MemoryAllocatorBase* pool = poolAround(p);
    if (!pool) {
        // A heap-served block the program already freed is in no set: the
        // sanitizer reports the touch of its first byte.
        if (kServeFromHeap && kAddressSanitizer && p) touch(p);
        return false;
    }
    if (pool->budgeted_) [[unlikely]] {
        if (pool->freeBudgetedFound(p)) return true;
    } else if (oneThread()) [[likely]] {
        if (pool->holds(p)) [[likely]] {
            pool->retire(headerOf(p));
            return true;
        }
    } else if ((pool->caching_.load(std::memory_order_relaxed) && pool->freeToCache(p)) ||
               pool->freeIfHeldShared(p)) [[likely]] {
        return true;
    }
    if (pool->holdsRetired(p)) touch(p);  // freed and quarantined: reported
    return false;
}

// Exactly the bytes asked for after the header, and a budget check.
QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::heapAllocate(std::size_t size) {
    const std::size_t charged = roundRequest(size) + kHeaderSize;
    if (charged > arenaSize_ - heapBytes_) return nullptr;
    void* raw = ::operator new (kHeaderSize + size, std::align_val_t{16}, std::nothrow);
    if (!raw) return nullptr;
    Header* h = static_cast<Header*>(raw);
    h->prevTotal = 0;
    h->setUsed(size);
    h->pool = this;
    try {
        heapSet_->blocks.insert(h->data());
    } catch (...) {
        ::operator delete (raw, std::align_val_t{16});
        return nullptr;
    }
    ++heapBlocks_;
    heapBytes_ += charged;
    return h->data();
}

QEL_NO_SANITIZE_ADDRESS void MemoryAllocatorBase::heapFree(Header* h) {
    heapSet_->blocks.erase(h->data());
    --heapBlocks_;
    heapBytes_ -= roundRequest(h->payload()) + kHeaderSize;
    h->sizeAndFlag = 0;  // no longer in use: a second free is refused
    ::operator delete (h, std::align_val_t{16});
}

// Sets `exhausted` when a request could not be met, even where the block
// stays usable (a shrink that had to move).
QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::reallocateHeld(std::size_t size, void* p,
                                                                  bool& exhausted) {
    if (size > kMaxRequest) {
        exhausted = true;
        return nullptr;
    }
    Header* h = headerOf(p);
    if (kServeFromHeap) {
        // Always moved, so a stale pointer to the old block is caught.
        void* moved = heapAllocate(size);
        if (!moved) {
            exhausted = true;
            return size <= h->payload() ? p : nullptr;  // a shrink never fails
        }
        std::memcpy(moved, p, std::min(size, h->payload()));
        heapFree(h);
        return moved;
    }
    const std::size_t want = roundRequest(size);
    const std::size_t have = h->payload();
    if (want <= have) {
        splitTail(h, want);
        exposeExactly(p, have, size);
        return p;
    }
    if (Header* next = nextPhysical(h); next && !next->inUse() && have + next->total() >= want) {
        unlinkFree(next);
        h->setUsed(have + next->total());
        if (Header* after = nextPhysical(h))
            after->prevTotal = static_cast<std::uint32_t>(h->total());
        const std::size_t grown = h->payload();
        splitTail(h, want);
        exposeExactly(p, grown, size);
        return p;
    }
    void* moved = allocateHeld(size);
    if (!moved) {
        exhausted = true;
        return nullptr;
    }
    unpoisonBytes(p, have);  // the rounding after what was asked for goes along
    std::memcpy(moved, p, have);
    retire(h);
    return moved;
}

QEL_NO_SANITIZE_ADDRESS void* MemoryAllocatorBase::reallocate(std::size_t size, void* p) {
    if (!p) return allocate(size);
    void* result = nullptr;
    bool exhausted = false;
    {
        PoolGuard guard(lock_);
        if (!holds(p)) {
            guard.release();
            if (holdsRetired(p)) touch(p);  // resized after its free: reported
            logForeign();
            return nullptr;
        }
        if (budgeted_) {
            // Growing past the budget is refused; a shrink never is.
            const std::size_t before = chargeOf(p);
            const std::size_t limit = heldLimit();
            const std::size_t after = roundRequest(size) + kHeaderSize;
            if (size <= kMaxRequest && after > before && heldBytes_ - before + after > limit) {
                exhausted = true;
            } else {
                result = reallocateHeld(size, p, exhausted);
                if (result) heldBytes_ = heldBytes_ - before + chargeOf(result);
            }
        } else {
            result = reallocateHeld(size, p, exhausted);
        }
        if (!exhausted || !noteExhaustion()) return result;
    }
    logExhaustion(size);
    return result;
}

QEL_NO_SANITIZE_ADDRESS MemoryAllocatorBase::Stats MemoryAllocatorBase::stats() const {
    std::lock_guard guard(lock_);
    Stats st;
    if (kServeFromHeap) {
        st.usedBlocks = heapBlocks_;
        st.usedBytes = heapBytes_;
        st.freeBytes = st.largestFree = arenaSize_ - heapBytes_;
        st.freeBlocks = st.freeBytes > 0 ? 1 : 0;
        return st;
    }
    if (!arena_) return st;
    for (Header* h = reinterpret_cast<Header*>(arena_); h; h = nextPhysical(h)) {
        switch (h->state()) {
            case Header::State::Quarantined:
                ++st.quarantinedBlocks;
                st.quarantinedBytes += h->payload();
                break;
            case Header::State::Cached:
                ++st.cachedBlocks;
                st.cachedBytes += h->payload();
                break;
            case Header::State::Used:
                ++st.usedBlocks;
                st.usedBytes += h->payload();
                break;
            case Header::State::Free:
                ++st.freeBlocks;
                st.freeBytes += h->payload();
                if (h->payload() > st.largestFree) st.largestFree = h->payload();
                break;
        }
    }
    return st;
}

QEL_NO_SANITIZE_ADDRESS bool MemoryAllocatorBase::checkConsistency() const {
    std::lock_guard guard(lock_);
    if (kServeFromHeap)  // the heap keeps the blocks
        return heapBytes_ <= arenaSize_ && (!budgeted_ || heldBytes_ == heapBytes_) &&
               (!heapSet_ || heapSet_->blocks.size() == heapBlocks_);
    if (!arena_) return firstLevel_ == 0;
    std::size_t covered = 0, freeInArena = 0, retired = 0, retiredBytes = 0, blocks = 0;
    std::size_t held = 0;
    std::uint32_t prevTotal = 0;
    bool prevFree = false;
    for (Header* h = reinterpret_cast<Header*>(arena_); h; h = nextPhysical(h)) {
        if (h->prevTotal != prevTotal) return false;
        if (h->payload() % 16 != 0 || h->payload() < kMinPayload) return false;
        // The pool's word read once (see Header::state).
        const MemoryAllocatorBase* owner = h->owner();
        if (!h->inUse()) {
            if (prevFree) return false;  // neighbours must have merged
            ++freeInArena;
        } else if (owner == nullptr) {
            ++retired;
            retiredBytes += h->total();
        } else if ((reinterpret_cast<std::uintptr_t>(owner) & 1u) != 0) {
            if (cacheSlot_ < 0 || h->payload() > kCachedLargest) return false;
        } else if (owner != this) {
            return false;
        } else {
            held += h->total();
        }
        if (marksStart(h->data()) != h->inUse()) return false;
        prevFree = !h->inUse();
        prevTotal = static_cast<std::uint32_t>(h->total());
        covered += h->total();
        ++blocks;
    }
    if (covered != arenaSize_) return false;
    // A budgeted pool's count is the blocks in use (no thread caches them).
    if (budgeted_ && held != heldBytes_) return false;
    // No start is marked where no block starts.
    std::size_t marked = 0;
    for (std::size_t w = 0; w < (arenaSize_ / 16 + 63) / 64; ++w)
        marked += static_cast<std::size_t>(std::popcount(starts_[w]));
    if (marked + freeInArena != blocks) return false;
    std::size_t listed = 0;
    for (int i = 0; i < kListCount; ++i) {
        const bool bit = (secondLevel_[i / kSecondLevels] >> (i % kSecondLevels)) & 1u;
        if (bit != (heads_[i] != nullptr)) return false;
        Header* prev = nullptr;
        for (Header* h = heads_[i]; h; h = h->nextFree) {
            if (h->inUse() || freeListOf(h->payload()) != i || h->prevFree() != prev) return false;
            prev = h;
            ++listed;
        }
    }
    for (int f = 0; f < kFirstLevels; ++f) {
        if (((firstLevel_ >> f) & 1u) != (secondLevel_[f] != 0)) return false;
    }
    // The lists of the hand-back mode and the quarantine, oldest first,
    // together list every retired block once.
    std::size_t waiting = 0, waitingBytes = 0;
    for (int i = 0; i < kHandBackLists; ++i) {
        for (Header* h = handedBack_[i]; h && waiting <= retired; h = h->nextQuarantined()) {
            if (!h->retired() || h->payload() != 16 * std::size_t(i + 1)) return false;
            ++waiting;
            waitingBytes += h->total();
        }
    }
    if (waiting > retired || waiting != handBackCount_ || waitingBytes != handBackBytes_)
        return false;
    retired -= waiting;
    retiredBytes -= waitingBytes;
    std::size_t queued = 0;
    Header* last = nullptr;
    for (Header* h = quarantineHead_; h && queued <= retired; h = h->nextQuarantined()) {
        if (!h->retired()) return false;
        ++queued;
        last = h;
    }
    if (queued != retired || last != quarantineTail_ || quarantineCount_ != retired ||
        quarantineBytes_ != retiredBytes)
        return false;
    // The calling thread's cache of the pool lists blocks of their list's
    // size, each once (other threads' lists are theirs alone to read).
    if (cacheSlot_ >= 0) {
        for (int i = 0; i < kCacheSizes; ++i) {
            const PoolCacheList& list = t_cache.lists[cacheSlot_][i];
            std::uint32_t count = 0;
            for (const Header* h = headOf<const Header>(list); h && count <= list.count;
                 h = h->nextCached()) {
                const std::byte* at = reinterpret_cast<const std::byte*>(h);
                if (at < arena_ || at >= arena_ + arenaSize_ || !h->cached() ||
                    h->payload() != 16 * std::size_t(i + 1))
                    return false;
                ++count;
            }
            if (count != list.count || count > list.limit) return false;
        }
    }
    return listed == freeInArena;
}

MemoryAllocatorBase* poolById(Pool pool) {
    switch (pool) {
        case Pool::SmallRecords:
            return &MemoryAllocator<Pool::SmallRecords>::instance();
        case Pool::General:
            return &MemoryAllocator<Pool::General>::instance();
        case Pool::Tasks:
            return &MemoryAllocator<Pool::Tasks>::instance();
        case Pool::Resources:
            return &MemoryAllocator<Pool::Resources>::instance();
        case Pool::Script:
            return &MemoryAllocator<Pool::Script>::instance();
        case Pool::RenderCommands:
            return &MemoryAllocator<Pool::RenderCommands>::instance();
        case Pool::System:
            return &MemoryAllocator<Pool::System>::instance();
        case Pool::World:
            return &MemoryAllocator<Pool::World>::instance();
    }
    return nullptr;
}

namespace {
// Each pool once poolAllocate has found it: the entry then reads one pointer
// where poolById would test each pool's guard on the way.
std::atomic<MemoryAllocatorBase*> g_poolOfIndex[kPoolCount] = {};
}  // namespace

void* poolAllocate(Pool pool, std::size_t size) noexcept {
    const int index = poolIndex(pool);
    if (index < 0 || index >= kPoolCount) [[unlikely]]
        return nullptr;
    MemoryAllocatorBase* p = g_poolOfIndex[index].load(std::memory_order_acquire);
    if (!p) [[unlikely]] {
        p = poolById(pool);
        if (!p) return nullptr;
        g_poolOfIndex[index].store(p, std::memory_order_release);
    }
    return p->allocate(size);
}

void poolFree(void* p) noexcept {
    if (!p) return;
    if (!MemoryAllocatorBase::freeAnywhere(p))
        logMessage("poolFree: no pool has a block in use at %p; ignored", p);
}

void* poolReallocate(void* p, std::size_t size) noexcept {
    if (!p) return nullptr;
    MemoryAllocatorBase* owner = MemoryAllocatorBase::ownerOf(p);
    if (!owner) logMessage("poolReallocate: no pool has a block in use at %p; ignored", p);
    return owner ? owner->reallocate(size, p) : nullptr;
}

}  // namespace qel

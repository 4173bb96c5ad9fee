// The thread caches of the process's pools: what a thread frees waits in
// its own lists for its next requests, counted apart from used and free
// blocks; blocks cross threads; a thread's end gives its cache back, also
// when its last frees come after that; a request the arena cannot meet
// takes the thread's own cache back; and a mode where freed blocks must
// wait turns the caches off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/address_sanitizer.h"
#include "engine/core/core.h"
#include "engine/core/memory_allocator.h"
#include "tests/engine/core/mailbox_churn.h"
#include "tests/engine/script/pool_hog.h"

namespace qel {
namespace {

// Lets a process's pool cache freed blocks while it lives: the sanitizer
// build's pools keep a quarantine, and its shuffled runs hand freed blocks
// back, either of which turns the caches off. The calling thread's own
// cache of the pool is given back first, so what the test counts is what
// its threads leave.
class CachingOn {
public:
    explicit CachingOn(MemoryAllocatorBase& pool)
        : pool_(pool), quarantine_(pool.quarantineLimit()), handBack_(pool.handsBackFreedBlocks()) {
        pool_.setHandBack(false);
        pool_.setQuarantineLimit(0);
        pool_.releaseThreadCache();
    }
    ~CachingOn() {
        pool_.releaseThreadCache();
        pool_.setQuarantineLimit(quarantine_);
        pool_.setHandBack(handBack_);
    }
    CachingOn(const CachingOn&) = delete;
    CachingOn& operator=(const CachingOn&) = delete;

private:
    MemoryAllocatorBase& pool_;
    std::size_t quarantine_;
    bool handBack_;
};

MemoryAllocatorBase& general() {
    return MemoryAllocator<Pool::General>::instance();
}

// Every byte of the arena is a header or a payload of exactly one block,
// whichever state each block is in.
bool statsCoverTheArena(const MemoryAllocatorBase::Stats& st, std::size_t arena) {
    const std::size_t blocks =
        st.usedBlocks + st.freeBlocks + st.quarantinedBlocks + st.cachedBlocks;
    return st.usedBytes + st.freeBytes + st.quarantinedBytes + st.cachedBytes +
               blocks * MemoryAllocatorBase::kHeaderSize ==
           arena;
}

TEST(PoolThreadCache, AThreadsFreedBlocksWaitApartForItsNextRequests) {
    auto& pool = general();
    const CachingOn caching(pool);
    const auto before = pool.stats();
    std::thread([&] {
        ASSERT_TRUE(pool.cachesFreedBlocks());
        std::vector<void*> blocks;
        for (int i = 0; i < 10; ++i) blocks.push_back(poolAllocate(Pool::General, 40));
        ASSERT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 0);
        EXPECT_EQ(pool.stats().usedBlocks, before.usedBlocks + 10);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i % 2) {
                pool.free(blocks[i]);
            } else {
                poolFree(blocks[i]);
            }
        }
        const auto st = pool.stats();
        EXPECT_EQ(st.usedBlocks, before.usedBlocks);
        EXPECT_GE(st.cachedBlocks, before.cachedBlocks + 10);
        EXPECT_TRUE(statsCoverTheArena(st, pool.arenaSize()));
        EXPECT_TRUE(pool.checkConsistency());
        if (kAddressSanitizer) {
            EXPECT_TRUE(isPoisoned(blocks[0]));
        } else {
            // A cached block is no block in use: a second free is refused
            // (the sanitizer reports it), and it has no owner.
            testing::internal::CaptureStderr();
            pool.free(blocks[0]);
            poolFree(blocks[1]);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("does not hold"), std::string::npos) << said;
            EXPECT_NE(said.find("no pool has a block in use"), std::string::npos) << said;
            EXPECT_EQ(MemoryAllocatorBase::ownerOf(blocks[0]), nullptr);
        }
        // Freed last, served first, to any request of its size.
        EXPECT_EQ(pool.allocate(33), blocks[9]);
        EXPECT_EQ(poolAllocate(Pool::General, 48), blocks[8]);
        EXPECT_EQ(MemoryAllocatorBase::ownerOf(blocks[8]), &pool);
        EXPECT_EQ(pool.stats().usedBlocks, before.usedBlocks + 2);
        poolFree(blocks[8]);
        poolFree(blocks[9]);
        // Larger blocks than a cache keeps go straight back.
        void* large = poolAllocate(Pool::General, MemoryAllocatorBase::kCachedLargest + 1);
        ASSERT_NE(large, nullptr);
        const auto cached = pool.stats().cachedBlocks;
        poolFree(large);
        EXPECT_EQ(pool.stats().cachedBlocks, cached);
    }).join();
    // The thread's end gave its cache back.
    const auto after = pool.stats();
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.cachedBlocks, before.cachedBlocks);
    EXPECT_TRUE(pool.checkConsistency());
}

// Threads hand blocks to each other through a mailbox (mailbox_churn.h) and
// end with blocks in their caches; meanwhile another thread keeps checking
// the pool and its statistics. No block is handed out twice, and once the
// threads have ended every block they freed is back in the pool.
TEST(PoolThreadCache, BlocksCrossingThreadsAndThreadsEndingKeepThePoolWhole) {
    auto& pool = general();
    const CachingOn caching(pool);
    const auto before = pool.stats();
    test::MailboxChurn churn({
        .allocate = [](std::size_t size) { return poolAllocate(Pool::General, size); },
        // Mostly sizes the caches keep, some they do not.
        .newSize = [](std::mt19937& rng) -> std::size_t {
            return 1 + rng() % (rng() % 8 ? 256 : 600);
        },
        .mailboxBound = 300,
        .resizeOneIn = 4,
        .largestResize = 300,
    });
    int checksFailed = 0, statsFailed = 0;
    churn.run({[&] {
        do {
            checksFailed += !pool.checkConsistency();
            statsFailed += !statsCoverTheArena(pool.stats(), pool.arenaSize());
            std::this_thread::yield();
        } while (churn.workersLeft() > 0);
    }});
    EXPECT_EQ(checksFailed, 0);
    EXPECT_EQ(statsFailed, 0);
    churn.freeTheRest();
    EXPECT_TRUE(churn.intact());
    pool.releaseThreadCache();
    const auto after = pool.stats();
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.usedBytes, before.usedBytes);
    EXPECT_EQ(after.cachedBlocks, before.cachedBlocks);
    EXPECT_TRUE(pool.checkConsistency());
}

// A thread-local made before the thread first used the pool is destroyed
// after the thread's cache was given back: what it frees then, and what it
// allocates, goes straight to the pool.
TEST(PoolThreadCache, FreesAfterAThreadsCacheIsGoneGoStraightToThePool) {
    struct Holder {
        void* block = nullptr;
        ~Holder() {
            poolFree(block);
            void* late = poolAllocate(Pool::General, 40);
            if (late) std::memset(late, 1, 40);
            poolFree(late);
        }
    };
    auto& pool = general();
    const CachingOn caching(pool);
    const auto before = pool.stats();
    std::thread([] {
        thread_local Holder holder;  // made first, destroyed last
        holder.block = poolAllocate(Pool::General, 40);
        for (int i = 0; i < 20; ++i) poolFree(poolAllocate(Pool::General, 16 * (i % 5 + 1)));
    }).join();
    const auto after = pool.stats();
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.cachedBlocks, before.cachedBlocks);
    EXPECT_TRUE(pool.checkConsistency());
}

// With the arena full, a request is met by the blocks the thread itself
// keeps in its cache, once they are back in the pool and merged.
TEST(PoolThreadCache, ARequestTheArenaCannotMeetTakesTheThreadsOwnCacheBack) {
    auto& pool = general();
    const CachingOn caching(pool);
    std::thread([&] {
        std::vector<char*> mine;
        for (int i = 0; i < 48; ++i)
            mine.push_back(static_cast<char*>(poolAllocate(Pool::General, 48)));
        ASSERT_EQ(std::count(mine.begin(), mine.end(), nullptr), 0);
        const test::PoolHog hog(Pool::General);
        // The longest row of neighbours among them, as one request.
        std::sort(mine.begin(), mine.end());
        std::size_t row = 1, longest = 1;
        for (std::size_t i = 1; i < mine.size(); ++i) {
            row = mine[i] == mine[i - 1] + 64 ? row + 1 : 1;
            longest = std::max(longest, row);
        }
        ASSERT_GE(longest, 2u);
        const std::size_t request = longest * 64 - MemoryAllocatorBase::kHeaderSize;
        for (char* p : mine) poolFree(p);
        ASSERT_LT(pool.stats().largestFree, request) << "only the cache can meet it";
        void* whole = poolAllocate(Pool::General, request);
        EXPECT_NE(whole, nullptr);
        poolFree(whole);
    }).join();
    EXPECT_TRUE(pool.checkConsistency());
}

// Handing freed blocks back (the sanitizer build's shuffled runs) turns the
// caches off: the thread that turns it on gives its cache back, and another
// thread's cached block is not served while the mode is on, so the next
// request of a freed block's size takes that block on every thread.
TEST(PoolThreadCache, HandingBackTurnsTheCachesOff) {
    auto& pool = general();
    const CachingOn caching(pool);
    std::promise<void> cachedOne, modeOn;
    std::thread other([&] {
        void* kept = poolAllocate(Pool::General, 48);
        poolFree(kept);  // into this thread's cache
        cachedOne.set_value();
        modeOn.get_future().wait();
        void* a = poolAllocate(Pool::General, 48);
        EXPECT_NE(a, kept);
        poolFree(a);
        EXPECT_EQ(poolAllocate(Pool::General, 48), a);
        poolFree(a);
    });
    cachedOne.get_future().wait();
    poolFree(poolAllocate(Pool::General, 80));  // into this thread's cache
    pool.setHandBack(true);
    EXPECT_FALSE(pool.cachesFreedBlocks());
    modeOn.set_value();
    other.join();
    void* b = poolAllocate(Pool::General, 80);
    void* c = poolAllocate(Pool::General, 80);
    poolFree(b);
    poolFree(c);
    EXPECT_EQ(poolAllocate(Pool::General, 80), c);
    EXPECT_EQ(poolAllocate(Pool::General, 80), b);
    poolFree(b);
    poolFree(c);
    pool.setHandBack(false);
    EXPECT_TRUE(pool.cachesFreedBlocks());
    EXPECT_TRUE(pool.checkConsistency());
}

}  // namespace
}  // namespace qel

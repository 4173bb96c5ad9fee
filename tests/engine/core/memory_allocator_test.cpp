#include "engine/core/memory_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/address_sanitizer.h"
#include "engine/core/core.h"
#include "engine/core/log.h"
#include "tests/engine/core/mailbox_churn.h"

namespace qel {
namespace {

struct TestPool : MemoryAllocatorBase {
    explicit TestPool(std::size_t arena, std::size_t quarantine = 0, std::size_t budget = 0)
        : MemoryAllocatorBase(arena, quarantine, budget) {}
    int getId() const override { return 42; }
};

std::byte* bytes(void* p) {
    return static_cast<std::byte*>(p);
}

// The word before a payload, read past the sanitizer's poison on headers.
QEL_NO_SANITIZE_ADDRESS void* wordBefore(void* p) {
    return *reinterpret_cast<void**>(bytes(p) - 8);
}

TEST(MemoryAllocator, FreshArenaIsOneFreeBlock) {
    TestPool pool(4096);
    auto st = pool.stats();
    EXPECT_EQ(st.freeBlocks, 1u);
    EXPECT_EQ(st.freeBytes, 4096u - 16);
    EXPECT_EQ(st.usedBlocks, 0u);
    EXPECT_TRUE(pool.checkConsistency());
}

TEST(MemoryAllocator, BlocksArePlacedInOrderAlignedAndKnowTheirPool) {
    TestPool pool(4096);
    void* a = pool.allocate(40);  // rounded to 48
    void* b = pool.allocate(1);   // rounded to 16
    void* c = pool.allocate(100);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(bytes(b), bytes(a) + 48 + 16);
    EXPECT_EQ(bytes(c), bytes(b) + 16 + 16);
    for (void* p : {a, b, c}) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(MemoryAllocatorBase::ownerOf(p), &pool);
        // The owning pool sits in the word just before the user pointer.
        EXPECT_EQ(wordBefore(p), &pool);
    }
    EXPECT_EQ(MemoryAllocatorBase::payloadSize(a), 48u);
    EXPECT_TRUE(pool.checkConsistency());
}

TEST(MemoryAllocator, ListIndexFollowsTheTwoLevelMapping) {
    struct Case {
        std::size_t size;
        int index;
    };
    const Case cases[] = {
        {1, 49},     {7, 55},        {8, 56},  {15, 63}, {16, 64}, {31, 79},
        {32, 80},    {33, 80},       {34, 81}, {63, 95}, {64, 96}, {1000, 9 * 16 + 15},
        {1024, 160}, {1 << 20, 320},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemoryAllocatorBase::listIndex(c.size), c.index) << "size " << c.size;
    }
}

TEST(MemoryAllocator, HolesBetweenLiveBlocksServeRequestsOfTheirOwnSize) {
    // Holes of one size between live blocks, then as many requests of that
    // size: each must land in a hole, not in the untouched rest of the arena.
    for (std::size_t size :
         {16u, 32u, 48u, 64u, 80u, 112u, 256u, 512u, 1008u, 1024u, 4096u, 5000u}) {
        TestPool pool(1 << 22);
        constexpr int kHoles = 200;
        std::vector<void*> holes, fences;
        for (int i = 0; i < kHoles; ++i) {
            holes.push_back(pool.allocate(size));
            fences.push_back(pool.allocate(16));
        }
        for (void* p : holes) pool.free(p);
        ASSERT_TRUE(pool.checkConsistency());
        std::sort(holes.begin(), holes.end());
        int reused = 0;
        for (int i = 0; i < kHoles; ++i) {
            void* p = pool.allocate(size);
            ASSERT_NE(p, nullptr);
            reused += std::binary_search(holes.begin(), holes.end(), p);
        }
        EXPECT_EQ(reused, kHoles) << "size " << size;
        EXPECT_TRUE(pool.checkConsistency());
    }
}

TEST(MemoryAllocator, ExactRequestsOfALoneBlockAndUnsplittableRemainders) {
    {
        // A 32-byte arena holds one block of payload 16: a request of exactly
        // that is served without splitting, and then nothing is left.
        TestPool pool(32);
        void* p = pool.allocate(16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemoryAllocatorBase::payloadSize(p), 16u);
        EXPECT_EQ(pool.allocate(1), nullptr);
        pool.free(p);
        EXPECT_EQ(pool.stats().freeBytes, 16u);
    }
    {
        // Payload 48: a request 16 bytes smaller leaves a remainder of no
        // payload, so the block is not split.
        TestPool pool(64);
        void* p = pool.allocate(32);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemoryAllocatorBase::payloadSize(p), 48u);
        EXPECT_EQ(pool.stats().freeBlocks, 0u);
    }
}

TEST(MemoryAllocator, FreeingThreeNeighboursInAnyOrderLeavesOneBlock) {
    std::array<int, 3> order{0, 1, 2};
    do {
        TestPool pool(4096);
        void* blocks[3];
        for (void*& b : blocks) b = pool.allocate(64);
        void* guard = pool.allocate(64);  // keeps the three apart from the arena's tail
        ASSERT_NE(guard, nullptr);
        for (int i : order) {
            pool.free(blocks[i]);
            ASSERT_TRUE(pool.checkConsistency());
        }
        auto st = pool.stats();
        EXPECT_EQ(st.freeBlocks, 2u) << order[0] << order[1] << order[2];
        // The merged block starts where the first one did and spans all three.
        void* merged = pool.allocate(3 * 64 + 2 * 16 - 16);
        EXPECT_EQ(merged, blocks[0]);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(MemoryAllocator, RequestLargerThanAnyFreeBlockFailsWhileSmallerOnesSucceed) {
    TestPool pool(1024);
    void* a = pool.allocate(400);
    ASSERT_NE(a, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pool.allocate(900), nullptr);
    EXPECT_EQ(pool.allocate(5000), nullptr);
    std::string report = testing::internal::GetCapturedStderr();
    // Exhaustion is reported, once.
    EXPECT_NE(report.find("memory pool 42 exhausted"), std::string::npos);
    EXPECT_EQ(report.find("exhausted"), report.rfind("exhausted"));
    EXPECT_NE(pool.allocate(200), nullptr);
    EXPECT_EQ(pool.allocate(std::size_t(1) << 40), nullptr);
    EXPECT_TRUE(pool.checkConsistency());
}

TEST(MemoryAllocator, ReallocateShrinksAndGrowsInPlaceOrMoves) {
    TestPool pool(4096);
    char* a = static_cast<char*>(pool.allocate(256));
    std::memset(a, 'x', 256);

    // Shrinking keeps the block and frees the tail, which merges onwards.
    EXPECT_EQ(pool.reallocate(64, a), a);
    EXPECT_EQ(MemoryAllocatorBase::payloadSize(a), 64u);
    EXPECT_EQ(pool.stats().freeBlocks, 1u);

    // Growing into the free successor keeps the pointer.
    EXPECT_EQ(pool.reallocate(512, a), a);
    EXPECT_EQ(MemoryAllocatorBase::payloadSize(a), 512u);
    EXPECT_EQ(a[63], 'x');

    // With the successor in use the block moves and its contents go along.
    void* blocker = pool.allocate(16);
    ASSERT_NE(blocker, nullptr);
    char* moved = static_cast<char*>(pool.reallocate(1024, a));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved[0], 'x');
    EXPECT_EQ(moved[63], 'x');

    // When moving fails the old block stays untouched.
    EXPECT_EQ(pool.reallocate(8000, moved), nullptr);
    EXPECT_EQ(moved[0], 'x');
    EXPECT_EQ(MemoryAllocatorBase::payloadSize(moved), 1024u);

    EXPECT_EQ(pool.reallocate(100, nullptr) != nullptr, true);
    EXPECT_TRUE(pool.checkConsistency());
}

TEST(MemoryAllocator, FreeOfForeignOrFreedBlockIsIgnored) {
    TestPool a(1024), b(1024);
    void* p = a.allocate(32);
    testing::internal::CaptureStderr();
    b.free(p);
    a.free(bytes(p) + 1);  // not the start of a block
    a.free(p);
    a.free(p);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("does not hold"), std::string::npos);
    EXPECT_TRUE(a.checkConsistency());
    EXPECT_TRUE(b.checkConsistency());
    EXPECT_EQ(a.stats().freeBlocks, 1u);
}

// A pointer is a block of a pool only inside its arena: one just past the
// end is refused even where the bytes before it read as a header in use of
// that pool, and a pool that could not have an arena holds nothing.
TEST(MemoryAllocator, PointersOutsideTheArenaAreNotItsBlocks) {
    TestPool pool(1024);
    auto* block = static_cast<std::byte*>(pool.allocate(1024 - 16));  // the whole arena
    ASSERT_TRUE(block);
    std::byte* end = block + 1024 - 16;
    const std::uint32_t sizeInUse = 16u | 0x80000000u;
    const std::uint32_t prevTotal = 1024 - 32;
    const MemoryAllocatorBase* owner = &pool;
    std::memcpy(end - 16, &sizeInUse, 4);
    std::memcpy(end - 12, &prevTotal, 4);
    std::memcpy(end - 8, &owner, sizeof owner);
    TestPool empty(8);  // too small for a block: no arena
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty.allocate(16), nullptr);
    pool.free(end);
    empty.free(block);
    const std::string err = testing::internal::GetCapturedStderr();
    std::size_t refused = 0;
    for (std::size_t at = err.find("does not hold"); at != std::string::npos;
         at = err.find("does not hold", at + 1))
        ++refused;
    EXPECT_EQ(refused, 2u);
    EXPECT_EQ(pool.stats().usedBlocks, 1u);
    EXPECT_TRUE(pool.checkConsistency());
    EXPECT_TRUE(empty.checkConsistency());
    pool.free(block);
    EXPECT_EQ(pool.stats().freeBlocks, 1u);
}

// Writes a header that reads as a block of `owner` in use, of 16 bytes, in
// the 16 bytes before `at`.
void forgeHeader(std::byte* at, const void* owner) {
    const std::uint32_t sizeInUse = 16u | 0x80000000u;
    const std::uint32_t prevTotal = 32;
    std::memcpy(at - 16, &sizeInUse, 4);
    std::memcpy(at - 12, &prevTotal, 4);
    std::memcpy(at - 8, &owner, sizeof owner);
}

std::size_t countOf(const std::string& text, const char* part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A member of a pooled object, or memory no pool served, is not a block,
// whatever the bytes before it hold: a free or resize of it is refused and
// changes nothing (in every build; it used to free a forged block, or follow
// a forged pool pointer).
TEST(MemoryAllocator, OnlyTheStartOfALiveBlockIsFreed) {
    TestPool pool(4096);
    MemoryAllocatorBase& general = MemoryAllocator<Pool::General>::instance();
    auto* own = static_cast<std::byte*>(pool.allocate(96));
    auto* shared = static_cast<std::byte*>(general.allocate(96));
    ASSERT_TRUE(own && shared);
    std::memset(own, 0x11, 96);
    std::memset(shared, 0x22, 96);
    forgeHeader(own + 48, &pool);
    forgeHeader(shared + 48, &general);
    // Memory of the C library, with a header naming a pool and one naming
    // no pool at all.
    auto* foreign = static_cast<std::byte*>(std::aligned_alloc(16, 128));
    ASSERT_TRUE(foreign);
    forgeHeader(foreign + 32, &general);
    forgeHeader(foreign + 96, reinterpret_cast<void*>(std::uintptr_t{0x40}));
    const std::size_t poolUsed = pool.stats().usedBlocks;
    const std::size_t generalUsed = general.stats().usedBlocks;

    testing::internal::CaptureStderr();
    pool.free(own + 48);
    general.free(shared + 48);
    for (std::byte* p : {own + 48, own + 16, shared + 48, foreign + 32, foreign + 96}) {
        poolFree(p);
        EXPECT_EQ(poolReallocate(p, 512), nullptr);
    }
    EXPECT_EQ(MemoryAllocatorBase::ownerOf(own + 48), nullptr);
    EXPECT_EQ(MemoryAllocatorBase::ownerOf(foreign + 96), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "does not hold"), 2u) << err;
    EXPECT_EQ(countOf(err, "no pool has a block in use"), 10u) << err;

    EXPECT_EQ(pool.stats().usedBlocks, poolUsed);
    EXPECT_EQ(general.stats().usedBlocks, generalUsed);
    EXPECT_TRUE(pool.checkConsistency());
    EXPECT_TRUE(general.checkConsistency());
    EXPECT_EQ(own[95], std::byte{0x11});
    EXPECT_EQ(shared[95], std::byte{0x22});
    // The blocks themselves are still theirs to free.
    EXPECT_EQ(MemoryAllocatorBase::ownerOf(own), &pool);
    EXPECT_EQ(MemoryAllocatorBase::ownerOf(shared), &general);
    poolFree(own);
    poolFree(shared);
    EXPECT_EQ(pool.stats().usedBlocks, poolUsed - 1);
    EXPECT_TRUE(pool.checkConsistency());
    std::free(foreign);
}

// A block freed into its free left neighbour leaves its old header inside
// that neighbour's payload; freeing or resizing it again must not act on it.
TEST(MemoryAllocator, BlockMergedIntoItsLeftNeighbourIsNotFreedTwice) {
    TestPool pool(1024);
    void* left = pool.allocate(64);
    void* p = pool.allocate(64);
    void* right = pool.allocate(64);
    ASSERT_TRUE(left && p && right);
    pool.free(left);
    pool.free(p);  // merges into `left`
    ASSERT_TRUE(pool.checkConsistency());
    testing::internal::CaptureStderr();
    pool.free(p);
    EXPECT_EQ(pool.reallocate(200, p), nullptr);
    poolFree(p);
    EXPECT_EQ(poolReallocate(p, 200), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("does not hold"), std::string::npos);
    EXPECT_TRUE(pool.checkConsistency());
    auto st = pool.stats();
    EXPECT_EQ(st.freeBlocks, 2u);
    EXPECT_EQ(st.usedBlocks, 1u);
}

// The pool's messages are written after it lets go of its arena: a log sink
// that itself allocates from the same pool finds it whole.
TEST(MemoryAllocator, MessagesAreWrittenOutsideThePoolsWork) {
    static TestPool* pool = nullptr;
    static int served = 0;
    TestPool own(256);
    pool = &own;
    served = 0;
    const LogSink old = setLogSink([](const char*) {
        if (void* p = pool->allocate(16)) {
            ++served;
            pool->free(p);
        }
        if (!pool->checkConsistency()) served = -1000;
    });
    void* big = own.allocate(160);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(own.allocate(100), nullptr);          // exhausted: reported once
    EXPECT_EQ(own.reallocate(1000, big), nullptr);  // cannot grow: the block stays
    TestPool other(256);
    other.free(big);  // not its block
    setLogSink(old);
    EXPECT_EQ(served, 2);
    EXPECT_EQ(MemoryAllocatorBase::payloadSize(big), 160u);
    EXPECT_TRUE(own.checkConsistency());
    pool = nullptr;  // `own` goes with this frame
}

// Random churn: after every operation the arena's invariants hold and every
// live block still has its own contents. Replay one seed by its number.
TEST(MemoryAllocator, RandomChurnKeepsInvariantsAndContents) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // A third of the seeds churn with a quarantine, a third handing
        // freed blocks back; both also fill up and empty when the arena runs
        // short. Every other seed keeps a budget of a little over a third
        // of the arena, and opens and closes a second one as it goes.
        const std::size_t budget = seed % 2 == 0 ? 24 * 1024 : 0;
        TestPool pool(64 * 1024, seed % 3 == 1 ? 16 * 1024 : 0, budget);
        pool.setHandBack(seed % 3 == 2);
        bool second = false;
        std::mt19937 rng(seed);
        struct Live {
            unsigned char* p;
            std::size_t size;
            unsigned char tag;
        };
        std::vector<Live> live;
        auto fill = [](Live& l) { std::memset(l.p, l.tag, l.size); };
        auto intact = [](const Live& l) {
            return std::all_of(l.p, l.p + l.size, [&](unsigned char c) { return c == l.tag; });
        };
        for (int step = 0; step < 2000; ++step) {
            const int op = rng() % 3;
            if (budget != 0 && rng() % 50 == 0) {
                second ? pool.closeSecondBudget() : pool.openSecondBudget();
                second = !second;
            }
            if (op == 0 || live.empty()) {
                Live l{nullptr, 1 + rng() % 700, static_cast<unsigned char>(rng())};
                l.p = static_cast<unsigned char*>(pool.allocate(l.size));
                if (l.p) {
                    fill(l);
                    live.push_back(l);
                    if (budget != 0) {
                        ASSERT_LE(pool.heldBytes(), second ? 2 * budget : budget);
                    }
                }
            } else if (op == 1) {
                std::size_t i = rng() % live.size();
                ASSERT_TRUE(intact(live[i]));
                pool.free(live[i].p);
                live.erase(live.begin() + i);
            } else {
                Live& l = live[rng() % live.size()];
                std::size_t size = 1 + rng() % 1500;
                auto* p = static_cast<unsigned char*>(pool.reallocate(size, l.p));
                if (p) {
                    l.p = p;
                    l.size = std::min(l.size, size);
                    ASSERT_TRUE(intact(l));
                    l.size = size;
                    fill(l);
                } else {
                    ASSERT_TRUE(intact(l));
                }
            }
            ASSERT_TRUE(pool.checkConsistency()) << "step " << step;
        }
        for (const Live& l : live) pool.free(l.p);
        EXPECT_EQ(pool.stats().usedBlocks, 0u);
        EXPECT_EQ(pool.heldBytes(), 0u);
        pool.releaseQuarantine();
        EXPECT_EQ(pool.stats().freeBlocks, 1u);
        EXPECT_TRUE(pool.checkConsistency());
    }
}

// A budget below the arena bounds what the program holds, whatever room the
// arena has: a request past it is refused, and a grow of a block, while a
// shrink never is; freed blocks count nothing at once, also those the
// quarantine keeps. A second budget open serves up to two (never past the
// arena); once closed, nothing more is served until what is held is back
// under one. A pool made without a budget counts nothing.
TEST(MemoryAllocator, ABudgetBoundsWhatIsHeldAndASecondOneDoublesIt) {
    constexpr std::size_t kBlock = 1024;  // a request of 1008 with its header
    TestPool pool(64 * 1024, 4 * 1024, 16 * 1024);
    EXPECT_EQ(pool.budget(), 16u * 1024);
    std::vector<void*> held;
    const auto fill = [&] {
        while (void* p = pool.allocate(kBlock - 16)) held.push_back(p);
    };
    fill();
    EXPECT_EQ(held.size(), 16u);
    EXPECT_EQ(pool.heldBytes(), 16 * kBlock);
    EXPECT_GT(pool.stats().largestFree, 40 * kBlock) << "refused with room in the arena";
    EXPECT_EQ(pool.allocate(1), nullptr);
    EXPECT_EQ(pool.reallocate(kBlock, held.back()), nullptr) << "a grow past the budget";
    void* shrunk = pool.reallocate(kBlock / 2 - 16, held.back());
    ASSERT_EQ(shrunk, held.back()) << "a shrink in place";
    EXPECT_EQ(pool.heldBytes(), 15 * kBlock + kBlock / 2);
    void* half = pool.allocate(kBlock / 2 - 16);  // what the shrink gave back
    EXPECT_NE(half, nullptr);

    pool.openSecondBudget();
    fill();
    EXPECT_EQ(pool.heldBytes(), 32 * kBlock);
    pool.closeSecondBudget();
    for (int i = 0; i < 16; ++i) {
        pool.free(held.back());
        held.pop_back();
        EXPECT_EQ(pool.allocate(1), nullptr) << "still over one budget";
    }
    // At the budget: the shrunk block's free makes room for as much.
    pool.free(held.back());
    held.pop_back();
    EXPECT_EQ(pool.stats().quarantinedBlocks, 4u);
    EXPECT_EQ(pool.heldBytes(), 15 * kBlock + kBlock / 2);
    void* again = pool.allocate(kBlock / 2 - 16);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(pool.allocate(1), nullptr);
    EXPECT_TRUE(pool.checkConsistency());
    for (void* p : held) pool.free(p);
    pool.free(again);
    pool.free(half);
    EXPECT_EQ(pool.heldBytes(), 0u);

    // Two budgets past the arena: the arena bounds them. A budget set is
    // at most half the arena.
    TestPool small(8 * 1024, 0, 6 * 1024);
    EXPECT_EQ(small.budget(), 6u * 1024);
    small.openSecondBudget();
    void* most = small.allocate(8 * 1024 - 16);
    EXPECT_NE(most, nullptr);
    small.free(most);
    EXPECT_TRUE(small.setBudget(1u << 20));
    EXPECT_EQ(small.budget(), 4u * 1024);

    TestPool plain(8 * 1024);
    EXPECT_FALSE(plain.setBudget(1024));
    EXPECT_EQ(plain.budget(), 8u * 1024);
    void* p = plain.allocate(100);
    EXPECT_EQ(plain.heldBytes(), 0u);
    plain.free(p);
}

// In the hand-back mode the next request of a freed block's size gets that
// block, the one freed last first, whichever of its neighbours are free and
// whatever larger holes wait in the free lists; it stays poisoned until then.
TEST(MemoryAllocator, HandBackServesTheBlockFreedLastOfItsSize) {
    TestPool pool(64 * 1024, 16 * 1024);  // a quarantine, unused while handing back
    pool.setHandBack(true);
    void* hole = pool.allocate(200);  // large enough for every request below
    void* a = pool.allocate(48);
    void* b = pool.allocate(48);  // freed after a, its left neighbour
    void* c = pool.allocate(96);
    void* d = pool.allocate(48);  // the free rest of the arena on its right
    ASSERT_TRUE(hole && a && b && c && d);
    for (void* p : {hole, a, b, c, d}) pool.free(p);
    EXPECT_EQ(pool.stats().quarantinedBlocks, 5u);
    EXPECT_TRUE(pool.checkConsistency());
    if (kAddressSanitizer) {
        EXPECT_TRUE(isPoisoned(d));
    }
    if (!kAddressSanitizer) {  // a second free: refused (the sanitizer reports it)
        testing::internal::CaptureStderr();
        pool.free(d);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("does not hold"), std::string::npos);
    }
    const struct {
        std::size_t size;
        void* expected;
    } requests[] = {{48, d}, {40, b}, {96, c}, {33, a}, {200, hole}};
    for (const auto& r : requests) {
        SCOPED_TRACE(r.size);
        void* p = pool.allocate(r.size);
        EXPECT_EQ(p, r.expected);
        if (kAddressSanitizer && p) {
            EXPECT_FALSE(isPoisoned(bytes(p) + r.size - 1));
        }
    }
    EXPECT_EQ(pool.stats().quarantinedBlocks, 0u);
    EXPECT_TRUE(pool.checkConsistency());

    // A block that kept 16 bytes more than its request (the rest could not
    // hold a block) comes back for that request too.
    pool.setHandBack(false);
    pool.free(c);  // a 96-byte hole between blocks in use
    pool.setHandBack(true);
    void* e = pool.allocate(80);
    ASSERT_EQ(e, c);
    pool.free(e);
    EXPECT_EQ(pool.allocate(80), e);
    pool.free(e);

    // Turning the mode off frees what waits.
    for (void* p : {hole, a, b, d}) pool.free(p);
    pool.setHandBack(false);
    EXPECT_EQ(pool.stats().quarantinedBlocks, 0u);
    EXPECT_EQ(pool.stats().freeBlocks, 1u);
    EXPECT_TRUE(pool.checkConsistency());
}

// The blocks waiting to be handed back are bounded by a quarter of the
// arena, the one freed last always kept; a request the arena cannot
// otherwise meet frees them all.
TEST(MemoryAllocator, HandBackIsBoundedAndGivesWayToALargeRequest) {
    TestPool pool(64 * 1024);
    pool.setHandBack(true);
    std::vector<void*> blocks;
    while (void* p = pool.allocate(1000)) blocks.push_back(p);
    ASSERT_GT(blocks.size(), 40u);
    for (void* p : blocks) {
        pool.free(p);
        ASSERT_LE(pool.stats().quarantinedBytes, pool.arenaSize() / 4);
        ASSERT_TRUE(pool.checkConsistency());
    }
    EXPECT_GT(pool.stats().quarantinedBlocks, 0u);
    void* last = pool.allocate(1000);
    EXPECT_EQ(last, blocks.back());
    pool.free(last);
    void* all = pool.allocate(pool.arenaSize() - MemoryAllocatorBase::kHeaderSize);
    EXPECT_NE(all, nullptr);
    pool.free(all);
    pool.releaseQuarantine();
    EXPECT_EQ(pool.stats().freeBlocks, 1u);
    EXPECT_TRUE(pool.checkConsistency());
}

// A freed block waits in the quarantine, oldest out first, before a later
// request may take its place; a request the arena cannot otherwise meet
// empties the quarantine.
TEST(MemoryAllocator, FreedBlocksWaitInTheQuarantineFirstInFirstOut) {
    TestPool pool(4096, 3 * (64 + 16));
    void* blocks[4];
    for (void*& b : blocks) b = pool.allocate(64);
    void* fence = pool.allocate(16);
    ASSERT_NE(fence, nullptr);
    for (int i = 0; i < 3; ++i) pool.free(blocks[i]);
    auto st = pool.stats();
    EXPECT_EQ(st.usedBlocks, 2u);
    EXPECT_EQ(st.quarantinedBlocks, 3u);
    EXPECT_EQ(st.quarantinedBytes, 3u * 64);
    EXPECT_TRUE(pool.checkConsistency());
    // Not served again while quarantined.
    void* fresh = pool.allocate(64);
    for (void* b : blocks) EXPECT_NE(fresh, b);
    pool.free(fresh);  // over the limit: the oldest (blocks[0]) is freed
    EXPECT_EQ(pool.stats().quarantinedBlocks, 3u);
    EXPECT_EQ(pool.allocate(64), blocks[0]);
    EXPECT_TRUE(pool.checkConsistency());

    // Freeing something that waits in the quarantine changes nothing.
    if (!kAddressSanitizer) {  // under the sanitizer it is reported instead
        testing::internal::CaptureStderr();
        pool.free(blocks[1]);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("does not hold"), std::string::npos);
    }

    // A request larger than any free block empties the quarantine first.
    TestPool small(1024, 1024);
    void* a = small.allocate(400);
    void* b = small.allocate(400);
    ASSERT_TRUE(a && b);
    small.free(a);
    small.free(b);
    EXPECT_EQ(small.stats().quarantinedBlocks, 2u);
    EXPECT_EQ(small.allocate(900), a);
    EXPECT_EQ(small.stats().quarantinedBlocks, 0u);
    EXPECT_TRUE(small.checkConsistency());
}

// Under AddressSanitizer a pool's headers, free blocks and the rounding after
// each payload are poisoned and exactly the bytes asked for are open, through
// allocation, shrinking, growing in place, moving and freeing.
TEST(MemoryAllocator, OnlyTheBytesAskedForAreOpenToTheSanitizer) {
    if (!kAddressSanitizer) GTEST_SKIP() << "built without AddressSanitizer";
    TestPool pool(4096);
    auto open = [](void* p, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (isPoisoned(bytes(p) + i)) return false;
        return true;
    };
    auto closed = [](void* p, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (!isPoisoned(bytes(p) + i)) return false;
        return true;
    };
    char* a = static_cast<char*>(pool.allocate(20));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(open(a, 0, 20));
    EXPECT_TRUE(closed(a, 20, 32));         // the rounding
    EXPECT_TRUE(closed(a, -16, 0));         // the header
    EXPECT_TRUE(closed(a, 32, 200));        // the next header and the free rest
    EXPECT_EQ(pool.reallocate(100, a), a);  // grown in place
    EXPECT_TRUE(open(a, 0, 100));
    EXPECT_TRUE(closed(a, 100, 200));
    EXPECT_EQ(pool.reallocate(40, a), a);  // shrunk: the tail is a free block
    EXPECT_TRUE(open(a, 0, 40));
    EXPECT_TRUE(closed(a, 40, 200));
    void* blocker = pool.allocate(16);
    char* moved = static_cast<char*>(pool.reallocate(300, a));
    ASSERT_NE(moved, a);
    EXPECT_TRUE(open(moved, 0, 300));
    EXPECT_TRUE(closed(a, -16, 48));  // the old block
    pool.free(moved);
    pool.free(blocker);
    EXPECT_TRUE(closed(moved, -16, 300));
    EXPECT_TRUE(pool.checkConsistency());
}

struct Counted : Core {
    QEL_POOLED(Pool::General);
    int value = 7;
};

// What the sanitizer build reports about pooled objects: a read of a
// deleted one (it waits in the quarantine, not yet reused), a write past
// the bytes asked for, and a second free.
TEST(MemoryAllocatorDeathTest, StaleAndStrayUsesOfPooledObjectsAreReported) {
    if (!kAddressSanitizer) GTEST_SKIP() << "built without AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        void (*use)();
    } cases[] = {
        {"read after delete",
         [] {
             // Whatever mode the process's pools run in, c waits in the quarantine.
             MemoryAllocator<Pool::General>::instance().setHandBack(false);
             Counted* c = new Counted;
             delete c;
             for (int i = 0; i < 100; ++i) delete new Counted;  // no reuse of c's block
             std::printf("%d\n", static_cast<volatile Counted*>(c)->value);
         }},
        {"write past the end",
         [] {
             char* p = static_cast<char*>(poolAllocate(Pool::General, 20));
             static_cast<volatile char*>(p)[20] = 1;
         }},
        {"second free",
         [] {
             void* p = poolAllocate(Pool::General, 32);
             poolFree(p);
             poolFree(p);
         }},
        // Without a quarantine a thread keeps what it frees in its cache,
        // poisoned all the same.
        {"read after delete into a thread's cache",
         [] {
             MemoryAllocator<Pool::General>::instance().setHandBack(false);
             MemoryAllocator<Pool::General>::instance().setQuarantineLimit(0);
             std::thread([] {
                 Counted* c = new Counted;
                 delete c;
                 std::printf("%d\n", static_cast<volatile Counted*>(c)->value);
             }).join();
         }},
        {"second free into a thread's cache",
         [] {
             MemoryAllocator<Pool::General>::instance().setHandBack(false);
             MemoryAllocator<Pool::General>::instance().setQuarantineLimit(0);
             std::thread([] {
                 void* p = poolAllocate(Pool::General, 32);
                 poolFree(p);
                 poolFree(p);
             }).join();
         }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(c.use(), "AddressSanitizer: use-after-poison") << c.name;
    }
}

// QEL_POOL_REUSE=1 in the environment puts the process's pools, as they
// start, in the hand-back mode: a deleted object's block is the next one's.
TEST(MemoryAllocatorDeathTest, TheEnvironmentAsksThePoolsToHandFreedBlocksBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, its pools new
    const char* was = std::getenv("QEL_POOL_REUSE");
    const std::string old = was ? was : "";
    setenv("QEL_POOL_REUSE", "1", 1);
    // Also once the process runs threads, whose caches stay off.
    EXPECT_EXIT(
        {
            bool all = true;
            for (int n = 0; n < kPoolCount; ++n)
                all = all && poolById(static_cast<Pool>(n))->handsBackFreedBlocks();
            const auto takesTheDeletedBlock = [] {
                Counted* c = new Counted;
                const void* deleted = c;
                delete c;
                Counted* next = new Counted;
                const bool same = next == deleted;
                delete next;
                return same;
            };
            const bool same = takesTheDeletedBlock();
            bool threaded = false;
            std::thread([&] { threaded = takesTheDeletedBlock(); }).join();
            const bool afterThreads = takesTheDeletedBlock();
            std::fprintf(stderr, "all pools %d, same block %d %d %d\n", all, same, threaded,
                         afterThreads);
            std::exit(all && same && threaded && afterThreads ? 0 : 1);
        },
        testing::ExitedWithCode(0), "all pools 1, same block 1 1 1");
    if (was) {
        setenv("QEL_POOL_REUSE", old.c_str(), 1);
    } else {
        unsetenv("QEL_POOL_REUSE");
    }
}

// Several threads share one pool, as the game, loader, sound and socket
// threads do: no block is handed out twice and the arena stays whole.
TEST(MemoryAllocator, ThreadsSharingAPoolKeepTheirBlocks) {
    TestPool pool(256 * 1024);
    std::atomic<bool> ok{true};
    auto worker = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<std::pair<unsigned char*, std::size_t>> live;
        const auto tag = static_cast<unsigned char>(seed);
        auto intact = [&](const std::pair<unsigned char*, std::size_t>& b) {
            return std::all_of(b.first, b.first + b.second,
                               [&](unsigned char c) { return c == tag; });
        };
        for (int step = 0; step < 3000; ++step) {
            if (live.empty() || rng() % 3 != 0) {
                std::size_t size = 1 + rng() % 300;
                auto* p = static_cast<unsigned char*>(pool.allocate(size));
                if (!p) continue;
                std::memset(p, tag, size);
                live.emplace_back(p, size);
            }
            if (live.size() > 40 || rng() % 2 == 0) {
                std::size_t i = rng() % live.size();
                if (!intact(live[i])) ok = false;
                if (rng() % 2) {
                    std::size_t size = 1 + rng() % 600;
                    auto* p = static_cast<unsigned char*>(pool.reallocate(size, live[i].first));
                    if (p) {
                        std::memset(p, tag, size);
                        live[i] = {p, size};
                    }
                } else {
                    pool.free(live[i].first);
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
        for (auto& b : live) {
            if (!intact(b)) ok = false;
            pool.free(b.first);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t <= 4; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(pool.checkConsistency());
    EXPECT_EQ(pool.stats().freeBlocks, 1u);
}

// Threads hand blocks to each other through a mailbox (mailbox_churn.h): each
// frees or resizes what another thread allocated. Meanwhile one more thread
// keeps checking the pool's invariants (they hold whenever the lock is
// free), and another keeps freeing members of blocks that are alive, which
// must be refused each time and change nothing. With and without a
// quarantine (the sanitizer builds' pools keep one), and handing freed
// blocks back.
TEST(MemoryAllocator, ThreadsFreeingEachOthersBlocksKeepThePoolWhole) {
    static std::atomic<int> refusals;
    const LogSink old = setLogSink([](const char* line) {
        if (std::strstr(line, "no pool has a block in use") != nullptr ||
            std::strstr(line, "does not hold") != nullptr)
            ++refusals;
    });
    const struct {
        std::size_t quarantine;
        bool handBack;
        std::size_t budget;
    } modes[] = {{0, false, 0}, {32 * 1024, false, 0}, {0, true, 0}, {0, false, 192 * 1024}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(testing::Message() << mode.quarantine << (mode.handBack ? " hand-back" : "")
                                        << " budget " << mode.budget);
        refusals = 0;
        TestPool pool(512 * 1024, mode.quarantine, mode.budget);
        pool.setHandBack(mode.handBack);
        test::MailboxChurn churn({
            .allocate = [&pool](std::size_t size) { return pool.allocate(size); },
            .newSize = [](std::mt19937& rng) -> std::size_t { return 1 + rng() % 400; },
            .mailboxBound = 400,
            .resizeOneIn = 3,
            .largestResize = 800,
        });
        int checksFailed = 0;
        auto checker = [&] {
            do {
                checksFailed += !pool.checkConsistency();
                std::this_thread::yield();
            } while (churn.workersLeft() > 0);
        };
        int probes = 0;
        auto prober = [&] {
            std::mt19937 rng(99);
            // Some probes are made even when the workers finish first.
            for (; churn.workersLeft() > 0 || probes < 20; std::this_thread::yield()) {
                // Under the mailbox's lock no worker can take the block, so
                // the member stays a member and no block starts there.
                std::lock_guard hold(churn.mailboxLock());
                const auto& mailbox = churn.mailbox();
                const auto large = [](const test::TaggedBlock& b) { return b.size > 32; };
                if (std::none_of(mailbox.begin(), mailbox.end(), large)) {
                    if (churn.workersLeft() == 0) break;
                    continue;
                }
                const test::TaggedBlock& b = mailbox[rng() % mailbox.size()];
                if (!large(b)) continue;
                unsigned char* member = b.p + 16 * (1 + rng() % ((b.size - 17) / 16));
                if (probes % 2 == 0) {
                    poolFree(member);
                } else {
                    pool.free(member);
                }
                ++probes;
            }
        };
        churn.run({checker, prober});
        EXPECT_GT(probes, 0);
        EXPECT_EQ(checksFailed, 0);
        churn.freeTheRest();
        EXPECT_TRUE(churn.intact());
        EXPECT_EQ(refusals.load(), probes);
        pool.releaseQuarantine();
        EXPECT_TRUE(pool.checkConsistency());
        const auto st = pool.stats();
        EXPECT_EQ(st.usedBlocks, 0u);
        EXPECT_EQ(st.freeBlocks, 1u);
        EXPECT_EQ(pool.heldBytes(), 0u);
    }
    setLogSink(old);
}

struct InPool3 : Core {
    QEL_POOLED(Pool::Resources);
    int payload[10] = {};
};

TEST(MemoryAllocator, CommonDeleteReturnsTheBlockToItsOwnPool) {
    auto& pool3 = MemoryAllocator<Pool::Resources>::instance();
    auto& pool1 = MemoryAllocator<Pool::General>::instance();
    const auto used3 = pool3.stats().usedBlocks;
    const auto used1 = pool1.stats().usedBlocks;
    Core* obj = new InPool3;
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(MemoryAllocatorBase::ownerOf(obj), &pool3);
    EXPECT_EQ(pool3.stats().usedBlocks, used3 + 1);
    delete obj;
    EXPECT_EQ(pool3.stats().usedBlocks, used3);
    EXPECT_EQ(pool1.stats().usedBlocks, used1);
}

TEST(MemoryAllocator, PoolsHaveScaledArenasAndIds) {
    for (int n = 0; n < kPoolCount; ++n) {
        MemoryAllocatorBase* pool = poolById(static_cast<Pool>(n));
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->getId(), n);
        const std::size_t budget = (kBaseArenaSizes[n] * kArenaScale) & ~std::size_t{15};
        EXPECT_EQ(pool->budget(), budget);
        // The world's arena holds two budgets; its blocks are counted, not
        // cached by threads.
        const bool world = static_cast<Pool>(n) == Pool::World;
        EXPECT_EQ(pool->arenaSize(), world ? 2 * budget : budget);
        if (world) {
            EXPECT_FALSE(pool->cachesFreedBlocks());
        }
    }
    EXPECT_EQ(poolById(static_cast<Pool>(8)), nullptr);
    EXPECT_EQ(poolAllocate(static_cast<Pool>(-1), 16), nullptr);
    EXPECT_EQ(kBaseArenaSizes[0], 104857u);
}

TEST(MemoryAllocator, PoolAllocatorServesStandardContainers) {
    auto& pool = MemoryAllocator<Pool::General>::instance();
    const auto before = pool.stats().usedBlocks;
    {
        std::vector<int, PoolAllocator<int, Pool::General>> v;
        for (int i = 0; i < 1000; ++i) v.push_back(i);
        EXPECT_EQ(MemoryAllocatorBase::ownerOf(v.data()), &pool);
        EXPECT_EQ(v[999], 999);
    }
    EXPECT_EQ(pool.stats().usedBlocks, before);
}

}  // namespace
}  // namespace qel

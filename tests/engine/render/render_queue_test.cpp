// The queue's growth steps and its sort: keys ascending, equal keys in
// reverse queuing order, checked against a reference ordering.
#include "engine/render/render_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/render/render_method.h"
#include "tests/engine/script/pool_hog.h"

namespace qel {
namespace {

// Methods are never run here: their addresses only tell entries apart.
RenderMethod* nth(std::size_t i) {
    // Adding one keeps the first address off null, and the factor of 16 keeps each one aligned:
    // nth(0) is 16, nth(2) is 48.
    return reinterpret_cast<RenderMethod*>((i + 1) * 16);
}

// The first push makes room for four. After that the capacity doubles while a doubling adds at
// most a hundred (4, 8, ..., 64, 128), then grows by a hundred at a time (228, 328, 428). Each
// step is checked right after the push that forces it.
TEST(RenderQueue, GrowsByItsSizeAtMostAHundredAtATime) {
    struct Step {
        std::uint32_t pushed;
        std::uint32_t capacity;
    } steps[] = {{1, 4},    {4, 4},     {5, 8},     {33, 64},  {64, 64},
                 {65, 128}, {129, 228}, {229, 328}, {329, 428}};
    RenderQueue queue;
    EXPECT_EQ(queue.capacity(), 0u);
    std::uint32_t pushed = 0;
    for (const Step& s : steps) {
        // `pushed` carries over between steps, so each step adds only the entries up to its own
        // total.
        for (; pushed < s.pushed; ++pushed) ASSERT_TRUE(queue.push(pushed, nth(pushed)));
        EXPECT_EQ(queue.capacity(), s.capacity) << "after " << s.pushed;
    }
    // A new frame keeps the room.
    queue.clear();
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_EQ(queue.capacity(), 428u);
}

TEST(RenderQueue, SortsKeysUpAndEqualKeysInReverseQueuingOrder) {
    std::mt19937 random(7);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> keys;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one", {5}},
        {"equal", std::vector<std::uint32_t>(37, 0x44900000u)},
        {"mixed", {3, 1, 3, 0xFFFFFFFEu, 1, 0, 3, 0x80000000u, 1, 0x7FFFFFFFu, 3}},
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"rising with equal runs", {0, 0, 1, 2, 2, 2, 5, 9, 9}},
        {"rising but the last", {0, 0, 1, 2, 2, 2, 5, 9, 9, 2}},
    };
    for (int n : {2, 3, 100, 1000}) {
        Case c{"random", {}};
        // The modulo binds before the shift, and the shift before the or: a random top nibble over
        // two random low bits, so keys use the sign bit and repeat often.
        for (int i = 0; i < n; ++i) c.keys.push_back(random() % 16 << 28 | random() % 4);
        cases.push_back(c);
        // As producers queue: rising, most keys once, some runs of equal
        // keys; then the same but for one key out of place.
        Case rising{"rising", {}};
        std::uint32_t key = 0;
        for (int i = 0; i < n; ++i) {
            // One time in three the key stays the same, which makes runs of equal keys.
            if (random() % 3 != 0) key += 1 + random() % 5;
            rising.keys.push_back(key);
        }
        cases.push_back(rising);
        rising.name = "rising but the first and last swapped";
        // The smallest key moves to the end and the largest to the front.
        std::swap(rising.keys.front(), rising.keys.back());
        cases.push_back(rising);
    }
    for (const Case& c : cases) {
        RenderQueue queue;
        std::vector<std::pair<std::uint32_t, std::size_t>> expected;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            queue.push(c.keys[i], nth(i));
            expected.emplace_back(c.keys[i], i);
        }
        // The reference order: keys ascending, and on equal keys the index queued later comes
        // first.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        queue.sort();
        ASSERT_EQ(queue.count(), expected.size()) << c.name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(queue.entries()[i].key, expected[i].first) << c.name << " at " << i;
            EXPECT_EQ(queue.entries()[i].method, nth(expected[i].second)) << c.name << " at " << i;
        }
    }
}

// Four pushes fill the first room exactly. The fifth needs growth, which fails while the hog lives
// and leaves the four entries alone; once the hog is gone the same push succeeds and doubles the
// room.
TEST(RenderQueue, AFullQueueThatCannotGrowDropsTheCommand) {
    RenderQueue queue;
    for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(queue.push(0, nth(i)));
    {
        test::PoolHog hog(Pool::RenderCommands);
        EXPECT_FALSE(queue.push(0, nth(4)));
    }
    EXPECT_EQ(queue.count(), 4u);
    EXPECT_TRUE(queue.push(0, nth(4)));
    EXPECT_EQ(queue.capacity(), 8u);
}

}  // namespace
}  // namespace qel

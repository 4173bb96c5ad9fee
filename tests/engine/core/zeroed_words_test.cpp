#include "engine/core/zeroed_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qel {
namespace {

bool onLine(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
}

// Sizes from a few words to a block large enough that calloc maps it from
// the system, made between odd-sized blocks of the ordinary heap so that
// calloc's own 16-byte alignment lands off a line for some of them; each is
// written all over before it is freed, so that a block calloc hands out again
// must come back zero.
TEST(ZeroedWords, StartOnALineAndComeZero) {
    const std::size_t sizes[] = {1, 3, 15, 16, 17, 100, 800, 4096, 600 * 800, 1024 * 1024};
    for (int round = 0; round < 3; ++round) {
        std::vector<PixelWords> held;
        std::vector<std::unique_ptr<char[]>> between;
        for (std::size_t n : sizes) {
            between.emplace_back(new char[16 + 16 * (n % 5) + 8 * round]);
            PixelWords& w = held.emplace_back(n);
            SCOPED_TRACE(n);
            EXPECT_TRUE(onLine(w.data()));
            EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](std::uint32_t v) { return v == 0; }));
            std::fill(w.begin(), w.end(), 0xDEADBEEFu);
        }
    }
}

// A vector that grows moves to new storage: the words it held come along,
// the new ones are zero, and the storage still starts on a line (a buffer
// freed by its own address instead of the block it came from would trip the
// allocator, or the sanitizer, here).
TEST(ZeroedWords, GrowingKeepsWordsAndAlignment) {
    ZeroedVector<std::uint32_t> w(5);
    for (std::uint32_t i = 0; i < 5; ++i) w[i] = i + 1;
    for (std::size_t n : {7u, 33u, 1000u, 300000u}) {
        w.resize(n);
        SCOPED_TRACE(n);
        EXPECT_TRUE(onLine(w.data()));
        for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w[i], i + 1);
        EXPECT_TRUE(std::all_of(w.begin() + 5, w.end(), [](std::uint32_t v) { return v == 0; }));
        std::fill(w.begin() + 5, w.end(), 0u);
    }
    ZeroedVector<std::uint64_t> wide(9, 7u);
    EXPECT_TRUE(onLine(wide.data()));
    EXPECT_EQ(wide[8], 7u);
}

}  // namespace
}  // namespace qel

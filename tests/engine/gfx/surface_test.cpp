/*
 * Checks that a Surface built without a colour reads as all-zero words and reports blank(), and
 * that blank() turns false after any mutable access or write while const reads leave it true. The
 * first test frees a filled surface just before building each new one, so any leftover memory
 * would show up in the new words. The second runs a table of touches, each against a fresh 4x4
 * surface.
 */
#include "engine/gfx/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace qel {
namespace {

// The Surface is taken as const, so pixels() here is the read-only overload and checking the words
// does not itself end blankness.
bool allZero(const Surface& s) {
    const auto words = s.pixels();
    return std::all_of(words.begin(), words.end(), [](std::uint32_t w) { return w == 0; });
}

TEST(Surface, ASurfaceMadeWithoutAColourIsZeroEvenWhereAnEarlierOneWasFreed) {
    // Small surfaces come from reused heap blocks, large ones from fresh
    // pages: both must read zero, since nothing writes the new words.
    for (const int side : {4, 64, 1024}) {
        SCOPED_TRACE(side);
        // Three rounds per size, so a block freed in one round can be handed back to the next
        // round's surface.
        for (int round = 0; round < 3; ++round) {
            {
                Surface dirty(side, side, PixelFormat::A8R8G8B8);
                dirty.fill(0xDEADBEEFu);
            }
            // Built in a different format from the dirty one and with no colour, so it must read
            // zero and still count as blank.
            const Surface made(side, side, PixelFormat::X8R8G8B8);
            EXPECT_TRUE(made.blank());
            ASSERT_TRUE(allZero(made));
        }
    }
}

TEST(Surface, EveryWayToWriteEndsBlankness) {
    const struct {
        const char* name;
        std::function<void(Surface&)> touch;
        bool blankAfter;
    } kCases[] = {
        {"read only",
         [](Surface& s) {
             (void)std::as_const(s).row(1)[0];
             (void)s.at(0, 0);
         },
         true},
        {"a mutable row", [](Surface& s) { (void)s.row(1); }, false},
        {"the mutable span", [](Surface& s) { (void)s.pixels(); }, false},
        {"one pixel set", [](Surface& s) { s.set(1, 1, 0); }, false},
        {"a fill", [](Surface& s) { s.fill(0); }, false},
        {"an exchange",
         [](Surface& s) {
             // Sized to the surface's own word count (16 for 4x4), so the exchange is accepted and
             // counts as a write.
             PixelWords other(s.pixels().size());
             ASSERT_TRUE(s.exchangePixels(other));
         },
         false},
        {"a refused exchange",
         [](Surface& s) {
             // Three words do not match the 16 of a 4x4 surface, so the exchange is refused and
             // the surface stays blank.
             PixelWords other(3);
             ASSERT_FALSE(s.exchangePixels(other));
         },
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Surface s(4, 4, PixelFormat::A8R8G8B8);
        ASSERT_TRUE(s.blank());
        c.touch(s);
        EXPECT_EQ(s.blank(), c.blankAfter);
    }
    EXPECT_FALSE(Surface(4, 4, PixelFormat::X8R8G8B8, 0xFF000000u).blank())
        << "a surface made in a colour was written";
    // Passing any colour counts as a write, even a colour of zero that leaves every word zero.
    EXPECT_FALSE(Surface(4, 4, PixelFormat::X8R8G8B8, 0u).blank());
}

}  // namespace
}  // namespace qel

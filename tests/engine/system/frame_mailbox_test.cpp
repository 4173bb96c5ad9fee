#include "engine/system/frame_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qel {
namespace {

TEST(FrameMailbox, HandsOverOnlyTheNewestFrameOnceByTradingBuffers) {
    FrameMailbox box;
    PixelWords out;
    int w = 0;
    int h = 0;
    EXPECT_FALSE(box.take(out, w, h));

    PixelWords frame = {1, 2, 3, 4};
    const std::uint32_t* first = frame.data();
    box.post(frame, 2, 2);
    // The poster gets a buffer of the frame's size to draw the next one in.
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_NE(frame.data(), first);
    frame = {5, 6, 7, 8};
    const std::uint32_t* second = frame.data();
    box.post(frame, 2, 2);  // the window thread was late: the older one is dropped
    // The dropped frame's buffer comes back to the poster.
    EXPECT_EQ(frame.data(), first);
    ASSERT_TRUE(box.take(out, w, h));
    EXPECT_EQ(out.data(), second) << "handed over, not copied";
    EXPECT_EQ(out, (PixelWords{5, 6, 7, 8}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(box.take(out, w, h));
    EXPECT_EQ(out.data(), second) << "a failed take leaves the last frame alone";

    // Frames of no pixels, or whose buffer does not hold their size, are
    // ignored and the poster keeps its buffer.
    PixelWords odd = {9, 9, 9};
    box.post(odd, 2, 2);
    box.post(odd, 0, 3);
    box.post(odd, 3, -1);
    EXPECT_EQ(odd, (PixelWords{9, 9, 9}));
    EXPECT_FALSE(box.take(out, w, h));
}

TEST(FrameMailbox, ATakeTellsWhetherTheFrameDiffersFromTheOneOnTheScreen) {
    // Each step posts a frame and takes it against the one the last take
    // gave; the window shows only what changed.
    using Taken = FrameMailbox::Taken;
    const struct {
        const char* what;
        PixelWords frame;
        int width;
        Taken taken;
    } kSteps[] = {
        {"the first frame", {1, 2, 3, 4}, 2, Taken::Changed},
        {"the same pixels", {1, 2, 3, 4}, 2, Taken::Same},
        {"again the same", {1, 2, 3, 4}, 2, Taken::Same},
        {"one pixel changed", {1, 2, 3, 5}, 2, Taken::Changed},
        {"the same words in another shape", {1, 2, 3, 5}, 4, Taken::Changed},
        {"that shape again", {1, 2, 3, 5}, 4, Taken::Same},
    };
    FrameMailbox box;
    PixelWords shown;
    int w = 0;
    int h = 0;
    EXPECT_EQ(box.takeChanged(shown, w, h), Taken::None);
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        PixelWords frame = step.frame;
        box.post(frame, step.width, 4 / step.width);
        EXPECT_EQ(box.takeChanged(shown, w, h), step.taken);
        EXPECT_EQ(shown, step.frame) << "taken either way";
        EXPECT_EQ(w, step.width);
        EXPECT_EQ(box.takeChanged(shown, w, h), Taken::None);
    }
}

// The game thread posts numbered frames (every pixel holds the number) as
// fast as it can, drawing each in the buffer it got back; the window
// thread takes them as it goes (plainly, or comparing each with the one it
// replaces) and then reads each twice, as an upload would. Every frame
// taken is whole and newer than the last, and the last frame posted is the
// last one taken. Run under ThreadSanitizer, a write to a buffer the window
// thread still reads or compares is reported.
TEST(FrameMailbox, NoFrameIsTornOrShownOutOfOrderAndTheLastIsAlwaysShown) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 16;
    constexpr std::uint32_t kFrames = 3000;
    for (const bool compared : {false, true}) {
        SCOPED_TRACE(compared ? "takeChanged" : "take");
        FrameMailbox box;
        std::atomic<bool> done{false};
        std::thread game([&] {
            PixelWords frame(kWidth * kHeight);
            for (std::uint32_t n = 1; n <= kFrames; ++n) {
                for (std::uint32_t& pixel : frame) pixel = n;
                box.post(frame, kWidth, kHeight);
                ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth * kHeight));
            }
            done = true;
        });
        PixelWords shown;
        std::uint32_t last = 0;
        int taken = 0;
        for (;;) {
            const bool finished = done.load();
            int w = 0;
            int h = 0;
            const bool got = compared ? box.takeChanged(shown, w, h) == FrameMailbox::Taken::Changed
                                      : box.take(shown, w, h);
            if (got) {
                ++taken;
                ASSERT_EQ(w, kWidth);
                ASSERT_EQ(h, kHeight);
                ASSERT_EQ(shown.size(), static_cast<std::size_t>(kWidth * kHeight));
                const std::uint32_t n = shown.front();
                ASSERT_GT(n, last) << "frames come newest last";
                for (int pass = 0; pass < 2; ++pass)
                    for (std::uint32_t pixel : shown) ASSERT_EQ(pixel, n) << "a torn frame";
                last = n;
            } else if (finished) {
                break;
            }
            std::this_thread::yield();
        }
        game.join();
        EXPECT_EQ(last, kFrames) << "the last frame is always shown";
        EXPECT_GE(taken, 1);
    }
}

// What the poster did while a take compared frames.
struct DuringTheComparison {
    FrameMailbox* box = nullptr;
    std::thread poster;
    std::atomic<bool> posted{false};
    bool postedInTime = false;             // seen by the comparison
    const std::uint32_t* given = nullptr;  // the buffer the post gave back
    const std::uint32_t* compared = nullptr;
};
DuringTheComparison* g_during = nullptr;

TEST(FrameMailbox, APostDuringATakesComparisonNeitherWaitsForItNorGetsTheFrameItReads) {
    // The comparison starts a post on another thread and waits for it (the
    // bound only stops a hang): a post that needed the lock the take held
    // would not come before the comparison ends. The frame posted meanwhile
    // is the next take's, whole, and the buffer the poster got back and
    // wrote all over is not the one compared.
    FrameMailbox box;
    DuringTheComparison during;
    during.box = &box;
    g_during = &during;
    PixelWords shown;
    int w = 0;
    int h = 0;
    PixelWords first = {1, 2, 3, 4};
    box.post(first, 2, 2);
    ASSERT_EQ(box.takeChanged(shown, w, h), FrameMailbox::Taken::Changed);
    box.setCompare([](const PixelWords& a, const PixelWords& b) {
        g_during->compared = b.data();
        g_during->poster = std::thread([] {
            PixelWords frame = {7, 7, 7, 7};
            g_during->box->post(frame, 2, 2);
            g_during->given = frame.data();
            for (std::uint32_t& pixel : frame) pixel = 0xEE;
            g_during->posted = true;
            // The buffer stays the poster's: it goes with the thread.
            static PixelWords kept;
            kept.swap(frame);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!g_during->posted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_during->postedInTime = g_during->posted;
        return a == b;
    });
    PixelWords same = {1, 2, 3, 4};
    box.post(same, 2, 2);
    EXPECT_EQ(box.takeChanged(shown, w, h), FrameMailbox::Taken::Same);
    during.poster.join();
    EXPECT_TRUE(during.postedInTime) << "the post waited for the comparison";
    EXPECT_NE(during.given, during.compared) << "the poster got the frame being compared";
    EXPECT_EQ(shown, (PixelWords{1, 2, 3, 4}));
    box.setCompare([](const PixelWords& a, const PixelWords& b) { return a == b; });
    EXPECT_EQ(box.takeChanged(shown, w, h), FrameMailbox::Taken::Changed);
    EXPECT_EQ(shown, (PixelWords{7, 7, 7, 7})) << "the frame posted meanwhile";
    EXPECT_EQ(box.takeChanged(shown, w, h), FrameMailbox::Taken::None);
    g_during = nullptr;
}

}  // namespace
}  // namespace qel

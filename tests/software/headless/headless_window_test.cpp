// The headless window: what the game thread hands over is what a present
// shows and what a reader of the frame buffer gets; what is handed in (the
// input, the window's events) reaches the game as the SDL window's would.
#include "software/headless/headless_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

struct EventLog : WindowEventSink {
    std::vector<std::string> events;
    void onCloseRequest() override { events.push_back("close"); }
    void onMaximize() override { events.push_back("maximize"); }
    void onMinimize() override { events.push_back("minimize"); }
    void onRestore() override { events.push_back("restore"); }
    void onResize(int w, int h) override {
        events.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void onActivate(bool active) override { events.push_back(active ? "active" : "inactive"); }
    void onWheel(int delta) override { events.push_back("wheel " + std::to_string(delta)); }
    void onMenuShortcut(int index) override { events.push_back("menu " + std::to_string(index)); }
};

TEST(HeadlessWindow, TheFrameBufferHoldsTheNewestFrameHandedOver) {
    HeadlessWindow window;
    WindowDesc desc;
    desc.width = 3;
    desc.height = 2;
    ASSERT_TRUE(window.create(desc));
    EXPECT_TRUE(window.lastFrame().pixels.empty()) << "nothing before the first frame";

    PixelWords frame = {1, 2, 3, 4, 5, 6};
    window.postFrame(frame, 3, 2);
    // The game thread draws on in the buffer it got back; the frame handed
    // over stays as it was.
    ASSERT_EQ(frame.size(), 6u);
    frame.assign(6, 0xDEAD);
    EXPECT_EQ(window.framesPresented(), 0);
    window.presentPending();
    EXPECT_EQ(window.framesPresented(), 1);
    HeadlessWindow::Frame shown = window.lastFrame();
    EXPECT_EQ(shown.pixels, (PixelWords{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(shown.width, 3);
    EXPECT_EQ(shown.height, 2);

    // Two frames before the window thread comes: the newer one is shown,
    // and a reader sees it even before that present.
    frame = {7, 7, 7, 7, 7, 7};
    window.postFrame(frame, 3, 2);
    frame = {8, 8, 8, 8, 8, 8};
    window.postFrame(frame, 3, 2);
    EXPECT_EQ(window.lastFrame().pixels, PixelWords(6, 8));
    window.presentPending();  // nothing new: the frame stays
    EXPECT_EQ(window.lastFrame().pixels, PixelWords(6, 8));
    EXPECT_EQ(window.framesPosted(), 3);
    EXPECT_EQ(window.framesPresented(), 2);
}

TEST(HeadlessWindow, HandedInInputAndEventsReachTheGame) {
    HeadlessWindow window;
    EventLog log;
    EXPECT_FALSE(window.pump(log)) << "no window yet";
    ASSERT_TRUE(window.create(WindowDesc{}));
    EXPECT_FALSE(window.create(WindowDesc{})) << "one window";

    InputSnapshot input;
    window.readInput(input);
    EXPECT_TRUE(input.foreground);
    input.keys[0x0D] = 0x80;
    input.x = 12;
    window.setInput(input);
    InputSnapshot read;
    window.readInput(read);
    EXPECT_EQ(read.keys[0x0D], 0x80);
    EXPECT_EQ(read.x, 12);

    window.postEvent([](WindowEventSink& sink) { sink.onResize(1024, 768); });
    window.postEvent([](WindowEventSink& sink) { sink.onCloseRequest(); });
    EXPECT_TRUE(log.events.empty()) << "events wait for the window thread's pump";
    EXPECT_TRUE(window.pump(log));
    EXPECT_EQ(log.events, (std::vector<std::string>{"resize 1024x768", "close"}));
    EXPECT_TRUE(window.pump(log));
    EXPECT_EQ(log.events.size(), 2u) << "each event once";

    window.destroy();
    EXPECT_FALSE(window.pump(log));
}

TEST(HeadlessWindow, TheWindowThreadsWaitEndsOnAFrameAnEventOrAWake) {
    // Given before the wait or from another thread during it, each ends
    // the wait once (a wait nobody ends would hang the test); work that
    // came while nobody waited is not lost.
    HeadlessWindow window;
    ASSERT_TRUE(window.create(WindowDesc{}));
    const struct {
        const char* what;
        std::function<void()> work;
    } kWork[] = {
        {"a wake", [&] { window.wake(); }},
        {"a frame",
         [&] {
             PixelWords frame(800 * 600);
             window.postFrame(frame, 800, 600);
         }},
        {"an event", [&] { window.postEvent([](WindowEventSink&) {}); }},
    };
    int waits = 0;
    for (const auto& w : kWork) {
        SCOPED_TRACE(w.what);
        w.work();
        w.work();
        window.waitForWork();
        std::thread other(w.work);
        window.waitForWork();
        other.join();
        waits += 2;
        EXPECT_EQ(window.waits(), waits);
    }
}

}  // namespace
}  // namespace qel

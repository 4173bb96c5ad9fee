// A window backend for tests: the headless window (its frames in memory,
// its input and events handed in) that also counts what the window was
// asked of the OS window, can refuse to be created, and plays an event on
// every pump.
#pragma once

#include <atomic>

#include "software/headless/headless_window.h"

namespace qel::test {

class FakeWindowBackend : public HeadlessWindow {
public:
    bool create(const WindowDesc& d) override {
        ++creates;
        return createSucceeds && HeadlessWindow::create(d);
    }
    bool pump(WindowEventSink& sink) override {
        ++pumps;
        if (onPump) onPump(sink);
        return HeadlessWindow::pump(sink);
    }
    void destroy() override {
        destroyed = true;
        HeadlessWindow::destroy();
    }

    bool createSucceeds = true;
    std::atomic<int> creates{0};
    std::atomic<int> pumps{0};
    void (*onPump)(WindowEventSink&) = nullptr;
    std::atomic<bool> destroyed{false};
};

}  // namespace qel::test

// The main window without a window system: finished frames land in a frame
// buffer in memory, where whoever wants the picture (a screenshot, a test)
// reads the last one presented; input and the window's events are whatever
// was handed in, taken as the SDL window takes the system's. Talks to no OS,
// so a program or test that runs on it needs no display and no SDL.
//
// Threads as WindowBackend says; besides, the setters of what comes in
// (setInput, postEvent, setClientSize) and the readers of what went out
// (lastFrame, title, the counts) may be called from any thread. The window
// thread's wait ends on a posted event or frame, or a wake; nothing else
// comes, so it needs no clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/zeroed_words.h"
#include "engine/system/frame_mailbox.h"
#include "engine/system/window_backend.h"

namespace qel {

class HeadlessWindow : public WindowBackend {
public:
    struct Frame {
        PixelWords pixels;  // 32-bit ARGB, rows packed
        int width = 0;
        int height = 0;
    };
    using Event = std::function<void(WindowEventSink&)>;

    HeadlessWindow();
    ~HeadlessWindow() override = default;
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    bool create(const WindowDesc& desc) override;
    void show() override;
    void setTitle(const char* sjis) override;
    void setFullscreenWindow(bool on) override;
    void clientSize(int& width, int& height) const override;
    void setPresentRect(const WindowRect& rect) override;
    // Delivers the events posted since the last pump, in order.
    bool pump(WindowEventSink& sink) override;
    // The newest frame handed over becomes the one presented (a frame in
    // memory costs nothing to show again, so none is compared).
    void presentPending() override;
    void waitForWork() override;
    void wake() override;
    void postFrame(PixelWords& frame, int width, int height) override;
    void readInput(InputSnapshot& out) override;
    void destroy() override;
    void setTextInput(bool on) override;

    // What comes in. The input the game reads from now on (in the
    // foreground with nothing pressed until set); an event for the next pump.
    void setInput(const InputSnapshot& input);
    void postEvent(Event event);
    // The client area as a window system would report it after a resize or
    // a maximise; the frame size until set.
    void setClientSize(int width, int height);

    // What went out. The frame a present would show now: the newest one
    // handed over (presented by this call if the window thread has not yet),
    // or no pixels before the first.
    Frame lastFrame();
    int framesPosted() const;
    int framesPresented() const;
    // Waits that returned.
    int waits() const;
    bool isCreated() const;
    bool isShown() const;
    const WindowDesc& desc() const { return desc_; }
    std::string title() const;  // Shift-JIS
    bool isFullscreenWindow() const;
    WindowRect presentRect() const;
    bool isTextInputOn() const;

private:
    // With presentMutex_: the newest frame handed over, if any, becomes the
    // presented one.
    void takeLocked();

    WindowDesc desc_;
    std::string descTitle_;  // desc_.title points here

    mutable std::mutex mutex_;  // everything below but the frames
    bool created_ = false;
    bool shown_ = false;
    std::string title_;
    bool fullscreenWindow_ = false;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    bool clientSizeSet_ = false;
    WindowRect presentRect_;
    bool textInput_ = false;
    InputSnapshot input_;
    std::vector<Event> events_;
    int posted_ = 0;
    std::condition_variable workCame_;
    bool work_ = false;  // something came since the last wait
    int waits_ = 0;

    FrameMailbox mailbox_;
    mutable std::mutex presentMutex_;  // the presented frame and its count
    Frame presented_;
    int presentedCount_ = 0;
};

}  // namespace qel

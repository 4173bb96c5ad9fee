// The main window on SDL2: the window, a streaming texture the finished
// frames are uploaded to, and the keyboard and mouse state the game thread
// samples. Created, pumped and presented on the main thread; see
// WindowBackend for which calls other threads may make.
//
// Frames go the cheapest way SDL has on the display: a GL that draws on a
// graphics card takes them as a texture; a GL that draws with the CPU (a
// virtual display, a desktop without its graphics driver) would cost more
// than the frame itself, so there the window is shown without GL, through
// its own surface (shared memory on X). A frame whose pixels are those on
// the screen is not presented again.
//
// The main thread waits for the X connection's events, or for another
// thread's wake (a frame, a title, a box), on descriptors; on a driver
// whose events it cannot wait for, a frame's time at most. The X display
// going away is reported once (onDisplayLost), and from then on nothing
// calls SDL for it (x11_display_watch.h).
#pragma once

#include <memory>
#include <string_view>

#include "engine/system/window_backend.h"

struct SDL_Window;

namespace qel {

class SdlWindow final : public WindowBackend {
public:
    SdlWindow();
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool create(const WindowDesc& desc) override;
    void show() override;
    void setTitle(const char* sjis) override;
    void setFullscreenWindow(bool on) override;
    void clientSize(int& width, int& height) const override;
    void setPresentRect(const WindowRect& rect) override;
    bool pump(WindowEventSink& sink) override;
    void presentPending() override;
    void waitForWork() override;
    void wake() override;
    void postFrame(PixelWords& frame, int width, int height) override;
    void readInput(InputSnapshot& out) override;
    void destroy() override;
    void setTextInput(bool on) override;

    // Window coordinates to frame pixels through the present rectangle.
    static void toFramePixels(const WindowRect& rect, int frameWidth, int frameHeight, int x, int y,
                              int& outX, int& outY);
    // Whether a GL renderer string (GL_RENDERER) names one that draws with
    // the CPU.
    static bool drawsWithTheCpu(std::string_view glRenderer);
    // Tests: called on the window thread with the window each time create()
    // made it or gave it a renderer (which may have made its X window again);
    // null for none.
    static void setMadeHook(void (*hook)(SDL_Window*));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qel

#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/main/virtual_display.h"
#include "tests/platform/main/window_close.h"
#include "tests/platform/scoped_variable.h"

namespace qel {
namespace {

struct RecordingSink : WindowEventSink {
    std::vector<std::string> events;
    void onCloseRequest() override { events.push_back("close"); }
    void onMaximize() override { events.push_back("maximize"); }
    void onMinimize() override { events.push_back("minimize"); }
    void onRestore() override { events.push_back("restore"); }
    void onResize(int w, int h) override {
        events.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void onActivate(bool) override {}
    void onWheel(int delta) override { events.push_back("wheel " + std::to_string(delta)); }
    void onMenuShortcut(int index) override { events.push_back("menu " + std::to_string(index)); }
    void onTextCommit(const char* sjis) override {
        events.push_back(sjis ? std::string("commit ") + sjis : "refused");
    }
    void onTextComposition(std::string_view sjis, int cursorByte) override {
        events.push_back("compose " + std::string(sjis) + " " + std::to_string(cursorByte));
    }
    void onTextKey(int code) override { events.push_back("key " + std::to_string(code)); }
    void onShown(bool shown) override { events.push_back(shown ? "shown" : "hidden"); }
};

void pushText(Uint32 type, const char8_t* utf8, int start = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
        SDL_strlcpy(e.text.text, reinterpret_cast<const char*>(utf8), sizeof e.text.text);
    } else {
        SDL_strlcpy(e.edit.text, reinterpret_cast<const char*>(utf8), sizeof e.edit.text);
        e.edit.start = start;
    }
    SDL_PushEvent(&e);
}

void pushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

TEST(SdlWindowMouse, WindowPointsMapThroughThePresentRectangle) {
    struct Case {
        WindowRect rect;
        int x, y;
        int fx, fy;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, 10, 20, 10, 20},
        {{0, 32, 1280, 991}, 640, 32, 400, 0},
        {{0, 32, 1280, 991}, 1279, 990, 799, 599},
        {{0, 32, 1280, 991}, 0, 10, 0, -14},  // in the bar above the picture
        {{240, 0, 1680, 1080}, 240, 540, 0, 300},
        {{0, 0, 0, 0}, 7, 9, 7, 9},  // no picture yet: passed through
    };
    for (const Case& c : cases) {
        int fx = 0;
        int fy = 0;
        SdlWindow::toFramePixels(c.rect, 800, 600, c.x, c.y, fx, fy);
        EXPECT_EQ(fx, c.fx) << c.x << "," << c.y;
        EXPECT_EQ(fy, c.fy) << c.x << "," << c.y;
    }
}

// Runs on SDL's dummy video driver, which ctest selects.
TEST(SdlWindow, TranslatesSystemEventsAndPresentsFramesHeadless) {
    SdlWindow window;
    WindowDesc desc;
    desc.title = "Vornhaldeen";
    desc.maximizeBox = true;
    ASSERT_TRUE(window.create(desc)) << SDL_GetError();
    window.show();
    int w = 0;
    int h = 0;
    window.clientSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);

    RecordingSink sink;
    window.pump(sink);  // whatever creation queued
    sink.events.clear();

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -2;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_2;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
    e.key.keysym.mod = KMOD_NONE;  // a plain 2 is a game key, not a menu shortcut
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    ASSERT_TRUE(window.pump(sink));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"close", "wheel -240", "menu 1", "close"}));

    qel::PixelWords frame(800 * 600, 0xFF102030u);
    window.postFrame(frame, 800, 600);
    window.setPresentRect({0, 0, 800, 600});
    window.presentPending();
    window.setTitle("タイトル");
    window.pump(sink);

    InputSnapshot input;
    input.keys[65] = 1;
    window.readInput(input);
    EXPECT_EQ(input.keys[65], 0);  // nothing is down on the dummy keyboard
    window.destroy();
    EXPECT_FALSE(window.pump(sink));
}

// What the window shows after a frame was handed over and presented, read
// back from the headless driver's window surface: the frame's pixels where
// the present rectangle puts them and black around them, whichever way the
// frame reached the surface (straight from its buffer when unscaled, through
// the texture when scaled).
TEST(SdlWindow, PresentedFramesShowTheirPixelsInThePresentRectangle) {
    SdlWindow window;
    WindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    ASSERT_TRUE(window.create(desc)) << SDL_GetError();
    SDL_Window* sdlWindow = nullptr;
    for (Uint32 id = 1; id < 64 && !sdlWindow; ++id) sdlWindow = SDL_GetWindowFromID(id);
    ASSERT_NE(sdlWindow, nullptr);
    const struct {
        const char* name;
        WindowRect rect;
    } kCases[] = {
        {"the whole window", {0, 0, 64, 48}},
        {"moved, black around it", {3, 2, 67, 50}},
        {"scaled down", {0, 0, 32, 24}},
        {"the whole window again", {0, 0, 64, 48}},
    };
    int round = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ++round;
        qel::PixelWords frame(64 * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                frame[static_cast<std::size_t>(y * 64 + x)] =
                    0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
                    static_cast<std::uint32_t>(y * 5) << 8 | static_cast<std::uint32_t>(round);
        const qel::PixelWords sent = frame;
        window.postFrame(frame, 64, 48);
        window.setPresentRect(c.rect);
        window.presentPending();
        SDL_Surface* shown = SDL_GetWindowSurface(sdlWindow);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(SDL_LockSurface(shown) == 0);
        const auto at = [&](int x, int y) {
            Uint32 word = 0;
            std::memcpy(&word,
                        static_cast<const std::uint8_t*>(shown->pixels) + y * shown->pitch +
                            x * shown->format->BytesPerPixel,
                        sizeof(word));
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(word, shown->format, &r, &g, &b);
            return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
        };
        const int rw = c.rect.right - c.rect.left;
        const int rh = c.rect.bottom - c.rect.top;
        for (int y = 0; y < shown->h; ++y) {
            for (int x = 0; x < shown->w; ++x) {
                const int fx = x - c.rect.left;
                const int fy = y - c.rect.top;
                const bool inside = fx >= 0 && fy >= 0 && fx < rw && fy < rh;
                if (!inside) {
                    ASSERT_EQ(at(x, y), 0u) << x << "," << y;
                } else if (rw == 64 && rh == 48) {
                    ASSERT_EQ(at(x, y), sent[static_cast<std::size_t>(fy * 64 + fx)] & 0xFFFFFFu)
                        << x << "," << y;
                } else {
                    ASSERT_EQ(at(x, y) & 0xFFu, static_cast<std::uint32_t>(round)) << x << "," << y;
                }
            }
        }
        SDL_UnlockSurface(shown);
    }
    window.destroy();
}

// The SDL window of a test (the dummy driver makes one at a time).
SDL_Window* onlyWindow() {
    SDL_Window* found = nullptr;
    for (Uint32 id = 1; id < 64 && !found; ++id) found = SDL_GetWindowFromID(id);
    return found;
}

// The colour at (x, y) of the window's surface, as 0xRRGGBB.
std::uint32_t shownAt(SDL_Window* window, int x, int y) {
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    if (!shown || SDL_LockSurface(shown) != 0) return 0xDEAD;
    Uint32 word = 0;
    std::memcpy(&word,
                static_cast<const std::uint8_t*>(shown->pixels) + y * shown->pitch +
                    x * shown->format->BytesPerPixel,
                sizeof(word));
    SDL_UnlockSurface(shown);
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_GetRGB(word, shown->format, &r, &g, &b);
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

TEST(SdlWindow, AFrameEqualToTheOneOnTheScreenIsNotPresentedAgain) {
    // Between presents the test paints the window's surface over, standing
    // for nothing: what a present leaves there tells whether it drew.
    SdlWindow window;
    WindowDesc desc;
    desc.width = 8;
    desc.height = 4;
    ASSERT_TRUE(window.create(desc)) << SDL_GetError();
    SDL_Window* sdlWindow = onlyWindow();
    ASSERT_NE(sdlWindow, nullptr);
    RecordingSink sink;
    window.pump(sink);
    const auto post = [&](std::uint32_t colour) {
        qel::PixelWords frame(8 * 4, 0xFF000000u | colour);
        window.postFrame(frame, 8, 4);
    };
    const auto overpaint = [&] {
        SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x11, 0x22, 0x33));
    };
    const struct {
        const char* what;
        std::function<void()> step;
        std::uint32_t shown;
    } kSteps[] = {
        {"the first frame", [&] { post(0x102030); }, 0x102030},
        {"the same frame again", [&] { post(0x102030); }, 0x112233},
        {"nothing new", [] {}, 0x112233},
        {"the system asks for the picture",
         [&] {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             e.window.windowID = SDL_GetWindowID(sdlWindow);
             SDL_PushEvent(&e);
             window.pump(sink);
         },
         0x102030},
        {"a changed frame", [&] { post(0x405060); }, 0x405060},
        {"the same frame again", [&] { post(0x405060); }, 0x112233},
        // The window's own changes show the frame again, the same one
        // following them is not.
        {"the window resized, the same frame again",
         [&] {
             SDL_SetWindowSize(sdlWindow, 12, 6);
             window.pump(sink);
             post(0x405060);
         },
         0x405060},
        {"the same frame again", [&] { post(0x405060); }, 0x112233},
        {"the full-screen window, the same frame again",
         [&] {
             window.setFullscreenWindow(true);
             window.pump(sink);
             post(0x405060);
         },
         0x405060},
        {"the same frame again", [&] { post(0x405060); }, 0x112233},
        {"a new present rectangle",
         [&] {
             window.setPresentRect({0, 0, 8, 4});
         },
         0x405060},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        overpaint();
        step.step();
        window.presentPending();
        EXPECT_EQ(shownAt(sdlWindow, 3, 2), step.shown);
    }
    window.destroy();
}

TEST(SdlWindow, ShownAndHiddenReachTheSink) {
    SdlWindow window;
    ASSERT_TRUE(window.create(WindowDesc{})) << SDL_GetError();
    RecordingSink sink;
    window.show();
    window.pump(sink);
    EXPECT_EQ(sink.events, std::vector<std::string>{"shown"});
    sink.events.clear();
    SDL_Window* sdlWindow = onlyWindow();
    ASSERT_NE(sdlWindow, nullptr);
    SDL_HideWindow(sdlWindow);
    window.pump(sink);
    SDL_ShowWindow(sdlWindow);
    window.pump(sink);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"hidden", "shown"}));
    window.destroy();
}

TEST(SdlWindow, TheMainThreadsWaitEndsForEveryKindOfWork) {
    // Each kind of work, given before the wait or from another thread
    // during it, ends the wait (a wait nobody ends would hang the test).
    SdlWindow window;
    ASSERT_TRUE(window.create(WindowDesc{})) << SDL_GetError();
    RecordingSink sink;
    window.pump(sink);
    const struct {
        const char* what;
        std::function<void()> work;
    } kWork[] = {
        {"a wake", [&] { window.wake(); }},
        {"a frame",
         [&] {
             qel::PixelWords frame(800 * 600);
             window.postFrame(frame, 800, 600);
         }},
        {"a title", [&] { window.setTitle("Vornhaldeen"); }},
        {"text input switched", [&] { window.setTextInput(true); }},
        {"an event",
         [] {
             SDL_Event e{};
             e.type = SDL_MOUSEWHEEL;
             e.wheel.y = 1;
             SDL_PushEvent(&e);
         }},
    };
    for (const auto& w : kWork) {
        SCOPED_TRACE(w.what);
        w.work();
        window.waitForWork();
        std::thread other(w.work);
        window.waitForWork();
        other.join();
        window.pump(sink);
        window.presentPending();
    }
    window.setTextInput(false);
    window.destroy();
}

TEST(SdlWindow, AGlThatDrawsWithTheCpuIsToldFromOneOnAGraphicsCard) {
    const struct {
        const char* renderer;
        bool cpu;
    } kCases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) UHD Graphics 620)", false},
        {"", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(SdlWindow::drawsWithTheCpu(c.renderer), c.cpu) << c.renderer;
}

TEST(SdlWindow, AKeyPressedAndReleasedBetweenTwoReadsIsDownForOneRead) {
    // Frames running slow: a tap's down and up both arrive before the game
    // reads the keyboard again.
    SdlWindow window;
    ASSERT_TRUE(window.create(WindowDesc{})) << SDL_GetError();
    RecordingSink sink;
    window.pump(sink);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    ASSERT_TRUE(window.pump(sink));
    InputSnapshot input;
    window.readInput(input);
    EXPECT_EQ(input.keys[65], 0x80) << "the tap is seen";
    window.readInput(input);
    EXPECT_EQ(input.keys[65], 0) << "and only once";
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    e.key.repeat = 1;  // the system's repeat of a held key is no new press
    SDL_PushEvent(&e);
    ASSERT_TRUE(window.pump(sink));
    window.readInput(input);
    EXPECT_EQ(input.keys[65], 0);
    window.destroy();
}

TEST(SdlWindow, TextInputReachesTheSinkInShiftJisOnlyWhileSwitchedOn) {
    SdlWindow window;
    ASSERT_TRUE(window.create(WindowDesc{})) << SDL_GetError();
    RecordingSink sink;
    window.pump(sink);
    sink.events.clear();

    pushText(SDL_TEXTINPUT, u8"off");
    pushKey(SDLK_BACKSPACE);
    window.pump(sink);
    EXPECT_TRUE(sink.events.empty());

    window.setTextInput(true);
    window.pump(sink);
    sink.events.clear();
    pushText(SDL_TEXTINPUT, u8"かなｶA");
    pushText(SDL_TEXTINPUT, u8"a𠮷");
    pushText(SDL_TEXTEDITING, u8"か😀き", 2);
    for (SDL_Keycode key : {SDLK_BACKSPACE, SDLK_TAB, SDLK_RETURN, SDLK_ESCAPE, SDLK_RIGHT,
                            SDLK_LEFT, SDLK_DELETE, SDLK_a}) {
        pushKey(key);
    }
    window.pump(sink);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"commit かなｶA", "refused", "compose か・き 4",
                                                     "key 8", "key 9", "key 13", "key 27", "key 28",
                                                     "key 29", "key 127"}));
    window.setTextInput(false);
    window.destroy();
}

using test::ScopedVariable;

// Where create() has made the window or given it a renderer, the close is
// sent at the `closeAt`th such point to every window of this process, and
// read off the connection into Xlib's queue: a round trip made there, as SDL
// and GL make many, would read it so.
struct CloseOnMade {
    static inline std::string display;
    static inline int closeAt = 0;
    static inline int points = 0;
    static inline bool sent = false;
    static void made(SDL_Window* window) {
        if (++points != closeAt) return;
        sent = test::closeWindowsOf(display, getpid());
        test::readPendingEvents(window);
    }
};

TEST(SdlWindow, AWindowManagersCloseSentWhileTheWindowIsMadeIsToldOnce) {
    // The window is made on an X server whose GL draws with the CPU: the
    // first window, the one a GL renderer makes again, then the window made
    // without GL for its surface. SDL drops whatever was queued for an X
    // window it destroys; a close sent to any of them is the game window's,
    // told once, as one sent to the window kept is.
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Mesa's threads, uninstrumented, race among themselves";
#endif
    const test::VirtualDisplay server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh)";
    const ScopedVariable driver("SDL_VIDEODRIVER", "x11");
    const ScopedVariable display("DISPLAY", server.name());
    // No session bus, as the game's runs have none: the desktop library SDL
    // opens for it keeps what it read of a bus it could not reach.
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    CloseOnMade::display = server.name();
    SdlWindow::setMadeHook(&CloseOnMade::made);
    int points = 0;
    for (int at = 1; at == 1 || at <= points; ++at) {
        SCOPED_TRACE("a close at point " + std::to_string(at));
        CloseOnMade::closeAt = at;
        CloseOnMade::points = 0;
        CloseOnMade::sent = false;
        SdlWindow window;
        ASSERT_TRUE(window.create(WindowDesc{})) << SDL_GetError();
        points = CloseOnMade::points;
        EXPECT_TRUE(CloseOnMade::sent);
        RecordingSink sink;
        window.pump(sink);
        window.pump(sink);
        EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "close"), 1);
        window.destroy();
    }
    // The points: the first window; its GL renderer (its X window made
    // again); the window made without GL; its renderer.
    EXPECT_EQ(points, 4) << "GL does not draw with the CPU on this X server";
    SdlWindow::setMadeHook(nullptr);
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
}

}  // namespace
}  // namespace qel

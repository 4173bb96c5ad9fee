#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input_ime.h"
#include "engine/system/frame_mailbox.h"
#include "platform/os/cp932.h"
#include "platform/sdl/key_table.h"
#include "platform/sdl/x11_display_watch.h"

namespace qel {

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool ownsVideo = false;
    int frameWidth = 0;
    int frameHeight = 0;
    WindowRect presentRect;
    bool dirty = true;  // the client area needs drawing even without a new frame
    FrameMailbox mailbox;
    PixelWords frame;
    bool haveFrame = false;         // `frame` holds the newest frame taken
    bool textureStale = false;      // the texture lacks it
    bool softwareRenderer = false;  // SDL draws the window surface with the CPU

    // Another thread left work for the main thread (an eventfd); -1 when
    // none could be made, and the main thread then looks every frame.
    int wakeFd = -1;
    // The X connection tells of every event of the window's.
    bool eventsWatched = false;
    // A driver that brings no events of its own (dummy, offscreen).
    bool quietDriver = false;
    // The display went away and the engine was told.
    bool lost = false;
    // A close came before the window could tell of it (to a window made on
    // the way and destroyed): the next pump tells.
    bool closeAsked = false;
    // Nothing may reach the display any more. Its connection's hang-up is
    // looked for before each call: found so, the loss never meets Xlib,
    // whose error path leaves the display's locks wrong and some of its
    // waits spinning.
    bool gone() const { return lost || X11DisplayWatch::hungUp(); }

    std::mutex titleMutex;
    std::string pendingTitle;  // UTF-8, applied by the main thread
    bool titleChanged = false;

    std::mutex inputMutex;
    InputSnapshot input;
    // Keys that went down since the game last read the input: a press
    // released before the game's next frame (a short tap while frames run
    // slow) still reaches it, down for one frame.
    std::uint8_t latched[256] = {};

    // Text input asked for by any thread, switched by the main thread.
    std::atomic<bool> textWanted{false};
    bool textOn = false;

    void applyTextInput() {
        const bool wanted = textWanted.load();
        if (wanted == textOn) return;
        textOn = wanted;
        if (wanted)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
#ifdef SDL_HINT_IME_SHOW_UI
        // The input method shows its own candidates: the game draws none.
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
#endif
    }

    void applyTitle() {
        std::string title;
        {
            std::lock_guard lock(titleMutex);
            if (!titleChanged) return;
            title = pendingTitle;
            titleChanged = false;
        }
        if (window) SDL_SetWindowTitle(window, title.c_str());
    }

    void sampleInput() {
        InputSnapshot s;
        Uint32 flags = SDL_GetWindowFlags(window);
        s.foreground = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
        int count = 0;
        const Uint8* pressed = SDL_GetKeyboardState(&count);
        KeyTable::fill(pressed, count, s.keys, (SDL_GetModState() & KMOD_NUM) != 0);
        int x = 0;
        int y = 0;
        Uint32 buttons = SDL_GetMouseState(&x, &y);
        if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) s.buttons |= 1;
        if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) s.buttons |= 2;
        if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) s.buttons |= 4;
        KeyTable::fillMouseButtons(buttons, s.keys);
        toFramePixels(presentRect, frameWidth, frameHeight, x, y, s.x, s.y);
        std::lock_guard lock(inputMutex);
        input = s;
    }
};

SdlWindow::SdlWindow() : impl_(std::make_unique<Impl>()) {
    impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SdlWindow::~SdlWindow() {
    destroy();
    if (impl_->wakeFd >= 0) close(impl_->wakeFd);
}

void SdlWindow::toFramePixels(const WindowRect& rect, int frameWidth, int frameHeight, int x, int y,
                              int& outX, int& outY) {
    int w = rect.right - rect.left;
    int h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) {
        outX = x;
        outY = y;
        return;
    }
    outX = static_cast<int>(std::floor((x - rect.left) * static_cast<double>(frameWidth) / w));
    outY = static_cast<int>(std::floor((y - rect.top) * static_cast<double>(frameHeight) / h));
}

bool SdlWindow::drawsWithTheCpu(std::string_view glRenderer) {
    // Mesa's llvmpipe, softpipe and swrast (and zink over lavapipe), Apple's
    // and Microsoft's software renderers.
    static constexpr std::string_view kNames[] = {
        "llvmpipe", "softpipe", "swrast", "lavapipe", "software rasterizer", "basic render driver"};
    std::string lower(glRenderer);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view name : kNames) {
        if (lower.find(name) != std::string::npos) return true;
    }
    return false;
}

namespace {

void (*g_madeHook)(SDL_Window*) = nullptr;

// Where the window's events cannot be waited for, the main thread looks
// again after about a frame's time.
constexpr int kLookAgainMs = 16;

// The GL renderer's own name, when `renderer` draws through GL (its
// context is current on this thread).
std::string glRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        std::strncmp(info.name, "opengl", 6) != 0)
        return {};
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// A video driver that shows nothing, which SDL chose by itself rather than
// because SDL_VIDEODRIVER asked for it.
bool isUnaskedHeadlessDriver(const char* driver) {
    if (!driver) return false;
    const bool headless =
        SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0;
    if (!headless) return false;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (!asked) return true;
    // The hint may list several drivers, separated by commas.
    const std::string list = asked;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return false;
        start = end + 1;
    }
    return true;
}

// The text-entry code of an editing key; 0 for any other key.
int textKeyCode(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE:
            return InputIME::kBackspace;
        case SDLK_TAB:
            return InputIME::kTab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return InputIME::kEnter;
        case SDLK_ESCAPE:
            return InputIME::kEscape;
        case SDLK_RIGHT:
            return InputIME::kRight;
        case SDLK_LEFT:
            return InputIME::kLeft;
        case SDLK_DELETE:
            return InputIME::kDelete;
        default:
            return 0;
    }
}

// The composition in Shift-JIS ("・" for a character without a form) with
// SDL's character cursor turned into a byte offset.
void sendComposition(WindowEventSink& sink, const char* utf8, int cursorChars) {
    std::string sjis;
    int cursorByte = -1;
    int chars = 0;
    for (const char* p = utf8; *p;) {
        if (chars == cursorChars) cursorByte = static_cast<int>(sjis.size());
        const char* next = p + 1;
        while ((static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
        std::string one;
        sjis += Cp932::fromUtf8Strict(std::string_view(p, static_cast<std::size_t>(next - p)), one)
                    ? one
                    : std::string("・");
        p = next;
        ++chars;
    }
    if (cursorByte < 0) cursorByte = static_cast<int>(sjis.size());
    sink.onTextComposition(sjis, cursorByte);
}

}  // namespace

void SdlWindow::setMadeHook(void (*hook)(SDL_Window*)) {
    g_madeHook = hook;
}

bool SdlWindow::create(const WindowDesc& desc) {
    Impl& d = *impl_;
    if (d.window) return false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // The start-up fails without a message box (there may be no display
        // to show one on); the reason goes to the error output.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            qel::logMessage("SDL: %s", SDL_GetError());
            return false;
        }
        d.ownsVideo = true;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); isUnaskedHeadlessDriver(driver)) {
        // Without a display SDL falls back to a driver that shows nothing;
        // the game would run unseen until killed.
        qel::logMessage(
            "No display to show the game on (SDL found only its \"%s\" video driver). Start it "
            "in a desktop session (DISPLAY or WAYLAND_DISPLAY set), or set SDL_VIDEODRIVER=%s "
            "to run it headless on purpose.",
            driver, driver);
        destroy();
        return false;
    }
    // The game keeps running (and its clock ticking) when the window loses
    // the focus; text input is switched on only by the text entry.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The close box is a request the game may refuse: it must not come
    // twice (as a window close and again as a quit).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_StopTextInput();

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (desc.maximizeBox) flags |= SDL_WINDOW_RESIZABLE;
    const std::string title = Cp932::toUtf8(desc.title ? desc.title : "");
    // The closes sent meanwhile to the X windows made and destroyed on the
    // way (see CloseNotes) are noted from the first window on.
    std::optional<X11DisplayWatch::CloseNotes> closes;
    const auto fail = [&] {
        qel::logMessage("SDL: %s", SDL_GetError());
        closes.reset();
        destroy();
        return false;
    };
    const auto makeWindow = [&] {
        d.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    desc.width, desc.height, flags);
        if (d.window && !closes) closes.emplace(d.window);
        if (d.window && g_madeHook) g_madeHook(d.window);
        return d.window != nullptr;
    };
    const auto makeRenderer = [&](Uint32 rendererFlags) {
        d.renderer = SDL_CreateRenderer(d.window, -1, rendererFlags);
        if (d.renderer && g_madeHook) g_madeHook(d.window);
    };
    if (!makeWindow()) return fail();
    // A GL renderer makes the window's X window again for GL.
    makeRenderer(desc.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    // SDL takes a GL renderer wherever there is a GL. One that draws with
    // the CPU spends more on each frame's texture, and on the window
    // surface SDL would put on GL as well, than the game on drawing it:
    // the window is made again without GL, its frames go through its own
    // surface. A renderer or surface the player chose (SDL_RENDER_DRIVER,
    // SDL_FRAMEBUFFER_ACCELERATION) is kept.
    if (d.renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
        if (const std::string gl = glRendererName(d.renderer); drawsWithTheCpu(gl)) {
            SDL_DestroyRenderer(d.renderer);
            d.renderer = nullptr;
            SDL_DestroyWindow(d.window);
            d.window = nullptr;
            if (!SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION))
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (!makeWindow()) return fail();
            makeRenderer(SDL_RENDERER_SOFTWARE);
        }
    }
    if (!d.renderer) makeRenderer(SDL_RENDERER_SOFTWARE);
    if (d.renderer) {
        d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, desc.width, desc.height);
    }
    if (!d.renderer || !d.texture) return fail();
    // A close sent to a window made on the way (the window manager knew it
    // for a moment) is the game window's; one sent to the game window is
    // read as any later one.
    if (closes->closedOtherThan(d.window)) d.closeAsked = true;
    closes.reset();
    SDL_RendererInfo info{};
    d.softwareRenderer =
        SDL_GetRendererInfo(d.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    d.haveFrame = false;
    d.textureStale = false;
    d.frameWidth = desc.width;
    d.frameHeight = desc.height;
    d.presentRect = {0, 0, desc.width, desc.height};
    d.dirty = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    d.quietDriver = driver && (SDL_strcasecmp(driver, "dummy") == 0 ||
                               SDL_strcasecmp(driver, "offscreen") == 0);
    d.eventsWatched = false;
    if (driver && SDL_strcasecmp(driver, "x11") == 0) {
        X11DisplayWatch::watch(d.window);
        d.eventsWatched = X11DisplayWatch::connection() >= 0;
    }
    return true;
}

void SdlWindow::show() {
    if (impl_->window && !impl_->gone()) SDL_ShowWindow(impl_->window);
}

void SdlWindow::setTitle(const char* sjis) {
    {
        std::lock_guard lock(impl_->titleMutex);
        impl_->pendingTitle = Cp932::toUtf8(sjis ? sjis : "");
        impl_->titleChanged = true;
    }
    wake();
}

void SdlWindow::setFullscreenWindow(bool on) {
    SDL_Window* w = impl_->window;
    if (!w || impl_->gone()) return;
    if (on) {
        SDL_SetWindowBordered(w, SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(w, SDL_TRUE);
        if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED)) SDL_MaximizeWindow(w);
        SDL_ShowWindow(w);
    } else {
        SDL_SetWindowAlwaysOnTop(w, SDL_FALSE);
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_RestoreWindow(w);
    }
    impl_->dirty = true;
}

void SdlWindow::clientSize(int& width, int& height) const {
    width = height = 0;
    if (impl_->window && !impl_->gone()) SDL_GetWindowSize(impl_->window, &width, &height);
}

void SdlWindow::setPresentRect(const WindowRect& rect) {
    impl_->presentRect = rect;
    impl_->dirty = true;
}

bool SdlWindow::pump(WindowEventSink& sink) {
    Impl& d = *impl_;
    if (!d.window) return false;
    if (d.lost) return true;
    SDL_Event e;
    if (!d.gone()) {
        d.applyTitle();
        d.applyTextInput();
    }
    if (d.closeAsked) {
        d.closeAsked = false;
        sink.onCloseRequest();
    }
    while (!X11DisplayWatch::lost() && SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                sink.onCloseRequest();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        sink.onCloseRequest();
                        break;
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        sink.onMaximize();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        sink.onMinimize();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        sink.onRestore();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        sink.onResize(e.window.data1, e.window.data2);
                        d.dirty = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        d.dirty = true;
                        break;
                    case SDL_WINDOWEVENT_SHOWN:
                        sink.onShown(true);
                        d.dirty = true;
                        break;
                    case SDL_WINDOWEVENT_HIDDEN:
                        sink.onShown(false);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        sink.onActivate(true);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        sink.onActivate(false);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEWHEEL: {
                int y = e.wheel.y;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                if (y != 0) sink.onWheel(y * 120);
                break;
            }
            case SDL_TEXTINPUT: {
                if (!d.textOn) break;
                std::string sjis;
                sink.onTextCommit(Cp932::fromUtf8Strict(e.text.text, sjis) ? sjis.c_str()
                                                                           : nullptr);
                break;
            }
            case SDL_TEXTEDITING: {
                if (!d.textOn) break;
                sendComposition(sink, e.edit.text, e.edit.start);
                break;
            }
            case SDL_KEYDOWN:
                if (!e.key.repeat) {
                    const bool numLock = (e.key.keysym.mod & KMOD_NUM) != 0;
                    const int code = KeyTable::virtualKey(e.key.keysym.scancode, numLock);
                    const int sided = KeyTable::sidedVirtualKey(e.key.keysym.scancode);
                    std::lock_guard lock(d.inputMutex);
                    if (code > 0 && code < 256) d.latched[code] = 0x80;
                    if (sided > 0 && sided < 256) d.latched[sided] = 0x80;
                }
                // The editing keys bring no text of their own.
                if (d.textOn) {
                    if (int code = textKeyCode(e.key.keysym.sym); code != 0) sink.onTextKey(code);
                }
                // Alt+1..9: the items of the menu bar, which has no native form here.
                if (!e.key.repeat && (e.key.keysym.mod & KMOD_ALT) &&
                    e.key.keysym.scancode >= SDL_SCANCODE_1 &&
                    e.key.keysym.scancode <= SDL_SCANCODE_9) {
                    sink.onMenuShortcut(e.key.keysym.scancode - SDL_SCANCODE_1);
                }
                break;
            default:
                break;
        }
    }
    if (X11DisplayWatch::lost()) {
        // Nothing is held down on a display that is gone, and nothing of it
        // is read again.
        d.lost = true;
        {
            std::lock_guard lock(d.inputMutex);
            d.input = InputSnapshot{};
            std::memset(d.latched, 0, sizeof d.latched);
        }
        sink.onDisplayLost();
        return true;
    }
    d.sampleInput();
    return true;
}

void SdlWindow::presentPending() {
    Impl& d = *impl_;
    if (!d.renderer) return;
    int w = 0;
    int h = 0;
    // A frame equal to the one on the screen is not shown again; one taken
    // keeps the buffers going round whether it is shown or not.
    if (d.mailbox.takeChanged(d.frame, w, h) == FrameMailbox::Taken::Changed) {
        d.haveFrame = w == d.frameWidth && h == d.frameHeight;
        d.textureStale = d.haveFrame;
        d.dirty = true;
    }
    if (!d.dirty || d.gone()) return;
    d.dirty = false;
    SDL_Rect dst{d.presentRect.left, d.presentRect.top, d.presentRect.right - d.presentRect.left,
                 d.presentRect.bottom - d.presentRect.top};
    // A renderer that draws with the CPU would copy the frame into its
    // texture and the texture into the window's surface: an unscaled frame
    // goes into the window's surface straight from the buffer it came in
    // (the window thread's own until its next take). Its alpha bytes are
    // 255 throughout (an X8R8G8B8 back buffer's), so it is read as XRGB: a
    // window surface of that format takes it row by row as it is.
    if (d.softwareRenderer && d.haveFrame && dst.w == d.frameWidth && dst.h == d.frameHeight) {
        SDL_Surface* window = SDL_GetWindowSurface(d.window);
        SDL_Surface* picture = window ? SDL_CreateRGBSurfaceWithFormatFrom(
                                            d.frame.data(), d.frameWidth, d.frameHeight, 32,
                                            d.frameWidth * 4, SDL_PIXELFORMAT_RGB888)
                                      : nullptr;
        if (picture) {
            SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
            if (dst.x != 0 || dst.y != 0 || dst.w != window->w || dst.h != window->h)
                SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
            SDL_Rect at = dst;
            const bool shown = SDL_BlitSurface(picture, nullptr, window, &at) == 0;
            SDL_FreeSurface(picture);
            if (shown && SDL_UpdateWindowSurface(d.window) == 0) return;
        }
    }
    if (d.textureStale) {
        SDL_UpdateTexture(d.texture, nullptr, d.frame.data(), d.frameWidth * 4);
        d.textureStale = false;
    }
    SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
    SDL_RenderClear(d.renderer);
    SDL_RenderCopy(d.renderer, d.texture, nullptr, &dst);
    SDL_RenderPresent(d.renderer);
}

void SdlWindow::waitForWork() {
    Impl& d = *impl_;
    const bool watching = d.window && !d.gone();
    if (watching) {
        // What Xlib has read is in SDL's queue now: the connection's
        // descriptor tells of everything still to come.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || X11DisplayWatch::lost()) return;
    }
    pollfd fds[2] = {};
    nfds_t count = 0;
    if (d.wakeFd >= 0) fds[count++] = pollfd{d.wakeFd, POLLIN, 0};
    const bool connection = watching && d.eventsWatched;
    if (connection) fds[count++] = pollfd{X11DisplayWatch::connection(), POLLIN, 0};
    const bool told = d.wakeFd >= 0 && (connection || d.quietDriver || !watching);
    // A signal ends the wait early; the loop comes back.
    poll(fds, count, told ? -1 : kLookAgainMs);
    if (d.wakeFd >= 0) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t read = ::read(d.wakeFd, &wakes, sizeof wakes);
    }
}

void SdlWindow::wake() {
    if (impl_->wakeFd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(impl_->wakeFd, &one, sizeof one);
}

void SdlWindow::postFrame(PixelWords& frame, int width, int height) {
    impl_->mailbox.post(frame, width, height);
    wake();
}

void SdlWindow::readInput(InputSnapshot& out) {
    std::lock_guard lock(impl_->inputMutex);
    out = impl_->input;
    for (int key = 0; key < 256; ++key) {
        out.keys[key] |= impl_->latched[key];
        impl_->latched[key] = 0;
    }
}

void SdlWindow::setTextInput(bool on) {
    impl_->textWanted = on;
    wake();
}

void SdlWindow::destroy() {
    Impl& d = *impl_;
    // The window thread may not have looked at the display for a while (it
    // was saving on the way out): a display gone meanwhile is gone now.
    if (d.gone()) {
        // Each of these would talk to a display that is gone (hiding the
        // window waits for its answer for ever): what SDL holds for it stays
        // until the process ends.
        d.texture = nullptr;
        d.renderer = nullptr;
        d.window = nullptr;
        d.ownsVideo = false;
        return;
    }
    if (d.window && d.eventsWatched) X11DisplayWatch::forget();
    d.eventsWatched = false;
    if (d.texture) SDL_DestroyTexture(d.texture);
    if (d.renderer) SDL_DestroyRenderer(d.renderer);
    if (d.window) SDL_DestroyWindow(d.window);
    d.texture = nullptr;
    d.renderer = nullptr;
    d.window = nullptr;
    if (d.ownsVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last subsystem gone: let SDL close its own connections too.
        if (SDL_WasInit(0) == 0) SDL_Quit();
    }
    d.ownsVideo = false;
}

}  // namespace qel

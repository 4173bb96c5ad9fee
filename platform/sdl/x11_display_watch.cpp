#include "platform/sdl/x11_display_watch.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/core/log.h"

namespace qel {
namespace {

using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, IoErrorExitHandler, void*);
using ConnectionNumber = int (*)(Display*);

// Written once by watch (the window thread, before the game thread can
// call anything that reaches X); read by the handlers on any thread.
std::atomic<Display*> g_display{nullptr};
std::atomic<int> g_connection{-1};
std::atomic<bool> g_lost{false};
std::atomic<pid_t> g_owner{0};
std::atomic<bool> g_reported{false};

static_assert(std::atomic<bool>::is_always_lock_free);

void noteLoss() {
    g_lost = true;
    if (!g_reported.exchange(true))
        logMessage("The X display went away (its connection broke): the game saves and ends.");
}

// Xlib's connection error handler, on whichever thread's call noticed the
// break (its display locked against the other threads meanwhile).
int onConnectionBroken(Display* display) {
    // The window system's box runs in a forked child of the program: that
    // child ends alone, without the program's static destructors.
    if (getpid() != g_owner.load()) _exit(1);
    if (display == g_display.load()) {
        noteLoss();
    } else {
        // A connection SDL keeps to itself: Xlib ends the program as ever.
        logMessage("An X display connection broke: the program ends at once.");
    }
    return 0;
}

// Called after the handler above in place of Xlib's exit(1): the program
// ends in order, and Xlib's calls on the display fail from now on.
void onConnectionBrokenExit(Display* /*display*/, void* /*data*/) {}

// A function of the libX11 SDL loaded; null when it has none by that name.
template <class F>
F libX11(const char* name) {
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return nullptr;
    void* symbol = dlsym(library, name);
    dlclose(library);
    return reinterpret_cast<F>(symbol);
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
// When the exit handler returns, libX11 (1.8) has unlocked the display
// already and the call that met the broken connection unlocks it again as
// it returns: a lock of libX11's own that no other thread of the program
// takes. The thread sanitizer would end the program on it.
extern "C" const char* __tsan_default_suppressions() {
    return "mutex:libX11.so\n";
}
#endif

bool X11DisplayWatch::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return false;
    Display* display = info.info.x11.display;
    if (auto number = libX11<ConnectionNumber>("XConnectionNumber")) g_connection = number(display);
    const auto setHandler = libX11<SetIoErrorHandler>("XSetIOErrorHandler");
    const auto setExitHandler = libX11<SetIoErrorExitHandler>("XSetIOErrorExitHandler");
    if (!setHandler || !setExitHandler) {
        logMessage(
            "libX11 has no XSetIOErrorExitHandler (before 1.8): a lost display ends the "
            "program without saving.");
        return false;
    }
    g_owner = getpid();
    g_display = display;
    setHandler(&onConnectionBroken);
    setExitHandler(display, &onConnectionBrokenExit, nullptr);
    return true;
}

int X11DisplayWatch::connection() {
    return g_connection.load();
}

bool X11DisplayWatch::lost() {
    return g_lost.load();
}

void X11DisplayWatch::forget() {
    // The display stays known to the handlers, for its last calls.
    g_connection = -1;
}

bool X11DisplayWatch::hungUp() {
    if (g_lost.load()) return true;
    const int connection = g_connection.load();
    // Only a display whose loss the program handles: elsewhere Xlib ends it.
    if (connection < 0 || !g_display.load() || getpid() != g_owner.load()) return false;
    // Looked at, not read: what is waiting there stays Xlib's.
    pollfd look{connection, POLLRDHUP, 0};
    if (poll(&look, 1, 0) != 1 || (look.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0)
        return false;
    noteLoss();
    return true;
}

}  // namespace qel

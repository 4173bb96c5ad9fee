#include "platform/sdl/x11_display_watch.h"

#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
std::atomic<::Window> g_window{0};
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
    g_window = info.info.x11.window;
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

namespace {

using Sync = int (*)(Display*, Bool);
using InternAtom = Atom (*)(Display*, const char*, Bool);
using Predicate = Bool (*)(Display*, XEvent*, XPointer);
using CheckIfEvent = Bool (*)(Display*, XEvent*, Predicate, XPointer);
using PutBackEvent = int (*)(Display*, XEvent*);

// What a window manager's close of one window looks like.
struct CloseOf {
    ::Window window;
    Atom protocols;
    Atom deleteWindow;
};

Bool isCloseOf(Display* /*display*/, XEvent* event, XPointer wanted) {
    const auto& of = *reinterpret_cast<const CloseOf*>(wanted);
    return event->type == ClientMessage && event->xclient.window == of.window &&
           event->xclient.message_type == of.protocols && event->xclient.format == 32 &&
           static_cast<Atom>(event->xclient.data.l[0]) == of.deleteWindow;
}

// The close of `window` as `display` names its atoms; false when the atoms
// were never made (then nobody sent one).
bool closeOf(Display* display, ::Window window, CloseOf& of) {
    const auto intern = libX11<InternAtom>("XInternAtom");
    if (!intern) return false;
    of = {window, intern(display, "WM_PROTOCOLS", True), intern(display, "WM_DELETE_WINDOW", True)};
    return of.protocols != None && of.deleteWindow != None;
}

// Ends the processes the thread `tid` forked without exec (the window
// system's box, a copy of this program).
void endBoxesOf(long tid) {
    std::ifstream children("/proc/self/task/" + std::to_string(tid) + "/children");
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
    for (pid_t child = 0; children >> child;) {
        char exe[PATH_MAX] = {};
        const std::string link = "/proc/" + std::to_string(child) + "/exe";
        if (readlink(link.c_str(), exe, sizeof exe - 1) > 0 && std::strcmp(exe, self) == 0)
            kill(child, SIGKILL);
    }
}

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
using SetWireToEvent = WireToEvent (*)(Display*, int, WireToEvent);
using LockDisplay = void (*)(Display*);

// What the notes hold (one display's at a time). The reading hook runs with
// Xlib's lock of the display held, on whichever thread reads; the rest on the
// window thread.
struct Notes {
    std::mutex mutex;
    Display* display = nullptr;
    CloseOf close{};  // its window unused: any window's close is noted
    WireToEvent previous = nullptr;
    std::vector<::Window> closed;  // the X windows a close was sent to
};
Notes g_notes;

void noteIfClose(const XEvent& event) {
    std::lock_guard lock(g_notes.mutex);
    if (event.type == ClientMessage && event.xclient.format == 32 &&
        event.xclient.message_type == g_notes.close.protocols &&
        static_cast<Atom>(event.xclient.data.l[0]) == g_notes.close.deleteWindow)
        g_notes.closed.push_back(event.xclient.window);
}

// Xlib's reading of a ClientMessage off the wire, before it is queued.
Bool readNotingCloses(Display* display, XEvent* event, xEvent* wire) {
    WireToEvent previous = nullptr;
    {
        std::lock_guard lock(g_notes.mutex);
        previous = g_notes.previous;
    }
    const Bool queued = previous(display, event, wire);
    if (queued) noteIfClose(*event);
    return queued;
}

// Looks at each queued event, leaving it queued.
Bool noteQueuedClose(Display* /*display*/, XEvent* event, XPointer /*unused*/) {
    noteIfClose(*event);
    return False;
}

}  // namespace

X11DisplayWatch::CloseNotes::CloseNotes(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return;
    Display* display = info.info.x11.display;
    const auto setWireToEvent = libX11<SetWireToEvent>("XESetWireToEvent");
    const auto intern = libX11<InternAtom>("XInternAtom");
    const auto check = libX11<CheckIfEvent>("XCheckIfEvent");
    const auto lockDisplay = libX11<LockDisplay>("XLockDisplay");
    const auto unlockDisplay = libX11<LockDisplay>("XUnlockDisplay");
    if (!setWireToEvent || !intern || !check || !lockDisplay || !unlockDisplay) return;
    {
        std::lock_guard lock(g_notes.mutex);
        if (g_notes.display) return;  // one set of notes at a time
        g_notes.display = display;
        g_notes.closed.clear();
    }
    const CloseOf close{0, intern(display, "WM_PROTOCOLS", False),
                        intern(display, "WM_DELETE_WINDOW", False)};
    {
        // The display held for this thread alone while the hook is set and
        // the reading it hands on to is stored: no other thread reads (and
        // so enters the hook) before both are done. The notes' lock is
        // taken under the display's, never around it, as the hook takes it.
        lockDisplay(display);
        {
            std::lock_guard lock(g_notes.mutex);
            g_notes.close = close;
        }
        const WireToEvent previous = setWireToEvent(display, ClientMessage, &readNotingCloses);
        {
            std::lock_guard lock(g_notes.mutex);
            g_notes.previous = previous;
        }
        unlockDisplay(display);
    }
    display_ = display;
    XEvent event;
    check(display, &event, &noteQueuedClose, nullptr);
}

X11DisplayWatch::CloseNotes::~CloseNotes() {
    if (!display_) return;
    auto* display = static_cast<Display*>(display_);
    const auto setWireToEvent = libX11<SetWireToEvent>("XESetWireToEvent");
    WireToEvent previous = nullptr;
    {
        std::lock_guard lock(g_notes.mutex);
        previous = g_notes.previous;
    }
    const WireToEvent current = setWireToEvent(display, ClientMessage, previous);
    // A hook set over this one (it calls this one) stays, this one under it.
    if (current != &readNotingCloses) {
        setWireToEvent(display, ClientMessage, current);
        return;
    }
    std::lock_guard lock(g_notes.mutex);
    g_notes.display = nullptr;
    g_notes.closed.clear();
}

bool X11DisplayWatch::CloseNotes::closedOtherThan(SDL_Window* kept) {
    if (!display_) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const ::Window keptWindow =
        kept && SDL_GetWindowWMInfo(kept, &info) && info.subsystem == SDL_SYSWM_X11
            ? info.info.x11.window
            : 0;
    if (const auto sync = libX11<Sync>("XSync")) sync(static_cast<Display*>(display_), False);
    std::lock_guard lock(g_notes.mutex);
    for (const ::Window closed : g_notes.closed) {
        if (closed != keptWindow) return true;
    }
    return false;
}

struct X11DisplayWatch::CloseDuringBox::State {
    Display* display = nullptr;
    CloseOf of{};
    int stop = -1;
    long boxThread = 0;
    std::thread watcher;
    std::atomic<bool> closed{false};
    XEvent event{};
};

X11DisplayWatch::CloseDuringBox::CloseDuringBox() {
    Display* display = g_display.load();
    const int connection = g_connection.load();
    const auto check = libX11<CheckIfEvent>("XCheckIfEvent");
    if (!display || connection < 0 || !check || hungUp()) return;
    auto* state = new State;
    state->display = display;
    state->boxThread = syscall(SYS_gettid);
    state->stop = eventfd(0, EFD_CLOEXEC);
    if (state->stop < 0 || !closeOf(display, g_window.load(), state->of)) {
        if (state->stop >= 0) close(state->stop);
        delete state;
        return;
    }
    state_ = state;
    // Xlib locks the display for each call (SDL asks for its threads'
    // locking), so this thread's reads keep apart from the box's set-up.
    state->watcher = std::thread([state, check, connection] {
        for (;;) {
            pollfd fds[2] = {{state->stop, POLLIN, 0}, {connection, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[0].revents != 0) return;
            // A connection that broke is the window thread's to find.
            if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
            if (check(state->display, &state->event, &isCloseOf,
                      reinterpret_cast<XPointer>(&state->of))) {
                state->closed = true;
                endBoxesOf(state->boxThread);
                return;
            }
        }
    });
}

X11DisplayWatch::CloseDuringBox::~CloseDuringBox() {
    if (!state_) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(state_->stop, &one, sizeof one);
    state_->watcher.join();
    close(state_->stop);
    if (state_->closed && !hungUp()) {
        if (const auto putBack = libX11<PutBackEvent>("XPutBackEvent"))
            putBack(state_->display, &state_->event);
    }
    delete state_;
}

bool X11DisplayWatch::CloseDuringBox::closed() const {
    return state_ && state_->closed.load();
}

}  // namespace qel

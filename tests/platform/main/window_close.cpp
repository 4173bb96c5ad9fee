/*
 * Sends the window manager's close to each window of one process on an X display, reaching Xlib
 * only through dlopen and dlsym, with its header used just for the function types. closeWindowsOf
 * opens a connection of its own, puts in an error handler that ignores every error, holds the
 * server while it walks the window tree from the root matching _NET_WM_PID, then releases it,
 * syncs so the events go out, and puts the old handler back. readPendingEvents borrows the libX11
 * already in the process and makes one round trip on an SDL window's own connection.
 */
#include "tests/platform/main/window_close.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <functional>

namespace qel::test {

bool closeWindowsOf(const std::string& display, pid_t pid) {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11) return false;
    auto fn = [x11](const char* name) { return dlsym(x11, name); };
    const auto open = reinterpret_cast<decltype(&XOpenDisplay)>(fn("XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(fn("XCloseDisplay"));
    const auto atom = reinterpret_cast<decltype(&XInternAtom)>(fn("XInternAtom"));
    const auto tree = reinterpret_cast<decltype(&XQueryTree)>(fn("XQueryTree"));
    const auto property = reinterpret_cast<decltype(&XGetWindowProperty)>(fn("XGetWindowProperty"));
    const auto xfree = reinterpret_cast<decltype(&XFree)>(fn("XFree"));
    const auto send = reinterpret_cast<decltype(&XSendEvent)>(fn("XSendEvent"));
    const auto root = reinterpret_cast<decltype(&XDefaultRootWindow)>(fn("XDefaultRootWindow"));
    const auto grab = reinterpret_cast<decltype(&XGrabServer)>(fn("XGrabServer"));
    const auto ungrab = reinterpret_cast<decltype(&XUngrabServer)>(fn("XUngrabServer"));
    const auto sync = reinterpret_cast<decltype(&XSync)>(fn("XSync"));
    const auto onError = reinterpret_cast<decltype(&XSetErrorHandler)>(fn("XSetErrorHandler"));
    // Every symbol must resolve before the display is opened; a missing one gives false, as no
    // display would, after the library is let go.
    Display* d = open && closeDisplay && atom && tree && property && xfree && send && root &&
                         grab && ungrab && sync && onError
                     ? open(display.c_str())
                     : nullptr;
    if (!d) {
        dlclose(x11);
        return false;
    }
    // A window that went meanwhile is passed over (Xlib's own handler would
    // end the test).
    const XErrorHandler was = onError([](Display*, XErrorEvent*) { return 0; });
    // With only_if_exists False, each atom is made when the server lacks it, so a name never comes
    // back as None.
    const Atom pidAtom = atom(d, "_NET_WM_PID", False);
    const Atom protocols = atom(d, "WM_PROTOCOLS", False);
    const Atom deleteWindow = atom(d, "WM_DELETE_WINDOW", False);
    int sent = 0;
    std::function<void(Window)> visit = [&](Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        // One 32-bit item at offset 0, of any type; `value` stays null when the window has no such
        // property.
        if (property(d, w, pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                     &value) == Success &&
            value) {
            // Xlib hands format-32 data back as longs, even where a long is 64 bits, so the item
            // is read as an unsigned long: a pid 4242 stored in 32 bits reads as 4242.
            if (format == 32 && items == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = w;
                event.xclient.message_type = protocols;
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(deleteWindow);
                event.xclient.data.l[1] = CurrentTime;
                // With an empty event mask the server sends the event to the client that made the
                // window; only requests Xlib accepted are counted.
                sent += send(d, w, False, NoEventMask, &event) != 0;
            }
            xfree(value);
        }
        Window rootOut = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // A window gone before its query has no children to visit; its own property read has
        // already passed, errors ignored.
        if (tree(d, w, &rootOut, &parent, &children, &count) == 0) return;
        for (unsigned i = 0; i < count; ++i) visit(children[i]);
        if (children) xfree(children);
    };
    // With the server held, no window found can go before its close is
    // queued for its program: a window that lives a moment gets it too.
    grab(d);
    visit(root(d));
    ungrab(d);
    sync(d, False);  // sends the events; any error comes back meanwhile
    // After the sync, so any error of this walk still meets the handler that ignores it.
    onError(was);
    closeDisplay(d);
    dlclose(x11);
    return sent > 0;
}

void readPendingEvents(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // RTLD_NOLOAD takes a handle only on a libX11 already loaded (SDL's x11 driver's); it never
    // loads a fresh one, and the dlclose below drops just this reference.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    if (const auto sync = reinterpret_cast<decltype(&XSync)>(dlsym(x11, "XSync")))
        sync(info.info.x11.display, False);
    dlclose(x11);
}

}  // namespace qel::test

// The X display the SDL window is shown on: its connection's descriptor,
// which the window thread waits on for the display's events, and what
// happens when the connection breaks (the X server ended or restarted, an
// `ssh -X` link dropped, the session ended before any signal came).
//
// Xlib's own answer to a broken connection is exit(1) on whichever thread
// noticed it, which runs the program's static destructors under the running
// game thread. The handlers installed here note the loss and return instead
// (Xlib 1.8's exit handler): every later Xlib call on that display fails
// without touching it, and the program ends in order (SdlWindow reports the
// loss to the engine, which saves and ends as at a quit signal). SDL loads
// libX11 itself; its functions are looked up in the copy SDL loaded, so a
// program that never opens an X display never loads it.
//
// A write to the dead connection fails rather than ending the process: the
// program's entry catches SIGPIPE before anything starts
// (QuitSignals::catchBrokenPipes, platform/os).
#pragma once

#include <SDL.h>

namespace qel {

class X11DisplayWatch {
public:
    // Watches the display of `window` (on SDL's x11 driver): true when its
    // connection's loss now leaves the ending to the program. False on
    // another driver, or with a libX11 older than 1.8, whose exit handler
    // cannot be replaced: Xlib then ends the program as before, and the
    // descriptor is still given for waiting.
    static bool watch(SDL_Window* window);
    // The descriptor of the watched display's connection; -1 when none.
    static int connection();
    // Any thread: the watched display's connection broke. From then on
    // nothing may call SDL for that display (no pump, present or window
    // teardown): each call would only fail.
    static bool lost();
    // Any thread: lost(), or the watched connection's other end went away
    // though nothing has read from it since (the window thread saving on the
    // way out, a box's child that saw it first), which then counts as the
    // loss. Asked before a call that waits for the display's answer (showing,
    // hiding or destroying a window): on a broken connection Xlib would wait
    // for it for ever, spinning.
    static bool hungUp();
    // The watched window is going and SDL closes its display: its
    // descriptor, soon perhaps another file's, is looked at no more.
    static void forget();

    // Notes the window manager's closes sent to the program's X windows
    // while it lives, as Xlib reads each off the connection (on SDL's x11
    // driver; elsewhere nothing). SDL drops every queued event of an X window
    // it destroys, a close among them, and a renderer makes the window's X
    // window again for GL: a close sent to a window made and destroyed that
    // way would be lost. Lives on the window thread while the window is made,
    // with the display open throughout.
    class CloseNotes {
    public:
        // Starts on `window`'s display, with the closes already read from it.
        explicit CloseNotes(SDL_Window* window);
        ~CloseNotes();
        CloseNotes(const CloseNotes&) = delete;
        CloseNotes& operator=(const CloseNotes&) = delete;
        // Whether a close was sent to an X window other than `kept`'s own (one
        // made before it and destroyed since); every event the server sent
        // before the call is read first (a round trip). A close of `kept`'s
        // own stays in the queue, SDL's to tell.
        bool closedOtherThan(SDL_Window* kept);

    private:
        void* display_ = nullptr;
    };

    // Held by the window thread while a box of the window system's keeps it
    // from reading the display (SDL's X11 box, shown by a child process the
    // thread waits for): a thread of its own takes a close sent to the
    // watched window meanwhile and ends the box, and the close is put back
    // for SDL to read once the box is gone.
    class CloseDuringBox {
    public:
        CloseDuringBox();
        ~CloseDuringBox();
        CloseDuringBox(const CloseDuringBox&) = delete;
        CloseDuringBox& operator=(const CloseDuringBox&) = delete;
        // The window was closed while the box was up (and the box ended).
        bool closed() const;

    private:
        struct State;
        State* state_ = nullptr;
    };
};

}  // namespace qel

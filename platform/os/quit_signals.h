// The system's requests to end the program: SIGTERM (a session manager, a
// shutdown, kill), SIGINT (Ctrl-C in a terminal) and SIGHUP (the terminal
// went). The handler only notes the request; the engine polls it between
// frames (SysMain's system quit poll) and ends at the next point where the
// game can be saved.
//
// Two cases cannot wait for the engine. While a message box is up the
// program waits for a player who may never come, and the frame in progress
// cannot finish: a request then ends the process at once (a box shown after
// the request as well), the box's own process going with it. And a game
// thread that hangs never polls: a request arms an alarm, and if the
// program has not ended when it rings, the system ends it. Either way the
// saves keep their last committed state.
//
// Closing the window is a request the game answers, on its game thread: a
// game thread that hangs never answers it either, so a close waiting for
// its answer runs on the same alarm (Window's close watch).
//
// SIGPIPE is not a request: a write to a pipe or socket whose reader went
// away (the error output piped into a pager that quit, a log collector
// restarted, the X connection) fails instead of ending the game unsaved.
#pragma once

namespace qel {

class QuitSignals {
public:
    // Handles the three signals from now on; `hungSeconds` bounds the wait
    // for an orderly end (0: no bound). Install before SDL starts, which
    // otherwise turns SIGINT and SIGTERM into a window close that the game
    // may refuse.
    static void install(unsigned hungSeconds);
    // Catches SIGPIPE from now on, with a handler that does nothing rather
    // than SIG_IGN, so that every program started from here gets the
    // default back. First thing in the program, before any thread starts.
    static void catchBrokenPipes();
    // Whether one of them came (any thread; the engine's poll).
    static bool requested();
    // The exit status of a process ended by a request: 128 plus its number.
    static int exitStatus();
    // Window::CloseWatch: arms the alarm while a window close waits for the
    // game thread (true) and disarms it once the game refused (false). A
    // quit signal's alarm is left as it is, and a second close keeps the
    // first one's time.
    static void watchClose(bool waiting);

    // Held while a message box is up.
    class BoxScope {
    public:
        BoxScope();
        ~BoxScope();
        BoxScope(const BoxScope&) = delete;
        BoxScope& operator=(const BoxScope&) = delete;
    };
};

}  // namespace qel

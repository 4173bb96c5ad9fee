// The window manager's close, sent to a running program's windows from
// outside it, as a window's close button sends it.
#pragma once

#include <sys/types.h>

#include <string>

struct SDL_Window;

namespace qel::test {

// Sends the windows of process `pid` on X display `display` the window
// manager's close (WM_DELETE_WINDOW); false when it has none yet (or Xlib
// cannot be had). The server is held meanwhile, so every window found gets
// its close before it can go. Xlib is loaded as the program loads it.
bool closeWindowsOf(const std::string& display, pid_t pid);

// Reads what the X server has sent so far on the connection of `window` (an
// SDL window of this process, on SDL's x11 driver) into Xlib's queue, as any
// round trip of the program's would: the events stay queued.
void readPendingEvents(SDL_Window* window);

}  // namespace qel::test

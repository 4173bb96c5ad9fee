// The X display the SDL window is shown on: its connection's descriptor,
// which the window thread waits on for the display's events. SDL loads
// libX11 itself; its functions are looked up in the copy SDL loaded, so a
// program that never opens an X display never loads it.
#pragma once

#include <SDL.h>

namespace qel {

class X11DisplayWatch {
public:
    // Watches the display of `window` (on SDL's x11 driver); false on
    // another driver.
    static bool watch(SDL_Window* window);
    // The descriptor of the watched display's connection; -1 when none.
    static int connection();
};

}  // namespace qel

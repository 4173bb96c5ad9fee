#include "platform/sdl/x11_display_watch.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace qel {
namespace {

using ConnectionNumber = int (*)(Display*);

std::atomic<int> g_connection{-1};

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

bool X11DisplayWatch::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return false;
    Display* display = info.info.x11.display;
    if (auto number = libX11<ConnectionNumber>("XConnectionNumber")) g_connection = number(display);
    return true;
}

int X11DisplayWatch::connection() {
    return g_connection.load();
}

}  // namespace qel

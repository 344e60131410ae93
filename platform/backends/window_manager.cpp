#include "platform/backends/window_manager.h"

#ifdef VOLIBEX_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace platform {

bool window_manager_switches_full_screen([[maybe_unused]] SDL_Window* window) {
#ifdef VOLIBEX_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // A manager that speaks the protocol announces itself on the root window.
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool announced = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &remaining, &data) == Success &&
                           type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return announced;
#else
    return true;
#endif
}

}  // namespace platform

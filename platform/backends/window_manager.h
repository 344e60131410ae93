#pragma once
// What the window asks of the desktop's window manager, apart from the
// window backend so that the window system's own headers stay out of it.
#include <SDL_video.h>

namespace platform {

// Whether a window manager is there to switch the window to full screen.
// On X11 SDL hands the switch to the window manager (_NET_WM_STATE) and
// takes it as done: without one the window keeps its size while SDL draws
// for the size of the display, and the picture is cut off. True on the
// other window systems, whose compositors do the switch themselves.
bool window_manager_switches_full_screen(SDL_Window* window);

}  // namespace platform

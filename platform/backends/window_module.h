#pragma once
// The window backend as a module of its own, libvolibex_window.so, which the
// program loads only to open the window (the environment, play): SDL2 and
// the display libraries it needs, about fifty, then stay out of every other
// command's start, and the headless backend and the tools run on a machine
// without them.
//
// Unlike the movie module, the window module is a part of the program: its
// Pc is the program's class, and it calls the program's own code, which the
// program exports for it. It must therefore come from the very build of the
// program: its entries carry the build's identity as well as a version, and
// the program compares both before it calls anything.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc.h"
#include "platform/window_layout.h"

namespace platform {

struct WindowOptions {
    DisplayAspect aspect = DisplayAspect::FourThree;  // the shape the window opens with
};

// Raised with every change to the entries.
inline constexpr uint32_t WindowModuleVersion = 1;
// The one symbol the module exports, a function that returns its entries.
inline constexpr const char* WindowModuleEntryName = "volibex_window_module";

struct WindowModuleEntries {
    uint32_t version;   // WindowModuleVersion of the module's build
    const char* build;  // the identity of the module's build
    // Opens the window; null with a reason when no display is available.
    // The caller owns the machine.
    Pc* (*create_window_pc)(const WindowOptions& options, std::string& error);
};

// Loads the window module from beside the program (the build tree) or from
// the installed library directory beside the program's, and opens the
// window through it; null with the reason when the module cannot be loaded
// or the window cannot open.
std::unique_ptr<Pc> open_window_pc(const WindowOptions& options, std::string& error);

}  // namespace platform

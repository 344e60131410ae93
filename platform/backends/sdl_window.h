#pragma once
// The window backend: SDL2, a 640 x 400 canvas scaled by whole steps.
#include <memory>
#include <string>

#include "platform/pc.h"

namespace platform {

// Opens the window; null with a reason when no display is available.
std::unique_ptr<Pc> create_window_pc(std::string& error);

}  // namespace platform

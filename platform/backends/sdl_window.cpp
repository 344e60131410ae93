#include "platform/backends/sdl_window.h"

namespace platform {

std::unique_ptr<Pc> create_window_pc(std::string& error) {
    error = "the window backend is not built yet";
    return nullptr;
}

}  // namespace platform

// The window module's entries (platform/backends/window_module.h).
#include "platform/backends/window_module.h"

#include "platform/backends/sdl_window.h"

namespace {

platform::Pc* create_window_pc(const platform::WindowOptions& options, std::string& error) {
    return platform::create_window_pc(options, error).release();
}

constexpr platform::WindowModuleEntries Entries = {platform::WindowModuleVersion, VOLIBEX_BUILD_ID, create_window_pc};

}  // namespace

// The module's one exported symbol; the build hides every other.
extern "C" __attribute__((visibility("default"))) const platform::WindowModuleEntries* volibex_window_module() {
    return &Entries;
}

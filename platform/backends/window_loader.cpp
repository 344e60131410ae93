// Loading the window module (platform/backends/window_module.h): this side is
// a part of the program itself.
#include "platform/backends/window_module.h"
#include "platform/shared_module.h"

namespace platform {

std::unique_ptr<Pc> open_window_pc(const WindowOptions& options, std::string& error) {
    std::unique_ptr<SharedModule> module = SharedModule::open_program_module(VOLIBEX_WINDOW_MODULE, error);
    if (!module) return nullptr;
    void* entry = module->symbol(WindowModuleEntryName, error);
    if (!entry) return nullptr;
    using Entry = const WindowModuleEntries*();
    const WindowModuleEntries* entries = reinterpret_cast<Entry*>(entry)();
    if (!entries || entries->version != WindowModuleVersion || std::string(entries->build) != VOLIBEX_BUILD_ID) {
        error = module->path() + " is another build's window module, not this volibex's own";
        return nullptr;
    }
    // The module's code stays loaded when its handle goes (SharedModule),
    // for as long as the window it made.
    return std::unique_ptr<Pc>(entries->create_window_pc(options, error));
}

}  // namespace platform

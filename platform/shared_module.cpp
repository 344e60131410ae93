#include "platform/shared_module.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/host_files.h"

namespace platform {

namespace {

// The loader's last reason, or a plain word when it gave none.
std::string loader_reason() {
    const char* reason = ::dlerror();
    return reason ? reason : "the loader gave no reason";
}

}  // namespace

SharedModule::~SharedModule() { ::dlclose(handle_); }

void* SharedModule::symbol(const char* name, std::string& error) const {
    ::dlerror();  // a null symbol is told from a missing one by the reason
    void* address = ::dlsym(handle_, name);
    if (!address) error = path_ + " has no " + name + ": " + loader_reason();
    return address;
}

std::unique_ptr<SharedModule> SharedModule::open_beside_program(const std::string& file_name,
                                                                const std::vector<std::string>& directories,
                                                                std::string& error) {
    const std::string program = executable_directory();
    if (program.empty()) {
        error = "cannot find " + file_name + ": the system does not say where the program is";
        return nullptr;
    }
    std::string searched;
    for (size_t i = 0; i < directories.size(); ++i) {
        std::string directory = (std::filesystem::path(program) / directories[i]).lexically_normal().generic_string();
        if (directory.size() > 1 && directory.back() == '/') directory.pop_back();  // of "."
        // An absolute name: the loader takes the file itself and searches no
        // path for it.
        const std::string path = (std::filesystem::path(directory) / file_name).generic_string();
        // The name exactly as given: the loader does not match without case.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            // RTLD_NOW: a missing symbol is said here, not in the middle of
            // an export. RTLD_LOCAL: its symbols stay its own.
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (!handle) {
                // The loader names the file when the fault is its own, and
                // the library it lacks when the fault is a dependency's.
                std::string reason = loader_reason();
                if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
                error = "cannot load " + path + ": " + reason;
                return nullptr;
            }
            return std::make_unique<SharedModule>(handle, path);
        }
        if (i > 0) searched += i + 1 == directories.size() ? " or " : ", ";
        searched += directory;
    }
    error = file_name + " is not in " + searched;
    return nullptr;
}

std::unique_ptr<SharedModule> SharedModule::open_program_module(const std::string& file_name, std::string& error) {
    return open_beside_program(file_name, {".", VOLIBEX_INSTALLED_MODULES}, error);
}

}  // namespace platform

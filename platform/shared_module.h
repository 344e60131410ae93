#pragma once
// Code the program loads while it runs: a shared module looked for only in
// directories given relative to the program's own file, so that neither the
// current directory nor LD_LIBRARY_PATH can put other code in its place.
// The libraries the module itself needs are found the usual way.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A loaded module. Its code stays mapped after the object goes (a second
// load in the same process finds it there): the libraries it pulls in may
// start threads and register handlers that cannot be undone safely.
class SharedModule {
public:
    // Takes over a handle that dlopen gave for the file at path.
    SharedModule(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    ~SharedModule();
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

    // The address of the exported symbol; null with the loader's reason in
    // error when the module has none.
    void* symbol(const char* name, std::string& error) const;
    // The file it was loaded from.
    const std::string& path() const { return path_; }

    // Loads the module file_name from the first of directories (each
    // relative to the program's directory, "." for that directory itself)
    // that holds a file of that name. Null with error set when none does
    // ("libx.so is not in /opt/v/bin or /opt/v/lib/v") or the loader
    // refuses it ("cannot load /opt/v/bin/libx.so: " and its reason).
    static std::unique_ptr<SharedModule> open_beside_program(const std::string& file_name,
                                                             const std::vector<std::string>& directories,
                                                             std::string& error);
    // One of the program's own modules: beside the program in the build
    // tree, in lib/volibex/ from an installed program's bin/ (whatever the
    // prefix it was installed to).
    static std::unique_ptr<SharedModule> open_program_module(const std::string& file_name, std::string& error);

private:
    void* handle_;
    std::string path_;
};

}  // namespace platform

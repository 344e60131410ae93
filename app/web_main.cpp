// volibex in a web page: the environment on the browser backend, its
// workspace in the browser's storage, and the command-line tools the page's
// buttons run (import, export) on the same workspace, which the program runs
// for the page in its waits for a key.
#include <CLI/CLI.hpp>
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/backends/browser.h"
#include "platform/host_files.h"
#include "platform/pc.h"
#include "shell/program.h"

namespace {

// Where the page mounts the browser's storage; the start directory.
constexpr const char* Workspace = "/work";

// The page mounts the workspace and fills it from the browser's storage
// (web/volibex.js) before the program starts.
EM_ASYNC_JS(void, page_load_workspace, (), { await Module.volibexLoad(); });
EM_ASYNC_JS(void, page_store_now, (), { await Module.volibexStore(); });
EM_JS(void, page_program_ended, (int code), { Module.volibexEnded && Module.volibexEnded(code); });

// A command line of the tools, parsed as the program's main parses it.
int run_tool(const std::vector<std::string>& args) {
    CLI::App app{"VOLIBEX 3D"};
    app.require_subcommand(1, 1);
    int exit_code = 0;
    cli::add_init_command(app, exit_code);
    cli::add_check_command(app, exit_code);
    cli::add_video_commands(app, exit_code);
    cli::add_text_commands(app, exit_code);
    std::vector<const char*> argv{"volibex"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        app.parse(int(argv.size()), const_cast<char**>(argv.data()));
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return exit_code;
}

}  // namespace

int main() {
    page_load_workspace();
    if (!platform::file_exists(std::string(Workspace) + "/VOLIBEX.CFG")) {
        run_tool({"init", Workspace});
        page_store_now();
    }
    platform::install_pc(std::make_unique<platform::BrowserPc>());
    platform::set_browser_tool([](const std::vector<std::string>& args) {
        const int code = run_tool(args);
        std::cout.flush();
        std::cerr.flush();
        return code;
    });
    platform::set_browser_may_sleep(true);
    const int code = shell::run_program(Workspace);
    page_program_ended(code);
    return code;
}

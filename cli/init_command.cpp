#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "cli/commands.h"
#include "cli/workspace.h"
#include "platform/host_files.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

// Creates a workspace: DIR with the start-up files, WORK and VIDEO, and the
// shipped examples in WORK. Nothing that exists is overwritten: when any
// file to be written exists already, nothing at all is written.
int init_workspace(const fs::path& dir) {
    fs::path share = share_directory();
    std::vector<std::pair<fs::path, fs::path>> copies;
    // Only the error-code forms of the file system calls: a directory that
    // cannot be looked at is said, never an exception that aborts.
    std::error_code ec, entry_ec;
    for (const auto& e : fs::directory_iterator(share, ec)) {
        if (!e.is_regular_file(entry_ec)) continue;
        copies.push_back({e.path(), dir / e.path().filename()});
    }
    if (ec) {
        std::cerr << "volibex init: cannot read the shipped files in " << share << "\n";
        return 1;
    }
    fs::path examples = examples_directory();
    for (const auto& e : fs::directory_iterator(examples, ec))
        if (e.is_regular_file(entry_ec)) copies.push_back({e.path(), dir / "WORK" / e.path().filename()});
    for (const auto& [from, to] : copies) {
        if (fs::exists(to, entry_ec)) {
            std::cerr << "volibex init: " << to.string() << " exists already; nothing was written\n";
            return 1;
        }
    }
    fs::create_directories(dir / "WORK", ec);
    fs::create_directories(dir / "VIDEO", ec);
    if (ec) {
        std::cerr << "volibex init: cannot create " << dir.string() << ": " << ec.message() << "\n";
        return 1;
    }
    // Each file is written as every file of the program is, and never over
    // one made meanwhile.
    for (const auto& [from, to] : copies) {
        std::ifstream in(from, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const platform::Placed placed =
            in.bad() ? platform::Placed::Failed : platform::write_new_file(to.string(), bytes);
        if (placed == platform::Placed::NameTaken) {
            std::cerr << "volibex init: " << to.string() << " exists already\n";
            return 1;
        }
        if (placed != platform::Placed::Done) {
            std::cerr << "volibex init: cannot write " << to.string() << "\n";
            return 1;
        }
    }
    std::cout << "Workspace created in " << dir.string() << "\n";
    return 0;
}

}  // namespace

void add_init_command(CLI::App& app, int& exit_code) {
    auto* cmd = app.add_subcommand("init", "Create a workspace with the start-up files, WORK and VIDEO");
    auto dir = std::make_shared<std::string>();
    cmd->add_option("DIR", *dir, "Directory of the new workspace")->required();
    cmd->callback([dir, &exit_code] { exit_code = init_workspace(*dir); });
}

}  // namespace cli

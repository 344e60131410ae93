// The window's settings file as the environment meets it: read when the
// window opens, its faults said with the file and line, never by the tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

TEST(window_start, the_settings_file_is_read_when_the_window_opens) {
    test_support::ScratchDirectory scratch("window_start");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path file = scratch.path() / "config" / "volibex" / "volibex.conf";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "# the window\naspect = 16:9\n";
    fs::create_directory(scratch.path() / "empty");
    // SDL's display-less driver, taken because it is asked for by name.
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);

    // The window opens, then the program finds no VOLIBEX.CFG and leaves,
    // saying so on standard output and then, as the commands do, where it
    // looked and what makes a workspace.
    test_support::CommandRun r = test_support::run_volibex("", scratch.path() / "empty", scratch.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "* Error - File VOLIBEX.CFG not found\n");
    EXPECT_EQ(r.err, "volibex: warning: " + file.string() +
                         ":2: aspect is 4:3 or 1:1, not \"16:9\"; the line is ignored\n"
                         "volibex: searched in " + fs::canonical(scratch.path() / "empty").string() + "\n"
                         "volibex: the environment runs in a workspace (VOLIBEX.CFG, VOLIBEX.RGB, VOLIBEX.FNF, WORK, "
                         "VIDEO); `volibex init DIR` makes one\n");
    // With --aspect too: the option decides the shape, the file's faults are said.
    r = test_support::run_volibex("--aspect 1:1", scratch.path() / "empty", scratch.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(":2: aspect is 4:3 or 1:1"), std::string::npos) << r.err;
    // The tools never open the window and never read the file.
    r = test_support::run_volibex("help A", scratch.path() / "empty", scratch.path());
    EXPECT_EQ(r.err, "");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace

// The program's own file: the libraries it starts with, and the window
// module it loads to open the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

// FFmpeg is the movie module's, SDL2 and the display libraries the window
// module's: every command starts without them.
TEST(program_file, starts_without_ffmpeg_and_the_display_libraries) {
    test_support::ScratchDirectory scratch("volibex_needed_");
    const fs::path listing = scratch.path() / "dynamic.txt";
    const std::string command = std::string("readelf -d '") + VOLIBEX_BINARY + "' > '" + listing.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::istringstream lines(test_support::read_file(listing));
    int needed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        ++needed;
        for (const char* library : {"libav", "libsw", "libSDL", "libX"})
            EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
    EXPECT_GT(needed, 0);
}

#ifdef VOLIBEX_HAVE_WINDOW

// A program whose window module is not beside it (nor in its lib/volibex)
// says so as a window that cannot open, and its tools run all the same.
TEST(program_file, without_its_window_module_the_window_cannot_open) {
    test_support::ScratchDirectory scratch("volibex_window_module_");
    const fs::path program = scratch.path() / "bin" / "volibex";
    fs::create_directories(program.parent_path());
    fs::copy_file(VOLIBEX_BINARY, program);
    const fs::path workspace = scratch.path() / "ws";
    ASSERT_TRUE(test_support::init_workspace(workspace));
    const std::string display = "SDL_VIDEODRIVER=dummy ";
    test_support::CommandRun r = test_support::run_program(program, "", workspace, scratch.path(), display);
    EXPECT_EQ(r.exit_code, 5);
    const std::string said = "volibex: the environment cannot open its window: libvolibex_window.so is not in " +
                             program.parent_path().string() + " or " + (scratch.path() / "lib" / "volibex").string();
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    r = test_support::run_program(program, "help A", workspace, scratch.path(), display);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

#endif

}  // namespace

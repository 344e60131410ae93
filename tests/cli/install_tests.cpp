// The installed program: `cmake --install` into a fresh prefix, then a
// workspace made and an example compiled with the installed volibex alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

TEST(install, an_installed_volibex_makes_a_workspace_from_its_own_data_and_compiles) {
    test_support::ScratchDirectory scratch("volibex_install_");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path prefix = scratch.path() / "prefix";
    const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + VOLIBEX_BUILD_DIR +
                                "' --prefix '" + prefix.string() + "' > '" + (scratch.path() / "install.txt").string() +
                                "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << test_support::read_file(scratch.path() / "install.txt");
    const fs::path program = prefix / "bin" / "volibex";
    const fs::path data = prefix / "share" / "volibex";
    for (const fs::path& file : {program, data / "VOLIBEX.CFG", data / "VOLIBEX.RGB", data / "VOLIBEX.FNF",
                                 data / "volibex.hlp", data / "examples" / "BOUNCE.WNM"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;

    // A document only the installed tree has shows that init reads it, not the build's data.
    fs::copy_file(data / "examples" / "HELLO.WVF", data / "examples" / "INSTALL.WVF");
    test_support::CommandRun init = test_support::run_program(program, "init ws", scratch.path(), scratch.path());
    ASSERT_EQ(init.exit_code, 0) << init.err;
    EXPECT_TRUE(fs::exists(scratch.path() / "ws" / "WORK" / "INSTALL.WVF"));
    EXPECT_TRUE(fs::exists(scratch.path() / "ws" / "VOLIBEX.FNF"));

    test_support::CommandRun compile =
        test_support::run_program(program, "compile BOUNCE --quiet", scratch.path() / "ws", scratch.path());
    ASSERT_EQ(compile.exit_code, 0) << compile.err;
    EXPECT_NE(compile.out.find("Processing time"), std::string::npos) << compile.out;
    EXPECT_TRUE(fs::exists(scratch.path() / "ws" / "VIDEO" / "BOUNCE.VDO"));

    // Movies and smooth pictures through the movie module installed for it,
    // which it finds from its own directory (the build's is not beside it).
    EXPECT_TRUE(fs::is_regular_file(prefix / VOLIBEX_MODULE_DESTINATION / "libvolibex_movie.so"));
    for (const char* command :
         {"export BOUNCE bounce.webm --compatible", "export BOUNCE soft.png --filter smooth --scale 2"}) {
        SCOPED_TRACE(command);
        test_support::CommandRun exported =
            test_support::run_program(program, command, scratch.path() / "ws", scratch.path());
        EXPECT_EQ(exported.exit_code, 0) << exported.err;
    }
    EXPECT_GT(fs::file_size(scratch.path() / "ws" / "bounce.webm"), 0u);
    EXPECT_GT(fs::file_size(scratch.path() / "ws" / "soft.png"), 0u);

    // export --web takes the player's files from web/ beside the data,
    // which the install brings along from a web build; without them it says
    // so and leaves nothing behind.
    if (fs::is_regular_file(fs::path(VOLIBEX_SOURCE_DIR) / "build-web" / "volibex_player.wasm")) {
        test_support::CommandRun page =
            test_support::run_program(program, "export BOUNCE page/ --web", scratch.path() / "ws", scratch.path());
        EXPECT_EQ(page.exit_code, 0) << page.err;
        EXPECT_TRUE(fs::is_regular_file(scratch.path() / "ws" / "page" / "volibex_player.wasm"));
        EXPECT_TRUE(fs::is_regular_file(scratch.path() / "ws" / "page" / "index.html"));
    }
    fs::remove_all(data / "web");
    test_support::CommandRun no_player =
        test_support::run_program(program, "export BOUNCE nopage/ --web", scratch.path() / "ws", scratch.path());
    EXPECT_EQ(no_player.exit_code, 1);
    EXPECT_NE(no_player.err.find("volibex export: --web needs the player's files (player.html, volibex_player.js, "
                                 "volibex_player.wasm), which are not in " +
                                 (data / "web").string() + ":"),
              std::string::npos)
        << no_player.err;
    EXPECT_FALSE(fs::exists(scratch.path() / "ws" / "nopage"));

#ifdef VOLIBEX_HAVE_WINDOW
    // The window opens through the installed window module (SDL's
    // display-less driver), then the program finds no VOLIBEX.CFG: 2, not 5.
    EXPECT_TRUE(fs::is_regular_file(prefix / VOLIBEX_MODULE_DESTINATION / "libvolibex_window.so"));
    fs::create_directory(scratch.path() / "empty");
    test_support::CommandRun window =
        test_support::run_program(program, "", scratch.path() / "empty", scratch.path(), "SDL_VIDEODRIVER=dummy ");
    EXPECT_EQ(window.exit_code, 2) << window.err;
#endif
}

}  // namespace

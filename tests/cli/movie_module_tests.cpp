// The movie module as the program finds it: only a movie export and a
// smooth enlargement load it, it is looked for beside the program alone,
// and an export that cannot have it fails clearly and leaves nothing.
// (tests/app/program_file_tests.cpp: FFmpeg is no library of the program.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/workspace.h"
#include "tests/video/video_test_support.h"
#include "video/movie_module_entries.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandRun;

constexpr const char* ModuleName = "libvolibex_movie.so";

// A copy of the program in a directory of its own, beside which each test
// puts a module of its choosing (or none), and a workspace with a video of
// two frames.
class movie_module_load : public video_test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        program_ = directory_ / "bin" / "volibex";
        fs::create_directories(program_.parent_path());
        fs::copy_file(VOLIBEX_BINARY, program_);
        workspace_ = directory_ / "ws";
        ASSERT_TRUE(test_support::init_workspace(workspace_));
        const std::string clip = (workspace_ / "VIDEO" / "CLIP.VDO").string();
        video_test::paint_rendered_screen(video_test::screen(), 2);
        ASSERT_GT(video::append_frame(clip, palette_), 0u);
        ASSERT_GT(video::append_frame(clip, palette_), 0u);
    }

    CommandRun run(const std::string& arguments, const std::string& environment = "") {
        return test_support::run_program(program_, arguments, workspace_, directory_, environment);
    }

    // The files and directories the workspace holds beside its own.
    std::vector<std::string> left_behind() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(workspace_)) {
            const std::string name = entry.path().filename().string();
            if (name != "WORK" && name != "VIDEO" && name.rfind("VOLIBEX.", 0) != 0 && name.rfind("volibex.", 0) != 0)
                names.push_back(name);
        }
        return names;
    }

    fs::path program_, workspace_;
};

TEST_F(movie_module_load, an_export_that_cannot_load_it_names_it_and_why_and_leaves_nothing) {
    const fs::path beside = program_.parent_path() / ModuleName;
    // Where a module lies that the program must not take: the start
    // directory and a directory of LD_LIBRARY_PATH.
    const fs::path elsewhere = directory_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(VOLIBEX_MOVIE_MODULE_FILE, elsewhere / ModuleName);
    fs::copy_file(VOLIBEX_MOVIE_MODULE_FILE, workspace_ / ModuleName);
    const struct Case {
        const char* name;
        const char* module;  // copied beside the program; null: none, "": a file that is no module
        std::string reason;
    } cases[] = {
        {"missing", nullptr, "libvolibex_movie.so is not in "},
        {"no module", "", "invalid ELF header"},
        {"foreign", VOLIBEX_FOREIGN_MOVIE_MODULE,
         "is of version " + std::to_string(video::MovieModuleVersion + 1) + ", not " +
             std::to_string(video::MovieModuleVersion) + ": it is not this volibex's own"},
    };
    const char* exports[] = {"out.mp4", "out.webm --compatible", "big.png --filter smooth --scale 2",
                             "frames/ --filter smooth --aspect 4:3", "soft.mp4 --filter smooth --scale 2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(beside);
        if (c.module && *c.module) fs::copy_file(c.module, beside);
        if (c.module && !*c.module) std::ofstream(beside) << std::string(4096, '#');
        for (const char* out : exports) {
            SCOPED_TRACE(out);
            CommandRun r = run(std::string("export CLIP ") + out, "LD_LIBRARY_PATH='" + elsewhere.string() + "' ");
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_NE(r.err.find("volibex export: movies and smooth enlargements need the movie module: "),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(program_.parent_path().string()), std::string::npos) << r.err;
            EXPECT_EQ(left_behind(), std::vector<std::string>{ModuleName}) << r.err;
        }
    }

    // The module is never loaded where no movie and no smooth enlargement
    // is made: beside a file that is no module, all of these work.
    fs::remove(workspace_ / ModuleName);
    for (const char* command :
         {"export CLIP clip.gif --scale 2", "export CLIP one.png --scale 3 --aspect 4:3",
          "export CLIP same.png --filter smooth", "export CLIP frames/", "info CLIP", "check WORK/BOUNCE.WNM"}) {
        SCOPED_TRACE(command);
        CommandRun r = run(command);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
}

}  // namespace

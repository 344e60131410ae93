#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/configuration.h"
#include "platform/host_files.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

// A setting that names a directory which does not exist gives the start
// directory, never a directory part-way along the setting's path.
TEST(directories, a_directory_that_does_not_exist_gives_the_start_directory) {
    test_support::ScratchDirectory scratch("directories");
    ASSERT_FALSE(scratch.path().empty());
    fs::create_directories(scratch.path() / "WORK" / "SUB");
    const std::string start = fs::canonical(scratch.path()).string();

    config::Configuration config;
    config.start_directory = start;
    struct Case {
        const char* setting;
        std::string expected;
    };
    const Case cases[] = {
        {"WORK", start + "/WORK"},
        {"work\\sub", start + "/WORK/SUB"},
        {"C:WORK\\SUB", start + "/WORK/SUB"},
        {"WORK\\NOSUCH", start},
        {"NOSUCH\\SUB", start},
        {"C:\\NOSUCHROOTDIR\\WORK", start},
        {"D:\\WORK", start},
        {"", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::snprintf(config.work_directory, sizeof config.work_directory, "%s", c.setting);
        std::snprintf(config.video_directory, sizeof config.video_directory, "%s", c.setting);
        EXPECT_EQ(config::directory_path(config, config::Directory::Work), c.expected);
        EXPECT_EQ(config::directory_path(config, config::Directory::Video), c.expected);
    }
}

}  // namespace

namespace {

// The same settings resolved as paths, without changing the process's
// current directory.
TEST(directories, paths_are_resolved_against_the_start_directory_without_changing_directory) {
    test_support::ScratchDirectory scratch("directory_paths");
    ASSERT_FALSE(scratch.path().empty());
    fs::create_directories(scratch.path() / "WORK" / "SUB");
    const std::string start = fs::canonical(scratch.path()).string();
    const std::string before = platform::current_directory();

    config::Configuration config;
    config.start_directory = start;
    struct Case {
        const char* setting;
        std::string expected;
        bool exists;
    };
    const Case cases[] = {
        {"WORK", start + "/WORK", true},
        {"work\\sub", start + "/WORK/SUB", true},
        {"C:WORK\\SUB", start + "/WORK/SUB", true},
        {"WORK\\NOSUCH", start, false},
        {"C:\\NOSUCHROOTDIR\\WORK", start, false},
        {"D:\\WORK", start, false},
        {"", start, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::snprintf(config.work_directory, sizeof config.work_directory, "%s", c.setting);
        EXPECT_EQ(config::directory_path(config, config::Directory::Work), c.expected);
        EXPECT_EQ(config::path_in(config, config::Directory::Work, "A.WBJ"), c.expected + "/A.WBJ");
        EXPECT_EQ(config::directory_exists(config, config::Directory::Work), c.exists);
    }
    EXPECT_EQ(config::directory_path(config, config::Directory::Start), start);
    EXPECT_EQ(platform::current_directory(), before);
}

}  // namespace

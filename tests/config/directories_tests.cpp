#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/configuration.h"
#include "platform/host_files.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

// A setting that names a directory which does not exist leaves the current
// directory where the step before left it: the start directory, never a
// directory part-way along the setting's path.
TEST(directories, a_directory_that_does_not_exist_leaves_the_start_directory_current) {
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
        config::go_work_directory(config);
        EXPECT_EQ(platform::current_directory(), c.expected);
        config::go_video_directory(config);
        EXPECT_EQ(platform::current_directory(), c.expected);
    }
}

}  // namespace

#include "config/window_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/workspace.h"

namespace {

using platform::DisplayAspect;

TEST(window_settings, lines_of_the_file) {
    const struct {
        const char* text;
        DisplayAspect aspect;
        std::vector<std::string> findings;
    } cases[] = {
        {"", DisplayAspect::FourThree, {}},
        {"aspect = 1:1\n", DisplayAspect::Square, {}},
        {"# the window\n\n  aspect=1:1  \r\n", DisplayAspect::Square, {}},
        {"aspect = 1:1\naspect = 4:3", DisplayAspect::FourThree, {}},  // the last one counts
        // A bad value is said with its line and changes nothing.
        {"aspect = 1:1\naspect = 16:9\n", DisplayAspect::Square,
         {"w.conf:2: aspect is 4:3 or 1:1, not \"16:9\"; the line is ignored"}},
        {"aspect =\n", DisplayAspect::FourThree, {"w.conf:1: aspect is 4:3 or 1:1, not \"\"; the line is ignored"}},
        {"\n\naspect 1:1\n", DisplayAspect::FourThree,
         {"w.conf:3: \"aspect 1:1\" is no setting: a setting is KEY = VALUE"}},
        {"aspct = 1:1\n", DisplayAspect::FourThree, {"w.conf:1: unknown setting \"aspct\"; the line is ignored"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> findings;
        const config::WindowSettings settings = config::parse_window_settings(c.text, "w.conf", findings);
        EXPECT_EQ(settings.aspect, c.aspect);
        EXPECT_EQ(findings, c.findings);
    }
}

TEST(window_settings, place_of_the_file) {
    EXPECT_EQ(config::window_settings_path("/x/cfg", "/home/u"), "/x/cfg/volibex/volibex.conf");
    EXPECT_EQ(config::window_settings_path(nullptr, "/home/u"), "/home/u/.config/volibex/volibex.conf");
    EXPECT_EQ(config::window_settings_path("", "/home/u"), "/home/u/.config/volibex/volibex.conf");
    EXPECT_EQ(config::window_settings_path("relative", "/home/u"), "/home/u/.config/volibex/volibex.conf");
    EXPECT_EQ(config::window_settings_path(nullptr, nullptr), "");
}

TEST(window_settings, missing_and_unreadable_files) {
    test_support::ScratchDirectory scratch("window_settings");
    const std::string dir = scratch.path().string();
    std::vector<std::string> findings;
    EXPECT_EQ(config::read_window_settings(dir + "/none.conf", findings).aspect, DisplayAspect::FourThree);
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(config::read_window_settings(dir, findings).aspect, DisplayAspect::FourThree);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0], dir + ": cannot be read; the window takes its default settings");
    findings.clear();
    std::ofstream(dir + "/v.conf") << "aspect = 1:1\nsize = 2\n";
    EXPECT_EQ(config::read_window_settings(dir + "/v.conf", findings).aspect, DisplayAspect::Square);
    EXPECT_EQ(findings, (std::vector<std::string>{dir + "/v.conf:2: unknown setting \"size\"; the line is ignored"}));
}

// The manual page's example of the file, as it stands there.
TEST(window_settings, the_manual_example_asks_for_square_pixels) {
    std::istringstream manual(test_support::read_file(std::filesystem::path(VOLIBEX_SOURCE_DIR) / "docs/volibex.1.md"));
    std::string example;
    bool in_example = false;
    for (std::string line; std::getline(manual, line);) {
        if (line == "    # the window of VOLIBEX 3D") in_example = true;
        if (in_example && line.rfind("    ", 0) != 0) break;
        if (in_example) example += line.substr(4) + "\n";
    }
    ASSERT_NE(example, "");
    test_support::ScratchDirectory scratch("window_settings");
    std::ofstream(scratch.path() / "volibex.conf") << example;
    std::vector<std::string> findings;
    EXPECT_EQ(config::read_window_settings((scratch.path() / "volibex.conf").string(), findings).aspect,
              DisplayAspect::Square);
    EXPECT_TRUE(findings.empty());
}

}  // namespace

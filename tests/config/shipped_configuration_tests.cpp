#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/configuration.h"
#include "tests/support/workspace.h"

namespace {

// What a new workspace starts with. The mouse is off: with it on, a pointer
// that merely crosses the window walks the menus, so the user switches it
// on in the configuration screen when wanted.
TEST(shipped_configuration, a_new_workspace_starts_with_the_mouse_off) {
    test_support::ScratchDirectory scratch("shipped");
    ASSERT_FALSE(scratch.path().empty());
    ASSERT_TRUE(test_support::init_workspace(scratch.path() / "ws"));
    const std::string bytes = test_support::read_file(scratch.path() / "ws" / "VOLIBEX.CFG");
    ASSERT_EQ(bytes.size(), size_t(config::ConfigurationFileBytes));

    config::Configuration config;
    config::set_configuration_bytes(config, reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_STREQ(config.mouse_driver, "N");
    // The questions stay on, so that nothing is saved or left unasked.
    EXPECT_STREQ(config.prompt_on_save, "Y");
    EXPECT_STREQ(config.prompt_on_exit, "Y");
    EXPECT_FALSE(config.values.mouse);
    EXPECT_TRUE(config.values.prompt_on_save);
    EXPECT_TRUE(config.values.prompt_on_exit);
}

}  // namespace

/*
 * Checks when the configuration and the colour chart are written, what is asked first, and what
 * the caller learns from the result. The configuration in memory is made to differ from the file,
 * so the bytes on disk show whether a save took place. Keys come from a script or from a handler
 * that runs once the script is used up; the handler can read the message on the screen before it
 * supplies a key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "config/configuration.h"
#include "shell/configuration_save.h"
#include "platform/host_files.h"
#include "tests/shell/program_run.h"
#include "tests/textui/textui_test_support.h"
#include "textui/screen.h"

namespace {

namespace fs = std::filesystem;

// A loaded workspace; the test process stays in a directory of its own,
// which no save changes.
class ConfigurationSave : public testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::current_directory();
        ASSERT_TRUE(config::load_configuration(config_, ws_.dir().string()));
        // Saving with a work directory configured must still write in the
        // start directory.
        ASSERT_TRUE(config::directory_exists(*config_, config::Directory::Work));
        // The file still holds 31, so 99 on disk proves that a save happened.
        config::set_setting(*config_, config::Setting::ObjectColor, "99");
    }

    std::string saved_object_color() const {
        // The object colour is the first setting in the file, so its two digits are the first two
        // bytes.
        return program_test::read_file(ws_.dir() / "VOLIBEX.CFG").substr(0, 2);
    }

    // Answers the question (if one comes) with the key; notes the question.
    void answer_with(const std::string& script) {
        question_.clear();
        // The handler runs only when a key is wanted after the script has ended. An empty
        // question_ therefore means that nothing was asked beyond the scripted answers.
        textui_test::install(script, [this] { question_ = "(asked again)"; });
        textui::clear_screen();
    }

    program_test::Workspace ws_;
    std::string previous_;
    std::unique_ptr<config::Configuration> config_;
    std::string question_;
};

TEST_F(ConfigurationSave, answers_that_decline_write_nothing) {
    for (const char* answer : {"\"n\"", "\"N\"", "<Esc>"}) {
        SCOPED_TRACE(answer);
        config::set_setting(*config_, config::Setting::PromptOnSave, "Y");
        answer_with(answer);
        int16_t saved = 0;
        uint8_t key = shell::save_configuration(*config_, saved);
        // 13 is what a save without a question returns, so a declined save has to return something
        // else.
        EXPECT_NE(key, 13);
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(saved_object_color(), "31");
        EXPECT_EQ(question_, "");
    }
}

TEST_F(ConfigurationSave, other_answers_write_the_file) {
    config::set_setting(*config_, config::Setting::PromptOnSave, "Y");
    std::string seen;
    // The empty script makes the handler run at the first wait for a key, while the question is
    // still on row 41.
    textui_test::install("", [&] {
        seen = textui_test::trimmed_row(41);
        platform::pc().queue_key('x');
    });
    int16_t saved = 0;
    EXPECT_EQ(shell::save_configuration(*config_, saved), 'x');
    EXPECT_EQ(seen, "Save configuration ? (Y/N)");
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(saved_object_color(), "99");
    EXPECT_EQ(platform::current_directory(), previous_);
}

TEST_F(ConfigurationSave, without_prompt_on_save_the_file_is_written_at_once) {
    config::set_setting(*config_, config::Setting::PromptOnSave, "y");  // only "Y" asks
    answer_with("");
    int16_t saved = 0;
    EXPECT_EQ(shell::save_configuration(*config_, saved), 13);
    EXPECT_EQ(question_, "");
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(saved_object_color(), "99");
}

TEST_F(ConfigurationSave, a_file_that_cannot_be_written_keeps_the_flag) {
    // With the question turned off, the error message is the one place where the save waits for a
    // key.
    config::set_setting(*config_, config::Setting::PromptOnSave, "N");
    fs::remove(ws_.dir() / "VOLIBEX.CFG");
    fs::create_directory(ws_.dir() / "VOLIBEX.CFG");  // in the way of the file
    std::string seen;
    textui_test::install("", [&] {
        seen = textui_test::trimmed_row(41);
        platform::pc().queue_key('x');
    });
    int16_t saved = 0;
    shell::save_configuration(*config_, saved);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(seen, "Cannot write VOLIBEX.CFG");
}

TEST_F(ConfigurationSave, color_chart_question_and_its_offset) {
    config::set_setting(*config_, config::Setting::PromptOnSave, "Y");
    config_->color_chart->rgb[0] = 42;

    // Offset -1: no question.
    answer_with("");
    // The file has to change although no key was available.
    EXPECT_TRUE(shell::save_color_chart(*config_, -1));
    EXPECT_EQ(question_, "");
    EXPECT_EQ(program_test::read_file(ws_.dir() / "VOLIBEX.RGB")[0], 42);

    // A new value, 43, tells this save apart from the previous one: after the refusal the file
    // must still hold 42.
    config_->color_chart->rgb[0] = 43;
    std::string seen;
    textui_test::install("", [&] {
        seen = textui_test::trimmed_row(42);  // offset 2: one row lower
        platform::pc().queue_key('n');
    });
    EXPECT_FALSE(shell::save_color_chart(*config_, 2));
    EXPECT_EQ(seen, "Save color chart ? (Y/N)");
    EXPECT_EQ(program_test::read_file(ws_.dir() / "VOLIBEX.RGB")[0], 42);

    // Enter counts as consent, like any answer that does not decline.
    answer_with("<Enter>");
    EXPECT_TRUE(shell::save_color_chart(*config_, 1));
    EXPECT_EQ(program_test::read_file(ws_.dir() / "VOLIBEX.RGB")[0], 43);
}

}  // namespace

/*
 * Checks how the three save functions ask, write and report, using real files in a workspace
 * directory. A test makes a document, marks it unsaved, arms a key with answer_with and then
 * saves; it compares results such as the returned key, the saved mark, the text caught from the
 * screen and the file under WORK. The key has to be armed before the save, because a question
 * waits for it within that call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "documents/document.h"
#include "documents/document_file.h"
#include "editors/document_save.h"
#include "config/configuration.h"
#include "platform/host_files.h"
#include "tests/shell/program_run.h"
#include "tests/textui/textui_test_support.h"
#include "textui/screen.h"

namespace {

namespace fs = std::filesystem;

// A loaded workspace whose WORK directory takes the documents; the test
// process stays in a directory of its own.
class DocumentSave : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config::load_configuration(config_, ws_.dir().string()));
        // The chart is loaded into the configuration, so the configuration has to exist first;
        // tests then dereference config_->color_chart for new documents.
        ASSERT_TRUE(config::load_color_chart(*config_));
    }

    // Answers the question (if one comes) with the key; notes what it said.
    void answer_with(uint8_t key) {
        question_.clear();
        // The callback reads row 41 before it queues the key, while the box is still on the
        // screen. It captures this, so it must not run after the fixture is gone.
        textui_test::install("", [this, key] {
            question_ = textui_test::trimmed_row(41);
            platform::pc().queue_key(key);
        });
        textui::clear_screen();
    }

    fs::path work(const std::string& file) const { return ws_.dir() / "WORK" / file; }

    program_test::Workspace ws_;
    std::unique_ptr<config::Configuration> config_;
    std::string question_;
};

TEST_F(DocumentSave, the_question_names_the_document_and_declining_writes_nothing) {
    config::set_setting(*config_, config::Setting::PromptOnSave, "Y");
    // 27 is Esc. The key itself comes back to the caller, which can so tell the ways of declining
    // apart.
    for (uint8_t answer : {uint8_t('n'), uint8_t('N'), uint8_t(27)}) {
        SCOPED_TRACE(int(answer));
        documents::FrameDocument document = documents::new_frame_document("CLIP");
        ASSERT_TRUE(documents::add_line(document.frame, "SCREEN 4"));
        document.saved = 0;
        answer_with(answer);
        EXPECT_EQ(editors::save_frame_document(*config_, document), answer);
        EXPECT_EQ(question_, "Save CLIP ? (Y/N)");
        EXPECT_EQ(document.saved, 0);
        EXPECT_FALSE(fs::exists(work("CLIP.WVF")));
        EXPECT_EQ(textui::saved_region_count(), 0);
    }
}

TEST_F(DocumentSave, an_empty_name_is_saved_as_noname) {
    config::set_setting(*config_, config::Setting::PromptOnSave, "Y");
    documents::ObjectDocument document = documents::new_object_document("", *config_->color_chart);
    ASSERT_NE(documents::add_section(document.parts, "BALL"), nullptr);
    document.saved = 0;
    answer_with('x');
    EXPECT_EQ(editors::save_object_document(*config_, document), 'x');
    EXPECT_EQ(question_, "Save NONAME ? (Y/N)");
    EXPECT_EQ(document.saved, 1);
    // The replacement name is put into the document too, not just into the file name.
    EXPECT_EQ(std::string(documents::field_text(document.name)), "NONAME");
    documents::ObjectDocument read;
    ASSERT_TRUE(documents::read_object_file(work("NONAME.WBJ").string(), read).ok());
    ASSERT_EQ(read.parts.size(), 1u);
    EXPECT_STREQ(read.parts[0].name, "BALL");
    EXPECT_EQ(textui::saved_region_count(), 0) << "the notice is gone";
}

TEST_F(DocumentSave, without_prompt_on_save_the_file_is_written_at_once) {
    config::set_setting(*config_, config::Setting::PromptOnSave, "N");
    documents::AnimationDocument document = documents::new_animation_document("RUN", *config_->color_chart);
    document.saved = 0;
    answer_with('x');
    // 13 is the code of Enter. The armed key was 'x', so this value did not come from the
    // keyboard.
    EXPECT_EQ(editors::save_animation_document(*config_, document), 13);
    EXPECT_EQ(question_, "") << "no question, nothing waited for";
    EXPECT_EQ(document.saved, 1);
    EXPECT_TRUE(fs::exists(work("RUN.WNM")));
}

TEST_F(DocumentSave, a_file_that_cannot_be_written_keeps_the_document_unsaved) {
    config::set_setting(*config_, config::Setting::PromptOnSave, "N");
    fs::create_directory(work("BAD.WVF"));  // in the way of the file
    documents::FrameDocument document = documents::new_frame_document("BAD");
    document.saved = 0;
    answer_with('x');
    editors::save_frame_document(*config_, document);
    EXPECT_EQ(document.saved, 0);
    // No question is asked here: the text caught on row 41 is the failure notice, which waits for
    // a key as well.
    EXPECT_EQ(question_, "Cannot write BAD.WVF");
    EXPECT_TRUE(fs::is_directory(work("BAD.WVF")));
}

}  // namespace

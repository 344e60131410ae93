#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "documents/document.h"
#include "documents/document_file.h"
#include "editors/open_documents.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

std::string bytes_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A hang-up writes every changed open document beside its file as
// NAME.EXT.SAV, byte for byte what saving it would have written, and leaves
// alone the saved ones, the closed ones and the files they came from. What
// has a rescue's name already (an earlier hang-up's rescue, a directory)
// stays: the rescue takes NAME.EXT.SAV2, then SAV3.
TEST(open_documents, a_rescue_writes_each_changed_open_document_beside_its_file) {
    test_support::ScratchDirectory scratch("rescue");
    ASSERT_FALSE(scratch.path().empty());
    fs::create_directory(scratch.path() / "WORK");
    config::Configuration config;
    config.start_directory = scratch.path().string();
    std::strcpy(config.work_directory, "WORK");
    const config::ColorChart chart{};

    documents::ObjectDocument ball = documents::new_object_document("BALL", chart);
    documents::NamedSection* part = documents::add_section(ball.parts, "BODY");
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(documents::add_line(part->lines, "SPHERE 10"));
    ball.saved = 0;
    documents::AnimationDocument untitled = documents::new_animation_document("", chart);
    ASSERT_TRUE(documents::add_line(untitled.camera, "POSITION 0, 0, -100"));
    untitled.saved = 0;
    documents::FrameDocument clip = documents::new_frame_document("CLIP");
    ASSERT_TRUE(documents::add_line(clip.frame, "SCREEN 4"));  // saved: nothing to rescue
    documents::FrameDocument closed = documents::new_frame_document("GONE");
    closed.saved = 0;
    std::ofstream(scratch.path() / "WORK" / "BALL.WBJ") << "the file as last saved";
    std::ofstream(scratch.path() / "WORK" / "ball.wbj.sav") << "an earlier rescue";

    { editors::TrackedDocument was_open(&closed); }
    editors::TrackedDocument open_ball(&ball), open_untitled(&untitled), open_clip(&clip);
    editors::Rescued rescued = editors::rescue_open_documents(config);
    EXPECT_EQ(rescued.written, 2);
    EXPECT_EQ(rescued.failed, 0);

    std::vector<uint8_t> expected;
    ASSERT_TRUE(documents::encode_object_file(ball, expected));
    EXPECT_EQ(test_support::read_file(scratch.path() / "WORK" / "ball.wbj.sav"), "an earlier rescue");
    EXPECT_EQ(test_support::read_file(scratch.path() / "WORK" / "BALL.WBJ.SAV2"), bytes_text(expected));
    ASSERT_TRUE(documents::encode_animation_file(untitled, expected));
    EXPECT_EQ(test_support::read_file(scratch.path() / "WORK" / "NONAME.WNM.SAV"), bytes_text(expected));

    fs::create_directory(scratch.path() / "WORK" / "NONAME.WNM.SAV2");
    ASSERT_TRUE(documents::add_line(ball.action, "COMPILE"));
    EXPECT_EQ(editors::rescue_open_documents(config).written, 2);
    EXPECT_EQ(test_support::read_file(scratch.path() / "WORK" / "NONAME.WNM.SAV"), bytes_text(expected));
    EXPECT_EQ(test_support::read_file(scratch.path() / "WORK" / "NONAME.WNM.SAV3"), bytes_text(expected));
    ASSERT_TRUE(documents::encode_object_file(ball, expected));
    EXPECT_EQ(test_support::read_file(scratch.path() / "WORK" / "BALL.WBJ.SAV3"), bytes_text(expected));
    EXPECT_EQ(test_support::read_file(scratch.path() / "WORK" / "BALL.WBJ"), "the file as last saved");
    EXPECT_FALSE(fs::exists(scratch.path() / "WORK" / "CLIP.WVF.SAV"));
    EXPECT_FALSE(fs::exists(scratch.path() / "WORK" / "GONE.WVF.SAV"));
    EXPECT_EQ(ball.saved, 0);
}

// A document whose rescue file cannot be written is counted as failed.
TEST(open_documents, a_rescue_that_cannot_write_is_counted_as_failed) {
    config::Configuration config;
    config.start_directory = "/nonexistent-volibex-start";
    documents::FrameDocument clip = documents::new_frame_document("CLIP");
    clip.saved = 0;
    editors::TrackedDocument open_clip(&clip);
    const editors::Rescued rescued = editors::rescue_open_documents(config);
    EXPECT_EQ(rescued.written, 0);
    EXPECT_EQ(rescued.failed, 1);
}

}  // namespace

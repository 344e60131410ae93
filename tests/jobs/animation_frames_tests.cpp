// The frames a viewer makes one at a time are the compile's frames, byte
// for byte, with the globals, RND and TIME carried as the compile carries
// them; a key breaks a frame as it breaks a compile, and nothing is written.
#include "tests/jobs/compiler_test_support.h"
#include "platform/keys.h"
#include "tests/support/headless_fixture.h"

namespace {

using compiler_test::CompilerTest;
namespace fs = std::filesystem;

// Writes nothing, reports only a break.
class RecordingDialog : public jobs::RunDialog {
public:
    int breaks = 0, frame = -2, code = 0;
    std::string object;
    jobs::ExistingVideo existing_video(std::string_view, int) override { return jobs::ExistingVideo::Restart; }
    void video_file_error() override {}
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void report_break(int f, std::string_view o, const language::RunFailure& failure) override {
        ++breaks;
        frame = f;
        object = std::string(o);
        code = failure.code;
    }
};

using AnimationFramesTest = CompilerTest;

TEST_F(AnimationFramesTest, every_frame_is_the_compiles_and_nothing_is_written) {
    documents::AnimationDocument compiled = rolling("ROLL", 6);
    RecordingDialog compile_dialog;
    ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, compiled, compile_dialog), jobs::RunEnd::Done);
    ASSERT_EQ(frames_in("ROLL.VDO"), 6);
    std::vector<std::vector<uint8_t>> expected;
    for (int n = 0; n < 6; ++n) expected.push_back(frame("ROLL.VDO", n));
    fs::remove(video("ROLL.VDO"));
    fs::remove(directory_ / jobs::ContinuationFileName);

    // The frames draw RND from a state of their own, which starts at 1.
    documents::AnimationDocument viewed = rolling("ROLL", 6);
    RecordingDialog dialog;
    jobs::AnimationFrames frames(*config_, workspace_->glyphs, viewed, dialog);
    EXPECT_EQ(frames.frame_total(), 6);
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(frames.make_next_frame());
        ASSERT_NE(frames.frame(n), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(frames.frame(n), frames.frame(n) + video::ScreenBytes), expected[size_t(n)]);
        EXPECT_FLOAT_EQ(frames.frame_time(n), 0.2f * float(n));
    }
    EXPECT_FALSE(frames.make_next_frame());
    EXPECT_EQ(frames.frames_made(), 6);
    EXPECT_EQ(frames.frame(6), nullptr);
    EXPECT_EQ(dialog.breaks, 0);
    EXPECT_FALSE(fs::exists(video("ROLL.VDO")));
    EXPECT_FALSE(fs::exists(directory_ / jobs::ContinuationFileName));
}

TEST_F(AnimationFramesTest, a_key_breaks_the_frame_as_it_breaks_a_compile) {
    documents::AnimationDocument viewed = rolling("ROLL", 6);
    RecordingDialog dialog;
    jobs::AnimationFrames frames(*config_, workspace_->glyphs, viewed, dialog);
    ASSERT_TRUE(frames.make_next_frame());
    // The key comes while frame 1 is drawn; the PC that draws stays the same.
    const std::array<uint8_t, platform::GraphicsBytes> screen = platform::pc().graphics;
    test_support::install_key_after_polls(3, platform::key::Esc);
    platform::pc().graphics = screen;
    EXPECT_FALSE(frames.make_next_frame());
    EXPECT_TRUE(frames.broken());
    EXPECT_EQ(dialog.breaks, 1);
    EXPECT_EQ(dialog.frame, 1);
    EXPECT_EQ(dialog.object, "BALL");
    EXPECT_EQ(dialog.code, platform::SignalUserInterrupt);
    EXPECT_EQ(frames.frames_made(), 1);
    EXPECT_FALSE(frames.make_next_frame());
    EXPECT_EQ(dialog.breaks, 1);
}

}  // namespace

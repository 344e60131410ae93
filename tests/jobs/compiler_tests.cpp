// The animation compiler and the object preview on real files: a
// workspace of the shipped start-up files with WORK and VIDEO directories,
// object files written there, and the frames read back from the video file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/document_file.h"
#include "language/evaluator.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "jobs/compiler.h"
#include "jobs/frame_writer.h"
#include "tests/jobs/compiler_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/workspace.h"
#include "video/frame_image.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;
using jobs::ExistingVideo;
using jobs::RunEnd;

// Everything the compiler asked and reported.
struct Recorder : jobs::RunDialog {
    struct Break {
        int frame;
        std::string object;
        int code;
        std::string message, detail;
        int line;
    };
    ExistingVideo answer = ExistingVideo::Cancel;
    std::string asked_field;
    int asked_frames = -1;
    int video_errors = 0;
    std::vector<int> written;
    int waits = 0;
    int time_reports = 0;
    int32_t seconds = -1, memory = -1;
    std::vector<Break> breaks;
    std::vector<int> cut_backs;
    std::function<void(int)> after_frame;

    ExistingVideo existing_video(std::string_view field, int frames) override {
        asked_field = std::string(field);
        asked_frames = frames;
        return answer;
    }
    void video_file_error() override { ++video_errors; }
    void video_cut_back(int frames) override { cut_backs.push_back(frames); }
    void frame_written(int frame, int) override {
        written.push_back(frame);
        if (after_frame) after_frame(frame);
    }
    void wait_for_key() override { ++waits; }
    void report_time(int32_t s, int32_t m) override {
        ++time_reports;
        seconds = s;
        memory = m;
    }
    void report_break(int frame, std::string_view object, const language::RunFailure& failure) override {
        breaks.push_back({frame, std::string(object), failure.code, failure.message, failure.detail, failure.line});
    }
};

constexpr uint8_t BallColor = 2 * 16 + 8;

class compiler : public compiler_test::CompilerTest {};


// The column where the projection puts x at depth 5 (default focus 0.6).
int column_of(float x) { return int(std::floor(160.0 / std::tan(0.3) * x / 5.0)) + 160; }

TEST_F(compiler, every_frame_goes_into_the_video_file_where_the_projection_puts_the_object) {
    documents::AnimationDocument animation = rolling("ROLL", 3);
    Recorder dialog;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Done);
    EXPECT_TRUE(dialog.breaks.empty());
    EXPECT_EQ(dialog.asked_frames, -1) << "no question for a new file";
    EXPECT_EQ(dialog.written, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(fs::current_path(), old_directory_) << "the compile leaves the process's directory alone";

    uint32_t total = 0;
    ASSERT_EQ(frames_in("ROLL.VDO", &total), 3);
    EXPECT_EQ(dialog.time_reports, 1);
    EXPECT_EQ(dialog.seconds, 1);
    EXPECT_EQ(dialog.memory, int32_t(total));
    config::ColorChart palette;
    ASSERT_TRUE(video::read_video_palette(video("ROLL.VDO"), palette));
    EXPECT_EQ(palette.rgb, animation.color_chart.rgb);

    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> pixels = frame("ROLL.VDO", n);
        ASSERT_EQ(pixels.size(), size_t(video::ScreenBytes));
        const int centre = column_of(0.2f * float(n) - 0.9f);
        EXPECT_EQ(pixels[100 * 320 + size_t(centre)] / 16, BallColor / 16);
        // Lit by a light at the camera: the middle faces the light.
        EXPECT_GT(pixels[100 * 320 + size_t(centre)] % 16, 4);
        EXPECT_EQ(pixels[100 * 320 + size_t(centre + 120)], 0) << "beyond the ball";
        EXPECT_EQ(pixels[5 * 320 + size_t(centre)], 0) << "above the ball";
    }
    EXPECT_NE(frame("ROLL.VDO", 0), frame("ROLL.VDO", 2));

    // The continuation file holds the state after the last frame.
    const language::GlobalVariableTable table = saved_globals("ROLL");
    EXPECT_EQ(table.frame_number, 2);
    EXPECT_FLOAT_EQ(table.time_step, 0.2f);
    EXPECT_EQ(global(table, "SEEN"), 3.0f);
    EXPECT_FLOAT_EQ(global(table, "WHEN"), 0.4f);
}

TEST_F(compiler, a_key_breaks_the_compile_and_continuing_resumes_with_the_saved_globals) {
    documents::AnimationDocument animation = rolling("ROLL", 10);
    Recorder first;
    first.after_frame = [](int frame) {
        if (frame == 4) platform::pc().queue_key('q');
    };
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, first), RunEnd::Broken);
    ASSERT_EQ(first.breaks.size(), 1u);
    EXPECT_EQ(first.breaks[0].frame, 5) << "the abandoned frame";
    EXPECT_EQ(first.breaks[0].object, "BALL");
    EXPECT_EQ(first.breaks[0].code, platform::SignalUserInterrupt);
    EXPECT_EQ(first.time_reports, 0);
    EXPECT_EQ(frames_in("ROLL.VDO"), 5);
    EXPECT_EQ(global(saved_globals("ROLL"), "SEEN"), 5.0f);
    const fs::path kept = directory_ / "kept";
    fs::create_directories(kept);
    for (const fs::path& file : {directory_ / "VIDEO" / "ROLL.VDO", directory_ / jobs::ContinuationFileName})
        fs::copy_file(file, kept / file.filename());

    Recorder second;
    second.answer = ExistingVideo::Continue;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, second), RunEnd::Done);
    EXPECT_EQ(second.asked_field, "ROLL");
    EXPECT_EQ(second.asked_frames, 5);
    EXPECT_EQ(second.written, (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(frames_in("ROLL.VDO"), 10);

    // The globals, TIME and RND went on from the files: the last frame drew
    // the tenth number of the sequence, as the unbroken compile does.
    const auto random_draw = [](int n) {
        uint32_t state = 1;
        float drawn = 0;
        for (int i = 0; i < n; ++i) drawn = language::next_random(state);
        return drawn;
    };
    const language::GlobalVariableTable table = saved_globals("ROLL");
    EXPECT_EQ(global(table, "SEEN"), 10.0f);
    EXPECT_FLOAT_EQ(global(table, "WHEN"), 1.8f);
    EXPECT_EQ(global(table, "LAST"), random_draw(10));
    documents::AnimationDocument whole = rolling("WHOLE", 10);
    Recorder third;
    ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, whole, third), RunEnd::Done);
    for (int n : {4, 5, 9}) EXPECT_EQ(frame("ROLL.VDO", n), frame("WHOLE.VDO", n)) << n;

    // A continuation file without its RND file (one of an earlier version)
    // resumes with RND started again from seed 1.
    fs::copy_file(kept / "ROLL.VDO", directory_ / "VIDEO" / "ROLL.VDO", fs::copy_options::overwrite_existing);
    fs::copy_file(kept / jobs::ContinuationFileName, directory_ / jobs::ContinuationFileName,
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(fs::remove(directory_ / jobs::RandomFileName));
    Recorder fourth;
    fourth.answer = ExistingVideo::Continue;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, fourth), RunEnd::Done);
    EXPECT_EQ(global(saved_globals("ROLL"), "LAST"), random_draw(5));
}

// A compile killed after appending a frame and before saving the state after
// it leaves the video one frame ahead of its continuation file. Continuing
// cuts that frame off and compiles it again; a file that disagrees in any
// other way cannot be continued and stays as it is.
TEST_F(compiler, a_continue_makes_the_video_agree_with_the_continuation_file) {
    documents::AnimationDocument whole = rolling("WHOLE", 6);
    Recorder unbroken;
    ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, whole, unbroken), RunEnd::Done);

    struct Case {
        int extra_frames;  // appended after the break, without continuation state
        RunEnd end;
        std::vector<int> cut_backs;
        std::vector<int> written;
    };
    const Case cases[] = {
        {0, RunEnd::Done, {}, {3, 4, 5}},
        {1, RunEnd::Done, {3}, {3, 4, 5}},
        {2, RunEnd::Broken, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra_frames);
        std::filesystem::remove(video("ROLL.VDO"));
        documents::AnimationDocument animation = rolling("ROLL", 6);
        Recorder first;
        first.after_frame = [](int frame) {
            if (frame == 2) platform::pc().queue_key('q');
        };
        ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, first), RunEnd::Broken);
        ASSERT_EQ(frames_in("ROLL.VDO"), 3);
        platform::pc().graphics.fill(77);
        for (int i = 0; i < c.extra_frames; ++i) ASSERT_GT(video::append_frame(video("ROLL.VDO"), animation.color_chart), 0u);
        const std::string before = test_support::read_file(video("ROLL.VDO"));

        Recorder resumed;
        resumed.answer = ExistingVideo::Continue;
        EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, resumed), c.end);
        EXPECT_EQ(resumed.cut_backs, c.cut_backs);
        EXPECT_EQ(resumed.written, c.written);
        if (c.end == RunEnd::Done) {
            ASSERT_EQ(frames_in("ROLL.VDO"), 6);
            for (int n = 0; n < 6; ++n) EXPECT_EQ(frame("ROLL.VDO", n), frame("WHOLE.VDO", n)) << n;
            uint32_t total = 0, whole_total = 0;
            frames_in("ROLL.VDO", &total);
            frames_in("WHOLE.VDO", &whole_total);
            EXPECT_EQ(resumed.memory, int32_t(total));
            EXPECT_EQ(total, whole_total);
        } else {
            ASSERT_EQ(resumed.breaks.size(), 1u);
            EXPECT_EQ(resumed.breaks[0].code, platform::SignalCannotContinue);
            EXPECT_EQ(test_support::read_file(video("ROLL.VDO")), before);
        }
    }
}

TEST_F(compiler, existing_frames_are_deleted_appended_to_or_left_alone) {
    documents::AnimationDocument animation = rolling("ROLL", 2);
    Recorder dialog;
    ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Done);
    struct Case {
        ExistingVideo answer;
        RunEnd end;
        int frames_after;
    } cases[] = {
        {ExistingVideo::Cancel, RunEnd::Cancelled, 2},
        {ExistingVideo::Append, RunEnd::Done, 4},
        {ExistingVideo::Continue, RunEnd::Done, 4},  // nothing is left to compile
        {ExistingVideo::Restart, RunEnd::Done, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        Recorder again;
        again.answer = c.answer;
        const int before = frames_in("ROLL.VDO");
        EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, again), c.end);
        EXPECT_EQ(again.asked_frames, before);
        EXPECT_EQ(frames_in("ROLL.VDO"), c.frames_after);
    }
    // A continued or appended compile takes the palette of the file.
    animation.color_chart.rgb[767] = 7;
    Recorder append;
    append.answer = ExistingVideo::Append;
    jobs::compile_animation(*config_, workspace_->glyphs, animation, append);
    EXPECT_EQ(animation.color_chart.rgb[767], 42);
}

TEST_F(compiler, an_empty_video_name_compiles_into_nameless) {
    documents::AnimationDocument animation = rolling("", 1);
    Recorder dialog;
    ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Done);
    EXPECT_EQ(frames_in("NAMELESS.VDO"), 1);
    Recorder again;
    again.answer = ExistingVideo::Append;
    jobs::compile_animation(*config_, workspace_->glyphs, animation, again);
    EXPECT_EQ(again.asked_field, "");
    EXPECT_EQ(frames_in("NAMELESS.VDO"), 2);
}

TEST_F(compiler, zero_frames_create_no_video_file) {
    documents::AnimationDocument animation = rolling("ROLL", 0);
    Recorder dialog;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Done);
    EXPECT_FALSE(fs::exists(video("ROLL.VDO")));
    EXPECT_EQ(dialog.seconds, 1);
    EXPECT_EQ(dialog.memory, 0);
}

TEST_F(compiler, object_files_that_cannot_be_drawn_break_the_first_frame) {
    documents::ObjectDocument bad = documents::new_object_document("BAD", *config_->color_chart);
    documents::add_line(documents::add_section(bad.parts, "BODY")->lines, "SHIFT W, 2");
    ASSERT_TRUE(documents::write_object_file(work("BAD.WBJ"), bad));
    std::vector<uint8_t> bytes(50, 0);  // shorter than an object file's header
    {
        platform::File file(std::fopen(work("SHORT.WBJ").c_str(), "wb"));
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    }
    struct Case {
        const char* object;
        int code;
    } cases[] = {
        {"NOPE", platform::SignalFileNotFound},
        {"BAD", platform::SignalObjectSyntax},
        {"SHORT", platform::SignalObjectSyntax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        documents::AnimationDocument animation = rolling("ROLL", 3);
        documents::set_text(animation.objects[0].name, c.object);
        Recorder dialog;
        EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Broken);
        ASSERT_EQ(dialog.breaks.size(), 1u);
        EXPECT_EQ(dialog.breaks[0].frame, 0);
        EXPECT_EQ(dialog.breaks[0].object, c.object);
        EXPECT_EQ(dialog.breaks[0].code, c.code);
        EXPECT_FALSE(fs::exists(video("ROLL.VDO")));
        EXPECT_FALSE(platform::pc().key_waiting());
    }
}

// The editors' check refuses names that are no file names; a compile that
// comes without the check neither writes nor deletes nor reads through them.
TEST_F(compiler, names_that_are_no_file_names_reach_no_file) {
    fs::create_directories(directory_ / "OUT");
    write_ball("../OUT/BALL");
    const std::string outside = (directory_ / "OUT" / "X.VDO").string();
    ASSERT_GT(video::append_frame(outside, *config_->color_chart), 0u);
    const std::string kept = test_support::read_file(outside);
    for (ExistingVideo answer : {ExistingVideo::Restart, ExistingVideo::Continue}) {
        documents::AnimationDocument animation = rolling("../OUT/X", 2);
        Recorder dialog;
        dialog.answer = answer;
        EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::VideoFileError);
        EXPECT_EQ(dialog.video_errors, 1);
        EXPECT_EQ(dialog.asked_frames, -1) << "nothing asked about a file there";
        EXPECT_EQ(test_support::read_file(outside), kept);
    }
    documents::AnimationDocument animation = rolling("ROLL", 2);
    documents::set_text(animation.objects[0].name, "../OUT/BALL");
    Recorder dialog;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Broken);
    ASSERT_EQ(dialog.breaks.size(), 1u);
    EXPECT_EQ(dialog.breaks[0].code, platform::SignalFileNotFound) << "the object outside is not read";
    EXPECT_FALSE(fs::exists(video("ROLL.VDO")));
}

TEST_F(compiler, a_separator_ends_the_objects_drawn) {
    documents::AnimationDocument animation = rolling("ROLL", 1);
    documents::add_section(animation.objects, "\xC4\xC4\xC4");  // the separator item
    documents::add_line(documents::add_section(animation.objects, "NOPE")->lines, "COMPILE");
    ASSERT_TRUE(documents::is_separator(animation.objects[1]));
    Recorder dialog;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Done);
    EXPECT_EQ(frames_in("ROLL.VDO"), 1);
}

TEST_F(compiler, an_error_in_the_details_names_its_frame_and_object) {
    documents::AnimationDocument animation = rolling("ROLL", 5);
    documents::add_line(documents::add_section(animation.objects, "BALL")->lines, "IF COUNT = 2");
    documents::add_line(animation.objects[1].lines, "  COLOR 300");
    documents::set_text(animation.objects[1].name, "BALL");
    Recorder dialog;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Broken);
    ASSERT_EQ(dialog.breaks.size(), 1u);
    EXPECT_EQ(dialog.breaks[0].frame, 2);
    EXPECT_EQ(dialog.breaks[0].code, platform::SignalStatement);
    EXPECT_EQ(dialog.breaks[0].detail, "Color 0 to 255");
    EXPECT_EQ(dialog.breaks[0].line, 1);
    EXPECT_EQ(frames_in("ROLL.VDO"), 2);
}

TEST_F(compiler, a_file_that_is_no_video_file_is_left_alone) {
    {
        platform::File file(std::fopen(video("ROLL.VDO").c_str(), "wb"));
        std::fputs("not a video", file.get());
    }
    documents::AnimationDocument animation = rolling("ROLL", 2);
    Recorder dialog;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::VideoFileError);
    EXPECT_EQ(dialog.video_errors, 1);
    EXPECT_EQ(fs::file_size(video("ROLL.VDO")), 11u);
}

TEST_F(compiler, a_continue_is_refused_with_a_continuation_file_of_another_video) {
    documents::AnimationDocument animation = rolling("ROLL", 4);
    Recorder first;
    first.after_frame = [](int frame) {
        if (frame == 1) platform::pc().queue_key('q');
    };
    jobs::compile_animation(*config_, workspace_->glyphs, animation, first);
    ASSERT_EQ(frames_in("ROLL.VDO"), 2);
    documents::AnimationDocument other = rolling("OTHER", 1);
    Recorder between;
    ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, other, between), RunEnd::Done);

    Recorder resumed;
    resumed.answer = ExistingVideo::Continue;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, resumed), RunEnd::Broken);
    ASSERT_EQ(resumed.breaks.size(), 1u);
    EXPECT_EQ(resumed.breaks[0].code, platform::SignalCannotContinue);
    EXPECT_EQ(resumed.breaks[0].frame, -1) << "no frame was begun";
    EXPECT_EQ(resumed.breaks[0].object, "");
    EXPECT_EQ(frames_in("ROLL.VDO"), 2);
}

TEST_F(compiler, a_continuation_file_that_cannot_be_written_breaks_the_compile) {
    // A directory of that name that cannot be removed either.
    fs::create_directories(directory_ / jobs::ContinuationFileName / "kept");
    documents::AnimationDocument animation = rolling("ROLL", 3);
    Recorder dialog;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Broken);
    ASSERT_EQ(dialog.breaks.size(), 1u);
    EXPECT_EQ(dialog.breaks[0].frame, 0);
    EXPECT_EQ(dialog.breaks[0].code, platform::SignalPrimitive);
    EXPECT_EQ(dialog.breaks[0].message, "Cannot write volibex.var");
    EXPECT_EQ(dialog.time_reports, 0);
    EXPECT_TRUE(dialog.written.empty()) << "the frame is not counted as written";
    EXPECT_EQ(frames_in("ROLL.VDO"), 1) << "the frame itself went into the video file";
    EXPECT_FALSE(platform::pc().key_waiting());
}

// A full disk, simulated with a file-size limit: the frame whose append
// fails is the break's frame, the frames before it and their continuation
// state stay, and a continue without the limit ends as the unbroken compile.
TEST_F(compiler, a_frame_that_cannot_be_written_breaks_the_compile_there) {
    documents::AnimationDocument whole = rolling("WHOLE", 5);
    Recorder unbroken;
    ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, whole, unbroken), RunEnd::Done);
    std::vector<uint32_t> sizes;
    for (int n = 0; n < 5; ++n) sizes.push_back(video::load_frame(video("WHOLE.VDO"), n)->size);

    documents::AnimationDocument animation = rolling("ROLL", 5);
    Recorder first;
    {
        // Room for two frames and part of the third.
        test_support::FileSizeLimit limit(video::FirstFrameOffset + 2 * video::FrameHeaderBytes + sizes[0] + sizes[1] +
                                          100);
        EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, first), RunEnd::Broken);
    }
    ASSERT_EQ(first.breaks.size(), 1u);
    EXPECT_EQ(first.breaks[0].frame, 2);
    EXPECT_EQ(first.breaks[0].object, "BALL");
    EXPECT_EQ(first.breaks[0].code, platform::SignalVideoFrame);
    EXPECT_EQ(first.written, (std::vector<int>{0, 1}));
    EXPECT_FALSE(platform::pc().key_waiting());
    EXPECT_EQ(frames_in("ROLL.VDO"), 2);
    EXPECT_EQ(fs::file_size(video("ROLL.VDO")), video::FirstFrameOffset + 2 * video::FrameHeaderBytes + sizes[0] + sizes[1])
        << "the failed frame is taken back";
    EXPECT_EQ(saved_globals("ROLL").frame_number, 1);
    EXPECT_EQ(global(saved_globals("ROLL"), "SEEN"), 2.0f) << "not the state after the frame drawn meanwhile";

    Recorder resumed;
    resumed.answer = ExistingVideo::Continue;
    EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, resumed), RunEnd::Done);
    EXPECT_EQ(resumed.written, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(test_support::read_file(video("ROLL.VDO")), test_support::read_file(video("WHOLE.VDO")));
}

// The frame after a failed one is drawn while the failure happens; it is
// broken off at its next poll instead of being drawn to its end, and the
// break names the frame that failed. Here the frame after would run for
// minutes and then leave a data file.
TEST_F(compiler, a_failed_write_breaks_the_frame_drawn_meanwhile_at_once) {
    documents::AnimationDocument animation = rolling("ROLL", 3);
    for (const char* line : {"IF TIME > 0", "  K = 0", "  WHILE K < 1E9", "    K = K + 1", "  CHAR D[1]",
                             "  WRITE \"DONE\" CHAR D"})
        documents::add_line(animation.objects[0].lines, line);
    Recorder dialog;
    {
        test_support::FileSizeLimit limit(1000);  // not even the first frame fits
        EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Broken);
    }
    ASSERT_EQ(dialog.breaks.size(), 1u);
    EXPECT_EQ(dialog.breaks[0].frame, 0);
    EXPECT_EQ(dialog.breaks[0].object, "BALL");
    EXPECT_EQ(dialog.breaks[0].code, platform::SignalVideoFrame);
    EXPECT_TRUE(dialog.written.empty());
    EXPECT_FALSE(platform::pc().key_waiting());
    EXPECT_FALSE(fs::exists(video("ROLL.VDO"))) << "a new file appears only whole";
    EXPECT_FALSE(fs::exists(work("DONE.DAT")));
}

TEST_F(compiler, continuation_keys_compare_up_to_their_nul) {
    language::GlobalVariableTable table;
    table.count = 1;
    std::strcpy(table.names[0], "SPIN");
    table.values[0] = 2.5f;
    table.frame_number = 7;
    char key[documents::NameBytes] = "ROLL";
    key[10] = 'x';  // bytes after the NUL do not count
    ASSERT_TRUE(jobs::save_globals(*config_, table, key));
    EXPECT_EQ(fs::file_size(directory_ / jobs::ContinuationFileName), 16u + 1712u);

    struct Case {
        const char* key;
        bool accepted;
    } cases[] = {{"ROLL", true}, {"roll", false}, {"ROLLS", false}, {"ROL", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        char field[documents::NameBytes]{};
        std::strcpy(field, c.key);
        language::GlobalVariableTable loaded;
        loaded.frame_number = -1;
        EXPECT_EQ(jobs::load_globals(*config_, loaded, field), c.accepted);
        EXPECT_EQ(loaded.frame_number, c.accepted ? 7 : -1) << "a refused file leaves the table";
        if (c.accepted) {
            EXPECT_EQ(global(loaded, "SPIN"), 2.5f);
        }
    }
    fs::remove(directory_ / jobs::ContinuationFileName);
    language::GlobalVariableTable loaded;
    EXPECT_FALSE(jobs::load_globals(*config_, loaded, key));
}

TEST_F(compiler, object_files_give_only_their_header_and_parts) {
    documents::ObjectDocument ball;
    ASSERT_TRUE(documents::read_object_file(work("BALL.WBJ"), ball).ok());
    language::RunState state;
    std::unique_ptr<jobs::ObjectFile> object = jobs::load_object_file(*config_, state, "BALL");
    ASSERT_TRUE(object);
    EXPECT_FALSE(state.failed());
    EXPECT_STREQ(object->document.name, "BALL.WBJ");
    ASSERT_EQ(object->document.parts.size(), 1u);
    EXPECT_EQ(object->document.parts[0].lines.lines, ball.parts[0].lines.lines);
    EXPECT_EQ(object->document.action.count(), 0);
    EXPECT_EQ(object->document.camera.count(), 0);
    EXPECT_EQ(object->document.light.count(), 0);
    jobs::free_object_file(object);
    EXPECT_FALSE(object);

    EXPECT_FALSE(jobs::load_object_file(*config_, state, "NONE"));
    EXPECT_EQ(language::take_failure(state).code, platform::SignalFileNotFound);
}

// The compile keeps the object files it has read; one rewritten during the
// compile, from outside or by a WRITE of the details (same size, possibly
// within one tick of the file system's clock), is drawn anew from the next
// frame on.
TEST_F(compiler, an_object_file_rewritten_during_the_compile_is_read_again) {
    constexpr uint8_t BlueColor = 3 * 16 + 8;
    documents::ObjectDocument blue;
    ASSERT_TRUE(documents::read_object_file(work("BALL.WBJ"), blue).ok());
    blue.parts[0].lines.lines[0] = "COLOR 3 * 16 + 8";
    ASSERT_TRUE(documents::write_object_file(work("BLUE.WBJ"), blue));
    const std::string blue_bytes = std::to_string(fs::file_size(work("BLUE.WBJ")));
    ASSERT_EQ(fs::file_size(work("BLUE.WBJ")), fs::file_size(work("BALL.WBJ")));

    enum class Rewrite { Outside, ByWrite };
    for (const Rewrite way : {Rewrite::Outside, Rewrite::ByWrite}) {
        SCOPED_TRACE(way == Rewrite::Outside ? "outside" : "by WRITE");
        write_ball("BALL");
        fs::remove(video("ROLL.VDO"));
        documents::AnimationDocument animation = rolling("ROLL", 3);
        Recorder dialog;
        if (way == Rewrite::Outside) {
            dialog.after_frame = [&](int frame) {
                if (frame == 0) {
                    ASSERT_TRUE(documents::write_object_file(work("BALL.WBJ"), blue));
                }
            };
        } else {
            // After drawing frame 0 the details copy BLUE over BALL.
            for (const std::string& line : {std::string("IF TIME = 0"), "  READ \"BLUE.WBJ\" CHAR A[" + blue_bytes + "]",
                                           std::string("  WRITE \"BALL.WBJ\" CHAR A")})
                documents::add_line(animation.objects[0].lines, line);
        }
        ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), RunEnd::Done);
        ASSERT_EQ(frames_in("ROLL.VDO"), 3);
        // Frame 0 is reported written once frame 1 is drawn (it is written
        // meanwhile), so a rewrite from outside then shows from frame 2.
        const int first_blue = way == Rewrite::Outside ? 2 : 1;
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            const int centre = column_of(0.2f * float(n) - 0.9f);
            EXPECT_EQ(frame("ROLL.VDO", n)[100 * 320 + size_t(centre)] / 16,
                      (n < first_blue ? BallColor : BlueColor) / 16);
        }
    }
}

TEST_F(compiler, the_preview_frames_names_and_keeps_the_picture) {
    documents::ObjectDocument ball;
    ASSERT_TRUE(documents::load_object_document(*config_, "BALL", ball).ok());
    Recorder dialog;
    ASSERT_EQ(jobs::preview_object(*config_, workspace_->glyphs, ball, dialog), RunEnd::Done);
    EXPECT_EQ(dialog.waits, 1);
    EXPECT_EQ(ball.saved, 0);
    ASSERT_FALSE(ball.preview.empty());
    EXPECT_EQ(dialog.memory, int32_t(ball.preview.size()));
    EXPECT_EQ(dialog.seconds, 1);
    EXPECT_TRUE(dialog.breaks.empty());

    std::unique_ptr<video::ScreenImage> image = documents::preview_image(ball);
    ASSERT_TRUE(image);
    ASSERT_TRUE(video::draw_image(*image));
    const auto& screen = platform::pc().graphics;
    const uint8_t outline = uint8_t(std::atoi(config_->object_color));
    for (int x : {0, 100, 319}) EXPECT_EQ(screen[size_t(x)], outline) << x;
    for (int y : {0, 150, 199}) EXPECT_EQ(screen[size_t(y * 320 + 319)], outline) << y;
    EXPECT_EQ(screen[100 * 320 + 160] / 16, BallColor / 16);
    // The name is in the picture, "<ANY KEY>" (from column 260) is not.
    int name_pixels = 0, key_pixels = 0;
    for (int y = 190; y < 197; ++y) {
        for (int x = 4; x < 4 + 4 * 6; ++x) name_pixels += screen[size_t(y * 320 + x)] == outline;
        for (int x = 260; x < 260 + 9 * 6; ++x) key_pixels += screen[size_t(y * 320 + x)] == outline;
    }
    EXPECT_GT(name_pixels, 20);
    EXPECT_EQ(key_pixels, 0);
}

TEST_F(compiler, a_preview_without_light_details_keeps_the_drawn_shades) {
    write_ball("FLAT", {});
    documents::ObjectDocument flat;
    ASSERT_TRUE(documents::load_object_document(*config_, "FLAT", flat).ok());
    Recorder dialog;
    ASSERT_EQ(jobs::preview_object(*config_, workspace_->glyphs, flat, dialog), RunEnd::Done);
    std::unique_ptr<video::ScreenImage> image = documents::preview_image(flat);
    ASSERT_TRUE(image && video::draw_image(*image));
    EXPECT_EQ(platform::pc().graphics[100 * 320 + 160], BallColor);
}

TEST_F(compiler, a_preview_with_an_error_in_its_camera_details_draws_nothing_and_reports) {
    documents::ObjectDocument ball;
    ASSERT_TRUE(documents::load_object_document(*config_, "BALL", ball).ok());
    ball.preview.assign(10, 1);  // an earlier preview goes in any case
    documents::add_line(ball.camera, "FOCUS 0");
    Recorder dialog;
    EXPECT_EQ(jobs::preview_object(*config_, workspace_->glyphs, ball, dialog), RunEnd::Broken);
    ASSERT_EQ(dialog.breaks.size(), 1u);
    EXPECT_EQ(dialog.breaks[0].frame, -1);
    EXPECT_EQ(dialog.breaks[0].code, platform::SignalStatement);
    EXPECT_EQ(dialog.breaks[0].detail, "Focus 0 to 180\xF8");
    EXPECT_TRUE(ball.preview.empty());
    EXPECT_EQ(ball.saved, 1);
    EXPECT_EQ(dialog.waits, 0);
    EXPECT_EQ(std::count(platform::pc().graphics.begin(), platform::pc().graphics.end(), BallColor), 0);
}

}  // namespace

// A compile that makes several frames at once must leave what the compile
// on one thread leaves, whatever ends it: the video's bytes, the
// continuation and RND files, the frames it said it wrote and the report of
// its break; and a continue after the break must end as the unbroken
// compile. Animations whose frames depend on the ones before are compiled
// one frame at a time on any number of threads, and must agree too.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobs/compiler.h"
#include "jobs/frame_writer.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "tests/jobs/compiler_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/workspace.h"
#include "textui/reports.h"

namespace {

namespace fs = std::filesystem;

struct Dialog : jobs::RunDialog {
    int thread_count = 1;
    jobs::ExistingVideo answer = jobs::ExistingVideo::Continue;
    std::vector<int> written;
    std::vector<std::string> breaks;
    std::function<void(int)> after_frame;

    int threads() override { return thread_count; }
    jobs::ExistingVideo existing_video(std::string_view, int) override { return answer; }
    void video_file_error() override { breaks.push_back("video file error"); }
    void frame_written(int frame, int) override {
        written.push_back(frame);
        if (after_frame) after_frame(frame);
    }
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    // The frame, the object and the code, and the lines the report shows.
    void report_break(int frame, std::string_view object, const language::RunFailure& failure) override {
        std::string report = std::to_string(frame) + " " + std::string(object) + " " + std::to_string(failure.code);
        for (const std::string& text : textui::report_texts(failure)) report += " [" + text + "]";
        breaks.push_back(report);
    }
};

// What a compile left.
struct Outcome {
    std::string video, continuation, random;
    std::vector<int> written;
    std::vector<std::string> breaks;
    bool operator==(const Outcome&) const = default;
};

class frames_in_parallel : public compiler_test::CompilerTest {
protected:
    // Six frames of two balls moving apart, the first entry's own lines
    // before its SHIFT and COMPILE.
    documents::AnimationDocument animation(const std::vector<std::string>& lines) {
        documents::AnimationDocument a = documents::new_animation_document("PAIR", *config_->color_chart);
        documents::set_text(a.video_name, "PAIR");
        documents::set_text(a.starting_time, "0.7");
        documents::set_text(a.time_increment, "0.3");
        documents::set_text(a.frame_count, "6");
        documents::NamedSection* left = documents::add_section(a.objects, "BALL");
        for (const std::string& line : lines) documents::add_line(left->lines, line);
        documents::add_line(left->lines, "SHIFT X, -TIME * 0.3 - 0.3");
        documents::add_line(left->lines, "COMPILE");
        // The last bits of TIME, made large enough to move the ball: a TIME
        // of start + k * INC instead of the running sum shows.
        documents::NamedSection* right = documents::add_section(a.objects, "BALL");
        documents::add_line(right->lines, "SHIFT Y, (TIME * 1E6 - INT(TIME * 1E6)) * 0.5");
        documents::add_line(right->lines, "SHIFT X, TIME * 0.3 + 0.3");
        documents::add_line(right->lines, "COMPILE");
        documents::add_line(a.camera, "POSITION 0, 0, -5");
        documents::add_line(a.light, "LIGHT CAMERA");
        return a;
    }

    Outcome outcome(const Dialog& dialog) const {
        return {test_support::read_file(video("PAIR.VDO")),
                test_support::read_file(directory_ / jobs::ContinuationFileName),
                test_support::read_file(directory_ / jobs::RandomFileName), dialog.written, dialog.breaks};
    }

    // The animation compiled afresh on `threads`, with `during` set up for
    // the compile (a key, a file-size limit) and gone before the continue.
    std::pair<Outcome, Outcome> compile_and_continue(const documents::AnimationDocument& source, int threads,
                                                     const std::function<std::function<void()>(Dialog&)>& during) {
        fs::remove(video("PAIR.VDO"));
        fs::remove(directory_ / jobs::ContinuationFileName);
        fs::remove(directory_ / jobs::RandomFileName);
        fs::remove(work("OUT.DAT"));
        documents::AnimationDocument first = source;
        Dialog compile;
        compile.thread_count = threads;
        {
            const std::function<void()> undo = during(compile);
            jobs::compile_animation(*config_, workspace_->glyphs, first, compile);
            undo();
        }
        Outcome broken = outcome(compile);
        documents::AnimationDocument second = source;
        Dialog resumed;
        resumed.thread_count = threads;
        jobs::compile_animation(*config_, workspace_->glyphs, second, resumed);
        return {broken, outcome(resumed)};
    }
};

TEST_F(frames_in_parallel, every_end_leaves_what_one_thread_leaves) {
    // Room on the disk for the first two frames and part of the third.
    {
        documents::AnimationDocument whole = animation({});
        Dialog dialog;
        ASSERT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, whole, dialog), jobs::RunEnd::Done);
    }
    const rlim_t room = video::FirstFrameOffset + 2 * video::FrameHeaderBytes +
                        video::load_frame(video("PAIR.VDO"), 0)->size + video::load_frame(video("PAIR.VDO"), 1)->size +
                        100;
    const auto nothing = [](Dialog&) { return std::function<void()>([] {}); };
    const auto keys = [](const char* script) {
        return [script](Dialog&) {
            platform::HeadlessOptions options;
            options.script = platform::parse_key_script(script);
            EXPECT_EQ(options.script.error, "");
            test_support::install_graphics_pc(std::move(options));
            return std::function<void()>([] { test_support::install_graphics_pc(); });
        };
    };
    // A key pressed at a poll while the frames are made lands in another
    // frame on several threads than on one (the main flow polls at its own
    // frames' statements and as it waits): the break there must leave what
    // a compile broken at that frame leaves, which the continue shows.
    enum class Key { Fixed, Timed };
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool independent;
        std::function<std::function<void()>(Dialog&)> during;
        Key key = Key::Fixed;
    };
    const Case cases[] = {
        {"frames on their own", {}, true, nothing},
        {"a global variable written", {"SET SEEN = 0", "SEEN = SEEN + 1"}, false, nothing},
        {"RND", {"SHIFT Y, RND * 0.2"}, false, nothing},
        {"a data file written", {"CHAR D[1]", "WRITE \"OUT\" CHAR D"}, false, nothing},
        {"DIAGNOSE answered with Enter", {"DIAGNOSE \"T=\", TIME"}, false,
         keys("<Enter> <Enter> <Enter> <Enter> <Enter> <Enter> <Enter> <Enter> <Enter> <Enter> <Enter> <Enter>")},
        {"a run-time error in the middle frame", {"IF COUNT = 3 LET A = 1 / 0"}, true, nothing},
        {"a drawing setting out of range in a frame", {"IF COUNT = 2", "  COLOR 300"}, true, nothing},
        {"a key pressed as a frame is written",
         {},
         true,
         [](Dialog& dialog) {
             dialog.after_frame = [](int frame) {
                 if (frame == 2) platform::pc().queue_key('q');
             };
             return std::function<void()>([] {});
         }},
        {"a key pressed while frames are made",
         {"FOR I = 1 TO 100000", "  A = I"},
         true,
         [](Dialog& dialog) {
             auto key = std::make_shared<std::unique_ptr<test_support::KeyFromThread>>();
             dialog.after_frame = [key](int frame) {
                 if (frame == 0)
                     *key = std::make_unique<test_support::KeyFromThread>(std::chrono::microseconds(0),
                                                                           platform::key::Esc);
             };
             return std::function<void()>([key] { key->reset(); });
         },
         Key::Timed},
        {"a full disk",
         {},
         true,
         [room](Dialog&) {
             auto limit = std::make_shared<test_support::FileSizeLimit>(room);
             return std::function<void()>([limit]() mutable { limit.reset(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const documents::AnimationDocument source = animation(c.lines);
        ASSERT_EQ(jobs::frame_dependency(*config_, source).empty(), c.independent) << jobs::frame_dependency(*config_, source);
        const auto [one_broken, one_done] = compile_and_continue(source, 1, c.during);
        EXPECT_FALSE(one_done.video.empty());
        for (int threads : {2, 4}) {
            SCOPED_TRACE(threads);
            const auto [broken, done] = compile_and_continue(source, threads, c.during);
            if (c.key == Key::Timed) {
                ASSERT_EQ(broken.breaks.size(), 1u);
                const int frame = int(broken.written.size());
                EXPECT_EQ(broken.breaks[0].rfind(std::to_string(frame) + " BALL " +
                                                     std::to_string(platform::SignalUserInterrupt) + " ",
                                                 0),
                          0u)
                    << broken.breaks[0];
                EXPECT_EQ(done.breaks, one_done.breaks);
                EXPECT_TRUE(done.video == one_done.video);
                EXPECT_TRUE(done.continuation == one_done.continuation);
                continue;
            }
            EXPECT_EQ(broken.breaks, one_broken.breaks);
            EXPECT_EQ(broken.written, one_broken.written);
            EXPECT_TRUE(broken.video == one_broken.video);
            EXPECT_TRUE(broken.continuation == one_broken.continuation);
            EXPECT_TRUE(broken.random == one_broken.random);
            EXPECT_TRUE(done == one_done);
        }
    }
}

// An existing video restarted and appended to: the same files as on one
// thread (an append keeps no continuation file).
TEST_F(frames_in_parallel, restart_and_append_leave_what_one_thread_leaves) {
    const documents::AnimationDocument source = animation({});
    std::vector<Outcome> one_thread;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        fs::remove(video("PAIR.VDO"));
        std::vector<Outcome> outcomes;
        for (jobs::ExistingVideo answer :
             {jobs::ExistingVideo::Restart, jobs::ExistingVideo::Restart, jobs::ExistingVideo::Append}) {
            documents::AnimationDocument animation = source;
            Dialog dialog;
            dialog.thread_count = threads;
            dialog.answer = answer;
            EXPECT_EQ(jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog), jobs::RunEnd::Done);
            outcomes.push_back(outcome(dialog));
        }
        EXPECT_EQ(outcomes[2].video.size(), 2 * outcomes[1].video.size() - video::FirstFrameOffset);
        if (one_thread.empty()) one_thread = outcomes;
        EXPECT_TRUE(outcomes == one_thread);
    }
}

}  // namespace

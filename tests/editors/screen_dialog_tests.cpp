// The editors' dialogs of the compile: the questions about an existing
// video file and the reports, as message boxes on the headless text screen.
#include "editors/screen_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "jobs/compile_lock.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "tests/jobs/compiler_test_support.h"

namespace {

// Answers each box with the next key of a list and notes the box's text
// (row 41: the boxes stand at offset 1).
class screen_dialog : public compiler_test::CompilerTest {
protected:
    void answer(std::deque<uint8_t> keys) {
        keys_ = std::move(keys);
        auto machine = std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{});
        platform::HeadlessPc* pc = machine.get();
        pc->on_script_end = [this, pc] {
            std::string row;
            for (int c = 0; c < 80; ++c) row += char(pc->text[(40 * 80 + c) * 2]);
            const size_t a = row.find_first_not_of(' ');
            boxes_.push_back(a == std::string::npos ? "" : row.substr(a, row.find_last_not_of(' ') - a + 1));
            pc->queue_key(keys_.empty() ? uint8_t(13) : keys_.front());
            if (!keys_.empty()) keys_.pop_front();
        };
        platform::install_pc(std::move(machine));
        platform::pc().set_mode(platform::VideoMode::Text50);
    }
    std::deque<uint8_t> keys_;
    std::vector<std::string> boxes_;
};

TEST_F(screen_dialog, asks_about_an_existing_file_and_shows_the_reports) {
    documents::AnimationDocument animation = rolling("", 2);
    answer({});
    editors::compile_animation(*config_, workspace_->glyphs, animation);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0], "Processing time 1 second");
    EXPECT_EQ(boxes_[1].rfind("Memory size ", 0), 0u) << boxes_[1];

    struct Case {
        std::deque<uint8_t> keys;
        int frames_after;
        std::vector<std::string> questions;
    } cases[] = {
        {{27}, 2, {"Delete  video file ? (Y/N)"}},
        {{'n', 27}, 2, {"Delete  video file ? (Y/N)", "Continue previous compile ? (Y/N)"}},
        {{'n', 'N'}, 4, {"Delete  video file ? (Y/N)", "Continue previous compile ? (Y/N)"}},
        {{'n', 'x'}, 4, {"Delete  video file ? (Y/N)", "Continue previous compile ? (Y/N)"}},
        {{'y'}, 2, {"Delete  video file ? (Y/N)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.questions.size());
        boxes_.clear();
        answer(c.keys);
        editors::compile_animation(*config_, workspace_->glyphs, animation);
        ASSERT_GE(boxes_.size(), c.questions.size());
        EXPECT_EQ(std::vector<std::string>(boxes_.begin(), boxes_.begin() + long(c.questions.size())), c.questions);
        EXPECT_EQ(frames_in("NAMELESS.VDO"), c.frames_after);
    }

    // A break: where, then the report of the signal.
    boxes_.clear();
    answer({'y'});
    documents::set_text(animation.objects[0].name, "NOPE");
    editors::compile_animation(*config_, workspace_->glyphs, animation);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Delete  video file ? (Y/N)", "Break in frame 0",
                                                "Break in object NOPE", "File not found"}));
}

// The environment's compile takes the command line's locks: while another
// process holds them, its report box names that process and nothing is
// written; once they are let go the compile runs.
TEST_F(screen_dialog, a_compile_that_another_process_holds_is_reported_in_a_box) {
    documents::AnimationDocument animation = rolling("", 2);
    // This process's own lock is another open file: to the compile it is
    // another process's.
    jobs::LockAttempt held = jobs::try_lock_file((directory_ / jobs::CompileLockFileName).string());
    ASSERT_EQ(held.outcome, jobs::LockAttempt::Outcome::Taken);
    answer({});
    editors::compile_animation(*config_, workspace_->glyphs, animation);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind("Compile in progress: process " + std::to_string(::getpid()) + " (", 0), 0u)
        << boxes_[0];
    EXPECT_FALSE(std::filesystem::exists(video("NAMELESS.VDO")));
    EXPECT_FALSE(std::filesystem::exists(directory_ / "volibex.var"));

    held.lock.reset();
    EXPECT_FALSE(std::filesystem::exists(directory_ / jobs::CompileLockFileName));
    boxes_.clear();
    answer({});
    editors::compile_animation(*config_, workspace_->glyphs, animation);
    EXPECT_EQ(frames_in("NAMELESS.VDO"), 2);
}

}  // namespace

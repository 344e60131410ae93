// The jobs find every file through the directories of the configuration: a
// compile and a run of frame details, started from a process directory that
// has nothing to do with the workspace, leave that directory as it was and
// put nothing into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/workspace.h"
#include "documents/document.h"
#include "documents/document_file.h"
#include "jobs/compiler.h"
#include "jobs/frame_details.h"
#include "language/syntax_checker.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "tests/support/workspace.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;

struct QuietDialog : jobs::RunDialog {
    std::vector<int> breaks;
    jobs::ExistingVideo existing_video(std::string_view, int) override { return jobs::ExistingVideo::Restart; }
    void video_file_error() override { breaks.push_back(-1); }
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void report_break(int, std::string_view, const language::RunFailure& failure) override {
        breaks.push_back(failure.code);
    }
};

struct NoFrameDialog : jobs::FrameDialog {
    int edit_color_chart(config::ColorChart&) override { return 0; }
    bool reset_mouse() override { return false; }
    void mouse_paint(int&, int&, int&) override {}
    void run_ended() override {}
};

int frames_in(const fs::path& file) {
    uint32_t size = 0;
    return video::scan_video_file(file.string(), size);
}

TEST(job_directories, compile_and_frame_details_leave_the_process_directory_alone) {
    auto machine = std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{});
    platform::HeadlessPc* pc = machine.get();
    pc->on_script_end = [pc] { pc->queue_key(27); };
    platform::install_pc(std::move(machine));

    test_support::ScratchDirectory start("volibex_start_");
    test_support::ScratchDirectory elsewhere("volibex_elsewhere_");
    ASSERT_FALSE(start.path().empty());
    ASSERT_FALSE(elsewhere.path().empty());
    for (const char* file : {"VOLIBEX.CFG", "VOLIBEX.RGB", "VOLIBEX.FNF"})
        fs::copy_file(fs::path(cli::share_directory()) / file, start.path() / file);
    fs::create_directories(start.path() / "WORK");
    fs::create_directories(start.path() / "VIDEO");
    std::ofstream(start.path() / "WORK" / "SHIFT.DAT") << "0.5";
    elsewhere.enter();
    const fs::path here = fs::current_path();

    auto workspace = cli::open_workspace(start.path().string());
    ASSERT_TRUE(workspace);
    config::Configuration* config = workspace->config.get();

    documents::ObjectDocument ball = documents::new_object_document("BALL", *config->color_chart);
    documents::NamedSection* part = documents::add_section(ball.parts, "BALL");
    documents::add_line(part->lines, "COLOR 2 * 16 + 8");
    documents::add_line(part->lines, "SPHERE A, B AT 0, 0, 0 SIZE 1");
    documents::add_line(ball.action, "COMPILE");
    documents::add_line(ball.camera, "POSITION 0, 0, -5");
    ASSERT_TRUE(documents::store_object_document(*config, ball));

    // The action details read a data file of the work directory and write
    // one there; the frames go to the video directory, the continuation
    // file to the start directory.
    documents::AnimationDocument animation = documents::new_animation_document("ROLL", *config->color_chart);
    documents::set_text(animation.video_name, "ROLL");
    documents::set_text(animation.frame_count, "2");
    documents::NamedSection* object = documents::add_section(animation.objects, "BALL");
    for (const char* line : {"READ \"SHIFT\" FLOAT S[1]", "SHIFT X, S[0]", "WRITE \"SEEN\" FLOAT S", "COMPILE"})
        documents::add_line(object->lines, line);
    documents::add_line(animation.camera, "POSITION 0, 0, -5");
    ASSERT_EQ(language::check_animation_document(animation, *config).code, 0);
    QuietDialog dialog;
    EXPECT_EQ(jobs::compile_animation(*config, workspace->glyphs, animation, dialog), jobs::RunEnd::Done);
    EXPECT_TRUE(dialog.breaks.empty());
    EXPECT_EQ(frames_in(start.path() / "VIDEO" / "ROLL.VDO"), 2);
    EXPECT_TRUE(fs::exists(start.path() / "WORK" / "SEEN.DAT"));
    EXPECT_TRUE(fs::exists(start.path() / jobs::ContinuationFileName));

    const std::vector<std::string> lines = {"LOAD \"ROLL\" FRAME 1", "READ \"SHIFT\" FLOAT R[1]",
                                            "WRITE \"COPY\" FLOAT R", "SAVE \"COPY\"", "SAVECHART"};
    for (const std::string& line : lines) ASSERT_EQ(language::check_frame_line(line), 0) << line;
    NoFrameDialog frame_dialog;
    const language::RunFailure failure = jobs::run_frame_details(*config, workspace->glyphs, lines, frame_dialog);
    EXPECT_EQ(failure.code, 0) << failure.message;
    EXPECT_EQ(frames_in(start.path() / "VIDEO" / "COPY.VDO"), 1);
    EXPECT_TRUE(fs::exists(start.path() / "WORK" / "COPY.DAT"));

    EXPECT_EQ(fs::current_path(), here);
    EXPECT_TRUE(fs::is_empty(here)) << "nothing is written where the process happens to be";
}

}  // namespace

// The report volibex run prints after frame details that ran to their end:
// the frame editor's own report, whose seconds are counted up to the next
// whole second.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/document_file.h"
#include "tests/support/workspace.h"
#include "tests/video/video_test_support.h"

namespace {

namespace fs = std::filesystem;

class run_report : public video_test::VideoTest {};

// Whole seconds are counted up: a run that ends within its first second
// reports 1 second, never 0 (a loaded machine may take longer, never less).
TEST_F(run_report, a_quick_run_reports_at_least_one_second) {
    ASSERT_EQ(test_support::run_volibex("init ws", directory_, directory_).exit_code, 0);
    const fs::path workspace = directory_ / "ws";
    documents::FrameDocument document = documents::new_frame_document("QUICK");
    ASSERT_TRUE(documents::add_line(document.frame, "SCREEN 4"));
    ASSERT_TRUE(documents::write_frame_file((workspace / "WORK" / "QUICK.WVF").string(), document));

    test_support::CommandRun r = test_support::run_volibex("run QUICK", workspace, directory_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Processing time [1-9][0-9]* seconds?\n"))) << r.out;
}

}  // namespace

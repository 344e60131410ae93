// The frame details and their dialog: what COLORCHART and MOUSE ask of it,
// what they do with its answers, and the end of every run.
#include "jobs/frame_details.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "language/syntax_checker.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "tests/video/video_test_support.h"

namespace {

using video_test::screen;

// Answers like a user who picks one colour and paints one stroke, and notes
// what it was asked.
struct Recorder : jobs::FrameDialog {
    bool mouse = true;
    int chosen = 26;
    int end_x = 5, end_y = 6, end_colour = 7;
    const config::ColorChart* edited = nullptr;
    int resets = 0, ends = 0;
    std::vector<int> paint_start;

    int edit_color_chart(config::ColorChart& chart) override {
        edited = &chart;
        // The editor draws over the picture.
        std::memset(screen(), 9, 64000);
        chart.rgb[26 * 3] = 1;
        return chosen;
    }
    bool reset_mouse() override {
        ++resets;
        return mouse;
    }
    void mouse_paint(int& x, int& y, int& colour) override {
        paint_start = {x, y, colour};
        x = end_x;
        y = end_y;
        colour = end_colour;
    }
    void run_ended() override { ++ends; }
};

class frame_details : public video_test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        config_ = std::make_unique<config::Configuration>();
        config::set_setting(*config_, config::Setting::ObjectColor, "15");
        config::set_setting(*config_, config::Setting::MouseDriver, "N");
        config_->start_directory = directory_.string();
        config_->color_chart = std::make_unique<config::ColorChart>(palette_);
    }

    // The code of the failure the run ended with (0: none); the report is
    // kept in failure_of_run.
    int run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) EXPECT_EQ(language::check_frame_line(line), 0) << line;
        failure_of_run = jobs::run_frame_details(*config_, glyphs_, lines, dialog_);
        return failure_of_run.code;
    }
    // Pixel (x, y), y counted from the bottom as the details count.
    static uint8_t pixel(int x, int y) { return screen()[size_t((199 - y) * 320 + x)]; }

    Recorder dialog_;
    language::RunFailure failure_of_run;
    std::unique_ptr<config::Configuration> config_;
    language::GlyphTable glyphs_;
};

// A FOR of an empty block never reaches a statement; a key pressed while it
// goes round breaks the run at the FOR.
TEST_F(frame_details, a_never_ending_empty_for_is_broken_by_a_key) {
    for (const char* step : {"0", "1E-9"}) {
        SCOPED_TRACE(step);
        test_support::install_key_after_polls(1000, 'q');
        EXPECT_EQ(run({"SCREEN 3", std::string("FOR U = 0 TO 1 STEP ") + step, "SCREEN 4"}), platform::SignalUserInterrupt);
        EXPECT_EQ(failure_of_run.line, 1);
        EXPECT_EQ(screen()[0], 3) << "the line after it did not run";
    }
}

TEST_F(frame_details, colorchart_edits_the_system_chart_and_the_picture_comes_back) {
    EXPECT_EQ(run({"SCREEN 3", "COLORCHART C", "PIXEL 2, 1 = C"}), 0);
    EXPECT_EQ(dialog_.edited, config_->color_chart.get());
    EXPECT_EQ(config_->color_chart->rgb[26 * 3], 1) << "the change stays in the Configuration";
    EXPECT_EQ(pixel(2, 1), 26);
    EXPECT_EQ(pixel(3, 1), 3) << "the picture is back, not the editor's";
    EXPECT_EQ(dialog_.ends, 1);
}

TEST_F(frame_details, mouse_paints_from_the_variables_and_keeps_where_it_ended) {
    EXPECT_EQ(run({"X = 10", "Y = 20", "K = 44", "MOUSE X, Y COLOR K", "PIXEL X, Y = K"}), 0);
    EXPECT_EQ(dialog_.resets, 1);
    EXPECT_EQ(dialog_.paint_start, (std::vector<int>{10, 20, 44}));
    EXPECT_EQ(pixel(5, 6), 7);

    // Expressions give the start and keep nothing.
    EXPECT_EQ(run({"X = 1", "Y = 2", "K = 3", "MOUSE X, Y + 1 COLOR K * 2", "PIXEL X + Y, K = 9"}), 0);
    EXPECT_EQ(dialog_.paint_start, (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(pixel(5 + 2, 3), 9);
}

TEST_F(frame_details, mouse_without_a_driver_stops_the_run_before_its_expressions) {
    dialog_.mouse = false;
    EXPECT_EQ(run({"SCREEN 2", "MOUSE X, Y / 0 COLOR K", "SCREEN 4"}), platform::SignalPrimitive);
    EXPECT_EQ(failure_of_run.message, "Mouse not detected");
    EXPECT_EQ(failure_of_run.line, 1);
    EXPECT_TRUE(dialog_.paint_start.empty());
    EXPECT_EQ(pixel(0, 0), 2);
    EXPECT_EQ(dialog_.ends, 1) << "a stopped run ends through the dialog too";
}

}  // namespace

// The frame details through the frame editor's screen dialog: the statements
// on the headless graphics screen, the toolkit's colour chart editor and mouse
// painting driven by key scripts, and the report boxes of a failed run.
#include "editors/screen_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "language/syntax_checker.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "config/configuration.h"
#include "tests/video/video_test_support.h"
#include "textui/color_chart_editor.h"
#include "textui/keyboard.h"
#include "textui/reports.h"
#include "textui/screen.h"
#include "video/frame_image.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;
using video_test::read_bytes;
using video_test::screen;
using Screen = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

// --- frames encoded here, row by row, to compare the files with -------------

// One whole-screen frame: its 16-byte header and the encoded rows, each
// against the reference when there is one (a delta frame).
std::vector<uint8_t> frame_bytes(const Screen* reference, const Screen& pixels) {
    // Each row is stored as a 16-bit length, low byte first, followed by that many code bytes, so
    // a reader can step from row to row without decoding.
    std::vector<uint8_t> rows;
    uint8_t codes[2 * 320 + 8];
    for (int r = 0; r < 200; ++r) {
        const uint8_t* row = pixels.data() + r * 320;
        // Without a reference the row is encoded on its own. With one, the row at the same offset
        // in the reference is what it is compared with, so both screens must be 64000 bytes in the
        // same top-to-bottom order.
        int n = reference ? video::encode_delta_row(reference->data() + r * 320, row, codes)
                          : video::encode_row(row, 320, codes);
        rows.push_back(uint8_t(n));
        rows.push_back(uint8_t(n >> 8));
        rows.insert(rows.end(), codes, codes + n);
    }
    const uint32_t size = uint32_t(rows.size());
    // Bytes 4 to 7 hold the frame size as two 16-bit values, low byte first: 64 + 1 * 256 = 320
    // across and 200 down. The last four bytes give the length of the encoded rows alone, without
    // these 16 bytes.
    const uint8_t header[16] = {0, 0, 0, 0, 64, 1, 200, 0, 0, 0, 0, 0,
                                uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    std::vector<uint8_t> frame(16 + rows.size());
    std::memcpy(frame.data(), header, 16);
    std::memcpy(frame.data() + 16, rows.data(), rows.size());
    return frame;
}
std::vector<uint8_t> full(const Screen& pixels) { return frame_bytes(nullptr, pixels); }
std::vector<uint8_t> delta(const Screen& reference, const Screen& pixels) { return frame_bytes(&reference, pixels); }

// Builds the whole expected file, so the tests compare every byte: a 16-byte header, the 768 chart
// bytes, then the frames back to back in the order they were saved. The chart comes once per file
// and not once per frame.
std::vector<uint8_t> video_bytes(const config::ColorChart& chart, const std::vector<std::vector<uint8_t>>& frames) {
    size_t total = 16 + 768;
    for (const auto& frame : frames) total += frame.size();
    std::vector<uint8_t> bytes(total, 0);
    // The first byte is the version of the file. The LOADCHART test sets it to 1 and expects such
    // a file to be passed over.
    bytes[0] = 2;
    std::memcpy(bytes.data() + 16, chart.rgb.data(), 768);
    size_t at = 16 + 768;
    for (const auto& frame : frames) {
        std::memcpy(bytes.data() + at, frame.data(), frame.size());
        at += frame.size();
    }
    return bytes;
}

// 64000 is 320 * 200, one byte per pixel. Most expected pictures start here and get single pixels
// through put.
Screen filled(uint8_t colour) { return Screen(64000, colour); }
// Pixel (x, y) with y counted from the bottom, as the details count.
void put(Screen& s, int x, int y, uint8_t colour) { s[size_t((199 - y) * 320 + x)] = colour; }

// Gives each test its own directories, configuration and headless PC. A test passes statements to
// run, then checks the returned report texts, failure_of_run and the files left on disk. The
// configuration lives as long as the test, so chart changes made by one run are still there in the
// next.
class frame_editor : public video_test::VideoTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the directories and the chart below are made from
        // its directory_ and palette_.
        VideoTest::SetUp();
        install_keys("");
        fs::create_directory(directory_ / "WORK");
        fs::create_directory(directory_ / "VIDEO");
        config_ = std::make_unique<config::Configuration>();
        config::set_setting(*config_, config::Setting::ObjectColor, "15");
        config::set_setting(*config_, config::Setting::MouseDriver, "N");
        // Prompting is switched on so that the SAVECHART test proves something: the statement has
        // to write its file even with this setting.
        config::set_setting(*config_, config::Setting::PromptOnSave, "Y");
        std::strcpy(config_->work_directory, "WORK");
        std::strcpy(config_->video_directory, "VIDEO");
        config_->start_directory = directory_.string();
        // The configuration gets a copy, so palette_ keeps the starting values and tests can
        // compare against it after a run has changed the chart.
        config_->color_chart = std::make_unique<config::ColorChart>(palette_);
        // The chart cursor is state outside the fixture. Unless it is reset, a position left by an
        // earlier test would shift the colour that the scripted cursor keys reach.
        textui::chart_cursor() = {};
    }

    // A headless PC with the key script; when the program wants a key after
    // it, at_end runs and then Esc is typed, so no wait can hang a test.
    platform::HeadlessPc& install_keys(const std::string& script, std::function<void()> at_end = {}) {
        // Replaces the whole PC, so mouse, keyboard and DAC state start afresh. Call it before
        // run, and change the mouse or queue extra keys only afterwards.
        platform::HeadlessOptions options;
        options.script = platform::parse_key_script(script);
        EXPECT_EQ(options.script.error, "");
        auto machine = std::make_unique<platform::HeadlessPc>(std::move(options));
        // The plain pointer is taken before ownership moves to install_pc. The callback is stored
        // in the same object it points to, so it cannot outlive it.
        platform::HeadlessPc* pc = machine.get();
        pc->on_script_end = [pc, at_end] {
            if (at_end) at_end();
            // Esc is added only when at_end has queued no key itself, so a key typed by the
            // callback is the one the program reads.
            if (!pc->key_waiting()) pc->queue_key(27);
        };
        platform::install_pc(std::move(machine));
        return *pc;
    }

    // Runs the lines and returns the texts of the report that is due, or
    // nothing when the run completed.
    Texts run(const std::vector<std::string>& lines) {
        // Only lines that the frame editor's check lets through ever run.
        for (const std::string& line : lines) EXPECT_EQ(language::check_frame_line(line), 0) << line;
        // The whole failure is kept because the texts alone do not show where the run ended. Its
        // line counts from 0, while the printed "Line n" counts from 1. A code of 0 means the run
        // completed.
        failure_of_run = editors::run_frame_details(*config_, glyphs_, lines);
        if (failure_of_run.code == 0) return {};
        return textui::report_texts(failure_of_run);
    }

    // The name must be given as it stands on disk. The statements store names in upper case, so
    // SAVE "anim" is looked up here as ANIM.VDO.
    std::string video_path(const std::string& name) const { return (directory_ / "VIDEO" / name).string(); }
    std::vector<uint8_t> video(const std::string& name) const { return read_bytes(video_path(name)); }
    std::string work_text(const std::string& name) const {
        auto bytes = read_bytes((directory_ / "WORK" / name).string());
        return std::string(bytes.begin(), bytes.end());
    }
    // A video file of full frames of the screens, written by the video module.
    void write_video(const std::string& name, const std::vector<Screen>& screens) {
        // append_frame takes its pixels from the shared graphics screen, so each picture is copied
        // there first and the last one stays on it. Frames are added to a file that exists
        // already, and the palette is palette_, not the configured chart.
        for (const Screen& s : screens) {
            std::memcpy(screen(), s.data(), 64000);
            ASSERT_GT(video::append_frame(video_path(name), palette_), 0u);
        }
    }

    std::unique_ptr<config::Configuration> config_;
    language::RunFailure failure_of_run;  // how the last run ended
    language::GlyphTable glyphs_;
};

// --- saving -------------------------------------------------------------------------

TEST_F(frame_editor, composes_pictures_and_saves_full_and_delta_frames) {
    Texts report = run({
        "SCREEN 20",
        "PIXEL 0, 0 = 33",
        "SAVE \"CLIP\"",
        "FOR I = 1 TO 3",
        "  PIXEL I * 10, 199 = 40 + I",
        "  SAVE \"anim\" DELTA",
        "FLOAT R[1]",
        "R[0] = I",
        "WRITE \"LOOP\" FLOAT R",
    });
    // An empty list means that the run completed without a report.
    EXPECT_EQ(report, Texts{});
    // A run that completes ends one past its last statement: nine lines, numbered 0 to 8, give 9.
    EXPECT_EQ(failure_of_run.line, 9);

    // The expected screens are built up one from another, as the run paints on without clearing.
    // For I = 1 the pixel is at x = 10 with colour 41, on the top row because y = 199.
    Screen s0 = filled(20);
    put(s0, 0, 0, 33);
    EXPECT_EQ(video("CLIP.VDO"), video_bytes(palette_, {full(s0)}));
    Screen s1 = s0, s2, s3;
    put(s1, 10, 199, 41);
    s2 = s1;
    put(s2, 20, 199, 42);
    s3 = s2;
    put(s3, 30, 199, 43);
    // The first DELTA save creates the file and so holds a full frame. The second and third hold
    // only the change from the screen saved just before.
    EXPECT_EQ(video("ANIM.VDO"), video_bytes(palette_, {full(s1), delta(s1, s2), delta(s2, s3)}));
    // The loop variable has passed its end once the loop is over.
    EXPECT_EQ(work_text("LOOP.DAT"), "4");
}

TEST_F(frame_editor, delta_frames_follow_the_file_they_were_saved_to) {
    Texts report = run({
        "SCREEN 1",
        "SAVE \"A\" DELTA",
        "SAVE \"B\" DELTA",
        "PIXEL 5, 5 = 2",
        "SAVE \"A\" DELTA",  // the last delta file was B: a full frame
        "PIXEL 6, 5 = 3",
        "SAVE \"A\"",        // a full frame is what the next delta is drawn over
        "PIXEL 7, 5 = 4",
        "SAVE \"a\" DELTA",
        "SAVE \"C\" DELTA",
        "DELETE \"C\"",      // a delta has nothing to go over in a new file
        "SAVE \"C\" DELTA",
    });
    EXPECT_EQ(report, Texts{});
    // s1 to s4 are the picture after SCREEN 1 and after each of the three PIXEL lines, each being
    // the one before plus a single pixel.
    Screen s1 = filled(1), s2 = s1;
    put(s2, 5, 5, 2);
    Screen s3 = s2;
    put(s3, 6, 5, 3);
    Screen s4 = s3;
    put(s4, 7, 5, 4);
    EXPECT_EQ(video("B.VDO"), video_bytes(palette_, {full(s1)}));
    // Four saves went to A. Only the last is a delta, drawn over the full frame s3 saved just
    // before it; "a" and "A" count as the same file.
    EXPECT_EQ(video("A.VDO"), video_bytes(palette_, {full(s1), full(s2), full(s3), delta(s3, s4)}));
    // One frame is left because DELETE removed the first copy of C. Had the last save been a
    // delta, it would have had no frame beneath it.
    EXPECT_EQ(video("C.VDO"), video_bytes(palette_, {full(s4)}));
}

TEST_F(frame_editor, file_names_with_a_short_extension_touch_no_file) {
    std::vector<uint8_t> original;
    write_video("KEEP.VDO", {filled(9)});
    // The bytes are read before any statement runs, so the comparison in the loop shows that the
    // file was neither appended to nor deleted.
    original = video("KEEP.VDO");
    struct Case {
        const char* line;
        const char* detail;
    } cases[] = {
        {"SAVE \"KEEP.VD\"", "File extension 3 characters"},
        {"DELETE \"KEEP.VD\"", "File extension 3 characters"},
        {"LOADCHART \"KEEP.VD\"", "File extension 3 characters"},
        {"SAVE \"TOOLONGNAME\"", "File name 8 character maximum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const config::ColorChart before = *config_->color_chart;
        EXPECT_EQ(run({"SCREEN 4", c.line}), (Texts{"String error", c.detail, "Line 2"}));
        EXPECT_EQ(failure_of_run.line, 1);
        EXPECT_EQ(video("KEEP.VDO"), original);
        EXPECT_EQ(config_->color_chart->rgb, before.rgb);
        // KEEP.VDO must be the only entry. This also catches a file created under a shortened or
        // changed name, which the byte comparison would miss.
        EXPECT_EQ(std::distance(fs::directory_iterator(directory_ / "VIDEO"), fs::directory_iterator()), 1);
    }
}

// --- loading ------------------------------------------------------------------------

TEST_F(frame_editor, load_draws_a_frame_and_overlay_keeps_the_picture_under_colour_0) {
    Screen first(64000), second(64000);
    // The two pictures are painted with different seeds, so loading the wrong frame would show in
    // the saved file.
    video_test::paint_rendered_screen(first.data(), 3);
    video_test::paint_rendered_screen(second.data(), 4);
    write_video("CLIP.VDO", {first, second});
    // Here y counts rows from the top, unlike in put. The block is 40 by 10 pixels in alternating
    // colours 50 and 51, and the rest is colour 0, which OVERLAY leaves open.
    Screen sprite = filled(0);
    for (int y = 50; y < 60; ++y)
        for (int x = 100; x < 140; ++x) sprite[size_t(y * 320 + x)] = uint8_t(50 + (x & 1));
    write_video("SPRITE.VDO", {sprite});

    // Frames count from 0 and the number is cut to a whole one, so FRAME 0.9 reads the only frame
    // of SPRITE. CLIP has frames 0 and 1, so FRAME 2 fails at index 5 and the third SAVE never
    // runs.
    Texts report = run({
        "LOAD \"CLIP\" FRAME 1",
        "SAVE \"OUT\"",
        "SCREEN 7",
        "OVERLAY \"sprite\" FRAME 0.9",
        "SAVE \"OUT\"",
        "OVERLAY \"CLIP\" FRAME 2",
        "SAVE \"OUT\"",
    });
    EXPECT_EQ(report, Texts{"Video frame error"});
    EXPECT_EQ(failure_of_run.line, 5);
    Screen composed = filled(7);
    for (size_t i = 0; i < composed.size(); ++i)
        if (sprite[i] != 0) composed[i] = sprite[i];
    // Two frames, not three: the run stopped before its last SAVE, but what was saved earlier
    // stays in the file.
    EXPECT_EQ(video("OUT.VDO"), video_bytes(palette_, {full(second), full(composed)}));
}

TEST_F(frame_editor, a_missing_video_file_stops_the_run) {
    EXPECT_EQ(run({"SCREEN 1", "LOAD \"NOFILE\" FRAME 0", "SAVE \"OUT\""}), Texts{"File not found"});
    EXPECT_EQ(failure_of_run.line, 1);
    EXPECT_FALSE(fs::exists(video_path("OUT.VDO")));
}

// --- moving, changing, filtering ------------------------------------------------------

Screen moved(const Screen& s, int d) {
    // Models MOVE as one shift of the 64000 bytes. A positive d moves pixels right and down, and
    // positions whose source lies off the screen keep the 0 they start with.
    Screen out(64000, 0);
    for (int i = 0; i < 64000; ++i)
        if (i - d >= 0 && i - d < 64000) out[size_t(i)] = s[size_t(i - d)];
    return out;
}

// The displacement is x - 320 * y, as y counts upwards: "3, 2" gives 3 - 640 = -637. Fractions are
// cut towards zero, so "0.9, -0.9" does not move the picture. The cases reach the largest shift
// allowed, 63999 either way, which leaves one source pixel on the screen.
TEST_F(frame_editor, move_shifts_the_screen_as_one_run_of_bytes) {
    Screen pattern(64000);
    video_test::paint_rendered_screen(pattern.data(), 6);
    write_video("PAT.VDO", {pattern});
    struct Case {
        const char* arguments;
        int displacement;
    } cases[] = {
        {"1, 0", 1},          {"-1, 0", -1},         {"0, 1", -320},      {"0, -1", 320},
        {"3, 2", 3 - 640},    {"-319, 199", -63999}, {"319, -199", 63999}, {"0.9, -0.9", 0},
        {"320, 199", 320 - 63680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // SAVE appends to an existing file, so without this the second case would find two frames
        // instead of one.
        fs::remove(video_path("M.VDO"));
        EXPECT_EQ(run({"LOAD \"PAT\" FRAME 0", std::string("MOVE ") + c.arguments, "SAVE \"M\""}), Texts{});
        Screen expected = moved(pattern, c.displacement);
        EXPECT_EQ(video("M.VDO"), video_bytes(palette_, {full(expected)}));
        if (c.displacement == 1) {
            // The pixel that leaves a row at the right edge comes in at the
            // left edge of the row below; the top-left pixel is cleared.
            EXPECT_EQ(expected[0], 0);
            EXPECT_EQ(expected[320], pattern[319]);
        }
        // Moving up by one row leaves nothing to fill the bottom row, which has to come out as
        // colour 0.
        if (c.displacement == -320) {
            for (int x = 0; x < 320; ++x) ASSERT_EQ(expected[size_t(199 * 320 + x)], 0);
        }
    }
}

// The limit applies to the combined displacement and not to x or y alone. "-320, 199" gives -320 -
// 63680 = -64000 and is refused, although 199 rows with a smaller sideways step pass in the test
// above.
TEST_F(frame_editor, move_beyond_a_whole_screen_is_refused) {
    for (const char* arguments : {"0, 200", "0, -200", "-320, 199", "32767, -200"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run({"SCREEN 3", std::string("MOVE ") + arguments, "SAVE \"M\""}),
                  Texts{"Move displacement too large"});
        EXPECT_EQ(failure_of_run.line, 1);
        EXPECT_FALSE(fs::exists(video_path("M.VDO")));
    }
}

TEST_F(frame_editor, change_replaces_one_colour_taken_modulo_256) {
    EXPECT_EQ(run({"SCREEN 5", "PIXEL 0, 0 = 9", "PIXEL 1, 0 = 6", "CHANGE 5 TO 300", "CHANGE 9.7 TO -1",
                   "SAVE \"CH\""}),
              Texts{});
    // 300 modulo 256 is 44 and -1 becomes 255, while 9.7 is cut to 9 and so matches the pixel of
    // colour 9. The pixel of colour 6 shows that other colours are left alone.
    Screen expected = filled(44);
    put(expected, 0, 0, 255);
    put(expected, 1, 0, 6);
    EXPECT_EQ(video("CH.VDO"), video_bytes(palette_, {full(expected)}));
}

TEST_F(frame_editor, filter_smooths_the_requested_groups) {
    // 18, 20, 18 in a row with a 20 above the middle: the middle becomes 18.
    const std::vector<std::string> pattern = {"PIXEL 10, 100 = 18", "PIXEL 11, 100 = 20", "PIXEL 12, 100 = 18",
                                              "PIXEL 11, 101 = 20"};
    // The lines contain no SCREEN statement, so this relies on a run starting from a screen of
    // colour 0, even when an earlier run left a picture.
    Screen before = filled(0);
    put(before, 10, 100, 18);
    put(before, 11, 100, 20);
    put(before, 12, 100, 18);
    put(before, 11, 101, 20);
    Screen after = before;
    put(after, 11, 100, 18);
    struct Case {
        const char* line;
        const Screen* expected;
    } cases[] = {{"FILTER", &after}, {"FILTER 1", &after}, {"FILTER 2", &before}, {"FILTER 20", &before}};
    // FILTER alone and FILTER 1 change the pixel. Groups 2 and 20 do not contain these colours, so
    // the picture stays as it was; 20 is also the highest number accepted, as 21 is refused below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Removed for the same reason as in the MOVE test: SAVE would add a frame to the file of
        // the previous case.
        fs::remove(video_path("F.VDO"));
        std::vector<std::string> lines = pattern;
        lines.push_back(c.line);
        lines.push_back("SAVE \"F\"");
        EXPECT_EQ(run(lines), Texts{});
        EXPECT_EQ(video("F.VDO"), video_bytes(palette_, {full(*c.expected)}));
    }
    for (const char* line : {"FILTER 21", "FILTER -1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run({"SCREEN 1", line}), Texts{"Filter color 0 to 20"});
        EXPECT_EQ(failure_of_run.line, 1);
    }
}

// --- the colour chart ----------------------------------------------------------------

TEST_F(frame_editor, chart_sets_entries_beyond_the_first_group_at_once) {
    platform::Rgb6 dac_16{}, dac_17{};
    // The script is empty, so this runs when COLORCHART waits for a key, after the three CHART
    // lines. The DAC is read there, while the run is still going, and the Esc typed next closes
    // the chart editor.
    install_keys("", [&] {
        dac_16 = platform::pc().dac[16];
        dac_17 = platform::pc().dac[17];
    });
    const config::ColorChart before = *config_->color_chart;
    EXPECT_EQ(run({"CHART 5 = 63, 0, 0", "CHART 16 = 63, 0, 0", "CHART 17 = 266, -1, 7.9", "COLORCHART C",
                   "SAVE \"PAL\""}),
              Texts{});
    // CHART 5 is missing from the expected values on purpose: setting an entry of the first group
    // gives no report and changes nothing. Entry 16 starts at byte 16 * 3 = 48.
    config::ColorChart expected = before;
    expected.rgb[48] = 63, expected.rgb[49] = 0, expected.rgb[50] = 0;
    // The chart stores each number as a byte: 266 becomes 10, -1 becomes 255 and 7.9 becomes 7.
    expected.rgb[51] = 10, expected.rgb[52] = 255, expected.rgb[53] = 7;
    EXPECT_EQ(config_->color_chart->rgb, expected.rgb);
    EXPECT_EQ(dac_16, (platform::Rgb6{63, 0, 0}));
    // The chart keeps 255 for green, but a DAC component has six bits and holds 63.
    EXPECT_EQ(dac_17, (platform::Rgb6{10, 63, 7}));
    // New video files take the chart as their palette.
    EXPECT_EQ(video("PAL.VDO"), video_bytes(expected, {full(filled(0))}));
}

TEST_F(frame_editor, chart_numbers_beyond_the_chart_touch_nothing) {
    const config::ColorChart before = *config_->color_chart;
    for (const char* line : {"CHART 256 = 1, 2, 3", "CHART 300 TO R, G, B", "CHART -1 TO R, G, B"}) {
        SCOPED_TRACE(line);
        // The lines after the CHART statement would write R.DAT, so the absence of that file shows
        // that the run stopped there and did not just report.
        EXPECT_EQ(run({"R = 7", line, "FLOAT V[1]", "V[0] = R", "WRITE \"R\" FLOAT V"}), Texts{"Color 0 to 255"});
        EXPECT_EQ(failure_of_run.line, 1);
        EXPECT_EQ(config_->color_chart->rgb, before.rgb);
        EXPECT_FALSE(fs::exists(directory_ / "WORK" / "R.DAT"));
    }
}

TEST_F(frame_editor, chart_reads_an_entry_into_three_variables) {
    // Entry 20 is set first, so its three values are known. Entry 4 belongs to the group that
    // CHART cannot set, but it can still be read: bytes 4 * 3 = 12 to 14 of the starting palette.
    EXPECT_EQ(run({"CHART 20 = 1, 2, 3", "CHART 20 TO R, G, B", "CHART 4 TO X, Y, Z", "FLOAT V[6]", "V[0] = R",
                   "V[1] = G", "V[2] = B", "V[3] = X", "V[4] = Y", "V[5] = Z", "WRITE \"RGB\" FLOAT V"}),
              Texts{});
    const auto& rgb = palette_.rgb;
    // WRITE puts CR LF between the numbers and nothing after the last one.
    EXPECT_EQ(work_text("RGB.DAT"), "1\r\n2\r\n3\r\n" + std::to_string(rgb[12]) + "\r\n" + std::to_string(rgb[13]) +
                                        "\r\n" + std::to_string(rgb[14]));
}

TEST_F(frame_editor, loadchart_takes_the_palette_of_a_video_file) {
    config::ColorChart other;
    // Taking the remainder by 64 keeps each component within 0 to 63, and the steps of 11 make the
    // palette differ from the starting one.
    for (int i = 0; i < 768; ++i) other.rgb[size_t(i)] = uint8_t((i * 11) % 64);
    std::memset(screen(), 0, 64000);
    ASSERT_GT(video::append_frame(video_path("OTHER.VDO"), other), 0u);
    // A video file of another version is no error and changes nothing.
    std::vector<uint8_t> old_version = video("OTHER.VDO");
    old_version[0] = 1;
    video_test::write_bytes(video_path("OLD.VDO"), old_version);

    // The old version is tried first, while the chart still holds palette_; after the next run the
    // comparison would no longer mean the same.
    EXPECT_EQ(run({"LOADCHART \"OLD\""}), Texts{});
    EXPECT_EQ(config_->color_chart->rgb, palette_.rgb);
    EXPECT_EQ(run({"LOADCHART \"OTHER\"", "SAVE \"NEW\""}), Texts{});
    EXPECT_EQ(config_->color_chart->rgb, other.rgb);
    EXPECT_EQ(video("NEW.VDO"), video_bytes(other, {full(filled(0))}));
    // A file that does not exist is an error, unlike one of another version.
    EXPECT_EQ(run({"LOADCHART \"MISSING\""}), Texts{"File not found"});
}

TEST_F(frame_editor, savechart_writes_the_colour_chart_file_without_a_question) {
    EXPECT_EQ(run({"CHART 20 = 1, 2, 3", "SAVECHART"}), Texts{});
    auto file = read_bytes((directory_ / "VOLIBEX.RGB").string());
    ASSERT_EQ(file.size(), 768u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), config_->color_chart->rgb.begin()));
    // Red of colour 20 is at byte 20 * 3 = 60, which shows that the new value was written and not
    // the starting chart.
    EXPECT_EQ(file[60], 1);

    // A file that cannot be written stops the run with its name; no box
    // can be shown over the picture.
    fs::remove(directory_ / "VOLIBEX.RGB");
    // A directory of the same name makes the write fail. The file from the first run has to be
    // removed first, as a directory cannot take its place.
    fs::create_directory(directory_ / "VOLIBEX.RGB");
    EXPECT_EQ(run({"SAVECHART", "SAVE \"X\""}), Texts{"Cannot write VOLIBEX.RGB"});
    EXPECT_EQ(failure_of_run.line, 0);
    EXPECT_FALSE(fs::exists(video_path("X.VDO")));
}

TEST_F(frame_editor, colorchart_edits_the_chart_over_the_picture_and_gives_the_colour) {
    // Group 1 (one step right of group 0), row 5: colour 26, made redder.
    install_keys("<Right> \"r++\" <Enter>");
    const config::ColorChart before = *config_->color_chart;
    // The keys are read by COLORCHART. C receives the colour under the cursor when Enter is
    // pressed, and the next PIXEL line paints with it.
    EXPECT_EQ(run({"SCREEN 3", "PIXEL 1, 1 = 4", "COLORCHART C", "PIXEL 2, 1 = C", "SAVE \"CC\""}), Texts{});
    Screen expected = filled(3);
    put(expected, 1, 1, 4);
    put(expected, 2, 1, 26);
    config::ColorChart edited = before;
    // Two plus keys add 2 to red, the first of the three bytes of colour 26. The component stops
    // at 63, so a starting value of 62 would give 63.
    edited.rgb[26 * 3] = uint8_t(std::min(63, before.rgb[26 * 3] + 2));
    EXPECT_EQ(config_->color_chart->rgb, edited.rgb);
    // CC.VDO is created after the edit, so its palette is the edited chart.
    EXPECT_EQ(video("CC.VDO"), video_bytes(edited, {full(expected)}));
}

// --- the mouse -----------------------------------------------------------------------------

TEST_F(frame_editor, mouse_paints_picks_colours_and_gives_the_last_position) {
    // The pointer starts at (10, 20); the driver counts 8 mickeys for 2 of
    // its units across (one pixel) and 8 for one row down.
    install_keys("<Click L> <Mouse 32 0> <Click L> <Mouse 48 0> <Click R> <Mouse 0 -64> <Click L> <Enter>");
    // 32 mickeys move 4 pixels, from x = 10 to 14, and 48 move 6 more, to 20. The right click
    // there picks up colour 77. -64 moves 8 rows up, so y goes from 20 to 28, and the last left
    // click paints in the picked colour. The two earlier clicks paint in 44.
    EXPECT_EQ(run({"X = 10", "Y = 20", "K = 44", "PIXEL 20, 20 = 77", "MOUSE X, Y COLOR K", "FLOAT V[3]", "V[0] = X",
                   "V[1] = Y", "V[2] = K", "WRITE \"M\" FLOAT V", "SAVE \"PAINT\""}),
              Texts{});
    Screen expected = filled(0);
    put(expected, 10, 20, 44);
    put(expected, 14, 20, 44);
    put(expected, 20, 20, 77);
    put(expected, 20, 28, 77);
    EXPECT_EQ(video("PAINT.VDO"), video_bytes(palette_, {full(expected)}));
    // Plain variables are written back when Enter ends the statement: the last position and the
    // colour in use then.
    EXPECT_EQ(work_text("M.DAT"), "20\r\n28\r\n77");
    // The text screens' pointer is back.
    EXPECT_FALSE(platform::pc().mouse.graphics_pointer);
    EXPECT_EQ(platform::pc().mouse.ratio_x, 8);
}

TEST_F(frame_editor, mouse_with_expressions_reads_them_and_keeps_nothing) {
    install_keys("<Click L> <Enter>");
    // Y + 1 and K * 2 place the pointer at row 10 with colour 16. There is no variable to put the
    // results in, so Y and K still hold 9 and 8 afterwards.
    EXPECT_EQ(run({"X = 3", "Y = 9", "K = 8", "MOUSE X, Y + 1 COLOR K * 2", "FLOAT V[3]", "V[0] = X", "V[1] = Y",
                   "V[2] = K", "WRITE \"M\" FLOAT V", "SAVE \"PAINT\""}),
              Texts{});
    Screen expected = filled(0);
    put(expected, 3, 10, 16);
    EXPECT_EQ(video("PAINT.VDO"), video_bytes(palette_, {full(expected)}));
    EXPECT_EQ(work_text("M.DAT"), "3\r\n9\r\n8");
}

TEST_F(frame_editor, mouse_ends_the_run_on_esc_and_needs_a_driver) {
    install_keys("<Esc>");
    EXPECT_EQ(run({"MOUSE X, Y COLOR K", "SAVE \"AFTER\""}), Texts{"User interrupt"});
    EXPECT_EQ(failure_of_run.line, 0);
    // This changes the PC already installed; calling install_keys again would bring back a fresh
    // mouse.
    platform::pc().mouse.present = false;
    EXPECT_EQ(run({"SCREEN 2", "MOUSE X, Y COLOR K", "SAVE \"AFTER\""}), Texts{"Mouse not detected"});
    EXPECT_EQ(failure_of_run.line, 1);
    EXPECT_FALSE(fs::exists(video_path("AFTER.VDO")));
}

// --- control flow and the checks after each statement ----------------------------------------

TEST_F(frame_editor, blocks_loops_calls_and_texts_give_their_results) {
    // R starts at zero. The loop adds 3 + 2 + 1 = 6 to R[0], and COUNTUP raises R[1] to 5 and
    // paints the pixel that R[3] reads back as 99. With R[1] at 5 the first IF fails and ELSE IF
    // sets R[2] to 2.
    Texts report = run({
        "FLOAT R[5]",
        "FOR I = 3 TO 1 STEP -1",
        "  R[0] = R[0] + I",
        "CALL COUNTUP",
        "IF R[0] = 6 LET R[4] = 9",
        "IF R[1] <> 5",
        "  R[2] = 1",
        "ELSE IF R[1] = 5",
        "  R[2] = 2",
        "ELSE",
        "  R[2] = 3",
        "R[3] = PIXEL 3, 4",
        "CHAR T[12]",
        "T$ = \"Sum \", R[0] * 2",
        "WRITE \"NUMBERS\" FLOAT R",
        "WRITE \"TEXT\" CHAR T",
        "END",
        "LABEL COUNTUP",
        "  PIXEL 3, 4 = 99",
        // The loop's block and the label's block end together.
        "  WHILE R[1] < 5",
        "    R[1] = R[1] + 1",
    });
    EXPECT_EQ(report, Texts{});
    // END stops the run at its own line, index 16, so the lines of the label are not entered a
    // second time.
    EXPECT_EQ(failure_of_run.line, 16);
    EXPECT_EQ(work_text("NUMBERS.DAT"), "6\r\n5\r\n2\r\n99\r\n9");
    // Text is turned to upper case and the 12 places of T are written whole, zero bytes included.
    // The length has to be passed here, as the string would otherwise end at the first zero.
    EXPECT_EQ(work_text("TEXT.DAT"), std::string("SUM 12\0\0\0\0\0\0", 12));
}

// Each heading is indented two spaces deeper than the one before, and the body one step deeper
// than the last heading, so the blocks nest by indentation alone.
std::vector<std::string> nested(const char* heading, int levels, const char* body) {
    std::vector<std::string> lines;
    for (int i = 0; i < levels; ++i) lines.push_back(std::string(size_t(2 * i), ' ') + heading);
    lines.push_back(std::string(size_t(2 * levels), ' ') + body);
    return lines;
}

TEST_F(frame_editor, after_statement_errors_stop_at_their_line) {
    struct Case {
        std::vector<std::string> lines;
        Texts report;
        int line;
    } cases[] = {
        {{"A = 1", "B = A / 0", "SAVE \"X\""}, {"Maths error", "Divide by zero", "Line 2"}, 1},
        {{"T$ = \"A\""}, {"String error", "String has not been allocated", "Line 1"}, 0},
        {nested("FOR I = 1 TO 2", 10, "SAVE \"X\""), {"Too many nested loops"}, 9},
        {nested("WHILE 1 = 1", 10, "SAVE \"X\""), {"Too many nested loops"}, 9},
        {{"CALL DEEP", "END", "LABEL DEEP", "  CALL DEEP"}, {"Too many nested calls"}, 3},
        {{"PIXEL 320, 0 = 1", "SAVE \"X\""}, {"Pixel position out of range"}, 0},
        // Fast mode does not poll the keyboard, but a failing statement
        // still stops the run at its own line.
        {{"FAST", "A = 1", "PIXEL 0, 200 = 1", "SAVE \"X\""}, {"Pixel position out of range"}, 2},
        // An undefined label is found before anything runs.
        {{"SAVE \"X\"", "CALL NOWHERE"}, {"Error in frame editor details", "Label NOWHERE undefined", "Line 2"}, 1},
    };
    // With ten levels the tenth heading, index 9, is the one refused. That keeps the endless WHILE
    // 1 = 1 from ever running its body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front() + " ... " + c.lines.back());
        EXPECT_EQ(run(c.lines), c.report);
        EXPECT_EQ(failure_of_run.line, c.line);
        // In the last case SAVE comes before the bad CALL, so the missing file proves that labels
        // are checked before the first statement runs.
        EXPECT_FALSE(fs::exists(video_path("X.VDO")));
    }
    // Nine levels of each are allowed.
    EXPECT_EQ(run(nested("FOR I = 1 TO 1", 9, "A = 1")), Texts{});
    // A starts at 0, so the nine loops are entered, and the innermost body makes their shared
    // condition false, which ends them together.
    std::vector<std::string> whiles = nested("WHILE A < 1", 9, "A = 1");
    EXPECT_EQ(run(whiles), Texts{});
}

TEST_F(frame_editor, a_key_pressed_during_the_run_stops_it_unless_fast) {
    // DIAGNOSE waits for a key: Esc stops the run like any key would.
    install_keys("<Esc>");
    EXPECT_EQ(run({"A = 1", "DIAGNOSE \"HELLO\"", "SAVE \"X\""}), Texts{"User interrupt"});
    // The interrupt is reported at the DIAGNOSE line itself, and the SAVE after it does not run.
    EXPECT_EQ(failure_of_run.line, 1);
    EXPECT_FALSE(fs::exists(video_path("X.VDO")));

    platform::pc().queue_key('x');
    EXPECT_EQ(run({"FAST", "SCREEN 1", "SAVE \"X\""}), Texts{"User interrupt"});
    EXPECT_TRUE(fs::exists(video_path("X.VDO")));  // fast: not polled until the end
    platform::pc().queue_key('x');
    EXPECT_EQ(run({"SCREEN 1", "SAVE \"Y\""}), Texts{"User interrupt"});
    // The key is noticed after the first statement, so SCREEN 1 has run but the SAVE has not.
    EXPECT_EQ(failure_of_run.line, 0);
    EXPECT_FALSE(fs::exists(video_path("Y.VDO")));
}

TEST_F(frame_editor, run_ends_in_text_mode_with_the_mouse_as_configured) {
    EXPECT_EQ(run({"SCREEN 1"}), Texts{});
    EXPECT_EQ(platform::pc().mode(), platform::VideoMode::Text50);
    EXPECT_FALSE(textui::mouse_enabled());
    // The first run leaves the mouse off, so the second shows that its state follows the setting
    // at the time of each run.
    config::set_setting(*config_, config::Setting::MouseDriver, "Y");
    EXPECT_EQ(run({"SCREEN 1"}), Texts{});
    EXPECT_TRUE(textui::mouse_enabled());
}

// --- the printed reports ---------------------------------------------------------------

// The texts printed for a report are the boxes report_error shows.
TEST_F(frame_editor, report_texts_are_the_boxes_of_the_error_report) {
    Texts boxes;
    // Runs whenever a box waits for a key. It records the text, then the Esc typed by the fixture
    // closes the box and lets the next one open, so the boxes are collected in the order shown.
    install_keys("", [&] {
        // The box text sits in row 41 of a box at offset 1.
        std::string row;
        for (int column = 1; column <= 80; ++column) row += char(textui::cell_char(column, 41));
        const size_t first = row.find_first_not_of(' ');
        boxes.push_back(first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(' ') - first + 1));
    });
    // No run takes place in this test, so the text mode that the boxes are drawn in has to be set
    // here.
    platform::pc().set_mode(platform::VideoMode::Text50);
    language::RunFailure failure;
    failure.message = "Error in frame editor details";
    failure.detail = "Label X undefined";
    for (int code : {16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 99}) {
        for (int line : {-1, 4}) {
            SCOPED_TRACE(std::to_string(code) + " line " + std::to_string(line));
            failure.code = code;
            failure.line = int16_t(line);
            // The callback only appends, so the boxes of the previous code and line have to be
            // cleared first.
            boxes.clear();
            textui::report_error(failure);
            EXPECT_EQ(textui::report_texts(failure), boxes);
        }
    }
    failure.code = 28;
    failure.line = 4;
    EXPECT_EQ(textui::report_texts(failure),
              (Texts{"Error in frame editor details", "String error", "Label X undefined", "Line 5"}));
}

}  // namespace

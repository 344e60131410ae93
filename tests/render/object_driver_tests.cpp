/*
 * Runs short programs as an object's action details or as its parts on a headless PC and checks
 * what they leave behind: the returned code, the error texts and line, the global variables and
 * the pixels. The programs report through globals such as TRACE, and a global that reads as NaN
 * was never assigned, which proves that its line did not run. State, globals and the object
 * persist between runs within one test, so a test that runs twice resets what would leak into the
 * second run. The DIAGNOSE tests add scripted keys and a hook that acts when the script runs out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/compositor.h"
#include "platform/pc.h"
#include "render/object_driver.h"
#include "platform/graphics.h"
#include "tests/render/part_test_support.h"

namespace {

// Three line-drawing bytes of code page 437. A part with this name ends a plain COMPILE.
const char* const Separator = "\xC4\xC4\xC4";

class object_driver : public part_test::PartWorld {
protected:
    // Parts that record in TRACE that they ran.
    void add_recording_parts(std::initializer_list<std::pair<const char*, int>> parts) {
        // Each part appends its digit in decimal, so TRACE gives both order and repetition: parts
        // 1, 2 and 3 run in turn leave 123, and a part that runs twice shows its digit twice.
        for (const auto& [name, digit] : parts) {
            const std::string line = "TRACE = TRACE * 10 + " + std::to_string(digit);
            add_part(name, {});
            ASSERT_TRUE(documents::add_line(object.parts.back().lines, line));
        }
    }
    // run_action appends to the action lines and runs them all, so without this the lines of the
    // previous run would execute again ahead of the new ones.
    void clear_action() { object.action.lines.clear(); }
};

TEST_F(object_driver, compile_selects_parts_by_name) {
    struct Case {
        const char* statement;
        float trace;
    };
    const Case cases[] = {
        {"COMPILE", 123},              // up to the separator
        {"COMPILE \"body\"", 125},     // every name that begins with the text, past the separator
        {"COMPILE \"\"", 12345},       // an empty text runs every part, the separator too
        {"COMPILE \"BODY2\"", 2},
        {"COMPILE \"B\", \"O\"", 125},  // items make one text
    };
    // BODYWORK stands behind the separator on purpose: a plain COMPILE must miss it, while a name
    // match must still find it.
    add_recording_parts({{"BODY", 1}, {"BODY2", 2}, {"ARM", 3}, {Separator, 4}, {"BODYWORK", 5}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        globals = {};
        clear_action();
        EXPECT_EQ(run_action({"TRACE = 0", c.statement}), 0) << detail();
        EXPECT_EQ(global("TRACE"), c.trace);
    }
    // Two COMPILE statements draw the parts twice.
    globals = {};
    clear_action();
    EXPECT_EQ(run_action({"TRACE = 0", "COMPILE", "COMPILE"}), 0);
    // The second COMPILE goes on from 123 through 1231 and 12312 to 123123, which a float still
    // holds exactly.
    EXPECT_EQ(global("TRACE"), 123123);
}

TEST_F(object_driver, compile_of_an_unknown_name_stops_the_object) {
    add_recording_parts({{"BODY", 1}});
    EXPECT_EQ(run_action({"TRACE = 0", "COMPILE \"LEG\"", "TRACE = 9"}), 24);
    EXPECT_EQ(message(), "Error in action details");
    EXPECT_EQ(detail(), "Object part not defined");
    // Lines count from 0, so 1 is the COMPILE line. TRACE keeps the 0 of the line before it, and
    // the 9 after it is never assigned.
    EXPECT_EQ(state.error_line, 1);
    EXPECT_EQ(global("TRACE"), 0.0f);
}

TEST_F(object_driver, a_separator_first_draws_nothing) {
    add_recording_parts({{Separator, 4}, {"BODY", 1}});
    // Stopping at the separator with no part drawn is a success, unlike a name that matches
    // nothing, which gives 24.
    EXPECT_EQ(run_action({"TRACE = 0", "COMPILE"}), 0);
    EXPECT_EQ(global("TRACE"), 0.0f);
}

TEST_F(object_driver, defaults_out_of_range_are_a_configuration_error) {
    struct Case {
        const char* field;
        const char* text;
        const char* detail;
    };
    const Case cases[] = {
        {"color", "300", "Color 0 to 255"},
        {"luster", "3", "Luster 0 to 2"},
        {"quality", "10", "Quality 0 to 10"},
        {"mode", "0", "Drawing mode 1 to 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Puts all the settings back to valid values, so that each case has exactly one bad text
        // and the expected detail can come from no other.
        install("");
        globals = {};
        clear_action();
        const config::Setting setting = std::string(c.field) == "color"     ? config::Setting::ObjectColor
                                        : std::string(c.field) == "luster"  ? config::Setting::ObjectLuster
                                        : std::string(c.field) == "quality" ? config::Setting::ObjectQuality
                                                                            : config::Setting::DrawMode;
        config::set_setting(config, setting, c.text);
        EXPECT_EQ(run_action({"TRACE = 1"}), 24);
        EXPECT_EQ(message(), "Configuration error");
        EXPECT_EQ(detail(), c.detail);
        EXPECT_EQ(state.error_line, -1);  // no line box
        // TRACE does not exist, so the settings are checked before the first action line runs.
        EXPECT_TRUE(std::isnan(global("TRACE")));
    }
}

TEST_F(object_driver, defaults_come_from_the_configuration_texts) {
    config::set_setting(config, config::Setting::ObjectColor, "33");
    config::set_setting(config, config::Setting::ObjectLuster, "2");
    config::set_setting(config, config::Setting::ObjectQuality, "2.5");
    config::set_setting(config, config::Setting::DrawMode, "7");
    config::set_setting(config, config::Setting::WireMode, "Y");
    config::set_setting(config, config::Setting::FastMode, "N");
    // Starts opposite to the configured N, so the run has to clear the flag and not merely leave
    // it alone.
    state.fast_flag = 1;
    EXPECT_EQ(run_action({"A = 1"}), 0);
    EXPECT_EQ(state.current_color, 33);
    EXPECT_EQ(state.current_luster, 2);
    EXPECT_EQ(state.current_quality, 2.5f);
    EXPECT_EQ(state.current_draw_mode, 7);
    EXPECT_EQ(state.wire_flag, 1);
    EXPECT_EQ(state.fast_flag, 0);
}

TEST_F(object_driver, action_settings_are_what_the_parts_start_from) {
    // The colour of COLOR in the action details draws the part's point; the
    // object's position list carries it.
    add_part("DOT", {"PLOT 0, 0, 10", "CONVERT 0, 0, 10, A, B", "RA = A"});
    EXPECT_EQ(run_action({"COLOR 9", "SHIFT X, 1", "COMPILE"}), 0) << detail();
    // The shifted point (1, 0, 10) projects to 1 / 10 * 517.2 = 51.72, cut to 51 columns right of
    // the centre column 160, on the centre row 100.
    EXPECT_EQ(platform::pc().graphics[100 * 320 + 160 + 51], 9);
    EXPECT_EQ(global("RA"), 1.0f / 10.0f * part_test::ScaleX);
    // Every run starts the position list empty, and a FOR pass undoes its
    // colour.
    clear_action();
    EXPECT_EQ(run_action({"FOR I = 1 TO 2", "  COLOR 12", "SHIFT X, 1", "COMPILE"}), 0) << detail();
    // A position list kept from the first run would add up to a shift of 2 and give 103.44 here
    // instead of 51.72.
    EXPECT_EQ(global("RA"), 1.0f / 10.0f * part_test::ScaleX);
    EXPECT_EQ(state.current_color, 15);
}

TEST_F(object_driver, while_in_a_called_label_block) {
    EXPECT_EQ(run_action({"TRACE = 0", "CALL THREE", "TRACE = TRACE * 10", "END", "LABEL THREE", "  N = 0",
                          "  WHILE N < 3", "    N = N + 1", "    TRACE = TRACE + 1"}),
              0)
        << detail();
    // The loop adds 3, the block returns to the line after CALL, and 3 * 10 is 30. END keeps the
    // run from falling into the label block again, which would add 3 more and give 33.
    EXPECT_EQ(global("TRACE"), 30.0f);
}

TEST_F(object_driver, errors_inside_a_part_name_the_part) {
    add_part("WHEEL", {"A = 1", "COLOR 300"});
    EXPECT_EQ(run_action({"COMPILE", "TRACE = 1"}), 24);
    EXPECT_EQ(message(), "Error in object part WHEEL");
    EXPECT_EQ(detail(), "Color 0 to 255");
    EXPECT_EQ(state.error_line, 1);
    EXPECT_TRUE(std::isnan(global("TRACE")));
}

TEST_F(object_driver, an_undefined_label_reports_its_line) {
    EXPECT_EQ(run_action({"TRACE = 1", "CALL NOWHERE"}), 24);
    EXPECT_EQ(message(), "Error in action details");
    EXPECT_EQ(detail(), "Label NOWHERE undefined");
    EXPECT_EQ(state.error_line, 1);
    // TRACE = 1 stands before the CALL and still did not run: a missing label is found before
    // execution starts, whereas an unknown COMPILE name stops the run only when its line is
    // reached.
    EXPECT_TRUE(std::isnan(global("TRACE")));
}

class diagnose : public object_driver {
protected:
    // A run that waits for more keys than the script has gets '#', so a
    // wrong wait shows in the results instead of hanging the test.
    void script(const std::string& keys) {
        // install replaces the PC, so the hook has to be set afterwards, on the new machine.
        install(keys);
        auto& machine = static_cast<platform::HeadlessPc&>(platform::pc());
        machine.on_script_end = [] { platform::pc().queue_key('#'); };
    }
    bool script_finished() { return static_cast<platform::HeadlessPc&>(platform::pc()).script_finished(); }
};

TEST_F(diagnose, enter_switches_the_display_off_until_the_next_run) {
    script("<Code 13> <Code 120>");
    EXPECT_EQ(run_action({"DIAGNOSE \"ONE\"", "DIAGNOSE \"TWO\""}), 0);
    EXPECT_FALSE(script_finished());  // the second DIAGNOSE did not wait
    EXPECT_FALSE(render::diagnose_enabled(state));
    // The screen under the display is put back.
    const auto& screen = platform::pc().graphics;
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint8_t c) { return c == 0; }));
    // The next run shows it again and waits for a key.
    clear_action();
    // The unread key 120 from the first run answers this wait. It is neither Enter nor Esc, so the
    // run goes on with the display still enabled.
    EXPECT_EQ(run_action({"DIAGNOSE \"THREE\""}), 0);
    EXPECT_TRUE(script_finished());
    EXPECT_TRUE(render::diagnose_enabled(state));
}

TEST_F(diagnose, esc_stops_the_run) {
    script("<Code 27>");
    // Esc comes back as the run's code, 27, and the line after DIAGNOSE is not reached.
    EXPECT_EQ(run_action({"DIAGNOSE \"ONE\"", "TRACE = 1"}), 27);
    EXPECT_TRUE(std::isnan(global("TRACE")));
}

TEST_F(diagnose, a_pending_signal_is_not_read_away) {
    // PIXEL's signal in a fast part stays pending through a DIAGNOSE.
    script("<Code 120>");
    state.fast_flag = 1;
    // The part is run directly because run_action would reload the fast flag from the
    // configuration, which says N. The code 25 is the one PIXEL left, and the unread key shows
    // that DIAGNOSE did not wait.
    EXPECT_EQ(run_lines({"PIXEL 999, 0, 1", "DIAGNOSE \"ONE\""}), 25);
    EXPECT_FALSE(script_finished());
}

TEST_F(diagnose, shows_two_lines_of_small_text_while_it_waits) {
    // The screen as it is while DIAGNOSE waits; then Enter.
    script("");
    // Static, so the lambda can fill it without a capture. The copy has to be taken during the
    // wait, because the screen under the display is restored afterwards.
    static std::array<uint8_t, platform::GraphicsBytes> shown;
    static_cast<platform::HeadlessPc&>(platform::pc()).on_script_end = [] {
        shown = platform::pc().graphics;
        platform::pc().queue_key(13);
    };
    globals.count = 3;
    EXPECT_EQ(run_action({"COLOR 14", "DIAGNOSE \"A\", 1 + 1"}), 0);
    int lit = 0;
    for (int p = 0; p < platform::GraphicsBytes; ++p) {
        if (shown[p] == 0) continue;
        ++lit;
        EXPECT_EQ(shown[p], 14);
        const int row = p / 320;
        // The texts start at rows 1 and 11 and are seven rows high, so rows 8 to 10 between them
        // must stay dark.
        EXPECT_TRUE((row >= 1 && row < 8) || (row >= 11 && row < 18)) << row;
    }
    EXPECT_GT(lit, 0);
    const std::string file = ::testing::TempDir() + "diagnose_display.png";
    // Puts the copy back into graphics memory, since the PNG is written from the PC's current
    // screen.
    platform::pc().graphics = shown;
    EXPECT_TRUE(platform::write_canvas_png(platform::pc(), file));
}

TEST_F(diagnose, object_parts_show_the_last_plotted_point) {
    script("");
    static std::array<uint8_t, platform::GraphicsBytes> shown;
    static_cast<platform::HeadlessPc&>(platform::pc()).on_script_end = [] {
        shown = platform::pc().graphics;
        platform::pc().queue_key(13);
    };
    EXPECT_EQ(run_lines({"PLOT 1, 0, 10", "DIAGNOSE \"AT \", 2 * 3"}), 0) << detail();
    // The same two texts drawn on an empty screen.
    platform::pc().graphics.fill(0);
    platform::draw_small_text(1, 1, 15, "PIXEL: 51.72, 0");
    platform::draw_small_text(1, 11, 15, "AT 6");
    const auto& expected = platform::pc().graphics;
    // Compares just the top 20 rows, which hold both texts. The copy also contains the plotted
    // point at row 100, which the redrawn screen lacks.
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 20 * 320, shown.begin()));
}

TEST(object_driver_lines, reallocate_lines_keeps_the_text) {
    std::vector<std::string> lines = {"SHIFT X, 1", "", std::string(255, 'A')};
    // Gives the first line far more room than its 10 characters need, so the capacity check below
    // can tell that its storage was really replaced.
    lines[0].reserve(200);
    const std::vector<std::string> before = lines;
    render::reallocate_lines(lines);
    EXPECT_EQ(lines, before);
    EXPECT_LT(lines[0].capacity(), 200u);
}

}  // namespace

#include "textui/color_chart_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/compositor.h"
#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "platform/graphics.h"

namespace {

using textui::ChartCursor;

uint8_t pixel(int x, int y) { return platform::pc().graphics[size_t(y * 320 + x)]; }

// A chart whose entries all differ, so that every exchange shows.
config::ColorChart test_chart() {
    config::ColorChart chart;
    for (int i = 0; i < 256; ++i) {
        chart.rgb[size_t(3 * i)] = uint8_t(i % 64);
        chart.rgb[size_t(3 * i + 1)] = uint8_t((i / 4) % 64);
        chart.rgb[size_t(3 * i + 2)] = uint8_t(63 - i % 64);
    }
    return chart;
}

platform::Rgb6 entry(const config::ColorChart& chart, int i) {
    return {chart.rgb[size_t(3 * i)], chart.rgb[size_t(3 * i + 1)], chart.rgb[size_t(3 * i + 2)]};
}
void set_entry(config::ColorChart& chart, int i, platform::Rgb6 rgb) {
    for (int k = 0; k < 3; ++k) chart.rgb[size_t(3 * i + k)] = rgb[size_t(k)];
}

// What one session of the editor did.
struct Session {
    int result = -1;
    int16_t changed = 1;
    ChartCursor cursor;
    config::ColorChart chart;
};

Session edit(const std::string& script, ChartCursor start, config::ColorChart chart = test_chart()) {
    textui_test::install(script);
    platform::enter_graphics_mode(chart);
    textui::chart_cursor() = start;
    Session s;
    s.result = textui::edit_color_chart(chart, s.changed);
    s.cursor = textui::chart_cursor();
    s.chart = chart;
    // Whatever changed is in the DAC at once.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(platform::pc().dac[size_t(i)], entry(chart, i)) << "DAC " << i;
    return s;
}

TEST(color_chart_editor, shows_the_grid_the_frames_the_values_and_the_cursor) {
    config::ColorChart chart = test_chart();
    textui_test::install("", [] {
        // Group 0 row 5: the start cursor around colour 10.
        EXPECT_EQ(pixel(0, 0), 4);
        EXPECT_EQ(pixel(1, 100), 8);
        EXPECT_EQ(pixel(317, 197), 4);
        EXPECT_EQ(pixel(28, 16), 4);
        EXPECT_EQ(pixel(289, 100), 8);
        EXPECT_EQ(pixel(30, 148), 4);
        EXPECT_EQ(pixel(31, 19), 0);
        // Group 3, row 2 is colour 61; the cells are 15 x 7 with gaps.
        EXPECT_EQ(pixel(80, 36), 61);
        EXPECT_EQ(pixel(94, 42), 61);
        EXPECT_EQ(pixel(95, 42), 0);
        EXPECT_EQ(pixel(80, 43), 0);
        // The cursor: 15 on the cell's border, 0 one pixel inside, the cell
        // inside that; the swatch shows the colour.
        EXPECT_EQ(pixel(32, 60), 15);
        EXPECT_EQ(pixel(46, 66), 15);
        EXPECT_EQ(pixel(33, 61), 0);
        EXPECT_EQ(pixel(45, 65), 0);
        EXPECT_EQ(pixel(34, 62), 10);
        EXPECT_EQ(pixel(32, 158), 10);
        EXPECT_EQ(pixel(95, 189), 10);
        EXPECT_EQ(pixel(96, 189), 0);
        // A picture to look at.
        platform::write_canvas_png(platform::pc(),
                                   (std::filesystem::temp_directory_path() / "volibex_color_chart.png").string());
    });
    platform::enter_graphics_mode(chart);
    int16_t changed = 1;
    EXPECT_EQ(textui::edit_color_chart(chart, changed), 10);  // Esc typed by the test support
    EXPECT_EQ(changed, 1);
    // Leaving erased the cursor into the cell's colour.
    EXPECT_EQ(pixel(32, 60), 10);
}

TEST(color_chart_editor, keys_and_the_mouse_move_the_cursor) {
    struct Case {
        const char* script;
        ChartCursor start;
        int result;
    } cases[] = {
        {"<Enter>", {0, 5}, 10},
        {"<Right> <Right> <Down> <Enter>", {0, 5}, 41},
        {"<Left> <Up> <Esc>", {0, 0}, 15},
        {"<Right> <Down> <Enter>", {15, 15}, 240},
        {"<End> <PgUp> <Enter>", {0, 5}, 255},
        {"<End> <Home> <PgDn> <Enter>", {0, 5}, 0},
        // Letters are not the extended keys that share their codes: G is
        // not Home, R is not Ins.
        {"\"G\" \"R\" \"K\" \"H\" <Enter>", {3, 5}, 58},
        {"<Home> <Enter>", {3, 5}, 10},
        // Mouse motion beyond 16 mickeys is an arrow; the left button is
        // Enter, the right one Esc.
        {"<Mouse 0 -20> <Enter>", {0, 5}, 11},
        {"<Mouse 20 0> <Click L>", {0, 5}, 26},
        {"<Mouse 10 0> <Mouse 0 30> <Click R>", {0, 5}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session s = edit(c.script, c.start);
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(textui::cursor_color(s.cursor), c.result);
        EXPECT_EQ(s.changed, 1);
        EXPECT_EQ(s.chart.rgb, test_chart().rgb);
    }
}

TEST(color_chart_editor, opens_where_it_was_left) {
    Session first = edit("<Right> <Down> <Enter>", {0, 5});
    EXPECT_EQ(first.result, 25);
    textui_test::continue_with("<Enter>");
    config::ColorChart chart = test_chart();
    int16_t changed = 1;
    EXPECT_EQ(textui::edit_color_chart(chart, changed), 25);
}

TEST(color_chart_editor, plus_and_minus_change_the_selected_component) {
    config::ColorChart chart = test_chart();
    set_entry(chart, 42, {63, 0, 5});
    set_entry(chart, 43, {1, 2, 3});
    struct Case {
        const char* script;
        ChartCursor start;
        int index;
        platform::Rgb6 expected;
        bool changed;
    } cases[] = {
        {"\"b--\" <Enter>", {2, 5}, 42, {63, 0, 3}, true},
        {"\"B-G+++\" <Enter>", {2, 5}, 42, {63, 3, 4}, true},
        {"\"r+g-\" <Enter>", {2, 5}, 42, {63, 0, 5}, false},  // at 63 and 0 nothing moves
        {"\"bx+\" <Enter>", {2, 5}, 42, {63, 0, 5}, false},   // another letter clears the choice
        {"\"b\" <Left> <Right> \"+\" <Enter>", {2, 5}, 42, {63, 0, 5}, false},
        {"\"b\" <Up> \"+\" <Enter>", {2, 5}, 43, {1, 2, 4}, true},  // the rows keep it
        {"\"b\" <F1> \"+\" <Enter>", {2, 5}, 42, {63, 0, 5}, false},
        // Entries 0 and 15 of the first group stay as they are, and the
        // refusal clears the choice.
        {"\"r++\" <Enter>", {0, 0}, 15, entry(test_chart(), 15), false},
        {"\"g-\" <Enter>", {0, 15}, 0, entry(test_chart(), 0), false},
        {"\"g+\" <Enter>", {0, 14}, 1, {1, 1, 62}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session s = edit(c.script, c.start, chart);
        EXPECT_EQ(entry(s.chart, c.index), c.expected);
        EXPECT_EQ(s.changed, c.changed ? 0 : 1);
        EXPECT_EQ(s.result, c.index);
        // Nothing but that entry changed.
        config::ColorChart rest = s.chart;
        set_entry(rest, c.index, entry(chart, c.index));
        EXPECT_EQ(rest.rgb, chart.rgb);
    }
    // A refusal clears the choice: the + on the row below does nothing.
    Session refused = edit("\"r+\" <Down> \"+\" <Enter>", {0, 0}, chart);
    EXPECT_EQ(refused.chart.rgb, chart.rgb);
    EXPECT_EQ(refused.result, 14);
    // Entry 14 of the first group may change; 15 may not.
    Session s = edit("\"r+\" <Up> \"r+\" <Enter>", {0, 1}, chart);
    EXPECT_EQ(entry(s.chart, 14)[0], entry(chart, 14)[0] + 1);
    EXPECT_EQ(entry(s.chart, 15), entry(chart, 15));
}

TEST(color_chart_editor, exchanges_move_groups_and_shades_with_the_cursor) {
    const config::ColorChart chart = test_chart();
    auto group_of = [](const config::ColorChart& c, int g) {
        return std::vector<uint8_t>(c.rgb.begin() + 48 * g, c.rgb.begin() + 48 * (g + 1));
    };
    // Groups: 3 and 4 change places; the cursor goes along.
    Session right = edit("<Ctrl-Right> <Enter>", {3, 5});
    EXPECT_EQ(right.result, 16 * 4 + 10);
    EXPECT_EQ(group_of(right.chart, 4), group_of(chart, 3));
    EXPECT_EQ(group_of(right.chart, 3), group_of(chart, 4));
    EXPECT_EQ(right.changed, 0);
    Session left = edit("<Ctrl-Left> <Ctrl-Left> <Enter>", {5, 5});
    EXPECT_EQ(left.result, 16 * 3 + 10);
    EXPECT_EQ(group_of(left.chart, 3), group_of(chart, 5));
    EXPECT_EQ(group_of(left.chart, 4), group_of(chart, 3));
    EXPECT_EQ(group_of(left.chart, 5), group_of(chart, 4));

    // The first group never moves, and nothing moves past the last.
    struct Refused {
        const char* script;
        ChartCursor start;
    } refused[] = {
        {"<Ctrl-Left> <Enter>", {1, 5}},  {"<Ctrl-Left> <Enter>", {0, 5}},  {"<Ctrl-Right> <Enter>", {0, 5}},
        {"<Ctrl-Right> <Enter>", {15, 5}}, {"<Ctrl-Up> <Enter>", {4, 0}},    {"<Ctrl-Down> <Enter>", {4, 15}},
        {"<Ctrl-Up> <Enter>", {0, 1}},    {"<Ctrl-Up> <Enter>", {0, 15}},   {"<Ctrl-Down> <Enter>", {0, 14}},
        {"<Ctrl-Down> <Enter>", {0, 0}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.script + std::string(" at ") + std::to_string(r.start.group) + "/" +
                     std::to_string(r.start.shade));
        Session s = edit(r.script, r.start);
        EXPECT_EQ(s.chart.rgb, chart.rgb);
        EXPECT_EQ(s.changed, 1);
        EXPECT_EQ(s.cursor.group, r.start.group);
        EXPECT_EQ(s.cursor.shade, r.start.shade);
    }

    // Shades: an entry moves up or down its group, taking the cursor along.
    struct Moved {
        const char* script;
        ChartCursor start;
        int from, to;
    } moved[] = {
        {"<Ctrl-Up> <Ctrl-Up> <Enter>", {4, 5}, 74, 76},
        {"<Ctrl-Down> <Enter>", {4, 5}, 74, 73},
        {"<Ctrl-Up> <Enter>", {0, 2}, 13, 14},
        {"<Ctrl-Down> <Enter>", {0, 13}, 2, 1},
    };
    for (const Moved& m : moved) {
        SCOPED_TRACE(m.script);
        Session s = edit(m.script, m.start);
        EXPECT_EQ(s.result, m.to);
        EXPECT_EQ(entry(s.chart, m.to), entry(chart, m.from));
        EXPECT_EQ(s.changed, 0);
        // The others of the group shifted by one toward where it came from.
        const int step = m.to > m.from ? 1 : -1;
        for (int i = m.from; i != m.to; i += step) EXPECT_EQ(entry(s.chart, i), entry(chart, i + step)) << i;
    }
}

TEST(color_chart_editor, ramps_fill_a_group_between_two_entries) {
    config::ColorChart chart = test_chart();
    set_entry(chart, 32, {0, 10, 63});
    set_entry(chart, 37, {20, 30, 40});
    set_entry(chart, 47, {63, 10, 0});

    // Down from the top row: entries 33..46 between 32 and 47, truncated
    // toward zero.
    Session down = edit("<Ctrl-PgDn> <Enter>", {2, 0}, chart);
    for (int j = 1; j < 15; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(entry(down.chart, 32 + j), (platform::Rgb6{uint8_t(j * 63 / 15), 10, uint8_t(63 + j * -63 / 15)}));
    }
    EXPECT_EQ(entry(down.chart, 33), (platform::Rgb6{4, 10, 59}));
    EXPECT_EQ(down.changed, 0);

    // Up from entry 37: entries 38..46 between 37 and 47.
    Session up = edit("<Ctrl-PgUp> <Enter>", {2, 10}, chart);
    for (int j = 6; j < 15; ++j) {
        SCOPED_TRACE(j);
        const int k = 5;
        EXPECT_EQ(entry(up.chart, 32 + j),
                  (platform::Rgb6{uint8_t(20 + (63 - 20) * (j - k) / 10), uint8_t(30 + (10 - 30) * (j - k) / 10),
                                  uint8_t(40 + (0 - 40) * (j - k) / 10)}));
    }
    for (int i = 32; i <= 37; ++i) EXPECT_EQ(entry(up.chart, i), entry(chart, i));
    EXPECT_EQ(entry(up.chart, 47), entry(chart, 47));

    // Ends without entries between them change nothing.
    for (auto [script, start] : {std::pair{"<Ctrl-PgDn> <Enter>", ChartCursor{2, 15}},
                                 std::pair{"<Ctrl-PgDn> <Enter>", ChartCursor{2, 14}},
                                 std::pair{"<Ctrl-PgUp> <Enter>", ChartCursor{2, 0}},
                                 std::pair{"<Ctrl-PgUp> <Enter>", ChartCursor{2, 1}}}) {
        SCOPED_TRACE(script);
        Session s = edit(script, start, chart);
        EXPECT_EQ(s.chart.rgb, chart.rgb);
        EXPECT_EQ(s.changed, 1);
    }

    // Equal ends give equal entries; the first group's ends stay in place.
    config::ColorChart flat = chart;
    set_entry(flat, 0, {7, 7, 7});
    set_entry(flat, 15, {7, 7, 7});
    Session even = edit("<Ctrl-PgDn> <Enter>", {0, 0}, flat);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(entry(even.chart, i), (platform::Rgb6{7, 7, 7})) << i;
    for (int i = 16; i < 256; ++i) ASSERT_EQ(entry(even.chart, i), entry(flat, i)) << i;
}

TEST(color_chart_editor, draw_rectangle_draws_the_outline_with_corners) {
    textui_test::install("");
    platform::enter_graphics_mode(test_chart());
    textui::draw_rectangle(10, 20, 13, 22, 7);
    EXPECT_EQ(pixel(10, 20), 7);
    EXPECT_EQ(pixel(13, 22), 7);
    EXPECT_EQ(pixel(13, 20), 7);
    EXPECT_EQ(pixel(10, 22), 7);
    EXPECT_EQ(pixel(11, 21), 0);
    EXPECT_EQ(pixel(12, 21), 0);
    // Edges off the screen are skipped; the part on it is drawn.
    textui::draw_rectangle(-5, 190, 330, 230, 9);
    EXPECT_EQ(pixel(0, 190), 9);
    EXPECT_EQ(pixel(319, 190), 9);
    EXPECT_EQ(pixel(0, 199), 0);
}

}  // namespace

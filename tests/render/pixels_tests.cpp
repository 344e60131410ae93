#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "language/exec_context.h"
#include "language/glyph_file.h"
#include "language/lexer.h"
#include "platform/backends/headless.h"
#include "platform/compositor.h"
#include "platform/png_file.h"
#include "platform/signals.h"
#include "render/pixels.h"
#include "render/rasteriser.h"
#include "config/configuration.h"
#include "tests/support/detail_lines.h"
#include "tests/support/headless_fixture.h"

namespace {

using language::ExecContext;

// The marks of the region language as code page 437 bytes.
#define LEFT "\x11"
#define RIGHT "\x10"
#define UP "\x1e"
#define DOWN "\x1f"
#define INSIDE "\xae"
#define OUTSIDE "\xaf"
#define SQUARE "\xfe"
#define CAP "\xef"

using Line = test_support::DetailLine;

class PixelsTest : public testing::Test {
protected:
    void SetUp() override {
        test_support::install_graphics_pc();
    }
    void TearDown() override { language::take_failure(state); }
    uint8_t* screen() { return platform::pc().graphics.data(); }

    // MARK x, y, region at the point (x, y) in the variables X and Y.
    bool mark(const std::string& region, float x, float y) {
        Line line("MARK X, Y, " + region);
        context.variables[23] = x;
        context.variables[24] = y;
        render::test_mark(line.tokens, context);
        EXPECT_EQ(context.error_count, 0) << region;
        return context.condition == 1;
    }

    language::RunState state;
    ExecContext context{nullptr, &state};
};

TEST_F(PixelsTest, conditions_chain_comparisons_and_bind_and_before_or) {
    struct Case {
        const char* line;
        int condition;
    };
    const Case cases[] = {
        {"IF 1 < 2 < 3", 1},
        {"IF 3 > 2 > 2", 0},
        {"IF 1 = 2 AND 1 = 1 OR 2 = 2", 1},
        {"IF 1 = 1 AND 1 = 2", 0},
        {"IF 1 = 1 AND 2 = 2 AND 3 <> 4", 1},
        {"IF 1 = 2 OR 2 = 3 OR 4 <= 4", 1},
        {"IF 1 = 2 OR 3 >= 4", 0},
        {"IF 0.1 + 0.2 = 0.3", 1},  // single precision: both sides round to the same float
        {"IF 2 < 1 AND 1 < 2 OR 1 > 2", 0},
        {"IF 5", 1},  // a value alone compares nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Line line(c.line);
        context.condition = 7;
        const int end = render::test_condition(line.tokens, context, 0);
        EXPECT_EQ(context.condition, c.condition);
        EXPECT_EQ(line.tokens.kind(end), language::kind::EndOfLine);
        EXPECT_EQ(context.error_count, 0);
    }
}

TEST_F(PixelsTest, condition_returns_the_token_that_ended_it) {
    Line line("IF A = 0 AND B < 1 LET C = 5");
    const int end = render::test_condition(line.tokens, context, 0);
    EXPECT_EQ(context.condition, 1);
    EXPECT_EQ(line.tokens.kind(end), language::kind::Let);
    // ELSE IF: the condition starts after the token at index 1.
    Line else_if("ELSE IF 2 > 1");
    render::test_condition(else_if.tokens, context, 1);
    EXPECT_EQ(context.condition, 1);
}

TEST_F(PixelsTest, pixel_writes_counting_rows_from_the_bottom) {
    struct Case {
        const char* line;
        int index;
        uint8_t color;
    };
    const Case cases[] = {
        {"PIXEL 0, 0, 15", 199 * 320, 15},
        {"PIXEL -0.5, 0, 16", 199 * 320, 16},  // truncated toward zero
        {"PIXEL 319, 199, 17", 319, 17},
        {"PIXEL 10.9, 20.9, 256 + 18", (199 - 20) * 320 + 10, 18},  // low 8 bits
        {"PIXEL 1, 1, -1", 198 * 320 + 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Line line(c.line);
        render::put_pixel(state, line.tokens, context);
        EXPECT_EQ(screen()[c.index], c.color);
        EXPECT_FALSE(state.stop_pending());
    }
}

TEST_F(PixelsTest, pixel_off_the_screen_stops_before_the_colour) {
    for (const char* text : {"PIXEL 320, 0, 1/0", "PIXEL 0, 200, 1/0", "PIXEL -1, 0, 1/0", "PIXEL 0, -1, 1/0",
                             "PIXEL 70000, 0, 1/0", "PIXEL 0, 1E9, 1/0"}) {
        SCOPED_TRACE(text);
        Line line(text);
        state.error_message = "";
        render::put_pixel(state, line.tokens, context);
        EXPECT_EQ(state.error_message, "Pixel position out of range");
        EXPECT_EQ(context.error_count, 0);  // the colour was never evaluated
        EXPECT_EQ(language::take_failure(state).code, platform::SignalPrimitive);
    }
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(screen()[i], 0);
}

TEST_F(PixelsTest, mark_ellipses_hold_inside_or_outside_their_border) {
    struct Case {
        const char* region;
        float x, y;
        bool holds;
    };
    const Case cases[] = {
        {"0, 0 " INSIDE " 10", 10, 0, true},  // d = 1 counts as inside
        {"0, 0 " INSIDE " 10", 0, -10, true},
        {"0, 0 " INSIDE " 10", 8, 8, false},
        {"0, 0 " OUTSIDE " 10, 5", 11, 0, true},
        {"0, 0 " OUTSIDE " 10, 5", 0, 5, true},  // d = 1 counts as outside too
        {"0, 0 " OUTSIDE " 10, 5", 0, 4, false},
        {"5, 5 " INSIDE " 0, 2", 100, 6, true},  // radius 0 ignores its axis: a band
        {"5, 5 " INSIDE " 0, 2", 100, 8, false},
        // Literals that are only the start of an expression.
        {"0, 0 " INSIDE " -2^2", 3.9f, 0, true},  // unary minus first: (-2)^2
        {"0, 0 " INSIDE " -2^2", 4.1f, 0, false},
        {"-1 * -3, 0 " INSIDE " 1 + 0.5", 4.4f, 0, true},
        {"-1 * -3, 0 " INSIDE " 1 + 0.5", 1.4f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region << " at " << c.x << ", " << c.y);
        EXPECT_EQ(mark(c.region, c.x, c.y), c.holds);
    }
}

TEST_F(PixelsTest, mark_edges_count_half_open_ends) {
    // A vertical edge with a horizontal arrow counts its lower end, not its
    // upper one; a horizontal edge with a vertical arrow leaves out its left
    // end and counts its right end.
    struct Case {
        const char* region;
        float x, y;
        bool holds;
    };
    const Case cases[] = {
        {"0, 0 " RIGHT " 0, 10", 5, 0, true},
        {"0, 0 " RIGHT " 0, 10", 5, 10, false},  // the edge does not count: neutral
        {"0, 0 " RIGHT " 0, 10", -5, 5, false},  // counts -1
        {"0, 10 " LEFT " 0, 0", -5, 0, true},    // either direction
        {"0, 0 " UP " 10, 0", 0, 5, false},      // left end left out
        {"0, 0 " UP " 10, 0", 10, 5, true},      // right end counted
        {"0, 0 " UP " 10, 0", 5, -1, false},
        {"10, 0 " DOWN " 0, 0", 5, -1, true},
        {"0, 0 " RIGHT " 0, 10 " RIGHT " 5, 10", 1, 10, false},  // a level edge of a row never counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region << " at " << c.x << ", " << c.y);
        EXPECT_EQ(mark(c.region, c.x, c.y), c.holds);
    }
}

TEST_F(PixelsTest, mark_polygons_squares_and_caps) {
    // A 10 x 10 square as a chain: its left side inside to the right, its
    // right side inside to the left; the level edges count nothing.
    const std::string square = "0, 0 " RIGHT " 0, 10 " LEFT " 10, 10 " LEFT " 10, 0";
    // A ring: inside the outer circle and outside the inner one.
    const std::string ring = "0, 0 " INSIDE " 10 " SQUARE " 0, 0 " OUTSIDE " 5";
    // A concave U: a row through the arms crosses four edges.
    const std::string u = "0, 10 " RIGHT " 0, 0 " RIGHT " 9, 0 " LEFT " 9, 10 " LEFT " 6, 10 " RIGHT
                          " 6, 3 " RIGHT " 3, 3 " LEFT " 3, 10";
    struct Case {
        std::string region;
        float x, y;
        bool holds;
    };
    const Case cases[] = {
        {square, 5, 5, true},    {square, -1, 5, false},  {square, 11, 5, false}, {square, 5, 11, false},
        {ring, 7, 0, true},      {ring, 0, 2, false},     {ring, 0, 11, false},
        {u, 1, 5, true},         {u, 7, 5, true},         {u, 4.5, 5, false},     {u, 4.5, 1, true},
        {u, -1, 5, false},       {u, 10, 5, false},
        // ∩ joins groups of which one must hold: the square or a far circle.
        {square + " " CAP " 50, 50 " INSIDE " 3", 50, 51, true},
        {square + " " CAP " 50, 50 " INSIDE " 3", 5, 5, true},
        {square + " " CAP " 50, 50 " INSIDE " 3", 30, 30, false},
        // ■ joins shapes that must all hold, but a shape that counts no edge
        // does not veto: the right half of the square.
        {square + " " SQUARE " 5, -100 " RIGHT " 5, 100", 7, 5, true},
        {square + " " SQUARE " 5, -100 " RIGHT " 5, 100", 3, 5, false},
        {square + " " SQUARE " 5, 20 " RIGHT " 5, 30", 3, 5, true},  // neutral
        // A group of shapes that never count for the point does not hold.
        {"5, 20 " RIGHT " 5, 30 " SQUARE " 0, 20 " LEFT " 0, 30", 3, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region << " at " << c.x << ", " << c.y);
        EXPECT_EQ(mark(c.region, c.x, c.y), c.holds);
    }
}

TEST_F(PixelsTest, region_returns_the_index_after_it_and_stops_at_the_end_of_line) {
    Line line("MARK X, Y, 0, 0 " RIGHT " 0, 10 " LEFT " 10, 10 " LEFT " 10, 0");
    context.variables[23] = 5;
    context.variables[24] = 5;
    const int end = render::test_region(line.tokens, context, 4, 5.0f, 5.0f);
    EXPECT_EQ(context.condition, 1);
    EXPECT_EQ(end, line.tokens.size() - 1);
    // Lines that stop in the middle of a shape read nothing past their end.
    for (const char* text : {"MARK X, Y", "MARK X, Y, 0", "MARK X, Y, 0, 0 " RIGHT, "MARK X, Y, 0, 0 " INSIDE,
                             "MARK X, Y, 0, 0 " RIGHT " 0, 10 " SQUARE, "MARK X, Y, 0, 0 " INSIDE " 3 " CAP}) {
        SCOPED_TRACE(text);
        Line cut(text);
        render::test_mark(cut.tokens, context);
        EXPECT_EQ(context.condition, 0);
    }
    EXPECT_FALSE(render::test_region(language::TokenLine{}, context, 0, 0.0f, 0.0f));
}

// A GlyphTable of hand-made scripts: "A" fills its whole cell, "B" its left
// half.
class TextTest : public PixelsTest {
protected:
    void SetUp() override {
        PixelsTest::SetUp();
        set_glyph("A 0, -1 " RIGHT " 0, 2 " LEFT " 1, 2 " LEFT " 1, -1");
        set_glyph("B 0, -1 " RIGHT " 0, 2 " LEFT " 0.5, 2 " LEFT " 0.5, -1");
    }
    void set_glyph(const std::string& text) {
        language::GlyphSlot& slot = glyphs.slots[text[0] - 32];
        slot.text.reset(static_cast<char*>(std::malloc(text.size() + 1)));
        std::memcpy(slot.text.get(), text.c_str(), text.size() + 1);
        slot.tokens = language::tokenize_line(slot.text.get());
    }
    // TEXT P, Q AT 10, 20 SIZE 10, 5; then PRINT items at (p, q).
    bool print(const std::string& items, float p, float q) {
        context.variables[15] = p;
        context.variables[16] = q;
        Line line("PRINT " + items);
        render::test_text(glyphs, line.tokens, context, box);
        return context.condition == 1;
    }
    language::GlyphTable glyphs;
    render::TextBox box;
};

TEST_F(TextTest, text_sets_the_box) {
    Line text("TEXT P, Q AT 10, 2 * 10 SIZE 10, 5");
    render::set_text_box(text.tokens, context, box);
    EXPECT_EQ(box.test_x, 15);
    EXPECT_EQ(box.test_y, 16);
    EXPECT_EQ(box.left, 10.0f);
    EXPECT_EQ(box.bottom, 20.0f);
    EXPECT_EQ(box.cell_width, 10.0f);
    EXPECT_EQ(box.cell_height, 5.0f);
}

TEST_F(TextTest, print_tests_the_glyph_under_the_point) {
    Line text("TEXT P, Q AT 10, 20 SIZE 10, 5");
    render::set_text_box(text.tokens, context, box);
    struct Case {
        const char* items;
        float p, q;
        bool holds;
    };
    const Case cases[] = {
        {"\"AB\"", 10, 20, true},      // the box's corner
        {"\"AB\"", 19, 22, true},      // u = 0.9, f = 0.972
        {"\"AB\"", 19.5, 22, false},   // f = 1.026: the gap after every glyph
        {"\"AB\"", 22, 22, true},      // B's left half
        {"\"AB\"", 27, 22, false},     // B's right half
        {"\"AB\"", 30, 22, false},     // the right end of the text
        {"\"AB\"", 9.9f, 22, false},   // left of the box
        {"\"AB\"", 15, 25, true},      // top edge included
        {"\"AB\"", 15, 25.1f, false},
        {"\"A B\"", 25, 22, false},    // a blank has no glyph
        {"\"A\", \"A\"", 15, 22, true},  // items side by side
        {"0.00001", 15, 22, false},   // "1e-5": no glyph for "1" here
        {"0.00001", 25, 22, false},   // a lower-case "e" never counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " at " << c.p << ", " << c.q);
        EXPECT_EQ(print(c.items, c.p, c.q), c.holds);
        EXPECT_EQ(context.error_count, 0);
    }
}

TEST_F(TextTest, print_takes_the_box_in_either_order) {
    Line text("TEXT P, Q AT 30, 25 SIZE -10, -5");
    render::set_text_box(text.tokens, context, box);
    EXPECT_TRUE(print("\"A\"", 25, 22));
    EXPECT_FALSE(print("\"A\"", 31, 22));
}

TEST_F(TextTest, print_without_usable_test_variables_is_false) {
    // Before any TEXT of the run.
    EXPECT_FALSE(print("\"A\"", 0, 0));
    // TEXT whose tested names are not single letters, or that stops early.
    for (const char* text : {"TEXT PX, Q AT 0, 0 SIZE 10, 10", "TEXT P, 7 AT 0, 0 SIZE 10, 10", "TEXT P"}) {
        SCOPED_TRACE(text);
        Line line(text);
        render::set_text_box(line.tokens, context, box);
        EXPECT_FALSE(print("\"A\"", 5, 5));
    }
    // A box of no width has no characters.
    Line flat("TEXT P, Q AT 0, 0 SIZE 0, 10");
    render::set_text_box(flat.tokens, context, box);
    EXPECT_FALSE(print("\"A\"", 0, 5));
}

TEST_F(PixelsTest, filter_evens_out_single_pixel_steps) {
    auto at = [this](int column, int row) -> uint8_t& { return screen()[row * 320 + column]; };
    // Rule 1: equal neighbours of another colour win, even when the pixel
    // above matches the middle one.
    at(10, 10) = 18, at(11, 10) = 20, at(12, 10) = 18, at(11, 9) = 20;
    // Rule 2: the nearer shade of the same group.
    at(10, 20) = 17, at(11, 20) = 20, at(12, 20) = 24;
    // A tie stays.
    at(10, 30) = 18, at(11, 30) = 20, at(12, 30) = 22;
    // Another group is left alone by a filter for group 1.
    at(10, 40) = 34, at(11, 40) = 36, at(12, 40) = 34;
    render::filter_shades(1);
    EXPECT_EQ(at(11, 10), 18);
    EXPECT_EQ(at(11, 20), 17);
    EXPECT_EQ(at(11, 30), 20);
    EXPECT_EQ(at(11, 40), 36);
    render::filter_shades(render::AllGroups);
    EXPECT_EQ(at(11, 40), 34);
}

TEST_F(PixelsTest, filter_neighbours_wrap_to_the_row_above_and_stop_at_the_screen) {
    auto at = [this](int column, int row) -> uint8_t& { return screen()[row * 320 + column]; };
    // Column 0's left neighbour is the last pixel of the row above.
    at(319, 4) = 18, at(0, 5) = 20, at(1, 5) = 18;
    // Column 319 and row 199 are never changed.
    at(318, 50) = 18, at(319, 50) = 20;
    at(10, 199) = 20, at(9, 199) = 18, at(11, 199) = 18;
    render::filter_shades(render::AllGroups);
    EXPECT_EQ(at(0, 5), 18);
    EXPECT_EQ(at(319, 50), 20);
    EXPECT_EQ(at(10, 199), 20);
}

TEST_F(PixelsTest, plot_draws_one_depth_tested_point) {
    auto depth = render::create_depth_buffer();
    ASSERT_TRUE(depth);
    render::TransformList part, object, camera;
    render::add_shift(object, 0, 20.0f);  // the object 20 to the right
    const render::ViewRecord view{100.0f, 100.0f, 1.0f};
    const render::PixelStyle style{33, 1};
    Line near("PLOT 0, 10, 10"), behind("PLOT 0, 0, 0.5"), off("PLOT 2000, 0, 10");
    render::plot_3d(near.tokens, context, part, object, camera, *depth, view, style);
    render::plot_3d(behind.tokens, context, part, object, camera, *depth, view, style);
    render::plot_3d(off.tokens, context, part, object, camera, *depth, view, style);
    // (20, 10, 10) lies at sx = 200, (20, 0, 0.5) before the near plane,
    // (2020, 0, 10) far off the screen.
    int drawn = 0;
    for (int i = 0; i < 64000; ++i) drawn += screen()[i] != 0;
    EXPECT_EQ(drawn, 0);
    object = {};
    render::add_shift(object, 0, 1.0f);
    render::plot_3d(near.tokens, context, part, object, camera, *depth, view, style);
    // (1, 10, 10): sx = 10, sy = 100 -- the open bound leaves it out.
    Line inside("PLOT 0, 5, 10");
    render::plot_3d(inside.tokens, context, part, object, camera, *depth, view, style);
    // (1, 5, 10): sx = 10, sy = 50: column 170, row 50.
    for (int i = 0; i < 64000; ++i) drawn += screen()[i] != 0;
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(screen()[50 * 320 + 170], 33);
    EXPECT_EQ(depth->depth[50 * 320 + 170], 10.0f);
    EXPECT_EQ(render::luster_at(*depth, 50 * 320 + 170), 1);
}

}  // namespace

// --- the shipped glyph file ---------------------------------------------------

namespace {

// The glyph file that `volibex init` installs, loaded the way start-up does.
class ShippedGlyphsTest : public PixelsTest {
protected:
    void SetUp() override {
        PixelsTest::SetUp();
        const bool loaded = language::load_glyphs(glyphs, VOLIBEX_SHARE_DIR);
        ASSERT_TRUE(loaded);
        // PRINT T$: the tested text lives in T's CHAR array.
        language::ArrayDescriptor& t = context.arrays[19];
        t.kind = language::ArrayChar;
        t.first = t.count = 64;
        t.second = 1;
        t.storage.reset(static_cast<uint8_t*>(std::calloc(64, 1)));
    }
    void set_text(const std::string& text) {
        std::memset(context.arrays[19].bytes(), 0, 64);
        std::memcpy(context.arrays[19].bytes(), text.data(), text.size());
    }
    // Draws text with its cell's lower-left corner at pixel (left, bottom)
    // (rows counted upward) the way details would: PRINT for every pixel of
    // the box, PIXEL where it holds.
    void draw_text(const std::string& text, int left, int bottom, int width, int height) {
        set_text(text);
        Line layout("TEXT X, Y AT " + std::to_string(left) + ", " + std::to_string(bottom) + " SIZE " +
                    std::to_string(width) + ", " + std::to_string(height));
        render::set_text_box(layout.tokens, context, box);
        Line print("PRINT T$");
        const int right = left + width * int(text.size());
        for (int y = bottom; y <= bottom + height && y < 200; ++y)
            for (int x = left; x <= right && x < 320; ++x) {
                context.variables[23] = float(x);
                context.variables[24] = float(y);
                render::test_text(glyphs, print.tokens, context, box);
                if (context.condition) screen()[(199 - y) * 320 + x] = 15;
            }
    }
    // Whether the point (u, v) of the character's cell lies in the glyph.
    bool inside(char character, float u, float v) {
        return render::glyph_holds(glyphs, static_cast<unsigned char>(character), context, u, v);
    }
    language::GlyphTable glyphs;
    render::TextBox box;
};

TEST_F(ShippedGlyphsTest, every_character_has_a_script_in_its_cell) {
    for (int code = 33; code <= 95; ++code) {
        SCOPED_TRACE(testing::Message() << "character " << char(code));
        const language::TokenLine* glyph = glyphs.glyph(static_cast<unsigned char>(code));
        ASSERT_NE(glyph, nullptr);
        for (int i = 1; i < glyph->size(); ++i) ASSERT_NE(glyph->kind(i), language::kind::Error) << i;
        // Filled, but not everywhere, and never on the cell's edges left and
        // right (except the underscore, which joins its neighbours).
        int filled = 0;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j) filled += inside(char(code), (i + 0.5f) / 40, (j + 0.5f) / 40);
        EXPECT_GT(filled, 40);
        EXPECT_LT(filled, 1000);
        EXPECT_EQ(context.error_count, 0);
        if (code != '_')
            for (int j = 0; j < 20; ++j) {
                EXPECT_FALSE(inside(char(code), 0.02f, (j + 0.5f) / 20));
                EXPECT_FALSE(inside(char(code), 0.98f, (j + 0.5f) / 20));
            }
    }
}

TEST_F(ShippedGlyphsTest, print_holds_inside_the_letters_only) {
    struct Case {
        const char* text;
        float u, v;  // in units of the cell, from the text's left end
        bool holds;
    };
    const Case cases[] = {
        {"H", 0.2f, 0.5f, true},  {"H", 0.5f, 0.5f, true},   {"H", 0.5f, 0.8f, false}, {"H", 0.5f, 0.2f, false},
        {"O", 0.5f, 0.5f, false}, {"O", 0.5f, 0.04f, true},  {"O", 0.15f, 0.5f, true}, {"O", 0.12f, 0.05f, false},
        {"L", 0.2f, 0.9f, true},  {"L", 0.8f, 0.9f, false},  {"L", 0.8f, 0.08f, true},
        {"-", 0.5f, 0.5f, true},  {"-", 0.5f, 0.2f, false},  {".", 0.5f, 0.08f, true}, {".", 0.5f, 0.5f, false},
        {"HI", 1.5f, 0.5f, true}, {"HI", 1.2f, 0.5f, false}, {"HI", 0.97f, 0.5f, false},  // the gap
        {"I", 0.5f, 0.95f, true}, {"1", 0.5f, 0.5f, true},   {"1", 0.85f, 0.5f, false},
    };
    set_text("");
    Line layout("TEXT X, Y AT 0, 0 SIZE 1, 1");
    render::set_text_box(layout.tokens, context, box);
    Line print("PRINT T$");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.u << ", " << c.v);
        set_text(c.text);
        context.variables[23] = c.u;
        context.variables[24] = c.v;
        render::test_text(glyphs, print.tokens, context, box);
        EXPECT_EQ(context.condition, c.holds ? 1 : 0);
    }
}

// Renders every character at three sizes into graphics memory and, when
// VOLIBEX_GLYPH_PNG names a file, writes the screen there for a look.
TEST_F(ShippedGlyphsTest, sheet_of_all_characters) {
    std::string all;
    for (int code = 33; code <= 95; ++code) all += char(code);
    const int small_height = 8, small_width = 6;
    draw_text(all.substr(0, 32), 2, 190, small_width, small_height);
    draw_text(all.substr(32), 2, 180, small_width, small_height);
    draw_text(all.substr(0, 32), 0, 160, 10, 14);
    draw_text(all.substr(32), 0, 144, 10, 14);
    for (int row = 0; row < 4; ++row) draw_text(all.substr(row * 16, 16), 0, 108 - row * 36, 20, 32);
    // The reviewed reference: the same sheet as the canvas dump writes it
    // (each pixel doubled), white where a character holds.
    platform::PngImage reference;
    ASSERT_TRUE(platform::read_png(std::string(VOLIBEX_TEST_DATA) + "/render/glyphs_sheet.png", reference));
    ASSERT_EQ(reference.width, 640);
    ASSERT_EQ(reference.height, 400);
    ASSERT_FALSE(reference.indexed);
    int differing = 0, drawn = 0;
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 320; ++column) {
            const bool lit = reference.pixels[(size_t(row) * 2 * 640 + size_t(column) * 2) * 3] != 0;
            const bool now = screen()[row * 320 + column] != 0;
            differing += lit != now;
            drawn += now;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 5000);
    if (const char* path = std::getenv("VOLIBEX_GLYPH_PNG")) {
        EXPECT_TRUE(platform::write_canvas_png(platform::pc(), path));
        platform::pc().graphics.fill(0);
        // The whole screen for a few characters at a time.
        const char* pages[] = {"!\"#$%&'(", ")*+,-./0", "12345678", "9:;<=>?@", "ABCDEFGH",
                               "IJKLMNOP", "QRSTUVWX", "YZ[\\]^_"};
        for (int page = 0; page < 8; ++page) {
            platform::pc().graphics.fill(0);
            const std::string text = pages[page];
            draw_text(text.substr(0, 4), 0, 100, 80, 99);
            if (text.size() > 4) draw_text(text.substr(4), 0, 0, 80, 99);
            EXPECT_TRUE(platform::write_canvas_png(platform::pc(), std::string(path) + ".page" +
                                                                          std::to_string(page) + ".png"));
        }
    }
}

}  // namespace

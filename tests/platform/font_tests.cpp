#include <gtest/gtest.h>

#include <string>

#include "platform/compositor.h"

namespace {

using platform::Font8x8;

// What a box-drawing character reaches out to on each side.
enum Arm : uint8_t { None, Single, Double };

struct BoxGlyph {
    int code;
    Arm up, down, left, right;
};

constexpr Arm S = Single, D = Double, N = None;

// Every box-drawing character of code page 437 with its four arms.
constexpr BoxGlyph BoxGlyphs[] = {
    {179, S, S, N, N}, {180, S, S, S, N}, {181, S, S, D, N}, {182, D, D, S, N}, {183, N, D, S, N},
    {184, N, S, D, N}, {185, D, D, D, N}, {186, D, D, N, N}, {187, N, D, D, N}, {188, D, N, D, N},
    {189, D, N, S, N}, {190, S, N, D, N}, {191, N, S, S, N}, {192, S, N, N, S}, {193, S, N, S, S},
    {194, N, S, S, S}, {195, S, S, N, S}, {196, N, N, S, S}, {197, S, S, S, S}, {198, S, S, N, D},
    {199, D, D, N, S}, {200, D, N, N, D}, {201, N, D, N, D}, {202, D, N, D, D}, {203, N, D, D, D},
    {204, D, D, N, D}, {205, N, N, D, D}, {206, D, D, D, D}, {207, S, N, D, D}, {208, D, N, S, S},
    {209, N, S, D, D}, {210, N, D, S, S}, {211, D, N, N, S}, {212, S, N, N, D}, {213, N, S, N, D},
    {214, N, D, N, S}, {215, D, D, S, S}, {216, S, S, D, D}, {217, S, N, S, N}, {218, N, S, N, S},
};

// The pixels a line leaves on the edge it crosses: columns of the top or
// bottom row for vertical lines, rows of the left or right column for
// horizontal ones (bit 7 is column 0 or row 0).
uint8_t vertical_edge(Arm a) { return a == Single ? 0x18 : a == Double ? 0x36 : 0; }
uint8_t horizontal_edge(Arm a) { return a == Single ? 0x08 : a == Double ? 0x28 : 0; }

uint8_t column_of(int code, int column) {
    uint8_t bits = 0;
    for (int r = 0; r < 8; ++r)
        if (Font8x8[code][r] & (0x80 >> column)) bits |= uint8_t(0x80 >> r);
    return bits;
}

std::string picture(int code) {
    std::string s;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) s += (Font8x8[code][r] & (0x80 >> c)) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// A line that leaves one cell enters the next at the same pixels, so any
// two box-drawing characters that meet join without a gap or a step.
TEST(font, box_drawing_edges_join_their_neighbours) {
    for (const auto& g : BoxGlyphs) {
        SCOPED_TRACE(std::to_string(g.code) + "\n" + picture(g.code));
        EXPECT_EQ(Font8x8[g.code][0], vertical_edge(g.up));
        EXPECT_EQ(Font8x8[g.code][7], vertical_edge(g.down));
        EXPECT_EQ(column_of(g.code, 0), horizontal_edge(g.left));
        EXPECT_EQ(column_of(g.code, 7), horizontal_edge(g.right));
    }
}

TEST(font, blocks_and_shades) {
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Font8x8[219][r], 0xFF);
        EXPECT_EQ(Font8x8[220][r], r < 4 ? 0x00 : 0xFF);
        EXPECT_EQ(Font8x8[221][r], 0xF0);
        EXPECT_EQ(Font8x8[222][r], 0x0F);
        EXPECT_EQ(Font8x8[223][r], r < 4 ? 0xFF : 0x00);
    }
    // The three shades fill a quarter, a half and three quarters of the cell.
    const int expected[] = {16, 32, 48};
    for (int i = 0; i < 3; ++i) {
        int lit = 0;
        for (int r = 0; r < 8; ++r) lit += __builtin_popcount(Font8x8[176 + i][r]);
        EXPECT_EQ(lit, expected[i]) << 176 + i;
    }
}

TEST(font, only_the_blank_codes_are_blank) {
    for (int code = 0; code < 256; ++code) {
        bool blank = true;
        for (int r = 0; r < 8; ++r) blank = blank && Font8x8[code][r] == 0;
        SCOPED_TRACE(code);
        EXPECT_EQ(blank, code == 0 || code == 32 || code == 255);
    }
}

}  // namespace

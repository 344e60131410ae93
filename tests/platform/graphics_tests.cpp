#include <gtest/gtest.h>

#include <algorithm>

#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "platform/graphics.h"

namespace {

// The 5 x 7 pixels drawn at (x, y) as row bytes, bit value 16 leftmost.
std::array<uint8_t, 7> rows_at(int x, int y, uint8_t colour) {
    std::array<uint8_t, 7> rows{};
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (platform::pc().graphics[size_t((y + r) * 320 + x + c)] == colour) rows[r] |= uint8_t(16 >> c);
    return rows;
}

TEST(graphics, small_font_glyphs_draw_their_set_bits_only) {
    textui_test::install("");
    platform::pc().set_mode(platform::VideoMode::Graphics);
    platform::fill_graphics_screen(9);
    platform::draw_small_char(10, 20, 200, '0');
    EXPECT_EQ(rows_at(10, 20, 200), (std::array<uint8_t, 7>{14, 17, 19, 21, 25, 17, 14}));
    EXPECT_EQ(platform::pc().graphics[20 * 320 + 10], 9);  // the background stays
    platform::draw_small_char(30, 20, 200, '+');
    EXPECT_EQ(rows_at(30, 20, 200), (std::array<uint8_t, 7>{0, 4, 4, 31, 4, 4, 0}));
}

TEST(graphics, every_character_has_a_glyph_of_five_columns) {
    // Digits, capitals, the symbols and the arrows are drawn; the rest
    // (lower case other than "e" included) is blank.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const uint8_t* glyph = platform::small_glyph(uint8_t(code));
        bool drawn = std::any_of(glyph, glyph + 7, [](uint8_t row) { return row != 0; });
        bool expected = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 24 && code <= 27) ||
                        std::string_view(".,:+-<>e").find(char(code)) != std::string_view::npos;
        EXPECT_EQ(drawn, expected);
        for (int r = 0; r < 7; ++r) EXPECT_LT(glyph[r], 32);
    }
}

TEST(graphics, texts_advance_six_pixels_and_stay_on_the_screen) {
    textui_test::install("");
    platform::pc().set_mode(platform::VideoMode::Graphics);
    EXPECT_EQ(platform::draw_small_text(4, 0, 1, "AB e"), 28);
    EXPECT_EQ(rows_at(10, 0, 1), (std::array<uint8_t, 7>{0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}));  // "B"
    EXPECT_EQ(platform::draw_small_number(0, 10, 1, -12), 18);
    EXPECT_EQ(rows_at(6, 10, 1), (std::array<uint8_t, 7>{4, 12, 4, 4, 4, 4, 14}));
    EXPECT_EQ(platform::draw_small_number(0, 30, 1, 0), 6);
    // Pixels off the screen are skipped, not written past the buffer.
    platform::draw_small_text(318, 196, 7, "88");
    platform::draw_small_text(-3, -3, 7, "8");
    EXPECT_EQ(platform::pc().graphics[199 * 320 + 319], 7);
    EXPECT_EQ(platform::pc().graphics[0], 7);  // row 3 of "8" (01110), column 3
    EXPECT_EQ(platform::pc().graphics[1], 0);  // its column 4
}

TEST(graphics, entering_graphics_mode_loads_the_colour_chart) {
    auto& pc = textui_test::install("");
    platform::ColorChart chart;
    for (int i = 0; i < 768; ++i) chart.rgb[size_t(i)] = uint8_t((i * 7) % 64);
    pc.set_default_palette_loading(false);
    platform::enter_graphics_mode(chart);
    EXPECT_EQ(pc.mode(), platform::VideoMode::Graphics);
    for (int n = 0; n < 256; ++n)
        EXPECT_EQ(pc.dac[size_t(n)], (platform::Rgb6{chart.rgb[size_t(n * 3)], chart.rgb[size_t(n * 3 + 1)],
                                                     chart.rgb[size_t(n * 3 + 2)]}))
            << n;
}

}  // namespace

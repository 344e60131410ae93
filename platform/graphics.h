#pragma once
// The few operations of the 320 x 200 graphics mode that the colour chart
// editor, the preview, the compiler, playback and the frame editor share:
// entering the mode with a colour chart, clearing it, and a 5 x 7 font.
#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace platform {

// 320 x 200 in 256 colours with the 768-byte chart in the DAC.
void enter_graphics_mode(const ColorChart& chart);
void fill_graphics_screen(uint8_t colour);

// The seven rows of a small-font glyph, bit value 16 the leftmost pixel of
// five. Digits, upper-case letters, ". , : + - < > e" and the arrows
// (codes 24 to 27) have glyphs; every other character is blank.
const uint8_t* small_glyph(uint8_t code);
// Sets the pixels of the glyph's set bits at (x + column, y + row), leaving
// the background; pixels off the screen are skipped.
void draw_small_char(int x, int y, uint8_t colour, uint8_t code);
// Characters 6 pixels apart; returns the x after the text.
int draw_small_text(int x, int y, uint8_t colour, std::string_view text);
// A signed 16-bit value in decimal; returns the x after it.
int draw_small_number(int x, int y, uint8_t colour, int16_t value);

}  // namespace platform

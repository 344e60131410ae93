#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/compositor.h"

namespace {

using platform::CanvasHeight;
using platform::CanvasWidth;

// Every pixel of the canvas with an overlay: on the overlay's rows the
// glyph's set bits in the line's colour and the picture darkened to a
// quarter around them; everywhere else the picture as it was.
TEST(compositor, overlay_lines_are_drawn_over_a_darkened_band_and_nothing_else_changes) {
    platform::HeadlessPc machine({});
    machine.set_mode(platform::VideoMode::Graphics);
    for (size_t i = 0; i < machine.graphics.size(); ++i) machine.graphics[i] = uint8_t(i * 7);
    std::vector<uint32_t> plain(CanvasWidth * CanvasHeight);
    platform::compose_canvas(machine, plain.data());

    // The first line runs past 80 columns and is cut there.
    machine.overlay.top = {std::string(85, 'W'), "ok"};
    machine.overlay.bottom = "frame 3";
    std::vector<uint32_t> shown(CanvasWidth * CanvasHeight);
    platform::compose_canvas(machine, shown.data());

    const auto line_of_row = [&](int row) -> const std::string* {
        if (row < 2) return &machine.overlay.top[size_t(row)];
        if (row == platform::TextRows - 1) return &machine.overlay.bottom;
        return nullptr;
    };
    for (int y = 0; y < CanvasHeight; ++y) {
        const std::string* line = line_of_row(y / 8);
        for (int x = 0; x < CanvasWidth; ++x) {
            const uint32_t before = plain[size_t(y * CanvasWidth + x)], after = shown[size_t(y * CanvasWidth + x)];
            if (!line) {
                ASSERT_EQ(after, before) << x << ", " << y;
                continue;
            }
            const size_t column = size_t(x / 8);
            const bool set = column < line->size() &&
                             (platform::Font8x8[uint8_t((*line)[column])][y % 8] & (0x80 >> (x % 8)));
            const uint32_t darkened = (before >> 2) & 0x3F3F3F;
            if (set)
                ASSERT_TRUE(after == 0xFFFF55 || after == 0xFFFFFF) << x << ", " << y;
            else
                ASSERT_EQ(after, darkened) << x << ", " << y;
        }
    }
}

}  // namespace

#include "platform/compositor.h"

#include <algorithm>
#include <vector>

#include "platform/png_file.h"

namespace platform {

namespace {

uint32_t rgb_of(const Rgb6& c) {
    return (uint32_t(rgb6_to_8(c[0])) << 16) | (uint32_t(rgb6_to_8(c[1])) << 8) | rgb6_to_8(c[2]);
}

// The overlay's colours: the lines at the top say what is wrong, the one at
// the bottom where the picture stands.
constexpr uint32_t TopTextColour = 0xFFFF55;
constexpr uint32_t BottomTextColour = 0xFFFFFF;
constexpr int GlyphPixels = 8;

// One line of the overlay on canvas row `row` (of 50): the band darkened
// to a quarter, the glyphs over it.
void draw_overlay_line(uint32_t* out, int row, const std::string& line, uint32_t colour) {
    for (int fy = 0; fy < GlyphPixels; ++fy) {
        uint32_t* px = out + (row * GlyphPixels + fy) * CanvasWidth;
        for (int x = 0; x < CanvasWidth; ++x) px[x] = (px[x] >> 2) & 0x3F3F3F;
        const int columns = std::min(int(line.size()), TextColumns);
        for (int c = 0; c < columns; ++c) {
            const uint8_t bits = Font8x8[uint8_t(line[size_t(c)])][fy];
            for (int fx = 0; fx < GlyphPixels; ++fx)
                if (bits & (0x80 >> fx)) px[c * GlyphPixels + fx] = colour;
        }
    }
}

void compose_screen(const Pc& machine, uint32_t* out) {
    if (machine.mode() == VideoMode::Graphics) {
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = rgb_of(machine.dac[i]);
        for (int y = 0; y < GraphicsHeight; ++y) {
            uint32_t* row = out + y * 2 * CanvasWidth;
            const uint8_t* src = machine.graphics.data() + y * GraphicsWidth;
            for (int x = 0; x < GraphicsWidth; ++x) row[x * 2] = row[x * 2 + 1] = colours[src[x]];
            std::copy(row, row + CanvasWidth, row + CanvasWidth);
        }
        return;
    }
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = rgb_of(machine.dac[machine.attribute_palette[i] & 255]);
    // 25 rows are drawn with every font row doubled, so both text modes fill the canvas.
    const int rows = machine.text_rows();
    const int scale = TextRows / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < TextColumns; ++c) {
            uint8_t ch = machine.text[(r * TextColumns + c) * 2];
            uint8_t attr = machine.text[(r * TextColumns + c) * 2 + 1];
            uint32_t fg = colours[attr & 15], bg = colours[attr >> 4];
            for (int fy = 0; fy < 8 * scale; ++fy) {
                uint8_t bits = Font8x8[ch][fy / scale];
                uint32_t* px = out + (r * 8 * scale + fy) * CanvasWidth + c * 8;
                for (int fx = 0; fx < 8; ++fx) px[fx] = (bits & (0x80 >> fx)) ? fg : bg;
            }
        }
    }
}

}  // namespace

void compose_canvas(const Pc& machine, uint32_t* out) {
    compose_screen(machine, out);
    const ScreenOverlay& overlay = machine.overlay;
    const int top_rows = std::min(int(overlay.top.size()), TextRows - 1);
    for (int row = 0; row < top_rows; ++row) draw_overlay_line(out, row, overlay.top[size_t(row)], TopTextColour);
    if (!overlay.bottom.empty()) draw_overlay_line(out, TextRows - 1, overlay.bottom, BottomTextColour);
}

bool write_canvas_png(const Pc& machine, const std::string& path) {
    std::vector<uint32_t> canvas(CanvasWidth * CanvasHeight);
    compose_canvas(machine, canvas.data());
    return write_png_rgb(path, CanvasWidth, CanvasHeight, canvas.data());
}

}  // namespace platform

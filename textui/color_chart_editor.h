#pragma once
// The colour chart editor: the 256 colours of a chart as a grid of 16 groups
// (columns) of 16 shades (rows, entry 15 at the top), edited in the
// 320 x 200 graphics mode with immediate effect on the DAC; and the mouse
// painting tool of the frame details, which shares its graphics-mode mouse
// handling.
#include <cstdint>

#include "config/configuration.h"

namespace textui {

// The cell under the editor's cursor. One for the whole program, so the
// editor opens where it was left: at start group 0, row 5 (colour 10).
struct ChartCursor {
    int group = 0;  // 0..15, the column
    int shade = 5;  // 0..15, the row from the top
};
ChartCursor& chart_cursor();
// The colour index under the cursor: the top row of a group shows its
// entry 15, the bottom row its entry 0.
inline int cursor_color(const ChartCursor& cursor) { return 16 * cursor.group + 15 - cursor.shade; }

// Edits the chart in place until Enter or Esc (or the left or right mouse
// button) and returns the colour index under the cursor. Every change of the
// chart sets changed to 0. The caller has entered the graphics mode with
// this chart and brings the text mode back afterwards. The editor resets the
// mouse driver itself, whatever the configuration says, and uses the mouse
// when a driver answers. Group 0 keeps its entries 0 and 15 in place.
int edit_color_chart(config::ColorChart& chart, int16_t& changed);

// The outline of the rectangle, corners included; pixels off the screen are
// skipped.
void draw_rectangle(int x1, int y1, int x2, int y2, uint8_t colour);

// Painting with the mouse in the graphics mode until a key is pressed: the
// left button paints the pixel under the cross-hair in the colour, the right
// button takes the colour from the pixel under it. x and y (counted from the
// bottom row, as the detail language counts) give the start position and
// receive the last one; colour receives the colour in use at the end. Esc is
// pushed back as the user's key, so that the running details stop.
void mouse_paint(int& x, int& y, int& colour);

}  // namespace textui

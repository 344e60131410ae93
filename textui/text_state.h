#pragma once
// The state the text screens keep between calls, gathered in one record
// that belongs to the installed PC: a fresh PC (a test's, or the program's
// at start) starts every screen from the same known state.
#include <array>
#include <cstdint>

#include "platform/pc.h"
#include "textui/color_chart_editor.h"
#include "textui/field_editor.h"
#include "textui/screen.h"

namespace textui {

// A saved screen region. Every copy is preallocated at the size of the
// whole screen, so a save never allocates and never fails.
struct SavedRegion {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::array<uint8_t, platform::TextCells * 2> cells{};
};

struct TextState {
    TextCursor cursor;
    std::array<SavedRegion, SavedRegionCapacity> regions;
    int region_depth = 0;          // saves not yet restored, also beyond the capacity
    FieldPosition detail_line;     // of the field editor
    int16_t legend_index = 0;      // the function key legend's selection
    bool mouse_enabled = false;    // the text screens' mouse, after reset_mouse
    ChartCursor chart_cursor;      // of the colour chart editor
};

// The record of the installed PC, made at its first use.
TextState& text_state();

}  // namespace textui

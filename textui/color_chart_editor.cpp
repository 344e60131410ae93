#include "textui/color_chart_editor.h"

#include <algorithm>
#include <utility>

#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/graphics.h"
#include "textui/keyboard.h"
#include "textui/text_state.h"

namespace textui {

namespace {

namespace key = platform::key;

// --- layout ------------------------------------------------------------------

constexpr int CellLeft = 32, CellTop = 20, CellPitchX = 16, CellPitchY = 8;
// One pixel less than the pitch each way, which leaves a line of background between cells. The
// last column starts at 32 + 15 * 16 = 272 and ends at 286, just inside the frame at 288.
constexpr int CellWidth = 15, CellHeight = 7;
constexpr int LabelX = 104, ValueX = 130, NumberX = 194;
constexpr int RowY[3] = {160, 170, 180};
constexpr uint8_t FrameOuter = 4, FrameInner = 8, TextColour = 10, BrightColour = 15;

// Numbered from 1 so that 0 can mean no selection; the offset inside an entry's three bytes is
// therefore the value less one.
enum Component : int { NoComponent = 0, Red = 1, Green = 2, Blue = 3 };

// Both corners belong to the box. Parts off the screen are clipped, and a box whose second corner
// lies before the first draws nothing.
void fill_box(int x1, int y1, int x2, int y2, uint8_t colour) {
    uint8_t* screen = platform::pc().graphics.data();
    for (int y = std::max(y1, 0); y <= std::min(y2, platform::GraphicsHeight - 1); ++y)
        for (int x = std::max(x1, 0); x <= std::min(x2, platform::GraphicsWidth - 1); ++x)
            screen[y * platform::GraphicsWidth + x] = colour;
}

int cell_x(int group) { return CellLeft + CellPitchX * group; }
int cell_y(int row) { return CellTop + CellPitchY * row; }

void draw_fixed_parts() {
    platform::fill_graphics_screen(0);
    draw_rectangle(0, 0, platform::GraphicsLastColumn, platform::GraphicsLastRow, FrameOuter);
    draw_rectangle(1, 1, 318, 198, FrameInner);
    draw_rectangle(2, 2, 317, 197, FrameOuter);
    draw_rectangle(28, 16, 290, 150, FrameOuter);
    draw_rectangle(29, 17, 289, 149, FrameInner);
    draw_rectangle(30, 18, 288, 148, FrameOuter);
    // Rows run from the brightest shade number at the top to 0 at the bottom: group 3, row 2 gets
    // index 48 + 15 - 2 = 61. Cursor moves and swaps depend on this reversed order.
    for (int group = 0; group < 16; ++group)
        for (int row = 0; row < 16; ++row)
            fill_box(cell_x(group), cell_y(row), cell_x(group) + CellWidth - 1, cell_y(row) + CellHeight - 1,
                     uint8_t(16 * group + 15 - row));
    // The title twice, one row apart, so that it stands out from the frame.
    platform::draw_small_text(120, 7, TextColour, "COLOR CHART");
    platform::draw_small_text(120, 6, BrightColour, "COLOR CHART");
    platform::draw_small_text(156, RowY[0], TextColour, "COLOR:");
    platform::draw_small_text(156, RowY[1], TextColour, "GROUP:");
    platform::draw_small_text(156, RowY[2], TextColour, "SHADE:");
    // The small font has the four arrows at codes 24 to 27.
    const char arrows[] = {'<', 'C', 'T', 'R', 'L', ' ', 27, 24, 25, 26, '>', 0};
    platform::draw_small_text(221, RowY[0], TextColour, arrows);
    platform::draw_small_text(224, RowY[1], TextColour, "<RGB> <+->");
    platform::draw_small_text(227, RowY[2], TextColour, "<CTRL PG>");
}

// The cursor's two outlines: on the border of the cell and one pixel inside.
void draw_cursor(const ChartCursor& cursor, uint8_t outer, uint8_t inner) {
    // The shade member holds the row counted from the top, not the shade number, which is 15 less
    // the row.
    const int x = cell_x(cursor.group), y = cell_y(cursor.shade);
    draw_rectangle(x, y, x + CellWidth - 1, y + CellHeight - 1, outer);
    draw_rectangle(x + 1, y + 1, x + CellWidth - 2, y + CellHeight - 2, inner);
}

// The changing numbers: the three values of the colour and its index, group
// and shade number. Drawn in colour 0 they are erased again.
void draw_numbers(const config::ColorChart& chart, const ChartCursor& cursor, uint8_t colour) {
    // Each entry takes three bytes, red, green and blue, so the values of colour c start at 3 * c.
    const int c = cursor_color(cursor);
    for (int component = 0; component < 3; ++component)
        platform::draw_small_number(ValueX, RowY[component], colour, chart.rgb[size_t(3 * c + component)]);
    platform::draw_small_number(NumberX, RowY[0], colour, int16_t(c));
    platform::draw_small_number(NumberX, RowY[1], colour, int16_t(cursor.group));
    platform::draw_small_number(NumberX, RowY[2], colour, int16_t(15 - cursor.shade));
}

// Labels and colour sample are simply drawn over, but numbers and cursor have to be erased by the
// caller before the next pass, because their digits or place may change.
void draw_pass(const config::ColorChart& chart, const ChartCursor& cursor, int selected) {
    static const char* const Labels[3] = {"RED:", "GRN:", "BLU:"};
    for (int component = 0; component < 3; ++component)
        platform::draw_small_text(LabelX, RowY[component], selected == component + 1 ? BrightColour : TextColour,
                        Labels[component]);
    draw_numbers(chart, cursor, TextColour);
    draw_cursor(cursor, BrightColour, 0);
    fill_box(32, 158, 95, 189, uint8_t(cursor_color(cursor)));
}

// --- keys ----------------------------------------------------------------------

// The editor tells extended keys from characters: the unified key code
// would make "G" the same key as Home and "R" the same as Ins.
struct ChartKey {
    // For an extended key this is the second byte, the one that follows a zero.
    uint8_t code = 0;
    bool extended = false;
};

ChartKey read_chart_key(bool use_mouse) {
    platform::Pc& pc = platform::pc();
    int x_total = 0, y_total = 0;
    while (!pc.key_waiting()) {
        // The totals live outside the loop, so small mouse movements can add up over several
        // passes while no key is waiting.
        if (use_mouse) poll_mouse(x_total, y_total);
        // The poll may have put a key in the queue, and looking again here saves an idle step
        // before it is read.
        if (pc.key_waiting()) break;
        pc.idle();
    }
    ChartKey k;
    k.code = pc.read_raw_key();
    if (k.code == 0) {
        k.code = pc.read_raw_key();
        k.extended = true;
    } else if (k.code >= 1 && k.code <= 4) {
        // Mouse motion (and Ctrl-A to Ctrl-D) are the arrows.
        static const uint8_t Arrows[4] = {key::Up, key::Left, key::Right, key::Down};
        // Code 1 picks the first entry, Up. Marking it extended sends it down the same path as a
        // real arrow key.
        k.code = Arrows[k.code - 1];
        k.extended = true;
    } else if (k.code == 5) {
        // Ctrl-E gives this code as well. It stays a plain key, since the editor looks for Enter
        // among those only.
        k.code = key::Enter;
    }
    // Whatever else has queued up is dropped, so a held key or a long mouse movement does not run
    // on after the user stops. Keys typed ahead are lost with it.
    pc.discard_keys();
    return k;
}

// --- chart changes ---------------------------------------------------------------

void load_dac(const config::ColorChart& chart, int first, int count) {
    // The chart in memory and the colours on display are separate. Whoever changes entries has to
    // call this for them, or the screen keeps showing the old ones.
    platform::pc().load_palette(chart.rgb.data() + 3 * first, first, count);
}

// Changes memory only; the callers load the range they touched.
void swap_entries(config::ColorChart& chart, int a, int b) {
    for (int component = 0; component < 3; ++component)
        std::swap(chart.rgb[size_t(3 * a + component)], chart.rgb[size_t(3 * b + component)]);
}

void swap_groups(config::ColorChart& chart, int a, int b) {
    for (int shade = 0; shade < 16; ++shade) swap_entries(chart, 16 * a + shade, 16 * b + shade);
    // A single load of 32 entries covers both groups only if they are neighbours, as they are in
    // both calls. For groups 5 and 4 it loads entries 64 to 95.
    load_dac(chart, 16 * std::min(a, b), 32);
}

// Entries strictly between first and last of one group become the straight
// line between the two ends, component by component, with integer division
// truncating toward zero.
void ramp(config::ColorChart& chart, int first, int last) {
    // With one step or none the inner loop does not run, so there is no division by zero. From 10
    // down to 0 in three steps, the entries between become 10 - 10 / 3 = 7 and 10 - 20 / 3 = 4;
    // multiplying before dividing keeps that precision.
    const int steps = last - first;
    for (int component = 0; component < 3; ++component) {
        const int lo = chart.rgb[size_t(3 * first + component)];
        const int hi = chart.rgb[size_t(3 * last + component)];
        for (int j = 1; j < steps; ++j)
            chart.rgb[size_t(3 * (first + j) + component)] = uint8_t(lo + j * (hi - lo) / steps);
    }
}

// + and - on the selected component; false when nothing changed.
bool step_component(config::ColorChart& chart, int c, int selected, int delta) {
    // Needs a selected component from 1 to 3; with none selected the index would point at the byte
    // before the entry.
    uint8_t& value = chart.rgb[size_t(3 * c + selected - 1)];
    // Values stay within 0 to 63. Stopping here also keeps the byte from wrapping round below
    // zero.
    if ((delta > 0 && value >= 63) || (delta < 0 && value == 0)) return false;
    value = uint8_t(value + delta);
    load_dac(chart, c, 1);
    return true;
}

// One extended key. Returns whether the chart changed.
bool act_on_extended(config::ColorChart& chart, ChartCursor& cursor, int& selected, uint8_t code) {
    // Taken before the cursor moves, so c and base go on meaning the old entry and group even
    // after a case has changed the cursor.
    const int c = cursor_color(cursor);
    const int base = 16 * cursor.group;
    int& group = cursor.group;
    int& row = cursor.shade;
    switch (code) {
        // A change of group drops the selected component. Up and Down keep it, so that the same
        // component can be adjusted along several shades.
        case key::Left:
            if (group > 0) --group;
            selected = NoComponent;
            return false;
        case key::Right:
            if (group < 15) ++group;
            selected = NoComponent;
            return false;
        case key::Home:
            group = 0;
            selected = NoComponent;
            return false;
        case key::End:
            group = 15;
            selected = NoComponent;
            return false;
        case key::Up:
            if (row > 0) --row;
            return false;
        case key::Down:
            if (row < 15) ++row;
            return false;
        case key::PgUp:
            row = 0;
            return false;
        case key::PgDn:
            row = 15;
            return false;
        // Group 0 never moves: its entries 0 and 15 are the background and
        // the colour the screens draw their texts in.
        case key::CtrlLeft:
            // Group 1 is held too, because moving it left would push group 0 out of its place.
            if (group < 2) return false;
            swap_groups(chart, group, group - 1);
            // The cursor goes along with the group, so repeated presses carry the same colours
            // further.
            --group;
            return true;
        case key::CtrlRight:
            if (group < 1 || group > 14) return false;
            swap_groups(chart, group, group + 1);
            ++group;
            return true;
        case key::CtrlUp:
            // In group 0 row 15 is entry 0 and row 0 is entry 15. Row 1 may not move up either, as
            // it would trade places with entry 15; row 2, entry 13, may still swap with 14.
            if (row == 0 || (group == 0 && (row < 2 || row > 14))) return false;
            // One row up is one index higher, because the rows run against the shade numbers.
            swap_entries(chart, c, c + 1);
            --row;
            load_dac(chart, base, 16);
            return true;
        case key::CtrlDown:
            // The mirror of the case above: in group 0 row 14 is entry 1 and would trade places
            // with entry 0, so row 13 is the last that can go down.
            if (row == 15 || (group == 0 && (row < 1 || row > 13))) return false;
            swap_entries(chart, c, c - 1);
            ++row;
            load_dac(chart, base, 16);
            return true;
        case key::CtrlPgDn:
            // c - base is the shade number. Below 2 no entry lies between the group's first and
            // this one, so there is nothing to fill.
            if (c - base < 2) return false;
            ramp(chart, base, c);
            load_dac(chart, base, 16);
            return true;
        case key::CtrlPgUp:
            // From shade 14 on nothing lies between this entry and the group's last. The ramp
            // leaves both its ends alone, so entries 0 and 15 keep their colours here as well.
            if (c - base > 13) return false;
            ramp(chart, c, base + 15);
            load_dac(chart, base, 16);
            return true;
        default:
            selected = NoComponent;
            return false;
    }
}

}  // namespace

ChartCursor& chart_cursor() { return text_state().chart_cursor; }

// Draws four lines one pixel thick and leaves the inside untouched, which lets frames be nested
// and the cursor lie over a cell.
void draw_rectangle(int x1, int y1, int x2, int y2, uint8_t colour) {
    fill_box(x1, y1, x1, y2, colour);
    fill_box(x2, y1, x2, y2, colour);
    fill_box(x1, y1, x2, y1, colour);
    fill_box(x1, y2, x2, y2, colour);
}

// Edits the chart in place and returns the index under the cursor, for Enter and Esc alike, so Esc
// does not take changes back. The changed argument is set to 0 once an edit succeeds and is
// otherwise left as the caller passed it.
int edit_color_chart(config::ColorChart& chart, int16_t& changed) {
    ChartCursor& cursor = chart_cursor();
    // The kept cursor is used for screen positions and chart offsets without further checks, so it
    // is brought into range first.
    cursor.group = std::clamp(cursor.group, 0, 15);
    cursor.shade = std::clamp(cursor.shade, 0, 15);
    draw_fixed_parts();
    // The editor's own mouse flag: the configuration's mouse setting is for
    // the text screens and is left as it is.
    const bool use_mouse = platform::pc().mouse_reset();
    int selected = NoComponent;
    for (;;) {
        draw_pass(chart, cursor, selected);
        const ChartKey k = read_chart_key(use_mouse);
        const int c = cursor_color(cursor);
        // Has to come before the key is acted on, while the cursor still names the old cell. The
        // cell's own index paints both outlines away, and colour 0 does the same for the numbers.
        draw_cursor(cursor, uint8_t(c), uint8_t(c));
        draw_numbers(chart, cursor, 0);

        bool chart_changed = false;
        if (k.extended) {
            chart_changed = act_on_extended(chart, cursor, selected, k.code);
        } else if (k.code == key::Enter || k.code == key::Esc) {
            return c;
        } else if (k.code == '+' || k.code == '-') {
            // Entries 0 and 15 cannot be stepped. Trying it drops the selection, whereas reaching
            // the limit of 0 or 63 on another entry keeps it.
            if (selected != NoComponent && c != 0 && c != 15)
                chart_changed = step_component(chart, c, selected, k.code == '+' ? 1 : -1);
            else
                selected = NoComponent;
        } else {
            switch (k.code) {
                case 'R': case 'r': selected = Red; break;
                case 'G': case 'g': selected = Green; break;
                case 'B': case 'b': selected = Blue; break;
                default: selected = NoComponent; break;
            }
        }
        if (chart_changed) changed = 0;
    }
}

void mouse_paint(int& x, int& y, int& colour) {
    platform::Pc& pc = platform::pc();
    platform::MouseDriver& mouse = pc.mouse;
    // The text screens' pointer, ranges and speed come back afterwards.
    const platform::MouseDriver before = mouse;
    mouse.graphics_pointer = true;
    mouse.min_x = 0;
    mouse.max_x = 2 * platform::GraphicsLastColumn;
    mouse.min_y = 0;
    mouse.max_y = platform::GraphicsLastRow;
    mouse.ratio_x = 32;
    mouse.ratio_y = 64;
    // The driver counts columns twice over and rows from the top.
    mouse.x = 2 * std::clamp(x, 0, platform::GraphicsWidth - 1);
    mouse.y = platform::GraphicsHeight - 1 - std::clamp(y, 0, platform::GraphicsHeight - 1);
    mouse.pointer_visible = true;
    // Presses counted since the last look are taken as well as buttons held
    // now, so that a click shorter than one pass still paints its pixel.
    pc.mouse_presses(0);
    pc.mouse_presses(1);

    int column = 0, row = 0;
    uint8_t ending = 0;
    bool extended = false;
    for (;;) {
        column = std::clamp(mouse.x / 2, 0, platform::GraphicsWidth - 1);
        row = std::clamp(mouse.y, 0, platform::GraphicsHeight - 1);
        const bool left_pressed = pc.mouse_presses(0) > 0;
        const bool right_pressed = pc.mouse_presses(1) > 0;
        const bool left = (mouse.buttons & 1) != 0 || left_pressed;
        const bool right = (mouse.buttons & 2) != 0 || right_pressed;
        uint8_t& pixel = pc.graphics[size_t(row * platform::GraphicsWidth + column)];
        if (left && !right) {
            mouse.pointer_visible = false;
            pixel = uint8_t(colour);
        } else if (right && !left) {
            colour = pixel;
        } else if (!left && !right) {
            mouse.pointer_visible = true;
            if (pc.key_waiting()) {
                ending = pc.read_raw_key();
                if (ending == 0) {
                    ending = pc.read_raw_key();
                    extended = true;
                }
                break;
            }
        }
        pc.idle();
    }
    mouse.pointer_visible = false;
    mouse.graphics_pointer = before.graphics_pointer;
    mouse.min_x = before.min_x;
    mouse.max_x = before.max_x;
    mouse.min_y = before.min_y;
    mouse.max_y = before.max_y;
    mouse.ratio_x = before.ratio_x;
    mouse.ratio_y = before.ratio_y;
    // Esc ends the run the editor was opened from, as the user's key:
    // pushed back unless a key waits already.
    if (!extended && ending == key::Esc && !pc.key_waiting()) pc.push_back(key::Esc);
    x = column;
    y = platform::GraphicsHeight - 1 - row;
}

}  // namespace textui

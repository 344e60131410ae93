/*
 * Writes characters and attributes straight into the platform's text memory, and builds frames,
 * boxes, pages and message boxes from those writes. The write position and the stack of saved
 * regions live in one state object kept in the platform's environment slot. Pop-ups save what they
 * cover before drawing, and a later restore puts it back, so saves and restores must be paired in
 * reverse order. Colour set-up loads the configured colours into the DAC between two mode sets.
 */
#include "textui/screen.h"

#include <algorithm>
#include <any>
#include <array>
#include <string>

#include "platform/pc.h"
#include "textui/keyboard.h"
#include "textui/text_state.h"

namespace textui {

namespace {

using platform::TextColumns;
using platform::TextRows;

TextState& state() { return text_state(); }

bool on_screen(int column, int row) { return column >= 1 && column <= TextColumns && row >= 1 && row <= TextRows; }

// Needs a position on the screen; callers check with on_screen first. A cell takes two bytes,
// character then attribute, in row order: column 1 of row 2 starts at byte 160.
uint8_t* cell(int column, int row) {
    return &platform::pc().text[((row - 1) * TextColumns + (column - 1)) * 2];
}

void put_cell(int column, int row, uint8_t ch, uint8_t attribute) {
    if (!on_screen(column, row)) return;
    uint8_t* c = cell(column, row);
    c[0] = ch;
    c[1] = attribute;
}

struct FrameChars {
    uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

void frame(int x1, int y1, int x2, int y2, uint8_t attribute, const FrameChars& f) {
    for (int x = x1; x < x2; ++x) {
        put_cell(x, y1, f.horizontal, attribute);
        put_cell(x, y2, f.horizontal, attribute);
    }
    for (int y = y1; y < y2; ++y) {
        put_cell(x1, y, f.vertical, attribute);
        put_cell(x2, y, f.vertical, attribute);
    }
    // The corners are written last because the edge loops have already put edge characters on
    // three of them; the fourth, at x2 and y2, is left out by both loops.
    put_cell(x1, y1, f.top_left, attribute);
    put_cell(x2, y1, f.top_right, attribute);
    put_cell(x1, y2, f.bottom_left, attribute);
    put_cell(x2, y2, f.bottom_right, attribute);
}

}  // namespace

// The state is created on first use. If the slot holds a value of another type, that value is
// replaced, so the slot belongs to this state alone.
TextState& text_state() {
    std::any& slot = platform::pc().environment;
    if (TextState* state = std::any_cast<TextState>(&slot)) return *state;
    return slot.emplace<TextState>();
}

TextCursor& text_cursor() { return state().cursor; }

void set_cursor(int column, int row, uint8_t attribute) { state().cursor = {column, row, attribute}; }

void set_attribute(uint8_t attribute) { state().cursor.attribute = attribute; }

void put_char(uint8_t code) {
    // The position is a linear index into the text memory, as on the real
    // screen: column 81 of a row is column 1 of the next.
    TextCursor& c = state().cursor;
    int index = (c.row - 1) * TextColumns + (c.column - 1);
    if (index >= 0 && index < platform::TextCells) {
        platform::pc().text[index * 2] = code;
        platform::pc().text[index * 2 + 1] = c.attribute;
    }
    // The column advances even when the cell was dropped, so a text that starts before the screen
    // shows its later characters in the right place.
    ++c.column;
}

void put_text(std::string_view text) {
    for (char ch : text) put_char(uint8_t(ch));
}

void put_field(std::string_view text, int n) {
    for (int i = 0; i < n; ++i) put_char(i < int(text.size()) ? uint8_t(text[i]) : uint8_t(' '));
}

void put_number(int16_t value) { put_text(std::to_string(value)); }

void put_scrolled_line(std::string_view text, int offset) {
    // substr throws for a start beyond the end, so such an offset takes an empty text instead; a
    // negative offset counts as 0.
    put_field(offset < int(text.size()) ? text.substr(size_t(std::max(offset, 0))) : std::string_view{}, 72);
}

void clear_screen() {
    auto& text = platform::pc().text;
    for (int i = 0; i < platform::TextCells; ++i) {
        text[i * 2] = ' ';
        text[i * 2 + 1] = attr::Cleared;
    }
}

uint8_t cell_char(int column, int row) { return on_screen(column, row) ? cell(column, row)[0] : 0; }
uint8_t cell_attribute(int column, int row) { return on_screen(column, row) ? cell(column, row)[1] : 0; }

void set_cell_attribute(int column, int row, uint8_t attribute) {
    if (on_screen(column, row)) cell(column, row)[1] = attribute;
}

void draw_frame(int x1, int y1, int x2, int y2, uint8_t attribute) {
    frame(x1, y1, x2, y2, attribute, {196, 179, 218, 191, 192, 217});
}

void draw_double_frame(int x1, int y1, int x2, int y2, uint8_t attribute) {
    frame(x1, y1, x2, y2, attribute, {205, 186, 201, 187, 200, 188});
}

void fill_region(int x1, int y1, int x2, int y2, uint8_t attribute) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) put_cell(x, y, ' ', attribute);
}

void draw_box(int x1, int y1, int x2, int y2, uint8_t attribute) {
    fill_region(x1, y1, x2, y2, attribute);
    // Only attributes change here: the characters under the shadow stay readable. The shadow
    // starts one cell in from the left and the top, which makes the box look raised.
    for (int x = x1 + 1; x <= x2 + 1; ++x) set_cell_attribute(x, y2 + 1, attr::Shadow);
    for (int y = y1 + 1; y <= y2 + 1; ++y) set_cell_attribute(x2 + 1, y, attr::Shadow);
}

void draw_page(int level) {
    if (level <= 0) {
        // Nothing is saved at this level, so it must not be paired with restore_region.
        fill_region(1, 5, 76, 43, attr::Page);
        draw_frame(1, 5, 76, 43, attr::Page);
        return;
    }
    int n = level;
    // The saved area is one column and one row larger than the page, because the dimmed edges of
    // the page below must come back too. Level 1 fills columns 2 to 77 and rows 6 to 44, but saves
    // from column 1 and row 5. The save has to come before the first write.
    save_region(n, n + 4, n + 76, n + 43);
    fill_region(n + 1, n + 5, n + 76, n + 43, attr::Page);
    draw_frame(n + 1, n + 5, n + 76, n + 43, attr::Page);
    for (int x = n; x <= n + 75; ++x) set_cell_attribute(x, n + 4, attr::PageBehind);
    for (int y = n + 4; y <= n + 42; ++y) set_cell_attribute(n, y, attr::PageBehind);
}

void save_region(int x1, int y1, int x2, int y2) {
    TextState& s = state();
    // The depth is counted before the capacity check; restore_region relies on this to match each
    // restore with its own save.
    int slot = s.region_depth++;
    if (slot >= SavedRegionCapacity) return;
    SavedRegion& r = s.regions[slot];
    // Clamping keeps cell within the text memory. The clamped corners are stored, so the restore
    // walks exactly the same cells in the same order.
    r.x1 = std::clamp(x1, 1, TextColumns);
    r.y1 = std::clamp(y1, 1, TextRows);
    r.x2 = std::clamp(x2, 1, TextColumns);
    r.y2 = std::clamp(y2, 1, TextRows);
    size_t at = 0;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            const uint8_t* c = cell(x, y);
            r.cells[at++] = c[0];
            r.cells[at++] = c[1];
        }
}

void restore_region() {
    TextState& s = state();
    if (s.region_depth == 0) return;  // an unpaired restore has nothing to give back
    int slot = --s.region_depth;
    if (slot >= SavedRegionCapacity) return;
    const SavedRegion& r = s.regions[slot];
    size_t at = 0;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            uint8_t* c = cell(x, y);
            c[0] = r.cells[at++];
            c[1] = r.cells[at++];
        }
}

int saved_region_count() { return state().region_depth; }

void show_notice(std::string_view text, uint8_t attribute, int offset) {
    // The box grows to the left from a fixed right edge; a text that would
    // push it off the screen is cut so that its left edge stays at column 1.
    int o = offset;
    size_t longest = size_t(std::max(0, o + 70));
    if (text.size() > longest) text = text.substr(0, longest);
    int length = int(text.size());
    // For offset 1 and a text of 19 characters, the box runs from column 53 to 75 and the text
    // from 55 to 73, with two blanks on either side.
    int x1 = o + 71 - length;
    // One column and one row more than the box, so that its shadow is removed as well.
    save_region(x1, o + 39, o + 75, o + 42);
    draw_box(x1, o + 39, o + 74, o + 41, attribute);
    set_cursor(o + 73 - length, o + 40, attribute);
    put_text(text);
}

uint8_t show_message(std::string_view text, uint8_t attribute, int offset) {
    show_notice(text, attribute, offset);
    // Keys typed before the box appeared must not answer it unseen.
    platform::pc().discard_keys();
    uint8_t key = read_key();
    restore_region();
    return key;
}

int display_combination() { return platform::pc().display_combination(); }

void set_text_mode(const config::Configuration& config) {
    platform::Pc& pc = platform::pc();
    pc.set_default_palette_loading(true);
    pc.set_mode(platform::VideoMode::Text50);
    // Later mode sets (this one's second step, and the returns from the
    // graphics screens) must keep the colours loaded here.
    pc.set_default_palette_loading(false);
    for (int k = 0; k < 16; ++k) {
        uint8_t c = config::EnvironmentColorIndex[k];
        // Each colour number selects the DAC register of the same number, which is the register
        // load_environment_color fills.
        pc.attribute_palette[c] = c;
        load_environment_color(config, k);
    }
    pc.set_mode(platform::VideoMode::Text50);
}

void load_environment_color(const config::Configuration& config, int k) {
    const auto& rgb = config.environment_colors[size_t(k)];
    platform::pc().set_dac(config::EnvironmentColorIndex[size_t(k)], rgb[0], rgb[1], rgb[2]);
}

void print_console_line(std::string_view text) {
    // The view need not end in a zero byte, but teletype is given a C string, hence the copy.
    std::string line(text);
    line += '\n';
    platform::pc().teletype(line.c_str());
}

}  // namespace textui

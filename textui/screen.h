#pragma once
// The 80 x 50 colour text screen every tool draws on: a write position with
// its attribute, frames, shadowed boxes, stacked pages, a stack of saved
// regions for pop-ups, and message boxes that wait for a key. Coordinates
// are 1-based (column 1..80, row 1..50). Cells that fall outside the screen
// are dropped, so a wrong coordinate never writes past the text memory.
#include <cstdint>
#include <string_view>

#include "config/configuration.h"

namespace textui {

// The attribute values of the screens (foreground on background colours of
// the environment, see the configuration's colour table).
namespace attr {
inline constexpr uint8_t Cleared = 0x07, TitleBorder = 0x02, TitleText = 0x03, TitleHighlight = 0x0C,
                         LegendHighlight = 0x0F, Page = 0x7A, PageHighlight = 0x7F, CursorLineKey = 0x79,
                         EditLine = 0x59, EditLineCtrl = 0x5F, CursorCell = 0xDB, Message = 0x1E,
                         SavingNotice = 0x1F, Error = 0x4E, MemoryError = 0x6E, Shadow = 0x80,
                         PageBehind = 0x8A;
}

// The write position: not the hardware cursor, which stays hidden.
struct TextCursor {
    int column = 1;
    int row = 1;
    uint8_t attribute = attr::Page;
};

TextCursor& text_cursor();
void set_cursor(int column, int row, uint8_t attribute);
void set_attribute(uint8_t attribute);
// Writes the characters (code page 437) in the current attribute and moves
// right by their number; past column 80 the text runs on into the next row.
void put_text(std::string_view text);
// Exactly n cells: the text, then blanks.
void put_field(std::string_view text, int n);
void put_char(uint8_t code);
// A signed 16-bit value in decimal.
void put_number(int16_t value);
// A 72-cell field of text from character offset on (blanks past its end).
void put_scrolled_line(std::string_view text, int offset);
// All 4000 cells become a blank in attribute 0x07.
void clear_screen();

// The character and attribute of a cell, for screens that read back.
uint8_t cell_char(int column, int row);
uint8_t cell_attribute(int column, int row);
void set_cell_attribute(int column, int row, uint8_t attribute);

void draw_frame(int x1, int y1, int x2, int y2, uint8_t attribute);
void draw_double_frame(int x1, int y1, int x2, int y2, uint8_t attribute);
// Every cell of the rectangle, corners included, becomes a blank.
void fill_region(int x1, int y1, int x2, int y2, uint8_t attribute);
// fill_region and a drop shadow one cell right and below in 0x80.
void draw_box(int x1, int y1, int x2, int y2, uint8_t attribute);
// Level 0 is the main page (column 1, row 5 to column 76, row 43), never
// saved. Level n >= 1 sits one column right and one row down from level
// n - 1, saves what it covers and dims the visible edges of the page below;
// restore_region removes it again.
void draw_page(int level);

// The saved-region stack: 16 entries, last in first out. A save beyond
// the sixteenth is still counted, so restores keep pairing with their
// saves, but its restore writes nothing back.
inline constexpr int SavedRegionCapacity = 16;
void save_region(int x1, int y1, int x2, int y2);
void restore_region();
int saved_region_count();

// Message boxes. The offset (0..4) is the page level of the caller: the box
// moves one row down and one column right per unit. The right edge is at
// column offset + 74, rows offset + 39 to offset + 41.
// show_notice draws the box over a saved region and returns at once; the
// caller calls restore_region. Texts longer than the screen allows are cut.
void show_notice(std::string_view text, uint8_t attribute, int offset);
// show_notice, discard waiting keys, read_key, restore; returns the key.
uint8_t show_message(std::string_view text, uint8_t attribute, int offset);

// The active display code (8 = VGA with analogue colour display).
int display_combination();
// 80 x 50 colour text with the environment colours of the configuration:
// each environment colour goes into its attribute colour's DAC register.
void set_text_mode(const config::Configuration& config);
// Loads environment colour k (0..15) of the configuration into its DAC
// register, so that every cell showing that colour changes at once.
void load_environment_color(const config::Configuration& config, int k);
// A console line before the text screen exists (start-up errors).
void print_console_line(std::string_view text);

}  // namespace textui

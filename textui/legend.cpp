/*
 * Draws the key legend from strings of item codes and lets the user pick a function key from it as
 * from a menu. Each code is looked up in one of two tables, and the item found is written as key
 * names in one colour and descriptions in another. The menu keeps its position in the shared text
 * state, redraws the legend after each move and turns Enter into the key code of the current item,
 * so the caller handles a menu choice like a direct key press.
 */
#include "textui/legend.h"

#include "platform/keys.h"
#include "textui/keyboard.h"
#include "textui/screen.h"
#include "textui/text_state.h"

namespace textui {

namespace {

// One legend item: up to two pairs of a key name and a description.
struct LegendItem {
    char code;
    const char* key1;
    const char* text1;
    const char* key2 = "";
    const char* text2 = "";
    // When false, the item keeps its plain colours even while the menu stands on it.
    bool highlightable = true;
};

// The arrows are code page 437 characters 24 (up), 25 (down), 26 (right)
// and 27 (left).
const LegendItem NavigationItems[] = {
    {'0', "\x18\x19 ", ""},
    {'1', "\x1B\x18\x19\x1A ", ""},
    {'2', "<Enter>", "-Select "},
    {'3', "<Ctrl \x18\x19>", "-Move "},
    {'4', "<Ins>", "-Copy "},
    {'5', "<Del>", "-Delete "},
    {'6', "<Alt \x18\x19>", "-Block "},
    {'7', "<Ctrl-Ins>", "-Copy "},
    {'8', "<Ctrl-Del>", "-Delete "},
    {'A', "<Del>", "-Delete "},
    {'E', "<Enter>", "-Playback video "},
    {'F', "<Letter>", "-Section "},
    {'G', "<Number>", "-Subsection "},
    {'H', "<Home>", "-Index "},
    {'L', "<Enter>", "-List files "},
    {'N', "<+>", "-Increase ", "<->", "-Decrease "},
    {'P', "PgUp PgDn ", ""},
    {'X', "<Esc>", "-Exit"},
};

// The two tables have separate code spaces: '2' is Enter in the navigation table and F2 here. The
// legend string sets the order on screen, not the table.
const LegendItem FunctionItems[] = {
    {'1', "F1", "-Help "},
    {'2', "F2", "-Save "},
    {'C', "F3", "-Load "},
    {'3', "F3", "-Search ", "F4", "-Replace ", false},
    {'5', "F5", "-Syntax "},
    {'6', "F6", "-Execute "},
    {'S', "F7", "-Execute "},
    {'7', "F7", "-Store ", "F8", "-Recall ", false},
    {'8', "F8", "-Execute "},
    {'9', "F9", "-Display "},
    {'0', "F10", "-Colorchart"},
    {'L', "F10/11/12", "-Colorchart/save/load "},
};

// Returns the first item with the code, or null when the table has none.
template <size_t N>
const LegendItem* find_item(const LegendItem (&items)[N], char code) {
    for (const LegendItem& item : items)
        if (item.code == code) return &item;
    return nullptr;
}

void put_item(const LegendItem& item, uint8_t text_attribute) {
    set_attribute(attr::TitleHighlight);
    put_text(item.key1);
    set_attribute(text_attribute);
    put_text(item.text1);
    set_attribute(attr::TitleHighlight);
    // For an item with one pair, the second key and text are empty and write nothing.
    put_text(item.key2);
    set_attribute(text_attribute);
    put_text(item.text2);
}

void blank_row(int row) {
    set_cursor(1, row, 0x00);
    // Filling the row moves the write position past column 80, so callers set the cursor again
    // before writing.
    put_field("", 80);
}

}  // namespace

int16_t& legend_index() { return text_state().legend_index; }

uint8_t legend_function_key(char code) {
    switch (code) {
        case '0':
        case 'L': return platform::key::F10;
        case 'C': return platform::key::F3;
        case 'S': return platform::key::F7;
        // The digits map straight onto the scan codes of F1 to F9: '1' gives 59 and '6' gives 64.
        default: return code >= '1' && code <= '9' ? uint8_t(58 + (code - '0')) : 0;
    }
}

void draw_legend(std::string_view navigation, std::string_view functions, char highlight) {
    blank_row(50);
    set_cursor(1, 50, 0x00);
    for (char code : navigation)
        if (const LegendItem* item = find_item(NavigationItems, code)) put_item(*item, attr::TitleText);

    blank_row(48);
    set_cursor(2, 48, 0x00);
    for (char code : functions) {
        const LegendItem* item = find_item(FunctionItems, code);
        if (!item) continue;
        bool lit = highlight != 0 && code == highlight && item->highlightable;
        put_item(*item, lit ? attr::LegendHighlight : attr::TitleText);
    }

    // The separator comes last: a function line longer than row 48 runs on into row 49, and this
    // overwrites the excess.
    set_cursor(1, 49, attr::TitleBorder);
    for (int i = 0; i < 80; ++i) put_char(196);
}

uint8_t choose_from_legend(std::string_view navigation, std::string_view functions) {
    int16_t& index = legend_index();
    uint8_t key = 0;
    do {
        // The index belongs to the legend of the screen that last had the
        // focus; keep it inside this one.
        if (index >= int(functions.size())) index = int16_t(functions.empty() ? 0 : functions.size() - 1);
        if (index < 0) index = 0;
        char current = functions.empty() ? 0 : functions[size_t(index)];
        draw_legend(navigation, functions, current);
        key = read_key();
        if (key == platform::key::Left && index > 0) --index;
        if (key == platform::key::Right && index + 1 < int(functions.size())) ++index;
        // With an empty legend current is 0, and Enter is returned as it is.
        if (key == platform::key::Enter && current != 0) {
            uint8_t function_key = legend_function_key(current);
            if (function_key != 0) key = function_key;
        }
    } while (key == platform::key::Left || key == platform::key::Right);
    draw_legend(navigation, functions, 0);
    return key;
}

}  // namespace textui

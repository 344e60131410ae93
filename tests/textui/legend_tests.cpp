/*
 * Checks the key legend on rows 48 to 50: how item codes become text and colours, and how the user
 * walks the function items to pick one. Tests draw or run the legend on a simulated PC and read
 * its text memory, sometimes through a copy taken when the script runs out, because the highlight
 * is gone once the choice returns. The selected index is shared state that outlives a call, so
 * several tests read or set it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/keys.h"
#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "textui/legend.h"

namespace {

using textui_test::screen_attribute;
using textui_test::screen_text;
using textui_test::trimmed_row;

TEST(legend, navigation_items_render_their_keys_and_descriptions) {
    struct Case {
        const char* codes;
        const char* row50;
    } cases[] = {
        {"02X", "\x18\x19 <Enter>-Select <Esc>-Exit"},
        {"1NX", "\x1B\x18\x19\x1A <+>-Increase <->-Decrease <Esc>-Exit"},
        {"13786X", "\x1B\x18\x19\x1A <Ctrl \x18\x19>-Move <Ctrl-Ins>-Copy <Ctrl-Del>-Delete <Alt \x18\x19>-Block <Esc>-Exit"},
        {"0PHFGX", "\x18\x19 PgUp PgDn <Home>-Index <Letter>-Section <Number>-Subsection <Esc>-Exit"},
        {"02ABX", "\x18\x19 <Enter>-Select <Del>-Delete <Esc>-Exit"},  // B has no item
        {"EX", "<Enter>-Playback video <Esc>-Exit"},
        {"LX", "<Enter>-List files <Esc>-Exit"},
        {"45", "<Ins>-Copy <Del>-Delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes);
        textui_test::install("");
        textui::draw_legend(c.codes, "", 0);
        EXPECT_EQ(trimmed_row(50), c.row50);
        // The trimmed row hides leading blanks, so the first character is checked separately to
        // stand in column 1.
        EXPECT_EQ(screen_text(1, 50, 1), std::string(1, c.row50[0]));
    }
}

TEST(legend, rows_and_attributes_of_the_main_menu_legend) {
    textui_test::install("");
    textui::draw_legend("02X", "1", 0);
    // Column 1 is a blank, columns 2 and 3 hold the key name and the description starts at column
    // 4, which explains the columns probed below.
    EXPECT_EQ(screen_text(1, 48, 9), " F1-Help ");
    EXPECT_EQ(screen_attribute(1, 48), 0x00);
    EXPECT_EQ(screen_attribute(2, 48), 0x0C);
    EXPECT_EQ(screen_attribute(4, 48), 0x03);
    EXPECT_EQ(screen_text(1, 49, 80), std::string(80, '\xC4'));
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen_attribute(column, 49), 0x02);
    // "<Enter>" in the key colour, "-Select " in the description colour.
    EXPECT_EQ(screen_attribute(4, 50), 0x0C);
    EXPECT_EQ(screen_attribute(10, 50), 0x0C);
    EXPECT_EQ(screen_attribute(11, 50), 0x03);
    EXPECT_EQ(screen_attribute(80, 50), 0x00);
    // With '1' as the focused item the description turns from 0x03 to 0x0F, while the key name
    // keeps 0x0C.
    textui::draw_legend("02X", "1", '1');
    EXPECT_EQ(screen_attribute(2, 48), 0x0C);
    EXPECT_EQ(screen_attribute(4, 48), 0x0F);
}

// The attribute of the first cell of a description on row 48.
uint8_t description_attribute(const std::array<uint8_t, platform::TextCells * 2>& text, const std::string& label) {
    std::string row;
    // A cell takes two bytes, character first, so row 48 starts at cell 47 * 80 = 3760, which is
    // byte 7520.
    for (int c = 0; c < 80; ++c) row += char(text[((47 * 80) + c) * 2]);
    size_t at = row.find(label);
    // 0xFF marks a label that is not on the row; no expected attribute has that value, so a
    // missing label fails the comparison.
    if (at == std::string::npos) return 0xFF;
    return text[((47 * 80) + int(at)) * 2 + 1];
}

TEST(legend, walking_the_editor_legend) {
    std::array<uint8_t, platform::TextCells * 2> seen{};
    // Six codes have indexes 0 to 5, so five Rights reach the last one, 'L'. The copy is made
    // before Esc ends the choice.
    textui_test::install("<Right> <Right> <Right> <Right> <Right>", [&] { seen = platform::pc().text; });
    textui::draw_legend("02X", "12569L", 0);
    EXPECT_EQ(textui::choose_from_legend("02X", "12569L"), 27);  // the script's end types Esc
    EXPECT_EQ(textui::legend_index(), 5);
    EXPECT_EQ(description_attribute(seen, "-Colorchart/save/load "), 0x0F);
    EXPECT_EQ(description_attribute(seen, "-Help "), 0x03);
    // Without the focus the legend is drawn plain again.
    EXPECT_EQ(description_attribute(platform::pc().text, "-Colorchart/save/load "), 0x03);

    // The index is still 5 from the choice that Esc ended, so Enter picks 'L' without walking
    // there again.
    textui_test::continue_with("<Right> <Enter>");
    EXPECT_EQ(textui::choose_from_legend("02X", "12569L"), platform::key::F10);  // a sixth Right does nothing
    EXPECT_EQ(textui::legend_index(), 5);
}

// Items '3' and '7' keep the plain 0x03 even when they are selected, yet Enter still returns F3
// and F7. In the last case Left goes from '7' back to '5', and Up ends the choice and is returned
// itself.
TEST(legend, two_key_items_are_never_highlighted_but_can_be_chosen) {
    struct Case {
        const char* walk;        // the keys before the snapshot of the legend
        uint8_t last, key;       // the extended key typed after it, what comes back
        const char* description;
        uint8_t description_attribute;
    } cases[] = {
        {"", platform::key::Enter, platform::key::F1, "-Help ", 0x0F},
        {"<Right>", platform::key::Enter, platform::key::F3, "-Search ", 0x03},
        {"<Right> <Right>", platform::key::Enter, platform::key::F5, "-Syntax ", 0x0F},
        {"<Right> <Right> <Right>", platform::key::Enter, platform::key::F7, "-Store ", 0x03},
        {"<Right> <Right> <Right> <Left>", platform::key::Up, platform::key::Up, "-Syntax ", 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        std::array<uint8_t, platform::TextCells * 2> seen{};
        textui_test::install(c.walk, [&] {
            seen = platform::pc().text;
            // Enter is an ordinary key while Up is an extended one, so they go in by different
            // calls. Queuing here also keeps the end of the script from typing Esc.
            if (c.last == platform::key::Enter) platform::pc().queue_key(c.last);
            else platform::pc().queue_extended_key(c.last);
        });
        EXPECT_EQ(textui::choose_from_legend("13786X", "1357"), c.key);
        EXPECT_EQ(description_attribute(seen, c.description), c.description_attribute);
    }
}

// Digits 1 to 9 in the table give 58 plus the digit, so '7' gives 65, and '0' gives 68. Letters
// can share a key with a digit, as 'C' does with '3', and 'B', which has no item, gives 0.
TEST(legend, function_keys_of_the_items) {
    const std::pair<char, uint8_t> cases[] = {{'0', 68}, {'L', 68}, {'C', 61}, {'S', 65}, {'1', 59},
                                              {'3', 61}, {'7', 65}, {'9', 67}, {'B', 0}};
    for (auto [code, key] : cases) EXPECT_EQ(textui::legend_function_key(code), key) << code;
}

TEST(legend, enter_on_an_empty_function_legend_stays_enter) {
    textui_test::install("<Enter>");
    // An index left over from a longer legend must not be used to look up an item when there are
    // none; Enter then comes back as plain 13.
    textui::legend_index() = 3;
    EXPECT_EQ(textui::choose_from_legend("LX", ""), 13);
}

}  // namespace

/*
 * Checks the drawing layer by reading back characters and attributes from the simulated text
 * memory. Boxes and pages save what they cover on a stack, and a restore puts back the most recent
 * save, so the tests follow the count of saved regions along with the cells. Others cover text
 * output through the shared cursor, drawing past the screen edges and loading colours on a mode
 * change.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "textui/screen.h"

namespace {

using textui_test::screen_attribute;
using textui_test::screen_text;

TEST(screen, message_box_of_sixty_characters_at_offset_one) {
    textui_test::install("");
    textui::clear_screen();
    std::string text(60, 'M');
    textui::show_notice(text, 0x1E, 1);
    // A notice stays on the screen and leaves its region saved, so the caller must restore it; a
    // message box does that itself after the key.
    EXPECT_EQ(textui::saved_region_count(), 1);
    // The box spans columns 12..75, rows 40..42, with the text two columns in.
    for (int row = 39; row <= 44; ++row)
        for (int column = 10; column <= 78; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
            bool in_box = column >= 12 && column <= 75 && row >= 40 && row <= 42;
            // The shadow is the box moved one column right and one row down, less the part under
            // the box: row 43 from column 13, and column 76 from row 41.
            bool in_shadow = (row == 43 && column >= 13 && column <= 76) || (column == 76 && row >= 41 && row <= 43);
            uint8_t expected = in_box ? 0x1E : in_shadow ? 0x80 : 0x07;
            EXPECT_EQ(screen_attribute(column, row), expected);
        }
    EXPECT_EQ(screen_text(12, 40, 64), std::string(64, ' '));
    EXPECT_EQ(screen_text(12, 41, 64), "  " + text + "  ");
    EXPECT_EQ(screen_text(12, 42, 64), std::string(64, ' '));
    textui::restore_region();
    EXPECT_EQ(textui::saved_region_count(), 0);
    EXPECT_EQ(screen_text(12, 41, 64), std::string(64, ' '));
    // The shadow's corner lies outside the box, so this shows that the saved region takes in the
    // shadow too.
    EXPECT_EQ(screen_attribute(76, 43), 0x07);
}

TEST(screen, show_message_returns_the_key_and_restores_what_it_covered) {
    auto& pc = textui_test::install("<Down>");
    textui::clear_screen();
    // The marker text has an attribute of its own, so a restore that brought back characters but
    // not colours would be noticed.
    textui::set_cursor(60, 40, 0x7A);
    textui::put_text("under the box");
    pc.queue_key('q');  // typed before the box appeared: discarded
    EXPECT_EQ(textui::show_message("Exit VOLIBEX 3D ? (Y/N)", 0x4E, 0), 80);
    EXPECT_EQ(screen_text(60, 40, 13), "under the box");
    EXPECT_EQ(screen_attribute(60, 40), 0x7A);
    EXPECT_EQ(textui::saved_region_count(), 0);
}

TEST(screen, frames_boxes_and_text_output) {
    textui_test::install("");
    textui::clear_screen();
    // The arguments are left, top, right and bottom, both ends included, so columns 2 to 6 make a
    // frame five cells wide.
    textui::draw_frame(2, 2, 6, 4, 0x02);
    EXPECT_EQ(screen_text(2, 2, 5), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(screen_text(2, 3, 5), "\xB3   \xB3");
    EXPECT_EQ(screen_text(2, 4, 5), "\xC0\xC4\xC4\xC4\xD9");
    EXPECT_EQ(screen_attribute(3, 3), 0x07);  // the inside is not touched
    textui::draw_double_frame(10, 2, 12, 3, 0x02);
    EXPECT_EQ(screen_text(10, 2, 3), "\xC9\xCD\xBB");
    EXPECT_EQ(screen_text(10, 3, 3), "\xC8\xCD\xBC");

    // Text past column 80 runs on into the next row.
    textui::set_cursor(78, 10, 0x7F);
    textui::put_text("abcde");
    EXPECT_EQ(screen_text(78, 10, 3), "abc");
    EXPECT_EQ(screen_text(1, 11, 2), "de");
    // The column is not wrapped with the text: 78 plus five characters gives 83, though the last
    // two stand on row 11.
    EXPECT_EQ(textui::text_cursor().column, 83);

    textui::set_cursor(1, 12, 0x7A);
    // The lowest 16-bit value has no positive counterpart in 16 bits, so printing it by negating
    // first would go wrong at that width.
    textui::put_number(-32768);
    textui::put_char('|');
    textui::put_field("ab", 4);
    textui::put_char('|');
    EXPECT_EQ(screen_text(1, 12, 12), "-32768|ab  |");

    textui::set_cursor(1, 13, 0x7A);
    textui::put_scrolled_line("0123456789", 4);
    EXPECT_EQ(screen_text(1, 13, 8), "456789  ");
    // The line fills a fixed 72 columns whatever its length, so the cursor goes from 1 to 73 and
    // old text behind a short line is wiped.
    EXPECT_EQ(textui::text_cursor().column, 73);
    textui::set_cursor(1, 14, 0x7A);
    // An offset beyond the end of the string must give blanks and not read past its four
    // characters.
    textui::put_scrolled_line("0123", 10);
    EXPECT_EQ(screen_text(1, 14, 72), std::string(72, ' '));
}

TEST(screen, drawing_at_the_screen_edge_stays_inside_the_text_memory) {
    textui_test::install("");
    textui::clear_screen();
    textui::draw_box(70, 45, 80, 50, 0x1E);  // the shadow falls off the screen
    EXPECT_EQ(screen_attribute(80, 50), 0x1E);
    textui::set_cursor(80, 50, 0x7A);
    textui::put_text("xyz");  // the last cell, then nothing
    EXPECT_EQ(screen_text(80, 50, 1), "x");
    // Row 0, column 80 is cell (0 - 1) * 80 + 79 = -1, so 'a' must be dropped and 'b' lands in
    // cell 0.
    textui::set_cursor(80, 0, 0x7A);
    textui::put_text("ab");  // before the first cell, then the first
    EXPECT_EQ(screen_text(1, 1, 1), "b");
}

TEST(screen, pages_dim_the_page_below_until_restored) {
    textui_test::install("");
    textui::clear_screen();
    textui::draw_page(0);
    textui::draw_page(1);
    // The copy holds characters and attributes of the whole screen, so the comparison after the
    // restore also catches a dimmed edge that was left behind.
    std::string before(platform::pc().text.begin(), platform::pc().text.end());
    textui::draw_page(2);
    // Level 2 covers columns 3..78, rows 7..45; the level 1 page's top row
    // (row 6) and left column (column 2) are dimmed where still visible.
    EXPECT_EQ(screen_text(3, 7, 2), "\xDA\xC4");
    EXPECT_EQ(screen_attribute(3, 7), 0x7A);
    EXPECT_EQ(screen_text(78, 45, 1), "\xD9");
    for (int column = 2; column <= 77; ++column) EXPECT_EQ(screen_attribute(column, 6), 0x8A) << column;
    for (int row = 6; row <= 44; ++row) EXPECT_EQ(screen_attribute(2, row), 0x8A) << row;
    EXPECT_EQ(screen_attribute(78, 6), 0x07);  // beyond the level 1 page's top row
    textui::restore_region();
    EXPECT_EQ(std::string(platform::pc().text.begin(), platform::pc().text.end()), before);
    // Two restores undo three draws because the level 0 page leaves no region to restore.
    textui::restore_region();
    EXPECT_EQ(textui::saved_region_count(), 0);
}

TEST(screen, saves_beyond_the_stack_still_pair_with_their_restores) {
    textui_test::install("");
    textui::clear_screen();
    for (int i = 0; i < 18; ++i) {
        // The save comes before the letter, so save number 16 holds the screen showing 'O', the
        // letter written in the round before.
        textui::save_region(1, 1, 80, 50);
        textui::set_cursor(1, 1, 0x07);
        textui::put_char(uint8_t('A' + i));
    }
    // The count includes saves that had no room; otherwise their restores would take regions
    // belonging to outer callers.
    EXPECT_EQ(textui::saved_region_count(), 18);
    // The two saves past the sixteenth give nothing back; the sixteenth
    // restores the screen as it was before the letter "P" was written.
    textui::restore_region();
    textui::restore_region();
    EXPECT_EQ(screen_text(1, 1, 1), "R");
    textui::restore_region();
    EXPECT_EQ(screen_text(1, 1, 1), "O");
    while (textui::saved_region_count() > 0) textui::restore_region();
    EXPECT_EQ(screen_text(1, 1, 1), " ");
    textui::restore_region();  // unpaired: nothing happens
    EXPECT_EQ(textui::saved_region_count(), 0);
}

TEST(screen, text_mode_loads_the_environment_colours) {
    auto& pc = textui_test::install("");
    config::Configuration config;
    // The three channels differ for every k and stay within 0 to 63, so swapped channels or
    // misplaced colours show up.
    for (int k = 0; k < 16; ++k) config.environment_colors[k] = {uint8_t(k), uint8_t(k + 20), uint8_t(63 - k)};
    pc.set_mode(platform::VideoMode::Graphics);
    textui::set_text_mode(config);
    EXPECT_EQ(pc.mode(), platform::VideoMode::Text50);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        uint8_t c = config::EnvironmentColorIndex[k];
        // The attribute palette must map an index to itself, or the colour loaded into that DAC
        // entry would not be the one an attribute shows.
        EXPECT_EQ(pc.attribute_palette[c], c);
        EXPECT_EQ(pc.dac[c], (platform::Rgb6{uint8_t(k), uint8_t(k + 20), uint8_t(63 - k)}));
    }
    // Later mode sets keep the colours.
    pc.set_mode(platform::VideoMode::Text50);
    EXPECT_EQ(pc.dac[7], (platform::Rgb6{0, 20, 63}));
    EXPECT_EQ(screen_text(1, 1, 1), " ");
    EXPECT_EQ(screen_attribute(1, 1), 0x07);
}

}  // namespace

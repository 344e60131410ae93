/*
 * Tests the editor for a single input field by typing scripts into a buffer and checking the key
 * that ended the call, the text left behind and the saved flag. The edit helper covers most cases;
 * the scrolling, painting and message box tests call the functions directly because they need the
 * state between calls or the screen during one. Cursor and offset of a detail line are shared
 * state that outlives a call, so those tests set them first and then go on with a new script.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "textui/field_editor.h"
#include "textui/screen.h"

namespace {

using textui::FieldKind;
using textui_test::screen_attribute;
using textui_test::screen_text;

// The key is a character code such as 13 for Enter or, for extended keys, a number such as 72 for
// Up. The flag starts at 1 and a change to the text makes it 0.
struct Edited {
    uint8_t key;
    std::string text;
    int16_t saved;
};

// Edits initial in a field of the kind at column 5, row 10; the script's
// end types Esc. Detail lines start at the given cursor.
Edited edit(const std::string& initial, int length, FieldKind kind, const std::string& script, int cursor = -1) {
    textui_test::install(script);
    // A negative cursor leaves the stored position alone. Otherwise the line starts unscrolled,
    // with offset 0.
    if (cursor >= 0) textui::detail_line_position() = {cursor, 0};
    // One byte more than the field holds, and all zero, so that even a full field ends in a NUL
    // when it is read back as a string.
    std::vector<char> buffer(size_t(length) + 1, 0);
    // An initial text longer than the field is cut instead of running past the buffer.
    std::memcpy(buffer.data(), initial.data(), std::min(initial.size(), size_t(length)));
    int16_t saved = 1;
    uint8_t key = textui::edit_field(buffer.data(), 5, 10, length, kind, saved);
    return {key, std::string(buffer.data()), saved};
}

TEST(field_editor, kinds_accept_and_change_characters) {
    struct Case {
        FieldKind kind;
        int length;
        const char* typed;
        const char* stored;
    } cases[] = {
        {FieldKind::Name, 8, "1a2b", "A2B"},          // no digit first, upper case
        {FieldKind::Name, 8, "x-y_z", "XYZ"},
        {FieldKind::Digits, 3, "1a2.3", "123"},
        {FieldKind::Text, 8, "a!%;", "a!%;"},
        {FieldKind::UpperText, 8, "ab!;", "AB\xAE\xE3"},
        {FieldKind::DetailLine, 20, "!%&'; @\\`{|}~", "\xAE\xEF\xFE\xF8\xE3 \xAF\x1E\xFB\x11\x1F\x10\xFD"},
        {FieldKind::Number, 8, "1.5e-3x", "1.5e-3"},
        {FieldKind::Number, 8, "+2E4", "+2E4"},
        {FieldKind::Directory, 31, "1c:\\work9", "C:\\WORK9"},
        {FieldKind::Directory, 31, "\\a", "A"},
        {FieldKind::YesNo, 1, "xyn", "Y"},  // the full field takes no second letter
        {FieldKind::YesNo, 1, "n", "N"},
        {FieldKind::SymbolText, 8, "a!~", "a\xAE\xFD"},
    };
    // Typing starts in an empty field. For "1a2b" as a name the 1 is refused because it would come
    // first, a becomes A, the 2 is now accepted and b becomes B, giving A2B. Refused characters do
    // not end the editing, so Enter is still the key returned.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Edited e = edit("", c.length, c.kind, std::string("\"") + c.typed + "\" <Enter>", 0);
        EXPECT_EQ(e.key, 13);
        EXPECT_EQ(e.text, c.stored);
    }
}

// Every field here is 8 long, and X shows where the cursor went. <Ctrl-Right> moves by four: after
// one, X goes in at position 4; after two, the cursor is at 8, behind the last cell, and X is not
// taken.
TEST(field_editor, full_fields_and_cursor_movement) {
    struct Case {
        const char* initial;
        const char* script;
        const char* result;
    } cases[] = {
        {"ABCDEFGH", "\"X\"", "ABCDEFGH"},                           // at position 8: nothing
        {"ABCDEFGH", "<Home> <Right> <Right> <Right> \"X\"", "ABCXDEFG"},  // the last falls off
        {"ABCDEFGH", "<End> \"X\"", "ABCDEFGX"},                     // End stops at length - 1
        {"AB", "<Ctrl-Left> \"X\"", "XAB"},
        {"ABCDEFG", "<Home> <Ctrl-Right> \"X\"", "ABCDXEFG"},
        {"ABCDEFG", "<Home> <Ctrl-Right> <Ctrl-Right> \"X\"", "ABCDEFG"},  // at 8, not beyond
        {"ABC", "<Left> <Left> <Backspace>", "BC"},
        {"ABC", "<Home> <Backspace>", "ABC"},                        // nothing left of position 0
        {"   AB", "<Home> \"X\"", "   XAB"},                          // Home finds the first letter
        {"ABC", "<Home> <Del>", "BC"},
        {"AB", "<Tab> \"X\"", "ABX"},                                 // only detail lines take Tab
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " " << c.script);
        Edited e = edit(c.initial, 8, FieldKind::Text, std::string(c.script) + " <Enter>");
        EXPECT_EQ(e.text, c.result);
    }
}

TEST(field_editor, deleting_removes_one_step_of_indentation) {
    struct Case {
        const char* initial;
        int cursor;
        const char* script;
        const char* result;
        uint8_t key;
    } cases[] = {
        {"    PIXEL", 4, "<Backspace> <Enter>", "PIXEL", 13},
        {"ab  X", 4, "<Backspace> <Enter>", "abX", 13},
        {"      X", 6, "<Backspace> <Enter>", "  X", 13},  // at most four
        {"a    b", 1, "<Del> <Enter>", "ab", 13},
        {"a      b", 1, "<Del> <Enter>", "a  b", 13},
        {"ab", 1, "<Del> <Enter>", "a", 13},
        {"ab  ", 2, "<Del>", "ab", 83},           // only blanks from the cursor on: join
        {"ab", 0, "<Tab> <Enter>", "    ab", 13},
        {"ab", 0, "<Tab> <Tab> <Enter>", "        ab", 13},
    };
    // A deletion takes the whole run of blanks at the cursor, up to four: of six blanks before X
    // two remain, and of the two in "ab  X" none. Backspace looks to the left and <Del> to the
    // right.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " " << c.script);
        Edited e = edit(c.initial, 40, FieldKind::DetailLine, c.script, c.cursor);
        EXPECT_EQ(e.key, c.key);
        EXPECT_EQ(e.text, c.result);
        // Key 83 hands the deletion to the caller. The blanks at the end are gone from the text by
        // then, yet the flag stays at 1; in the other cases it is cleared.
        EXPECT_EQ(e.saved, c.key == 83 ? 1 : 0);
    }
}

// The caller acts on these keys, so each must come back with its own number. Mouse codes are
// turned into the keys they stand for, and the button depends on the kind: 13 in a text field, but
// 59, the number of F1, in a detail line.
TEST(field_editor, keys_that_end_the_editing) {
    struct Case {
        FieldKind kind;
        const char* script;
        uint8_t key;
    } cases[] = {
        {FieldKind::Text, "<Enter>", 13},      {FieldKind::Text, "<Esc>", 27},
        {FieldKind::Text, "<Ctrl-Enter>", 10}, {FieldKind::Text, "<Ins>", 82},
        {FieldKind::Text, "<F1>", 59},         {FieldKind::Text, "<F12>", 134},
        {FieldKind::Text, "<Up>", 72},         {FieldKind::Text, "<PgDn>", 81},
        {FieldKind::Text, "<Alt-PgUp>", 153},  {FieldKind::Text, "<Code 1>", 72},  // mouse up
        {FieldKind::Text, "<Code 4>", 80},     {FieldKind::Text, "<Code 5>", 13},  // mouse button
        {FieldKind::DetailLine, "<Code 5>", 59},
        {FieldKind::Text, "<Ctrl-O>", 141},    {FieldKind::Text, "<Ctrl-L>", 145},
        {FieldKind::Text, "<Ctrl-K>", 146},    {FieldKind::DetailLine, "<Ctrl-Y>", 147},
        {FieldKind::Text, "<Alt-X> <Ctrl-B> <Enter>", 13},  // extended keys below 59 and controls are ignored
        {FieldKind::Text, "\"H\" <Enter>", 13},             // typed "H" is a letter, not Up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Edited e = edit("AB", 8, c.kind, c.script, 2);
        EXPECT_EQ(e.key, c.key);
    }
    // The letter H has the code 72, the same number as Up. It must go into the text and not end
    // the editing.
    EXPECT_EQ(edit("AB", 8, FieldKind::Text, "\"H\" <Enter>").text, "ABH");
}

TEST(field_editor, ctrl_y_blanks_a_directory_but_not_a_detail_line) {
    // In a directory field the key clears the text at once and also ends the call. For a detail
    // line only the key is reported, with text and flag untouched, which leaves the deletion to
    // the caller.
    Edited directory = edit("C:\\WORK", 31, FieldKind::Directory, "<Ctrl-Y>");
    EXPECT_EQ(directory.key, 147);
    EXPECT_EQ(directory.text, "");
    EXPECT_EQ(directory.saved, 0);
    Edited detail = edit("PIXEL", 80, FieldKind::DetailLine, "<Ctrl-Y>", 0);
    EXPECT_EQ(detail.key, 147);
    EXPECT_EQ(detail.text, "PIXEL");
    EXPECT_EQ(detail.saved, 1);
}

TEST(field_editor, moving_only_keeps_the_saved_flag) {
    // None of these keys alters a character, so the flag stays set. The single letter in the last
    // check is enough to clear it.
    Edited e = edit("ABC", 8, FieldKind::Text, "<Left> <Home> <End> <Right> <Enter>");
    EXPECT_EQ(e.text, "ABC");
    EXPECT_EQ(e.saved, 1);
    EXPECT_EQ(edit("ABC", 8, FieldKind::Text, "\"d\" <Enter>").saved, 0);
}

TEST(field_editor, detail_lines_scroll_to_keep_the_cursor_in_view) {
    std::string line(100, 'x');
    // The view is 72 cells wide, so with offset 0 position 71 is the last one visible. Moving to
    // 72 raises the offset to 1, and the call ends with FieldScrolled, which lets the caller
    // repaint.
    Edited right = edit(line, 100, FieldKind::DetailLine, "<Right>", 71);
    EXPECT_EQ(right.key, textui::FieldScrolled);
    EXPECT_EQ(textui::detail_line_position().cursor, 72);
    EXPECT_EQ(textui::detail_line_position().offset, 1);
    EXPECT_EQ(screen_text(5, 10, 1), "x");  // painted from offset 1

    // The position carries over to the next call; Home goes back to 0.
    textui_test::continue_with("<Home>");
    std::vector<char> buffer(line.begin(), line.end());
    // The editor works on a NUL-ended text, and the vector built from the line has no NUL of its
    // own.
    buffer.push_back(0);
    int16_t saved = 1;
    EXPECT_EQ(textui::edit_field(buffer.data(), 5, 10, 100, FieldKind::DetailLine, saved), textui::FieldScrolled);
    EXPECT_EQ(textui::detail_line_position().offset, 0);
    EXPECT_EQ(textui::detail_line_position().cursor, 0);

    // The cursor is at the left edge of the view, so one step to the left has to pull the offset
    // along, from 10 to 9.
    textui::detail_line_position() = {10, 10};
    textui_test::continue_with("<Left>");
    buffer.assign(line.begin(), line.end());
    buffer.push_back(0);
    EXPECT_EQ(textui::edit_field(buffer.data(), 5, 10, 100, FieldKind::DetailLine, saved), textui::FieldScrolled);
    EXPECT_EQ(textui::detail_line_position().offset, 9);

    // A position beyond a shorter line is brought inside it.
    textui_test::continue_with("<Enter>");
    // Position 90 lies far beyond a field of 8. The cursor is brought to 8, the field's length and
    // not that of the text "AB", and the offset may not stay beyond it.
    textui::detail_line_position() = {90, 30};
    char short_line[9] = "AB";
    EXPECT_EQ(textui::edit_field(short_line, 5, 10, 8, FieldKind::DetailLine, saved), 13);
    EXPECT_EQ(textui::detail_line_position().cursor, 8);
    EXPECT_LE(textui::detail_line_position().offset, 8);
}

TEST(field_editor, painting_follows_ctrl_and_ends_in_page_colours) {
    std::array<uint8_t, platform::TextCells * 2> seen{};
    // The screen is copied when the script has run out, while the field is still being edited.
    // After the call the field is painted in page colours, so the editing colours can be seen only
    // in this copy.
    textui_test::install("\"a\" <Ctrl>", [&] { seen = platform::pc().text; });
    char buffer[9] = "AB";
    int16_t saved = 1;
    textui::edit_field(buffer, 5, 10, 8, FieldKind::Text, saved);
    // Each cell takes two bytes, the character and then its attribute. Row 10 begins after 9 * 80
    // cells, and columns count from 1.
    auto attribute_at = [&](int column) { return seen[((9 * 80) + column - 1) * 2 + 1]; };
    EXPECT_EQ(attribute_at(5), 0x5F);  // the line while Ctrl is held
    EXPECT_EQ(attribute_at(8), 0xDB);  // the cursor after "ABa"
    EXPECT_EQ(seen[((9 * 80) + 7) * 2], ' ');
    // These two checks read the live screen after the call: the text is still there, and all 8
    // cells have lost the editing and cursor colours.
    EXPECT_EQ(screen_text(5, 10, 8), "ABa     ");
    for (int column = 5; column <= 12; ++column) EXPECT_EQ(screen_attribute(column, 10), 0x7A) << column;
}

TEST(field_editor, ask_text_edits_inside_a_message_box) {
    std::array<uint8_t, platform::TextCells * 2> seen{};
    textui_test::install("\"a!c\"", [&] {
        seen = platform::pc().text;
        // The Enter is queued once the screen has been copied, so the box is still open in the
        // copy and the call ends with 13 instead of the Esc that follows a script.
        platform::pc().queue_key(13);
    });
    textui::clear_screen();
    char buffer[9] = "";
    EXPECT_EQ(textui::ask_text("Name: ", buffer, 8, 0x1E, 1), 13);
    // The literal is split because c is a hexadecimal digit and would otherwise be read as part of
    // the \xAE escape.
    EXPECT_STREQ(buffer, "a\xAE" "c");
    // The box saved the screen under it, and that region has to be given back by the time the call
    // returns.
    EXPECT_EQ(textui::saved_region_count(), 0);
    EXPECT_EQ(screen_attribute(60, 41), 0x07);  // the box is gone
    // The box of a 14-character text: columns 58..75, rows 40..42; the
    // prompt from column 60 of row 41, the field's 8 cells end at column 73.
    auto text_at = [&](int column, int count) {
        std::string s;
        // Reads row 41 of the copy, the middle row of the box; 40 rows of 80 cells lie before it.
        for (int i = 0; i < count; ++i) s += char(seen[((40 * 80) + column - 1 + i) * 2]);
        return s;
    };
    auto attribute_at = [&](int column, int row) { return seen[(((row - 1) * 80) + column - 1) * 2 + 1]; };
    // The 18 columns are two blanks, the 6 characters of the prompt, the 8 cells of the field and
    // two blanks.
    EXPECT_EQ(text_at(58, 18), "  Name: a\xAE" "c       ");
    EXPECT_EQ(attribute_at(58, 40), 0x1E);
    EXPECT_EQ(attribute_at(65, 41), 0x1E);
    // The prompt covers columns 60 to 65, so the field runs from 66 to 73 in its own colour, and
    // the cursor after three characters is at 69.
    EXPECT_EQ(attribute_at(66, 41), 0x59);
    EXPECT_EQ(attribute_at(73, 41), 0x59);
    EXPECT_EQ(attribute_at(69, 41), 0xDB);  // the cursor after the three characters
    EXPECT_EQ(attribute_at(75, 42), 0x1E);
    // This cell lies one column and one row outside the lower right corner of the box and has an
    // attribute different from the box's 0x1E.
    EXPECT_EQ(attribute_at(76, 43), 0x80);
}

}  // namespace

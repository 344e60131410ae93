#pragma once
// The one-line field editor with which every name, number, directory,
// description and detail line is typed, and the input box built on it.
// Yes/no questions are show_message boxes (textui/screen.h) whose text ends
// in "? (Y/N)": questions that leave, delete or load take "y", "Y" (and
// Enter for leaving) as yes; questions that save take every key except
// "N", "n" and Esc as yes. The caller tests the returned key.
#include <cstdint>
#include <string_view>

namespace textui {

// The character class of a field.
enum class FieldKind : uint8_t {
    Name = 1,        // letters and digits, a letter first; upper case
    Digits = 2,
    Text = 3,        // every character from code 32 up
    UpperText = 4,   // every character from 32 up; upper case, then the symbols
    DetailLine = 5,  // every character from 32 up with the symbols; scrolls
    Number = 6,      // digits, ".", "+", "-", "e", "E"
    Directory = 8,   // letters, digits, "\" and ":", a letter first; upper case
    YesNo = 9,       // "Y" or "N", upper case
    SymbolText = 10, // every character from 32 up with the symbols
};

// The key the editor returns when the field scrolled (or Home in a detail
// line): the caller repaints its other lines with the new offset.
inline constexpr uint8_t FieldScrolled = 255;
// Width of the visible part of a detail line.
inline constexpr int DetailLineCells = 72;

// Cursor and scroll offset of detail lines, kept between calls so that the
// detail editor moves from line to line in the same column. Other kinds
// start with the cursor after the text and no offset.
struct FieldPosition {
    int cursor = 0;
    int offset = 0;
};
FieldPosition& detail_line_position();

// The code page 437 character a typed character becomes in the fields with
// symbol substitution ("!" becomes 174 and so on); other characters stay.
uint8_t substitute_symbol(uint8_t typed);
// The character a field of this kind stores for a typed character at the
// given position, or 0 when the kind refuses it.
uint8_t accept_character(FieldKind kind, uint8_t typed, int position);

// Edits the text in buffer (which holds length + 1 characters) in place at
// the screen position and returns the key that ended the editing; on return
// the buffer holds the text without trailing blanks. Every change sets
// saved to 0.
uint8_t edit_field(char* buffer, int column, int row, int length, FieldKind kind, int16_t& saved);

// A message box holding the prompt and an input field of length cells
// (kind SymbolText); returns the key that ended the editing. The buffer
// (length + 1 characters) holds the text without trailing blanks.
uint8_t ask_text(std::string_view prompt, char* buffer, int length, uint8_t attribute, int offset);

}  // namespace textui

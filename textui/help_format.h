#pragma once
// The two help files and their coded text.
//
// "volibex.lex", the lexicon: words one after the other, each a text of 1
// to 15 characters ended by a byte 0; word k is the k-th of the file (from
// 0), at most 3500 words.
//
// "volibex.hlp", the help text: at most 64000 bytes of code page 437 lines.
// A byte 0 ends a line, the byte 1 ends the text (it also ends the last
// line). Inside a line:
//   9..255      that character
//   5, n        n blanks          6, n   n "─"        7, n   n "═"
//   8, lo, hi   the lexicon word whose number is bits 2 to 13 of lo + 256 hi
//               (the other four bits are free)
//   2..4        shown like a line end
// Paging and the search for marks scan the bytes themselves, so a run count
// or a word reference never holds a 0 or a 1 (the encoder picks the free
// bits so that neither does, nor any byte of a mark).
//
// Marks, searched as byte strings: the index "▒▒▒▒"; section L (A..Z)
// "│L╞"; subsection d of section L "│L├┤d".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textui::help {

inline constexpr int LexiconWords = 3500;
inline constexpr int WordLength = 15;
inline constexpr int TextBytes = 64000;
inline constexpr int LineCells = 74;  // the width of the help page

inline constexpr uint8_t LineEnd = 0, TextEnd = 1, Blanks = 5, SingleRule = 6, DoubleRule = 7, Word = 8;
inline constexpr uint8_t SingleRuleChar = 196, DoubleRuleChar = 205;

std::string index_mark();
std::string section_mark(char letter);
std::string subsection_mark(char letter, char digit);

// The help text as the viewer and the command line use it.
struct HelpFiles {
    std::vector<std::string> lexicon;
    std::vector<uint8_t> text;  // ends with the end mark
};

// Reads the two files. Nothing when either cannot be read or lies outside
// the format (a word longer than 15 characters, more than 3500 words, a
// text larger than 64000 bytes or without its end mark).
std::optional<HelpFiles> load_help_files(const std::string& lexicon_path, const std::string& text_path);
// The same from the files' bytes.
std::optional<HelpFiles> parse_help_files(const std::vector<uint8_t>& lexicon, std::vector<uint8_t> text);
// A file of at most limit bytes; nothing when it cannot be read, is longer,
// or is no regular file (a FIFO or a device named like a help file would
// block the read, and the environment with it).
std::optional<std::vector<uint8_t>> read_help_file(const std::string& path, size_t limit);

// The line that starts at pos, decoded: its characters (a word or a run is
// written whole), and in next the position of the byte that ended it (a
// line end, the end mark, or a byte 2..4). A word number past the lexicon
// shows nothing.
std::string decode_line(const HelpFiles& help, size_t pos, size_t* next = nullptr);

// Where a page that shows the mark begins: the position of the last line end
// at or before two bytes ahead of the first match at or after from, or 0
// (the start of the text) when there is none. Nothing when the end mark
// comes first.
std::optional<size_t> find_mark(const std::vector<uint8_t>& text, std::string_view mark, size_t from);

// Every line of the text, decoded, in order.
std::vector<std::string> decode_text(const HelpFiles& help);

// A section or subsection of the decoded text: its letter, its digit (0 for
// a section), its title (the heading after the mark, without rules) and its
// lines [first_line, end_line): from where the viewer's page for its mark
// begins to where the next heading's page (the next section's, for a
// section) begins.
struct HelpHeading {
    char letter = 0;
    char digit = 0;
    std::string title;
    size_t first_line = 0, end_line = 0;
};
std::vector<HelpHeading> help_outline(const std::vector<std::string>& lines);

// The lexicon file's bytes.
std::vector<uint8_t> lexicon_bytes(const std::vector<std::string>& lexicon);

}  // namespace textui::help

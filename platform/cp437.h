#pragma once
// Code page 437, the character set of the text screen and of every document.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The character the VGA shows for a code (1..31 and 127 as IBM glyphs).
char32_t cp437_to_unicode(uint8_t code);
// The code page 437 code of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t ch);
void append_utf8(std::string& out, char32_t ch);

// Where a text stops being UTF-8: the offset of the first byte of the first
// faulty sequence and what is wrong with it. UTF-8 takes no stray
// continuation byte, no sequence cut short, no overlong form (C0 AF for
// "/"), no surrogate (U+D800..U+DFFF) and nothing past U+10FFFF.
struct Utf8Fault {
    size_t offset = 0;
    const char* what = "";
};
std::optional<Utf8Fault> find_utf8_fault(std::string_view text);
// "U+20AC": a character as messages name it.
std::string code_point_name(char32_t ch);
// The characters of a UTF-8 text; each faulty sequence (as find_utf8_fault
// sees it) becomes one U+FFFD, which has no code page 437 code.
std::u32string decode_utf8(std::string_view text);
// Whole strings; characters without a code become "?".
std::string cp437_to_utf8(std::string_view text);
std::string utf8_to_cp437(std::string_view text);

}  // namespace platform

#pragma once
// Code page 437, the character set of the text screen and of every document.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The character the VGA shows for a code (1..31 and 127 as IBM glyphs).
char32_t cp437_to_unicode(uint8_t code);
// The code page 437 code of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t ch);
void append_utf8(std::string& out, char32_t ch);
std::u32string decode_utf8(std::string_view text);
// Whole strings; characters without a code become "?".
std::string cp437_to_utf8(std::string_view text);
std::string utf8_to_cp437(std::string_view text);

}  // namespace platform

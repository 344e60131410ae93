#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Valid sequences at the edges of each length, and every kind of fault at
// the offset of the sequence's first byte.
TEST(cp437, utf8_faults_are_found_where_their_sequence_begins) {
    struct Case {
        const char* text;
        std::u32string characters;  // as decode_utf8 gives them
        int offset;                 // of the fault; -1 when the text is UTF-8
        const char* what;
    };
    const Case cases[] = {
        {"", U"", -1, ""},
        {"caf\xC3\xA9", U"caf\u00E9", -1, ""},
        {"\x7F\xC2\x80\xDF\xBF", U"\u007F\u0080\u07FF", -1, ""},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", U"\u0800\uD7FF\uE000\uFFFF", -1, ""},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF", -1, ""},
        // A Latin-1 "é": its next byte is no continuation byte, and is kept.
        {"caf\xE9 au lait", U"caf\uFFFD au lait", 3, "a sequence cut short"},
        {"ab\xC3", U"ab\uFFFD", 2, "a sequence cut short"},
        {"\xF0\x9F\x98", U"\uFFFD", 0, "a sequence cut short"},
        {"a\x80", U"a\uFFFD", 1, "a continuation byte without a first byte"},
        {"\xC3\xA9\xBF", U"\u00E9\uFFFD", 2, "a continuation byte without a first byte"},
        {"\xC0\xAF", U"\uFFFD\uFFFD", 0, "an overlong form"},
        {"x\xC1\xBF", U"x\uFFFD\uFFFD", 1, "an overlong form"},
        {"\xE0\x9F\xBF", U"\uFFFD\uFFFD\uFFFD", 0, "an overlong form"},
        {"\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD", 0, "an overlong form"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", 0, "a surrogate (U+D800 to U+DFFF)"},
        {"\xED\xBF\xBF", U"\uFFFD\uFFFD\uFFFD", 0, "a surrogate (U+D800 to U+DFFF)"},
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", 0, "a code past U+10FFFF"},
        {"\xF5\x80", U"\uFFFD\uFFFD", 0, "a code past U+10FFFF"},
        {"\xFF", U"\uFFFD", 0, "a byte that UTF-8 never holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fault = platform::find_utf8_fault(c.text);
        EXPECT_EQ(fault ? int(fault->offset) : -1, c.offset);
        EXPECT_EQ(fault ? std::string(fault->what) : "", c.what);
        EXPECT_EQ(platform::decode_utf8(c.text), c.characters);
    }
}

// Every code page 437 code goes to UTF-8 and back, the blank of code 0
// aside (it has the blank's character).
TEST(cp437, every_code_goes_to_utf8_and_back) {
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE(code);
        const std::string one(1, char(code));
        const std::string utf8 = platform::cp437_to_utf8(one);
        EXPECT_FALSE(platform::find_utf8_fault(utf8));
        EXPECT_EQ(platform::utf8_to_cp437(utf8), one);
    }
    EXPECT_EQ(platform::utf8_to_cp437("\xE2\x82\xAC"), "?") << "the euro sign has no code";
}

}  // namespace

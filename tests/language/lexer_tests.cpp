/*
 * Tests the tokenizer that turns one line of script text into a list of numbered token kinds
 * closed by an end token of kind 0. It works on the caller's buffer, changing the case of some
 * characters in place, and tokens refer back into that buffer. Each test therefore makes a
 * writable std::string and keeps it alive while the tokens are used. Tables of cases cover kinds,
 * numeric values and rewriting, and the later tests cover positions, blanks and spans.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "language/lexer.h"

namespace {

using namespace language;

std::vector<int> kinds_of(const TokenLine& line) {
    std::vector<int> kinds;
    for (const Token& t : line) kinds.push_back(t.kind);
    return kinds;
}

struct KindCase {
    const char* text;
    std::vector<int> kinds;  // every token, end token included
};

// A single letter yields its upper-case character code, so x gives 88. Longer unknown words give 5
// and are split after 12 characters, so 14 letters make two tokens. Right after CALL or LABEL such
// a word gives 6 instead, though a single letter there stays a letter. Unreadable input gives 255,
// and a comment puts an end token at its slashes before its own tokens.
TEST(lexer, token_kinds) {
    const KindCase cases[] = {
        {"", {0}},
        {"     ", {0}},
        {"x=1", {88, 61, 1, 0}},
        {"position", {122, 0}},
        {"Position", {122, 0}},
        {"POSITIONS", {5, 0}},
        {"ABCDEFGHIJKLMN", {5, 5, 0}},
        {"ABCDEFGHIJKL5", {5, 1, 0}},
        {"A1", {5, 0}},
        {"CALL spin", {107, 6, 0}},
        {"LABEL spin", {108, 6, 0}},
        {"X = spin", {88, 61, 5, 0}},
        {"CALL A", {107, 65, 0}},
        {"1.5E-3", {1, 0}},
        {"1.5E+3", {255, 43, 1, 0}},
        {".5", {255, 1, 0}},
        {"5.", {255, 0}},
        {"1E", {255, 0}},
        {"1E-", {255, 0}},
        {"5.E3", {255, 5, 0}},
        {"2X", {1, 88, 0}},
        {"X\xf8", {88, 255, 0}},
        {"\xe3", {1, 0}},
        {"2\xe3", {1, 0}},
        {"2 \xe3", {1, 0}},
        {"X\xfd", {88, 33, 1, 0}},
        {"\xfb" "4", {20, 1, 0}},
        {"<>", {58, 0}},
        {"< >", {60, 62, 0}},
        {"<= >= < = >", {57, 59, 60, 61, 62, 0}},
        {"^()*+-/[]$:,", {33, 40, 41, 42, 43, 45, 47, 91, 93, 36, 53, 54, 0}},
        {"\x10\x11\x1e\x1f\xae\xaf\xef\xfe", {50, 49, 51, 52, 63, 64, 55, 56, 0}},
        {"!#%&'.;?@\\_`{|}~", {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}},
        {"\t\x01\x80\x81\xe0", {255, 255, 255, 255, 255, 0}},
        {"X=1 // a comment", {88, 61, 1, 0, 65, 5, 0}},
        {"say \"hi\"", {5, 4, 0}},
        {"\"open", {255, 0}},
        {"PRINT \"x\" \"y", {153, 4, 255, 0}},
        {"TIME COUNT RND INC", {3, 7, 8, 9, 0}},
        {"sin cos tan asin acos atan hsin hcos htan sqrt loge log abs int group shade frac mod",
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 0}},
        {"1000000000000000", {1, 0}},
        {"2000000000000000", {255, 0}},
        {"1E400", {255, 0}},
        {"1E-400", {1, 0}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Copied because tokenize_line writes to its input, which a string literal does not allow.
        std::string text = c.text;
        TokenLine line = tokenize_line(text.data());
        ASSERT_TRUE(line);
        EXPECT_EQ(kinds_of(line), c.kinds);
    }
}

TEST(lexer, every_keyword_and_function_has_its_code) {
    // Walking the tables themselves brings new entries under test without an edit here. Each word
    // is looked up directly and also run through the tokenizer in lower case, and no word may be
    // found in both tables.
    for (const WordCode& entry : KeywordTable) {
        SCOPED_TRACE(entry.word);
        EXPECT_EQ(keyword_code(entry.word), entry.code);
        std::string lower = entry.word;
        for (char& ch : lower) ch = char(std::tolower(ch));
        TokenLine line = tokenize_line(lower.data());
        EXPECT_EQ(line.kind(0), entry.code);
        EXPECT_EQ(function_code(entry.word), 0);
    }
    for (const WordCode& entry : FunctionTable) {
        SCOPED_TRACE(entry.word);
        EXPECT_EQ(function_code(entry.word), entry.code);
        EXPECT_EQ(keyword_code(entry.word), 0);
    }
    // One letter short and one letter too many: the whole word has to match, not a prefix.
    EXPECT_EQ(keyword_code("colorchar"), 0);
    EXPECT_EQ(keyword_code("colorcharts"), 0);
    EXPECT_EQ(keyword_code("ColorChart"), kind::ColorChart);
}

struct NumberCase {
    const char* text;
    float value;
};

// The byte f8 is a degree sign that scales the number by π/180, so 90 becomes 1.5707964, and e3
// multiplies by π, or stands for π when no number precedes it. A blank before the sign does not
// prevent the merge.
TEST(lexer, number_values_are_single_precision) {
    const NumberCase cases[] = {
        {"0", 0.0f},           {"12", 12.0f},          {"1.5E-3", 1.5e-3f},      {"2.5e2", 250.0f},
        {"90\xf8", 1.5707964f}, {"2\xe3", 6.2831855f}, {"\xe3", 3.1415927f},      {"1000000000000000", 1e15f},
        {"0.1", 0.1f},         {"3.14159265358979", 3.1415927f},
        {"180 \xf8", 3.1415927f},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        TokenLine line = tokenize_line(text.data());
        ASSERT_EQ(line.kind(0), kind::Number);
        EXPECT_EQ(line.number(0), c.value);
    }
    // ² is power followed by the number 2.
    std::string squared = "X\xfd";
    TokenLine line = tokenize_line(squared.data());
    EXPECT_EQ(line.number(2), 2.0f);
}

struct RewriteCase {
    const char* text;
    const char* after;
};

// Only single letters and quoted text are raised to upper case, also inside comments and in a
// string without its closing quote. Longer words such as spin or x1 keep their spelling.
TEST(lexer, upper_cases_single_letters_and_strings_in_place) {
    const RewriteCase cases[] = {
        {"x=1", "X=1"},
        {"say \"hi\"", "say \"HI\""},
        {"position x", "position X"},
        {"abc d // a comment \"xy\"", "abc D // A comment \"XY\""},
        {"spin x1 e", "spin x1 E"},
        {"\"unterminated x", "\"UNTERMINATED X"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        TokenLine line = tokenize_line(text.data());
        EXPECT_EQ(text, c.after);
    }
}

TEST(lexer, letter_at_names_single_letter_variables_only) {
    std::string text = "FOR a = 1 TO z STEP AB";
    TokenLine line = tokenize_line(text.data());
    ASSERT_EQ(line.size(), 9);
    // Letters are numbered from 0, so a gives 0 and z gives 25. AB is a word of two letters and
    // gives -1, like keywords, numbers and signs.
    const int expected[] = {-1, 0, -1, -1, -1, 25, -1, -1, -1};  // the end token is no letter
    for (int i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(letter_at(line, i), expected[i]);
    }
    // Indexes just outside the line also answer -1, so a neighbour of the first or last token can
    // be asked for without a bounds check.
    EXPECT_EQ(letter_at(line, -1), -1);
    EXPECT_EQ(letter_at(line, line.size()), -1);
}

TEST(lexer, text_references_point_into_the_line) {
    std::string text = "CALL spin PRINT \"hi\" ABCDEFGHIJKLMN";
    TokenLine line = tokenize_line(text.data());
    // Seven tokens, because the 14-letter word is cut into 12 letters and MN, and the end token
    // counts.
    ASSERT_EQ(line.size(), 7);
    EXPECT_EQ(line.source(), text.data());
    EXPECT_EQ(std::string(line.text(1), 4), "spin");
    EXPECT_EQ(line.kind(3), kind::String);
    // The text of a string begins after its opening quote, and the closing quote is still in the
    // buffer.
    EXPECT_EQ(std::string(line.text(3), 3), "HI\"");
    // Token text is not terminated at the end of the token: reading from the first piece runs on
    // through MN to the end of the line.
    EXPECT_EQ(std::string(line.text(4)), "ABCDEFGHIJKLMN");
    EXPECT_EQ(std::string(line.text(5)), "MN");
    EXPECT_EQ(line[0].value, 0u);  // a keyword carries no value
}

TEST(lexer, counts_blanks_before_each_token) {
    std::string text = "   IF  X  2 \xe3   Y  ";
    TokenLine line = tokenize_line(text.data());
    ASSERT_EQ(line.size(), 5);
    EXPECT_EQ(line[0].blanks, 3);
    EXPECT_EQ(line[1].blanks, 2);
    EXPECT_EQ(line[2].blanks, 2);
    // The blank before the merged π stays with the token that follows.
    EXPECT_EQ(line[3].blanks, 4);
    EXPECT_EQ(line[4].blanks, 2);
    std::string wide(300, ' ');
    wide += "X";
    TokenLine indented = tokenize_line(wide.data());
    // The count wraps at 256, so 300 blanks are recorded as 44.
    EXPECT_EQ(indented[0].blanks, 300 % 256);
}

TEST(lexer, token_line_is_shrunk_to_the_tokens_made) {
    std::string text = "POSITION 10, 20";
    TokenLine line = tokenize_line(text.data());
    // POSITION, 10, the comma, 20 and the end token.
    EXPECT_EQ(line.size(), 5);
    EXPECT_EQ(line[4].kind, kind::EndOfLine);
    EXPECT_EQ(line[4].value, 0u);
}

TEST(lexer, long_literals_need_no_scratch_space) {
    // Leading zeros do not make a number too large: 403 characters still read as 1.5, while a 1
    // followed by 20 zeros is refused.
    std::string digits(400, '0');
    digits += "1.5";
    TokenLine line = tokenize_line(digits.data());
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line.kind(0), kind::Number);
    EXPECT_EQ(line.number(0), 1.5f);
    std::string huge = "1" + std::string(20, '0');
    EXPECT_EQ(tokenize_line(huge.data()).kind(0), kind::Error);
}

// The spans the checker names a fault's place with: each token's characters,
// a merged π or ° inside its number, both tokens of ² on the one character,
// the end token of a comment on its "//" (the comment's tokens follow it) and
// the last end token at the end of the text.
TEST(lexer, spans_cover_each_token_where_it_stands) {
    std::string text = "X = 2\xE3 + Y\xFD  \"ab\" // a";
    std::vector<language::TokenSpan> spans;
    TokenLine line = tokenize_line(text.data(), spans);
    ASSERT_EQ(int(spans.size()), line.size());
    std::vector<std::string> texts;
    // Spans are half open, so the length is end minus start and the last end token gives an empty
    // text.
    for (const language::TokenSpan& span : spans)
        texts.push_back(text.substr(size_t(span.start), size_t(span.end - span.start)));
    // The quoted text and the comment's letter appear in upper case because the spans are cut from
    // the buffer after tokenizing changed it.
    EXPECT_EQ(texts, (std::vector<std::string>{"X", "=", "2\xE3", "+", "Y", "\xFD", "\xFD", "\"AB\"", "//", "A", ""}));
    EXPECT_EQ(spans.back().start, int(text.size()));
    // The same tokens as without spans.
    std::string again = "X = 2\xE3 + Y\xFD  \"ab\" // a";
    // Uses a new copy of the line, since the first call already altered text.
    TokenLine plain = tokenize_line(again.data());
    ASSERT_EQ(plain.size(), line.size());
    for (int i = 0; i < line.size(); ++i) EXPECT_EQ(plain.kind(i), line.kind(i));
}

}  // namespace

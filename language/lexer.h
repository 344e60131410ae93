#pragma once
// The lexer: one pass over one detail line, no state between lines.
#include <cstdint>
#include <string_view>
#include <vector>

#include "language/token.h"

namespace language {

// Turns a NUL-terminated code page 437 line into tokens. The line is changed
// in place: single-letter variables and the lower-case letters of string
// literals become upper case; nothing else changes. Malformed text yields
// error tokens; the only failure is running out of memory, which returns an
// empty TokenLine (a run reports it as out of memory).
TokenLine tokenize_line(char* line);

// Where a token stands in its line: the offset of its first character and
// the offset after its last (a number takes in a π or ° that follows it; ²
// gives both of its tokens the one character; the end token of a comment
// stands on the "//", the last one at the end of the text).
struct TokenSpan {
    int start = 0;
    int end = 0;
};
// tokenize_line that also gives the span of every token, end tokens
// included, for the checker's account of a faulty line.
TokenLine tokenize_line(char* line, std::vector<TokenSpan>& spans);

// The keyword code of a word (letters and digits, compared without regard
// to case), or 0.
uint8_t keyword_code(std::string_view word);
// The function code of a word, or 0.
uint8_t function_code(std::string_view word);

}  // namespace language

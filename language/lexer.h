#pragma once
// The lexer: one pass over one detail line, no state between lines.
#include <cstdint>
#include <string_view>

#include "language/token.h"

namespace language {

// Turns a NUL-terminated code page 437 line into tokens. The line is changed
// in place: single-letter variables and the lower-case letters of string
// literals become upper case; nothing else changes. Malformed text yields
// error tokens; the only failure is running out of memory, which raises the
// allocation-failure signal and returns an empty TokenLine.
TokenLine tokenize_line(char* line);

// The keyword code of a word (letters and digits, compared without regard
// to case), or 0.
uint8_t keyword_code(std::string_view word);
// The function code of a word, or 0.
uint8_t function_code(std::string_view word);

}  // namespace language

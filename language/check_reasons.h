#pragma once
// The words of the syntax checker's account of a faulty line: what stands at
// a token, what an error token of the lexer was, which keyword a misspelt
// word may have meant, why the passes of an expression stuck. Only the
// checker uses them, and only for a line it is asked to explain, so none of
// this costs the editors' checks anything.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/expression_items.h"
#include "language/lexer.h"
#include "language/syntax_checker.h"

namespace language {

// What explain_line gathers while the line is checked: the line and its
// spans to name what was found, and the first fault.
struct FaultNotes {
    DetailKind details;
    const TokenLine& line;
    const std::vector<TokenSpan>& spans;
    int token = -1;  // where the first fault was found
    std::string reason;
};

// The text of a token as it stands in the line (cut short past 24
// characters).
std::string token_text(const FaultNotes& notes, int token);
// The column of a token, from 1; the end of the line stands just after the
// token before it, where the missing part was wanted.
int token_column(const FaultNotes& notes, int token);

// The spelling of a token kind that a shape expects: a keyword or a mark.
std::string token_spelling(uint8_t kind);

// What a statement wanted where an expression was empty, and the reason
// for it, naming the token before as the one that wants it: "SIZE needs a
// number", "expected a number after ,".
enum class Wanted : uint8_t { Number, Condition, Item };
std::string wanted_reason(const FaultNotes& notes, int start, Wanted wanted);

// "object parts", "action details", "camera details" ...
const char* details_name(DetailKind details);
// The kinds of details of a mask (bit k for DetailKind k), as a list:
// "object parts, action details and frame details".
std::string details_list(uint8_t mask);

// Notes the first fault at token for reason. What the token itself is takes
// the place of the reason when it says more: an error token of the lexer
// ("1E is not a number ..."), the rest of a word longer than a name may be.
// A name close to a keyword adds "; did you mean ...?".
void note_fault(FaultNotes& notes, int token, std::string reason);

// The word of `codes` (keyword and function codes) that word most likely
// misspells, ignoring case: one letter off, or two in a longer word (a
// swap of neighbours counts as one). Empty when none is that close.
std::string closest_word(std::string_view word, const std::vector<uint8_t>& codes);

// Why the passes of an expression stuck, or ended on an item that is no
// value: the token to point at and the reason. `next` is the token that
// ended the expression.
struct TokenReason {
    int token;
    std::string reason;
};
TokenReason stuck_expression(const FaultNotes& notes, const ItemList& items, int next);

}  // namespace language

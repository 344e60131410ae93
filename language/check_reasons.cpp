/*
 * Puts into words why a line of the language was refused and where to point. wanted_reason covers
 * a missing expression and stuck_expression one whose items could not be reduced, while note_fault
 * stores a token and reason in the FaultNotes, replacing the reason where the token's own text
 * explains more. Token numbers index both the line and its spans, and text is cut from the line's
 * source through those spans, so both must belong to the same line. Spelling suggestions come from
 * an edit distance over the keyword and function tables.
 */
#include "language/check_reasons.h"

#include <algorithm>
#include <array>

namespace language {

namespace {

constexpr size_t LongestShownToken = 24;
// Words are cut by the lexer after 12 letters and digits (the longest name
// a global variable may have).
constexpr int LongestWord = 12;

// Plain ASCII ranges: the result does not depend on the locale, and a char with its high bit set,
// negative where char is signed, matches none of them.
bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The view points into the line's source and is good only as long as that is. A token outside the
// spans gives an empty view, so callers may pass the token before or after the line's own.
std::string_view raw_text(const FaultNotes& notes, int token) {
    if (token < 0 || token >= int(notes.spans.size())) return {};
    const TokenSpan span = notes.spans[size_t(token)];
    return std::string_view(notes.line.source() + span.start, size_t(span.end - span.start));
}

// What a token the lexer refused was meant to be.
std::string error_token_reason(std::string_view text) {
    if (text.empty()) return "a character that cannot stand in a line";
    const std::string shown(text.substr(0, LongestShownToken));
    const char first = text.front();
    if (first == '"') return "a text in quotes needs its closing \"";
    // The last character tells how the number went wrong: 1E ends in E and 1E- in a minus, so the
    // exponent lacks digits; 5. ends in its point; one that ends in a digit is taken as too large.
    if (is_digit(first)) {
        if (is_digit(text.back())) return shown + " is larger than a number may be (at most 10^15)";
        if (upper(text.back()) == 'E' || text.back() == '-')
            return shown + " is not a number: digits follow the E (1E3, 1E-3; no + in the exponent)";
        return shown + " is not a number: digits follow the point (0.5, 5.0)";
    }
    if (first == '.') return "a number does not begin with a point: write 0.5 for .5";
    // Compared as uint8_t because a signed char would hold this byte as -8 and never equal 248.
    if (uint8_t(first) == 248) return "\xF8 follows the number of degrees (90\xF8)";
    if (first == '\t') return "a tab cannot stand in a detail line; indent with blanks";
    return shown + " is not a character of the language";
}

// The name-length fault of a token that continues the word before it: the
// lexer cut that word after 12 letters and digits. Gives the word's first
// token and its whole text.
bool continues_long_word(const FaultNotes& notes, int token, int& word_token, std::string& word) {
    if (token <= 0 || token >= int(notes.spans.size())) return false;
    const TokenSpan before = notes.spans[size_t(token - 1)];
    const TokenSpan at = notes.spans[size_t(token)];
    const char* source = notes.line.source();
    // The two tokens must touch and the first must be exactly 12 long and begin with a letter:
    // ABCDEFGHIJKLMN arrives as ABCDEFGHIJKL and MN, and is put together again as a word of 14. A
    // blank between them makes them two words.
    if (before.end != at.start || before.end - before.start != LongestWord || !is_alnum(source[at.start]) ||
        is_digit(source[before.start]) || !is_alnum(source[before.start]))
        return false;
    int end = at.start;
    while (is_alnum(source[end])) ++end;
    word_token = token - 1;
    word.assign(source + before.start, size_t(end - before.start));
    return true;
}

// The optimal string alignment distance of two short upper-case words.
int distance(std::string_view a, std::string_view b) {
    constexpr size_t Longest = 16;
    // 99 is above any distance closest_word allows, so an overlong word never matches and the
    // table below is never overrun.
    if (a.size() > Longest || b.size() > Longest) return 99;
    // d[i][j] is the cost of turning the first i letters of a into the first j of b; row and
    // column 0 are pure deletions and insertions.
    std::array<std::array<int, Longest + 1>, Longest + 1> d{};
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = int(i);
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours costs 1 instead of 2: SIEZ against SIZE has d[2][2] = 0, so
            // d[4][4] becomes 1, which is just what a word of four letters is allowed.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

const char* word_of(uint8_t code) {
    for (const WordCode& w : KeywordTable)
        if (w.code == code) return w.word;
    for (const WordCode& w : FunctionTable)
        if (w.code == code) return w.word;
    return nullptr;
}

std::vector<uint8_t> every_word() {
    std::vector<uint8_t> codes;
    for (const WordCode& w : KeywordTable) codes.push_back(w.code);
    for (const WordCode& w : FunctionTable) codes.push_back(w.code);
    return codes;
}

const char* closer_of(const ItemList& list, int opening) {
    return list.is_operator(opening, kind::LeftBracket) ? "]" : ")";
}

// Minus counts because it may be the sign of the value that follows.
bool may_start_value(const Item& item) {
    return item.type == ValueItem || item.type == FunctionItem || item.type == ArrayItem ||
           (item.type == OperatorItem && item.code == kind::Minus);
}

}  // namespace

std::string token_text(const FaultNotes& notes, int token) {
    std::string_view text = raw_text(notes, token);
    if (text.size() > LongestShownToken) return std::string(text.substr(0, LongestShownToken)) + "...";
    return std::string(text);
}

int token_column(const FaultNotes& notes, int token) {
    if (token < 0 || token >= int(notes.spans.size())) return 1;
    // Span ends are exclusive and count from 0, so end + 1 is the column right after the previous
    // token.
    if (notes.line.kind(token) == kind::EndOfLine && token > 0) return notes.spans[size_t(token - 1)].end + 1;
    return notes.spans[size_t(token)].start + 1;
}

const char* details_name(DetailKind details) {
    switch (details) {
        case DetailKind::ObjectPart: return "object parts";
        case DetailKind::Action: return "action details";
        case DetailKind::Camera: return "camera details";
        case DetailKind::Light: return "light details";
        case DetailKind::Frame: break;
    }
    return "frame details";
}

std::string details_list(uint8_t mask) {
    std::vector<const char*> names;
    for (int k = 0; k < 5; ++k)
        if (mask & (1 << k)) names.push_back(details_name(DetailKind(k)));
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // The last name gets " and ", those between get a comma; a single name gets neither, and
        // an empty mask gives an empty list.
        if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return list;
}

std::string token_spelling(uint8_t k) {
    if (const char* word = word_of(k)) return word;
    switch (k) {
        case kind::Comma: return ",";
        case kind::Colon: return ":";
        case kind::Equal: return "=";
        case kind::LeftBracket: return "[";
        case kind::RightBracket: return "]";
        default: return "?";
    }
}

std::string wanted_reason(const FaultNotes& notes, int start, Wanted wanted) {
    const char* what = wanted == Wanted::Condition ? "a condition"
                       : wanted == Wanted::Item    ? "a text, a text variable (A$) or a number"
                                                   : "a number";
    if (start <= 0) return std::string("expected ") + what;
    const uint8_t before = notes.line.kind(start - 1);
    // An error token is kept out even where is_keyword accepts its code, since refused text cannot
    // be said to need something.
    if (is_keyword(before) && before != kind::Error) return token_text(notes, start - 1) + " needs " + what;
    return std::string("expected ") + what + " after " + token_text(notes, start - 1);
}

// Overwrites what the notes held, so keeping the first fault is the caller's part. An error token
// comes first, then an overlong word, which also moves the token back to the word's start; only a
// name gets a suggestion added to the given reason.
void note_fault(FaultNotes& notes, int token, std::string reason) {
    notes.token = token;
    if (token >= 0 && token < notes.line.size() && notes.line.kind(token) == kind::Error) {
        notes.reason = error_token_reason(raw_text(notes, token));
        return;
    }
    int word_token = 0;
    std::string word;
    if (continues_long_word(notes, token, word_token, word)) {
        notes.token = word_token;
        notes.reason = "a name has at most 12 letters and digits; " + word + " has " + std::to_string(word.size());
        return;
    }
    // The first word of a line has the statement's own account.
    if (token > 0 && token < notes.line.size() && notes.line.kind(token) == kind::Name) {
        // Built at the first misspelt name and kept, as the tables do not change.
        static const std::vector<uint8_t> words = every_word();
        const std::string near = closest_word(raw_text(notes, token), words);
        if (!near.empty()) reason += "; did you mean " + near + "?";
    }
    notes.reason = std::move(reason);
}

std::string closest_word(std::string_view word, const std::vector<uint8_t>& codes) {
    if (word.size() < 3) return "";
    std::string upper_word;
    for (char c : word) upper_word += upper(c);
    // Up to five letters one edit is allowed, beyond that two; more would match short words to
    // almost anything.
    const int allowed = upper_word.size() <= 5 ? 1 : 2;
    std::string best;
    int best_distance = allowed + 1;
    for (uint8_t code : codes) {
        const char* candidate = word_of(code);
        if (!candidate || std::string_view(candidate).size() < 3) continue;
        const int d = distance(upper_word, candidate);
        // Distance 0 is the word itself and no misspelling. The strict comparison leaves a tie to
        // the code that comes first in codes.
        if (d > 0 && d < best_distance) {
            best_distance = d;
            best = candidate;
        }
    }
    return best;
}

// Looks at the innermost bracket pair, or the whole list without brackets, and reports the first
// item from the left that cannot stand where it does. The list must hold at least one item, since
// the last resort reads item 0.
TokenReason stuck_expression(const FaultNotes& notes, const ItemList& list, int next) {
    const Item* it = list.items;
    auto text = [&](int token) { return token_text(notes, token); };
    // The token after item p: the next item's, or the one that ended the expression.
    auto after = [&](int p) { return p + 1 < list.count ? int(it[p + 1].token) : next; };

    // The range the last pass worked on, as the pass finds it.
    int closing = 0;
    while (closing < list.count && !list.is_closing(closing)) ++closing;
    // Without a closing bracket the search starts at the list's end and finds the last one opened:
    // for (2+ the range is 2+, and the fault is a missing number after the plus, at next.
    int opening = closing - 1;
    while (opening >= 0 && !list.is_opening(opening)) --opening;
    if (closing < list.count && opening < 0) return {it[closing].token, text(it[closing].token) + " closes no ("};
    const int lo = opening + 1;
    const int hi = closing;
    if (opening >= 0 && lo == hi) return {after(opening), "expected a number after " + text(it[opening].token)};

    for (int p = lo; p < hi; ++p) {
        const Item& a = it[p];
        const Item* b = p + 1 < hi ? &it[p + 1] : nullptr;
        if (a.type == OperatorItem && a.code == kind::Dollar)
            return {a.token, "$ stands only after a letter, in a list (A$)"};
        if (a.type == ValueItem) {
            // Names the token just before b in the line, not a's own, which differs when the value
            // covers several tokens.
            if (b && b->type != OperatorItem) return {b->token, "expected an operator after " + text(b->token - 1)};
            continue;
        }
        if (a.type == OperatorItem && a.code != kind::Minus && p == lo)
            return {a.token, "expected a number before " + text(a.token)};
        // b stops at the range's end, so in (2+) the plus has no b, and after gives the closing
        // bracket as the place to point at.
        if (!b || !may_start_value(*b)) return {after(p), "expected a number after " + text(a.token)};
    }
    if (opening >= 0 && closing == list.count)
        return {next, std::string("expected ") + closer_of(list, opening) + " after " + text(next - 1)};
    // Nothing between the brackets was at fault, so the closing one is blamed: [2) gives "expected
    // ] after 2".
    if (opening >= 0)
        return {it[closing].token,
                std::string("expected ") + closer_of(list, opening) + " after " + text(it[closing].token - 1)};
    return {it[0].token, "this expression cannot be worked out"};
}

}  // namespace language

#include "language/lexer.h"

#include <array>
#include <charconv>
#include <iterator>
#include <cstring>


namespace language {

namespace {

constexpr uint8_t PiMark = 227;
constexpr uint8_t DegreeMark = 248;
constexpr uint8_t SquaredMark = 253;
constexpr uint8_t RootMark = 251;
constexpr uint8_t CapMark = 239;
constexpr uint8_t SquareMark = 254;
constexpr uint8_t LeftGuillemetMark = 174;
constexpr uint8_t RightGuillemetMark = 175;
constexpr int MaxWordLength = 12;
constexpr double LiteralLimit = 1e15;

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_alnum(uint8_t c) { return is_letter(c) || is_digit(c); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view word, const char* entry) {
    size_t n = std::strlen(entry);
    if (word.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (upper(word[i]) != entry[i]) return false;
    return true;
}

template <size_t N>
uint8_t look_up(const WordCode (&table)[N], std::string_view word) {
    for (const WordCode& entry : table)
        if (equal_ignoring_case(word, entry.word)) return entry.code;
    return 0;
}

// Every word the lexer knows (keywords, functions, RND, TIME, COUNT, INC;
// no word is in two of them), bucketed by first letter. A linear search of
// the tables with strlen per entry took most of the time of a typical line.
struct KnownWord {
    char word[MaxWordLength];
    uint8_t length = 0;
    uint8_t code = 0;
};
constexpr WordCode RunValueWords[] = {{"RND", kind::Rnd}, {"TIME", kind::Time}, {"COUNT", kind::Count}, {"INC", kind::Inc}};
constexpr size_t KnownWordCount = std::size(KeywordTable) + std::size(FunctionTable) + std::size(RunValueWords);

struct KnownWords {
    std::array<uint8_t, 27> bucket{};  // entries of letter L are bucket[L] .. bucket[L + 1] - 1
    std::array<KnownWord, KnownWordCount> words{};
};

constexpr KnownWords make_known_words() {
    KnownWords known;
    std::array<WordCode, KnownWordCount> all{};
    size_t n = 0;
    for (const WordCode& w : KeywordTable) all[n++] = w;
    for (const WordCode& w : FunctionTable) all[n++] = w;
    for (const WordCode& w : RunValueWords) all[n++] = w;
    std::array<uint8_t, 27> next{};
    for (const WordCode& w : all) ++known.bucket[size_t(w.word[0] - 'A' + 1)];
    for (size_t i = 1; i < 27; ++i) known.bucket[i] = uint8_t(known.bucket[i] + known.bucket[i - 1]);
    next = known.bucket;
    for (const WordCode& w : all) {
        KnownWord& k = known.words[next[size_t(w.word[0] - 'A')]++];
        while (w.word[k.length]) {
            k.word[k.length] = w.word[k.length];
            ++k.length;
        }
        k.code = w.code;
    }
    return known;
}
constexpr KnownWords Known = make_known_words();

// The code of a word of 2 to 12 letters and digits starting with a letter,
// or 0 for a name.
uint8_t known_word_code(const char* word, size_t length) {
    char upper_word[MaxWordLength];
    for (size_t i = 0; i < length; ++i) upper_word[i] = upper(word[i]);
    size_t letter = size_t(upper_word[0] - 'A');
    for (size_t e = Known.bucket[letter]; e < Known.bucket[letter + 1]; ++e) {
        const KnownWord& k = Known.words[e];
        if (k.length == length && std::memcmp(k.word, upper_word, length) == 0) return k.code;
    }
    return 0;
}

// Scans a numeric literal at line[pos] (a digit). Sets the token and returns
// the position after the characters it consumed.
size_t scan_number(const char* line, size_t pos, Token& token) {
    size_t start = pos;
    auto digits = [&] {
        size_t from = pos;
        while (is_digit(uint8_t(line[pos]))) ++pos;
        return pos > from;
    };
    bool last_part_has_digits = digits();
    if (line[pos] == '.') {
        ++pos;
        last_part_has_digits = digits();
    }
    bool negative_exponent = false;
    if ((line[pos] == 'E' || line[pos] == 'e') && last_part_has_digits) {
        ++pos;
        if (line[pos] == '-') {
            negative_exponent = true;
            ++pos;
        }
        last_part_has_digits = digits();
    }
    token.kind = kind::Error;
    if (!last_part_has_digits) return pos;
    // from_chars reads the literal straight from the line, so no scratch
    // buffer limits the number of digits.
    double value = 0;
    auto [end, status] = std::from_chars(line + start, line + pos, value);
    if (status == std::errc::result_out_of_range) {
        // Too small for a double is zero; too large is above the limit.
        if (!negative_exponent) return pos;
        value = 0;
    } else if (status != std::errc() || end != line + pos) {
        return pos;
    }
    float stored = float(value);
    if (double(stored) > LiteralLimit || double(stored) < -LiteralLimit) return pos;
    token.kind = kind::Number;
    token.set_number(stored);
    return pos;
}

// An upper bound on the tokens of a line, end token included: every
// character makes at most one token except ², which makes two.
size_t count_bound(const char* line) {
    size_t bound = 1;
    for (const char* p = line; *p; ++p) bound += (uint8_t(*p) == SquaredMark) ? 2 : 1;
    return bound;
}

}  // namespace

uint8_t keyword_code(std::string_view word) { return look_up(KeywordTable, word); }
uint8_t function_code(std::string_view word) { return look_up(FunctionTable, word); }

namespace {

// The one pass of both entries; spans, when given, receives where each
// token stands in the line.
TokenLine tokenize(char* line, std::vector<TokenSpan>* spans) {
    size_t bound = count_bound(line);
    std::unique_ptr<Token[], FreeDeleter> tokens(static_cast<Token*>(std::calloc(bound, sizeof(Token))));
    if (!tokens) return {};  // the run that wanted the line reports it

    size_t n = 0;  // index of the token being made
    size_t pos = 0;
    if (spans) spans->assign(bound, TokenSpan{});
    // The token just made stands from `from` to pos.
    auto made = [&](size_t from) {
        if (spans) (*spans)[n] = {int(from), int(pos)};
        ++n;
    };
    auto previous_kind = [&]() -> int { return n > 0 ? tokens[n - 1].kind : -1; };
    while (line[pos] != '\0') {
        uint8_t c = uint8_t(line[pos]);
        Token& t = tokens[n];
        if (c == ' ') {
            ++t.blanks;
            ++pos;
            continue;
        }
        const size_t from = pos;
        if (is_digit(c)) {
            pos = scan_number(line, pos, t);
            made(from);
            continue;
        }
        if (is_letter(c)) {
            if (!is_alnum(uint8_t(line[pos + 1]))) {
                line[pos] = upper(line[pos]);
                t.kind = uint8_t(line[pos]);
                ++pos;
                made(from);
                continue;
            }
            size_t start = pos;
            while (pos - start < MaxWordLength && is_alnum(uint8_t(line[pos]))) ++pos;
            uint8_t code = known_word_code(line + start, pos - start);
            if (code) {
                t.kind = code;
            } else {
                int before = previous_kind();
                t.kind = (before == kind::Call || before == kind::Label) ? kind::LabelName : kind::Name;
                t.value = uint32_t(start);
            }
            made(from);
            continue;
        }
        ++pos;
        switch (c) {
        case '^': t.kind = kind::Power; break;
        case '/':
            if (line[pos] == '/') {
                ++pos;
                t.kind = kind::EndOfLine;
            } else {
                t.kind = kind::Divide;
            }
            break;
        case '(': case ')': case '*': case '+': case '-': case '[': case ']': case '$':
            t.kind = c;
            break;
        case '<':
            if (line[pos] == '=') { t.kind = kind::LessEqual; ++pos; }
            else if (line[pos] == '>') { t.kind = kind::NotEqual; ++pos; }
            else t.kind = kind::Less;
            break;
        case '>':
            if (line[pos] == '=') { t.kind = kind::GreaterEqual; ++pos; }
            else t.kind = kind::Greater;
            break;
        case '=': t.kind = kind::Equal; break;
        case ':': t.kind = kind::Colon; break;
        case ',': t.kind = kind::Comma; break;
        case '"': {
            size_t start = pos;
            while (line[pos] != '\0' && line[pos] != '"') {
                line[pos] = upper(line[pos]);
                ++pos;
            }
            if (line[pos] == '\0') {
                t.kind = kind::Error;  // unterminated: the line ends here
                break;
            }
            ++pos;
            t.kind = kind::String;
            t.value = uint32_t(start);
            break;
        }
        case PiMark:
            if (previous_kind() == kind::Number) {
                Token& before = tokens[n - 1];
                before.set_number(float(double(before.number()) * Pi));
                if (spans) (*spans)[n - 1].end = int(pos);
                continue;
            }
            t.kind = kind::Number;
            t.set_number(float(Pi));
            break;
        case DegreeMark:
            if (previous_kind() == kind::Number) {
                Token& before = tokens[n - 1];
                before.set_number(float(double(before.number()) * RadiansPerDegree));
                if (spans) (*spans)[n - 1].end = int(pos);
                continue;
            }
            t.kind = kind::Error;
            break;
        case SquaredMark:
            t.kind = kind::Power;
            made(from);
            tokens[n].kind = kind::Number;
            tokens[n].set_number(2.0f);
            break;
        case RootMark: t.kind = kind::Sqrt; break;
        case LeftGuillemetMark: t.kind = kind::LeftGuillemet; break;
        case RightGuillemetMark: t.kind = kind::RightGuillemet; break;
        case CapMark: t.kind = kind::Cap; break;
        case SquareMark: t.kind = kind::Square; break;
        case 16: t.kind = kind::RightArrow; break;
        case 17: t.kind = kind::LeftArrow; break;
        case 30: t.kind = kind::UpArrow; break;
        case 31: t.kind = kind::DownArrow; break;
        default: t.kind = kind::Error; break;
        }
        made(from);
    }
    // tokens[n] is the end token, still zero apart from the blanks that
    // stand before it.
    made(pos);
    if (n < bound) {
        // Shrinking never fails in practice; if it does the larger block is kept.
        if (void* smaller = std::realloc(tokens.get(), n * sizeof(Token))) {
            (void)tokens.release();
            tokens.reset(static_cast<Token*>(smaller));
        }
    }
    if (spans) spans->resize(n);
    return TokenLine(std::move(tokens), int(n), line);
}

}  // namespace

TokenLine tokenize_line(char* line) { return tokenize(line, nullptr); }

TokenLine tokenize_line(char* line, std::vector<TokenSpan>& spans) { return tokenize(line, &spans); }

}  // namespace language

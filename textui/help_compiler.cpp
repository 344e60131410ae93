#include "textui/help_compiler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/cp437.h"

namespace textui::help {

namespace {

constexpr uint8_t Blank = ' ';
// The bytes that begin or carry a mark: a word reference or a run count
// never takes one of them, so a mark is only ever found where it was written.
constexpr uint8_t MarkBytes[] = {0xB1, 0xB3, 0xB4, 0xC3, 0xC6};
// A run of this many equal blanks or rules is worth its two bytes.
constexpr size_t ShortestRun = 3;
// A word reference takes three bytes, so only longer words save any.
constexpr size_t ShortestWord = 4;
// Far more than any source whose lines fit the 64000 bytes of the coded
// text; only a source that is no guide's is refused for its size.
constexpr size_t SourceBytes = size_t(16) << 20;
// A byte order mark, which some editors put before a UTF-8 text.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool is_mark_byte(uint8_t b) { return std::find(std::begin(MarkBytes), std::end(MarkBytes), b) != std::end(MarkBytes); }

bool is_run_char(uint8_t c) { return c == Blank || c == SingleRuleChar || c == DoubleRuleChar; }

uint8_t run_code(uint8_t c) { return c == Blank ? Blanks : c == SingleRuleChar ? SingleRule : DoubleRule; }

std::string trimmed(const std::string& line) {
    size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}

// One unit of a line: a run of equal blanks or rules, a word that may come
// from the lexicon (with the one blank after it), or a single character.
struct Unit {
    enum Kind { Run, Candidate, Character } kind;
    std::string text;
};

size_t run_length(const std::string& line, size_t i) {
    size_t j = i;
    while (j < line.size() && line[j] == line[i]) ++j;
    return j - i;
}

std::vector<Unit> units_of(const std::string& line) {
    std::vector<Unit> units;
    size_t i = 0;
    while (i < line.size()) {
        const uint8_t c = uint8_t(line[i]);
        if (is_run_char(c)) {
            const size_t n = run_length(line, i);
            if (n >= ShortestRun) {
                units.push_back({Unit::Run, line.substr(i, n)});
            } else {
                for (size_t k = 0; k < n; ++k) units.push_back({Unit::Character, line.substr(i + k, 1)});
            }
            i += n;
            continue;
        }
        size_t j = i;
        while (j < line.size() && !is_run_char(uint8_t(line[j]))) ++j;
        // The blank after a word goes with it, unless it starts a run.
        if (j < line.size() && line[j] == ' ' && run_length(line, j) < ShortestRun) ++j;
        std::string word = line.substr(i, j - i);
        const bool marked = std::any_of(word.begin(), word.end(), [](char ch) { return is_mark_byte(uint8_t(ch)); });
        if (word.size() >= ShortestWord && word.size() <= size_t(WordLength) && !marked) {
            units.push_back({Unit::Candidate, word});
        } else {
            for (char ch : word) units.push_back({Unit::Character, std::string(1, ch)});
        }
        i = j;
    }
    return units;
}

// The words whose references save the most bytes, best first.
std::vector<std::string> choose_lexicon(const std::vector<std::vector<Unit>>& lines) {
    std::map<std::string, size_t> uses;
    for (const auto& units : lines)
        for (const Unit& u : units)
            if (u.kind == Unit::Candidate) ++uses[u.text];
    std::vector<std::pair<size_t, std::string>> ranked;
    for (const auto& [word, count] : uses) ranked.push_back({count * (word.size() - 3), word});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (ranked.size() > size_t(LexiconWords)) ranked.resize(size_t(LexiconWords));
    std::vector<std::string> lexicon;
    for (const auto& r : ranked) lexicon.push_back(r.second);
    return lexicon;
}

// The free bits of a reference (bits 0, 1, 14 and 15) chosen so that
// neither byte is a line end, the end mark or a byte of a mark.
void append_reference(std::vector<uint8_t>& out, unsigned k) {
    const unsigned value = k << 2;
    uint8_t lo = uint8_t(value & 0xFF), hi = uint8_t(value >> 8);
    for (uint8_t low_bits : {uint8_t(2), uint8_t(3)})
        if (!is_mark_byte(uint8_t(lo | low_bits))) {
            lo |= low_bits;
            break;
        }
    for (uint8_t high_bits : {uint8_t(0x40), uint8_t(0x80), uint8_t(0xC0)})
        if (!is_mark_byte(uint8_t(hi | high_bits))) {
            hi |= high_bits;
            break;
        }
    out.insert(out.end(), {Word, lo, hi});
}

struct Located {
    const HelpSource* source;
    int line_no;  // from 1
    std::string text;
};

std::string where(const Located& l) { return l.source->path + ":" + std::to_string(l.line_no) + ": "; }

size_t count_of(const std::string& text, const std::string& mark) {
    size_t n = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
    return n;
}

// The marks of the sources: each section's mark once, in its own file and
// before its subsections, each subsection once; the index mark in the first
// file. Returns the first fault, or "".
std::string check_marks(const std::vector<HelpSource>& sources, const std::vector<Located>& lines) {
    if (sources.empty() || sources.front().letter != 0) return "the help text must begin with the index";
    std::map<char, const HelpSource*> sections;
    for (const HelpSource& s : sources) {
        if (&s != &sources.front() && (s.letter < 'A' || s.letter > 'Z'))
            return s.path + ": a section needs a letter A to Z";
        if (s.letter && !sections.emplace(s.letter, &s).second)
            return s.path + ": section " + std::string(1, s.letter) + " comes twice";
    }
    std::map<std::string, int> seen;
    bool index_found = false;
    for (const Located& l : lines) {
        if (l.source == &sources.front() && l.text.find(index_mark()) != std::string::npos) index_found = true;
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const std::string section = section_mark(letter);
            const size_t n = count_of(l.text, section);
            if (n > 0 && l.source->letter != letter)
                return where(l) + "the mark of section " + std::string(1, letter) + " belongs in its own file";
            if (n > 0 && (seen[section] += int(n)) > 1)
                return where(l) + "the mark of section " + std::string(1, letter) + " comes twice";
            for (char digit = '0'; digit <= '9'; ++digit) {
                const std::string sub = subsection_mark(letter, digit);
                const size_t m = count_of(l.text, sub);
                if (m == 0) continue;
                const std::string name = std::string(1, letter) + digit;
                if (l.source->letter != letter) return where(l) + "subsection " + name + " belongs in section " + letter;
                if (seen[section] == 0) return where(l) + "subsection " + name + " comes before its section's mark";
                if ((seen[sub] += int(m)) > 1) return where(l) + "subsection " + name + " comes twice";
            }
        }
    }
    if (!index_found) return sources.front().path + ": the index mark (four \"\xB1\") is missing";
    for (const auto& [letter, source] : sections)
        if (seen[section_mark(letter)] == 0) return source->path + ": the mark of section " + std::string(1, letter) + " is missing";
    return "";
}

}  // namespace

CompiledHelp compile_help(const std::vector<HelpSource>& sources) {
    CompiledHelp result;
    std::vector<Located> lines;
    for (const HelpSource& s : sources)
        for (size_t i = 0; i < s.lines.size(); ++i) lines.push_back({&s, int(i) + 1, trimmed(s.lines[i])});
    if (lines.empty()) {
        result.error = "the help text is empty";
        return result;
    }
    for (const Located& l : lines) {
        for (char ch : l.text)
            if (uint8_t(ch) < 9) {  // the codes of line ends, runs and words
                result.error = where(l) + "character code " + std::to_string(uint8_t(ch)) + " cannot stand in a help line";
                return result;
            }
        if (l.text.size() > size_t(LineCells)) {
            result.error = where(l) + "the line is " + std::to_string(l.text.size()) +
                           " characters wide; the help page shows " + std::to_string(LineCells);
            return result;
        }
    }
    if (std::string fault = check_marks(sources, lines); !fault.empty()) {
        result.error = fault;
        return result;
    }

    std::vector<std::vector<Unit>> units;
    for (const Located& l : lines) units.push_back(units_of(l.text));
    std::vector<std::string> lexicon = choose_lexicon(units);
    std::map<std::string, unsigned> number;
    for (size_t k = 0; k < lexicon.size(); ++k) number[lexicon[k]] = unsigned(k);

    std::vector<uint8_t> text;
    std::vector<size_t> line_starts;
    for (size_t i = 0; i < units.size(); ++i) {
        line_starts.push_back(text.size());
        for (const Unit& u : units[i]) {
            if (u.kind == Unit::Run) {
                text.push_back(run_code(uint8_t(u.text[0])));
                text.push_back(uint8_t(u.text.size()));
            } else if (auto w = number.find(u.text); u.kind == Unit::Candidate && w != number.end()) {
                append_reference(text, w->second);
            } else {
                text.insert(text.end(), u.text.begin(), u.text.end());
            }
        }
        text.push_back(i + 1 == units.size() ? TextEnd : LineEnd);
    }
    if (text.size() > size_t(TextBytes)) {
        result.error = "the help text takes " + std::to_string(text.size()) + " bytes coded; volibex.hlp holds at most " +
                       std::to_string(TextBytes) + " (shorten the guide by " +
                       std::to_string(text.size() - size_t(TextBytes)) + " bytes)";
        return result;
    }
    // Every mark must be found first where it was written: on its own line.
    std::vector<std::string> marks = {index_mark()};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        marks.push_back(section_mark(letter));
        for (char digit = '0'; digit <= '9'; ++digit) marks.push_back(subsection_mark(letter, digit));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t end = i + 1 < line_starts.size() ? line_starts[i + 1] : text.size();
        for (const std::string& mark : marks) {
            if (lines[i].text.find(mark) == std::string::npos) continue;
            const std::vector<uint8_t> bytes(mark.begin(), mark.end());
            const size_t pos = size_t(std::search(text.begin(), text.end(), bytes.begin(), bytes.end()) - text.begin());
            if (pos < line_starts[i] || pos >= end) {
                result.error = where(lines[i]) + "the coded text holds this line's mark earlier by accident";
                return result;
            }
        }
    }
    result.files.lexicon = std::move(lexicon);
    result.files.text = std::move(text);
    return result;
}

std::string decode_help_source(std::string_view bytes, HelpSource& source) {
    source.lines.clear();
    if (bytes.starts_with(ByteOrderMark)) bytes.remove_prefix(ByteOrderMark.size());
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string place = source.path + ":" + std::to_string(source.lines.size() + 1) + ":";
        if (const auto fault = platform::find_utf8_fault(line)) {
            const size_t column = platform::decode_utf8(line.substr(0, fault->offset)).size() + 1;
            return place + std::to_string(column) + ": not UTF-8: " + fault->what;
        }
        std::string coded;
        for (const char32_t ch : platform::decode_utf8(line)) {
            const int code = platform::unicode_to_cp437(ch);
            if (code <= 0)
                return place + std::to_string(coded.size() + 1) + ": the character " + platform::code_point_name(ch) +
                       " has no code page 437 code";
            coded += char(code);
        }
        source.lines.push_back(std::move(coded));
    }
    return "";
}

std::string read_help_sources(const std::string& directory, std::vector<HelpSource>& sources) {
    namespace fs = std::filesystem;
    std::error_code ec, entry_ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(directory, ec))
        if (e.is_regular_file(entry_ec) && e.path().extension() == ".txt") files.push_back(e.path());
    if (ec) return directory + ": cannot read the help sources";
    std::vector<HelpSource> read;
    for (const fs::path& file : files) {
        HelpSource source;
        source.path = file.string();
        const std::string name = file.stem().string();
        if (name != "index") {
            if (name.size() < 2 || !std::isalpha(uint8_t(name[0])) || name[1] != '_')
                return source.path + ": a section file is named by its letter, as in a_start.txt";
            source.letter = char(std::toupper(uint8_t(name[0])));
        }
        const auto bytes = read_help_file(source.path, SourceBytes);
        if (!bytes) return source.path + ": cannot read";
        const std::string fault =
            decode_help_source(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), source);
        if (!fault.empty()) return fault;
        read.push_back(std::move(source));
    }
    std::sort(read.begin(), read.end(), [](const HelpSource& a, const HelpSource& b) { return a.letter < b.letter; });
    sources = std::move(read);
    return "";
}

}  // namespace textui::help

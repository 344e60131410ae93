#include "textui/help_format.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <iterator>

#include "platform/host_files.h"

namespace textui::help {

std::string index_mark() { return std::string(4, '\xB1'); }

std::string section_mark(char letter) { return std::string{'\xB3', letter, '\xC6'}; }

std::string subsection_mark(char letter, char digit) { return std::string{'\xB3', letter, '\xC3', '\xB4', digit}; }

std::optional<std::vector<uint8_t>> read_help_file(const std::string& path, size_t limit) {
    const platform::File file = platform::open_for_reading(path);
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file.get())) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > limit) return std::nullopt;
    }
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}

std::optional<HelpFiles> load_help_files(const std::string& lexicon_path, const std::string& text_path) {
    auto words = read_help_file(lexicon_path, size_t(LexiconWords) * (WordLength + 1));
    auto text = read_help_file(text_path, TextBytes);
    if (!words || !text) return std::nullopt;
    return parse_help_files(*words, std::move(*text));
}

std::optional<HelpFiles> parse_help_files(const std::vector<uint8_t>& words, std::vector<uint8_t> text) {
    if (words.size() > size_t(LexiconWords) * (WordLength + 1) || text.size() > size_t(TextBytes)) return std::nullopt;
    HelpFiles help;
    std::string word;
    for (uint8_t b : words) {
        if (b != 0) {
            if (word.size() == WordLength) return std::nullopt;
            word += char(b);
            continue;
        }
        if (int(help.lexicon.size()) == LexiconWords) return std::nullopt;
        help.lexicon.push_back(word);
        word.clear();
    }
    // A last word without its NUL still counts, as it would fill its slot.
    if (!word.empty()) {
        if (int(help.lexicon.size()) == LexiconWords) return std::nullopt;
        help.lexicon.push_back(word);
    }
    if (std::find(text.begin(), text.end(), TextEnd) == text.end()) return std::nullopt;
    help.text = std::move(text);
    return help;
}

std::string decode_line(const HelpFiles& help, size_t pos, size_t* next) {
    const std::vector<uint8_t>& t = help.text;
    std::string line;
    size_t i = pos;
    // The end mark is in the text (load_help_files sees to it), so every
    // line ends inside it; the bounds checks keep a coded unit cut by the
    // end of the text from reading past it.
    while (i < t.size() && t[i] > 4) {
        const uint8_t b = t[i];
        if ((b == Blanks || b == SingleRule || b == DoubleRule) && i + 1 < t.size()) {
            const char c = b == Blanks ? ' ' : b == SingleRule ? char(SingleRuleChar) : char(DoubleRuleChar);
            line.append(t[i + 1], c);
            i += 2;
        } else if (b == Word && i + 2 < t.size()) {
            const unsigned k = ((t[i + 1] + 256u * t[i + 2]) >> 2) & 0xFFF;
            if (k < help.lexicon.size()) line += help.lexicon[k];
            i += 3;
        } else if (b >= 9) {
            line += char(b);
            ++i;
        } else {
            break;  // a unit cut short by the end of the text
        }
    }
    if (next) *next = std::min(i, t.size());
    return line;
}

std::optional<size_t> find_mark(const std::vector<uint8_t>& text, std::string_view mark, size_t from) {
    for (size_t m = from; m < text.size() && text[m] != TextEnd; ++m) {
        if (m + mark.size() > text.size() || std::memcmp(&text[m], mark.data(), mark.size()) != 0) continue;
        if (m < 2) return 0;
        for (size_t q = m - 2 + 1; q-- > 0;)
            if (text[q] == LineEnd) return q;
        return 0;
    }
    return std::nullopt;
}

std::vector<std::string> decode_text(const HelpFiles& help) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t end = 0;
        lines.push_back(decode_line(help, pos, &end));
        if (end >= help.text.size() || help.text[end] == TextEnd) break;
        pos = end + 1;
    }
    return lines;
}

std::vector<HelpHeading> help_outline(const std::vector<std::string>& lines) {
    std::vector<HelpHeading> headings;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        for (size_t at = line.find('\xB3'); at != std::string::npos; at = line.find('\xB3', at + 1)) {
            if (at + 2 >= line.size() || line[at + 1] < 'A' || line[at + 1] > 'Z') continue;
            HelpHeading h;
            h.letter = line[at + 1];
            size_t rest = 0;
            if (line.compare(at, 3, section_mark(h.letter)) == 0) {
                rest = at + 3;
            } else if (at + 4 < line.size() && line.compare(at, 5, subsection_mark(h.letter, line[at + 4])) == 0 &&
                       line[at + 4] >= '0' && line[at + 4] <= '9') {
                h.digit = line[at + 4];
                rest = at + 5;
            } else {
                continue;
            }
            // A mark in the first column shows the line above it too (the
            // top of its box), as find_mark places the page.
            h.first_line = at == 0 && i > 0 ? i - 1 : i;
            std::string title;
            for (char c : line.substr(rest))
                if (uint8_t(c) != SingleRuleChar && uint8_t(c) != DoubleRuleChar) title += c;
            const size_t a = title.find_first_not_of(' '), b = title.find_last_not_of(' ');
            h.title = a == std::string::npos ? "" : title.substr(a, b - a + 1);
            headings.push_back(h);
            break;
        }
    }
    for (size_t k = 0; k < headings.size(); ++k) {
        headings[k].end_line = lines.size();
        for (size_t n = k + 1; n < headings.size(); ++n)
            if (headings[k].digit != 0 || headings[n].digit == 0) {
                headings[k].end_line = headings[n].first_line;
                break;
            }
    }
    return headings;
}

std::vector<uint8_t> lexicon_bytes(const std::vector<std::string>& lexicon) {
    std::vector<uint8_t> bytes;
    for (const std::string& w : lexicon) {
        bytes.insert(bytes.end(), w.begin(), w.end());
        bytes.push_back(0);
    }
    return bytes;
}

}  // namespace textui::help

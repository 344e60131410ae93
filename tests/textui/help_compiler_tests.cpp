#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "textui/help_compiler.h"
#include "tests/support/workspace.h"

namespace {

namespace help = textui::help;
using help::HelpSource;

std::string trimmed(const std::string& line) {
    const size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}

std::vector<HelpSource> guide_sources() {
    std::vector<HelpSource> sources;
    const std::string error = help::read_help_sources(std::string(VOLIBEX_SOURCE_DIR) + "/data/help", sources);
    EXPECT_EQ(error, "");
    return sources;
}

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small text: the index and section A with subsection 1.
std::vector<HelpSource> small_sources() {
    return {{"index.txt", 0, {help::index_mark() + " INDEX", "  A  Section A"}},
            {"a_one.txt", 'A', {"\xDA\xC4\xBF", help::section_mark('A') + "\xCD\xCD\xCD One", "\xC0\xC4\xD9",
                                " " + help::subsection_mark('A', '1') + " First"}}};
}

TEST(help_compiler, the_guide_decodes_back_to_its_sources_and_is_what_the_build_ships) {
    const std::vector<HelpSource> sources = guide_sources();
    ASSERT_FALSE(sources.empty());
    const help::CompiledHelp compiled = help::compile_help(sources);
    ASSERT_EQ(compiled.error, "");
    std::vector<std::string> expected;
    for (const HelpSource& s : sources)
        for (const std::string& line : s.lines) expected.push_back(trimmed(line));
    EXPECT_EQ(help::decode_text(compiled.files), expected);

    const std::string share = VOLIBEX_SHARE_DIR;
    EXPECT_EQ(bytes_of(share + "/volibex.hlp"), compiled.files.text);
    EXPECT_EQ(bytes_of(share + "/volibex.lex"), help::lexicon_bytes(compiled.files.lexicon));
    const auto loaded = help::load_help_files(share + "/volibex.lex", share + "/volibex.hlp");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(help::decode_text(*loaded), expected);
}

// The guide with the line ends of another system (CR LF; a last line ended
// by a CR alone) and a byte order mark compiles to the same files.
TEST(help_compiler, sources_with_cr_lf_line_ends_compile_as_the_guide_does) {
    test_support::ScratchDirectory scratch("help_crlf");
    const std::filesystem::path source = std::string(VOLIBEX_SOURCE_DIR) + "/data/help";
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
        if (entry.path().extension() != ".txt") continue;
        std::string text = test_support::read_file(entry.path()), crlf = "\xEF\xBB\xBF";
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        crlf.pop_back();  // the last line ends in a CR alone
        std::ofstream(scratch.path() / entry.path().filename(), std::ios::binary) << crlf;
    }
    std::vector<HelpSource> sources;
    ASSERT_EQ(help::read_help_sources(scratch.path().string(), sources), "");
    const help::CompiledHelp compiled = help::compile_help(sources), guide = help::compile_help(guide_sources());
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.files.text, guide.files.text);
    EXPECT_EQ(compiled.files.lexicon, guide.files.lexicon);
}

TEST(help_compiler, a_source_is_read_as_utf8_lines_or_refused_at_its_line_and_column) {
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;  // code page 437
        const char* error;
    };
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}, ""},
        {"a\r\nb\r\n", {"a", "b"}, ""},
        {"a\r\nb\r", {"a", "b"}, ""},
        {"a\n\nb", {"a", "", "b"}, ""},
        {"\xEF\xBB\xBF\xE2\x94\x82" "A\xE2\x95\x9E", {"\xB3" "A\xC6"}, ""},
        {"ok\ncaf\xE9 au lait\n", {}, "a.txt:2:4: not UTF-8: a sequence cut short"},
        {"\xC3\xA9\xC0\xAF\n", {}, "a.txt:1:2: not UTF-8: an overlong form"},
        {"a\rb\n", {}, "a.txt:1:2: the character U+000D has no code page 437 code"},
        {"x\n\xE2\x82\xAC\n", {}, "a.txt:2:1: the character U+20AC has no code page 437 code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        HelpSource source{"a.txt", 'A', {}};
        EXPECT_EQ(help::decode_help_source(c.bytes, source), c.error);
        if (*c.error == '\0') {
            EXPECT_EQ(source.lines, c.lines);
        }
    }
}

// Paging and the mark search see every byte 0 as a line end and every byte
// 1 as the end, so no coded unit may hold one, nor a byte of a mark; the
// lexicon's whole range of word numbers is covered.
TEST(help_compiler, word_references_never_hold_a_line_end_the_end_mark_or_a_mark_byte) {
    HelpSource index{"index.txt", 0, {help::index_mark()}};
    for (int k = 0; k < help::LexiconWords; ++k) {
        std::string word = "w";
        for (int n = k; n > 0 || word.size() < 4; n /= 26) word += char('a' + n % 26);
        index.lines.push_back(word);  // each once, so each earns a slot
    }
    const help::CompiledHelp compiled = help::compile_help({index});
    ASSERT_EQ(compiled.error, "");
    ASSERT_EQ(compiled.files.lexicon.size(), size_t(help::LexiconWords));
    const std::set<uint8_t> forbidden = {0, 1, 0xB1, 0xB3, 0xB4, 0xC3, 0xC6};
    const std::vector<uint8_t>& t = compiled.files.text;
    std::set<unsigned> numbers;
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (t[i] != help::Word) continue;
        EXPECT_EQ(forbidden.count(t[i + 1]) + forbidden.count(t[i + 2]), 0u) << "at " << i;
        numbers.insert(((t[i + 1] + 256u * t[i + 2]) >> 2) & 0xFFF);
        i += 2;
    }
    EXPECT_EQ(numbers.size(), size_t(help::LexiconWords));
    EXPECT_EQ(std::count(t.begin(), t.end(), help::TextEnd), 1);
    EXPECT_EQ(t.back(), help::TextEnd);
    for (const std::string& w : compiled.files.lexicon) EXPECT_LE(w.size(), size_t(help::WordLength));
}

TEST(help_compiler, sources_that_break_the_format_fail_with_the_place_and_the_limit) {
    struct Case {
        const char* what;
        std::function<void(std::vector<HelpSource>&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"too wide", [](auto& s) { s[1].lines.push_back(std::string(75, 'x')); },
         "a_one.txt:5: the line is 75 characters wide; the help page shows 74"},
        {"a control character", [](auto& s) { s[1].lines[3] += '\x08'; },
         "a_one.txt:4: character code 8 cannot stand in a help line"},
        {"section mark missing", [](auto& s) { s[1].lines.resize(1); }, "a_one.txt: the mark of section A is missing"},
        {"section mark twice", [](auto& s) { s[1].lines.push_back(help::section_mark('A')); },
         "a_one.txt:5: the mark of section A comes twice"},
        {"another section's mark", [](auto& s) { s[1].lines.push_back(help::section_mark('B')); },
         "a_one.txt:5: the mark of section B belongs in its own file"},
        {"subsection before its section", [](auto& s) { s[1].lines.insert(s[1].lines.begin(), help::subsection_mark('A', '2')); },
         "a_one.txt:1: subsection A2 comes before its section's mark"},
        {"subsection twice", [](auto& s) { s[1].lines.push_back(help::subsection_mark('A', '1')); },
         "a_one.txt:5: subsection A1 comes twice"},
        {"no index mark", [](auto& s) { s[0].lines[0] = "INDEX"; }, "index.txt: the index mark (four \"\xB1\") is missing"},
        {"two sections of a letter", [](auto& s) { s.push_back(s[1]); }, "a_one.txt: section A comes twice"},
        {"too long", [](auto& s) { s[1].lines.insert(s[1].lines.end(), 1000, std::string(70, 'x')); },
         "the help text takes 71048 bytes coded; volibex.hlp holds at most 64000 (shorten the guide by 7048 bytes)"},
    };
    ASSERT_EQ(help::compile_help(small_sources()).error, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HelpSource> sources = small_sources();
        c.change(sources);
        EXPECT_EQ(help::compile_help(sources).error, c.message);
    }
}

TEST(help_compiler, a_mark_in_the_first_column_shows_the_line_above_it_too) {
    const help::CompiledHelp compiled = help::compile_help(small_sources());
    ASSERT_EQ(compiled.error, "");
    const help::HelpFiles& files = compiled.files;
    const auto section = help::find_mark(files.text, help::section_mark('A'), 0);
    const auto sub = help::find_mark(files.text, help::subsection_mark('A', '1'), 0);
    const auto missing = help::find_mark(files.text, help::section_mark('Q'), 0);
    ASSERT_TRUE(section && sub);
    EXPECT_FALSE(missing);
    EXPECT_EQ(files.text[*section], help::LineEnd);
    EXPECT_EQ(help::decode_line(files, *section + 1), "\xDA\xC4\xBF");  // the box's top
    EXPECT_EQ(help::decode_line(files, *sub + 1), " " + help::subsection_mark('A', '1') + " First");
    EXPECT_EQ(help::find_mark(files.text, help::index_mark(), 0), 0u);

    const std::vector<help::HelpHeading> outline = help::help_outline(help::decode_text(files));
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[0].title, "One");
    EXPECT_EQ(outline[0].first_line, 2u);
    EXPECT_EQ(outline[0].end_line, 6u);
    EXPECT_EQ(outline[1].digit, '1');
    EXPECT_EQ(outline[1].first_line, 5u);
}

TEST(help_compiler, files_outside_the_format_are_not_loaded) {
    test_support::ScratchDirectory scratch("help_files");
    const std::string lex = (scratch.path() / "volibex.lex").string(), hlp = (scratch.path() / "volibex.hlp").string();
    const auto words = [](int n) {
        std::string bytes;
        for (int k = 0; k < n; ++k) bytes += std::string("a\0", 2);
        return bytes;
    };
    const auto write = [](const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
    struct Case {
        const char* what;
        std::string lexicon, text;
        bool loads;
    };
    const Case cases[] = {
        {"plain", std::string("word\0", 5), std::string("a\0b\1", 4), true},
        {"a word of 15", std::string(15, 'w') + '\0', std::string("\1", 1), true},
        {"a word of 16", std::string(16, 'w') + '\0', std::string("\1", 1), false},
        {"3500 words", words(3500), std::string("\1", 1), true},
        {"3501 words", words(3501), std::string("\1", 1), false},
        {"no end mark", "", std::string("a\0b", 3), false},
        {"64000 bytes", "", std::string(63999, 'a') + '\1', true},
        {"64001 bytes", "", std::string(64000, 'a') + '\1', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(lex, c.lexicon);
        write(hlp, c.text);
        EXPECT_EQ(help::load_help_files(lex, hlp).has_value(), c.loads);
    }
    std::filesystem::remove(lex);
    EXPECT_FALSE(help::load_help_files(lex, hlp));
}

// A reference to a word the lexicon lacks, and a unit cut by the end of the
// text, decode to nothing rather than past the buffer.
TEST(help_compiler, references_past_the_lexicon_and_cut_units_show_nothing) {
    help::HelpFiles files{{"alpha"}, {'a', help::Word, 0x02, 0x40, 0, help::Word, 0x06, 0x40, 'b', 0, help::Blanks}};
    size_t next = 0;
    EXPECT_EQ(help::decode_line(files, 0, &next), "aalpha");  // word 0
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(help::decode_line(files, 5, &next), "b");  // word 1 is missing
    EXPECT_EQ(help::decode_line(files, 10, &next), "");
    EXPECT_EQ(next, 10u);
}

}  // namespace

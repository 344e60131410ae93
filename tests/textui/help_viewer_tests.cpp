// The help viewer in the whole program, by key script, over a small help
// text the test compiles into the workspace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/shell/program_run.h"
#include "textui/help_compiler.h"

namespace {

namespace help = textui::help;
using program_test::Screen;
using program_test::Session;
using program_test::Workspace;

constexpr int ALines = 60;

// The index (2 lines), section A (a box, ALines numbered lines, subsection
// A1 with one line) and section B (a box, a line, subsections B1 and B2 of
// two lines each): 75 lines, the last one "B2 end".
std::vector<help::HelpSource> fixture() {
    help::HelpSource index{"index.txt", 0, {help::index_mark() + " INDEX", "A and B"}};
    help::HelpSource a{"a.txt", 'A', {"\xDA\xC4\xBF", help::section_mark('A') + " Section A", "\xC0\xC4\xD9"}};
    for (int i = 1; i <= ALines; ++i) a.lines.push_back("A line " + std::to_string(i));
    a.lines.push_back("  " + help::subsection_mark('A', '1') + " A one");
    a.lines.push_back("A1 text");
    help::HelpSource b{"b.txt", 'B', {"\xDA\xC4\xBF", help::section_mark('B') + " Section B", "\xC0\xC4\xD9", "B text"}};
    for (char d : {'1', '2'}) {
        b.lines.push_back("  " + help::subsection_mark('B', d) + " B part " + d);
        b.lines.push_back(std::string("B") + d + " end");
    }
    return {index, a, b};
}

class help_viewer : public ::testing::Test {
protected:
    void SetUp() override {
        const help::CompiledHelp compiled = help::compile_help(fixture());
        ASSERT_EQ(compiled.error, "");
        write("volibex.lex", help::lexicon_bytes(compiled.files.lexicon));
        write("volibex.hlp", compiled.files.text);
    }
    void write(const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(ws_.dir() / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Row n (0..36) of the help page of that level, without trailing blanks.
    static std::string row(const Screen& s, int n, int level = 1) {
        std::string text = s.at(level + 2, level + 6 + n, 74);
        return text.erase(text.find_last_not_of(' ') + 1);
    }
    Workspace ws_;
};

TEST_F(help_viewer, opens_on_the_index_in_a_titled_page_with_its_legend) {
    Session r = ws_.run("<F1>");
    ASSERT_EQ(r.exit_code, 100);
    const Screen& s = r.screen;
    EXPECT_EQ(s.at(11, 6, 16), "Help information");
    EXPECT_EQ(s.attribute(11, 6), 0x7F);
    EXPECT_EQ(row(s, 0), help::index_mark() + " INDEX");
    EXPECT_EQ(s.attribute(3, 7), 0x7A);
    EXPECT_EQ(s.attribute(76, 42), 0x7A);
    EXPECT_EQ(row(s, 36), "A line 32");
    EXPECT_NE(s.at(1, 50, 80).find("PgUp PgDn <Home>-Index <Letter>-Section <Number>-Subsection <Esc>-Exit"),
              std::string::npos);
    EXPECT_EQ(s.at(1, 48, 80), std::string(80, ' '));
}

TEST_F(help_viewer, pages_by_lines_and_pages_and_stops_at_the_end_of_the_text) {
    struct Case {
        const char* keys;
        const char* first_row;
    };
    const Case cases[] = {
        {"<Down>", "A and B"},
        {"<Down> <Down> <Up>", "A and B"},
        {"<Up>", "\xB1\xB1\xB1\xB1 INDEX"},
        {"<PgDn>", "A line 32"},  // the last line of the old page stays on top
        {"<PgDn> <PgUp>", "\xB1\xB1\xB1\xB1 INDEX"},
        {"<Down> <PgUp>", "\xB1\xB1\xB1\xB1 INDEX"},
        {"<PgDn> <PgDn>", "B1 end"},
        {"<PgDn> <PgDn> <Down> <Down>", "B2 end"},  // the last line
        {"<PgDn> <PgDn> <Down> <Down> <Down>", ""},  // on the end mark
        {"<PgDn> <PgDn> <PgDn> <PgDn> <Down> <Down>", ""},
        {"<PgDn> <PgDn> <PgDn> <Up>", "B2 end"},
        {"<PgDn> <PgDn> <Home>", "\xB1\xB1\xB1\xB1 INDEX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r = ws_.run(std::string("<F1> ") + c.keys);
        EXPECT_EQ(row(r.screen, 0), c.first_row);
        if (*c.first_row == 0) {
            EXPECT_EQ(row(r.screen, 36), "");
        }
    }
}

TEST_F(help_viewer, letters_open_sections_and_digits_their_subsections) {
    struct Case {
        const char* keys;
        const char* first_row;
        const char* second_row;
    };
    const Case cases[] = {
        {"\"b\"", "\xDA\xC4\xBF", "\xB3" "B\xC6 Section B"},  // the box's top shows too
        {"\"B\"", "\xDA\xC4\xBF", "\xB3" "B\xC6 Section B"},  // either case
        {"\"P\"", "\xB1\xB1\xB1\xB1 INDEX", "A and B"},  // a letter, not Down, which shares its code
        {"\"b\" \"2\"", "  \xB3" "B\xC3\xB4" "2 B part 2", "B2 end"},
        {"\"b\" \"2\" \"1\"", "  \xB3" "B\xC3\xB4" "1 B part 1", "B1 end"},
        {"\"a\" \"1\"", "  \xB3" "A\xC3\xB4" "1 A one", "A1 text"},
        {"\"b\" \"7\"", "\xDA\xC4\xBF", "\xB3" "B\xC6 Section B"},  // no subsection 7: the section
        {"\"a\" <PgDn> \"1\"", "  \xB3" "A\xC3\xB4" "1 A one", "A1 text"},  // searched from the section
        {"\"q\"", "\xB1\xB1\xB1\xB1 INDEX", "A and B"},  // no section Q: the start
        {"\"q\" \"1\"", "\xB1\xB1\xB1\xB1 INDEX", "A and B"},
        {"\"1\"", "\xB1\xB1\xB1\xB1 INDEX", "A and B"},  // a digit before any letter
        {"\"b\" <Home> \"2\"", "\xB1\xB1\xB1\xB1 INDEX", "A and B"},
        {"\"b\" <F1>", "\xB1\xB1\xB1\xB1 INDEX", "A and B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Session r = ws_.run(std::string("<F1> ") + c.keys);
        EXPECT_EQ(row(r.screen, 0), c.first_row);
        EXPECT_EQ(row(r.screen, 1), c.second_row);
    }
}

// Help reopens at the mark last chosen, from any screen, on the page level
// one above that screen's; Home forgets it. A section chosen in an earlier
// opening is not current: a digit alone does nothing.
TEST_F(help_viewer, reopens_where_it_was_left_from_every_screen) {
    const char* subsection = "  \xB3" "B\xC3\xB4" "2 B part 2";
    Session menu = ws_.run("<F1> \"b\" \"2\" <Esc> <F1>");
    EXPECT_EQ(row(menu.screen, 0), subsection);

    // The video frame editor's screen (level 1), then its frame details (level 2).
    Session editor = ws_.run("<F1> \"b\" \"2\" <Esc> \"3\" \"CLIP\" <Enter> <F1>");
    EXPECT_EQ(editor.screen.at(12, 7, 16), "Help information");
    EXPECT_EQ(row(editor.screen, 0, 2), subsection);
    Session details = ws_.run("\"3\" \"CLIP\" <Enter> <F1> \"b\" <Esc> <Enter> <F1>");
    EXPECT_EQ(details.screen.at(13, 8, 16), "Help information");
    EXPECT_EQ(row(details.screen, 1, 3), "\xB3" "B\xC6 Section B");
    // Leaving help gives the detail editor back with its legend.
    Session back = ws_.run("\"3\" \"CLIP\" <Enter> <Enter> <F1> <Esc>");
    EXPECT_EQ(back.screen.at(12, 7, 13), "Frame details");
    EXPECT_NE(back.screen.at(1, 48, 80).find("F1-Help"), std::string::npos);

    Session digit = ws_.run("<F1> \"b\" <Esc> <F1> \"2\"");
    EXPECT_EQ(row(digit.screen, 1), "\xB3" "B\xC6 Section B");
    Session home = ws_.run("<F1> \"b\" <Home> <Esc> <F1>");
    EXPECT_EQ(row(home.screen, 0), "\xB1\xB1\xB1\xB1 INDEX");
}

// A help file missing, or a FIFO in its place (whose opening would wait
// for a writer, and the environment with it).
TEST_F(help_viewer, without_its_files_help_is_not_available) {
    for (const char* name : {"volibex.lex", "volibex.hlp"}) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " a FIFO" : " missing"));
            Workspace ws;
            std::filesystem::remove(ws.dir() / name);
            if (fifo) {
                ASSERT_EQ(::mkfifo((ws.dir() / name).c_str(), 0600), 0);
            }
            Session shown = ws.run("<F1>");
            const size_t at = shown.screen.at(1, 41, 80).find("Help not available");
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(shown.screen.attribute(int(at) + 1, 41), 0x6E);
            Session after = ws.run("<F1> <Enter>");  // the key closes the box and the page
            EXPECT_EQ(after.screen.at(10, 5, 9), "Main Menu");
            EXPECT_EQ(after.screen.at(11, 6, 16), std::string(16, ' '));  // the page is gone
        }
    }
}

}  // namespace

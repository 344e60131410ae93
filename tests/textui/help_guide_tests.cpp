// The shipped guide against the language and the command line that
// prints it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "language/syntax_checker.h"
#include "language/token.h"
#include "tests/support/workspace.h"
#include "textui/help_format.h"

namespace {

namespace help = textui::help;
using language::DetailKind;

std::vector<std::string> guide_lines() {
    const std::string share = VOLIBEX_SHARE_DIR;
    const auto files = help::load_help_files(share + "/volibex.lex", share + "/volibex.hlp");
    EXPECT_TRUE(files);
    return files ? help::decode_text(*files) : std::vector<std::string>{};
}

std::string keyword_word(uint8_t kind) {
    for (const language::WordCode& w : language::KeywordTable)
        if (w.code == kind) return w.word;
    return "";
}

// Every statement of every kind of details has one entry, "■ KEYWORD
// shape", whose "in:" line names exactly the kinds the checker accepts it in.
TEST(help_guide, every_statement_has_an_entry_naming_the_details_that_accept_it) {
    const std::vector<std::string> lines = guide_lines();
    std::map<std::string, std::set<std::string>> entries;  // keyword -> kinds named
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("\xFE ", 0) != 0) continue;
        std::istringstream head(lines[i].substr(2));
        std::string keyword;
        head >> keyword;
        EXPECT_EQ(entries.count(keyword), 0u) << keyword << " has two entries";
        std::set<std::string>& kinds = entries[keyword];
        ASSERT_LT(i + 1, lines.size());
        const std::string in = "  in: ";
        ASSERT_EQ(lines[i + 1].rfind(in, 0), 0u) << keyword << " has no in: line";
        std::istringstream names(lines[i + 1].substr(in.size()));
        for (std::string name; std::getline(names, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            kinds.insert(name);
        }
    }
    const std::pair<DetailKind, const char*> details[] = {{DetailKind::ObjectPart, "object parts"},
                                                           {DetailKind::Action, "action"},
                                                           {DetailKind::Camera, "camera"},
                                                           {DetailKind::Light, "light"},
                                                           {DetailKind::Frame, "frame"}};
    std::map<std::string, std::set<std::string>> accepted;
    for (const auto& [kind, name] : details)
        for (uint8_t first : language::statement_starts(kind))
            if (language::is_keyword(first)) accepted[keyword_word(first)].insert(name);
    ASSERT_GT(accepted.size(), 60u);
    for (const auto& [keyword, kinds] : accepted) {
        SCOPED_TRACE(keyword);
        ASSERT_EQ(entries.count(keyword), 1u) << "no entry";
        EXPECT_EQ(entries[keyword], kinds);
    }
    for (const auto& [keyword, kinds] : entries) EXPECT_EQ(accepted.count(keyword), 1u) << keyword << " is no statement";
}

TEST(help_guide, sections_have_titles_and_every_letter_of_the_index_exists) {
    const std::vector<std::string> lines = guide_lines();
    const std::vector<help::HelpHeading> outline = help::help_outline(lines);
    std::set<char> sections;
    for (const help::HelpHeading& h : outline) {
        EXPECT_FALSE(h.title.empty()) << h.letter << h.digit;
        if (h.digit == 0) sections.insert(h.letter);
    }
    // The index lists each section as "  L  Title".
    for (const std::string& line : lines) {
        if (line.size() > 5 && line.compare(0, 2, "  ") == 0 && line[2] >= 'A' && line[2] <= 'Z' &&
            line.compare(3, 2, "  ") == 0) {
            EXPECT_EQ(sections.count(line[2]), 1u) << line;
        }
        if (line.find('\xB3') != std::string::npos) break;  // the index ends at the first section
    }
    EXPECT_GE(sections.size(), 15u);
}

TEST(help_guide, volibex_help_prints_the_sections_a_section_and_an_entry) {
    test_support::ScratchDirectory scratch("help_command");
    const auto run = [&](const std::string& args) { return test_support::run_volibex("help " + args, scratch.path(), scratch.path()); };
    const test_support::CommandRun list = run("");
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_NE(list.out.find("\nB   TUTORIAL: A LIT, MOVING BALL\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\n  B1 The object\n"), std::string::npos);

    const test_support::CommandRun section = run("b");
    EXPECT_EQ(section.exit_code, 0);
    EXPECT_EQ(section.out.rfind("┌─┐\n│B╞═══ TUTORIAL", 0), 0u) << section.out;
    EXPECT_NE(section.out.find("  SPHERE A, B AT 0, 0, 0 SIZE 1\n"), std::string::npos);
    EXPECT_EQ(section.out.find("│C╞"), std::string::npos);  // it ends before the next section

    const test_support::CommandRun sub = run("B3");
    EXPECT_EQ(sub.out.rfind(" ──│B├┤3 The animation", 0), 0u) << sub.out;
    EXPECT_EQ(sub.out.find("│B├┤4"), std::string::npos);

    const test_support::CommandRun entry = run("sphere");
    EXPECT_EQ(entry.exit_code, 0);
    EXPECT_EQ(entry.out,
              "■ SPHERE V, V AT e, e, e SIZE e\n  in: object parts\n"
              "  A sphere of centre x, y, z and radius e; the block sees the\n"
              "  longitude and latitude in the two variables, the point in X, Y, Z.\n"
              "  Example: SPHERE A, B AT 0, 0, 0 SIZE 1\n");

    const test_support::CommandRun word = run("camera");
    EXPECT_EQ(word.out.rfind("┌─┐\n│L╞═══ CAMERA DETAILS", 0), 0u) << word.out;

    const test_support::CommandRun unknown = run("nosuchthing");
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("volibex help: nothing on \"nosuchthing\"; the sections are:\nvolibex help: A   GETTING STARTED"),
              std::string::npos)
        << unknown.err;
}

// The messages a run stops with are those section O lists: each case is a
// real run that stops, and its message must be in the guide.
TEST(help_guide, section_o_lists_the_messages_runs_stop_with) {
    const std::vector<std::string> lines = guide_lines();
    std::string section_o;
    for (const help::HelpHeading& h : help::help_outline(lines))
        if (h.letter == 'O' && h.digit == 0)
            for (size_t i = h.first_line; i < h.end_line; ++i) section_o += lines[i] + "\n";
    ASSERT_FALSE(section_o.empty());

    test_support::ScratchDirectory scratch("help_messages");
    const std::filesystem::path ws = scratch.path() / "ws";
    ASSERT_TRUE(test_support::init_workspace(ws));
    const auto nested = [](const std::string& opening, int levels) {
        std::string part;
        for (int i = 0; i < levels; ++i) part += "  " + std::string(size_t(2 * i), ' ') + opening + "\n";
        return part + "  " + std::string(size_t(2 * levels), ' ') + "PLOT 0, 0, 0\n";
    };
    struct Case {
        std::string part, action, message;
    };
    const Case cases[] = {
        {nested("WHILE 1 = 1", 10), "COMPILE", "Too many nested while loops"},
        {nested("FOR I = 1 TO 2", 10), "COMPILE", "Too many nested for loops"},
        {"  LABEL AGAIN\n    CALL AGAIN\n", "COMPILE", "Too many nested calls"},
        {"  FOR I = 1 TO 30\n    SHIFT X, 1\n    POST\n", "COMPILE", "Position list overflow"},
        {nested("DRAW U = 0 TO 1", 4), "COMPILE", "More than three combined draw loops"},
        {"  PLOT 0, 0, 0\n", "COMPILE \"NOPE\"", "Object part not defined"},
        {"  MODE 0\n  PLOT 0, 0, 0\n", "COMPILE", "Drawing mode 1 to 99"},
        {"  X = 1 / 0\n", "COMPILE", "Divide by zero"},
        {"  A[1] = 0\n", "COMPILE", "Array not dimensioned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::ofstream(ws / "stops.txt") << "object STOPS\npart P\n" << c.part << "action\n  " << c.action
                                        << "\ncamera\n  POSITION 0, 0, -5\n";
        const test_support::CommandRun r = test_support::run_volibex("preview stops.txt", ws, scratch.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("volibex preview: " + c.message + "\n"), std::string::npos) << r.err;
        EXPECT_NE(section_o.find(c.message), std::string::npos) << "not in section O";
    }
}

// A topic that no heading, entry or letter names is looked for in the whole
// text: the best place that holds every word is printed (hits in its
// heading first, then in its lines), the others listed after it.
TEST(help_guide, volibex_help_finds_every_word_of_the_topic_in_the_whole_text) {
    test_support::ScratchDirectory scratch("help_search");
    struct Case {
        const char* topic;
        const char* first;  // how the printed place begins
        const char* also;   // a place listed after it, or nothing
    };
    const Case cases[] = {
        {"import", "┌─┐\n│Q╞═══ COMMAND LINE", "R   THE TEXT FORM"},
        {"gif", "┌─┐\n│Q╞═══ COMMAND LINE", "  B4 Compile and play"},
        {"IMPORT", "┌─┐\n│Q╞═══ COMMAND LINE", "  R3 An object and an animation in full"},  // in any case
        {"editor chart", " ──│C├┤3 The colour chart editor", "  D1 Object editor"},
        {"light sum", "┌─┐\n│M╞═══ LIGHT DETAILS", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        const test_support::CommandRun r =
            test_support::run_volibex(std::string("help ") + c.topic, scratch.path(), scratch.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out;
        const size_t also = r.out.find(std::string("\nAlso on \"") + c.topic + "\":\n");
        if (*c.also) {
            ASSERT_NE(also, std::string::npos) << r.out;
            EXPECT_NE(r.out.find(std::string("\n") + c.also + "\n", also), std::string::npos) << r.out;
        }
    }
    // A place must hold every word.
    const test_support::CommandRun none = test_support::run_volibex("help gif zbuffer", scratch.path(), scratch.path());
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.err.find("nothing on \"gif zbuffer\""), std::string::npos) << none.err;
}

}  // namespace

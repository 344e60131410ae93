/*
 * Runs the detail editor on a section with a script of keys and compares what is left with what
 * the keys should do. The tests go through `edit`, which draws the pages, builds a section, hands
 * it to textui::edit_details and returns a Session with the lines, the owner's name, the saved
 * flag and a copy of the screen. Many scripts end by typing an X, whose place in the result shows
 * where the cursor stood. Storing and recalling use VOLIBEX.TXT in the fixture's scratch
 * directory, so several calls of `edit` in one test see the same file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "documents/document.h"
#include "tests/support/workspace.h"
#include "tests/textui/textui_test_support.h"
#include "textui/detail_editor.h"
#include "textui/field_editor.h"
#include "textui/screen.h"

namespace {

using textui::SectionKind;
using textui_test::screen_attribute;
using textui_test::screen_text;
using Lines = std::vector<std::string>;

// Lines "L1" .. "Ln".
Lines numbered(int n) {
    Lines lines;
    for (int i = 1; i <= n; ++i) lines.push_back("L" + std::to_string(i));
    return lines;
}

std::string repeat(const std::string& keys, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += keys + " ";
    return s;
}

int capacity_of(SectionKind kind) {
    return kind == SectionKind::Camera || kind == SectionKind::Light ? documents::MaxCameraLines
                                                                     : documents::MaxSectionLines;
}

bool has_header(SectionKind kind) { return kind == SectionKind::ObjectPart || kind == SectionKind::AnimationObject; }

// What one session of the editor left: the section, the flag and the screen
// as the user saw it when the script had run out.
struct Session {
    int returned = 0;
    Lines lines;
    std::string name;
    // Starts as 1 so that a change, which sets it to 0, can be told from a session that only moved
    // about.
    int16_t saved = 1;
    std::vector<std::string> rows;  // rows 1..50 as rows[0..49]
    std::vector<std::vector<uint8_t>> attributes;

    std::string row(int r) const { return rows[size_t(r - 1)]; }
    bool shows(const std::string& text) const {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // The label "line N" on the page's edge.
    std::string label(SectionKind kind) const {
        // The label begins at column 65 of row 8 with a header row and at column 64 of row 7
        // without. It ends before the first 0xC4 byte; if there is none, find gives npos and the
        // rest of the row is returned.
        std::string r = has_header(kind) ? row(8).substr(64) : row(7).substr(63);
        return r.substr(0, r.find('\xC4'));
    }
};

class detail_editor : public testing::Test {
protected:
    // The editor keeps its store file in start_directory, so that must point at the scratch
    // directory. The ASSERT keeps the test body from running when there is no such directory.
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        config_.start_directory = scratch_.path().string();
    }

    std::filesystem::path store_file() const { return scratch_.path() / "VOLIBEX.TXT"; }

    // Plays the script on a new section of the given kind. The callback has to be installed before
    // edit_details runs, as it copies the screen while the editor is still up. Lines and name are
    // read after the editor has returned and dropped empty lines at the end, so the rows and the
    // lines of a Session can differ.
    Session edit(SectionKind kind, const Lines& lines, const std::string& script, const char* name = "PART") {
        Session session;
        bool captured = false;
        textui_test::install(script, [&] {
            // Only the screen of the first call is kept. The callback refers to locals of this
            // function, so it must not run once `edit` has returned.
            if (captured) return;
            captured = true;
            for (int r = 1; r <= 50; ++r) {
                session.rows.push_back(screen_text(1, r, 80));
                std::vector<uint8_t> a;
                for (int c = 1; c <= 80; ++c) a.push_back(screen_attribute(c, r));
                session.attributes.push_back(a);
            }
        });
        // Three pages for the kinds with a header row, two for the others. The loop after the
        // editor restores as many regions as pages were drawn, or the next call would start with
        // some left over.
        const int level = has_header(kind) ? 3 : 2;
        for (int l = 1; l <= level; ++l) textui::draw_page(l);
        documents::NamedSection owner(name);
        documents::DetailSection& section = owner.lines;
        section.capacity = capacity_of(kind);
        section.lines = lines;
        session.returned = textui::edit_details(config_, help_, has_header(kind) ? &owner : nullptr, section, kind, level,
                                                session.saved);
        for (int l = 1; l <= level; ++l) textui::restore_region();
        session.lines = section.lines;
        session.name = documents::field_text(owner.name);
        return session;
    }

    test_support::ScratchDirectory scratch_{"detail_editor"};
    config::Configuration config_;
    textui::HelpMark help_;
};

struct LineCase {
    const char* what;
    SectionKind kind;
    Lines before;
    const char* script;
    Lines after;
};

// The X shows the cursor. In the first case two Rights lead between B and C, Enter leaves AB and
// CD with the cursor before the C, and typing gives XCD.
TEST_F(detail_editor, typing_splitting_joining_and_deleting_lines) {
    // Joined they make 300 characters. A line holds 255, so 55 of the Bs stay and the other 45 are
    // dropped, not carried to a second line.
    const std::string a200(200, 'A'), b100(100, 'B');
    const LineCase cases[] = {
        {"Enter splits at the cursor, which goes to column 0 below", SectionKind::Action, {"ABCD"},
         "<Right> <Right> <Enter> \"X\"", {"AB", "XCD"}},
        {"Enter after the text makes an empty line", SectionKind::Action, {"AB", "CD"}, "<End> <Enter> \"X\"",
         {"AB", "X", "CD"}},
        {"typing inserts", SectionKind::Action, {"ABC"}, "<Right> \"XY\"", {"AXYBC"}},
        {"Del at the end joins", SectionKind::Action, {"AB", "CD", "EF"}, "<End> <Del>", {"ABCD", "EF"}},
        {"Del inside deletes a character", SectionKind::Action, {"ABCD", "EF"}, "<Right> <Del>", {"ACD", "EF"}},
        {"Del on the last line joins nothing", SectionKind::Action, {"AB"}, "<End> <Del>", {"AB"}},
        {"a join stops at 255 characters", SectionKind::Action, {a200, b100}, "<End> <Del>",
         {a200 + b100.substr(0, 55)}},
        {"Ctrl-Y deletes the line", SectionKind::Action, {"AB", "CD", "EF"}, "<Down> <Ctrl-Y> \"X\"", {"AB", "XEF"}},
        {"Ctrl-Del deletes the line", SectionKind::Light, {"AB", "CD"}, "<Ctrl-Del>", {"CD"}},
        {"typing on the open row appends lines", SectionKind::Action, {}, "\"X = 1\" <Enter> \"Y = 2\"",
         {"X = 1", "Y = 2"}},
        {"Ins opens an empty line at the cursor", SectionKind::Action, {"A", "B"}, "<Down> <Ins> \"X\"",
         {"A", "X", "B"}},
        {"the empty line of the open row goes on leaving", SectionKind::Action, {"A"}, "<Down> <Up> <Down>", {"A"}},
        {"empty lines at the end go on leaving", SectionKind::Frame, {"A", "", "B", "", ""}, "", {"A", "", "B"}},
        {"Ctrl-Up moves the line up", SectionKind::Action, {"L1", "L2", "L3"}, "<Down> <Ctrl-Up> \"X\"",
         {"XL2", "L1", "L3"}},
        {"Ctrl-Down moves the line down", SectionKind::Action, {"L1", "L2", "L3"}, "<Ctrl-Down> \"X\"",
         {"L2", "XL1", "L3"}},
        {"Ctrl-Up on the first line does nothing", SectionKind::Action, {"L1", "L2"}, "<Ctrl-Up> \"X\"",
         {"XL1", "L2"}},
        {"the header row comes first in an object part", SectionKind::ObjectPart, {"L1"}, "<Down> \"X\"", {"XL1"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        Session s = edit(c.kind, c.before, c.script);
        EXPECT_EQ(s.lines, c.after);
        // The return value counts the lines left: {"A", "", "B", "", ""} gives 3, because the
        // empty line in the middle counts and the two at the end do not.
        EXPECT_EQ(s.returned, int(c.after.size()));
    }
}

TEST_F(detail_editor, saved_flag_is_cleared_by_changes_only) {
    EXPECT_EQ(edit(SectionKind::Action, {"AB", "CD"}, "<Down> <Up> <PgDn> <F3> <Esc>").saved, 1);
    EXPECT_EQ(edit(SectionKind::Action, {"AB", "CD"}, "\"X\"").saved, 0);
    EXPECT_EQ(edit(SectionKind::Action, {"AB", "CD"}, "<Down> <Ctrl-Up>").saved, 0);
}

TEST_F(detail_editor, a_full_section_neither_splits_nor_opens_a_row) {
    Lines full = numbered(30);
    Session s = edit(SectionKind::Camera, full, "<Right> <Enter> <Ins> <Ctrl-Ins> <Ctrl-End> <Down> <Down>");
    EXPECT_EQ(s.lines, full);
    EXPECT_EQ(s.label(SectionKind::Camera), "line 30");
    EXPECT_EQ(s.saved, 1);
}

TEST_F(detail_editor, header_row_edits_the_owner_name) {
    Session part = edit(SectionKind::ObjectPart, {"L1"}, "\"s!\" <Down> \"X\"", "BALL");
    EXPECT_EQ(part.name, "BALLS\xAE");  // upper case with the symbols
    EXPECT_EQ(part.lines, Lines{"XL1"});
    Session object = edit(SectionKind::AnimationObject, {}, "\"-x1\"", "BALL");
    EXPECT_EQ(object.name, "BALLX1");
    EXPECT_EQ(object.row(10).substr(5, 14), "Object: BALLX1");
    EXPECT_EQ(object.label(SectionKind::AnimationObject), "line 0");
}

// A press marks the current line and moves on, so the cursor ends one line outside the block: down
// from 10 marks 10, 11 and 12 and stops on 13, up marks 10, 9 and 8 and stops on 7.
TEST_F(detail_editor, marking_grows_the_block_and_moves_the_cursor) {
    // From line 10, three presses each way.
    Session down = edit(SectionKind::Action, numbered(20), repeat("<Down>", 9) + repeat("<Ctrl-PgDn>", 3));
    EXPECT_EQ(down.label(SectionKind::Action), "line 13");
    Session up = edit(SectionKind::Action, numbered(20), repeat("<Down>", 9) + repeat("<Ctrl-PgUp>", 3));
    EXPECT_EQ(up.label(SectionKind::Action), "line 7");
    for (int line = 1; line <= 20; ++line) {
        SCOPED_TRACE(line);
        const int screen_row = 8 + line;  // the first line on row 9, text from column 5
        // Column 6: the cursor cell of the edited line is column 5.
        EXPECT_EQ(down.attributes[size_t(screen_row - 1)][5],
                  line == 13 ? 0x59 : line >= 10 && line <= 12 ? 0x7F : 0x7A);
        EXPECT_EQ(up.attributes[size_t(screen_row - 1)][5], line == 7 ? 0x59 : line >= 8 && line <= 10 ? 0x7F : 0x7A);
    }
}

// Deleting a block asks first, so the y or n answers Ctrl-Y or Ctrl-Del; copying does not ask. A
// copy goes in above the cursor line, and the cursor stays with its text. When lines are added in
// or above the block its bounds have to move along, which the last cases show by deleting it.
TEST_F(detail_editor, blocks_are_deleted_and_copied) {
    // Positions are indexes from 0 into the list as already extended: {3, "L1"} and {4, "L2"} turn
    // L1 L2 L3 L4 into L1 L2 L3 L1 L2 L4. The list is taken by value, so the caller's stays as it
    // was.
    auto with = [](Lines lines, std::initializer_list<std::pair<int, const char*>> changes) {
        for (auto [at, text] : changes) lines.insert(lines.begin() + at, text);
        return lines;
    };
    const Lines eight = numbered(8);
    // Two cases reach the 30 lines of a light. From 29 lines one place is free, so of the block L1
    // to L3 only L1 is copied. From 28 lines and an empty one, the empty one goes first, which
    // leaves room for L1 and L2.
    const LineCase cases[] = {
        // The cursor below the block stays on its line.
        {"delete a block above the cursor", SectionKind::Action, eight,
         "<Down> <Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Y> \"y\" \"X\"",
         {"L1", "XL5", "L6", "L7", "L8"}},
        {"delete a block below the cursor", SectionKind::Action, eight,
         "<Down> <Down> <Down> <Ctrl-PgUp> <Ctrl-PgUp> <Ctrl-Del> \"Y\" \"X\"",
         {"L1", "XL2", "L5", "L6", "L7", "L8"}},
        {"the block stays when the answer is no", SectionKind::Action, eight,
         "<Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Y> \"n\"", eight},
        {"copy a block above the cursor", SectionKind::Action, eight,
         "<Down> <Ctrl-PgDn> <Ctrl-PgDn> <Down> <Down> <Ctrl-Ins> \"X\"",
         {"L1", "L2", "L3", "L4", "L5", "L2", "L3", "XL6", "L7", "L8"}},
        {"copy a block below the cursor", SectionKind::Action, eight,
         "<Down> <Down> <Down> <Down> <Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Home> <Ctrl-K> \"X\"",
         {"L5", "L6", "XL1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}},
        {"copy without a block duplicates the line", SectionKind::Action, {"L1", "L2", "L3"},
         "<Down> <Ctrl-Ins> \"X\"", {"L1", "L2", "XL2", "L3"}},
        {"no copy with the cursor inside the block", SectionKind::Action, eight,
         "<Down> <Ctrl-PgDn> <Ctrl-PgDn> <Up> <Ctrl-Ins>", eight},
        {"copies stop at the capacity", SectionKind::Light, numbered(29),
         "<Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Ins>", with(numbered(29), {{3, "L1"}})},
        {"copies remove empty lines at the end first", SectionKind::Light, with(numbered(28), {{28, ""}}),
         "<Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Ins>", with(numbered(28), {{3, "L1"}, {4, "L2"}})},
        {"Ctrl-Enter unmarks instead of checking", SectionKind::Action, eight,
         "<Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Enter> <Ctrl-Y>", {"L1", "L2", "L4", "L5", "L6", "L7", "L8"}},
        // A block of L1 and L2 is deleted at the end of each of these.
        {"a split of the block's last line keeps both halves in it", SectionKind::Action, eight,
         "<Ctrl-PgDn> <Ctrl-PgDn> <Up> <Right> <Enter> <Ctrl-Y> \"y\"", {"L3", "L4", "L5", "L6", "L7", "L8"}},
        {"a split of the line above the block leaves it out", SectionKind::Action, eight,
         "<Down> <Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Home> <End> <Enter> <Ctrl-Y> \"y\"",
         {"L1", "", "L4", "L5", "L6", "L7", "L8"}},
        {"Ins just below the block moves its end down", SectionKind::Action, eight,
         "<Ctrl-PgDn> <Ctrl-PgDn> <Ins> <Ctrl-Y> \"y\"", {"L3", "L4", "L5", "L6", "L7", "L8"}},
        {"a copy just below the block stays out of it", SectionKind::Action, eight,
         "<Ctrl-PgDn> <Ctrl-PgDn> <Ctrl-Ins> <Ctrl-Y> \"y\"", {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edit(c.kind, c.before, c.script).lines, c.after);
    }
}

// A text typed on the open row after the last line is a line as soon as
// the key that ends the typing is handled; an empty open row is none.
TEST_F(detail_editor, a_line_typed_on_the_open_row_is_a_line_at_once) {
    std::ofstream(store_file(), std::ios::binary) << "P\n";
    // The y answers the question of F8 or of Ctrl-Y on a block. Where no question comes up it is
    // typed as text, so a y in the expected lines shows that the empty open row was neither marked
    // nor a place to recall to.
    struct Case {
        const char* key;
        const char* script;  // on the open row after L1 and L2
        Lines after;
        const char* label;
    } cases[] = {
        {"Ctrl-Enter checks and moves down", "\"X = 1\" <Ctrl-Enter>", {"L1", "L2", "X = 1"}, "line 4"},
        {"Ctrl-Enter on a faulty line stays", "\"X = (\" <Ctrl-Enter>", {"L1", "L2", "X = ("}, "line 3"},
        {"Ctrl-Ins copies", "\"X\" <Ctrl-Ins>", {"L1", "L2", "X", "X"}, "line 4"},
        {"Ctrl-Up moves up", "\"X\" <Ctrl-Up>", {"L1", "X", "L2"}, "line 2"},
        {"Ctrl-PgUp marks", "\"X\" <Ctrl-PgUp> <Ctrl-Y> \"y\"", {"L1", "L2"}, "line 2"},
        {"Ctrl-PgDn marks", "\"X\" <Ctrl-PgDn> <Ctrl-Y> \"y\"", {"L1", "L2"}, "line 3"},
        {"F8 recalls before it", "\"X\" <F8> \"y\"", {"L1", "L2", "P", "X"}, "line 4"},
        {"Ctrl-Enter on an empty open row", "<Ctrl-Enter>", {"L1", "L2"}, "line 3"},
        {"Ctrl-Ins on an empty open row", "<Ctrl-Ins>", {"L1", "L2"}, "line 3"},
        {"Ctrl-Up on an empty open row", "<Ctrl-Up>", {"L1", "L2"}, "line 3"},
        {"Ctrl-PgDn on an empty open row", "<Ctrl-PgDn> <Ctrl-Y> \"y\"", {"L1", "L2", "", "y"}, "line 4"},
        {"F8 on an empty open row", "<F8> \"y\"", {"L1", "L2", "y"}, "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Session s = edit(SectionKind::Action, {"L1", "L2"}, std::string("<Down> <Down> ") + c.script);
        EXPECT_EQ(s.lines, c.after);
        EXPECT_EQ(s.label(SectionKind::Action), c.label);
    }
}

TEST_F(detail_editor, search_ignores_case_and_replace_respects_it) {
    const Lines lines = {"ROTATE X", "shift a", "X = 1", "SHIFT b"};
    Session found = edit(SectionKind::Action, lines, "<F3> \"SHIFT\" <Enter> \"X\"");
    EXPECT_EQ(found.lines[1], "Xshift a");
    // The search text is kept: the next search goes on from the found line.
    Session again = edit(SectionKind::Action, lines, "<F3> \"shift\" <Enter> <F3> <Enter> \"X\"");
    EXPECT_EQ(again.lines[3], "XSHIFT b");
    // ROTATE stands on the cursor's own line. That it is not found shows that the search starts
    // below this line and does not come round to it.
    Session missing = edit(SectionKind::Action, lines, "<F3> \"ROTATE\" <Enter>");
    EXPECT_TRUE(missing.shows("Not found"));

    // F4 asks for the search text and then for the new text. Case counts here, so "shift a" stays.
    Session replaced = edit(SectionKind::Action, lines, "<F4> \"SHIFT\" <Enter> \"MOVE\" <Enter>");
    EXPECT_EQ(replaced.lines, (Lines{"ROTATE X", "shift a", "X = 1", "MOVE b"}));
    EXPECT_EQ(replaced.saved, 0);
    Session in_block = edit(SectionKind::Action, {"A A", "A", "A"},
                            "<Ctrl-PgDn> <Ctrl-PgDn> <F4> \"A\" <Enter> \"BB\" <Enter>", "");
    EXPECT_EQ(in_block.lines, (Lines{"BB BB", "BB", "A"}));
    Session emptied = edit(SectionKind::Action, {"AXB"}, "<F4> \"X\" <Enter> <Enter>");
    EXPECT_EQ(emptied.lines, Lines{"AB"});
    // 254 letters and YYY would make 257 characters; the cut at 255 leaves one Y.
    Session cut = edit(SectionKind::Action, {std::string(254, 'a') + "X"}, "<F4> \"X\" <Enter> \"YYY\" <Enter>");
    EXPECT_EQ(cut.lines, Lines{std::string(254, 'a') + "Y"});
}

TEST_F(detail_editor, check_all_shows_the_first_faulty_line_on_row_30) {
    Lines lines(50, "X = 1");
    lines[41] = "X = (";
    lines[45] = "X 1";
    Session faulty = edit(SectionKind::Action, lines, "<F5>");
    EXPECT_TRUE(faulty.shows("Errors"));
    EXPECT_EQ(faulty.label(SectionKind::Action), "line 42");
    EXPECT_EQ(faulty.row(9 + 30).substr(4, 5), "X = (");
    EXPECT_EQ(faulty.row(9).substr(4, 5), "X = 1");

    // The faulty line is the current one: Ctrl-Enter keeps the cursor there.
    Session stays = edit(SectionKind::Action, lines, "<F5> <Esc> <Ctrl-Enter> \"Z\"");
    EXPECT_EQ(stays.lines[41], "ZX = (");
    // A correct line lets Ctrl-Enter go on, to column 0 of the line below.
    Session passes = edit(SectionKind::Action, {"X = 1", "X = 2"}, "<Ctrl-Enter> \"Z\"");
    EXPECT_EQ(passes.lines, (Lines{"X = 1", "ZX = 2"}));

    EXPECT_TRUE(edit(SectionKind::Action, {"X = 1", "", "// a comment"}, "<F5>").shows("Correct"));
    EXPECT_TRUE(edit(SectionKind::Camera, {}, "<F5>").shows("Correct"));
}

TEST_F(detail_editor, store_writes_lines_and_recall_inserts_them) {
    edit(SectionKind::Action, {"A = 1", "B = 2", "C = 3"}, "<F7> \"y\"");
    EXPECT_EQ(test_support::read_file(store_file()), "A = 1\nB = 2\nC = 3\n");
    edit(SectionKind::Action, {"A = 1", "B = 2", "C = 3"}, "<Down> <Ctrl-PgDn> <Ctrl-PgDn> <F7> \"Y\"");
    EXPECT_EQ(test_support::read_file(store_file()), "B = 2\nC = 3\n");
    edit(SectionKind::Action, {"A = 1"}, "<F7> \"n\"");
    EXPECT_EQ(test_support::read_file(store_file()), "B = 2\nC = 3\n");

    // A round trip through the file.
    edit(SectionKind::Frame, {"\xAE\xE3 one", "", "two  "}, "<F7> \"y\"");
    EXPECT_EQ(edit(SectionKind::Frame, {"Z"}, "<F8> \"y\"").lines, (Lines{"\xAE\xE3 one", "", "two  ", "Z"}));

    struct Case {
        const char* what;
        // A std::string rather than a char pointer, since one case holds a NUL: its 6 bytes are P,
        // NUL, Q, LF, S and LF.
        std::string file;
        Lines before;
        const char* script;
        Lines after;
    } cases[] = {
        {"a last line without a line end keeps its last character", "P\nQ\nRS", {"Z"}, "<F8> \"y\"",
         {"P", "Q", "RS", "Z"}},
        {"recalled before the cursor line", "P\n", {"Y", "Z"}, "<Down> <F8> \"y\" \"X\"", {"Y", "P", "XZ"}},
        {"lines ended by CR LF", "P\r\nQ\r\n", {"Z"}, "<F8> \"y\"", {"P", "Q", "Z"}},
        {"a long line is cut at 255 characters", std::string(300, 'a') + "\nS\n", {"Z"}, "<F8> \"y\"",
         {std::string(255, 'a'), "S", "Z"}},
        {"a NUL ends the line", std::string("P\0Q\nS\n", 6), {"Z"}, "<F8> \"y\"", {"P", "S", "Z"}},
        {"the answer no recalls nothing", "P\n", {"Z"}, "<F8> \"n\"", {"Z"}},
        {"nothing on the open row", "P\n", {"Z"}, "<Down> <F8> \"y\"", {"Z", "y"}},
        {"empty lines at the end make room", "P\nQ\n", Lines{"Z", "", ""}, "<F8> \"y\"", {"P", "Q", "Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Binary mode keeps LF and CR LF as they are given. The unnamed stream closes at the end
        // of the statement, so the file is complete before the editor reads it.
        std::ofstream(store_file(), std::ios::binary) << c.file;
        EXPECT_EQ(edit(SectionKind::Action, c.before, c.script).lines, c.after);
    }

    // Recall stops at the capacity.
    std::ofstream(store_file(), std::ios::binary) << "P\nQ\nR\n";
    // 28 lines leave two places in a light, so P and Q go in and R is left out.
    Lines full = numbered(28);
    full.insert(full.begin(), {"P", "Q"});
    EXPECT_EQ(edit(SectionKind::Light, numbered(28), "<F8> \"y\"").lines, full);

    // Without a file nothing is recalled, and the y does not end up in the text either.
    std::filesystem::remove(store_file());
    EXPECT_EQ(edit(SectionKind::Action, {"Z"}, "<F8> \"y\"").lines, Lines{"Z"});
}

TEST_F(detail_editor, a_store_that_cannot_be_written_says_so) {
    // The file cannot be created in a directory that does not exist. `edit` passes config_ on each
    // call, so this change still counts after SetUp.
    config_.start_directory = (scratch_.path() / "missing").string();
    EXPECT_TRUE(edit(SectionKind::Action, {"A"}, "<F7> \"y\"").shows("VOLIBEX.TXT cannot be written"));
}

TEST_F(detail_editor, paging_and_jumping) {
    struct Case {
        SectionKind kind;
        int lines;
        std::string script;
        const char* label;
        const char* first_row;  // the first window row's text
    } cases[] = {
        {SectionKind::Action, 35, "<Ctrl-End>", "line 35", "L1"},
        {SectionKind::Action, 35, "<PgDn>", "line 35", "L1"},
        {SectionKind::Action, 0, "<PgDn>", "line 1", ""},
        {SectionKind::Action, 100, "<PgDn>", "line 36", "L1"},
        {SectionKind::Action, 100, "<PgDn> <PgDn>", "line 71", "L36"},
        {SectionKind::Action, 100, "<PgDn> <PgDn> <PgDn>", "line 100", "L65"},
        {SectionKind::Action, 100, "<Ctrl-End>", "line 100", "L65"},
        {SectionKind::Action, 100, "<Ctrl-End> <PgUp>", "line 65", "L65"},
        {SectionKind::Action, 100, "<Ctrl-End> <PgUp> <PgUp>", "line 30", "L30"},
        {SectionKind::Action, 100, "<Ctrl-End> <Ctrl-Home>", "line 1", "L1"},
        {SectionKind::Action, 99, "<Ctrl-End> <Down>", "line 100", "L65"},  // the open row
        {SectionKind::Action, 100, "<Ctrl-End> <Down>", "line 100", "L65"},  // full: none
        // Down on the open row leaves an empty line there and goes on.
        {SectionKind::Action, 3, repeat("<Down>", 5), "line 6", "L1"},
        {SectionKind::ObjectPart, 5, "<PgDn>", "line 5", "Part: PART"},
        {SectionKind::ObjectPart, 5, "<Ctrl-End> <Down>", "line 6", "Part: PART"},
        {SectionKind::ObjectPart, 40, "<Ctrl-End> <PgUp>", "line 5", "L5"},
        {SectionKind::ObjectPart, 40, "<Ctrl-End> <PgUp> <PgUp>", "line 0", "Part: PART"},
        {SectionKind::ObjectPart, 40, "<Ctrl-End> <Up> <Ctrl-Home>", "line 0", "Part: PART"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " " + c.script);
        Session s = edit(c.kind, numbered(c.lines), c.script);
        EXPECT_EQ(s.label(c.kind), c.label);
        const bool header = has_header(c.kind);
        std::string first = s.row(header ? 10 : 9).substr(header ? 5 : 4, 72);
        // Cuts the blanks at the end. On a blank row find_last_not_of gives npos, and npos + 1
        // wraps to 0, which yields the empty text that the case without lines expects.
        EXPECT_EQ(first.substr(0, first.find_last_not_of(' ') + 1), c.first_row);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/shell/program_run.h"

namespace {

using program_test::Session;
using program_test::Screen;
using program_test::Workspace;

// The highlighted menu item 1..6, 0 for none, -1 when the items disagree
// with the labels.
int highlighted_item(const Screen& s) {
    int found = 0;
    for (int i = 1; i <= 6; ++i) {
        int r = 13 + 4 * (i - 1);
        bool digit = s.attribute(7, r) == 0x7F, label = s.attribute(11, r) == 0x7F;
        if (digit != label) return -1;
        if (digit) found = found == 0 ? i : -1;
    }
    return found;
}

std::string repeat(const std::string& token, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += token + " ";
    return s;
}

TEST(program, start_up_draws_the_title_the_main_page_and_the_menu) {
    Workspace ws;
    Session r = ws.run("");
    ASSERT_EQ(r.exit_code, 100);
    const Screen& s = r.screen;
    ASSERT_EQ(s.text.size(), 50u);
    EXPECT_EQ(s.at(1, 1, 1), "\xC9");
    EXPECT_EQ(s.at(48, 3, 1), "\xBC");
    EXPECT_EQ(s.attribute(1, 1), 0x02);
    EXPECT_EQ(s.at(4, 2, 43), "-=\xF0VOLIBEX 3D\xF0=- Animated Graphics Compiler");
    EXPECT_EQ(s.attribute(4, 2), 0x0C);
    EXPECT_EQ(s.attribute(20, 2), 0x0C);  // the blank after the title
    EXPECT_EQ(s.attribute(21, 2), 0x03);
    EXPECT_EQ(s.at(49, 1, 1), "\xDA");
    EXPECT_EQ(s.at(80, 3, 1), "\xD9");
    // Five past nine in the morning on the third: no leading zeros.
    EXPECT_EQ(s.at(51, 2, 27), " 9:05:00 am Sat  3 Jan 2026");
    EXPECT_EQ(s.attribute(51, 2), 0x03);

    EXPECT_EQ(s.at(1, 5, 9), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
    EXPECT_EQ(s.at(10, 5, 9), "Main Menu");
    EXPECT_EQ(s.attribute(10, 5), 0x7F);
    EXPECT_EQ(s.at(76, 43, 1), "\xD9");
    EXPECT_EQ(s.attribute(40, 20), 0x7A);

    const char* labels[6] = {"Object Editor", "Animation Editor", "Video Frame Editor",
                             "Video Playback", "Configuration", "Exit Program"};
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        int r = 13 + 4 * (i - 1);
        EXPECT_EQ(s.at(6, r - 1, 3), "\xDA\xC4\xBF");
        EXPECT_EQ(s.at(6, r, 5) + s.at(11, r, int(std::string(labels[i - 1]).size())),
                  std::string("\xB3") + char('0' + i) + "\xC3\xC4 " + labels[i - 1]);
        EXPECT_EQ(s.at(6, r + 1, 3), "\xC0\xC4\xD9");
        EXPECT_EQ(s.attribute(6, r), 0x7A);
    }
    EXPECT_EQ(highlighted_item(s), 1);
    EXPECT_EQ(s.at(1, 48, 9), " F1-Help ");
    EXPECT_EQ(s.at(1, 49, 80), std::string(80, '\xC4'));
    EXPECT_EQ(s.at(1, 50, 28), "\x18\x19 <Enter>-Select <Esc>-Exit");
}

TEST(program, menu_selection_moves_with_the_keys) {
    struct Case {
        std::string script;
        int item;             // highlighted, 0 when the legend has the focus
        bool legend_focus;
    } cases[] = {
        {repeat("<Down>", 6), 0, true},
        {repeat("<Down>", 8), 0, true},
        {repeat("<Down>", 6) + "<Up>", 6, false},
        {"<End>", 0, true},
        {"<PgDn>", 0, true},
        {"<Down> <Down> <Home>", 1, false},
        {"<End> <PgUp>", 1, false},
        {"<Up>", 1, false},
        {"\"P\" \"P\"", 3, false},       // "P" shares its code with Down
        {"<Down> <Down> \"H\"", 2, false},
        {"<Down> \"7\" \"9\" \"a\"", 2, false},  // keys without an action
        {"<Down> \"4\" <Esc>", 2, false},        // a tool leaves the highlight
    };
    Workspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session r = ws.run(c.script);
        ASSERT_EQ(r.exit_code, 100);
        EXPECT_EQ(highlighted_item(r.screen), c.item);
        EXPECT_EQ(r.screen.attribute(4, 48), c.legend_focus ? 0x0F : 0x03);
        EXPECT_EQ(r.screen.at(50, 40, 25), std::string(25, ' '));  // no box open
    }
}

// The text of a message box at offset 0 (row 40) and its colours.
void expect_box(const Screen& s, const std::string& text, int attribute) {
    int length = int(text.size());
    int x1 = 71 - length;
    EXPECT_EQ(s.at(x1, 40, length + 4), "  " + text + "  ");
    EXPECT_EQ(s.at(x1, 39, length + 4), std::string(size_t(length + 4), ' '));
    EXPECT_EQ(s.attribute(x1, 39), attribute);
    EXPECT_EQ(s.attribute(74, 41), attribute);
    EXPECT_EQ(s.attribute(75, 40), 0x80);
    EXPECT_EQ(s.attribute(x1 + 1, 42), 0x80);
    EXPECT_EQ(s.attribute(x1, 42), 0x7A);
    EXPECT_EQ(s.attribute(x1 - 1, 40), 0x7A);
}

// F1, the ";" that shares its code, and the legend's F1 item open help.
TEST(program, the_menu_opens_help_on_a_level_1_page) {
    Workspace ws;
    for (const char* script : {"<End> <Enter>", "<F1>", "\";\""}) {
        SCOPED_TRACE(script);
        Session r = ws.run(script);
        ASSERT_EQ(r.exit_code, 100);
        EXPECT_EQ(r.screen.at(11, 6, 16), "Help information");
    }
}

TEST(program, esc_asks_before_leaving) {
    Workspace ws;
    Session asked = ws.run("<Esc>");
    ASSERT_EQ(asked.exit_code, 100);
    expect_box(asked.screen, "Exit VOLIBEX 3D ? (Y/N)", 0x4E);
    Session item6 = ws.run("\"6\"");
    expect_box(item6.screen, "Exit VOLIBEX 3D ? (Y/N)", 0x4E);

    for (const char* answer : {"\"n\"", "\"N\"", "<Esc>", "\"x\"", "<Down>"}) {
        SCOPED_TRACE(answer);
        Session r = ws.run(std::string("<Down> <Esc> ") + answer);
        EXPECT_EQ(r.exit_code, 100);
        EXPECT_EQ(highlighted_item(r.screen), 2);
        EXPECT_EQ(r.screen.at(48, 40, 27), std::string(27, ' '));
    }
    for (const char* script : {"<Esc> \"y\"", "<Esc> \"Y\"", "<Esc> <Enter>", "\"6\" \"y\"",
                               "<Down> <Down> <Down> <Down> <Down> <Enter> <Enter>"}) {
        SCOPED_TRACE(script);
        Session r = ws.run(script);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.screen.at(1, 2, 80), std::string(80, ' '));  // cleared on the way out
    }
}

TEST(program, exit_prompt_switched_off_leaves_at_once) {
    Workspace ws;
    ws.set_configuration_byte(64, 'N');  // prompt_on_exit
    EXPECT_EQ(ws.run("<Esc>").exit_code, 0);
    EXPECT_EQ(ws.run("<Down> \"6\"").exit_code, 0);
    ws.set_configuration_byte(64, 'n');  // only "N" switches the question off
    EXPECT_EQ(ws.run("<Esc>").exit_code, 100);
}

TEST(program, missing_start_up_files_end_with_their_codes) {
    struct Case {
        const char* file;
        int code;
        const char* message;
    } cases[] = {
        {"VOLIBEX.CFG", 2, "* Error - File VOLIBEX.CFG not found\n"},
        {"VOLIBEX.RGB", 3, "* Error - File VOLIBEX.RGB not found\n"},
        {"VOLIBEX.FNF", 4, "* Error - File VOLIBEX.FNF not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Workspace ws;
        std::filesystem::remove(ws.dir() / c.file);
        Session r = ws.run("");
        EXPECT_EQ(r.exit_code, c.code);
        // The message comes first; what follows it, on standard error, is
        // the commands' account (tests/cli/command_line_tests.cpp).
        const std::string searched = "volibex: searched in " + std::filesystem::canonical(ws.dir()).string() + "\n";
        EXPECT_EQ(r.console.substr(0, searched.size() + std::strlen(c.message)), c.message + searched);
    }
    // The file names are matched without regard to case.
    Workspace ws;
    std::filesystem::rename(ws.dir() / "VOLIBEX.CFG", ws.dir() / "volibex.cfg");
    EXPECT_EQ(ws.run("").exit_code, 100);
}

}  // namespace

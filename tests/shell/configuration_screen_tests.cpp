/*
 * Drives the settings screen with scripts of keys and checks what it displays and which bytes it
 * saves. The configuration_screen tests run the program through on_screen and look at its last
 * screen, at screens dumped to text files on the way, and at the saved files. The
 * ConfigurationScreenRun tests call the screen inside the test process, where the loaded
 * configuration and the DAC can be read as well. ExpectedFile gives the bytes of an untouched
 * VOLIBEX.CFG, in which a test changes just what its script should have changed.
 */
#include "shell/configuration_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/backends/headless.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tests/shell/program_run.h"
#include "tests/support/headless_fixture.h"
#include "textui/color_chart_editor.h"
#include "textui/screen.h"

namespace {

namespace fs = std::filesystem;
using program_test::Screen;
using program_test::Session;
using program_test::Workspace;

// VOLIBEX.CFG as the workspace ships it, laid out here from the settings the
// user sees, so that a test can say which bytes a save must change.
struct ExpectedFile {
    // In the order of the screen: object colour, luster, quality, draw mode, wire mode, fast mode,
    // playback speed, prompt on save, prompt on exit and mouse driver. Tests change them by index,
    // so the order has to stay that of the file.
    std::array<std::string, 10> settings{"31", "1", "5", "24", "N", "N", "18", "Y", "Y", "N"};
    std::string work = "WORK", video = "VIDEO";
    std::array<std::array<int, 3>, 16> colors{{{8, 13, 24}, {1, 2, 5}, {40, 44, 50}, {63, 63, 63},
                                               {0, 0, 0}, {63, 48, 10}, {52, 50, 28}, {0, 20, 26},
                                               {63, 58, 28}, {8, 20, 46}, {44, 8, 8}, {38, 18, 0},
                                               {38, 46, 56}, {63, 56, 20}, {18, 30, 50}, {2, 4, 10}}};

    // Every text NUL-terminated in its slot, the rest of the slot zero.
    std::string bytes() const {
        // Ten settings of 8 bytes fill 0 to 79, the two directories take 32 bytes each from 80 and
        // 112, and sixteen colours of three bytes start at 144. That adds up to 192.
        std::string b(192, '\0');
        for (size_t i = 0; i < settings.size(); ++i) b.replace(8 * i, settings[i].size(), settings[i]);
        b.replace(80, work.size(), work);
        b.replace(112, video.size(), video);
        // Colour k starts at 144 + 3 * k, so the blue of colour 15 is the last byte, 191. The
        // components are stored as binary values, not as digits.
        for (size_t k = 0; k < 16; ++k)
            for (size_t c = 0; c < 3; ++c) b[144 + 3 * k + c] = char(colors[k][c]);
        return b;
    }
};

std::string file_bytes(const Workspace& ws, const char* name) { return program_test::read_file(ws.dir() / name); }

// The environment in a window: the main menu's item 5, then the script.
Session on_screen(const Workspace& ws, const std::string& script) { return ws.run("\"5\" " + script); }

// The title stands on the page from column 11 of row 6; finding it there tells whether the screen
// is still open.
bool configuration_page_open(const Screen& s) { return s.at(11, 6, 13) == "Configuration"; }

// The text of a message box at offset 1 (row 41).
std::string box_text(const std::vector<std::string>& rows) {
    if (rows.size() < 41) return "";
    // Rows on the screen count from 1 and the vector from 0, so index 40 is row 41. The search
    // starts at index 40 of the row, which leaves out text of the page to the left of the box.
    const std::string& row = rows[40];
    size_t a = row.find_first_not_of(' ', 40);
    size_t b = row.find_last_not_of(' ', 74);
    return a == std::string::npos || b < a ? "" : row.substr(a, b - a + 1);
}

std::vector<std::string> dumped_rows(const fs::path& path) {
    std::istringstream text(program_test::read_file(path));
    std::vector<std::string> rows;
    // A dump is UTF-8, where a frame character takes several bytes. Converting back to code page
    // 437 gives one byte per column again, so that substr can count in columns.
    for (std::string line; std::getline(text, line);) rows.push_back(platform::utf8_to_cp437(line));
    return rows;
}

// With no keys after the menu choice, this is the screen as it first appears.
TEST(configuration_screen, shows_the_facts_and_the_settings_of_the_file) {
    Workspace ws;
    Session r = on_screen(ws, "");
    ASSERT_EQ(r.exit_code, 100);
    const Screen& s = r.screen;
    EXPECT_TRUE(configuration_page_open(s));
    // An attribute holds the background in its high four bits and the foreground in the low four:
    // the title is colour 15 on 7, and the rows below are 10 on 7.
    EXPECT_EQ(s.attribute(11, 6), 0x7F);
    EXPECT_EQ(s.at(2, 6, 1), "\xDA");  // the level 1 page
    struct Row {
        int row;
        std::string text;
    } rows[] = {
        {9, "Software version  : Volibex 3D DOS VGA AT"},
        {11, "Resolution        : 320 x 200 pixels 256 colors"},
        {14, "Object color      : 31     "},
        {16, "Object luster     : 1      "},
        {18, "Object quality    : 5      "},
        {20, "System draw mode  : 24     "},
        {22, "System wire mode  : N      "},
        {24, "System fast mode  : N      "},
        {26, "Playback speed    : 18     "},
        {28, "Prompt on save    : Y      "},
        {30, "Prompt on exit    : Y      "},
        {32, "Mouse driver      : N      "},
        {34, "Work directory    : WORK" + std::string(27, ' ')},
        {36, "Video directory   : VIDEO" + std::string(26, ' ')},
        {39, "Integrated environment colors"},
        {41, "System color chart"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(s.at(8, row.row, int(row.text.size())), row.text);
        EXPECT_EQ(s.attribute(8, row.row), 0x7A);
    }
    // The legends name the keys the screen accepts, and the help and editor pages have to bring
    // them back when they close.
    EXPECT_EQ(s.at(1, 48, 40), " F1-Help F2-Save F3-Load F10-Colorchart ");
    EXPECT_EQ(s.at(1, 50, 14), "\x18\x19 <Esc>-Exit ");
}

TEST(configuration_screen, edits_saved_with_f2_are_the_bytes_of_the_file) {
    Workspace ws;
    // Saving what was loaded writes the file as it was.
    Session unchanged = on_screen(ws, "<F2> \"y\" <Esc> \"y\"");
    ASSERT_EQ(unchanged.exit_code, 100);
    EXPECT_EQ(file_bytes(ws, "VOLIBEX.CFG"), ExpectedFile{}.bytes());

    const std::string question = (ws.dir() / "question.txt").string();
    // Backspace deletes from the end of a value, so the cursor starts behind its last character:
    // 18 loses the 8 and becomes 17 with the 7 typed. The dump comes between F2 and the answer,
    // while the question is still on the screen.
    Session r = on_screen(ws,
                          "<Backspace> <Backspace> \"200\" <Down>"      // object colour
                          "<Backspace> \"2\" <Down>"                    // luster
                          "<Backspace> \".5\" <Down>"                   // quality
                          "<Backspace> <Backspace> \"99\" <Down>"       // draw mode
                          "<Backspace> \"y\" <Down> <Down>"             // wire mode
                          "<Backspace> \"7\" <Down> <Down> <Down>"      // playback speed
                          "<Backspace> \"y\" <Down>"                    // mouse driver
                          // A digit is refused as the first character of a directory.
                          "<Ctrl-Y> \"1anim\" <Down>"
                          "<Backspace> <Backspace> <Backspace> \"\\MOVIES\""
                          "<F2> <Dump " + question + "> \"y\" <Esc> \"y\"");
    ASSERT_EQ(r.exit_code, 100);
    EXPECT_EQ(box_text(dumped_rows(question)), "Save configuration ? (Y/N)");
    EXPECT_FALSE(configuration_page_open(r.screen));
    ExpectedFile expected;
    // The letters typed for the wire mode and the mouse driver were small and are stored as
    // capitals. Fast mode and the two prompts were passed over and keep their values.
    expected.settings = {"200", "2", ".5", "99", "Y", "N", "17", "Y", "Y", "Y"};
    // Ctrl-Y emptied the field, the leading 1 was refused, and the rest was stored in capitals.
    expected.work = "ANIM";
    // Three backspaces cut VIDEO to VI before the new text was added.
    expected.video = "VI\\MOVIES";
    EXPECT_EQ(file_bytes(ws, "VOLIBEX.CFG"), expected.bytes());
}

// Leaving takes up to two questions, first whether to exit and then whether to save. Refusing the
// first, or pressing Esc at the second, keeps the screen open with the change still unsaved.
TEST(configuration_screen, leaving_with_an_unsaved_change_offers_the_save) {
    struct Case {
        const char* answers;  // after Esc
        bool stays;
        bool written;
    } cases[] = {
        {"\"n\"", true, false},           // the exit question declined
        {"\"y\" <Esc>", true, false},     // Esc at the save question stays
        {"\"Y\" \"n\"", false, false},    // "n" leaves without writing
        {"<Enter> \"x\"", false, true},   // any other key saves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // A new workspace for each case, since a case that saves would change the file for the
        // next.
        Workspace ws;
        const std::string exit_dump = (ws.dir() / "exit.txt").string();
        Session r = on_screen(ws, "<Backspace> \"7\" <Esc> <Dump " + exit_dump + "> " + c.answers);
        ASSERT_EQ(r.exit_code, 100);
        EXPECT_EQ(box_text(dumped_rows(exit_dump)), "Exit configuration ? (Y/N)");
        EXPECT_EQ(configuration_page_open(r.screen), c.stays);
        ExpectedFile expected;
        // Backspace and 7 turn 31 into 37.
        if (c.written) expected.settings[0] = "37";
        EXPECT_EQ(file_bytes(ws, "VOLIBEX.CFG"), expected.bytes());
    }

    // With prompt_on_exit "N" Esc leaves at once, and a change is still
    // offered for saving.
    Workspace ws;
    // Prompt on exit is setting 8 and each slot has 8 bytes, so its letter stands at byte 64.
    ws.set_configuration_byte(64, 'N');
    const std::string save_dump = (ws.dir() / "save.txt").string();
    // There is no exit question here, so the dump directly after Esc already shows the save
    // question.
    Session r = on_screen(ws, "<Backspace> \"7\" <Esc> <Dump " + save_dump + "> \"y\"");
    EXPECT_EQ(box_text(dumped_rows(save_dump)), "Save configuration ? (Y/N)");
    EXPECT_FALSE(configuration_page_open(r.screen));
    ExpectedFile expected;
    expected.settings[0] = "37";
    // The changed byte was loaded with the rest, so the save has to write it back.
    expected.settings[8] = "N";
    EXPECT_EQ(file_bytes(ws, "VOLIBEX.CFG"), expected.bytes());
}

// A setting typed on the screen takes effect at once: prompt on exit turned
// to "N" lets Esc skip the exit question and go straight to the save.
TEST(configuration_screen, a_typed_setting_takes_effect_before_it_is_saved) {
    Workspace ws;
    const std::string save_dump = (ws.dir() / "save.txt").string();
    // Eight steps down lead from the object colour, setting 0, to prompt on exit, setting 8.
    Session r = on_screen(ws, "<Down> <Down> <Down> <Down> <Down> <Down> <Down> <Down> <Backspace> \"n\" <Esc> <Dump " +
                                  save_dump + "> \"n\"");
    ASSERT_EQ(r.exit_code, 100);
    EXPECT_EQ(box_text(dumped_rows(save_dump)), "Save configuration ? (Y/N)");
    EXPECT_FALSE(configuration_page_open(r.screen));
    // The typed N worked in memory, but the save was declined, so the file still holds Y.
    EXPECT_EQ(file_bytes(ws, "VOLIBEX.CFG"), ExpectedFile{}.bytes());
}

TEST(configuration_screen, the_environment_colour_editor_shows_every_colour_and_the_samples) {
    Workspace ws;
    // Enter on the label opens it; Page shadow's green selected.
    Session r = on_screen(ws, "<PgDn> <Up> <Up> <Enter> <Down> <Right>");
    ASSERT_EQ(r.exit_code, 100);
    const Screen& s = r.screen;
    EXPECT_EQ(s.at(12, 7, 29), "Integrated environment colors");
    EXPECT_EQ(s.attribute(12, 7), 0x7F);
    EXPECT_EQ(s.at(9, 9, 9), "Page open");
    EXPECT_EQ(s.attribute(9, 9), 0x7A);
    EXPECT_EQ(s.at(9, 11, 11), "Page shadow");
    // The selected colour's name is lit with foreground 15, while the others keep 10.
    EXPECT_EQ(s.attribute(9, 11), 0x7F);
    EXPECT_EQ(s.at(9, 39, 9), "Backgound");
    // The shadow's colour in the file is 1, 2, 5. The line is 42 characters wide, divided into 13
    // for red, 15 for green and 14 for blue.
    EXPECT_EQ(s.at(32, 11, 42), "    Red: 1       Green: 2       Blue: 5   ");
    EXPECT_EQ(s.attribute(32, 11), 0x7A);
    // The marked component covers the 15 columns from 45 to 59, so both ends are checked, and
    // column 60 just behind them must be back in the normal colours.
    EXPECT_EQ(s.attribute(45, 11), 0x59);  // "    Green: " and its value
    EXPECT_EQ(s.attribute(59, 11), 0x59);
    EXPECT_EQ(s.attribute(60, 11), 0x7A);
    EXPECT_EQ(s.attribute(45, 9), 0x7A);
    struct Sample {
        // Each sample is a box five columns wide and three rows high, from row 41 to row 43, with
        // a mark in its middle and a shadow one cell to the right and below.
        int column, box, mark;
    } samples[] = {{51, 0x5A, 0xDB}, {58, 0x1E, 0x1E}, {65, 0x4E, 0x4E}, {72, 0x6E, 0x6E}};
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.column);
        EXPECT_EQ(s.attribute(sample.column, 41), sample.box);
        EXPECT_EQ(s.attribute(sample.column + 4, 43), sample.box);
        EXPECT_EQ(s.at(sample.column + 2, 42, 1), "\xF0");
        EXPECT_EQ(s.attribute(sample.column + 2, 42), sample.mark);
        EXPECT_EQ(s.attribute(sample.column + 5, 44), 0x80);  // the shadow
    }
    EXPECT_EQ(s.at(1, 48, 9), " F1-Help ");
    EXPECT_EQ(s.at(1, 50, 41), "\x1B\x18\x19\x1A <+>-Increase <->-Decrease <Esc>-Exit");
}

// The chart is saved on leaving the editor, not with the settings, so VOLIBEX.RGB alone decides
// these cases. In each of them the settings page must still be open afterwards.
TEST(configuration_screen, the_colour_chart_editor_offers_to_save_a_changed_chart) {
    struct Case {
        const char* script;
        bool asked, written;
    } cases[] = {
        {"<F10> \"r\" \"+\" <Esc> <Dump @> \"y\"", true, true},
        {"<F10> \"r\" \"+\" <Esc> <Dump @> \"n\"", true, false},
        // Enter on the label opens the editor as F10 does.
        {"<PgDn> <Up> <Enter> \"r\" \"+\" <Enter> <Dump @> <Enter>", true, true},
        {"<F10> \"r\" <Esc> <Dump @>", false, false},  // nothing changed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Workspace ws;
        const std::string original = file_bytes(ws, "VOLIBEX.RGB");
        // 256 colours of three bytes.
        ASSERT_EQ(original.size(), 768u);
        const std::string dump = (ws.dir() / "dump.txt").string();
        std::string script = c.script;
        // The @ stands for the path of the dump, which is known only once the workspace exists.
        script.replace(script.find('@'), 1, dump);
        Session r = on_screen(ws, script);
        ASSERT_EQ(r.exit_code, 100);
        // The last case expects an empty box, since choosing a component without changing it
        // leaves nothing to save.
        EXPECT_EQ(box_text(dumped_rows(dump)), c.asked ? "Save color chart ? (Y/N)" : "");
        EXPECT_TRUE(configuration_page_open(r.screen));
        // The editor starts on colour 10; its red goes up by one.
        std::string expected = original;
        // Colour 10 starts at byte 30. Below 63 the step of one is sure to show; at the limit the
        // value would stay as it is and the test would prove nothing.
        ASSERT_LT(expected[30], 63);
        if (c.written) ++expected[30];
        EXPECT_EQ(file_bytes(ws, "VOLIBEX.RGB"), expected);
    }
}

TEST(configuration_screen, help_opens_one_page_above_and_the_legends_come_back) {
    struct Case {
        std::string script;
        // The settings page is level 1 with its corner at column 2, row 6. Help opened from it is
        // level 2, at column 3, row 7; help opened from the colour editor, itself level 2, is
        // level 3, at column 4, row 8.
        int page_corner;        // the top left corner of the help page: column, row = level + 1, level + 5
        std::string legend_50;  // after Esc
    } cases[] = {
        {"<F1>", 3, "\x18\x19 <Esc>-Exit "},
        {"<PgDn> <Up> <Up> <Enter> <F1>", 4, "\x1B\x18\x19\x1A <+>-Increase "},
    };
    // One workspace serves both cases, because the scripts save nothing.
    Workspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session open = on_screen(ws, c.script);
        ASSERT_EQ(open.exit_code, 100);
        EXPECT_EQ(open.screen.at(c.page_corner, c.page_corner + 4, 1), "\xDA");
        // One column to the left and one row higher is the corner of the page that help was opened
        // from; it must not be covered.
        EXPECT_EQ(open.screen.at(c.page_corner - 1, c.page_corner + 3, 1), "\xDA");  // the page below
        // Runs the same script again with Esc at the end, as each session starts the program anew.
        Session closed = on_screen(ws, c.script + " <Esc>");
        EXPECT_EQ(closed.screen.at(1, 50, int(c.legend_50.size())), c.legend_50);
        EXPECT_EQ(closed.screen.at(1, 48, 9), " F1-Help ");
        EXPECT_NE(closed.screen.at(c.page_corner, c.page_corner + 4, 1), "\xDA");
    }
}

// The screen run in this process, where the DAC can be seen.
class ConfigurationScreenRun : public testing::Test {
protected:
    // The chart is loaded separately from the settings. A test may call this again to return to
    // the state of the files.
    void SetUp() override {
        ASSERT_TRUE(config::load_configuration(config_, ws_.dir().string()));
        ASSERT_TRUE(config::load_color_chart(*config_));
    }

    // Runs the screen on the script until it leaves; false when the script
    // ran out first (the screen is then left without questions).
    bool run(const std::string& script) {
        // The machine is installed before the text mode is set, because the calls that follow act
        // on the current machine.
        platform::HeadlessOptions options;
        options.script = platform::parse_key_script(script);
        EXPECT_EQ(options.script.error, "") << script;
        platform::HeadlessPc& pc = test_support::install_headless_pc(std::move(options));
        bool ran_out = false;
        // A script that is too short would leave the screen waiting for a key for ever. Turning
        // both prompts off and queueing Esc makes it leave without a question, and the false
        // result then fails the test. The configuration has been altered by that point, so it says
        // nothing more about the script.
        pc.on_script_end = [&] {
            ran_out = true;
            config::set_setting(*config_, config::Setting::PromptOnExit, "N");
            config::set_setting(*config_, config::Setting::PromptOnSave, "N");
            // Queues Esc only when no key is waiting, so that calls do not pile up keys.
            if (!pc.key_waiting()) pc.queue_key(platform::key::Esc);
        };
        textui::set_text_mode(*config_);
        textui::clear_screen();
        shell::configuration_screen(*config_, help_);
        // Each page or box that saved the screen beneath it must have put it back by now.
        EXPECT_EQ(textui::saved_region_count(), 0);
        return !ran_out;
    }

    // The blanks around the token allow it to be joined directly to the keys before and after it.
    std::string dump_token(const char* name) const { return " <Dump " + (ws_.dir() / name).string() + "> "; }
    std::vector<std::string> dumped(const char* name) const { return dumped_rows(ws_.dir() / name); }

    // Every environment colour is in its DAC register.
    void expect_dac_holds_the_colours() const {
        for (size_t k = 0; k < 16; ++k) {
            SCOPED_TRACE(k);
            // The sixteen colours do not lie in registers 0 to 15 in order; the index table says
            // where each belongs. The first colour, for example, is in register 7.
            EXPECT_EQ(platform::pc().dac[config::EnvironmentColorIndex[k]], config_->environment_colors[k]);
        }
    }

    Workspace ws_;
    std::unique_ptr<config::Configuration> config_;
    textui::HelpMark help_;
};

TEST_F(ConfigurationScreenRun, colour_changes_reach_the_dac_at_once_and_the_file_with_f2) {
    // End keeps the chosen component, so the first minus on the last colour still lowers green.
    // Left and Right stop at the ends instead of wrapping: three steps left from green give red,
    // and three steps right from red give blue.
    ASSERT_TRUE(run("<PgDn> <Up> <Up> <Enter>"
                    "\"+\""                                   // Page open red 8 -> 9
                    "<Down> <Down> <Down> \"+\" <Right> \"-\"" // Text highlight: red stays 63, green 62
                    "<End> \"-\" <Left> <Left> <Left> \"-\""   // Backgound green 3, red 1
                    "<Home> <PgDn> <Right> <Right> <Right> \"+\""  // Backgound blue 11
                    "<Esc> <F2> \"y\" <Esc> \"y\""));
    ExpectedFile expected;
    expected.colors[0] = {9, 13, 24};
    expected.colors[3] = {63, 62, 63};
    expected.colors[15] = {1, 3, 11};
    // Compares all colours, so that a key which reached the wrong one is noticed too.
    for (size_t k = 0; k < 16; ++k)
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(config_->environment_colors[k][c], expected.colors[k][c]);
    expect_dac_holds_the_colours();
    EXPECT_EQ(platform::pc().dac[7], (platform::Rgb6{9, 13, 24}));
    EXPECT_EQ(file_bytes(ws_, "VOLIBEX.CFG"), expected.bytes());
}

TEST_F(ConfigurationScreenRun, a_component_at_its_limit_still_counts_as_a_change) {
    platform::HeadlessOptions options;
    options.script = platform::parse_key_script("<Down> <Down> <Down> \"+\" <Down> \"-\" <Esc>");
    test_support::install_headless_pc(std::move(options));
    textui::set_text_mode(*config_);
    // Starts as saved, so that a 0 afterwards can only come from the editor.
    int16_t saved = 1;
    // Calls the editor directly, because the flag it sets is not visible through run.
    shell::edit_environment_colors(*config_, help_, saved);
    EXPECT_EQ(saved, 0);
    // Plus at 63 and minus at 0 leave the values as they were, without wrapping round, and yet the
    // flag reports a change.
    EXPECT_EQ(config_->environment_colors[3], (platform::Rgb6{63, 63, 63}));
    EXPECT_EQ(config_->environment_colors[4], (platform::Rgb6{0, 0, 0}));
    expect_dac_holds_the_colours();
    EXPECT_EQ(textui::saved_region_count(), 0);
}

TEST_F(ConfigurationScreenRun, f3_reloads_the_settings_the_colours_and_the_chart) {
    struct Case {
        const char* answer;
        bool reloads;
    } cases[] = {{"<Enter>", true}, {"\"y\"", true}, {"\"n\"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Loads the files again for each case, as the one before left its own changes in memory.
        SetUp();
        // Marks the chart in memory. The mark is gone after a reload, provided that the file holds
        // another value there.
        config_->color_chart->rgb[30] = 1;
        // After a reload nothing is left to save, so the exit question is
        // the last; after "n" the change is offered for saving and declined.
        ASSERT_TRUE(run(std::string("<Backspace> <Backspace> \"99\" <PgDn> <Up> <Up> <Enter> \"+\" \"+\" <Esc>"
                                    "<F3> ") +
                        c.answer + dump_token("after.txt") + "<Esc> \"y\"" + (c.reloads ? "" : " \"n\"")));
        const std::vector<std::string> after = dumped("after.txt");
        ASSERT_GE(after.size(), 14u);
        // Index 13 is row 14, and the value begins at column 28, behind the 20 characters of label
        // that start at column 8.
        EXPECT_EQ(after[13].substr(27, 7), c.reloads ? "31     " : "99     ");
        EXPECT_STREQ(config_->object_color, c.reloads ? "31" : "99");
        // Two steps up raised the red from 8 to 10, and the reload has to bring it back to 8.
        EXPECT_EQ(config_->environment_colors[0], (platform::Rgb6{uint8_t(c.reloads ? 8 : 10), 13, 24}));
        EXPECT_EQ(config_->color_chart->rgb[30] == 1, !c.reloads);
        expect_dac_holds_the_colours();
        // Neither branch saves, so the file stays untouched and serves the next case as well.
        EXPECT_EQ(file_bytes(ws_, "VOLIBEX.CFG"), ExpectedFile{}.bytes());
    }
}

TEST_F(ConfigurationScreenRun, a_reload_without_the_file_keeps_the_changes_unsaved) {
    fs::remove(ws_.dir() / "VOLIBEX.CFG");
    // After the failed reload the first Esc closes the message and the second asks to leave. The
    // save question that follows shows that the change still counts as unsaved.
    ASSERT_TRUE(run("<Backspace> <Backspace> \"99\" <F3> \"y\"" + dump_token("error.txt") + "<Esc> <Esc> \"y\"" +
                    dump_token("save.txt") + "\"n\""));
    EXPECT_EQ(box_text(dumped("error.txt")), "Cannot read VOLIBEX.CFG");
    EXPECT_EQ(box_text(dumped("save.txt")), "Save configuration ? (Y/N)");
    // The failed load must not have replaced the settings in memory.
    EXPECT_STREQ(config_->object_color, "99");
    EXPECT_FALSE(fs::exists(ws_.dir() / "VOLIBEX.CFG"));
}

TEST_F(ConfigurationScreenRun, a_save_that_cannot_write_keeps_the_screen_open) {
    // A directory where the file should be: the save fails and says so.
    fs::remove(ws_.dir() / "VOLIBEX.CFG");
    // Removing the file alone would not be enough, because a save could create it again.
    fs::create_directory(ws_.dir() / "VOLIBEX.CFG");
    // The first y agrees to leave and the second to save. Esc closes the error message and the
    // next dump finds the page still open; the last three keys then leave without saving.
    ASSERT_TRUE(run("<Backspace> \"7\" <Esc> \"y\" \"y\"" + dump_token("error.txt") + "<Esc>" +
                    dump_token("still.txt") + "<Esc> \"y\" \"n\""));
    EXPECT_EQ(box_text(dumped("error.txt")), "Cannot write VOLIBEX.CFG");
    const std::vector<std::string> still = dumped("still.txt");
    ASSERT_GE(still.size(), 6u);
    // The same title position as in configuration_page_open, counted from 0: row 6 is index 5 and
    // column 11 is index 10.
    EXPECT_EQ(still[5].substr(10, 13), "Configuration");
}

}  // namespace

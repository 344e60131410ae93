// The three editor screens driven through the whole program by key scripts:
// what they show, what their keys do, and the files they write, compared
// byte for byte with files laid out here field by field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/shell/program_run.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using program_test::Screen;
using program_test::Session;
using program_test::Workspace;
using test_support::read_file;

// Offsets of settings in VOLIBEX.CFG.
constexpr int PromptOnSaveOffset = 56;
constexpr int PromptOnExitOffset = 64;

// A document file laid out by hand: little-endian 16-bit numbers, fixed text
// fields padded with NULs, lines as their length and their characters.
struct FileBytes {
    std::string bytes;
    // Appends the text and fills up to size with NULs: field("BALL", 32) adds 4 characters and 28
    // NULs. The text must not be longer than size, or the unsigned subtraction wraps to a huge
    // count. Returning *this lets calls be chained in file order.
    FileBytes& field(std::string_view text, size_t size) {
        bytes += text;
        bytes.append(size - text.size(), '\0');
        return *this;
    }
    // Low byte first: 300 becomes 0x2C 0x01. Values above 65535 lose their upper bits.
    FileBytes& number(int value) {
        bytes += char(value & 0xFF);
        bytes += char((value >> 8) & 0xFF);
        return *this;
    }
    // COMPILE becomes 07 00 and its 7 characters, with no NUL behind them.
    FileBytes& line(std::string_view text) {
        number(int(text.size()));
        bytes += text;
        return *this;
    }
    // Writes no count of its own; where the file needs one, the caller puts it in with number()
    // beforehand.
    FileBytes& lines(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) line(text);
        return *this;
    }
    // Taken by value so that it can be resized: missing lines become fields of NULs and lines
    // after the fourth are dropped. The result is 4 * 48 = 192 bytes however many lines are
    // passed.
    FileBytes& description(std::vector<std::string> texts) {
        texts.resize(4);
        for (const std::string& text : texts) field(text, 48);
        return *this;
    }
    FileBytes& raw(std::string_view data) {
        bytes += data;
        return *this;
    }
};

// Binary mode keeps the platform from translating newline bytes. The stream is a temporary, so the
// file is closed when the statement ends and the program can read it.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string chart_of(const Workspace& ws) { return read_file(ws.dir() / "VOLIBEX.RGB"); }

// The object of the tests: a lit sphere of one part.
std::string ball_object(const std::string& chart) {
    FileBytes f;
    f.description({"A lit ball"}).number(1).number(1).number(1).number(1);
    f.field("BALL", 32).number(2).lines({"COLOR 2 * 16 + 10", "SPHERE A, B AT 0, 0, 0 SIZE 1"});
    f.lines({"COMPILE"}).lines({"POSITION 0, 0, -4"}).lines({"LIGHT CAMERA"});
    return f.raw(chart).bytes;
}

// A message box at offset 1 (the editor screens' page level): the text on
// row 41 with two blanks either side, the right edge at column 75.
void expect_box(const Screen& s, const std::string& text, int attribute) {
    const int length = int(text.size());
    // The box is anchored at the right: "Saved" has 5 characters, so the checked text starts at
    // column 67 and its 9 cells end at column 75.
    EXPECT_EQ(s.at(72 - length, 41, length + 4), "  " + text + "  ");
    EXPECT_EQ(s.attribute(72 - length, 40), attribute);
    EXPECT_EQ(s.attribute(76, 42), 0x80);  // the shadow
}

// The last character of a box text falls on column 73 of row 41, within the 35 cells from column
// 40 to 74 that must be blank.
void expect_no_box(const Screen& s) { EXPECT_EQ(s.at(40, 41, 35), std::string(35, ' ')); }

bool shows_editor(const Screen& s, const std::string& title) {
    return s.at(11, 6, int(title.size())) == title && s.attribute(11, 6) == 0x7F;
}

// Looks at text only. Whether a page is left on top is told by the attribute at column 2, row 5,
// which tests check themselves: 0x7A normally, 0x8A when dimmed.
bool shows_main_menu(const Screen& s) {
    return s.at(10, 5, 9) == "Main Menu" && s.at(11, 13, 13) == "Object Editor";
}

// --- the screens as they open ------------------------------------------------------

TEST(editor_screens, a_new_document_opens_on_its_screen) {
    struct Label {
        int column, row;
        std::string text;
    };
    // Some label strings are split after \xB3 because a hex escape takes in all hex digits that
    // follow: without the split it would swallow the A of Action, the C of Camera or the F of
    // Frame. Before Object, Light and Time no split is needed.
    struct Case {
        std::string script, title, functions;
        std::vector<Label> labels;
        int focus_row;  // the middle row of the section box with the focus
        std::string focus_title;
    } cases[] = {
        {"\"1\" \"CUP\" <Enter>", "Object Editor",
         " F1-Help F2-Save F5-Syntax F6-Execute F9-Display F10/11/12-Colorchart/save/load",
         {{8, 12, "Object file : CUP     "}, {8, 15, "Description : "}, {20, 18, ": "},
          {8, 22, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF"},
          {8, 23, "\xB3Object details\xC3\xC4 0  "}, {8, 24, "\xC0"}, {8, 28, "\xB3" "Action details\xC3\xC4 0"},
          {8, 33, "\xB3" "Camera details\xC3\xC4 0"}, {8, 38, "\xB3Light details\xC3\xC4 0"}},
         23, "Object details"},
        {"\"2\" \"RUN\" <Enter>", "Animation Editor",
         " F1-Help F2-Save F5-Syntax F7-Execute F10/11/12-Colorchart/save/load",
         {{8, 12, "Animation file : RUN"}, {8, 14, "Video file : RUN"}, {8, 17, "Description : "}, {20, 20, ": "},
          {8, 24, "\xB3Object action details\xC3\xC4 0"}, {8, 29, "\xB3" "Camera details\xC3\xC4 0"},
          {8, 34, "\xB3Light details\xC3\xC4 0"}, {8, 39, "\xB3Time details\xB3 "}},
         24, "Object action details"},
        {"\"3\" \"CLIP\" <Enter>", "Video Frame Editor", " F1-Help F2-Save F8-Execute",
         {{8, 12, "Video editor file: CLIP"}, {8, 16, "Description : "}, {20, 19, ": "},
          {8, 23, "\xB3" "Frame details\xC3\xC4 0"}},
         23, "Frame details"},
    };
    Workspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Session r = ws.run(c.script);
        // The runs here end with exit code 100 when the keys run out while the program is still
        // open; leaving through the main menu gives 0.
        ASSERT_EQ(r.exit_code, 100);
        const Screen& s = r.screen;
        EXPECT_TRUE(shows_editor(s, c.title));
        for (const Label& label : c.labels) {
            SCOPED_TRACE(label.text);
            EXPECT_EQ(s.at(label.column, label.row, int(label.text.size())), label.text);
            // Only the first cell is checked. For a section box that is the border at column 8,
            // which keeps 0x7A even when the title from column 9 has the focus attribute 0x7F.
            EXPECT_EQ(s.attribute(label.column, label.row), 0x7A);
        }
        EXPECT_EQ(s.at(9, c.focus_row, int(c.focus_title.size())), c.focus_title);
        EXPECT_EQ(s.attribute(9, c.focus_row), 0x7F);
        EXPECT_EQ(s.at(1, 48, int(c.functions.size())), c.functions);
        EXPECT_EQ(s.at(1, 50, 28), "\x18\x19 <Enter>-Select <Esc>-Exit");
        EXPECT_EQ(s.attribute(2, 5), 0x8A) << "the main page behind is dimmed";
        expect_no_box(s);
        EXPECT_FALSE(fs::exists(ws.dir() / "WORK" / "CUP.WBJ"));
    }
}

TEST(editor_screens, esc_in_the_file_selection_goes_back_to_the_menu) {
    Workspace ws;
    for (const char* script : {"\"1\" <Esc>", "\"2\" <Esc>", "\"3\" <Esc>"}) {
        SCOPED_TRACE(script);
        Session r = ws.run(script);
        ASSERT_EQ(r.exit_code, 100);
        EXPECT_TRUE(shows_main_menu(r.screen));
        EXPECT_EQ(r.screen.attribute(2, 5), 0x7A) << "no page is left behind";
    }
}

TEST(editor_screens, an_existing_document_shows_its_fields_and_counts) {
    Workspace ws;
    write_bytes(ws.dir() / "WORK" / "BALL.WBJ", ball_object(chart_of(ws)));
    Session r = ws.run("\"1\" \"ball\" <Enter>");
    ASSERT_EQ(r.exit_code, 100);
    // The name was typed in small letters and is shown in capitals; the value starts at column 22,
    // after the 14 characters of the label at column 8.
    EXPECT_EQ(r.screen.at(22, 12, 8), "BALL    ");
    EXPECT_EQ(r.screen.at(22, 15, 12), "A lit ball  ");
    EXPECT_EQ(r.screen.at(8, 23, 20), "\xB3Object details\xC3\xC4 1 ");
    EXPECT_EQ(r.screen.at(8, 28, 20), "\xB3" "Action details\xC3\xC4 1 ");

    // A file the program cannot read is reported and left alone: opening it
    // as an empty document would overwrite it at the first save.
    const std::string cut = ball_object(chart_of(ws)).substr(0, 300);
    write_bytes(ws.dir() / "WORK" / "CUT.WBJ", cut);
    Session refused = ws.run("\"1\" \"CUT\" <Enter>");
    ASSERT_EQ(refused.exit_code, 100);
    EXPECT_TRUE(shows_main_menu(refused.screen));
    EXPECT_NE(refused.screen.at(1, 40, 80).find("File ends early"), std::string::npos);
    EXPECT_EQ(read_file(ws.dir() / "WORK" / "CUT.WBJ"), cut);
}

// --- fields, sections and saving ----------------------------------------------------

TEST(editor_screens, typed_fields_and_sections_are_saved_byte_for_byte) {
    // Each run starts the program anew on the same directory, so files last from run to run. An
    // editor opens with the focus on its first section box. In the object editor Home goes to the
    // name, one Down to the first description line, and four more through the other description
    // lines back to the sections.
    Workspace ws;
    const fs::path work = ws.dir() / "WORK";
    const std::string chart = chart_of(ws);
    // Object: the description, a part with two lines, action, camera, light.
    ws.run("\"1\" \"BALL\" <Enter> <Home> <Down> \"A lit ball\" <Down> <Down> <Down> <Down>"
           " <Enter> \"BALL\" <Enter> <Enter> \"COLOR 2 * 16 + 10\" <Enter> \"SPHERE A, B AT 0, 0, 0 SIZE 1\" <Esc> <Esc>"
           " <Down> <Enter> \"COMPILE\" <Esc> <Down> <Enter> \"POSITION 0, 0, -4\" <Esc>"
           " <Down> <Enter> \"LIGHT CAMERA\" <Esc> <F2> \"y\"");
    EXPECT_EQ(read_file(work / "BALL.WBJ"), ball_object(chart));

    // Animation: the video name changed, an object with its action details.
    ws.run("\"2\" \"RUN\" <Enter> <Home> <Down> <Backspace> <Backspace> <Backspace> \"FILM\" <Down>"
           " \"Moves\" <Down> <Down> <Down> <Down> <Enter> \"BALL\" <Enter> <Enter> \"POSITION TIME, 0, 0\" <Enter>"
           " \"COMPILE\" <Esc> <Esc> <F2> \"y\"");
    FileBytes animation;
    // One object, then two empty sections; the times keep the defaults 0, 0 and 1 of a new
    // document. The object's lines come after the times, and the chart ends the file.
    animation.field("FILM", 16).description({"Moves"}).number(1).number(0).number(0);
    animation.field("0", 8).field("0", 8).field("1", 8);
    animation.field("BALL", 32).number(2).lines({"POSITION TIME, 0, 0", "COMPILE"});
    EXPECT_EQ(read_file(work / "RUN.WNM"), animation.raw(chart).bytes);

    // Frame document: the last description line and one frame detail line.
    ws.run("\"3\" \"CLIP\" <Enter> <Up> \"The end\" <Down> <Enter> \"PIXEL 10, 10 = 15\" <Esc> <F2> \"y\"");
    FileBytes frame;
    // One Up from the frame details reaches the fourth description line, so the first three fields
    // are NULs. A frame document carries no chart.
    frame.description({"", "", "", "The end"}).number(1).line("PIXEL 10, 10 = 15");
    EXPECT_EQ(read_file(work / "CLIP.WVF"), frame.bytes);
}

TEST(editor_screens, saving_asks_first_only_when_the_configuration_wants_it) {
    // Four Ups lead from the frame details to the first description line, where the x is typed.
    const FileBytes empty_frame = FileBytes().description({"x"}).number(0);
    {
        Workspace ws;
        const fs::path file = ws.dir() / "WORK" / "CLIP.WVF";
        Session asked = ws.run("\"3\" \"CLIP\" <Enter> <Up> <Up> <Up> <Up> \"x\" <F2>");
        expect_box(asked.screen, "Save CLIP ? (Y/N)", 0x1E);
        // The declining answers come before the saving one below, because they share the workspace
        // and the file must not exist yet.
        for (const char* answer : {"\"n\"", "\"N\"", "<Esc>"}) {
            SCOPED_TRACE(answer);
            Session r = ws.run(std::string("\"3\" \"CLIP\" <Enter> <Up> <Up> <Up> <Up> \"x\" <F2> ") + answer);
            expect_no_box(r.screen);
            EXPECT_FALSE(fs::exists(file));
        }
        ws.run("\"3\" \"CLIP\" <Enter> <Up> <Up> <Up> <Up> \"x\" <F2> \"j\"");
        EXPECT_EQ(read_file(file), empty_frame.bytes) << "every other key saves";
    }
    // A fresh workspace, so that a file left by the runs above cannot pass for the one written
    // here.
    Workspace ws;
    ws.set_configuration_byte(PromptOnSaveOffset, 'N');
    Session r = ws.run("\"3\" \"CLIP\" <Enter> <Up> <Up> <Up> <Up> \"x\" <F2>");
    expect_no_box(r.screen);
    EXPECT_EQ(read_file(ws.dir() / "WORK" / "CLIP.WVF"), empty_frame.bytes);
}

TEST(editor_screens, a_cleared_name_is_saved_as_noname) {
    Workspace ws;
    Session r = ws.run("\"3\" \"CLIP\" <Enter> <Home> <Ctrl-Del> <F2> \"y\"");
    EXPECT_EQ(r.screen.at(8, 12, 27), "Video editor file: NONAME  ");
    EXPECT_EQ(read_file(ws.dir() / "WORK" / "NONAME.WVF"), FileBytes().description({}).number(0).bytes);
    // The file follows the name field at the time of saving, not the name typed on opening.
    EXPECT_FALSE(fs::exists(ws.dir() / "WORK" / "CLIP.WVF"));
}

// --- leaving --------------------------------------------------------------------------

TEST(editor_screens, leaving_asks_and_offers_to_save_a_changed_document) {
    // Two questions can follow each other: leave, then save. At the first, Enter counts as yes. At
    // the second, n leaves and drops the change while Esc goes back to the editor, so the two must
    // stay distinct.
    struct Case {
        std::string keys;   // after the description was changed
        bool left;          // back in the main menu
        bool written;
        std::string box;    // the question showing, if any
    } cases[] = {
        {"<Esc>", false, false, "Exit video frame editor ? (Y/N)"},
        {"<Esc> \"n\"", false, false, ""},
        {"<Esc> \"y\"", false, false, "Save CLIP ? (Y/N)"},
        {"<Esc> <Enter>", false, false, "Save CLIP ? (Y/N)"},
        {"<Esc> \"y\" <Esc>", false, false, ""},
        {"<Esc> \"y\" \"n\"", true, false, ""},
        {"<Esc> \"Y\" \"y\"", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A workspace per case, so that a CLIP.WVF written by one case cannot spoil another's
        // check for a missing file.
        Workspace ws;
        Session r = ws.run("\"3\" \"CLIP\" <Enter> <Up> \"x\" " + c.keys);
        ASSERT_EQ(r.exit_code, 100);
        EXPECT_EQ(shows_main_menu(r.screen), c.left);
        EXPECT_EQ(shows_editor(r.screen, "Video Frame Editor"), !c.left);
        if (c.left) {
            EXPECT_EQ(r.screen.attribute(2, 5), 0x7A) << "the page is removed";
        }
        EXPECT_EQ(fs::exists(ws.dir() / "WORK" / "CLIP.WVF"), c.written);
        if (!c.box.empty()) {
            // The first letter picks the attribute: the Exit question uses 0x4E, the Save question
            // 0x1E.
            expect_box(r.screen, c.box, c.box[0] == 'E' ? 0x4E : 0x1E);
        } else if (!c.left) {
            expect_no_box(r.screen);
        }
    }
}

TEST(editor_screens, an_unchanged_document_leaves_without_saving) {
    Workspace ws;
    Session r = ws.run("\"1\" \"CUP\" <Enter> <Esc> \"y\"");
    EXPECT_TRUE(shows_main_menu(r.screen));
    EXPECT_FALSE(fs::exists(ws.dir() / "WORK" / "CUP.WBJ"));

    ws.set_configuration_byte(PromptOnExitOffset, 'N');
    Session at_once = ws.run("\"2\" \"RUN\" <Enter> <Esc>");
    EXPECT_TRUE(shows_main_menu(at_once.screen));
    // Turning off the exit question does not turn off the save question. Backspace shortens the
    // video name, which marks the document as changed, while the question still names RUN, the
    // document's own name.
    Session changed = ws.run("\"2\" \"RUN\" <Enter> <Home> <Down> <Backspace> <Esc>");
    expect_box(changed.screen, "Save RUN ? (Y/N)", 0x1E);
}

TEST(editor_screens, a_save_that_cannot_write_keeps_the_screen_open) {
    Workspace ws;
    fs::create_directory(ws.dir() / "WORK" / "BAD.WVF");  // in the way of the file
    // The document is opened as CLIP and renamed on the screen, so the directory is first met at
    // the save. The two y answers are for leaving and saving.
    Session r = ws.run("\"3\" \"CLIP\" <Enter> <Home> <Ctrl-Del> \"BAD\" <Esc> \"y\" \"y\"");
    expect_box(r.screen, "Cannot write BAD.WVF", 0x4E);
    Session stayed = ws.run("\"3\" \"CLIP\" <Enter> <Home> <Ctrl-Del> \"BAD\" <Esc> \"y\" \"y\" <Enter>");
    EXPECT_TRUE(shows_editor(stayed.screen, "Video Frame Editor"));
    EXPECT_EQ(stayed.screen.at(27, 12, 4), "BAD ");
    EXPECT_TRUE(fs::is_directory(ws.dir() / "WORK" / "BAD.WVF"));
}

// --- checks and runs --------------------------------------------------------------------

TEST(editor_screens, f5_checks_the_document) {
    Workspace ws;
    write_bytes(ws.dir() / "WORK" / "BALL.WBJ", ball_object(chart_of(ws)));
    // Nothing is saved, so each case opens RUN as a new document and checks what is in memory. The
    // last two scripts differ only in the object's name: BALL.WBJ is there and GHOST has no file.
    struct Case {
        std::string script, message;
        int attribute;
    } cases[] = {
        {"\"1\" \"BALL\" <Enter> <F5>", "No problems", 0x1E},
        {"\"1\" \"CUP\" <Enter> <F5>", "No object parts", 0x4E},
        {"\"2\" \"RUN\" <Enter> <F5>", "No camera details", 0x4E},
        {"\"2\" \"RUN\" <Enter> <Enter> \"GHOST\" <Enter> <Enter> \"COMPILE\" <Esc> <Esc> <Down> <Enter>"
         " \"POSITION 0, 0, -4\" <Esc> <F5>",
         "GHOST file not found", 0x4E},
        {"\"2\" \"RUN\" <Enter> <Enter> \"BALL\" <Enter> <Enter> \"COMPILE\" <Esc> <Esc> <Down> <Enter> \"POSITION 0, 0, -4\""
         " <Esc> <F5>",
         "No problems", 0x1E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session r = ws.run(c.script);
        ASSERT_EQ(r.exit_code, 100);
        expect_box(r.screen, c.message, c.attribute);
    }
}

TEST(editor_screens, f8_runs_the_frame_details_and_reports) {
    struct Case {
        std::vector<std::string> lines;
        std::string message;
        int attribute;
    } cases[] = {
        {{}, "Nothing to execute", 0x4E},
        {{"PIXEL 10, 10 = 15", "SHIFT X 5"}, "Syntax Error", 0x4E},
        {{"PIXEL 10, 10 = 15"}, "Processing time 1 second", 0x1E},
    };
    Workspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FileBytes file;
        file.description({}).number(int(c.lines.size())).lines(c.lines);
        write_bytes(ws.dir() / "WORK" / "CLIP.WVF", file.bytes);
        Session r = ws.run("\"3\" \"CLIP\" <Enter> <F8>");
        ASSERT_EQ(r.exit_code, 100);
        expect_box(r.screen, c.message, c.attribute);
        EXPECT_TRUE(shows_editor(r.screen, "Video Frame Editor"));
    }
}

TEST(editor_screens, f6_previews_the_object_and_keeps_the_preview_in_its_file) {
    Workspace ws;
    const std::string object = ball_object(chart_of(ws));
    write_bytes(ws.dir() / "WORK" / "BALL.WBJ", object);
    // Each Enter steps on: from the picture to the time, from the time to the memory size, then
    // back to the screen.
    Session reported = ws.run("\"1\" \"BALL\" <Enter> <F6> <Enter>");
    expect_box(reported.screen, "Processing time 1 second", 0x1E);
    Session memory = ws.run("\"1\" \"BALL\" <Enter> <F6> <Enter> <Enter>");
    EXPECT_NE(memory.screen.at(40, 41, 35).find("Memory size "), std::string::npos);

    // The preview makes the document changed: leaving offers to save it.
    ws.run("\"1\" \"BALL\" <Enter> <F6> <Enter> <Enter> <Enter> <Esc> \"y\" \"y\"");
    const std::string saved = read_file(ws.dir() / "WORK" / "BALL.WBJ");
    // Guards the reads of the four bytes in front of the preview data and demands at least one
    // byte of that data.
    ASSERT_GT(saved.size(), object.size() + 4);
    EXPECT_EQ(saved.substr(0, object.size()), object);
    // The length argument is needed because the second byte is NUL, which would end a plain
    // literal.
    EXPECT_EQ(saved.substr(object.size(), 2), std::string("\x03\x00", 2));
    // The cast stops bytes above 127 from counting as negative where char is signed. The bytes 2C
    // 01 would give 44 + 256 = 300; the next check demands that the file ends exactly that far on.
    const size_t length = uint8_t(saved[object.size() + 2]) + 256 * uint8_t(saved[object.size() + 3]);
    EXPECT_EQ(saved.size(), object.size() + 4 + length);

    // The command line's stored preview of the same object is the same.
    Workspace other;
    write_bytes(other.dir() / "WORK" / "BALL.WBJ", object);
    test_support::ScratchDirectory scratch("volibex_preview_");
    ASSERT_EQ(test_support::run_volibex("preview BALL --store -o ball.png", other.dir(), scratch.path()).exit_code, 0);
    EXPECT_EQ(read_file(other.dir() / "WORK" / "BALL.WBJ"), saved);
}

TEST(editor_screens, f9_without_a_preview_and_f1_come_back_to_the_screen) {
    Workspace ws;
    for (const char* keys : {"<F9>", "<F1> <Enter>"}) {
        SCOPED_TRACE(keys);
        Session r = ws.run(std::string("\"1\" \"CUP\" <Enter> ") + keys);
        EXPECT_TRUE(shows_editor(r.screen, "Object Editor"));
        expect_no_box(r.screen);
        EXPECT_EQ(r.screen.at(1, 48, 8), " F1-Help");
        EXPECT_EQ(r.screen.attribute(9, 23), 0x7F) << "the focus stays";
    }
}

// --- the colour charts --------------------------------------------------------------------

TEST(editor_screens, f11_and_f12_exchange_the_charts_in_memory) {
    Workspace ws;
    const std::string system_chart = chart_of(ws);
    // 256 colours of three bytes. The system chart has to differ from all black for the exchanges
    // below to show in the files.
    const std::string black(768, '\0');
    FileBytes dark;
    dark.description({}).number(0).number(0).number(0).number(0).raw(black);
    const fs::path work = ws.dir() / "WORK";
    write_bytes(work / "DARK.WBJ", dark.bytes);

    Session asked = ws.run("\"1\" \"DARK\" <Enter> <F12>");
    expect_box(asked.screen, "Load system color chart ? (Y/N)", 0x4E);
    Session loaded = ws.run("\"1\" \"DARK\" <Enter> <F12> \"y\"");
    expect_box(loaded.screen, "Loaded", 0x1E);
    // Declined, the document stays unchanged and leaves without a question.
    Session declined = ws.run("\"1\" \"DARK\" <Enter> <F12> \"n\" <Esc> \"y\"");
    EXPECT_TRUE(shows_main_menu(declined.screen));
    ws.run("\"1\" \"DARK\" <Enter> <F12> \"y\" <Enter> <Esc> \"y\" \"y\"");
    EXPECT_EQ(read_file(work / "DARK.WBJ"), FileBytes().description({}).number(0).number(0).number(0).number(0).raw(system_chart).bytes);

    // F11: the system chart in memory becomes the document's, which a new
    // document then copies; the chart file stays as it was.
    write_bytes(work / "DARK.WBJ", dark.bytes);
    Session stored = ws.run("\"1\" \"DARK\" <Enter> <F11> \"y\"");
    expect_box(stored.screen, "Saved", 0x1E);
    // The whole exchange happens in one run because the changed system chart lives in memory only.
    // After F11 a single y leaves the object editor: the document itself is unchanged.
    Session r = ws.run("\"1\" \"DARK\" <Enter> <F11> \"y\" <Enter> <Esc> \"y\" \"2\" \"RUN\" <Enter> <F2> \"y\" <Esc> \"y\""
                       " <Esc> \"y\"");
    EXPECT_EQ(r.exit_code, 0);
    const std::string animation = read_file(work / "RUN.WNM");
    // Below 768 bytes the subtraction for substr would wrap, so the test has to stop here.
    ASSERT_GE(animation.size(), 768u);
    EXPECT_EQ(animation.substr(animation.size() - 768), black);
    EXPECT_EQ(read_file(ws.dir() / "VOLIBEX.RGB"), system_chart);
}

TEST(editor_screens, f10_edits_the_chart_in_the_graphics_mode_and_comes_back) {
    Workspace ws;
    Session r = ws.run("\"2\" \"RUN\" <Enter> <F10> <Esc>");
    ASSERT_EQ(r.exit_code, 100);
    EXPECT_TRUE(shows_editor(r.screen, "Animation Editor"));
    EXPECT_EQ(r.screen.at(1, 48, 8), " F1-Help");
    // An untouched chart leaves the document unchanged.
    Session left = ws.run("\"2\" \"RUN\" <Enter> <F10> <Esc> <Esc> \"y\"");
    EXPECT_TRUE(shows_main_menu(left.screen));
    // The chart editor takes the mouse whatever the configuration says; back
    // on the screen the mouse is off again as configured, so pointer motion
    // does not walk the items.
    Session moved = ws.run("\"2\" \"RUN\" <Enter> <F10> <Esc> <Mouse 0 -40> <Wait 50>");
    EXPECT_EQ(moved.screen.attribute(9, 24), 0x7F) << "the focus stays on the objects";
}

// --- the time details --------------------------------------------------------------------

TEST(editor_screens, the_time_details_window_edits_the_three_fields) {
    Workspace ws;
    // Three Downs go from the objects past camera and light to the time details.
    const std::string open = "\"2\" \"RUN\" <Enter> <Down> <Down> <Down> <Enter>";
    Session r = ws.run(open);
    ASSERT_EQ(r.exit_code, 100);
    const Screen& s = r.screen;
    EXPECT_EQ(s.at(50, 34, 12), "Time details");
    EXPECT_EQ(s.attribute(50, 34), 0x7F);
    EXPECT_EQ(s.at(46, 34, 1), "\xDA");
    EXPECT_EQ(s.at(75, 42, 1), "\xD9");
    EXPECT_EQ(s.at(48, 36, 27), "Starting time    : 0       ");
    EXPECT_EQ(s.at(48, 38, 27), "Time increment   : 0       ");
    EXPECT_EQ(s.at(48, 40, 27), "Number of frames : 1       ");
    EXPECT_EQ(s.attribute(67, 36), 0x59) << "the starting time is edited first";
    EXPECT_EQ(s.attribute(10, 20), 0x80) << "the page is dimmed";
    EXPECT_EQ(s.attribute(77, 44), 0x80);

    // The window remembers its field while the screen is open.
    Session again = ws.run(open + " <Down> <Backspace> \"0.04\" <Enter> <Backspace> \"75\" <Esc> <Enter>");
    EXPECT_EQ(again.screen.attribute(67, 40), 0x59);
    EXPECT_EQ(again.screen.at(67, 38, 8), "0.04    ");

    // From the number of frames two Ups reach the starting time and the third stays there. With a
    // wrap-round the 1 would go into the frames as 751; instead the starting time becomes 01,
    // typed behind its default 0.
    Session closed = ws.run(open + " <Down> <Backspace> \"0.04\" <Enter> <Backspace> \"75\" <Up> <Up> <Up> \"1\" <Esc>");
    EXPECT_EQ(closed.screen.attribute(10, 20), 0x7A) << "the page is bright again";
    EXPECT_EQ(closed.screen.at(46, 34, 14), std::string(14, ' '));
    ws.run(open + " <Down> <Backspace> \"0.04\" <Enter> <Backspace> \"75\" <Up> <Up> <Up> \"1\" <Esc> <F2> \"y\"");
    FileBytes f;
    f.field("RUN", 16).description({}).number(0).number(0).number(0).field("01", 8).field("0.04", 8).field("75", 8);
    EXPECT_EQ(read_file(ws.dir() / "WORK" / "RUN.WNM"), f.raw(chart_of(ws)).bytes);
}

// --- the user's journey --------------------------------------------------------------------

// A new user makes a lit sphere in the object editor, previews and saves it,
// makes an animation that moves it, compiles it and leaves; the command line
// then compiles the same video and exports it alike.
TEST(editor_screens, an_object_and_an_animation_made_on_the_screens_compile_as_on_the_command_line) {
    Workspace ws;
    const std::string script =
        "\"1\" \"BALL\" <Enter>"
        " <Enter> \"BALL\" <Enter> <Enter> \"COLOR 2 * 16 + 10\" <Enter> \"SPHERE A, B AT 0, 0, 0 SIZE 1\" <Esc> <Esc>"
        " <Down> <Enter> \"COMPILE\" <Esc>"
        " <Down> <Enter> \"POSITION 0, 0, -4\" <Esc>"
        " <Down> <Enter> \"LIGHT CAMERA\" <Esc>"
        " <F6> <Enter> <Enter> <Enter>"   // the picture, the time, the memory
        " <F2> \"y\" <Esc> \"y\""
        " \"2\" \"RUN\" <Enter>"
        " <Enter> \"BALL\" <Enter> <Enter> \"POSITION TIME - 1, 0, 0\" <Enter> \"COMPILE\" <Esc> <Esc>"
        " <Down> <Enter> \"POSITION 0, 0, -4\" <Esc>"
        " <Down> <Enter> \"LIGHT CAMERA\" <Esc>"
        " <Down> <Enter> <Down> <Backspace> \"0.5\" <Enter> <Backspace> \"4\" <Esc>"
        " <F7> <Enter> <Enter>"           // the time, the memory
        " <Esc> \"y\" \"y\""
        " <Esc> \"y\"";
    Session r = ws.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.console;

    const fs::path video = ws.dir() / "VIDEO" / "RUN.VDO";
    // Read now, because the command line below compiles to the same path. An empty result would
    // let the later comparison pass without a video, hence the assertion that follows.
    const std::string from_screen = read_file(video);
    ASSERT_FALSE(from_screen.empty());
    const std::string object = read_file(ws.dir() / "WORK" / "BALL.WBJ");
    // The script types no description, so the 4 * 48 = 192 bytes of it are left out of the
    // comparison; the rest must match the hand-made object.
    const std::string plain = ball_object(chart_of(ws)).substr(192);  // after the description
    EXPECT_EQ(object.substr(192, plain.size()), plain);
    EXPECT_EQ(object.substr(192 + plain.size(), 2), std::string("\x03\x00", 2)) << "the preview is kept";

    test_support::ScratchDirectory scratch("volibex_journey_");
    // Exported before the command line compiles, so screen.gif comes from the video made on the
    // screens.
    ASSERT_EQ(test_support::run_volibex("export RUN.VDO " + (scratch.path() / "screen.gif").string(), ws.dir(),
                                        scratch.path()).exit_code, 0);
    test_support::CommandRun compiled = test_support::run_volibex("compile RUN --restart --quiet", ws.dir(), scratch.path());
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    EXPECT_EQ(read_file(video), from_screen);
    ASSERT_EQ(test_support::run_volibex("export RUN.VDO " + (scratch.path() / "line.gif").string(), ws.dir(),
                                        scratch.path()).exit_code, 0);
    EXPECT_EQ(read_file(scratch.path() / "line.gif"), read_file(scratch.path() / "screen.gif"));
    const std::string info = test_support::run_volibex("info RUN.VDO", ws.dir(), scratch.path()).out;
    EXPECT_NE(info.find("4 frames"), std::string::npos) << info;
}

}  // namespace

// volibex import and volibex text, run as a user runs them: in a workspace
// made by volibex init, on the shipped examples and small texts.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "documents/document_file.h"
#include "tests/support/workspace.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandRun;
using test_support::read_file;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// TMPDIR for the commands this process starts, while alive.
class TemporaryDirectoryVariable {
public:
    explicit TemporaryDirectoryVariable(const fs::path& directory) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", directory.c_str(), 1);
    }
    ~TemporaryDirectoryVariable() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

class text_commands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        directory_ = scratch_.path();
        workspace_ = directory_ / "ws";
        ASSERT_TRUE(test_support::init_workspace(workspace_));
        work_ = workspace_ / "WORK";
    }
    CommandRun run(const std::string& arguments) { return test_support::run_volibex(arguments, workspace_, directory_); }

    test_support::ScratchDirectory scratch_{"volibex_text_"};
    fs::path directory_, workspace_, work_;
};

TEST_F(text_commands, every_shipped_example_comes_back_byte_for_byte) {
    fs::create_directory(workspace_ / "texts");
    fs::create_directory(workspace_ / "back");
    std::string sources;
    int documents = 0;
    for (const auto& entry : fs::directory_iterator(work_)) {
        const std::string name = entry.path().filename().string();
        CommandRun r = run("text " + name);
        ASSERT_EQ(r.exit_code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.err, "") << name;
        write_text(workspace_ / "texts" / (name + ".txt"), r.out);
        sources += " texts/" + name + ".txt";
        ++documents;
    }
    ASSERT_GT(documents, 10);
    CommandRun r = run("import -o back" + sources);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const auto& entry : fs::directory_iterator(work_)) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(read_file(workspace_ / "back" / entry.path().filename()), read_file(entry.path()));
    }
}

TEST_F(text_commands, import_checks_and_places_findings_at_text_lines) {
    write_text(workspace_ / "cart.txt",
               "object CART\n"
               "part BODY\n"
               "  DISK A, B, C, D AT 0, 0 SIZE 1, 1\n"
               "\n"
               "  SHIFT W, 2\xCF\x80\n"
               "action\n"
               "  COMPILE\n");
    write_text(workspace_ / "ride.txt",
               "animation RIDE\n"
               "object CART\n"
               "  ROTATE Z, TIME\n"
               "camera\n"
               "  FOCUS 2\n"
               "  LIGHT CAMERA\n");
    // The animation comes first and still finds the object imported with it.
    CommandRun r = run("import ride.txt ./cart.txt");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out,
              "ride.txt:6:3: error: LIGHT is not a statement of camera details; it belongs in light details\n"
              "  LIGHT CAMERA\n"
              "  ^\n"
              "ride.txt: Syntax error in camera details\n"
              "./cart.txt:5:9: error: SHIFT takes the axis X, Y or Z, not W\n"
              "  SHIFT W, 2\xCF\x80\n"
              "        ^\n"
              "./cart.txt: Syntax error in BODY\n");
    EXPECT_EQ(r.err, "");
    // Documents with findings are written all the same, as the editor saves them.
    documents::ObjectDocument cart;
    ASSERT_TRUE(documents::read_object_file((work_ / "CART.WBJ").string(), cart).ok());
    EXPECT_EQ(cart.parts[0].lines.lines[1], "SHIFT W, 2\xE3");
}

// The object files of an imported animation are checked as `check` checks
// them, each once: one imported with it by its own check, one of the work
// directory as a compile reads it; one that is not there yet is a note and
// fails nothing.
TEST_F(text_commands, import_checks_the_object_files_an_animation_names) {
    write_text(workspace_ / "wobbly.txt",
               "object WOBBLY\npart P\n  DISK A, B AT\naction\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    ASSERT_EQ(run("import wobbly.txt").exit_code, 1);
    write_text(workspace_ / "cart.txt",
               "object CART\npart BODY\n  SHIFT W\naction\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    write_text(workspace_ / "ride.txt",
               "animation RIDE\n"
               "object CART\n  ROTATE Z, TIME\n"
               "object GLOBE\n  ROTATE X, TIME\n"
               "object LATER\n  MOVE 1\n"
               "object WOBBLY\n  ROTATE Y, 1\n"
               "object GLOBE\n  ROTATE Y, 1\n"
               "camera\n  FOCUS 2\n");
    CommandRun r = run("import ride.txt cart.txt");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out,
              "ride.txt:7:3: error: MOVE is not a statement of action details; it belongs in frame details\n"
              "  MOVE 1\n"
              "  ^\n"
              "ride.txt: object LATER: note: LATER.WBJ is not in the work directory yet\n"
              "ride.txt: Syntax error in LATER action details\n"
              "GLOBE.WBJ: No problems\n"
              "WOBBLY.WBJ: part P line 1:11: error: expected , after B\n"
              "DISK A, B AT\n"
              "          ^\n"
              "WOBBLY.WBJ: Syntax error in object details\n"
              "cart.txt:3:9: error: SHIFT takes the axis X, Y or Z, not W\n"
              "  SHIFT W\n"
              "        ^\n"
              "cart.txt: Syntax error in BODY\n");
    EXPECT_EQ(r.err, "");

    // An animation whose objects are all still to come imports cleanly.
    write_text(workspace_ / "soon.txt", "animation SOON\nobject LATER\n  ROTATE Z, TIME\ncamera\n  FOCUS 2\n");
    r = run("import -o elsewhere soon.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "volibex import: elsewhere is not a directory. Nothing was written\n");
    fs::create_directory(workspace_ / "elsewhere");
    r = run("import -o elsewhere soon.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "soon.txt: object LATER: note: LATER.WBJ is not in the work directory yet\n"
              "soon.txt: No problems\n");
    EXPECT_TRUE(fs::exists(workspace_ / "elsewhere" / "SOON.WNM"));

    // An object file that cannot be read is said as `check` says it.
    fs::copy_file(fs::path(VOLIBEX_TEST_DATA) / "documents" / "object_too_many_parts.WBJ", work_ / "LATER.WBJ");
    r = run("import --force soon.txt");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "soon.txt: No problems\n");
    EXPECT_EQ(r.err.rfind("volibex import: LATER.WBJ: ", 0), 0u) << r.err;
}

TEST_F(text_commands, import_refuses_to_overwrite_and_faulty_texts_write_nothing) {
    const std::string globe = read_file(work_ / "GLOBE.WBJ");
    write_text(workspace_ / "globe.txt",
               "object GLOBE\npart P\n  DISK A, B, C, D AT 0, 0 SIZE 1, 1\naction\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    write_text(workspace_ / "new.txt", "frames NEW\ndetails\n  FILTER\n");
    CommandRun r = run("import new.txt globe.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("volibex import: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("GLOBE.WBJ exists already; --force overwrites it"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(work_ / "NEW.WVF"));
    EXPECT_EQ(read_file(work_ / "GLOBE.WBJ"), globe);

    write_text(workspace_ / "bad.txt", "frames BAD\n  FILTER\n");
    r = run("import new.txt bad.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex import: bad.txt:2:3: error: a detail line outside a section; expected details before it\n"
              "volibex import: nothing was written\n");
    EXPECT_FALSE(fs::exists(work_ / "NEW.WVF"));

    r = run("import --force new.txt globe.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "new.txt: No problems\nglobe.txt: No problems\n");
    EXPECT_NE(read_file(work_ / "GLOBE.WBJ"), globe);
    EXPECT_TRUE(fs::exists(work_ / "NEW.WVF"));

    r = run("import missing.txt");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "volibex import: missing.txt: cannot read the file\n");
}

// Two texts of one document would write one file twice: the pair is
// refused, and nothing of the import is written, whatever the order or the
// case of the names. Documents of one name and two kinds are two files.
TEST_F(text_commands, two_texts_of_one_document_are_refused_and_nothing_is_written) {
    write_text(workspace_ / "one.txt", "frames TWIN\ndetails\n  FILTER\n");
    write_text(workspace_ / "two.txt", "frames Twin\ndetails\n  PIXEL 1, 1 = 2\n");
    write_text(workspace_ / "dot.txt", "frames DOT\ndetails\n  FILTER\n");
    write_text(workspace_ / "twin.txt",
               "object TWIN\npart P\n  SPHERE A, B AT 0, 0, 0 SIZE 1\naction\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    CommandRun r = run("import dot.txt one.txt twin.txt two.txt");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "volibex import: one.txt and two.txt both hold Twin.WVF. Nothing was written\n");
    EXPECT_FALSE(fs::exists(work_ / "DOT.WVF"));
    EXPECT_FALSE(fs::exists(work_ / "TWIN.WVF"));
    EXPECT_FALSE(fs::exists(work_ / "TWIN.WBJ"));

    r = run("import --force -o . dot.txt dot.txt");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "volibex import: dot.txt and dot.txt both hold DOT.WVF. Nothing was written\n");
    EXPECT_FALSE(fs::exists(workspace_ / "DOT.WVF"));

    r = run("import one.txt twin.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(work_ / "TWIN.WVF"));
    EXPECT_TRUE(fs::exists(work_ / "TWIN.WBJ"));
}

// import --force replaces the document by a file of its own: a link planted
// where its temporary might be is not written through (nor removed), and a
// hard link the user keeps to the old document keeps the old document.
TEST_F(text_commands, import_force_writes_no_file_but_its_own) {
    const std::string old_document = read_file(work_ / "HELLO.WVF");  // of the gallery
    ASSERT_FALSE(old_document.empty());
    fs::create_hard_link(work_ / "HELLO.WVF", workspace_ / "hello-backup.wvf");
    const fs::path elsewhere = directory_ / "elsewhere";
    write_text(elsewhere, "someone else's file");
    for (const char* name : {"HELLO.WVF.new", ".HELLO.WVF.new", "HELLO.WVF.tmp"})
        fs::create_symlink(elsewhere, work_ / name);

    write_text(workspace_ / "hello.txt", "frames HELLO\ndetails\n  FILTER\n");
    CommandRun r = run("import --force hello.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(elsewhere), "someone else's file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work_ / "HELLO.WVF")));
    EXPECT_NE(read_file(work_ / "HELLO.WVF"), old_document);
    EXPECT_EQ(read_file(workspace_ / "hello-backup.wvf"), old_document);
    for (const char* name : {"HELLO.WVF.new", ".HELLO.WVF.new", "HELLO.WVF.tmp"})
        EXPECT_TRUE(fs::is_symlink(work_ / name)) << name;
}

TEST_F(text_commands, text_finds_the_document_and_notes_a_dropped_preview) {
    CommandRun r = run("text hello");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "frames HELLO");

    documents::ObjectDocument doc;
    ASSERT_TRUE(documents::read_object_file((work_ / "TORUS.WBJ").string(), doc).ok());
    doc.preview.assign(10, 1);
    ASSERT_TRUE(documents::write_object_file((work_ / "SHOWN.WBJ").string(), doc));
    ASSERT_TRUE(documents::write_object_file((work_ / "TWICE.WBJ").string(), doc));
    fs::copy_file(work_ / "HELLO.WVF", work_ / "TWICE.WVF");
    r = run("text ./WORK/shown.wbj");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "object SHOWN");
    EXPECT_NE(r.err.find("volibex text: ./WORK/shown.wbj: the stored preview is not part of the text"),
              std::string::npos)
        << r.err;

    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"NOTHING", "volibex text: NOTHING: no document NOTHING.WBJ, .WNM or .WVF\n"},
        {"TWICE", "volibex text: TWICE names 2 documents; say which with its extension: TWICE.WBJ TWICE.WVF\n"},
        {"NOTHING.WNM", "volibex text: NOTHING.WNM: File not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r = run(std::string("text ") + c.name);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.error);
    }
}

// A text saved by another editor, with a byte order mark, CR LF and tabs
// for indentation, imports; its findings count a tab as its two blanks.
TEST_F(text_commands, a_text_with_a_byte_order_mark_tabs_and_cr_lf_imports) {
    write_text(workspace_ / "tabs.txt",
               "\xEF\xBB\xBFobject TABS \r\npart P\r\n\tCOLOR 4\r\n\tSPHERE A B AT 0, 0, 0 SIZE 1\r\n");
    CommandRun r = run("import tabs.txt");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "tabs.txt:4:12: error: expected , after A\n"
              "  SPHERE A B AT 0, 0, 0 SIZE 1\n"
              "           ^\n"
              "tabs.txt: Syntax error in P\n");
    documents::ObjectDocument tabs;
    ASSERT_TRUE(documents::read_object_file((work_ / "TABS.WBJ").string(), tabs).ok());
    EXPECT_EQ(tabs.parts[0].lines.lines[0], "COLOR 4");

    // A line that cannot be read, as the README shows it.
    write_text(workspace_ / "ball.txt", "object BALL\n  COMPILE\n");
    r = run("import ball.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex import: ball.txt:2:3: error: a detail line outside a section; expected part NAME, action, "
              "camera or light before it\n"
              "volibex import: nothing was written\n");
}

// Texts that are not UTF-8, hold what no document can, are empty or are one
// endless line are refused at the place; fields the form quotes come back.
TEST_F(text_commands, import_and_text_agree_and_faults_are_placed_at_line_and_column) {
    write_text(workspace_ / "latin1.txt", "object LATIN\ndescription caf\xE9 au lait\n");
    write_text(workspace_ / "tab.txt", "frames TAB\ndetails\n  FILTER\t1\n");
    write_text(workspace_ / "empty.txt", "");
    {
        std::ofstream out(workspace_ / "huge.txt", std::ios::binary);
        out << "frames HUGE\ndetails\n";
        const std::string block(1 << 20, 'A');
        for (int i = 0; i < 20; ++i) out << block;
    }
    struct Case {
        const char* file;
        const char* err;
    };
    const Case cases[] = {
        {"latin1.txt", "latin1.txt:2:16: error: not UTF-8: a sequence cut short\n"},
        {"tab.txt", "tab.txt:3:9: error: the control character U+0009 cannot stand in a document\n"},
        {"empty.txt", "empty.txt:1:1: error: the text is empty; its first line names the document: object, animation "
                      "or frames NAME\n"},
        {"huge.txt", "huge.txt:3:769: error: the line is longer than 768 bytes, which no line of a document is\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CommandRun r = run(std::string("import ") + c.file);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "volibex import: " + std::string(c.err) + "volibex import: nothing was written\n");
    }

    // A time detail that begins with a quote is written in quotes, its
    // quotes doubled, and read back.
    const std::string quoted = "animation QUOTE\nvideo QUOTE\ntime \"\"\"5\" \"0 1\" \"\"\n";
    write_text(workspace_ / "quote.txt", quoted);
    ASSERT_EQ(run("import quote.txt").exit_code, 1) << "the time details are no numbers";
    CommandRun r = run("text QUOTE");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, quoted);

    // A file whose name names no document: the text names it by the name's
    // letters and digits, and says so.
    fs::copy_file(work_ / "GLOBE.WBJ", work_ / "MY-BALL.WBJ");
    r = run("text MY-BALL.WBJ");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "object MYBALL");
    EXPECT_EQ(r.err, "volibex text: MY-BALL.WBJ: MY-BALL is no document name (1 to 8 letters and digits); the text "
                     "names it MYBALL\n");
    write_text(workspace_ / "myball.txt", r.out);
    ASSERT_EQ(run("import myball.txt").exit_code, 0);
    EXPECT_EQ(read_file(work_ / "MYBALL.WBJ"), read_file(work_ / "GLOBE.WBJ"));
}

}  // namespace

namespace {

// Every file of a directory with its bytes, to see that nothing changed.
std::map<std::string, std::string> files_of(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = read_file(entry.path());
    return files;
}

TEST_F(text_commands, commands_take_a_text_source_and_leave_work_alone) {
    fs::create_directory(workspace_ / "src");
    // An animation whose object exists only as a text beside it.
    write_text(workspace_ / "src" / "roll.txt",
               "animation ROLL\nvideo ROLL\ntime 0 1 2\nobject BALL\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    write_text(workspace_ / "src" / "Ball.txt",
               "object BALL\npart SKIN\n  SPHERE A, B AT 0, 0, 0 SIZE 1\naction\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    write_text(workspace_ / "src" / "dot.txt", "frames DOT\ndetails\n  FILTER\n");
    const auto work_before = files_of(work_);

    CommandRun r = run("check src/roll.txt src/dot.txt");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "src/roll.txt: No problems\nsrc/Ball.txt: No problems\nsrc/dot.txt: No problems\n");
    r = run("compile src/roll.txt --quiet");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(workspace_ / "VIDEO" / "ROLL.VDO"));
    r = run("preview src/Ball.txt -o ball.png");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(workspace_ / "ball.png"));
    r = run("run src/dot.txt");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(files_of(work_), work_before);

    // A break names the line of the text that holds it: here the object's,
    // whose PIXEL replaced the part's context with its own message.
    write_text(workspace_ / "src" / "Ball.txt",
               "object BALL\npart SKIN\n  PIXEL 400, 0 = 1\naction\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    r = run("compile src/roll.txt --quiet --restart");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex compile: Break in frame 0\n"
              "volibex compile: Break in object BALL\n"
              "volibex compile: Pixel position out of range\n"
              "volibex compile: src/Ball.txt:3: PIXEL 400, 0 = 1 : Pixel position out of range\n");

    // Without its text beside it the object is missing, as in WORK.
    fs::remove(workspace_ / "src" / "Ball.txt");
    r = run("check src/roll.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "src/roll.txt: object BALL: BALL.WBJ not found in the work directory\nsrc/roll.txt: BALL file not found\n");
}

// A run of a document given as text writes its data files into WORK and
// its video files into VIDEO, as the run of the document in WORK does; only
// a file of the text's own document name stays with the text, so that no
// document of WORK is written. A compile's WRITE is the same.
TEST_F(text_commands, what_a_run_of_a_text_writes_goes_where_the_run_in_work_writes_it) {
    write_text(workspace_ / "wrt.txt",
               "frames WRT\ndetails\n  FLOAT H[2]\n  H[0] = 5\n  H[1] = 7\n  WRITE \"OUTDATA\" FLOAT H\n"
               "  WRITE \"WRT.WVF\" FLOAT H\n  SCREEN 1\n  SAVE \"CLIPW\"\n");
    write_text(workspace_ / "keep.txt", "frames WRT\ndetails\n  FILTER\n");
    ASSERT_EQ(run("import keep.txt").exit_code, 0);
    const std::string kept = read_file(work_ / "WRT.WVF");

    CommandRun r = run("run wrt.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(read_file(work_ / "OUTDATA.DAT").find('7'), std::string::npos);
    EXPECT_TRUE(fs::exists(workspace_ / "VIDEO" / "CLIPW.VDO"));
    EXPECT_EQ(read_file(work_ / "WRT.WVF"), kept);

    write_text(workspace_ / "tick.txt",
               "animation TICK\nvideo TICK\ntime 0 1 2\nobject DOT\n  FLOAT T[1]\n  T[0] = TIME\n"
               "  WRITE \"TICKDATA\" FLOAT T\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    write_text(workspace_ / "dot.txt",
               "object DOT\npart P\n  SPHERE A, B AT 0, 0, 0 SIZE 1\naction\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n");
    r = run("compile tick.txt --quiet");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(work_ / "TICKDATA.DAT").substr(0, 1), "1") << "the last frame's TIME";
    EXPECT_TRUE(fs::exists(workspace_ / "VIDEO" / "TICK.VDO"));
    EXPECT_FALSE(fs::exists(work_ / "DOT.WBJ"));
}

// The directory of a text's documents goes on every way out but SIGKILL:
// also on a second Ctrl-C, which ends the compile at once. One that a
// SIGKILL left is removed by the next command on a text; nothing else in
// the temporary directory is: another user's, a live process's, one whose
// lock is held (a process of another pid namespace), a link.
TEST_F(text_commands, a_text_sources_directory_goes_on_every_way_out_and_a_killed_ones_at_the_next_run) {
    const fs::path temporary = directory_ / "tmp";
    fs::create_directory(temporary);
    const TemporaryDirectoryVariable tmpdir(temporary);
    const auto left = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporary)) names.insert(entry.path().filename().string());
        return names;
    };
    CommandRun r = run("text BENCH");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    write_text(workspace_ / "bench.txt", r.out);
    const fs::path video = workspace_ / "VIDEO" / "BENCH.VDO";
    const fs::path err = directory_ / "err.txt";
    const auto start_compile = [&] {
        fs::remove(video);
        const pid_t child = test_support::start_volibex({"compile", "bench.txt", "--quiet"}, workspace_, err);
        uint32_t size = 0;
        for (int wait = 0; wait < 2000 && video::scan_video_file(video.string(), size) < 1; ++wait) ::usleep(5000);
        return child;
    };

    bool ended_at_once = false;
    for (int round = 0; round < 10 && !ended_at_once; ++round) {
        const pid_t child = start_compile();
        ASSERT_GT(child, 0);
        ::kill(child, SIGINT);
        ::usleep(2000);
        ::kill(child, SIGINT);
        ended_at_once = test_support::wait_volibex(child) == -1;
        EXPECT_EQ(left(), std::set<std::string>{});
    }
    EXPECT_TRUE(ended_at_once) << "the second Ctrl-C ends the process by its signal";

    const pid_t killed = start_compile();
    ASSERT_GT(killed, 0);
    const std::string prefix = "volibex-text-" + std::to_string(killed) + "-";
    ASSERT_EQ(left().size(), 1u);
    const std::string killed_directory = *left().begin();
    EXPECT_EQ(killed_directory.rfind(prefix, 0), 0u) << killed_directory;
    ::kill(killed, SIGKILL);
    test_support::wait_volibex(killed);
    ASSERT_TRUE(fs::is_directory(temporary / killed_directory));

    std::set<std::string> kept = {"volibex-text-" + std::to_string(::getpid()) + "-Alive1", prefix + "Linked",
                                  prefix + "Locked", "volibex-text--Nopid1", "unrelated"};
    for (const std::string& name : kept)
        if (name != prefix + "Linked") fs::create_directory(temporary / name);
    fs::create_directory_symlink(temporary / "unrelated", temporary / (prefix + "Linked"));
    const int locked = ::open((temporary / (prefix + "Locked")).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    if (::getuid() == 0) {
        fs::create_directory(temporary / (prefix + "Others"));
        ASSERT_EQ(::chown((temporary / (prefix + "Others")).c_str(), 65534, 65534), 0);
        kept.insert(prefix + "Others");
    }
    write_text(workspace_ / "dot.txt", "frames DOT\ndetails\n  FILTER\n");
    r = run("check dot.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(left(), kept);
    ::close(locked);
}

TEST_F(text_commands, a_text_source_of_the_wrong_kind_or_with_faults_is_refused) {
    write_text(workspace_ / "dot.txt", "frames DOT\ndetails\n  PIXEL 1, 2\n");
    write_text(workspace_ / "bad.txt", "frames BAD\n  PIXEL 1, 2, 3\n");
    struct Case {
        const char* arguments;
        int exit_code;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"compile dot.txt", 2, "", "volibex compile: dot.txt holds a frame editor document, not an animation\n"},
        {"preview dot.txt --store", 2, "",
         "volibex preview: --store keeps the preview in an object file; dot.txt is a text (volibex import makes the "
         "file)\n"},
        {"run bad.txt", 1, "",
         "volibex run: bad.txt:2:3: error: a detail line outside a section; expected details before it\n"},
        {"run gone.txt", 2, "", "volibex run: gone.txt: cannot read the file\n"},
        {"check dot.txt", 1, "dot.txt:3:13: error: expected = after 2\n  PIXEL 1, 2\n            ^\ndot.txt: Syntax Error\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace

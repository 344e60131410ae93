// What the command line says when it is used wrongly: usage errors,
// unknown commands, a command outside a workspace, no display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandRun;

class command_line : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }
    CommandRun run(const std::string& arguments) {
        return test_support::run_volibex(arguments, scratch_.path(), scratch_.path());
    }

    test_support::ScratchDirectory scratch_{"volibex_command_line_"};
};

TEST_F(command_line, usage_errors_give_the_command_and_its_usage_line) {
    struct Case {
        const char* arguments;
        const char* err;
    };
    const Case cases[] = {
        {"text",
         "volibex text: NAME is required\n"
         "usage: volibex text NAME\n"
         "volibex text --help tells every option\n"},
        {"export A.VDO out.gif --fps 0",
         "volibex export: --fps: Value 0 not in range 1 to 100\n"
         "usage: volibex export FILE OUT [--fps N] [--scale K] [--aspect RATIO] [--filter KIND] [--frame N] [--compatible] [--web]\n"
         "volibex export --help tells every option\n"},
        {"init A B",
         "volibex init: The following argument was not expected: B\n"
         "usage: volibex init DIR\n"
         "volibex init --help tells every option\n"},
        {"import",
         "volibex import: FILE is required\n"
         "usage: volibex import FILE... [-o DIR] [--force]\n"
         "volibex import --help tells every option\n"},
        {"compile SCENE --shading bogus",
         "volibex compile: --shading: bogus not in {interval,exact,check}\n"
         "usage: volibex compile NAME [--restart] [--continue] [--append] [--frames A-B] [-o FILE.VDO] [--quiet] [--wait] [--threads N]\n"
         "volibex compile --help tells every option\n"},
        {"--frob",
         "volibex: The following argument was not expected: --frob\n"
         "usage: volibex [--headless] [--keys FILE] [--clock TIME] [--dump-text FILE] [--dump-attr FILE] "
         "[--dump-png FILE] [--aspect RATIO] [COMMAND ...]\n"
         "volibex --help tells every command and option\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Every command's options are in its usage line, their values named.
    CommandRun r = run("compile");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n', r.err.find('\n') + 1)),
              "volibex compile: NAME is required\nusage: volibex compile NAME [--restart] [--continue] [--append] [--frames A-B] [-o FILE.VDO] "
              "[--quiet] [--wait] [--threads N]");
    CommandRun help = run("compile --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--restart"), std::string::npos) << help.out;
}

TEST_F(command_line, an_unknown_command_lists_the_commands) {
    // The value of an option before it is not taken for the command.
    for (const char* arguments : {"compil SCENE", "--keys compile compil"}) {
        SCOPED_TRACE(arguments);
        CommandRun r = run(arguments);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "volibex: compil is not a command. The commands: init check info export join compile preview run "
                  "import text help play watch");
        EXPECT_NE(r.err.find("\nvolibex --help tells every command and option\n"), std::string::npos) << r.err;
    }
}

TEST_F(command_line, outside_a_workspace_the_searched_directory_and_init_are_named) {
    for (const char* arguments : {"check A.WBJ", "compile SCENE", "text SCENE", "info CLIP"}) {
        SCOPED_TRACE(arguments);
        CommandRun r = run(arguments);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err,
                  "volibex: * Error - File VOLIBEX.CFG not found\n"
                  "volibex: searched in " +
                      fs::canonical(scratch_.path()).string() +
                      "\n"
                      "volibex: the commands run in a workspace (VOLIBEX.CFG, VOLIBEX.RGB, VOLIBEX.FNF, WORK, VIDEO); "
                      "`volibex init DIR` makes one\n");
    }
    // The environment says its own message first, on standard output, then
    // what the commands say (its window: tests/app/window_start_tests.cpp).
    std::ofstream(scratch_.path() / "keys.txt") << "<Esc>\n";
    CommandRun r = run("--headless --keys keys.txt");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "* Error - File VOLIBEX.CFG not found\n");
    EXPECT_EQ(r.err, "volibex: searched in " + fs::canonical(scratch_.path()).string() +
                         "\n"
                         "volibex: the environment runs in a workspace (VOLIBEX.CFG, VOLIBEX.RGB, VOLIBEX.FNF, WORK, "
                         "VIDEO); `volibex init DIR` makes one\n");

    ASSERT_TRUE(test_support::init_workspace(scratch_.path() / "ws"));
    fs::remove(scratch_.path() / "ws" / "VOLIBEX.FNF");
    r = test_support::run_volibex("check WORK/HELLO.WVF", scratch_.path() / "ws", scratch_.path());
    EXPECT_EQ(r.exit_code, 4) << "the environment's code";
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "volibex: * Error - File VOLIBEX.FNF not found");
    // The environment without its glyph file says where it looked, and no more.
    r = test_support::run_volibex("--headless --keys ../keys.txt", scratch_.path() / "ws", scratch_.path());
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, "* Error - File VOLIBEX.FNF not found\n");
    EXPECT_EQ(r.err, "volibex: searched in " + fs::canonical(scratch_.path() / "ws").string() + "\n");
}

// A start directory removed under the shell, and FIFOs, links and
// directories where the help files or the dumps would be: each is said and
// the command goes on or ends at once (a blocked open would hold it until
// the kill after 20 s), and nothing that stands there is written into or
// removed.
TEST_F(command_line, a_removed_directory_and_files_that_are_no_regular_files_are_said) {
    const fs::path gone = scratch_.path() / "gone";
    fs::create_directory(gone);
    const std::string kill_late = "timeout -s KILL 20 ";
    const std::string remove_gone = "rmdir '" + gone.string() + "' && " + kill_late;
    const auto in_gone = [&](const std::string& arguments) {
        fs::create_directory(gone);
        return test_support::run_program(VOLIBEX_BINARY, arguments, gone, scratch_.path(), remove_gone);
    };
    CommandRun r = in_gone("help");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "volibex help: the current directory cannot be read (No such file or directory)\n");
    std::ofstream(scratch_.path() / "keys.txt") << "<Esc>";
    r = in_gone("--headless --keys '" + (scratch_.path() / "keys.txt").string() + "' --dump-text out.txt");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "volibex: the current directory cannot be read (No such file or directory), so the dump "
                     "out.txt has no place\n");

    const fs::path ws = scratch_.path() / "ws";
    ASSERT_TRUE(test_support::init_workspace(ws));
    fs::remove(ws / "volibex.lex");
    for (const char* fifo : {"volibex.lex", "text.txt", "attr.txt", "screen.png", "step.txt"})
        ASSERT_EQ(::mkfifo((ws / fifo).c_str(), 0600), 0) << fifo;
    r = test_support::run_program(VOLIBEX_BINARY, "help", ws, scratch_.path(), kill_late);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "volibex help: the help files volibex.lex and volibex.hlp of " + ws.string() +
                         " cannot be read (each must be a regular file in the help format)\n");

    std::ofstream(ws / "mine.txt") << "mine";
    fs::create_symlink("mine.txt", ws / "link.txt");
    fs::create_directory(ws / "dir.txt");
    std::ofstream(ws / "keys.txt") << "<Dump step.txt> <Dump link.txt> <Dump dir.txt> <Dump plain.txt>";
    r = test_support::run_program(
        VOLIBEX_BINARY, "--headless --keys keys.txt --dump-text text.txt --dump-attr attr.txt --dump-png screen.png",
        ws, scratch_.path(), kill_late);
    EXPECT_EQ(r.exit_code, 100) << "the script ran out";
    std::string said;
    for (const char* name : {"step.txt", "link.txt", "dir.txt", "text.txt", "attr.txt", "screen.png"})
        said += "volibex: cannot write " + (ws / name).string() + ": it is not a regular file\n";
    EXPECT_EQ(r.err, said);
    for (const char* fifo : {"text.txt", "attr.txt", "screen.png", "step.txt"})
        EXPECT_TRUE(fs::is_fifo(ws / fifo)) << fifo;
    EXPECT_TRUE(fs::is_symlink(ws / "link.txt"));
    EXPECT_EQ(test_support::read_file(ws / "mine.txt"), "mine");
    EXPECT_NE(test_support::read_file(ws / "plain.txt").find("Main Menu"), std::string::npos);
}

TEST_F(command_line, the_environment_without_a_display_has_an_exit_code_of_its_own) {
    const CommandRun r = test_support::run_volibex_without_display("", scratch_.path(), scratch_.path());
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.err.find("volibex: "), 0u) << r.err;
    EXPECT_NE(r.err.find("volibex --headless --keys FILE"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Every command on success and on each kind of failure: its exit code, what
// it prints on standard output (results) and on standard error (messages,
// each beginning with "volibex: " or "volibex CMD: "). The commands run
// without a display.
class command_results : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        workspace_ = scratch_.path() / "ws";
        ASSERT_TRUE(test_support::init_workspace(workspace_));
        const std::pair<const char*, const char*> texts[] = {
            {"tiny.txt", "animation TINY\nvideo TINY\ntime 0 1 2\nobject CRYSTAL\n  COMPILE\ncamera\n  POSITION 0, 0, -7\n"},
            {"brk.txt",
             "animation BRK\nvideo BRK\ntime 0 1 2\nobject CRYSTAL\n  FLOAT A[10]\n  A[11] = 1\ncamera\n"
             "  POSITION 0, 0, -7\n"},
            {"bad.txt", "animation BAD\ntime 0 1 2\nobject CRYSTAL\n  COMPILE\ncamera\n  SHIFT W, 1\n"},
            {"nocam.txt", "object NOCAM\npart P\n  COLOR 40\naction\n  COMPILE\n"},
            {"oops.txt", "frames OOPS\ndetails\n  X = 1 / 0\n"},
            {"broken.txt", "frames BROKEN\n  X = 1\n"},
        };
        for (const auto& [name, text] : texts) std::ofstream(workspace_ / name) << text;
        run("import tiny.txt brk.txt bad.txt nocam.txt oops.txt", workspace_);
        ASSERT_EQ(run("compile TINY --quiet", workspace_).exit_code, 0);
        std::ofstream(workspace_ / "VIDEO" / "JUNK.VDO") << "junk";
        // Workspaces that lack the colour chart, or the glyph file.
        for (const char* dir : {"norgb", "nofnf"}) {
            fs::create_directory(scratch_.path() / dir);
            fs::copy_file(workspace_ / "VOLIBEX.CFG", scratch_.path() / dir / "VOLIBEX.CFG");
        }
        fs::copy_file(workspace_ / "VOLIBEX.RGB", scratch_.path() / "nofnf" / "VOLIBEX.RGB");
    }

    CommandRun run(const std::string& arguments, const fs::path& dir) {
        return test_support::run_volibex_without_display(arguments, dir, scratch_.path());
    }

    test_support::ScratchDirectory scratch_{"volibex_results_"};
    fs::path workspace_;
};

TEST_F(command_results, every_command_on_success_and_on_each_failure) {
    struct Case {
        const char* arguments;
        const char* dir;  // in the scratch directory; "ws" is the workspace
        int exit_code;
        const char* out;  // a part of standard output; empty: nothing at all
        const char* err;  // a part of standard error; empty: nothing at all
    };
    const Case cases[] = {
        {"init new", ".", 0, "Workspace created in new\n", ""},
        {"init ws", ".", 1, "", " exists already; nothing was written\n"},
        {"init", ".", 2, "", "volibex init: DIR is required\n"},

        {"check TINY.WNM", "ws", 0, "TINY.WNM: No problems\nCRYSTAL.WBJ: No problems\n", ""},
        {"check BAD.WNM", "ws", 1,
         "BAD.WNM: camera line 1:7: error: SHIFT takes the axis X, Y or Z, not W\nSHIFT W, 1\n      ^\n", ""},
        {"check NOPE.WNM", "ws", 2, "", "volibex check: NOPE.WNM: File not found\n"},
        {"check TINY.WNM", ".", 2, "", "volibex: * Error - File VOLIBEX.CFG not found\n"},
        {"check TINY.WNM", "norgb", 3, "", "volibex: * Error - File VOLIBEX.RGB not found\n"},
        {"check TINY.WNM", "nofnf", 4, "", "volibex: * Error - File VOLIBEX.FNF not found\n"},

        {"info TINY", "ws", 0, "2 frames\n", ""},
        {"info JUNK", "ws", 1, "", "volibex info: JUNK is not a version 2 video file\n"},
        {"info NOPE", "ws", 2, "", "volibex info: cannot read NOPE\n"},

        {"export TINY tiny.gif", "ws", 0, "Wrote 2 frames to tiny.gif\n", ""},
        {"export TINY nodir/tiny.gif", "ws", 1, "", "volibex export: cannot write "},
        {"export TINY tiny.bmp", "ws", 2, "", "volibex export: OUT must end in .gif, .png, .mp4, .webm or /"},
        {"export TINY tiny.png --frame 9", "ws", 2, "", "volibex export: there is no frame 9 in "},
        {"export TINY tiny.gif --web", "ws", 2, "", "volibex export: --web writes a page into a directory: OUT must end in /"},

        {"compile TINY --restart --quiet", "ws", 0, "Processing time ", ""},
        {"compile BRK", "ws", 1, "",
         "volibex compile: BRK.WNM: object CRYSTAL line 2: A[11] = 1 : Array index out of range\n"},
        {"compile BAD", "ws", 1, "",
         "volibex compile: BAD.WNM: camera line 1:7: error: SHIFT takes the axis X, Y or Z, not W\n"
         "volibex compile: SHIFT W, 1\n"
         "volibex compile:       ^\n"},
        {"compile TINY", "ws", 2, "", "volibex compile: TINY.VDO already holds 2 frames: --restart deletes it"},
        {"compile NOPE", "ws", 2, "", "volibex compile: NOPE.WNM not found in the work directory\n"},

        {"preview CRYSTAL", "ws", 0, "Wrote CRYSTAL.png\n", ""},
        {"preview NOCAM", "ws", 1, "", "volibex preview: NOCAM.WBJ: No camera details\n"},
        {"preview NOPE", "ws", 2, "", "volibex preview: NOPE.WBJ not found in the work directory\n"},

        {"run HELLO", "ws", 0, "Processing time ", ""},
        {"run OOPS", "ws", 1, "", "volibex run: OOPS.WVF: frame line 1: X = 1 / 0 : Divide by zero\n"},
        {"run NOPE", "ws", 2, "", "volibex run: NOPE.WVF not found in the work directory\n"},

        {"import tiny.txt -o . --force", "ws", 0, "tiny.txt: No problems\n", ""},
        {"import broken.txt", "ws", 1, "", "volibex import: broken.txt:2:3: error: "},
        {"import gone.txt", "ws", 2, "", "volibex import: gone.txt: cannot read the file\n"},

        {"text TINY", "ws", 0, "animation TINY\n", ""},
        {"text NOPE", "ws", 2, "", "volibex text: NOPE: no document NOPE.WBJ, .WNM or .WVF\n"},

        {"help SPHERE", ".", 0, "SPHERE", ""},
        {"help zzzz", ".", 2, "", "volibex help: nothing on \"zzzz\""},

        // No display: the environment's code, not 2 (VOLIBEX.CFG missing).
        {"play TINY", "ws", 5, "", "volibex play: "},
        {"play JUNK", "ws", 1, "", "volibex play: JUNK is not a version 2 video file\n"},
        {"play NOPE", "ws", 2, "", "volibex play: cannot read NOPE\n"},
        {"play TINY", ".", 2, "", "volibex: * Error - File VOLIBEX.CFG not found\n"},

        {"frob", ".", 2, "", "volibex: frob is not a command. The commands: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + ": volibex " + c.arguments);
        const CommandRun r = run(c.arguments, scratch_.path() / c.dir);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Every line is the program's, the usage line of a usage error too.
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.starts_with("volibex ") || line.starts_with("volibex: ") ||
                        line.starts_with("usage: volibex"))
                << line;
    }
}

}  // namespace

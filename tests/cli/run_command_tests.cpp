// volibex run, as a user runs it: in a workspace made by volibex init, on
// frame editor documents in its WORK directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/document_file.h"
#include "tests/support/workspace.h"
#include "platform/png_file.h"
#include "tests/video/video_test_support.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandRun;

class run_command : public video_test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        ASSERT_EQ(run("init ws", directory_).exit_code, 0);
        workspace_ = directory_ / "ws";
    }

    CommandRun run(const std::string& arguments, const fs::path& dir = {}) {
        fs::path here = dir.empty() ? workspace_ : dir;
        return test_support::run_volibex(arguments, here, directory_);
    }

    void write_document(const std::string& name, const std::vector<std::string>& lines) {
        documents::FrameDocument document = documents::new_frame_document(name);
        for (const std::string& line : lines) ASSERT_TRUE(documents::add_line(document.frame, line)) << line;
        ASSERT_TRUE(documents::write_frame_file((workspace_ / "WORK" / (name + ".WVF")).string(), document));
    }

    void write_keys(const std::string& script) {
        std::ofstream out(workspace_ / "keys.txt");
        out << script;
    }

    std::string video(const std::string& name) const { return (workspace_ / "VIDEO" / name).string(); }

    // Frame n of the video as the export command writes it.
    platform::PngImage exported(const std::string& name, int frame) {
        const std::string png = "frame" + std::to_string(frame) + ".png";
        CommandRun r = run("export " + name + " " + png + " --frame " + std::to_string(frame));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        platform::PngImage image;
        EXPECT_TRUE(platform::read_png((workspace_ / png).string(), image));
        return image;
    }

    fs::path workspace_;
};

// Ctrl-C, SIGTERM and SIGHUP break a run as a key does: the report follows,
// and every frame saved before is whole.
TEST_F(run_command, outside_signals_break_the_run_with_its_report) {
    write_document("LOOP", {"SCREEN 1", "FOR I = 1 TO 1000000", "  SAVE \"LOOP\""});
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(video("LOOP.VDO"));
        const fs::path err_file = directory_ / "interrupt.txt";
        const pid_t child = test_support::start_volibex({"run", "LOOP"}, workspace_, err_file);
        ASSERT_GT(child, 0);
        uint32_t total = 0;
        for (int wait = 0; wait < 2000 && video::scan_video_file(video("LOOP.VDO"), total) < 2; ++wait)
            ::usleep(5000);
        ::kill(child, signal);
        EXPECT_EQ(test_support::wait_volibex(child), 1);
        EXPECT_EQ(test_support::read_file(err_file), "volibex run: User interrupt\n");
        const int frames = video::scan_video_file(video("LOOP.VDO"), total);
        EXPECT_GE(frames, 2);
        EXPECT_EQ(fs::file_size(video("LOOP.VDO")), 784u + 1216u * uint32_t(frames)) << "no torn frame";
    }
}

// A FIFO in place of a document, a video or a data file would block the
// tool that opens it forever; every tool says it cannot read it instead.
TEST_F(run_command, files_that_are_not_regular_are_not_waited_for) {
    for (const char* fifo : {"WORK/ROLL.WNM", "WORK/PIPE.WVF", "WORK/OBJ.WBJ", "WORK/PIPE.DAT", "VIDEO/PIPE.VDO"})
        ASSERT_EQ(::mkfifo((workspace_ / fifo).c_str(), 0600), 0) << fifo;
    write_document("READER", {"READ \"PIPE\" FLOAT A[2]"});
    write_document("LOADER", {"LOAD \"PIPE\" 0"});
    struct Case {
        const char* arguments;
        int exit_code;
        const char* err;
    };
    const Case cases[] = {
        {"compile ROLL", 2, "volibex compile: ROLL.WNM: File cannot be opened\n"},
        {"run PIPE", 2, "volibex run: PIPE.WVF: File cannot be opened\n"},
        {"check OBJ.WBJ", 2, "volibex check: OBJ.WBJ: File cannot be opened\n"},
        {"preview OBJ", 2, "volibex preview: OBJ.WBJ: File cannot be opened\n"},
        {"info PIPE.VDO", 2, "volibex info: cannot read PIPE.VDO\n"},
        {"run READER", 1, nullptr},
        {"run LOADER", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (c.err) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST_F(run_command, runs_frame_details_into_a_video_that_exports) {
    write_document("DISK", {
        "// a shaded disk with a word across it",
        "FOR Y = 10 TO 190",
        "  FOR X = 60 TO 260",
        "    MARK X, Y, 160, 100 \xAE 95, 85",
        "      PIXEL X, Y = 32 + (X - 65) / 13",
        "SAVE \"DISK\"",
        "TEXT X, Y AT 70, 80 SIZE 45, 40",
        "FOR Y = 80 TO 120",
        "  FOR X = 70 TO 250",
        "    PRINT \"VOLI\"",
        "      PIXEL X, Y = 15",
        "SAVE \"DISK\" DELTA",
        "MOVE 8, 0",
        "SAVE \"DISK\" DELTA",
    });
    CommandRun r = run("run DISK");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Processing time ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    uint32_t total = 0;
    EXPECT_EQ(video::scan_video_file(video("DISK.VDO"), total), 3);

    platform::PngImage disk = exported("DISK", 0), text = exported("DISK", 1), moved = exported("DISK", 2);
    ASSERT_EQ(disk.pixels.size(), 64000u);
    ASSERT_EQ(text.pixels.size(), 64000u);
    ASSERT_EQ(moved.pixels.size(), 64000u);
    EXPECT_EQ(disk.pixels[size_t(100 * 320 + 160)], 32 + 95 / 13);
    EXPECT_EQ(disk.pixels[size_t(5 * 320 + 160)], 0);
    int lettered = 0;
    for (size_t i = 0; i < 64000; ++i) {
        if (text.pixels[i] == 15) ++lettered;
        // The delta frame after MOVE 8, 0 is the picture before it, moved.
        ASSERT_EQ(moved.pixels[i], i >= 8 ? text.pixels[i - 8] : 0) << i;
    }
    EXPECT_GT(lettered, 1000);

    // -o keeps the final screen: the last saved frame, through the video's palette.
    CommandRun kept = run("run DISK -o final.png");
    ASSERT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_NE(kept.out.find("Wrote final.png"), std::string::npos) << kept.out;
    platform::PngImage final_screen;
    ASSERT_TRUE(platform::read_png((workspace_ / "final.png").string(), final_screen));
    EXPECT_TRUE(final_screen.indexed);
    EXPECT_EQ(final_screen.pixels, moved.pixels);
    EXPECT_EQ(final_screen.palette, moved.palette);
    EXPECT_EQ(run("run DISK -o final.gif").exit_code, 2);
    CommandRun unwritable = run("run DISK -o nodir/final.png");
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_NE(unwritable.err.find("cannot write nodir/final.png"), std::string::npos) << unwritable.err;
    // A picture to look at.
    fs::copy_file(workspace_ / "frame2.png", fs::temp_directory_path() / "volibex_run_disk.png",
                  fs::copy_options::overwrite_existing);
}

TEST_F(run_command, documents_that_fail_the_check_or_cannot_be_read) {
    write_document("BAD", {"SCREEN 1", "PIXEL 1, 2, 3", "SAVE \"BAD\""});
    CommandRun r = run("run BAD");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex run: BAD.WVF: frame line 2:11: error: expected = after 2\n"
              "volibex run: PIXEL 1, 2, 3\n"
              "volibex run:           ^\n"
              "volibex run: BAD.WVF: Syntax Error\n");
    EXPECT_FALSE(fs::exists(video("BAD.VDO")));

    write_document("EMPTY", {});
    r = run("run empty.wvf");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "volibex run: empty.WVF: Nothing to execute\n");

    EXPECT_EQ(run("run NOSUCH").exit_code, 2);
    EXPECT_EQ(run("run TOO_LONG_NAME").exit_code, 2);
    EXPECT_EQ(run("run").exit_code, 2);
    std::ofstream(workspace_ / "WORK" / "SHORT.WVF") << "x";
    r = run("run SHORT");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("SHORT.WVF"), std::string::npos) << r.err;
}

// The report boxes, then the line the run stopped at with what went wrong.
TEST_F(run_command, a_failed_run_prints_its_report_boxes_and_its_line) {
    struct Case {
        std::vector<std::string> lines;
        const char* report;
    } cases[] = {
        {{"SCREEN 1", "A = 1", "B = A / 0"},
         "volibex run: Maths error\nvolibex run: Divide by zero\nvolibex run: Line 3\n"
         "volibex run: FAIL.WVF: frame line 3: B = A / 0 : Divide by zero\n"},
        {{"LOAD \"NONE\" FRAME 0"},
         "volibex run: File not found\nvolibex run: FAIL.WVF: frame line 1: LOAD \"NONE\" FRAME 0 : File not found\n"},
        {{"MOVE 0, 200"},
         "volibex run: Move displacement too large\n"
         "volibex run: FAIL.WVF: frame line 1: MOVE 0, 200 : Move displacement too large\n"},
        {{"IF 1", "  CALL MISSING"},
         "volibex run: Error in frame editor details\nvolibex run: Label MISSING undefined\nvolibex run: Line 2\n"
         "volibex run: FAIL.WVF: frame line 2:   CALL MISSING : Label MISSING undefined\n"},
        // No key script, no mouse.
        {{"MOUSE X, Y COLOR K"},
         "volibex run: Mouse not detected\nvolibex run: FAIL.WVF: frame line 1: MOUSE X, Y COLOR K : Mouse not detected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        write_document("FAIL", c.lines);
        CommandRun r = run("run FAIL");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.report);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(run_command, a_key_script_drives_the_colour_chart_and_the_mouse) {
    write_document("KEYS", {"COLORCHART C", "X = 5", "MOUSE X, Y COLOR C", "SAVE \"KEYS\""});
    // Right: colour 26; the left button paints at the pointer, which moved
    // one pixel right; any key ends the painting.
    write_keys("<Right> <Enter> <Mouse 8 0> <Click L> \"q\"");
    CommandRun r = run("run KEYS --keys keys.txt");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    platform::PngImage frame = exported("KEYS", 0);
    ASSERT_EQ(frame.pixels.size(), 64000u);
    EXPECT_EQ(frame.pixels[size_t(199 * 320 + 6)], 26);
    EXPECT_EQ(frame.pixels[size_t(199 * 320 + 5)], 0);

    // A script that runs out while the editor waits ends the run as a user
    // interrupt, and the screen of that moment can be kept.
    fs::remove(video("KEYS.VDO"));
    write_keys("<Right> <Down>");
    r = run("run KEYS --keys keys.txt --dump-png chart.png");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "volibex run: User interrupt\n");
    EXPECT_FALSE(fs::exists(video("KEYS.VDO")));
    platform::PngImage dump;
    ASSERT_TRUE(platform::read_png((workspace_ / "chart.png").string(), dump));
    EXPECT_EQ(dump.width, 640);
    fs::copy_file(workspace_ / "chart.png", fs::temp_directory_path() / "volibex_run_chart.png",
                  fs::copy_options::overwrite_existing);

    // Without a script the chart editor gives the colour under its cursor
    // at once.
    write_document("NOKEYS", {"COLORCHART C", "PIXEL 0, 0 = C", "SAVE \"NOKEYS\""});
    r = run("run NOKEYS");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    frame = exported("NOKEYS", 0);
    ASSERT_EQ(frame.pixels.size(), 64000u);
    EXPECT_EQ(frame.pixels[size_t(199 * 320)], 10);

    EXPECT_EQ(run("run KEYS --keys missing.txt").exit_code, 2);
    write_keys("<NoSuchKey>");
    EXPECT_EQ(run("run KEYS --keys keys.txt").exit_code, 2);
}

// DIAGNOSE reads the keys that wait before it shows its display: a script
// that has run out ends the run all the same (it once read Esc for ever).
TEST_F(run_command, a_script_that_runs_out_in_diagnose_ends_the_run) {
    write_document("DIAG", {"R = 1", "DIAGNOSE \"R\", 1", "SAVE \"DIAG\""});
    write_keys("");
    CommandRun r = test_support::run_program("/usr/bin/timeout",
                                             std::string("-s KILL 60 '") + VOLIBEX_BINARY + "' run DIAG --keys keys.txt",
                                             workspace_, directory_);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "volibex run: User interrupt\n");
}

}  // namespace

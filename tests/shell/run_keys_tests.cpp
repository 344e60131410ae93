// A key the user presses while a compile, a preview or a run of frame
// details is busy breaks it as a user interrupt, whatever its code: the
// real program headless, each key played at a keyboard poll in the middle
// of the run (<Polls N>), its report boxes dumped as they wait. Every code
// below 32 and every extended key is tried, since those are the codes that
// could be taken for a failure's.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/shell/program_run.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using program_test::Workspace;

// The keys as script tokens: Ctrl-T (the README's example), the codes
// 1..31, then every extended key the scripts can name.
std::vector<std::string> every_control_and_extended_key() {
    std::vector<std::string> keys = {"<Ctrl-T>"};
    for (int code = 1; code < 32; ++code) keys.push_back("<Code " + std::to_string(code) + ">");
    for (const char* name : {"Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1", "F2",
                             "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Ctrl-Left",
                             "Ctrl-Right", "Ctrl-End", "Ctrl-PgDn", "Ctrl-Home", "Ctrl-PgUp", "Ctrl-Up", "Ctrl-Down",
                             "Ctrl-Ins", "Ctrl-Del", "Alt-PgUp", "Alt-PgDn"})
        keys.push_back(std::string("<") + name + ">");
    for (const char c : std::string("QWERTYUIOPASDFGHJKLZXCVBNM1234567890"))
        keys.push_back(std::string("<Alt-") + c + ">");
    return keys;
}

// The text of the message box a dump shows (row 41, where a box at offset 1
// writes it); empty when none.
std::string box_text(const fs::path& dump) {
    std::ifstream in(dump);
    std::string row;
    for (int r = 1; r <= 41 && std::getline(in, row); ++r) {
    }
    std::smatch m;
    return std::regex_search(row, m, std::regex("[A-Za-z][ -~]*[A-Za-z0-9]")) ? m.str() : std::string();
}

class run_keys : public testing::Test {
protected:
    void SetUp() override {
        // A part that takes a few hundred statements, polled one by one.
        write("keyball.txt",
              "object KEYBALL\npart BALL\n  FOR I = 1 TO 200\n    A = I\n  SPHERE A, B AT 0, 0, 0 SIZE 1\n"
              "action\n  COMPILE\ncamera\n  POSITION 0, 0, -5\nlight\n  LIGHT CAMERA\n");
        write("keyroll.txt",
              "animation KEYROLL\nvideo KEYROLL\ntime 0 0.04 200\nobject KEYBALL\n  SHIFT X, TIME\n  COMPILE\n"
              "camera\n  POSITION 0, 0, -5\nlight\n  LIGHT CAMERA\n");
        write("keyspin.txt", "frames KEYSPIN\ndetails\n  FOR I = 1 TO 100000\n    PIXEL 1, 1 = 2\n");
        const test_support::CommandRun r =
            test_support::run_volibex("import keyball.txt keyroll.txt keyspin.txt", ws_.dir(), ws_.dir());
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(ws_.dir() / name) << text; }
    // The dump file of box `box` after key `key`.
    fs::path dump(char run, size_t key, int box) const {
        return ws_.dir() / (std::string(1, run) + std::to_string(key) + "_" + std::to_string(box) + ".txt");
    }

    Workspace ws_;
    const std::vector<std::string> keys_ = every_control_and_extended_key();
};

TEST_F(run_keys, every_key_pressed_during_a_compile_is_a_user_interrupt) {
    // The animation editor's compile, again and again: after the first the
    // video file holds frames, and Y starts it afresh. The frames are made
    // several at once and the polls of all of them count: the key comes
    // after some forty frames' polls, when the first frame is made whatever
    // the threads' pace.
    std::string script = "\"2\" \"KEYROLL\" <Enter>";
    for (size_t k = 0; k < keys_.size(); ++k) {
        script += std::string(" <F7>") + (k > 0 ? " \"y\"" : "") + " <Polls 8000> " + keys_[k];
        for (int box = 1; box <= 3; ++box) script += " <Dump " + dump('c', k, box).string() + "> <Enter>";
    }
    ASSERT_EQ(ws_.run(script).exit_code, 100);
    for (size_t k = 0; k < keys_.size(); ++k) {
        SCOPED_TRACE(keys_[k]);
        EXPECT_TRUE(std::regex_match(box_text(dump('c', k, 1)), std::regex("Break in frame [1-9][0-9]*")))
            << box_text(dump('c', k, 1));
        EXPECT_EQ(box_text(dump('c', k, 2)), "Break in object KEYBALL");
        EXPECT_EQ(box_text(dump('c', k, 3)), "User interrupt");
    }
}

TEST_F(run_keys, every_key_pressed_during_a_preview_is_a_user_interrupt) {
    std::string script = "\"1\" \"KEYBALL\" <Enter>";
    for (size_t k = 0; k < keys_.size(); ++k)
        script += " <F6> <Polls 50> " + keys_[k] + " <Dump " + dump('p', k, 1).string() + "> <Enter>";
    ASSERT_EQ(ws_.run(script).exit_code, 100);
    for (size_t k = 0; k < keys_.size(); ++k) {
        SCOPED_TRACE(keys_[k]);
        EXPECT_EQ(box_text(dump('p', k, 1)), "User interrupt");
    }
}

TEST_F(run_keys, every_key_pressed_during_frame_details_is_a_user_interrupt) {
    std::string script = "\"3\" \"KEYSPIN\" <Enter>";
    for (size_t k = 0; k < keys_.size(); ++k)
        script += " <F8> <Polls 500> " + keys_[k] + " <Dump " + dump('f', k, 1).string() + "> <Enter>";
    ASSERT_EQ(ws_.run(script).exit_code, 100);
    for (size_t k = 0; k < keys_.size(); ++k) {
        SCOPED_TRACE(keys_[k]);
        EXPECT_EQ(box_text(dump('f', k, 1)), "User interrupt");
    }

    // volibex run takes the same script: the key breaks the run, and the
    // report names no line.
    write("keys.txt", "<Polls 500> <Ctrl-T>");
    const test_support::CommandRun r = test_support::run_volibex("run KEYSPIN --keys keys.txt", ws_.dir(), ws_.dir());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "volibex run: User interrupt\n");
}

}  // namespace

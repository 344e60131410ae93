// What SIGKILL at a random moment leaves: a compile killed again and again
// and continued each time ends as the unbroken compile's video, and a file
// being written (a data file of WRITE, a document of import) is always the
// old file or the new one, whole. The moments are random; the seed is in
// the trace of a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/workspace.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class kill_at_random : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        workspace_ = scratch_.path() / "ws";
        ASSERT_TRUE(test_support::init_workspace(workspace_));
        seed_ = std::random_device{}();
        random_.seed(seed_);
    }

    test_support::CommandRun run(const std::string& arguments) {
        return test_support::run_volibex(arguments, workspace_, scratch_.path());
    }

    void write_text(const std::string& name, const std::string& text) {
        std::ofstream(workspace_ / name, std::ios::binary) << text;
    }

    // Starts volibex, kills it after a delay drawn from [0, limit) and waits
    // for it. True when the kill came before the command had ended.
    bool kill_after_random_delay(const std::vector<std::string>& arguments, Clock::duration limit) {
        const pid_t child = test_support::start_volibex(arguments, workspace_, scratch_.path() / "err.txt");
        EXPECT_GT(child, 0);
        if (child <= 0) return false;
        const auto delay_us = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
        ::usleep(useconds_t(std::uniform_int_distribution<long long>(0, delay_us)(random_)));
        ::kill(child, SIGKILL);
        return test_support::wait_volibex(child) == -1;
    }

    test_support::ScratchDirectory scratch_{"volibex_kill"};
    fs::path workspace_;
    unsigned seed_ = 0;
    std::mt19937 random_;
};

// The ball moves with TIME, drifts with what the running sum of INC adds
// to COUNT × INC (nothing until the seventh frame, then a few of TIME's last
// bits, enlarged), and jumps with RND: a continue that took up TIME or RND
// anywhere but where the unbroken compile stood draws other frames.
const char* const RollText = R"(object BALL
part BALL
  COLOR 40
  SPHERE A, B AT 0, 0, 0 SIZE 1
action
  COMPILE
camera
  POSITION 0, 0, -5
light
  LIGHT CAMERA
)";

std::string roll_text(const std::string& name) {
    return "animation " + name + "\nvideo " + name + "\ntime 0 0.04 16\nobject BALL\n  SHIFT X, TIME * 3 - 1\n"
           "  SHIFT Y, (TIME - COUNT * INC) * 10000000 + RND - 0.5\n  ROTATE Y, TIME * 250°\n  COMPILE\n"
           "camera\n  POSITION 0, 0, -5\nlight\n  LIGHT CAMERA\n";
}

TEST_F(kill_at_random, a_compile_killed_and_continued_ends_as_the_unbroken_compile) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    write_text("ball.txt", RollText);
    write_text("whole.txt", roll_text("WHOLE"));
    write_text("roll.txt", roll_text("ROLL"));
    ASSERT_EQ(run("import ball.txt whole.txt roll.txt").exit_code, 0);
    const auto started = Clock::now();
    ASSERT_EQ(run("compile WHOLE --quiet").exit_code, 0);
    const Clock::duration unbroken_time = Clock::now() - started;
    const std::string unbroken = test_support::read_file(workspace_ / "VIDEO" / "WHOLE.VDO");
    ASSERT_GT(unbroken.size(), size_t(video::FirstFrameOffset));

    const fs::path video = workspace_ / "VIDEO" / "ROLL.VDO";
    // Kills within the first half of an unbroken compile's time, so that
    // most land inside the run and each run still gets some frames done.
    int kills = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool started_before = fs::exists(video);
        std::vector<std::string> arguments{"compile", "ROLL", "--quiet"};
        if (started_before) arguments.push_back("--continue");
        if (kill_after_random_delay(arguments, unbroken_time / 2)) ++kills;
        // Appends go in order, so whatever the kill left is where the
        // unbroken compile's file once stood, cut somewhere.
        const std::string left = test_support::read_file(video);
        ASSERT_TRUE(unbroken.compare(0, left.size(), left) == 0) << left.size() << " bytes";
    }
    EXPECT_GT(kills, 0);
    test_support::CommandRun r = run(fs::exists(video) ? "compile ROLL --quiet --continue" : "compile ROLL --quiet");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(test_support::read_file(video) == unbroken);
    uint32_t total = 0;
    EXPECT_EQ(video::scan_video_file(video.string(), total), 16);
}

// A data file of WRITE rewritten over and over: a CHAR array whose first
// byte counts the writes, the rest fixed. The first run is killed once the
// file is there; the others at random within twice the time that took.
TEST_F(kill_at_random, a_kill_during_write_leaves_the_old_or_the_new_data_file) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    constexpr int Bytes = 20000;
    write_text("writes.txt", "frames WRITES\ndetails\n  CHAR C[" + std::to_string(Bytes) + "]\n  FOR I = 1 TO " +
                                 std::to_string(Bytes - 1) + "\n    C[I] = 90\n  K = 0\n  WHILE K < 1E9\n"
                                 "    K = K + 1\n    C[0] = K - INT(K / 200) * 200\n    WRITE \"D\" CHAR C\n");
    ASSERT_EQ(run("import writes.txt").exit_code, 0);
    const fs::path data = workspace_ / "WORK" / "D.DAT";
    const auto started = Clock::now();
    const pid_t first = test_support::start_volibex({"run", "WRITES"}, workspace_, scratch_.path() / "err.txt");
    ASSERT_GT(first, 0);
    while (!fs::exists(data) && Clock::now() - started < std::chrono::seconds(60)) ::usleep(1000);
    const Clock::duration first_write = Clock::now() - started;
    ::kill(first, SIGKILL);
    ASSERT_EQ(test_support::wait_volibex(first), -1);
    ASSERT_TRUE(fs::exists(data));

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        kill_after_random_delay({"run", "WRITES"}, 2 * first_write);
        const std::string left = test_support::read_file(data);
        ASSERT_EQ(left.size(), size_t(Bytes));
        EXPECT_EQ(left.find_first_not_of('Z', 1), std::string::npos);
    }
}

// import --force rewriting a document that alternates between two texts.
TEST_F(kill_at_random, a_kill_during_a_document_save_leaves_the_old_or_the_new_document) {
    SCOPED_TRACE("seed " + std::to_string(seed_));
    std::string one = "object BIG\n", two = "object BIG\n";
    for (int p = 0; p < 20; ++p) {
        one += "part P" + std::to_string(p) + "\n";
        two += "part Q" + std::to_string(p) + "\n";
        for (int l = 0; l < 60; ++l) {
            one += "  SHIFT X, " + std::to_string(l) + "\n";
            two += "  ROTATE Y, " + std::to_string(l) + "\n";
        }
    }
    one += "action\n  COMPILE\ncamera\n  POSITION 0, 0, -5\n";
    two += "action\n  COMPILE\ncamera\n  POSITION 0, 0, -6\n";
    write_text("one.txt", one);
    write_text("two.txt", two);
    const fs::path document = workspace_ / "WORK" / "BIG.WBJ";
    ASSERT_EQ(run("import two.txt").exit_code, 0);
    const std::string two_file = test_support::read_file(document);
    ASSERT_EQ(run("import one.txt --force").exit_code, 0);
    const std::string one_file = test_support::read_file(document);
    ASSERT_NE(one_file, two_file);

    const auto started = Clock::now();
    ASSERT_EQ(run("import two.txt --force").exit_code, 0);
    const Clock::duration import_time = Clock::now() - started;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        kill_after_random_delay({"import", round % 2 ? "two.txt" : "one.txt", "--force"}, import_time);
        const std::string left = test_support::read_file(document);
        EXPECT_TRUE(left == one_file || left == two_file) << left.size() << " bytes";
    }
}

}  // namespace

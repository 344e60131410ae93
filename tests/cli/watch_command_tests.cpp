// volibex watch driven as a user drives it: a headless watch that sleeps in
// real time while the test edits the text beside it, saving in place, by
// rename, by deleting and making the file again, as editors do.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/png_file.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

const char* const BallText = R"(object BALL
part BALL
  COLOR 4 * 16 + 12
  LUSTER 2
  MODE 24
  SPHERE A, B AT 0, 0, 0 SIZE 1
action
  ROTATE Y, TIME
  COMPILE
camera
  POSITION 0, 1, -5
  DIRECTION 0, 0, 0
light
  AMBIENCE 0.25
  SPECULAR 3
  LIGHT -3, 4, -6
)";

// A ball rolled by a global: frame N is what frames 0..N leave in X0.
const char* const RollText = R"(animation ROLL
video ROLL
time 0 0.1 5
object BALL
  SET X0 = -2
  X0 = X0 + 0.4
  POSITION X0, 0, 0
  ROTATE Z, -TIME
  COMPILE
camera
  SCREEN 9 * 16 + 2
  POSITION 0, 1, -5
  DIRECTION 0, 0, 0
light
  AMBIENCE 0.25
  LIGHT -3, 4, -6
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class watch_command : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        workspace_ = scratch_.path() / "ws";
        ASSERT_TRUE(test_support::init_workspace(workspace_));
        std::ofstream(scratch_.path() / "keys.txt") << "<Sleep 600000>\n";
        fs::create_directory(workspace_ / "ref");
        fs::create_directory(scratch_.path() / "ref_run");
    }

    void TearDown() override {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            test_support::wait_volibex(child_);
        }
    }

    void start(const std::string& text_file) {
        start_with({"--headless", "--keys", (scratch_.path() / "keys.txt").string(), "watch", text_file, "--dump-png",
                    "dump.png", "-o", "shown.png"});
    }
    void start_with(const std::vector<std::string>& arguments) {
        child_ = test_support::start_volibex(arguments, workspace_, scratch_.path() / "err.txt",
                                             scratch_.path() / "out.txt");
        ASSERT_GT(child_, 0);
    }
    // Ctrl-C in the terminal ends the watch; its exit code.
    int stop() {
        ::kill(child_, SIGINT);
        const int code = test_support::wait_volibex(child_);
        child_ = -1;
        return code;
    }

    std::string out() const { return test_support::read_file(scratch_.path() / "out.txt"); }
    std::string err() const { return test_support::read_file(scratch_.path() / "err.txt"); }
    int pictures_shown() const {
        const std::string text = out();
        int count = 0;
        for (size_t at = text.find("Shown "); at != std::string::npos; at = text.find("Shown ", at + 1)) ++count;
        return count;
    }

    // Waits, a long while under the sanitizers, for what the watch says.
    static bool eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool shown(int pictures) {
        return eventually([&] { return pictures_shown() >= pictures; });
    }
    bool said(const std::string& text) {
        return eventually([&] { return err().find(text) != std::string::npos; });
    }

    void save_in_place(const std::string& name, const std::string& text) {
        std::ofstream(workspace_ / name, std::ios::binary | std::ios::trunc) << text;
    }
    // As vim and many IDEs save: a new file renamed over the old one.
    void save_by_rename(const std::string& name, const std::string& text) {
        std::ofstream(workspace_ / (name + ".new"), std::ios::binary) << text;
        fs::rename(workspace_ / (name + ".new"), workspace_ / name);
    }

    // What volibex preview writes for the object text.
    platform::PngImage preview_of(const std::string& text) {
        std::ofstream(workspace_ / "ref" / "ball.txt", std::ios::binary | std::ios::trunc) << text;
        const test_support::CommandRun run =
            test_support::run_volibex("preview ref/ball.txt -o ref/ball.png", workspace_, scratch_.path() / "ref_run");
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return png("ref/ball.png");
    }
    platform::PngImage png(const std::string& name) {
        platform::PngImage image;
        EXPECT_TRUE(platform::read_png((workspace_ / name).string(), image)) << name;
        return image;
    }
    // Frame n of what volibex compile makes of the animation text, as
    // volibex export writes it.
    platform::PngImage compiled_frame(const std::string& text_file, int n) {
        const test_support::CommandRun compiled =
            test_support::run_volibex("compile " + text_file + " --restart --quiet", workspace_, scratch_.path() / "ref_run");
        EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
        const test_support::CommandRun exported = test_support::run_volibex(
            "export ROLL.VDO ref/frame.png --frame " + std::to_string(n), workspace_, scratch_.path() / "ref_run");
        EXPECT_EQ(exported.exit_code, 0) << exported.err;
        return png("ref/frame.png");
    }
    static bool same_picture(const platform::PngImage& a, const platform::PngImage& b) {
        return a.width == b.width && a.height == b.height && a.pixels == b.pixels && a.palette == b.palette;
    }

    test_support::ScratchDirectory scratch_{"volibex_watch"};
    fs::path workspace_;
    pid_t child_ = -1;
};

// The work and video directories as they were: the watch works on a copy.
std::vector<std::string> directory_listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string() + ":" + std::to_string(entry.file_size()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(watch_command, shows_every_save_and_keeps_the_last_picture_while_the_text_is_faulty) {
    const std::vector<std::string> work_before = directory_listing(workspace_ / "WORK");
    save_in_place("ball.txt", BallText);
    start("ball.txt");
    ASSERT_TRUE(shown(1)) << err();
    const platform::PngImage first = png("shown.png");
    EXPECT_TRUE(same_picture(first, preview_of(BallText)));
    const platform::PngImage first_screen = png("dump.png");

    // A fault: said on standard error and over the picture, which stays.
    save_in_place("ball.txt", replaced(BallText, "SPHERE A, B", "SPHERE A B"));
    ASSERT_TRUE(said("ball.txt:6:12: error: expected , after A")) << err();
    EXPECT_TRUE(same_picture(png("shown.png"), first));
    const platform::PngImage faulty_screen = png("dump.png");
    ASSERT_EQ(faulty_screen.pixels.size(), first_screen.pixels.size());
    const size_t row_bytes = size_t(faulty_screen.width) * 3;
    // A row of text for each line the fault takes on standard error.
    size_t fault_lines = 0;
    for (size_t at = err().find("volibex watch: "); at != std::string::npos; at = err().find("volibex watch: ", at + 1))
        ++fault_lines;
    ASSERT_GE(fault_lines, 2u) << err();
    const size_t text_rows = 8 * fault_lines;
    EXPECT_NE(std::vector<uint8_t>(faulty_screen.pixels.begin(), faulty_screen.pixels.begin() + text_rows * row_bytes),
              std::vector<uint8_t>(first_screen.pixels.begin(), first_screen.pixels.begin() + text_rows * row_bytes));
    EXPECT_EQ(std::vector<uint8_t>(faulty_screen.pixels.begin() + text_rows * row_bytes, faulty_screen.pixels.end()),
              std::vector<uint8_t>(first_screen.pixels.begin() + text_rows * row_bytes, first_screen.pixels.end()));

    // Put right by a save through a rename: the new picture, without the fault.
    const std::string moved = replaced(BallText, "LIGHT -3, 4, -6", "LIGHT 3, 4, -6");
    save_by_rename("ball.txt", moved);
    ASSERT_TRUE(shown(2)) << err();
    EXPECT_TRUE(same_picture(png("shown.png"), preview_of(moved)));
    EXPECT_FALSE(same_picture(png("shown.png"), first));

    // Deleted, the file is a fault until it is made again.
    fs::remove(workspace_ / "ball.txt");
    ASSERT_TRUE(said("ball.txt: cannot read the file")) << err();
    save_in_place("ball.txt", BallText);
    ASSERT_TRUE(shown(3)) << err();
    EXPECT_TRUE(same_picture(png("shown.png"), first));
    // The events of each save made one refresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pictures_shown(), 3) << out();

    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(directory_listing(workspace_ / "WORK"), work_before);
    EXPECT_TRUE(fs::is_empty(workspace_ / "VIDEO"));
}

// The manual's example, as it stands there.
TEST_F(watch_command, the_manual_example_keeps_the_picture_of_the_text) {
    std::ofstream(workspace_ / "sleep.keys") << "<Sleep 60000> <Esc>\n";
    save_in_place("ball.txt", BallText);
    start_with({"--headless", "--keys", "sleep.keys", "watch", "ball.txt", "-o", "ball.png"});
    ASSERT_TRUE(shown(1)) << err();
    EXPECT_TRUE(same_picture(png("ball.png"), preview_of(BallText)));
    EXPECT_EQ(stop(), 0);
}

// Frame N of an animation is the compile's, its globals carried through
// frames 0..N; a save of an object's text beside it makes it again.
TEST_F(watch_command, an_animation_shows_the_compiles_frame_and_follows_its_objects_text) {
    save_in_place("ball.txt", BallText);
    save_in_place("roll.txt", RollText);
    start_with({"--headless", "--keys", (scratch_.path() / "keys.txt").string(), "watch", "roll.txt", "--frame", "3",
                "-o", "shown.png"});
    ASSERT_TRUE(shown(1)) << err();
    EXPECT_NE(out().find("Shown roll.txt frame 3 in "), std::string::npos) << out();
    const platform::PngImage first = png("shown.png");
    EXPECT_TRUE(same_picture(first, compiled_frame("roll.txt", 3)));

    save_by_rename("ball.txt", replaced(BallText, "COLOR 4 * 16 + 12", "COLOR 6 * 16 + 12"));
    ASSERT_TRUE(shown(2)) << err();
    EXPECT_TRUE(same_picture(png("shown.png"), compiled_frame("roll.txt", 3)));
    EXPECT_FALSE(same_picture(png("shown.png"), first));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(err(), "");
}

// An object without a text beside the animation is read from the work
// directory, and watched there.
TEST_F(watch_command, an_animation_follows_its_object_files_in_the_work_directory) {
    std::ofstream(workspace_ / "ref" / "ball.txt") << BallText;
    ASSERT_EQ(test_support::run_volibex("import ref/ball.txt", workspace_, scratch_.path() / "ref_run").exit_code, 0);
    save_in_place("roll.txt", RollText);
    start_with({"--headless", "--keys", (scratch_.path() / "keys.txt").string(), "watch", "roll.txt", "-o",
                "shown.png"});
    ASSERT_TRUE(shown(1)) << err();
    const platform::PngImage first = png("shown.png");
    EXPECT_TRUE(same_picture(first, compiled_frame("roll.txt", 0)));

    std::ofstream(workspace_ / "ref" / "ball.txt", std::ios::trunc)
        << replaced(BallText, "COLOR 4 * 16 + 12", "COLOR 6 * 16 + 12");
    ASSERT_EQ(test_support::run_volibex("import ref/ball.txt --force", workspace_, scratch_.path() / "ref_run").exit_code,
              0);
    ASSERT_TRUE(shown(2)) << err();
    EXPECT_TRUE(same_picture(png("shown.png"), compiled_frame("roll.txt", 0)));
    EXPECT_FALSE(same_picture(png("shown.png"), first));
    EXPECT_EQ(stop(), 0);
}

// Left and Right step, Home and End go to the ends, Space plays on to the
// last frame and stops there.
TEST_F(watch_command, keys_step_through_the_frames_and_space_plays_to_the_last) {
    save_in_place("ball.txt", BallText);
    save_in_place("roll.txt", RollText);
    const struct {
        const char* keys;
        int frame;
    } cases[] = {
        {"<Right> <Right> <Left> <Esc>", 1},
        {"<End> <Right> <Left> <Esc>", 3},
        {"<End> <Home> <Left> <Right> <Esc>", 1},
        {"\" \" <Wait 100000> <Esc>", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        std::ofstream(workspace_ / "steps.keys", std::ios::trunc) << c.keys;
        const test_support::CommandRun run = test_support::run_volibex(
            "--headless --keys steps.keys watch roll.txt -o shown.png", workspace_, scratch_.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(same_picture(png("shown.png"), compiled_frame("roll.txt", c.frame)));
    }
}

// Frame details show the screen volibex run -o leaves, the run's keys from
// --keys, played from their start at every save.
TEST_F(watch_command, frame_details_show_the_screen_their_run_leaves) {
    const std::string paint = "frames PAINT\ndetails\n  COLORCHART C\n  X = 5\n  MOUSE X, Y COLOR C\n";
    std::ofstream(workspace_ / "paint.keys") << "<Right> <Enter> <Mouse 8 0> <Click L> \"q\"";
    const auto run_of = [&](const std::string& text) {
        std::ofstream(workspace_ / "ref" / "paint.txt", std::ios::trunc) << text;
        const test_support::CommandRun run = test_support::run_volibex(
            "run ref/paint.txt --keys paint.keys -o ref/paint.png", workspace_, scratch_.path() / "ref_run");
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return png("ref/paint.png");
    };
    save_in_place("paint.txt", paint);
    start_with({"--headless", "--keys", (scratch_.path() / "keys.txt").string(), "watch", "paint.txt", "--keys",
                "paint.keys", "-o", "shown.png"});
    ASSERT_TRUE(shown(1)) << err();
    const platform::PngImage first = png("shown.png");
    EXPECT_TRUE(same_picture(first, run_of(paint)));
    const std::string moved = replaced(paint, "X = 5", "X = 50");
    save_by_rename("paint.txt", moved);
    ASSERT_TRUE(shown(2)) << err();
    EXPECT_TRUE(same_picture(png("shown.png"), run_of(moved)));
    EXPECT_FALSE(same_picture(png("shown.png"), first));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(err(), "");
}

// --keys answers what a run waits for; a script that runs out breaks the
// run as volibex run's does, said over the picture, and the watch goes on.
TEST_F(watch_command, a_run_that_waits_takes_its_keys_from_the_script) {
    save_in_place("diag.txt", replaced(BallText, "  ROTATE Y, TIME\n", "  DIAGNOSE \"R\", 1\n  ROTATE Y, TIME\n"));
    std::ofstream(workspace_ / "esc.keys") << "<Esc>";
    const struct {
        const char* keys;
        int exit_code;
        const char* out;
        const char* err;
    } cases[] = {
        {"<Enter>", 0, "Shown diag.txt in ", ""},
        {"# nothing", 0, "", "volibex watch: User interrupt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        std::ofstream(workspace_ / "run.keys", std::ios::trunc) << c.keys;
        const test_support::CommandRun run = test_support::run_volibex(
            "--headless --keys esc.keys watch diag.txt --keys run.keys", workspace_, scratch_.path());
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out.substr(0, std::string(c.out).size()), c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// An endless loop never hangs the watch: the next save breaks it, and so
// does Ctrl-C.
TEST_F(watch_command, a_save_breaks_a_run_that_never_ends) {
    const std::string endless = replaced(BallText, "  ROTATE Y, TIME\n", "  WHILE 1 = 1\n    R = R + 1\n  ROTATE Y, TIME\n");
    save_in_place("ball.txt", endless);
    start("ball.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pictures_shown(), 0);
    save_by_rename("ball.txt", BallText);
    ASSERT_TRUE(shown(1)) << err();
    EXPECT_TRUE(same_picture(png("shown.png"), preview_of(BallText)));

    save_in_place("ball.txt", endless);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(err(), "");
}

}  // namespace

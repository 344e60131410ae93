// volibex compile --frames and volibex join, run as a user runs them: the
// frames of an animation split into ranges compiled apart and joined again
// must be the whole compile's bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "documents/document_file.h"
#include "tests/support/workspace.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandRun;

// The frames of a video file's bytes, each its header and data.
std::vector<std::string> frames_of(const std::string& video) {
    std::vector<std::string> frames;
    size_t at = video::FirstFrameOffset;
    while (at + video::FrameHeaderBytes <= video.size()) {
        const auto byte = [&](size_t i) { return uint32_t(uint8_t(video[at + i])); };
        const uint32_t size = byte(12) | byte(13) << 8 | byte(14) << 16 | byte(15) << 24;
        frames.push_back(video.substr(at, video::FrameHeaderBytes + size));
        at += video::FrameHeaderBytes + size;
    }
    return frames;
}

class frame_range : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() / ("volibex_frames_" + std::to_string(::getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        ASSERT_EQ(test_support::run_volibex("init ws", directory_, directory_).exit_code, 0);
        workspace_ = directory_ / "ws";
    }
    void TearDown() override { fs::remove_all(directory_); }

    CommandRun run(const std::string& arguments) { return test_support::run_volibex(arguments, workspace_, directory_); }
    std::string video(const std::string& name) { return test_support::read_file(workspace_ / "VIDEO" / name); }

    // An animation of `frames` frames of the shipped globe at TIME from 0 by
    // `increment`, its object's action details `action` before COMPILE.
    void write_animation(const std::string& name, const char* increment, int frames,
                         const std::vector<std::string>& action) {
        documents::AnimationDocument animation = documents::new_animation_document(name, config::ColorChart{});
        documents::set_text(animation.time_increment, increment);
        documents::set_text(animation.frame_count, std::to_string(frames));
        documents::NamedSection* object = documents::add_section(animation.objects, "GLOBE");
        for (const std::string& line : action) documents::add_line(object->lines, line);
        documents::add_line(object->lines, "COMPILE");
        documents::add_line(animation.camera, "POSITION 0, 0, -6");
        documents::add_line(animation.light, "LIGHT CAMERA");
        ASSERT_TRUE(documents::write_animation_file((workspace_ / "WORK" / (name + ".WNM")).string(), animation));
    }

    fs::path directory_, workspace_;
};

// Frames A..B of a range compile are frames A..B of the whole compile, byte
// for byte, behind the same header and palette. DRIFT moves its globe by how
// far TIME, the running sum of INC, has drifted from COUNT * INC: from frame
// 7 on by a visible amount, so a range that started its TIME at
// start + A * INC would draw other frames.
TEST_F(frame_range, a_range_holds_the_whole_compiles_frames) {
    write_animation("DRIFT", "0.1", 12, {"SHIFT X, (TIME - COUNT * INC) * 3000000"});
    for (const char* name : {"BENCH", "DRIFT"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run(std::string("compile ") + name + " --quiet").exit_code, 0);
        const std::string whole = video(std::string(name) + ".VDO");
        const std::vector<std::string> whole_frames = frames_of(whole);
        ASSERT_GE(whole_frames.size(), 12u);
        const int last = int(whole_frames.size()) - 1;
        for (const auto& [first, end] : {std::pair{0, 3}, std::pair{8, last}, std::pair{last, last}}) {
            const std::string out = "R" + std::to_string(first) + ".VDO";
            const CommandRun r = run(std::string("compile ") + name + " --quiet --frames " + std::to_string(first) +
                                     "-" + std::to_string(end) + " -o " + out);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::string range = video(out);
            EXPECT_EQ(range.substr(0, video::FirstFrameOffset), whole.substr(0, video::FirstFrameOffset));
            const std::vector<std::string> range_frames = frames_of(range);
            ASSERT_EQ(int(range_frames.size()), end - first + 1);
            for (int k = first; k <= end; ++k)
                EXPECT_TRUE(range_frames[size_t(k - first)] == whole_frames[size_t(k)]) << "frame " << k;
            fs::remove(workspace_ / "VIDEO" / out);
        }
    }
    // The drift shows: frame 8 is not drawn where frame 0 is.
    const std::vector<std::string> drift = frames_of(video("DRIFT.VDO"));
    EXPECT_FALSE(drift[0] == drift[8]);
    // A range keeps no continuation file and leaves no lock beside its video.
    for (const auto& entry : fs::directory_iterator(workspace_))
        EXPECT_NE(entry.path().extension(), ".lck") << entry.path();
}

TEST_F(frame_range, what_a_range_compile_refuses) {
    write_animation("SEEDED", "0.1", 5, {"RANDOMIZE 3"});
    ASSERT_EQ(run("compile BENCH --quiet --frames 0-1 -o TAKEN.VDO").exit_code, 0);
    struct Case {
        const char* arguments;
        int exit_code;
        const char* message;
    } cases[] = {
        {"compile BOUNCE --frames 0-9 -o B.VDO", 1,
         "BOUNCE: its frames depend on the frames before them, so --frames cannot compile them apart: object GLOBE "
         "action line 1: SET writes a global variable"},
        {"compile SEEDED --frames 0-1 -o B.VDO", 1,
         "object GLOBE action line 1: RANDOMIZE sets the sequence RND draws from in the frames after"},
        {"compile BENCH --frames 0-100 -o B.VDO", 2, "--frames 0-100: the animation has 100 frames (0-99)"},
        {"compile BENCH --frames 5-4 -o B.VDO", 2, "the animation has 100 frames"},
        {"compile BENCH --frames 7 -o B.VDO", 2, "--frames wants A-B, the first and last frame counted from 0"},
        {"compile BENCH --frames 0-3 -o B.PNG", 2, "-o wants a FILE.VDO"},
        {"compile BENCH --frames 0-3 -o TAKEN.VDO", 2, "TAKEN.VDO is there already: --frames writes a new video file"},
        {"compile BENCH --frames 0-3", 2, "--frames requires -o"},
        {"compile BENCH -o B.VDO", 2, "-o requires --frames"},
        {"compile BENCH --frames 0-3 -o B.VDO --continue", 2, "--continue excludes --frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "B.VDO"));
    }
}

// The recipe of a split compile: ranges compiled apart and joined are the
// whole compile, byte for byte, for an even split of BENCH and an odd one
// of SCENE (a range of one frame among them).
TEST_F(frame_range, ranges_joined_are_the_whole_compile) {
    struct Split {
        const char* name;
        std::vector<const char*> ranges;
    } splits[] = {{"BENCH", {"0-39", "40-99"}}, {"SCENE", {"0-12", "13-13", "14-39"}}};
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        ASSERT_EQ(run(std::string("compile ") + split.name + " --quiet").exit_code, 0);
        std::string parts;
        for (size_t i = 0; i < split.ranges.size(); ++i) {
            const std::string part = std::string(split.name) + "P" + std::to_string(i) + ".VDO";
            const CommandRun r =
                run(std::string("compile ") + split.name + " --quiet --frames " + split.ranges[i] + " -o " + part);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            parts += " " + part;
        }
        const CommandRun r = run(std::string("join ") + split.name + "J.VDO" + parts);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(video(std::string(split.name) + "J.VDO") == video(std::string(split.name) + ".VDO"));
    }
}

// A video of its own chart cannot go after BENCH's; a file at OUT stays
// unless --force; a delta first frame becomes the full frame a player shows.
TEST_F(frame_range, what_join_refuses_and_a_delta_first_frame) {
    ASSERT_EQ(run("compile BENCH --quiet --frames 0-1 -o B.VDO").exit_code, 0);
    const std::string bench = video("B.VDO");

    // DELTA: two delta frames that each paint ten pixels of colour 7 at the
    // top left and leave the rest of the screen (rows with no codes).
    std::string delta = bench.substr(0, video::FirstFrameOffset);
    std::string frame(video::FrameHeaderBytes, '\0');
    std::string data = {'\x02', '\x00', '\x07', '\x0a'};
    data += std::string(2 * (video::ScreenHeight - 1), '\0');
    const uint8_t header[] = {0, 0, 0, 0, 0x40, 0x01, 200, 0, 0, 0, 0, 0};
    frame.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < 4; ++i) frame[size_t(12 + i)] = char((data.size() >> (8 * i)) & 0xff);
    frame += data;
    delta += frame + frame;
    {
        std::ofstream out(workspace_ / "VIDEO" / "DELTA.VDO", std::ios::binary);
        out << delta;
    }
    std::string other = bench;
    other[video::VideoHeaderBytes] = char(other[video::VideoHeaderBytes] ^ 1);
    {
        std::ofstream out(workspace_ / "VIDEO" / "OTHER.VDO", std::ios::binary);
        out << other;
    }

    CommandRun r = run("join J.VDO B.VDO OTHER.VDO");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("OTHER.VDO has another palette than B.VDO: only videos of one colour chart can be joined"),
              std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "J.VDO"));
    r = run("join J.VDO B.VDO MISSING.VDO");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("cannot read MISSING.VDO"), std::string::npos) << r.err;

    r = run("join J.VDO B.VDO DELTA.VDO");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Wrote J.VDO: 4 frames of 2 videos, 1 first frame made full"), std::string::npos) << r.out;
    const std::vector<std::string> joined = frames_of(video("J.VDO"));
    const std::vector<std::string> deltas = frames_of(delta);
    ASSERT_EQ(joined.size(), 4u);
    EXPECT_TRUE(joined[0] == frames_of(bench)[0] && joined[1] == frames_of(bench)[1]);
    EXPECT_TRUE(joined[3] == deltas[1]);  // the second delta stays a delta
    uint32_t total = 0;
    ASSERT_EQ(video::scan_video_file((workspace_ / "VIDEO" / "J.VDO").string(), total), 4);
    std::unique_ptr<video::ScreenImage> made_full = video::load_frame((workspace_ / "VIDEO" / "J.VDO").string(), 2);
    ASSERT_TRUE(made_full);
    EXPECT_EQ(video::check_image(*made_full), video::ImageCheck::Full);
    // The full frame: ten pixels of colour 7, then the cleared screen.
    EXPECT_EQ(int(made_full->data[2]), 7);
    EXPECT_EQ(int(made_full->data[3]), 10);

    r = run("join J.VDO B.VDO");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("J.VDO is there already: --force replaces it"), std::string::npos) << r.err;
    EXPECT_EQ(frames_of(video("J.VDO")).size(), 4u);
    ASSERT_EQ(run("join J.VDO B.VDO --force").exit_code, 0);
    EXPECT_TRUE(video("J.VDO") == bench);
}

// A run-time error breaks a range where it breaks the whole compile: in
// the same frame, counted as the animation counts it, with the frames
// before it in the file.
TEST_F(frame_range, a_break_in_a_range_is_the_whole_compiles_break) {
    write_animation("FAILS", "0.1", 8, {"COLOR COUNT * 100"});  // colour 300 in frame 3
    CommandRun whole = run("compile FAILS --quiet");
    EXPECT_EQ(whole.exit_code, 1);
    CommandRun range = run("compile FAILS --quiet --frames 2-5 -o PART.VDO");
    EXPECT_EQ(range.exit_code, 1);
    EXPECT_NE(range.err.find("volibex compile: Break in frame 3\nvolibex compile: Break in object GLOBE\n"),
              std::string::npos) << range.err;
    EXPECT_NE(range.err.find("Color 0 to 255"), std::string::npos) << range.err;
    EXPECT_EQ(range.err.substr(range.err.find("Break in frame")), whole.err.substr(whole.err.find("Break in frame")));
    const std::vector<std::string> whole_frames = frames_of(video("FAILS.VDO"));
    const std::vector<std::string> range_frames = frames_of(video("PART.VDO"));
    ASSERT_EQ(whole_frames.size(), 3u);
    ASSERT_EQ(range_frames.size(), 1u);
    EXPECT_TRUE(range_frames[0] == whole_frames[2]);
}

// The manual page's recipes as a user runs them in the workspace, with this
// build's volibex first on the path: GNU parallel on one machine, and the
// Slurm job script's body for each index of its array (sbatch does nothing
// more on each machine), each joined into the whole compile's bytes.
class manual_recipes : public frame_range {
protected:
    // Runs the shell text in the workspace; its exit code.
    int shell(const std::string& text) {
        {
            std::ofstream out(directory_ / "recipe.sh");
            out << text;
        }
        const std::string bin = fs::path(VOLIBEX_BINARY).parent_path().string();
        const std::string command = "cd '" + workspace_.string() + "' && PATH='" + bin + "':\"$PATH\" bash '" +
                                    (directory_ / "recipe.sh").string() + "' > '" + (directory_ / "recipe.out").string() +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string shell_output() { return test_support::read_file(directory_ / "recipe.out"); }
};

TEST_F(manual_recipes, gnu_parallel_on_one_machine) {
    if (std::system("command -v parallel > /dev/null") != 0) GTEST_SKIP() << "GNU parallel is not installed (scripts/deps)";
    const std::string recipe = test_support::manual_block(
        "    ", "parallel -j 4 volibex compile SCENE --quiet --threads 1 --frames {} -o SCENE{#}.VDO ::: 0-9 10-19 "
               "20-29 30-39");
    ASSERT_NE(recipe, "");
    ASSERT_EQ(shell(recipe), 0) << shell_output();
    ASSERT_EQ(run("compile SCENE --quiet").exit_code, 0);
    EXPECT_TRUE(video("SCENEALL.VDO") == video("SCENE.VDO"));
}

TEST_F(manual_recipes, a_slurm_array_one_task_at_a_time) {
    const std::string script = test_support::manual_block("    ", "#!/bin/bash");
    const std::string join =
        test_support::manual_block("    ", "volibex join SCENEALL.VDO SCENE0.VDO SCENE1.VDO SCENE2.VDO SCENE3.VDO");
    ASSERT_NE(script, "");
    ASSERT_NE(join, "");
    for (int task = 0; task < 4; ++task)
        ASSERT_EQ(shell("export SLURM_ARRAY_TASK_ID=" + std::to_string(task) + "\n" + script), 0) << shell_output();
    ASSERT_EQ(shell(join), 0) << shell_output();
    ASSERT_EQ(run("compile SCENE --quiet").exit_code, 0);
    EXPECT_TRUE(video("SCENEALL.VDO") == video("SCENE.VDO"));
}

}  // namespace

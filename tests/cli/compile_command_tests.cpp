// volibex compile and volibex preview, run as a user runs them: in a
// workspace made by volibex init, on documents written into its WORK
// directory.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <fstream>
#include <sstream>

#include "documents/document_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/workspace.h"
#include "platform/png_file.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandRun;

class compile_command : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() / ("volibex_compile_" + std::to_string(::getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        ASSERT_EQ(run("init ws").exit_code, 0);
        workspace_ = directory_ / "ws";
        work_ = workspace_ / "WORK";

        documents::ObjectDocument ball = documents::new_object_document("BALL", config::ColorChart{});
        documents::NamedSection* part = documents::add_section(ball.parts, "BALL");
        documents::add_line(part->lines, "COLOR 40");
        documents::add_line(part->lines, "SPHERE A, B AT 0, 0, 0 SIZE 1");
        documents::add_line(ball.action, "COMPILE");
        documents::add_line(ball.camera, "POSITION 0, 0, -5");
        documents::add_line(ball.light, "LIGHT CAMERA");
        for (int i = 0; i < 768; ++i) ball.color_chart.rgb[size_t(i)] = uint8_t(i % 64);
        ASSERT_TRUE(documents::write_object_file((work_ / "BALL.WBJ").string(), ball));

        roll_ = documents::new_animation_document("ROLL", config::ColorChart{});
        documents::set_text(roll_.time_increment, "0.25");
        documents::set_text(roll_.frame_count, "4");
        documents::NamedSection* object = documents::add_section(roll_.objects, "BALL");
        documents::add_line(object->lines, "SHIFT X, TIME");
        documents::add_line(object->lines, "COMPILE");
        documents::add_line(roll_.camera, "POSITION 0, 0, -5");
        documents::add_line(roll_.light, "LIGHT CAMERA");
        write_roll();
    }
    void TearDown() override { fs::remove_all(directory_); }

    void write_roll() { ASSERT_TRUE(documents::write_animation_file((work_ / "ROLL.WNM").string(), roll_)); }

    CommandRun run(const std::string& arguments, const fs::path& dir = {}) {
        const fs::path where = dir.empty() ? (workspace_.empty() ? directory_ : workspace_) : dir;
        return test_support::run_volibex(arguments, where, directory_);
    }

    int frames(const std::string& file = "ROLL.VDO") {
        uint32_t total = 0;
        return video::scan_video_file((workspace_ / "VIDEO" / file).string(), total);
    }

    // The hidden files of the start and video directories: temporaries and
    // spares left behind.
    std::set<std::string> hidden_files() const {
        std::set<std::string> names;
        for (const fs::path& dir : {workspace_, workspace_ / "VIDEO"})
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().filename().string()[0] == '.') names.insert(entry.path().string());
        return names;
    }

    fs::path directory_, workspace_, work_;
    documents::AnimationDocument roll_;
};

// A tmpfs of a few pages mounted at a directory while the object lives (the
// test is skipped where mounting is not allowed), filled up but for what
// leave_free leaves: a full disk, for one directory, without filling one.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Fills the disk with one file, then gives back whole pages of it
    // until bytes are free.
    void leave_free(size_t bytes) {
        const fs::path filler = at_ / "filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::string page(4096, 'f');
            while (out.write(page.data(), std::streamsize(page.size()))) {
            }
        }
        const uintmax_t size = fs::file_size(filler) / 4096 * 4096;
        fs::resize_file(filler, size > bytes ? size - bytes : 0);
    }
    void make_room() { fs::remove(at_ / "filler"); }

private:
    fs::path at_;
    bool mounted_ = false;
};

// A configured directory that does not exist sends the files to the start
// directory, as the environment does; the command says so once and exits as
// it would have.
TEST_F(compile_command, a_missing_configured_directory_is_warned_about_once) {
    struct Case {
        int offset;
        const char* setting;
        int exit_code;
        const char* warning;
    };
    const Case cases[] = {
        {112, "VIDEOS", 0, "volibex: warning: video directory VIDEOS does not exist; using the start directory\n"},
        {80, "WORKS", 2, "volibex: warning: work directory WORKS does not exist; using the start directory\n"},
    };
    const std::string configuration = test_support::read_file(workspace_ / "VOLIBEX.CFG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string changed = configuration;
        changed.replace(size_t(c.offset), 32, std::string(c.setting) + std::string(32 - std::strlen(c.setting), '\0'));
        std::ofstream(workspace_ / "VOLIBEX.CFG", std::ios::binary) << changed;
        CommandRun r = run("compile ROLL");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err.find(c.warning), 0u) << r.err;
        EXPECT_EQ(r.err.find("warning", std::strlen(c.warning)), std::string::npos) << "once: " << r.err;
    }
    EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "ROLL.VDO"));
    uint32_t total = 0;
    EXPECT_EQ(video::scan_video_file((workspace_ / "ROLL.VDO").string(), total), 4) << "the start directory took it";
}

TEST_F(compile_command, compiles_into_the_video_directory_and_reports_on_standard_output) {
    CommandRun r = run("compile ROLL");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress bar when standard error is no terminal";
    uint32_t total = 0;
    ASSERT_EQ(video::scan_video_file((workspace_ / "VIDEO" / "ROLL.VDO").string(), total), 4);
    // The time depends on the machine's load; its form and the memory line do not.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Processing time [1-9][0-9]* seconds?\nMemory size " +
                                                   std::to_string(total) + " bytes\n")))
        << r.out;
    EXPECT_TRUE(fs::exists(workspace_ / "volibex.var"));
}

TEST_F(compile_command, an_existing_video_file_needs_an_option) {
    ASSERT_EQ(run("compile roll.wnm").exit_code, 0);
    CommandRun r = run("compile ROLL");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("ROLL.VDO already holds 4 frames"), std::string::npos) << r.err;
    for (const char* option : {"--restart", "--continue", "--append"})
        EXPECT_NE(r.err.find(option), std::string::npos) << option;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(frames(), 4);

    EXPECT_EQ(run("compile ROLL --append --quiet").exit_code, 0);
    EXPECT_EQ(frames(), 8);
    // The appended frames follow another run's: no continuation file
    // describes where they stand, so a later continue is refused.
    EXPECT_FALSE(fs::exists(workspace_ / "volibex.var"));
    EXPECT_EQ(run("compile ROLL --restart").exit_code, 0);
    EXPECT_EQ(frames(), 4);
    EXPECT_EQ(run("compile ROLL --continue").exit_code, 0) << "nothing left to do";
    EXPECT_EQ(frames(), 4);
    EXPECT_EQ(run("compile ROLL --restart --append").exit_code, 2);
}

TEST_F(compile_command, a_break_prints_its_place_and_report_on_standard_error_and_continue_resumes) {
    documents::add_line(roll_.objects[0].lines, "IF COUNT = 2");
    documents::add_line(roll_.objects[0].lines, "  COLOR 300");
    write_roll();
    CommandRun r = run("compile ROLL");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex compile: Break in frame 2\n"
              "volibex compile: Break in object BALL\n"
              "volibex compile: Error in action details\n"
              "volibex compile: Color 0 to 255\n"
              "volibex compile: Line 4\n"
              "volibex compile: ROLL.WNM: object BALL line 4:   COLOR 300 : Color 0 to 255\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(frames(), 2);

    roll_.objects[0].lines.lines.resize(2);
    write_roll();
    r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frames(), 4);

    // A continuation file of another video is refused.
    documents::AnimationDocument other = roll_;
    documents::set_text(other.video_name, "OTHER");
    ASSERT_TRUE(documents::write_animation_file((work_ / "OTHER.WNM").string(), other));
    ASSERT_EQ(run("compile OTHER").exit_code, 0);
    documents::add_line(roll_.objects[0].lines, "IF COUNT = 6");
    documents::add_line(roll_.objects[0].lines, "  COLOR 300");
    documents::set_text(roll_.frame_count, "8");
    write_roll();
    r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "volibex compile: Cannot be continued\n");
    EXPECT_EQ(frames(), 4);
}

// What a compile killed at the wrong moment leaves: a frame written without
// its continuation state and a frame cut short after it. --continue cuts the
// video back, says so, and the result is the unbroken compile's video.
TEST_F(compile_command, continue_mends_what_a_killed_compile_left) {
    documents::AnimationDocument whole = roll_;
    documents::set_text(whole.video_name, "WHOLE");
    ASSERT_TRUE(documents::write_animation_file((work_ / "WHOLE.WNM").string(), whole));
    ASSERT_EQ(run("compile WHOLE").exit_code, 0);
    const std::string unbroken = test_support::read_file(workspace_ / "VIDEO" / "WHOLE.VDO");
    // The byte offsets of the frames, and the end of the last.
    std::vector<size_t> starts{784};
    while (starts.back() < unbroken.size()) {
        const auto* size = reinterpret_cast<const uint8_t*>(unbroken.data() + starts.back() + 12);
        starts.push_back(starts.back() + 16 + (size[0] | size[1] << 8 | size[2] << 16 | size_t(size[3]) << 24));
    }
    ASSERT_EQ(starts.size(), 5u);

    documents::add_line(roll_.objects[0].lines, "IF COUNT = 2");
    documents::add_line(roll_.objects[0].lines, "  COLOR 300");
    write_roll();
    ASSERT_EQ(run("compile ROLL").exit_code, 1);
    ASSERT_EQ(frames(), 2);
    {
        std::ofstream out(workspace_ / "VIDEO" / "ROLL.VDO", std::ios::binary | std::ios::app);
        out << unbroken.substr(starts[2], starts[3] - starts[2] + 20);
    }
    ASSERT_EQ(frames(), 3);

    roll_.objects[0].lines.lines.resize(2);
    write_roll();
    CommandRun r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "volibex compile: ROLL.VDO: Video file cut back to 2 frames\n");
    EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO") == unbroken);
}

// The same at frame 0: the compile kept the state before its first frame,
// so a kill after writing that frame is mended alike.
TEST_F(compile_command, continue_mends_a_kill_after_the_first_frame) {
    documents::AnimationDocument whole = roll_;
    documents::set_text(whole.video_name, "WHOLE");
    ASSERT_TRUE(documents::write_animation_file((work_ / "WHOLE.WNM").string(), whole));
    ASSERT_EQ(run("compile WHOLE").exit_code, 0);
    const std::string unbroken = test_support::read_file(workspace_ / "VIDEO" / "WHOLE.VDO");
    const auto* size = reinterpret_cast<const uint8_t*>(unbroken.data() + 784 + 12);
    const size_t first_end = 784 + 16 + (size[0] | size[1] << 8 | size[2] << 16 | size_t(size[3]) << 24);

    documents::add_line(roll_.objects[0].lines, "IF COUNT = 0");
    documents::add_line(roll_.objects[0].lines, "  COLOR 300");
    write_roll();
    ASSERT_EQ(run("compile ROLL").exit_code, 1);
    ASSERT_LE(frames(), 0);
    {
        std::ofstream out(workspace_ / "VIDEO" / "ROLL.VDO", std::ios::binary | std::ios::trunc);
        out << unbroken.substr(0, first_end);
    }
    ASSERT_EQ(frames(), 1);

    roll_.objects[0].lines.lines.resize(2);
    write_roll();
    CommandRun r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "volibex compile: ROLL.VDO: Video file cut back to 0 frames\n");
    EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO") == unbroken);
}

// A continue makes the video the unbroken compile makes, byte for byte: TIME
// goes on as the running sum of INC that the unbroken compile adds frame by
// frame (with 0.01 and 0.04 it drifts from COUNT × INC, which the ball's
// shift shows ten million times enlarged), and RND goes on from the state
// the last written frame left. Without the RND file a continue seeds RND
// afresh, as before there was one.
TEST_F(compile_command, a_continue_draws_the_frames_of_the_unbroken_compile) {
    struct Case {
        const char* step;
        const char* shift;
    };
    const Case cases[] = {
        {"0.01", "SHIFT X, (TIME - COUNT * INC) * 30000000"},
        {"0.04", "SHIFT X, (TIME - COUNT * INC) * 30000000"},
        {"0.25", "SHIFT X, RND * 4 - 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.shift);
        fs::remove(workspace_ / "VIDEO" / "ROLL.VDO");
        fs::remove(workspace_ / "VIDEO" / "WHOLE.VDO");
        documents::set_text(roll_.time_increment, c.step);
        documents::set_text(roll_.frame_count, "12");
        roll_.objects[0].lines.lines = {c.shift, "COMPILE"};
        documents::AnimationDocument whole = roll_;
        documents::set_text(whole.video_name, "WHOLE");
        ASSERT_TRUE(documents::write_animation_file((work_ / "WHOLE.WNM").string(), whole));
        ASSERT_EQ(run("compile WHOLE").exit_code, 0);
        const std::string unbroken = test_support::read_file(workspace_ / "VIDEO" / "WHOLE.VDO");

        roll_.objects[0].lines.lines = {c.shift, "IF COUNT = 8", "  COLOR 300", "COMPILE"};
        write_roll();
        ASSERT_EQ(run("compile ROLL").exit_code, 1);
        ASSERT_EQ(frames(), 8);
        roll_.objects[0].lines.lines = {c.shift, "COMPILE"};
        write_roll();
        CommandRun r = run("compile ROLL --continue");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO") == unbroken);
    }
}

// A kill after the RND file of a frame was written and before its
// continuation file was: the continue cuts the frame off and takes RND up
// from the frame before, which the RND file keeps too.
TEST_F(compile_command, a_continue_a_frame_behind_takes_rnd_from_the_frame_before) {
    documents::set_text(roll_.frame_count, "12");
    roll_.objects[0].lines.lines = {"SHIFT X, RND * 4 - 2", "COMPILE"};
    documents::AnimationDocument whole = roll_;
    documents::set_text(whole.video_name, "WHOLE");
    ASSERT_TRUE(documents::write_animation_file((work_ / "WHOLE.WNM").string(), whole));
    ASSERT_EQ(run("compile WHOLE").exit_code, 0);

    const auto break_at = [&](const char* count, const char* option) {
        roll_.objects[0].lines.lines = {"SHIFT X, RND * 4 - 2", std::string("IF COUNT = ") + count, "  COLOR 300",
                                        "COMPILE"};
        write_roll();
        EXPECT_EQ(run(std::string("compile ROLL") + option).exit_code, 1);
    };
    break_at("7", "");
    const std::string behind = test_support::read_file(workspace_ / "volibex.var");
    break_at("8", " --continue");
    ASSERT_EQ(frames(), 8);
    std::ofstream(workspace_ / "volibex.var", std::ios::binary | std::ios::trunc) << behind;

    roll_.objects[0].lines.lines = {"SHIFT X, RND * 4 - 2", "COMPILE"};
    write_roll();
    CommandRun r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "volibex compile: ROLL.VDO: Video file cut back to 7 frames\n");
    EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO") ==
                test_support::read_file(workspace_ / "VIDEO" / "WHOLE.VDO"));
}


// The continuation file is replaced by files of the compile's own: a hard
// link the user made to it (a backup), the user's files under the names a
// replacer might take (volibex.var.old, a volibex.var.new linked to another
// file) are never written into or removed, and nothing of the compile's is
// left.
TEST_F(compile_command, the_continuation_file_is_replaced_by_files_of_its_own) {
    documents::add_line(roll_.objects[0].lines, "IF COUNT = 2");
    documents::add_line(roll_.objects[0].lines, "  COLOR 300");
    write_roll();
    ASSERT_EQ(run("compile ROLL").exit_code, 1);
    const std::string state = test_support::read_file(workspace_ / "volibex.var");
    ASSERT_FALSE(state.empty());
    fs::create_hard_link(workspace_ / "volibex.var", workspace_ / "backup.var");
    std::ofstream(workspace_ / "volibex.var.old") << "the user's own backup";
    std::ofstream(workspace_ / "precious") << "precious";
    fs::create_hard_link(workspace_ / "precious", workspace_ / "volibex.var.new");

    roll_.objects[0].lines.lines.resize(2);
    write_roll();
    CommandRun r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frames(), 4);
    EXPECT_NE(test_support::read_file(workspace_ / "volibex.var"), state);
    EXPECT_EQ(test_support::read_file(workspace_ / "backup.var"), state);
    EXPECT_EQ(test_support::read_file(workspace_ / "volibex.var.old"), "the user's own backup");
    EXPECT_EQ(test_support::read_file(workspace_ / "precious"), "precious");
    EXPECT_EQ(fs::hard_link_count(workspace_ / "precious"), 2u);
    EXPECT_TRUE(hidden_files().empty()) << *hidden_files().begin();
}

// A start directory that fills up (a tmpfs, the video file elsewhere). Its
// lock file and the state before frame 0 take a page each; with room for
// no more file the RND file of frame 0 cannot be written, with room for one
// its continuation file cannot: the compile breaks in frame 0, and the
// files keep the state before it, so that once there is room a continue
// cuts the frame off, compiles it again and ends as the unbroken compile.
TEST_F(compile_command, a_full_start_directory_keeps_the_last_continuation_file_and_continue_resumes) {
    documents::AnimationDocument whole = roll_;
    documents::set_text(whole.video_name, "WHOLE");
    ASSERT_TRUE(documents::write_animation_file((work_ / "WHOLE.WNM").string(), whole));
    ASSERT_EQ(run("compile WHOLE").exit_code, 0);
    const std::string unbroken = test_support::read_file(workspace_ / "VIDEO" / "WHOLE.VDO");

    const struct {
        size_t free_bytes;
        const char* unwritten;
    } cases[] = {{2 * 4096, "volibex.rnd"}, {3 * 4096, "volibex.var"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unwritten);
        SmallDisk disk(directory_ / "small");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
        const fs::path start = directory_ / "small" / "ws";
        ASSERT_EQ(run("init " + start.string()).exit_code, 0);
        fs::copy_file(work_ / "BALL.WBJ", start / "WORK" / "BALL.WBJ", fs::copy_options::overwrite_existing);
        fs::copy_file(work_ / "ROLL.WNM", start / "WORK" / "ROLL.WNM");
        fs::remove_all(start / "VIDEO");
        fs::remove_all(directory_ / "video");
        fs::create_directory(directory_ / "video");
        fs::create_directory_symlink(directory_ / "video", start / "VIDEO");
        disk.leave_free(c.free_bytes);

        CommandRun r = run("compile ROLL", start);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("volibex compile: Break in frame 0\n"
                                     "volibex compile: Break in object BALL\n"
                                     "volibex compile: Cannot write ") +
                             c.unwritten + "\n");
        EXPECT_TRUE(fs::exists(start / "volibex.var"));

        disk.make_room();
        r = run("compile ROLL --continue", start);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "volibex compile: ROLL.VDO: Video file cut back to 0 frames\n");
        EXPECT_TRUE(test_support::read_file(directory_ / "video" / "ROLL.VDO") == unbroken);
    }
}

// The RND file is written before the continuation file: when it cannot be,
// the continuation file stays a frame behind, and a continue mends that.
TEST_F(compile_command, a_continuation_file_that_cannot_be_written_fails_the_compile) {
    ASSERT_EQ(run("compile ROLL").exit_code, 0);
    const std::string unbroken = test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO");
    for (const char* name : {"volibex.var", "volibex.rnd"}) {
        SCOPED_TRACE(name);
        fs::remove(workspace_ / name);
        fs::create_directories(workspace_ / name / "kept");
        CommandRun r = run("compile ROLL --restart");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err,
                  "volibex compile: Break in frame 0\n"
                  "volibex compile: Break in object BALL\n"
                  "volibex compile: Cannot write " + std::string(name) + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(frames(), 1);
        fs::remove_all(workspace_ / name);
    }
    CommandRun r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO") == unbroken);
}

// A full disk, simulated with a file-size limit that the command inherits:
// the break names the frame that could not be written, and a continue on a
// disk with room again ends as the unbroken compile.
TEST_F(compile_command, a_frame_that_cannot_be_written_breaks_the_compile_there) {
    documents::AnimationDocument whole = roll_;
    documents::set_text(whole.video_name, "WHOLE");
    ASSERT_TRUE(documents::write_animation_file((work_ / "WHOLE.WNM").string(), whole));
    ASSERT_EQ(run("compile WHOLE").exit_code, 0);
    const std::string unbroken = test_support::read_file(workspace_ / "VIDEO" / "WHOLE.VDO");
    size_t two_frames = 784;
    for (int n = 0; n < 2; ++n) {
        const auto* size = reinterpret_cast<const uint8_t*>(unbroken.data() + two_frames + 12);
        two_frames += 16 + (size[0] | size[1] << 8 | size[2] << 16 | size_t(size[3]) << 24);
    }
    CommandRun r;
    {
        // The signal of the limit as a user's shell leaves it: the write
        // fails as on a full disk instead of ending the compile.
        test_support::FileSizeLimit limit(two_frames + 100, test_support::SizeSignal::Default);
        r = run("compile ROLL");
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex compile: Break in frame 2\n"
              "volibex compile: Break in object BALL\n"
              "volibex compile: Video frame error\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO"), unbroken.substr(0, two_frames));
    EXPECT_TRUE(hidden_files().empty()) << *hidden_files().begin();

    r = run("compile ROLL --continue");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "ROLL.VDO") == unbroken);
}

// The last line of a break names the line it stopped at, in the form of
// volibex check, and what went wrong there: in the animation's sections or
// in a part of the object file.
TEST_F(compile_command, a_break_names_the_line_it_stopped_at) {
    documents::ObjectDocument ball;
    ASSERT_TRUE(documents::read_object_file((work_ / "BALL.WBJ").string(), ball).ok());
    const documents::AnimationDocument roll = roll_;
    struct Case {
        const char* what;
        void (*change)(documents::AnimationDocument& animation, documents::ObjectDocument& object);
        const char* line;
    };
    const Case cases[] = {
        {"action details",
         [](documents::AnimationDocument& a, documents::ObjectDocument&) {
             documents::add_line(a.objects[0].lines, "FLOAT A[10]");
             documents::add_line(a.objects[0].lines, "A[11] = 1");
         },
         "ROLL.WNM: object BALL line 4: A[11] = 1 : Array index out of range"},
        {"an object part",
         [](documents::AnimationDocument&, documents::ObjectDocument& o) {
             documents::add_line(o.parts[0].lines, "COLOR 300");
         },
         "BALL.WBJ: part BALL line 3: COLOR 300 : Color 0 to 255"},
        {"camera details",
         [](documents::AnimationDocument& a, documents::ObjectDocument&) { documents::add_line(a.camera, "FOCUS 0"); },
         "ROLL.WNM: camera line 2: FOCUS 0 : Focus 0 to 180\xC2\xB0"},
        {"light details",
         [](documents::AnimationDocument& a, documents::ObjectDocument&) {
             documents::add_line(a.light, "INTENSITY 1 / 0");
         },
         "ROLL.WNM: light line 2: INTENSITY 1 / 0 : Divide by zero"},
        // Two entries of one object: the second one's line is quoted.
        {"a second entry of an object",
         [](documents::AnimationDocument& a, documents::ObjectDocument&) {
             documents::add_line(documents::add_section(a.objects, "BALL")->lines, "SHIFT X, 1 / 0");
         },
         "ROLL.WNM: object BALL line 1: SHIFT X, 1 / 0 : Divide by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roll_ = roll;
        documents::ObjectDocument object = ball;
        c.change(roll_, object);
        write_roll();
        ASSERT_TRUE(documents::write_object_file((work_ / "BALL.WBJ").string(), object));
        CommandRun r = run("compile ROLL --restart");
        EXPECT_EQ(r.exit_code, 1);
        const std::string last = "volibex compile: " + std::string(c.line) + "\n";
        EXPECT_TRUE(r.err.ends_with(last)) << r.err;
    }
}

TEST_F(compile_command, the_editor_check_comes_first) {
    documents::add_line(roll_.camera, "SHIFT W, 1");
    write_roll();
    CommandRun r = run("compile ROLL");
    EXPECT_EQ(r.exit_code, 1);
    // In the form of volibex check.
    EXPECT_EQ(r.err,
              "volibex compile: ROLL.WNM: camera line 2:7: error: SHIFT takes the axis X, Y or Z, not W\n"
              "volibex compile: SHIFT W, 1\n"
              "volibex compile:       ^\n"
              "volibex compile: ROLL.WNM: Syntax error in camera details\n");
    EXPECT_EQ(frames(), 0);

    // An object file with a faulty part passes the animation's check and
    // breaks the first frame; the break names its faulty lines.
    documents::ObjectDocument bad;
    ASSERT_TRUE(documents::read_object_file((work_ / "BALL.WBJ").string(), bad).ok());
    documents::add_line(bad.parts[0].lines, "SPHERE A AT 0");
    ASSERT_TRUE(documents::write_object_file((work_ / "BALL.WBJ").string(), bad));
    roll_.camera.lines.resize(1);
    write_roll();
    r = run("compile ROLL");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex compile: Break in frame 0\n"
              "volibex compile: Break in object BALL\n"
              "volibex compile: Syntax error in object details\n"
              "volibex compile: BALL.WBJ: part BALL line 3:10: error: expected , after A\n"
              "volibex compile: SPHERE A AT 0\n"
              "volibex compile:          ^\n");
}

TEST_F(compile_command, usage_errors_exit_with_2) {
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"compile MISSING", "MISSING.WNM not found in the work directory"},
        {"compile TOOLONGNAME", "a document name is 1 to 8 letters and digits"},
        {"compile", "NAME is required"},
        {"preview MISSING", "MISSING.WBJ not found in the work directory"},
        {"preview BALL -o ball.gif", "-o wants a FILE.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Without the start-up files there is no workspace.
    EXPECT_EQ(run("compile ROLL", work_).exit_code, 2);
}

TEST_F(compile_command, preview_writes_the_stored_picture_as_an_indexed_png) {
    CommandRun r = run("preview BALL");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Processing time [1-9][0-9]* seconds?\nMemory size "))) << r.out;
    platform::PngImage image;
    ASSERT_TRUE(platform::read_png((workspace_ / "BALL.png").string(), image));
    ASSERT_TRUE(image.indexed);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.pixels[0], 31) << "the outline in the configured object colour";
    EXPECT_EQ(image.pixels[100 * 320 + 160] / 16, 40 / 16);
    EXPECT_EQ(image.palette[3], (3 << 2) | (3 >> 4)) << "the document's own chart";
    documents::ObjectDocument stored;
    ASSERT_TRUE(documents::read_object_file((work_ / "BALL.WBJ").string(), stored).ok());
    EXPECT_TRUE(stored.preview.empty()) << "kept only with --store";

    fs::create_directories(directory_ / "pictures");
    r = run("preview ball.wbj -o ../pictures/b.png --store");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(directory_ / "pictures" / "b.png"));
    ASSERT_TRUE(documents::read_object_file((work_ / "BALL.WBJ").string(), stored).ok());
    EXPECT_FALSE(stored.preview.empty());

    documents::add_line(stored.camera, "FOCUS 0");
    ASSERT_TRUE(documents::write_object_file((work_ / "BALL.WBJ").string(), stored));
    r = run("preview BALL -o broken.png");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "volibex preview: Error in camera details\n"
              "volibex preview: Focus 0 to 180\xC2\xB0\n"
              "volibex preview: Line 2\n"
              "volibex preview: BALL.WBJ: camera line 2: FOCUS 0 : Focus 0 to 180\xC2\xB0\n");
    EXPECT_FALSE(fs::exists(workspace_ / "broken.png"));

    stored.camera.lines.clear();
    ASSERT_TRUE(documents::write_object_file((work_ / "BALL.WBJ").string(), stored));
    r = run("preview BALL");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "volibex preview: BALL.WBJ: No camera details\n");
}

// Ctrl-C is the key press of the editor: the frame being drawn is
// abandoned, the written frames and the continuation file stay. SIGTERM and
// SIGHUP break the compile the same way.
TEST_F(compile_command, ctrl_c_term_and_hang_up_break_the_compile_and_continue_resumes) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(workspace_ / "VIDEO" / "BENCH.VDO");
        const fs::path err_file = directory_ / "interrupt.txt";
        const pid_t child = test_support::start_volibex({"compile", "BENCH"}, workspace_, err_file);
        ASSERT_GT(child, 0);
        for (int wait = 0; wait < 2000 && frames("BENCH.VDO") < 2; ++wait) ::usleep(5000);
        ::kill(child, signal);
        EXPECT_EQ(test_support::wait_volibex(child), 1);
        const int written = frames("BENCH.VDO");
        EXPECT_GE(written, 2);
        ASSERT_LT(written, 100) << "the compile ended before the signal";
        const std::string err = test_support::read_file(err_file);
        EXPECT_EQ(err, "volibex compile: Break in frame " + std::to_string(written) +
                           "\nvolibex compile: Break in object BIGBALL\nvolibex compile: User interrupt\n");
    }
    CommandRun r = run("compile BENCH --continue --quiet");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frames("BENCH.VDO"), 100);
    // Broken and continued with its frames made several at once, the video
    // is the one a compile on one thread makes.
    const std::string continued = test_support::read_file(workspace_ / "VIDEO" / "BENCH.VDO");
    r = run("compile BENCH --restart --quiet --threads 1");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "BENCH.VDO") == continued);
}

// Two compiles at once would write into one continuation file (one start
// directory) or one video file (one video directory): the second says which
// process holds them and writes nothing, or waits for it with --wait. A lock
// file left by a killed compile holds nothing, and every lock file goes with
// its compile.
TEST_F(compile_command, a_second_compile_of_the_same_files_is_refused_or_waits) {
    // Long enough to be broken by hand: BIGBALL over 5000 frames.
    documents::AnimationDocument long_run = roll_;
    documents::set_text(long_run.name, "LONG");
    documents::set_text(long_run.video_name, "LONG");
    documents::set_text(long_run.time_increment, "0.0002");
    documents::set_text(long_run.frame_count, "5000");
    documents::set_text(long_run.objects[0].name, "BIGBALL");
    ASSERT_TRUE(documents::write_animation_file((work_ / "LONG.WNM").string(), long_run));
    // A second start directory whose video directory is this one's.
    const fs::path other = directory_ / "other";
    ASSERT_EQ(run("init other", directory_).exit_code, 0);
    std::string configuration = test_support::read_file(other / "VOLIBEX.CFG");
    const std::string shared = "..\\ws\\VIDEO";
    configuration.replace(112, 32, shared + std::string(32 - shared.size(), '\0'));
    std::ofstream(other / "VOLIBEX.CFG", std::ios::binary) << configuration;
    ASSERT_TRUE(documents::write_animation_file((other / "WORK" / "LONG.WNM").string(), long_run));

    const auto start_long = [&](const fs::path& err) {
        fs::remove(workspace_ / "VIDEO" / "LONG.VDO");
        const pid_t child = test_support::start_volibex({"compile", "LONG", "--quiet", "--threads", "1"}, workspace_, err);
        for (int wait = 0; wait < 2000 && frames("LONG.VDO") < 1; ++wait) ::usleep(5000);
        return child;
    };
    const fs::path first_err = directory_ / "first.txt";
    const pid_t first = start_long(first_err);
    ASSERT_GT(first, 0);
    const std::string held = "volibex compile: Compile in progress: process " + std::to_string(first) +
                             " (volibex compile LONG --quiet ...)\n";
    struct Case {
        const char* arguments;
        fs::path start_directory;
    };
    const Case refused[] = {
        {"compile ROLL", workspace_},            // another animation, the same continuation file
        {"compile LONG --restart", workspace_},  // the same video file: not deleted
        {"compile LONG", other},                 // the same video file from another start directory
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.arguments);
        const CommandRun r = run(c.arguments, c.start_directory);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, held);
    }
    EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "ROLL.VDO"));
    EXPECT_FALSE(fs::exists(other / "volibex.var"));

    // --wait: until the first one ends, here by a Ctrl-C.
    const fs::path second_err = directory_ / "second.txt";
    const pid_t second = test_support::start_volibex({"compile", "ROLL", "--wait", "--quiet"}, workspace_, second_err);
    ASSERT_GT(second, 0);
    const std::string waiting = held.substr(0, held.size() - 1) + "; waiting for it to end\n";
    for (int wait = 0; wait < 2000 && test_support::read_file(second_err) != waiting; ++wait) ::usleep(5000);
    EXPECT_EQ(test_support::read_file(second_err), waiting);
    EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "ROLL.VDO"));
    ::kill(first, SIGINT);
    EXPECT_EQ(test_support::wait_volibex(first), 1);
    EXPECT_EQ(test_support::wait_volibex(second), 0);
    EXPECT_EQ(frames(), 4);
    const int written = frames("LONG.VDO");
    EXPECT_GE(written, 1);
    EXPECT_EQ(test_support::read_file(first_err).find("volibex compile: Break in frame " + std::to_string(written)), 0u)
        << "the frames of the first compile alone: " << test_support::read_file(first_err);
    EXPECT_FALSE(fs::exists(workspace_ / "volibex.lck"));
    EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "ROLL.VDO.lck"));
    EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "LONG.VDO.lck"));

    // A compile killed with its locks leaves their files, which hold nothing.
    const pid_t killed = start_long(first_err);
    ASSERT_GT(killed, 0);
    ::kill(killed, SIGKILL);
    test_support::wait_volibex(killed);
    EXPECT_TRUE(fs::exists(workspace_ / "volibex.lck"));
    EXPECT_TRUE(fs::exists(workspace_ / "VIDEO" / "LONG.VDO.lck"));
    const CommandRun r = run("compile ROLL --restart --quiet");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(workspace_ / "volibex.lck"));
}

// Only a lock file of this program is taken over: a link, a user's file or a
// directory of that name is left as it is, and the compile writes nothing.
TEST_F(compile_command, a_lock_file_that_is_not_the_programs_is_left_alone) {
    const fs::path lock = workspace_ / "volibex.lck";
    const fs::path elsewhere = directory_ / "notes.txt";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* err;
    };
    const Case cases[] = {
        {"a link", [&] { fs::create_symlink(elsewhere, lock); }, "volibex compile: volibex.lck is a link\n"},
        {"a user's file", [&] { std::ofstream(lock) << "my notes\n"; },
         "volibex compile: volibex.lck is not a lock file of volibex\n"},
        {"a directory", [&] { fs::create_directory(lock); },
         "volibex compile: volibex.lck is not a lock file of volibex\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(elsewhere) << "notes\n";
        c.make();
        const CommandRun r = run("compile ROLL --restart");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(test_support::read_file(elsewhere), "notes\n");
        EXPECT_FALSE(fs::exists(workspace_ / "VIDEO" / "ROLL.VDO"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
        fs::remove_all(lock);
    }
}

// The gallery that volibex init installs stays valid: every document passes
// the editors' check, every object previews, and the scene compiles.
TEST_F(compile_command, the_shipped_examples_check_preview_and_compile) {
    std::vector<std::string> objects, animations;
    for (const auto& entry : fs::directory_iterator(work_)) {
        const std::string name = entry.path().stem().string();
        if (name == "BALL" || name == "ROLL") continue;  // this test's own documents
        if (entry.path().extension() == ".WBJ") objects.push_back(name);
        if (entry.path().extension() == ".WNM") animations.push_back(name);
    }
    EXPECT_GE(objects.size() + animations.size(), 8u);
    for (const std::string& name : objects) {
        CommandRun r = run("check " + name + ".WBJ");
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        r = run("preview " + name + " -o ../" + name + ".png");
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    }
    for (const std::string& name : animations) {
        CommandRun r = run("check " + name + ".WNM");
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    CommandRun r = run("compile SCENE");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(frames("SCENE.VDO"), 40);
}

// The lighting pass shares the pixels of light details that only light out
// over threads: the videos and previews must be the bytes one thread writes.
TEST_F(compile_command, the_examples_compile_to_the_same_bytes_on_any_number_of_threads) {
    std::vector<std::string> objects, animations;
    for (const auto& entry : fs::directory_iterator(work_)) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() == ".WBJ") objects.push_back(name);
        if (entry.path().extension() == ".WNM") animations.push_back(name);
    }
    for (const std::string& name : animations) {
        SCOPED_TRACE(name);
        // The video and the continuation and RND files the compile leaves.
        std::vector<std::string> one_thread;
        for (const char* threads : {"1", "2", "4"}) {
            const CommandRun r = run("compile " + name + " --restart --quiet --threads " + threads);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::vector<std::string> files = {
                test_support::read_file(workspace_ / "VIDEO" / (name + ".VDO")),
                test_support::read_file(workspace_ / "volibex.var"), test_support::read_file(workspace_ / "volibex.rnd")};
            ASSERT_FALSE(files[0].empty());
            ASSERT_FALSE(files[1].empty());
            if (one_thread.empty()) one_thread = files;
            EXPECT_TRUE(files == one_thread) << threads << " threads";
        }
    }
    for (const std::string& name : objects) {
        SCOPED_TRACE(name);
        for (const char* threads : {"1", "2", "4"}) {
            const CommandRun r = run("preview " + name + " --threads " + threads + " -o ../" + name + threads + ".png");
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        const std::string one_thread = test_support::read_file(directory_ / (name + "1.png"));
        EXPECT_FALSE(one_thread.empty());
        EXPECT_TRUE(test_support::read_file(directory_ / (name + "2.png")) == one_thread);
        EXPECT_TRUE(test_support::read_file(directory_ / (name + "4.png")) == one_thread);
    }
}

// The default number of threads is the cores the process may run on, not
// the machine's: a compile started under taskset (here the test's own
// affinity, which the child inherits) says so in its help.
TEST_F(compile_command, the_default_threads_are_the_cores_the_process_may_run_on) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int cores = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &narrowed);
            ++cores;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    const CommandRun r = run("compile --help");
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(cores) + " here"), std::string::npos) << r.out;
}

// Light details at the edges of what may run on several threads: both
// lusters, a wall facing the camera beside a sphere, camera and world
// lights with RADIAL and INTENSITY, AMBIENCE 1 under lights; and details
// that must stay on one thread (a variable carried from pixel to pixel, RND,
// a global) or that fail at their first pixel.
TEST_F(compile_command, light_details_compile_to_the_same_bytes_on_any_number_of_threads) {
    documents::ObjectDocument edge = documents::new_object_document("EDGE", config::ColorChart{});
    documents::NamedSection* ball = documents::add_section(edge.parts, "BALL");
    documents::add_line(ball->lines, "LUSTER 2");
    documents::add_line(ball->lines, "COLOR 3 * 16 + 9");
    documents::add_line(ball->lines, "SPHERE A, B AT 0.5, 0, 0 SIZE 1");
    documents::NamedSection* wall = documents::add_section(edge.parts, "WALL");
    documents::add_line(wall->lines, "LUSTER 1");
    documents::add_line(wall->lines, "COLOR 5 * 16 + 7");
    documents::add_line(wall->lines, "POLYGON -3, -2, 1.5 : 3, -2, 1.5 : 3, 2, 1.5 : -3, 2, 1.5");
    ASSERT_TRUE(documents::write_object_file((work_ / "EDGE.WBJ").string(), edge));

    struct Case {
        const char* name;
        std::vector<const char*> light;
        int exit_code;
    };
    const Case cases[] = {
        {"camera light on luster 1 and 2", {"LIGHT CAMERA"}, 0},
        {"radial with camera and world lights", {"RADIAL 4", "LIGHT CAMERA", "LIGHT -2, 3, -4"}, 0},
        {"several lights with intensity",
         {"INTENSITY 0.5", "LIGHT -2, 3, -4", "INTENSITY 0.7", "SPECULAR 2", "LIGHT 2, 1, -3", "LIGHT CAMERA"}, 0},
        {"ambience 1 plus lights", {"AMBIENCE 1", "LIGHT CAMERA", "AMBIENCE 0.1 * 2", "LIGHT 3, 3, -3"}, 0},
        {"a variable carried from pixel to pixel", {"N = N + 1", "INTENSITY 0.5 + 0.5 * SIN(N / 50)", "LIGHT CAMERA"}, 0},
        {"a random intensity", {"INTENSITY RND", "LIGHT -2, 3, -4"}, 0},
        {"a light at a global's place", {"SET SPOT = 2", "LIGHT SPOT, 3, -4"}, 0},
        {"a negative intensity stops at the first pixel", {"LIGHT CAMERA", "INTENSITY 0 - 1", "LIGHT CAMERA"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        documents::AnimationDocument animation = documents::new_animation_document("EDGES", config::ColorChart{});
        documents::set_text(animation.time_increment, "0.5");
        documents::set_text(animation.frame_count, "3");
        documents::NamedSection* object = documents::add_section(animation.objects, "EDGE");
        documents::add_line(object->lines, "ROTATE Y, TIME");
        documents::add_line(object->lines, "COMPILE");
        documents::add_line(animation.camera, "POSITION 0, 0, -5");
        for (const char* line : c.light) documents::add_line(animation.light, line);
        ASSERT_TRUE(documents::write_animation_file((work_ / "EDGES.WNM").string(), animation));
        std::string one_thread, one_thread_err;
        for (const char* threads : {"1", "2", "4"}) {
            const CommandRun r = run(std::string("compile EDGES --restart --quiet --threads ") + threads);
            ASSERT_EQ(r.exit_code, c.exit_code) << r.err;
            const std::string video = test_support::read_file(workspace_ / "VIDEO" / "EDGES.VDO");
            if (threads[0] == '1') {
                one_thread = video;
                one_thread_err = r.err;
                EXPECT_EQ(video.empty(), c.exit_code != 0);
            }
            EXPECT_TRUE(video == one_thread) << threads << " threads";
            EXPECT_EQ(r.err, one_thread_err);
        }
        // The estimate changes no byte, and the check finds it right on
        // every pixel of fixed light steps.
        for (const char* shading : {"exact", "check"}) {
            const CommandRun r = run(std::string("compile EDGES --restart --quiet --threads 2 --shading ") + shading);
            EXPECT_EQ(r.exit_code, c.exit_code) << shading << ": " << r.err;
            EXPECT_TRUE(test_support::read_file(workspace_ / "VIDEO" / "EDGES.VDO") == one_thread) << shading;
            if (shading[0] == 'c') {
                EXPECT_NE(r.err.find(", 0 failures"), std::string::npos) << r.err;
            }
        }
    }
    EXPECT_EQ(run("compile EDGES --restart --threads 0").exit_code, 2);
}

}  // namespace

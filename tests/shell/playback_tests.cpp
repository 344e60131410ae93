#include "shell/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tests/shell/program_run.h"
#include "tests/support/workspace.h"
#include "tests/textui/textui_test_support.h"
#include "video/playback.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;
using textui_test::trimmed_row;

constexpr uint8_t InfoColour = 15;

// The small-font text of count characters drawn in colour at (x, y), read
// back from the graphics screen; characters without a glyph read as blanks.
std::string read_small_text(const platform::Pc& pc, int x, int y, uint8_t colour, int count) {
    static const std::string Candidates = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.,:+-<>";
    std::string text;
    for (int i = 0; i < count; ++i, x += 6) {
        uint8_t rows[7] = {};
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (x + c < 320 && pc.graphics[size_t((y + r) * 320 + x + c)] == colour) rows[r] |= uint8_t(16 >> c);
        char found = ' ';
        for (char candidate : Candidates)
            if (std::memcmp(platform::small_glyph(uint8_t(candidate)), rows, 7) == 0) found = candidate;
        text += found;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// What the screen showed while the program waited for the script.
struct View {
    bool graphics = false;
    std::string video, frame, size;  // the information line's three fields, empty without it
    int picture = -1;                // the frame whose picture is on the screen (see paint_frame)
    bool framed = false;             // the one-pixel frame round the screen
    std::string message;             // text mode: the rows of message boxes
    uint64_t clock_ms = 0;
};

// Frame n of the test videos: the upper half in colour 16 + n % 200, the
// lower half in 16 + n / 200, so that the picture says which frame it is;
// a stripe of n % 40 pixels makes the sizes differ. No colour is the
// information colour.
void paint_frame(uint8_t* screen, int n) {
    std::fill(screen, screen + 32000, uint8_t(16 + n % 200));
    std::fill(screen + 32000, screen + 64000, uint8_t(16 + n / 200));
    for (int x = 0; x < n % 40; ++x) screen[60 * 320 + 20 + 2 * x] = 230;
}

int picture_on(const platform::Pc& pc) {
    const int upper = pc.graphics[50 * 320 + 160] - 16, lower = pc.graphics[150 * 320 + 160] - 16;
    return lower * 200 + upper;
}

// The headless PC that notes what the screen shows each time the program
// waits, and when frames are drawn.
class RecordingPc : public platform::HeadlessPc {
public:
    using HeadlessPc::HeadlessPc;
    void idle() override {
        views.push_back(look());
        HeadlessPc::idle();
    }
    void frame_drawn() override {
        drawn_ms.push_back(clock_ms());
        drawn_pictures.push_back(picture_on(*this));
    }

    View look() {
        View v;
        v.clock_ms = clock_ms();
        v.graphics = mode() == platform::VideoMode::Graphics;
        if (!v.graphics) {
            v.message = trimmed_row(40) + "\n" + trimmed_row(41);  // message boxes at offsets 0 and 1
            return v;
        }
        v.video = read_small_text(*this, 2, 2, InfoColour, 20);
        v.frame = read_small_text(*this, 125, 2, InfoColour, 14);
        v.size = read_small_text(*this, 210, 2, InfoColour, 18);
        v.picture = picture_on(*this);
        v.framed = graphics[0] == InfoColour && graphics[319] == InfoColour && graphics[199 * 320] == InfoColour &&
                   graphics[199 * 320 + 319] == InfoColour && graphics[100 * 320] == InfoColour;
        return v;
    }

    std::vector<View> views;
    std::vector<uint64_t> drawn_ms;
    std::vector<int> drawn_pictures;
};

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        config_ = std::make_unique<config::Configuration>();
        config_->color_chart = std::make_unique<config::ColorChart>();
        config_->start_directory = scratch_.path().string();
        config::set_setting(*config_, config::Setting::ObjectColor, "15");
        config::set_setting(*config_, config::Setting::PlaybackSpeed, "0");
        config::set_setting(*config_, config::Setting::PromptOnSave, "N");
    }

    // Installs the recording PC with the script; when the script has run
    // out, Esc is typed until the program is done.
    RecordingPc& install(const std::string& script) {
        platform::HeadlessOptions options;
        options.script = platform::parse_key_script(script);
        EXPECT_EQ(options.script.error, "") << script;
        auto machine = std::make_unique<RecordingPc>(std::move(options));
        RecordingPc* pc = machine.get();
        pc->on_script_end = [pc] {
            if (!pc->key_waiting()) pc->queue_key(platform::key::Esc);
        };
        platform::install_pc(std::move(machine));
        pc->set_mode(platform::VideoMode::Text50);
        return *pc;
    }

    // A video of frames frames in the start directory; its palette has
    // entry 1 set apart. Returns the data size of each frame.
    std::vector<uint32_t> make_video(const std::string& name, int frames) {
        test_support::ensure_headless_pc();
        config::ColorChart palette;
        for (int i = 0; i < 768; ++i) palette.rgb[size_t(i)] = uint8_t(i % 64);
        palette.rgb[3] = 7;
        std::vector<uint32_t> sizes;
        const std::string path = video_path(name);
        fs::remove(path);
        for (int n = 0; n < frames; ++n) {
            paint_frame(platform::pc().graphics.data(), n);
            sizes.push_back(video::append_frame(path, palette));
        }
        return sizes;
    }

    std::string video_path(const std::string& name) const { return (scratch_.path() / (name + ".VDO")).string(); }

    // Plays the video straight away at speed (0: as fast as possible).
    RecordingPc& play(const std::string& name, const std::string& script, int speed,
                      shell::PlayStart start = shell::PlayStart::SingleStep) {
        RecordingPc& pc = install(script);
        shell::PlayOptions options;
        options.speed = speed;
        options.start = start;
        last_key_ = shell::play_video(*config_, video_path(name), options);
        return pc;
    }

    // The frame numbers the information line showed, one for each wait.
    static std::vector<std::string> shown_frames(const RecordingPc& pc) {
        std::vector<std::string> frames;
        for (const View& v : pc.views)
            if (v.graphics && !v.frame.empty()) frames.push_back(v.frame);
        return frames;
    }

    test_support::ScratchDirectory scratch_{"volibex_playback_"};
    std::unique_ptr<config::Configuration> config_;
    uint8_t last_key_ = 0;
};

std::vector<std::string> frame_texts(std::initializer_list<int> numbers) {
    std::vector<std::string> texts;
    for (int n : numbers) texts.push_back("FRAME: " + std::to_string(n));
    return texts;
}

TEST(playback_timing, speeds_become_ticks_divisors_and_rates) {
    struct Case {
        int speed, ticks, divisor;
        double rate;
    } cases[] = {
        {1, 21, 56666, 1.00268},  {5, 5, 47600, 5.01337},   {9, 3, 44074, 9.02399},
        {10, 2, 59500, 10.02674}, {25, 2, 23800, 25.06685}, {60, 2, 9916, 60.16448},
        // Beyond the rule's reach the timer runs at its fastest.
        {1000000, 2, 1, 596591.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        video::PlaybackTiming t = video::playback_timing(c.speed);
        EXPECT_EQ(t.ticks_per_frame, c.ticks);
        EXPECT_EQ(t.divisor, uint32_t(c.divisor));
        EXPECT_NEAR(t.frames_per_second(), c.rate, 1e-4 * c.rate);
        // The k-th frame is due at k / rate, rounded up to the millisecond.
        for (uint64_t k : {1ull, 7ull, 250ull, 100000ull})
            EXPECT_EQ(t.frame_due_ms(k), uint64_t(std::ceil(double(k) * 1000.0 / t.frames_per_second() - 1e-6)));
    }
    EXPECT_EQ(video::playback_timing(0).frames_per_second(), 0);
    EXPECT_EQ(video::playback_timing(-5).speed, 0);
}

TEST_F(Playback, single_steps_go_both_ways_and_wrap_within_the_video) {
    const std::vector<uint32_t> sizes = make_video("CLIP", 5);
    RecordingPc& pc = play("CLIP", "<Down> <Down> <Up> <Up> <Up> <Down> <Down> <Down>", 0);
    EXPECT_EQ(shown_frames(pc), frame_texts({0, 1, 2, 1, 0, 4, 0, 1, 2}));
    EXPECT_EQ(last_key_, platform::key::Esc);
    for (const View& v : pc.views) {
        if (!v.graphics) continue;
        SCOPED_TRACE(v.frame);
        const int n = std::stoi(v.frame.substr(7));
        EXPECT_EQ(v.picture, n);
        EXPECT_EQ(v.video, "VIDEO: CLIP");
        EXPECT_EQ(v.size, "SIZE: " + std::to_string(sizes[size_t(n)]) + " BYTES");
        EXPECT_TRUE(v.framed);
    }
}

TEST_F(Playback, the_information_line_leaves_no_trace_on_the_frames) {
    // A delta frame draws only what changed; the information line and the
    // frame line must not stay on the pixels it skips.
    make_video("DELTA", 1);
    std::vector<uint8_t> reference(platform::pc().graphics.begin(), platform::pc().graphics.end());
    paint_frame(platform::pc().graphics.data(), 1);
    for (int x = 100; x < 140; ++x) platform::pc().graphics[size_t(120 * 320 + x)] = 231;
    const std::vector<uint8_t> second(platform::pc().graphics.begin(), platform::pc().graphics.end());
    ASSERT_GT(video::append_delta_frame(reference.data(), video_path("DELTA")), 0u);

    RecordingPc& pc = play("DELTA", "<Down> <Esc>", 0);
    EXPECT_EQ(shown_frames(pc), frame_texts({0, 1}));
    const std::vector<uint8_t> shown(pc.graphics.begin(), pc.graphics.end());
    EXPECT_TRUE(shown == second) << "the information line or its frame stayed on the picture";
}

TEST_F(Playback, runs_go_the_way_of_the_key_and_stop_at_the_next_key) {
    make_video("CLIP", 6);
    // A free run draws one frame for each step of the script. Right runs
    // forwards, Up then Enter backwards (Enter keeps the direction), Left
    // backwards; a step after a run shows the frame the run would draw next.
    struct Case {
        const char* script;
        std::vector<std::string> frames;
        std::vector<int> drawn;  // the pictures the runs drew, in order
    } cases[] = {
        {"<Right> <Wait 0> <Wait 0> <Down>", frame_texts({0, 4}), {1, 2, 3}},
        {"<Up> <Enter> <Wait 0> <Wait 0> <Down>", frame_texts({0, 5, 1}), {4, 3, 2}},
        // The step keeps the run's direction until its key: Right there steps
        // back once more before it runs forwards.
        {"<Left> <Wait 0> <Down> <Right> <Wait 0> <Up>", frame_texts({0, 5, 0}), {1, 0, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RecordingPc& pc = play("CLIP", c.script, 0);
        EXPECT_EQ(shown_frames(pc), c.frames);
        EXPECT_EQ(pc.drawn_pictures, c.drawn);
    }
}

TEST_F(Playback, steps_and_runs_cross_blocks_of_200_frames_and_start_over_after_the_last) {
    make_video("LONG", 420);
    // Up on frame 0 shows the last frame of the block; Down there loads the
    // next block and shows its first frame with the running number.
    RecordingPc& pc = play("LONG", "<Up> <Down> <Up> <Down> <Up> <Down> <Down>", 0);
    EXPECT_EQ(shown_frames(pc), frame_texts({0, 199, 200, 399, 400, 419, 0, 1}));
    for (const View& v : pc.views) {
        if (v.graphics) {
            EXPECT_EQ("FRAME: " + std::to_string(v.picture), v.frame);
        }
    }

    // A forward run goes on into the next block; backwards it wraps in its own.
    RecordingPc& runs = play("LONG", "<Up> <Right> <Wait 0> <Wait 0> <Wait 0> <Down>", 0);
    EXPECT_EQ(shown_frames(runs), frame_texts({0, 199, 203}));
    EXPECT_EQ(runs.drawn_pictures, (std::vector<int>{198, 199, 200, 201, 202}));
    RecordingPc& back = play("LONG", "<Up> <Down> <Left> <Wait 0> <Wait 0> <Down>", 0);
    EXPECT_EQ(shown_frames(back), frame_texts({0, 199, 200, 397}));
    EXPECT_EQ(back.drawn_pictures, (std::vector<int>{201, 200, 399, 398}));
}

TEST_F(Playback, a_timed_run_keeps_the_rate_of_its_speed_over_ten_seconds) {
    make_video("LONG", 260);
    std::string ten_seconds;
    for (int ms = 0; ms < 10000; ++ms) ten_seconds += "<Wait 1> ";
    for (int speed : {1, 9, 10, 25}) {
        SCOPED_TRACE(speed);
        const video::PlaybackTiming timing = video::playback_timing(speed);
        const double rate = timing.frames_per_second();
        RecordingPc& pc = play("LONG", ten_seconds + "<Down>", speed, shell::PlayStart::Running);
        std::vector<uint64_t> in_ten_seconds;
        for (uint64_t t : pc.drawn_ms)
            if (t <= 10000) in_ten_seconds.push_back(t);
        EXPECT_NEAR(double(in_ten_seconds.size()) / 10.0, rate, 0.005 * rate);
        // Frame k at k / rate, to the millisecond: no drift, across the block
        // boundary at frame 200 as well.
        for (size_t k = 1; k <= in_ten_seconds.size(); ++k)
            ASSERT_NEAR(double(in_ten_seconds[k - 1]), double(k) * 1000.0 / rate, 1.0) << "frame " << k;
        EXPECT_EQ(shown_frames(pc), frame_texts({int(in_ten_seconds.size())}));
    }
}

TEST_F(Playback, a_late_frame_does_not_delay_the_ones_after_it) {
    make_video("CLIP", 100);
    // The program stalls for a second: the 25 frames due by then come at
    // once, and the 26th at its own time.
    std::string script = "<Wait 1000> ";
    for (int ms = 0; ms < 100; ++ms) script += "<Wait 1> ";
    RecordingPc& pc = play("CLIP", script + "<Down>", 25, shell::PlayStart::Running);
    ASSERT_GE(pc.drawn_ms.size(), 27u);
    for (size_t k = 0; k < 25; ++k) EXPECT_EQ(pc.drawn_ms[k], 1000u);
    EXPECT_EQ(pc.drawn_ms[25], video::playback_timing(25).frame_due_ms(26));
    EXPECT_EQ(pc.drawn_ms[26], video::playback_timing(25).frame_due_ms(27));
}

class PlaybackTool : public Playback {
protected:
    // The tool from the file selection, with the script.
    RecordingPc& run_tool(const std::string& script) {
        RecordingPc& pc = install(script);
        shell::run_playback(*config_);
        return pc;
    }
    // Whether the text screen showed text on the message row while waiting.
    static bool showed(const RecordingPc& pc, const std::string& text) {
        for (const View& v : pc.views)
            if (!v.graphics && v.message.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(PlaybackTool, shows_the_video_and_its_size_then_plays_it_with_its_palette) {
    const std::vector<uint32_t> sizes = make_video("CLIP", 3);
    uint32_t total = 0;
    for (uint32_t s : sizes) total += s;
    RecordingPc& pc = run_tool("\"clip\" <Enter> <Enter> <Enter> <Down> <Down> <Esc>");
    EXPECT_TRUE(showed(pc, "Videofile CLIP"));
    EXPECT_TRUE(showed(pc, "3 frames " + std::to_string(total) + " bytes"));
    // The free run drew frame 0 before Down came.
    EXPECT_EQ(pc.drawn_pictures, std::vector<int>{0});
    EXPECT_EQ(shown_frames(pc), frame_texts({1, 2}));
    // The palette stays in the system chart.
    EXPECT_EQ(config_->color_chart->rgb[3], 7);
    EXPECT_EQ(config_->color_chart->rgb[4], 4);
    // Esc in the key loop left the tool: the screen is text again, and the
    // script is used up to its last key.
    EXPECT_EQ(pc.mode(), platform::VideoMode::Text50);
    EXPECT_TRUE(pc.script_finished());
}

TEST_F(PlaybackTool, a_one_frame_video_stays_in_single_steps) {
    make_video("STILL", 1);
    RecordingPc& pc = run_tool("\"STILL\" <Enter> <Enter> <Enter> <Enter> <Left> <Right> <Esc>");
    EXPECT_EQ(shown_frames(pc), frame_texts({0, 0, 0, 0}));
    EXPECT_TRUE(pc.drawn_pictures.empty());
}

TEST_F(PlaybackTool, missing_and_foreign_files_end_the_tool_after_their_message) {
    fs::copy_file(fs::path(VOLIBEX_TEST_DATA) / "video" / "wrong_version.VDO", scratch_.path() / "OTHER.VDO");
    const std::pair<const char*, const char*> cases[] = {{"NOSUCH", "File not found"},
                                                         {"OTHER", "File version error"}};
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        // Were the tool to go on, the last Enter would reach the file prompt;
        // it is left instead, and the key stays unread.
        RecordingPc& pc = run_tool("\"" + std::string(name) + "\" <Enter> <Enter> <Enter>");
        EXPECT_TRUE(showed(pc, message));
        EXPECT_FALSE(pc.script_finished());
    }
}

TEST_F(PlaybackTool, a_damaged_frame_ends_the_block_and_is_reported_after_playing) {
    // The second frame's codes run past its row: the first frame plays (on
    // its own, so in single steps), and the damage is said on the way back.
    fs::copy_file(fs::path(VOLIBEX_TEST_DATA) / "video" / "codes_past_row.VDO", scratch_.path() / "BROKEN.VDO");
    RecordingPc& pc = run_tool("\"BROKEN\" <Enter> <Enter> <Enter> <Down> <Esc> <Enter>");
    EXPECT_EQ(shown_frames(pc), frame_texts({0, 0}));
    EXPECT_TRUE(showed(pc, "Video frame error"));
    EXPECT_TRUE(pc.script_finished());
}

TEST_F(PlaybackTool, other_keys_return_to_the_file_prompt_and_esc_leaves) {
    make_video("CLIP", 2);
    const std::string dump = (scratch_.path() / "prompt.txt").string();
    RecordingPc& pc = run_tool("\"CLIP\" <Enter> <Enter> <Enter> <Down> \"x\" <Dump " + dump + "> <Esc>");
    EXPECT_EQ(shown_frames(pc), frame_texts({1}));
    EXPECT_NE(test_support::read_file(dump).find("Playback Video File"), std::string::npos);
    EXPECT_EQ(pc.mode(), platform::VideoMode::Text50);
}

}  // namespace

namespace {

TEST(playback_program, menu_item_4_opens_the_file_selection_in_the_video_directory) {
    program_test::Workspace ws;
    for (const char* script : {"\"4\"", "<Down> <Down> <Down> <Enter>"}) {
        SCOPED_TRACE(script);
        program_test::Session asked = ws.run(script);
        ASSERT_EQ(asked.exit_code, 100);
        EXPECT_EQ(asked.screen.at(28, 10, 19), "Playback Video File");
        EXPECT_NE(asked.screen.text[11].find("/VIDEO/"), std::string::npos) << asked.screen.text[11];
    }

    // Esc at the prompt leaves the tool: the main menu is back as it was.
    program_test::Session left = ws.run("\"4\" <Esc>");
    ASSERT_EQ(left.exit_code, 100);
    EXPECT_EQ(left.screen.at(10, 5, 9), "Main Menu");
    EXPECT_EQ(left.screen.at(11, 25, 14), "Video Playback");
    EXPECT_EQ(left.screen.text[9].find("Playback Video File"), std::string::npos);
}

}  // namespace

#include "shell/playback.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "editors/file_selection.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "textui/color_chart_editor.h"
#include "textui/keyboard.h"
#include "textui/legend.h"
#include "textui/reports.h"
#include "textui/screen.h"
#include "video/playback.h"

namespace shell {

namespace {

namespace key = platform::key;
using video::ScreenWidth;
using video::ScreenHeight;

constexpr const char* SelectionTitle = "Playback Video File";
constexpr const char* VideoExtension = "VDO";
constexpr const char* PlaybackNavigation = "EX";
constexpr int MessageOffset = 0;  // the tool draws on the main page

// The information line of single steps, in the small font.
constexpr int InfoY = 2;
constexpr int VideoX = 2, FrameX = 125, SizeX = 210;
constexpr int StripRows = 10;

// Single steps turn Down on the last frame of a block into this request
// when more frames follow; no key has this code.
constexpr int NextBlockRequest = 256;

bool is_run_key(int k) { return k == key::Enter || k == key::Left || k == key::Right; }
bool is_step_key(int k) { return k == key::Down || k == key::Up; }

// What the information line and the one-pixel frame cover: the top rows,
// and below them the left and right columns and the bottom row. Putting
// these pixels back leaves the frame as it was drawn, delta frames
// included, whose skips would leave the frame line on the picture if the
// frame were only drawn again.
class CoveredPixels {
public:
    void save(const uint8_t* screen) { walk(screen, [](uint8_t& kept, uint8_t pixel) { kept = pixel; }); }
    void restore(uint8_t* screen) { walk(screen, [](uint8_t kept, uint8_t& pixel) { pixel = kept; }); }

private:
    template <typename Screen, typename Copy>
    void walk(Screen* screen, Copy copy) {
        size_t n = 0;
        for (int i = 0; i < StripRows * ScreenWidth; ++i) copy(kept_[n++], screen[i]);
        for (int row = StripRows; row < ScreenHeight; ++row) {
            copy(kept_[n++], screen[row * ScreenWidth]);
            copy(kept_[n++], screen[row * ScreenWidth + ScreenWidth - 1]);
        }
        for (int column = 1; column < ScreenWidth - 1; ++column)
            copy(kept_[n++], screen[(ScreenHeight - 1) * ScreenWidth + column]);
    }

    std::array<uint8_t, StripRows * ScreenWidth + 2 * (ScreenHeight - StripRows) + ScreenWidth - 2> kept_{};
};

// Everything the tool holds while it runs: allocated when it starts,
// released when it ends.
struct PlaybackTool {
    video::Playback playback;
    CoveredPixels covered;
    video::PlaybackTiming timing;
    uint8_t info_colour = 0;
    int load_signal = 0;  // the first signal a block load left, reported after playing
};

void note_load_signal(PlaybackTool& tool, int signal) {
    if (tool.load_signal == 0) tool.load_signal = signal;
}

// The small font has upper-case letters only.
void set_video_name(video::FrameBlock& block, std::string_view name) {
    const size_t n = std::min(name.size(), sizeof block.video_name - 1);
    for (size_t i = 0; i < n; ++i) block.video_name[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    block.video_name[n] = '\0';
}

// "VIDEO: NAME", "FRAME: N", "SIZE: S BYTES" and a one-pixel frame round
// the screen, over the frame just drawn.
void draw_information(const video::Playback& playback, uint8_t colour) {
    char text[32];
    int x = platform::draw_small_text(VideoX, InfoY, colour, "VIDEO: ");
    platform::draw_small_text(x, InfoY, colour, playback.block.video_name);
    std::snprintf(text, sizeof text, "FRAME: %d", playback.base + playback.index);
    platform::draw_small_text(FrameX, InfoY, colour, text);
    std::snprintf(text, sizeof text, "SIZE: %u BYTES", unsigned(playback.block.frames[size_t(playback.index)]->size));
    platform::draw_small_text(SizeX, InfoY, colour, text);
    textui::draw_rectangle(0, 0, ScreenWidth - 1, ScreenHeight - 1, colour);
}

// Steps while the key is Down or Up; returns the key that ended stepping,
// NextBlockRequest for Down on the last frame of a block with more to come.
int step_frames(PlaybackTool& tool, int k) {
    video::Playback& p = tool.playback;
    uint8_t* screen = platform::pc().graphics.data();
    while (is_step_key(k)) {
        video::draw_current_frame(p);
        tool.covered.save(screen);
        draw_information(p, tool.info_colour);
        k = textui::read_key();
        tool.covered.restore(screen);

        if (k == key::Down) p.direction = 1;
        if (k == key::Up) p.direction = -1;
        p.index += p.direction;
        const int count = p.block.count;
        if (p.more && k == key::Down && p.index >= count) {
            p.index = 0;
            k = NextBlockRequest;
        } else if (p.index >= count) {
            p.index = 0;
        } else if (p.index < 0) {
            p.index = count - 1;
        }
        // A single frame cannot run.
        if (!p.more && count == 1 && is_run_key(k)) k = key::Down;
    }
    return k;
}

// The key loop over the loaded first block, until a key that is not a
// playback key (returned) or a block without frames.
int play_keys(PlaybackTool& tool, int k) {
    video::Playback& p = tool.playback;
    platform::Pc& pc = platform::pc();
    // Set when the last run ended at a block boundary: the run goes on at
    // its pace after the next block has come.
    bool run_goes_on = false;
    while (p.block.count > 0) {
        if (is_run_key(k)) {
            if (k == key::Right) p.direction = 1;
            if (k == key::Left) p.direction = -1;
            if (tool.timing.speed == 0)
                video::run_free(p);
            else
                video::run_timed(p, tool.timing, run_goes_on ? video::RunStart::Continued : video::RunStart::New);
            // Only a block boundary pushes a key back during a run.
            const bool boundary = pc.has_pushed_back();
            k = textui::read_key();
            run_goes_on = boundary && k == key::Enter;
        } else {
            run_goes_on = false;
        }
        if (is_step_key(k)) k = step_frames(tool, k);
        if (p.more && p.direction == 1 && (k == key::Enter || k == NextBlockRequest)) {
            note_load_signal(tool, video::load_next_block(p));
            if (k == NextBlockRequest) k = key::Down;
        }
        if (!is_run_key(k) && !is_step_key(k)) break;
    }
    return k;
}

// The palette, the first block, the graphics screen and the key loop; the
// text screen with the environment colours again afterwards, the frames
// released. Returns the key that ended the playing.
int play_loaded_file(config::Configuration& config, PlaybackTool& tool, PlayStart start) {
    video::Playback& p = tool.playback;
    tool.load_signal = 0;
    if (!video::read_video_palette(p.file, *config.color_chart)) {
        // The file went or changed since it was scanned.
        textui::show_message("File version error", textui::attr::Error, MessageOffset);
        return key::Esc;
    }
    note_load_signal(tool, video::load_first_block(p));
    platform::enter_graphics_mode(*config.color_chart);
    const bool one_frame = !p.more && p.block.count == 1;
    int k = key::Enter;
    if (one_frame || start == PlayStart::SingleStep) k = key::Down;
    k = play_keys(tool, k);
    textui::set_text_mode(config);
    for (int i = 0; i < p.block.count; ++i) p.block.frames[size_t(i)].reset();
    p.block.count = 0;
    p.block.total = 0;
    return k;
}

// The text screen as it was when the tool started, kept saved for the
// next time.
void show_saved_screen() {
    textui::restore_region();
    textui::save_region(1, 1, platform::TextColumns, platform::TextRows);
}

void report_load_signal(const PlaybackTool& tool) {
    if (tool.load_signal != 0) textui::report_error(language::RunFailure(tool.load_signal));
}

std::unique_ptr<PlaybackTool> make_tool(const config::Configuration& config, int speed) {
    auto tool = std::make_unique<PlaybackTool>();
    tool->timing = video::playback_timing(speed >= 0 ? speed : config.values.playback_speed);
    tool->info_colour = uint8_t(config.values.object_color);
    return tool;
}

// "Please wait" while the file is scanned, then its messages and notices.
// False when the tool is to be left.
bool announce_video(const std::string& path, const std::string& name) {
    textui::show_notice("Please wait", textui::attr::Message, MessageOffset);
    uint32_t total_bytes = 0;
    const int frames = video::scan_video_file(path, total_bytes);
    textui::restore_region();
    if (frames < 0) {
        textui::show_message("File version error", textui::attr::Error, MessageOffset);
        return false;
    }
    if (frames == 0) {
        textui::show_message("File not found", textui::attr::Error, MessageOffset);
        return false;
    }
    textui::draw_legend(PlaybackNavigation, "", 0);
    if (textui::show_message("Videofile " + name, textui::attr::Message, MessageOffset) == key::Esc) return false;
    textui::show_notice(std::to_string(frames) + " frames " + std::to_string(total_bytes) + " bytes",
                        textui::attr::Message, MessageOffset);
    uint8_t k = 0;
    do k = textui::read_key();
    while (k != key::Enter && k != key::Esc);
    textui::restore_region();
    return k != key::Esc;
}

}  // namespace

void run_playback(config::Configuration& config) {
    const std::string directory = config::directory_path(config, config::Directory::Video);
    textui::save_region(1, 1, platform::TextColumns, platform::TextRows);
    auto tool = make_tool(config, -1);
    for (;;) {
        const std::string name = editors::select_file(SelectionTitle, VideoExtension, directory);
        if (name.empty()) break;
        set_video_name(tool->playback.block, name);
        tool->playback.file = config::path_in(config, config::Directory::Video, name + "." + VideoExtension);
        if (!announce_video(tool->playback.file, name)) break;
        const int k = play_loaded_file(config, *tool, PlayStart::Running);
        show_saved_screen();
        report_load_signal(*tool);
        if (k == key::Esc) break;
    }
    platform::pc().discard_keys();
    tool.reset();
    textui::restore_region();
}

uint8_t play_video(config::Configuration& config, const std::string& path, const PlayOptions& options) {
    auto tool = make_tool(config, options.speed);
    std::string_view name = path;
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    set_video_name(tool->playback.block, name);
    tool->playback.file = path;
    const int k = play_loaded_file(config, *tool, options.start);
    report_load_signal(*tool);
    platform::pc().discard_keys();
    return uint8_t(k);
}

}  // namespace shell

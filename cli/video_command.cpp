// volibex info FILE.VDO, volibex export FILE.VDO OUT and volibex play
// FILE.VDO: describing video files, turning them into GIF and PNG pictures
// and MP4 and WebM movies, and playing them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <strings.h>
#include <vector>

#include "cli/commands.h"
#include "cli/web_page.h"
#include "cli/workspace.h"
#include "config/configuration.h"
#include "platform/host_files.h"
#include "shell/playback.h"
#include "video/export.h"
#include "video/playback.h"
#include "video/video_file.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitDamaged = 1;  // a damaged video file or a failed write
constexpr int ExitUsage = 2;    // a usage error or a file that cannot be read
// The environment's code for a window that cannot open: 2 would tell a
// script that VOLIBEX.CFG is missing.
constexpr int ExitNoWindow = 5;

bool ends_with_nocase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The name of a video without directories and without its ".VDO".
std::string video_stem(const std::string& name) {
    std::string stem = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (ends_with_nocase(stem, ".VDO")) stem.resize(stem.size() - 4);
    return stem.empty() ? "frame" : stem;
}

// The playback speed setting as the player reads it, for GIF delays: 0
// (as fast as possible, or faster than a GIF can say) above 1000.
int configured_speed(const config::Configuration& config) {
    const int speed = config.values.playback_speed;
    return speed > 1000 ? 0 : speed;
}

// --- info ------------------------------------------------------------------

int video_info(const std::string& name) {
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
    std::unique_ptr<config::Configuration>& config = workspace->config;
    std::string path = resolve_video(*config, name);
    video::VideoReader reader;
    switch (video::open_video_file(path, reader)) {
        case video::VideoOpen::Missing:
            std::cerr << "volibex info: cannot read " << name << "\n";
            return ExitUsage;
        case video::VideoOpen::WrongVersion:
            // A foreign file's first bytes are no version worth printing.
            std::cerr << "volibex info: " << name << " is not a version 2 video file\n";
            return ExitDamaged;
        case video::VideoOpen::Damaged:
            std::cerr << "volibex info: " << name << " is damaged: the header and palette are cut short\n";
            return ExitDamaged;
        case video::VideoOpen::Opened:
            break;
    }
    int frames = 0, full = 0, delta = 0;
    uint64_t total = 0;
    uint32_t largest = 0;
    std::unique_ptr<video::ScreenImage> image;
    for (;;) {
        video::FrameRead read = video::read_next_frame(reader, image);
        if (read == video::FrameRead::End) break;
        if (read != video::FrameRead::Frame) {
            std::cerr << "volibex info: " << name << " is damaged at frame " << frames << " (byte "
                      << video::FirstFrameOffset + reader.offset << ")\n";
            return ExitDamaged;
        }
        ++frames;
        total += image->size;
        largest = std::max<uint32_t>(largest, image->size);
        if (video::check_image(*image) == video::ImageCheck::Full)
            ++full;
        else
            ++delta;
    }
    std::cout << "version " << reader.version << "\n"
              << frames << " frames\n"
              << "total size " << total << " bytes\n"
              << "largest frame " << largest << " bytes\n"
              << full << " full frames\n"
              << delta << " delta frames\n";
    return ExitOk;
}

// --- export ----------------------------------------------------------------

// A bar on standard error, shown only on a terminal and only once an
// export has run for a moment, so that short exports stay quiet.
class ProgressBar {
public:
    ProgressBar() : enabled_(::isatty(2) == 1), started_(std::chrono::steady_clock::now()) {}
    ~ProgressBar() { finish(); }
    // Ends the bar's line, before anything else is printed.
    void finish() {
        if (shown_) std::fputs("\n", stderr);
        shown_ = false;
    }
    void update(int done, int total) {
        if (!enabled_ || total <= 1) return;
        auto now = std::chrono::steady_clock::now();
        if (now - started_ < std::chrono::milliseconds(500)) return;
        if (shown_ && done < total && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        constexpr int Width = 40;
        int filled = int(int64_t(done) * Width / total);
        std::string bar(size_t(filled), '#');
        bar.append(size_t(Width - filled), '.');
        std::fprintf(stderr, "\rvolibex export: [%s] %d/%d frames", bar.c_str(), done, total);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_, last_;
};

struct ExportRequest {
    std::string video;
    std::string out;
    int fps = 0;
    int scale = 1;
    int frame = -1;  // -1: not given
    std::string aspect = "1:1";
    std::string filter = "nearest";
    bool compatible = false;
    bool web = false;
};

int exit_code_of(video::ExportStatus status) {
    switch (status) {
        case video::ExportStatus::Ok:
            return ExitOk;
        case video::ExportStatus::Unreadable:
        case video::ExportStatus::NoSuchFrame:
            return ExitUsage;
        case video::ExportStatus::Damaged:
        case video::ExportStatus::WriteFailed:
            return ExitDamaged;
    }
    return ExitDamaged;
}

int video_export(const ExportRequest& request) {
    enum class Target { Gif, Png, Directory, Mp4, WebM } target;
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
    std::unique_ptr<config::Configuration>& config = workspace->config;
    std::string out = config::path_in(*config, config::Directory::Start, request.out);
    std::error_code ec;
    if (!request.out.empty() && (request.out.back() == '/' || fs::is_directory(out, ec)))
        target = Target::Directory;
    else if (ends_with_nocase(request.out, ".gif"))
        target = Target::Gif;
    else if (ends_with_nocase(request.out, ".png"))
        target = Target::Png;
    else if (ends_with_nocase(request.out, ".mp4"))
        target = Target::Mp4;
    else if (ends_with_nocase(request.out, ".webm"))
        target = Target::WebM;
    else {
        std::cerr << "volibex export: OUT must end in .gif, .png, .mp4, .webm or / (a directory)\n";
        return ExitUsage;
    }
    if (request.frame >= 0 && target != Target::Png) {
        std::cerr << "volibex export: --frame chooses the frame of a .png OUT\n";
        return ExitUsage;
    }
    if (request.compatible && target != Target::Mp4 && target != Target::WebM) {
        std::cerr << "volibex export: --compatible shapes a movie: OUT must end in .mp4 or .webm\n";
        return ExitUsage;
    }
    if (request.web && target != Target::Directory) {
        std::cerr << "volibex export: --web writes a page into a directory: OUT must end in / (or be one)\n";
        return ExitUsage;
    }
    if (request.filter == "smooth" && target == Target::Gif) {
        std::cerr << "volibex export: --filter smooth needs a .png, .mp4, .webm or directory OUT: a GIF's colours "
                     "are the video's palette, which holds no blends\n";
        return ExitUsage;
    }
    std::string video_path = resolve_video(*config, request.video);
    if (!platform::file_exists(video_path)) {
        std::cerr << "volibex export: cannot read " << request.video << "\n";
        return ExitUsage;
    }
    bool made_directory = false;
    if (target == Target::Directory && !fs::is_directory(out, ec)) {
        fs::create_directories(out, ec);
        if (ec) {
            std::cerr << "volibex export: cannot create " << request.out << ": " << ec.message() << "\n";
            return ExitDamaged;
        }
        made_directory = true;
    }

    if (request.web) {
        WebPageRequest page;
        page.video_path = video_path;
        page.directory = out;
        page.stem = video_stem(request.video);
        page.frames_per_second = request.fps > 0 ? request.fps : configured_speed(*config);
        if (page.frames_per_second == 0) page.frames_per_second = 50;  // as fast as it goes: as a movie's
        page.scale = request.scale;
        page.four_three = request.aspect == "4:3";
        page.smooth = request.filter == "smooth";
        std::string error;
        if (!write_web_page(page, error)) {
            if (made_directory) fs::remove(out, ec);  // only when nothing was written
            std::cerr << "volibex export: " << error << "\n";
            return ExitDamaged;
        }
        std::cout << "Wrote a page playing " << request.video << " to " << request.out << "\n";
        return ExitOk;
    }

    ProgressBar bar;
    video::ExportOptions options;
    options.scale = request.scale;
    options.aspect = request.aspect == "4:3" ? video::Aspect::FourThree : video::Aspect::Square;
    options.filter = request.filter == "smooth" ? video::Filter::Smooth : video::Filter::Nearest;
    options.frames_per_second = request.fps > 0 ? request.fps : configured_speed(*config);
    options.frame = request.frame < 0 ? 0 : request.frame;
    options.movie_encoding =
        request.compatible ? video::MovieEncoding::Compatible : video::MovieEncoding::Lossless;
    options.progress = [&bar](int done, int total) { bar.update(done, total); };
    video::ExportResult result;
    switch (target) {
        case Target::Gif:
            result = video::export_gif(video_path, out, options);
            break;
        case Target::Png:
            result = video::export_png_frame(video_path, out, options);
            break;
        case Target::Directory:
            result = video::export_png_frames(video_path, out, video_stem(request.video), options);
            break;
        case Target::Mp4:
            result = video::export_movie(video_path, out, video::MovieFormat::Mp4, options);
            break;
        case Target::WebM:
            result = video::export_movie(video_path, out, video::MovieFormat::WebM, options);
            break;
    }
    bar.finish();
    if (result.status != video::ExportStatus::Ok) {
        // An export that failed before its first picture (a damaged video,
        // no movie module) leaves no empty directory of its own making.
        if (made_directory && result.frames_written == 0) fs::remove(out, ec);
        std::cerr << "volibex export: " << result.message << "\n";
        return exit_code_of(result.status);
    }
    if (result.frames_skipped > 0) std::cerr << "volibex export: warning: " << result.message << "\n";
    std::cout << "Wrote " << result.frames_written << (result.frames_written == 1 ? " frame" : " frames")
              << " to " << request.out << "\n";
    return ExitOk;
}

// --- play ------------------------------------------------------------------

struct PlayRequest {
    std::string video;
    int speed = -1;
    bool step = false;
    std::string aspect;  // empty: the environment's --aspect, else the settings file's
};

// The file is checked before the screen opens, so that a wrong name is said
// on the command line and not in a window that closes at once.
int video_play(const PlayRequest& request, const OpenScreen& open_screen) {
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
    config::Configuration& config = *workspace->config;
    const std::string path = resolve_video(config, request.video);
    uint32_t total_bytes = 0;
    const int frames = video::scan_video_file(path, total_bytes);
    if (frames == 0 && !platform::file_exists(path)) {
        std::cerr << "volibex play: cannot read " << request.video << "\n";
        return ExitUsage;
    }
    if (frames < 0) {
        std::cerr << "volibex play: " << request.video << " is not a version 2 video file\n";
        return ExitDamaged;
    }
    if (frames == 0) {
        std::cerr << "volibex play: " << request.video << " holds no frames\n";
        return ExitDamaged;
    }
    std::string error;
    const ScreenOpen opened = open_screen(request.aspect, error);
    if (opened != ScreenOpen::Opened) {
        std::cerr << "volibex play: " << error << "\n";
        return opened == ScreenOpen::NoWindow ? ExitNoWindow : ExitUsage;
    }
    shell::PlayOptions options;
    options.speed = request.speed;
    options.start = request.step ? shell::PlayStart::SingleStep : shell::PlayStart::Running;
    shell::play_video(config, path, options);
    return ExitOk;
}

// --- join ------------------------------------------------------------------

struct JoinRequest {
    std::string out;
    std::vector<std::string> inputs;
    bool force = false;
};

int video_join(const JoinRequest& request) {
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
    const config::Configuration& config = *workspace->config;
    if (!ends_with_nocase(request.out, ".VDO")) {
        std::cerr << "volibex join: OUT must end in .VDO\n";
        return ExitUsage;
    }
    std::vector<std::string> paths;
    for (const std::string& input : request.inputs) paths.push_back(resolve_video(config, input));
    const video::JoinResult joined =
        video::join_video_files(resolve_video(config, request.out), paths,
                                request.force ? platform::Existing::Replace : platform::Existing::Keep);
    const std::string input = joined.input >= 0 ? request.inputs[size_t(joined.input)] : std::string();
    switch (joined.status) {
        case video::JoinStatus::Ok:
            std::cout << "Wrote " << request.out << ": " << joined.frames << (joined.frames == 1 ? " frame" : " frames")
                      << " of " << request.inputs.size() << " videos";
            if (joined.reencoded > 0)
                std::cout << ", " << joined.reencoded << " first " << (joined.reencoded == 1 ? "frame" : "frames")
                          << " made full";
            std::cout << "\n";
            return ExitOk;
        case video::JoinStatus::Unreadable:
            std::cerr << "volibex join: cannot read " << input << "\n";
            return ExitUsage;
        case video::JoinStatus::Damaged:
            std::cerr << "volibex join: " << input << " is not a version 2 video file or is damaged (volibex info "
                      << input << " says where)\n";
            return ExitDamaged;
        case video::JoinStatus::PaletteDiffers:
            std::cerr << "volibex join: " << input << " has another palette than " << request.inputs[0]
                      << ": only videos of one colour chart can be joined\n";
            return ExitDamaged;
        case video::JoinStatus::TooLong:
            std::cerr << "volibex join: the joined video would be longer than a video file can be (4 GB)\n";
            return ExitDamaged;
        case video::JoinStatus::Exists:
            std::cerr << "volibex join: " << request.out << " is there already: --force replaces it\n";
            return ExitDamaged;
        case video::JoinStatus::WriteFailed:
            break;
    }
    std::cerr << "volibex join: cannot write " << request.out << "\n";
    return ExitDamaged;
}

}  // namespace

void add_play_command(CLI::App& app, int& exit_code, OpenScreen open_screen) {
    auto* play = app.add_subcommand("play", "Play a video file in the window (Esc leaves)");
    auto request = std::make_shared<PlayRequest>();
    play->add_option("FILE", request->video, "Video file (a bare name is looked up in the video directory)")
        ->required();
    play->add_option("--speed", request->speed, "Frames a second, 0 as fast as possible (default: the playback speed)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    play->add_flag("--step", request->step, "Start a frame at a time");
    // The environment's own option again, so that it may follow the command
    // as the command's other options do.
    play->add_option("--aspect", request->aspect,
                     "The window shows the screen as 4:3 or 1:1, as the environment's --aspect (default: that "
                     "option, else the settings file's, else 4:3)")
        ->type_name("RATIO")
        ->check(CLI::IsMember({"4:3", "1:1"}));
    play->callback([request, &exit_code, open_screen] { exit_code = video_play(*request, open_screen); });
}

void add_video_commands(CLI::App& app, int& exit_code) {
    auto* info = app.add_subcommand("info", "Describe a video file: version, frames and their sizes");
    auto info_name = std::make_shared<std::string>();
    info->add_option("FILE", *info_name, "Video file (a bare name is looked up in the video directory)")
        ->required();
    info->callback([info_name, &exit_code] { exit_code = video_info(*info_name); });

    auto* exporter = app.add_subcommand(
        "export", "Export a video as an animated GIF, one PNG, a PNG per frame, or an MP4 or WebM movie");
    auto request = std::make_shared<ExportRequest>();
    exporter->add_option("FILE", request->video, "Video file (a bare name is looked up in the video directory)")
        ->required();
    exporter->add_option("OUT", request->out, "NAME.gif, NAME.png, NAME.mp4, NAME.webm, or a directory ending in /")
        ->required();
    exporter->add_option("--fps", request->fps,
                         "Frames per second of a GIF or movie (default: the playback speed; 0 there: 50)")
        ->type_name("N")
        ->check(CLI::Range(1, 100));
    exporter->add_option("--scale", request->scale, "Enlarge every pixel to K x K pixels")
        ->type_name("K")
        ->check(CLI::Range(1, 8));
    exporter->add_option("--aspect", request->aspect,
                         "1:1 exports pixel for pixel (default); 4:3 makes the rows 1.2 times taller, as on the "
                         "screen the frames were made for")
        ->type_name("RATIO")
        ->check(CLI::IsMember({"1:1", "4:3"}));
    exporter->add_option("--filter", request->filter,
                         "How enlarged pixels are filled: nearest repeats them (default); smooth blends "
                         "neighbours into a true-colour picture (not for a GIF)")
        ->type_name("KIND")
        ->check(CLI::IsMember({"nearest", "smooth"}));
    exporter->add_option("--frame", request->frame, "The frame of a .png OUT, from 0 (default 0)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    exporter->add_flag("--compatible", request->compatible,
                       "A movie every player plays: H.264 High or VP9 profile 0 in 4:2:0, near-lossless, an MP4 "
                       "ready to stream (default: lossless 4:4:4)");
    exporter->add_flag("--web", request->web,
                       "Into the directory OUT: a web page (index.html) playing the video in a canvas at its "
                       "speed, with its decoder (volibex_player.js, .wasm), instead of a PNG per frame");
    exporter->callback([request, &exit_code] { exit_code = video_export(*request); });
    auto* joiner = app.add_subcommand("join", "Join videos of one colour chart into one, in order");
    auto join = std::make_shared<JoinRequest>();
    joiner->add_option("OUT", join->out, "The new video file (a bare name: in the video directory)")->required();
    joiner->add_option("FILE", join->inputs, "The videos to join, in order (bare names are looked up in the video "
                                             "directory)")
        ->required();
    joiner->add_flag("--force", join->force, "Replace a file at OUT");
    joiner->callback([join, &exit_code] { exit_code = video_join(*join); });
}

}  // namespace cli

// volibex compile NAME: the animation NAME.WNM of the work directory,
// checked as the animation editor checks it, compiled headless into its
// video file in the video directory. volibex preview NAME: the object
// preview of NAME.WBJ, written as a PNG and, with --store, kept in the
// object file. Both drive the compiler of the editors through a dialog that
// answers its questions from the options and prints its report boxes, one
// text a line: a break on standard error, the processing time on standard
// output.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <iostream>
#include <memory>
#include <string>
#include <strings.h>

#include "cli/commands.h"
#include "cli/compile_break.h"
#include "cli/document_lines.h"
#include "cli/text_source.h"
#include "cli/workspace.h"
#include "documents/document_file.h"
#include "language/syntax_checker.h"
#include "platform/backends/headless.h"
#include "platform/compositor.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/png_file.h"
#include "platform/signals.h"
#include "platform/thread_pool.h"
#include "jobs/compiler.h"
#include "config/configuration.h"
#include "platform/host_files.h"
#include "textui/reports.h"
#include "video/frame_image.h"

namespace cli {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Nobody sits at the keyboard: what waits for a key (DIAGNOSE) gets Enter at
// once, and there is no mouse. Ctrl-C (or SIGTERM, SIGHUP) is the key press
// that breaks a compile in the editor: the running frame is abandoned at the
// next poll, the frames before it and the continuation file stay, so
// --continue resumes there. A second one ends the process, once the frame
// being written is whole.
class CommandPc : public platform::HeadlessPc {
public:
    CommandPc() : HeadlessPc(options()) {
        on_script_end = [this] { queue_key(platform::key::Enter); };
        mouse.present = false;
    }

private:
    static platform::HeadlessOptions options() {
        platform::HeadlessOptions options;
        options.break_on_outside_signals = true;
        return options;
    }
};

void install_machine() {
    platform::install_pc(std::make_unique<CommandPc>());
    platform::break_on_outside_signals();
}

std::string utf8(std::string_view cp437) { return platform::cp437_to_utf8(std::string(cp437)); }

// frame n/N, frames per second and the time left, on standard error when
// it is a terminal, at most four times a second.
class ProgressBar {
public:
    explicit ProgressBar(bool quiet) : enabled_(!quiet && ::isatty(2) == 1) {}
    ~ProgressBar() { finish(); }
    void start(int first_frame) {
        started_ = std::chrono::steady_clock::now();
        first_frame_ = first_frame;
    }
    // Ends the bar's line before anything else is printed.
    void finish() {
        if (shown_) std::fputs("\n", stderr);
        shown_ = false;
    }
    void update(int frames_done, int frame_total) {
        if (!enabled_ || frame_total <= 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && frames_done < frame_total && now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        shown_ = true;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const int compiled = frames_done - first_frame_;
        const double fps = seconds > 0 ? compiled / seconds : 0.0;
        const double left = fps > 0 ? (frame_total - frames_done) / fps : 0.0;
        constexpr int Width = 30;
        const int filled = int(int64_t(frames_done) * Width / frame_total);
        std::string bar(size_t(filled), '#');
        bar.append(size_t(Width - filled), '.');
        const int left_s = int(left + 0.5);
        std::fprintf(stderr, "\rvolibex compile: [%s] frame %d/%d  %.1f fps  %d:%02d left ", bar.c_str(),
                     frames_done, frame_total, fps, left_s / 60, left_s % 60);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    int first_frame_ = 0;
    std::chrono::steady_clock::time_point started_, last_;
};

// The compiler's questions answered from the options, its reports printed.
class CommandDialog : public jobs::RunDialog {
public:
    CommandDialog(std::string_view command, jobs::ExistingVideo answer, bool quiet, int threads)
        : prefix_("volibex " + std::string(command) + ": "),
          answer_(answer),
          progress_(quiet),
          threads_(threads) {}

    int exit_code = ExitDone;
    std::string video_file;  // for the message about an existing file
    // Says where in the documents a break stopped, after its report: the
    // failure and the object entry that was running (-1: none).
    std::function<void(const language::RunFailure& failure, int entry)> locate;
    // What the lighting passes found (--shading check).
    config::ShadingTally shading_tally;

    jobs::ExistingVideo existing_video(std::string_view, int frames) override {
        if (answer_ == jobs::ExistingVideo::Cancel) {
            std::cerr << prefix_ << video_file << " already holds " << frames << (frames == 1 ? " frame" : " frames")
                      << ": --restart deletes it and compiles from the start, --continue compiles from frame "
                      << frames << " on, --append compiles every frame again after them\n";
            exit_code = ExitUsage;
        }
        if (answer_ == jobs::ExistingVideo::Continue) progress_.start(frames);
        return answer_;
    }
    void video_file_error() override {
        std::cerr << prefix_ << video_file << ": Video file error\n";
        exit_code = ExitFailed;
    }
    void frame_written(int frame, int frame_total) override { progress_.update(frame + 1, frame_total); }
    void video_cut_back(int frames) override {
        std::cerr << prefix_ << video_file << ": " << jobs::cut_back_text(frames) << "\n";
        progress_.start(frames);
    }
    void wait_for_key() override {}
    void report_time(int32_t seconds, int32_t memory) override {
        progress_.finish();
        std::cout << textui::processing_time_text(seconds) << "\n";
        if (memory > 0) std::cout << "Memory size " << memory << " bytes\n";
    }
    void break_entry(int index) override { entry_ = index; }
    void report_break(int frame, std::string_view object, const language::RunFailure& failure) override {
        progress_.finish();
        if (frame >= 0) std::cerr << prefix_ << "Break in frame " << frame << "\n";
        if (!object.empty()) std::cerr << prefix_ << "Break in object " << utf8(object) << "\n";
        for (const std::string& text : textui::report_texts(failure)) std::cerr << prefix_ << utf8(text) << "\n";
        if (locate) locate(failure, entry_);
        entry_ = -1;
        exit_code = ExitFailed;
    }
    // The headless machine's clock stands still; the report wants the time
    // the run took.
    uint64_t clock_ms() override {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    // --wait: another compile of these files is waited for, and said once.
    bool wait_for_other_compile = false;
    bool wait_for_compile(std::string_view report) override {
        if (wait_for_other_compile) std::cerr << prefix_ << report << "; waiting for it to end\n";
        return wait_for_other_compile;
    }
    void shading_tallied(const config::ShadingTally& tally) override { shading_tally = tally; }
    // The frames per second count from the first frame the compile makes.
    void start_progress(int first_frame) { progress_.start(first_frame); }
    // --threads N; without it (0) the default of every run.
    int threads() override { return threads_ > 0 ? threads_ : RunDialog::threads(); }

private:
    std::string prefix_;
    int entry_ = -1;
    jobs::ExistingVideo answer_;
    ProgressBar progress_;
    int threads_;
};

constexpr const char* CompilePrefix = "volibex compile: ";

struct CompileOptions {
    std::string name;
    bool restart = false, resume = false, append = false, quiet = false, wait = false;
    std::string frames;  // --frames A-B, empty for every frame
    std::string out;     // -o FILE.VDO, with --frames
    int threads = 0;
    config::ShadingMode shading = config::ShadingMode::Interval;
};

// --shading check: what the lighting passes found, on standard error; a
// pixel whose estimate was wrong fails the command.
int report_shading(const char* command, const config::Configuration& config, const config::ShadingTally& tally,
                   int code) {
    if (config.shading_mode != config::ShadingMode::Check) return code;
    const double share = tally.lit_pixels ? 100.0 * double(tally.settled) / double(tally.lit_pixels) : 0.0;
    std::fprintf(stderr, "volibex %s: shading check: %llu pixels of fixed light steps, %llu (%.2f %%) settled by the "
                 "estimate, %llu failures; the errors used at most %.2g %% of the bound\n",
                 command, static_cast<unsigned long long>(tally.lit_pixels),
                 static_cast<unsigned long long>(tally.settled), share,
                 static_cast<unsigned long long>(tally.failures), 100.0 * tally.largest_share);
    if (tally.failures == 0) return code;
    std::fprintf(stderr, "volibex %s: first failure: %s\n", command, tally.first_failure.c_str());
    return code == ExitDone ? ExitFailed : code;
}

// What compile and preview start from: the machine, the workspace with the
// run's shading mode, and the document as the user named it (its name in
// the work directory, or a text imported into source). Null with the exit
// code in code when one of them is missing.
std::unique_ptr<Workspace> open_for_run(const char* command, const std::string& typed, const char* extension,
                                        documents::DocumentKind kind, config::ShadingMode shading,
                                        TextSource& source, std::string& name, int& code) {
    install_machine();
    auto workspace = open_workspace(code);
    if (!workspace) return nullptr;
    workspace->config->shading_mode = shading;
    code = open_document(command, *workspace->config, typed, extension, kind, source, name);
    if (code != ExitDone) return nullptr;
    return workspace;
}

// --frames A-B and -o FILE.VDO as the range a compile of this animation
// can make: A and B decimal, A <= B, B below the frame count; the output a
// video file name that is not there yet (a bare name in the video
// directory, as the video commands take it). None, with the reason said, else.
std::optional<jobs::FrameRange> frame_range(const CompileOptions& options, const documents::AnimationDocument& animation,
                                            const config::Configuration& config) {
    const std::string& text = options.frames;
    const size_t dash = text.find('-');
    const auto digits = [](std::string_view t) {
        return !t.empty() && t.size() <= 5 && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view first = std::string_view(text).substr(0, dash);
    const std::string_view last = dash == std::string::npos ? std::string_view() : std::string_view(text).substr(dash + 1);
    if (!digits(first) || !digits(last)) {
        std::cerr << CompilePrefix << "--frames wants A-B, the first and last frame counted from 0 (0-39), not "
                  << text << "\n";
        return std::nullopt;
    }
    jobs::FrameRange range;
    range.first = std::stoi(std::string(first));
    range.last = std::stoi(std::string(last));
    const int total = std::atoi(std::string(documents::field_text(animation.frame_count)).c_str());
    if (range.first > range.last || range.last >= total) {
        std::cerr << CompilePrefix << "--frames " << text << ": the animation has " << total
                  << (total == 1 ? " frame" : " frames") << " (0-" << total - 1 << ")\n";
        return std::nullopt;
    }
    const std::string& out = options.out;
    if (out.size() < 4 || ::strcasecmp(out.c_str() + out.size() - 4, ".VDO") != 0) {
        std::cerr << CompilePrefix << "-o wants a FILE.VDO\n";
        return std::nullopt;
    }
    range.video_path = resolve_video(config, out);
    if (platform::file_exists(range.video_path)) {
        std::cerr << CompilePrefix << out << " is there already: --frames writes a new video file\n";
        return std::nullopt;
    }
    return range;
}

int compile(const CompileOptions& options) {
    // Declared after the workspace, so that the source goes first: it takes
    // its documents out of the configuration as it goes.
    std::unique_ptr<Workspace> workspace;
    TextSource source;
    std::string name;
    int opened = ExitDone;
    workspace = open_for_run("compile", options.name, ".WNM", documents::DocumentKind::Animation, options.shading,
                             source, name, opened);
    if (!workspace) return opened;
    std::unique_ptr<config::Configuration>& config = workspace->config;
    documents::AnimationDocument animation;
    if (!load_work_document("compile", *config, name, animation)) return ExitUsage;
    // The run tokenises the animation's lines in place; the messages quote
    // them as they were read, named as the user gave the document: by the
    // lines of its text, or by the file's sections.
    const documents::AnimationDocument as_read = animation;
    const DocumentLines lines = is_text_source(options.name) ? DocumentLines(options.name, source.document())
                                                             : DocumentLines(name + ".WNM", as_read);
    const language::DocumentCheck check = language::check_animation_document(animation, *config);
    if (check.code != 0) {
        print_check(std::cerr, CompilePrefix, lines, check);
        return ExitFailed;
    }

    std::optional<jobs::FrameRange> range;
    if (!options.frames.empty()) {
        range = frame_range(options, animation, *config);
        if (!range) return ExitUsage;
        const std::string reason = jobs::frame_dependency(*config, animation);
        if (!reason.empty()) {
            std::cerr << CompilePrefix << name << ": its frames depend on the frames before them, so --frames cannot "
                      << "compile them apart: " << utf8(reason) << "\n";
            return ExitFailed;
        }
    }

    jobs::ExistingVideo answer = jobs::ExistingVideo::Cancel;
    if (options.restart) answer = jobs::ExistingVideo::Restart;
    if (options.resume) answer = jobs::ExistingVideo::Continue;
    if (options.append) answer = jobs::ExistingVideo::Append;
    CommandDialog dialog("compile", answer, options.quiet, options.threads);
    dialog.video_file = range ? options.out : utf8(documents::video_file_name(animation));
    dialog.wait_for_other_compile = options.wait;
    dialog.locate = [&](const language::RunFailure& failure, int entry) {
        locate_compile_break(std::cerr, CompilePrefix, *config, source, lines, as_read, failure, entry);
    };
    dialog.start_progress(range ? range->first : 0);
    const jobs::RunEnd end =
        jobs::compile_animation(*config, workspace->glyphs, animation, dialog, range ? &*range : nullptr);
    if (range && end == jobs::RunEnd::VideoFileError && platform::file_exists(range->video_path))
        std::cerr << CompilePrefix << options.out << " is there already: --frames writes a new video file\n";
    return report_shading("compile", *config, dialog.shading_tally, dialog.exit_code);
}

struct PreviewOptions {
    std::string name;
    std::string out;
    bool store = false;
    int threads = 0;
    config::ShadingMode shading = config::ShadingMode::Interval;
};

// The stored preview (without "<ANY KEY>") through the document's chart.
bool write_preview_png(const documents::ObjectDocument& object, const std::string& path) {
    std::unique_ptr<video::ScreenImage> image = documents::preview_image(object);
    if (!image) return false;
    platform::pc().graphics.fill(0);
    if (!video::draw_image(*image)) return false;
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = platform::rgb6_to_8(object.color_chart.rgb[size_t(i)]);
    return platform::write_png_indexed(path, video::ScreenWidth, video::ScreenHeight,
                                       platform::pc().graphics.data(), palette);
}

int preview(const PreviewOptions& options) {
    if (is_text_source(options.name) && options.store) {
        std::cerr << "volibex preview: --store keeps the preview in an object file; " << options.name
                  << " is a text (volibex import makes the file)\n";
        return ExitUsage;
    }
    // Declared after the workspace, so that the source goes first: it takes
    // its documents out of the configuration as it goes.
    std::unique_ptr<Workspace> workspace;
    TextSource source;
    std::string name;
    int opened = ExitDone;
    workspace = open_for_run("preview", options.name, ".WBJ", documents::DocumentKind::Object, options.shading,
                             source, name, opened);
    if (!workspace) return opened;
    std::unique_ptr<config::Configuration>& config = workspace->config;
    std::string out = options.out.empty() ? name + ".png" : options.out;
    if (out.size() < 4 || ::strcasecmp(out.c_str() + out.size() - 4, ".png") != 0) {
        std::cerr << "volibex preview: -o wants a FILE.png\n";
        return ExitUsage;
    }
    std::error_code ec;
    const std::string out_path = std::filesystem::absolute(out, ec).string();
    documents::ObjectDocument object;
    if (!load_work_document("preview", *config, name, object)) return ExitUsage;
    const documents::ObjectDocument as_read = object;
    const DocumentLines lines = is_text_source(options.name) ? DocumentLines(options.name, source.document())
                                                             : DocumentLines(name + ".WBJ", as_read);
    const language::DocumentCheck check = language::check_object_document(object);
    if (check.code != 0) {
        print_check(std::cerr, "volibex preview: ", lines, check);
        return ExitFailed;
    }

    CommandDialog dialog("preview", jobs::ExistingVideo::Cancel, true, options.threads);
    dialog.locate = [&](const language::RunFailure& failure, int) {
        std::string part;
        if (const auto line = broken_line(failure, lines, -1, part))
            print_broken_line(std::cerr, "volibex preview: ", failure, lines, *line);
    };
    const jobs::RunEnd end = jobs::preview_object(*config, workspace->glyphs, object, dialog);
    if (end != jobs::RunEnd::Done) {
        // A key typed ahead (Ctrl-C) stopped the preview before it began,
        // unreported.
        if (platform::pc().key_waiting())
            dialog.report_break(-1, {}, language::RunFailure(platform::SignalUserInterrupt));
        return ExitFailed;
    }
    int code = ExitDone;
    if (!write_preview_png(object, out_path)) {
        std::cerr << "volibex preview: cannot write " << out << "\n";
        code = ExitFailed;
    } else {
        std::cout << "Wrote " << out << "\n";
    }
    if (options.store) {
        if (documents::store_object_document(*config, object)) {
            std::cout << "Stored the preview in " << name << ".WBJ\n";
        } else {
            std::cerr << "volibex preview: cannot write " << name << ".WBJ\n";
            code = ExitFailed;
        }
    }
    return report_shading("preview", *config, dialog.shading_tally, code);
}

// --shading interval|exact|check, left out of the help and the usage line:
// exact lights every pixel with the exact arithmetic, check holds the
// estimate to it on every pixel (render/interval_shading.h).
void add_shading_option(CLI::App& command, config::ShadingMode& mode) {
    command
        .add_option_function<std::string>(
            "--shading",
            [&mode](const std::string& name) {
                // Checked here rather than by a validator: a hidden option's
                // validator names no option in its message.
                if (name == "exact")
                    mode = config::ShadingMode::Exact;
                else if (name == "check")
                    mode = config::ShadingMode::Check;
                else if (name == "interval")
                    mode = config::ShadingMode::Interval;
                else
                    throw CLI::ValidationError("--shading", name + " not in {interval,exact,check}");
            })
        ->group("");
}

}  // namespace

void add_compile_commands(CLI::App& app, int& exit_code) {
    // The same bytes come out on any number; more threads than chunks of
    // rows in a frame would wait for work.
    constexpr int MaxThreads = 64;
    const std::string threads_help = "Threads that make the frames (default: the cores the process may run on, at most " +
                                     std::to_string(platform::DefaultThreadCap) + ", " +
                                     std::to_string(platform::default_thread_count()) + " here; 1: one thread)";
    auto* compiler = app.add_subcommand("compile", "Compile an animation (NAME.WNM) into its video file");
    auto compile_options = std::make_shared<CompileOptions>();
    compiler->add_option("NAME", compile_options->name, "The animation in the work directory, without or with .WNM")
        ->required();
    auto* restart = compiler->add_flag("--restart", compile_options->restart,
                                       "Delete a video file that holds frames and compile from the start");
    auto* resume = compiler->add_flag("--continue", compile_options->resume,
                                      "Continue a broken compile at the first frame the video file lacks");
    auto* append = compiler->add_flag("--append", compile_options->append,
                                      "Compile every frame again, after the frames the video file holds");
    restart->excludes(resume)->excludes(append);
    resume->excludes(append);
    auto* frames = compiler->add_option("--frames", compile_options->frames,
                                        "Compile only frames A to B (from 0) of an animation whose frames are "
                                        "independent, into the new video file -o names")
                       ->type_name("A-B");
    auto* out = compiler->add_option("-o", compile_options->out, "The new video file --frames writes (a bare name: in the video directory)")
                    ->type_name("FILE.VDO");
    frames->needs(out)->excludes(restart)->excludes(resume)->excludes(append);
    out->needs(frames);
    compiler->add_flag("--quiet", compile_options->quiet, "No progress bar");
    compiler->add_flag("--wait", compile_options->wait,
                       "Wait for another compile of this start directory or video file to end, instead of failing");
    compiler->add_option("--threads", compile_options->threads, threads_help)
        ->type_name("N")
        ->check(CLI::Range(1, MaxThreads));
    add_shading_option(*compiler, compile_options->shading);
    compiler->callback([compile_options, &exit_code] { exit_code = compile(*compile_options); });

    auto* previewer = app.add_subcommand("preview", "Render the object preview of NAME.WBJ into a PNG");
    auto preview_options = std::make_shared<PreviewOptions>();
    previewer->add_option("NAME", preview_options->name, "The object in the work directory, without or with .WBJ")
        ->required();
    previewer->add_option("-o", preview_options->out, "The PNG to write (default NAME.png here)")->type_name("FILE.png");
    previewer->add_flag("--store", preview_options->store, "Keep the preview in the object file, as the editor does");
    previewer->add_option("--threads", preview_options->threads, threads_help)
        ->type_name("N")
        ->check(CLI::Range(1, MaxThreads));
    add_shading_option(*previewer, preview_options->shading);
    previewer->callback([preview_options, &exit_code] { exit_code = preview(*preview_options); });
}

}  // namespace cli

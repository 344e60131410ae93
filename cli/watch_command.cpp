// volibex watch FILE.txt: the picture of a document in its text form, shown
// in the window and made again at every save of the text: an object's
// preview as volibex preview writes it, an animation's frame as a compile
// makes it (the frames kept for stepping until the next save), the screen
// a run of frame details leaves. What is wrong with the text is said over
// the last good picture and on standard error, until a save puts it right.
//
// Every refresh is a command of its own: the workspace read afresh, the
// text imported as compile, preview and run take one (TextSource), the
// document checked and run as the command would run it. It runs on a
// headless machine beside the one that shows the picture, so the window
// keeps the last good picture until a new one is whole, and a run that
// fails leaves it as it was. A thread waits for saves; one that comes while
// a refresh runs breaks that run as a key would, so that a text that runs
// for ever is ended by the next save.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <strings.h>

#include "cli/commands.h"
#include "cli/compile_break.h"
#include "cli/document_lines.h"
#include "cli/refresh_machine.h"
#include "cli/text_source.h"
#include "cli/watch.h"
#include "cli/workspace.h"
#include "config/configuration.h"
#include "documents/document_file.h"
#include "editors/screen_dialog.h"
#include "jobs/compiler.h"
#include "jobs/frame_details.h"
#include "language/syntax_checker.h"
#include "platform/backends/headless.h"
#include "platform/compositor.h"
#include "platform/cp437.h"
#include "platform/file_watch.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/png_file.h"
#include "platform/signals.h"
#include "textui/reports.h"
#include "video/frame_image.h"
#include "video/playback.h"

namespace cli {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitUsage = 2;
constexpr int ExitNoWindow = 5;     // as the environment's, and play's
constexpr int ExitScriptEnded = 100;  // a headless key script ran out, as the environment's

constexpr const char* WatchPrefix = "volibex watch: ";

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct WatchOptions {
    std::string file;
    int frame = 0;
    std::string aspect;
    std::string keys_file;
    std::string dump_png;
    std::string out_png;
};

// What the code the commands share prints on standard error, caught while
// alive: a refresh says it over the picture as well.
class CaughtErrors {
public:
    CaughtErrors() : old_(std::cerr.rdbuf(caught_.rdbuf())) {}
    ~CaughtErrors() { std::cerr.rdbuf(old_); }
    CaughtErrors(const CaughtErrors&) = delete;
    CaughtErrors& operator=(const CaughtErrors&) = delete;
    std::string text() const { return caught_.str(); }

private:
    std::ostringstream caught_;
    std::streambuf* old_;
};

// The preview's and the compile's questions, which a watch never meets,
// and their reports kept for the picture.
class WatchDialog : public jobs::RunDialog {
public:
    language::RunFailure failure;  // code 0 until a break
    int break_frame = -1;
    std::string break_object;
    int break_entry_index = -1;

    jobs::ExistingVideo existing_video(std::string_view, int) override { return jobs::ExistingVideo::Cancel; }
    void video_file_error() override {}
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void break_entry(int index) override { break_entry_index = index; }
    void report_break(int frame, std::string_view object, const language::RunFailure& broken) override {
        break_frame = frame;
        break_object = std::string(object);
        failure = broken;
    }
    // The headless clock stands still.
    uint64_t clock_ms() override {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }
};

// The picture the watch shows: the graphics screen and its palette.
struct Picture {
    std::array<uint8_t, platform::GraphicsBytes> graphics{};
    std::array<platform::Rgb6, 256> dac{};
};

// How a refresh ended.
enum class Refreshed {
    Picture,      // a new picture
    Frames,       // an animation whose frames are made as they are wanted
    Faulty,       // the faults say why there is none
    Interrupted,  // a save or the user broke it; nothing to say
};

// What one reading of the text works with: the workspace read afresh, as
// every command reads it, and the text imported. An animation's is kept
// while its texts stay as they were, with its frames and the machine they
// are drawn on, one frame over the one before.
struct Session {
    std::unique_ptr<Workspace> workspace;
    // After the workspace, so that it goes first: it takes its documents
    // out of the configuration as it goes.
    TextSource source;
    documents::AnimationDocument animation;
    documents::AnimationDocument as_read;  // as the messages quote it
    std::optional<DocumentLines> lines;
    WatchDialog dialog;
    std::unique_ptr<platform::Pc> machine;
    std::unique_ptr<jobs::AnimationFrames> frames;
};

// The frame details' dialog as volibex run has it: the colour chart editor
// and the mouse painting on the headless screen, nothing to go back to.
class WatchFrameDialog : public editors::ScreenFrameDialog {
public:
    using ScreenFrameDialog::ScreenFrameDialog;
    void run_ended() override {}
};

class Watch {
public:
    // The pictures go to display, what is said of them to out; the start
    // directory is the workspace's.
    Watch(const WatchOptions& options, platform::Pc& display, std::optional<platform::KeyScript> keys,
          std::string start_directory, std::ostream& out)
        : options_(options),
          display_(display),
          keys_script_(std::move(keys)),
          start_directory_(std::move(start_directory)),
          out_(out),
          wanted_frame_(options.frame) {}

    // Shows the text until Esc, a close of the window or Ctrl-C; the exit code.
    int run();
    // One refresh as a save makes it, the wanted frame of an animation made
    // and shown; true when it gave a picture without a fault.
    bool refresh_once();

private:
    // Reads the text again and shows what came of it.
    void take_save();
    // Makes the next frame the keys want, or shows one made; false when
    // there is nothing to do.
    bool advance_frames();
    Refreshed refresh();
    // The text's document as the work directory holds it now, and the
    // editor's check of it; false, with what is wrong among the faults,
    // when it cannot be read or fails the check.
    template <typename Document, typename Check>
    bool read_checked(Session& session, Document& document, const DocumentLines& lines, Check check);
    Refreshed refresh_object(Session& session);
    Refreshed refresh_animation(std::unique_ptr<Session>& session);
    Refreshed refresh_frames(Session& session);
    std::unique_ptr<platform::Pc> refresh_machine();
    // Runs work with machine installed in the display's place; a save breaks it.
    template <typename Work>
    void run_on(std::unique_ptr<platform::Pc>& machine, Work work);
    void make_frame();
    void show_frame(int n);
    void add_break_faults(Session& session);
    void watch_texts(const Session& session);
    void show();
    void say_faults() const;
    // Whether a run broke because the watch broke it (a save, or Esc in
    // the display), which says nothing over the picture; a user interrupt
    // of the run's own (its --keys script ran out) is said.
    bool broken_by_watch() const;
    bool handle_key(const platform::key::KeyPress& key);
    void step_playing();
    std::string status_line(int n) const;

    const WatchOptions& options_;
    platform::Pc& display_;
    std::optional<platform::KeyScript> keys_script_;
    std::deque<platform::key::KeyPress> keys_;      // read from the display during a run
    std::unique_ptr<platform::Pc> display_owner_;   // holds the display while a run has its place
    platform::FileWatch files_;
    std::vector<std::string> watched_;
    RunBreaker breaker_;
    std::atomic<bool> saved_{true};
    std::string start_directory_;
    std::ostream& out_;

    Picture picture_;
    bool have_picture_ = false;
    std::vector<std::string> faults_;
    std::string status_;
    // Since the save that the picture to come answers; none once it is shown.
    std::optional<Clock::time_point> refresh_started_;

    std::unique_ptr<Session> animation_;  // the animation of the last good refresh
    int wanted_frame_;
    int shown_frame_ = -1;
    bool playing_ = false;
    uint64_t play_start_ms_ = 0;
    int play_first_frame_ = 0;
};

// A text's lines as the overlay shows them: code page 437, 80 columns a row,
// a long line going on, indented, on the rows below.
void add_overlay_lines(std::vector<std::string>& rows, const std::string& utf8_text) {
    constexpr size_t Columns = platform::TextColumns;
    constexpr size_t Indent = 2;
    const std::string text = platform::utf8_to_cp437(utf8_text);
    rows.push_back(text.substr(0, Columns));
    for (size_t at = Columns; at < text.size(); at += Columns - Indent)
        rows.push_back(std::string(Indent, ' ') + text.substr(at, Columns - Indent));
}

// The lines of a text, each a fault; what the shared code said under
// "volibex watch: " without it: the prefix is the terminal's, the picture
// names no command.
void add_fault_lines(std::vector<std::string>& faults, const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, std::strlen(WatchPrefix), WatchPrefix) == 0) line.erase(0, std::strlen(WatchPrefix));
        faults.push_back(line);
    }
}

// The report of a break as the commands print it, one text a line.
void add_report_lines(std::vector<std::string>& faults, const WatchDialog& dialog) {
    if (dialog.break_frame >= 0) faults.push_back("Break in frame " + std::to_string(dialog.break_frame));
    if (!dialog.break_object.empty()) faults.push_back("Break in object " + platform::cp437_to_utf8(dialog.break_object));
    for (const std::string& text : textui::report_texts(dialog.failure)) faults.push_back(platform::cp437_to_utf8(text));
}

Picture screen_of(const platform::Pc& machine) { return Picture{machine.graphics, machine.dac}; }

std::unique_ptr<platform::Pc> Watch::refresh_machine() {
    return std::make_unique<RefreshPc>(display_, keys_, keys_script_ ? &*keys_script_ : nullptr);
}

template <typename Work>
void Watch::run_on(std::unique_ptr<platform::Pc>& machine, Work work) {
    platform::Pc* run_machine = machine.get();
    display_owner_ = platform::exchange_pc(std::move(machine));
    breaker_.aim(run_machine);
    work();
    breaker_.aim(nullptr);
    machine = platform::exchange_pc(std::move(display_owner_));
}

template <typename Document, typename Check>
bool Watch::read_checked(Session& session, Document& document, const DocumentLines& lines, Check check) {
    {
        const CaughtErrors caught;
        const bool loaded = load_work_document("watch", *session.workspace->config, session.source.document().name,
                                               document);
        add_fault_lines(faults_, caught.text());
        if (!loaded) return false;
    }
    const language::DocumentCheck found = check(document);
    if (found.code == 0) return true;
    std::ostringstream out;
    print_check(out, "", lines, found);
    add_fault_lines(faults_, out.str());
    return false;
}

Refreshed Watch::refresh_object(Session& session) {
    config::Configuration& config = *session.workspace->config;
    documents::ObjectDocument object;
    const DocumentLines lines(options_.file, session.source.document());
    if (!read_checked(session, object, lines, [](const auto& d) { return language::check_object_document(d); }))
        return Refreshed::Faulty;
    Refreshed end = Refreshed::Faulty;
    std::unique_ptr<platform::Pc> machine = refresh_machine();
    run_on(machine, [&] {
        const jobs::RunEnd run = jobs::preview_object(config, session.workspace->glyphs, object, session.dialog);
        WatchDialog& dialog = session.dialog;
        // A key typed ahead stops the preview before it begins, unreported.
        if (run != jobs::RunEnd::Done && dialog.failure.code == 0 && platform::pc().key_waiting())
            dialog.failure = language::RunFailure(platform::SignalUserInterrupt);
        if (run != jobs::RunEnd::Done) {
            if (broken_by_watch()) {
                end = Refreshed::Interrupted;
                return;
            }
            add_report_lines(faults_, dialog);
            std::string part;
            if (const auto line = broken_line(dialog.failure, lines, -1, part)) {
                std::ostringstream out;
                print_broken_line(out, "", dialog.failure, lines, *line);
                add_fault_lines(faults_, out.str());
            }
            return;
        }
        // The picture volibex preview writes: the stored preview, without
        // "<ANY KEY>", on a cleared screen.
        const std::unique_ptr<video::ScreenImage> image = documents::preview_image(object);
        platform::Pc& screen = platform::pc();
        screen.graphics.fill(0);
        if (!image || !video::draw_image(*image)) {
            faults_.push_back(options_.file + ": the preview cannot be drawn");
            return;
        }
        picture_ = screen_of(screen);
        end = Refreshed::Picture;
    });
    return end;
}

Refreshed Watch::refresh_animation(std::unique_ptr<Session>& session) {
    config::Configuration& config = *session->workspace->config;
    session->lines.emplace(options_.file, session->source.document());
    const bool checked = read_checked(*session, session->animation, *session->lines, [&](const auto& d) {
        return language::check_animation_document(d, config);
    });
    session->as_read = session->animation;
    if (!checked) return Refreshed::Faulty;
    session->machine = refresh_machine();
    run_on(session->machine, [&] {
        session->frames = std::make_unique<jobs::AnimationFrames>(config, session->workspace->glyphs,
                                                                   session->animation, session->dialog);
    });
    if (session->frames->broken()) {
        if (broken_by_watch()) return Refreshed::Interrupted;
        add_break_faults(*session);
        return Refreshed::Faulty;
    }
    if (session->frames->frame_total() == 0) {
        faults_.push_back(options_.file + ": the animation has no frames");
        return Refreshed::Faulty;
    }
    animation_ = std::move(session);
    return Refreshed::Frames;
}

Refreshed Watch::refresh_frames(Session& session) {
    config::Configuration& config = *session.workspace->config;
    documents::FrameDocument document;
    const DocumentLines lines(options_.file, session.source.document());
    if (!read_checked(session, document, lines, [](const auto& d) { return language::check_frame_document(d); }))
        return Refreshed::Faulty;
    Refreshed end = Refreshed::Picture;
    std::unique_ptr<platform::Pc> machine = refresh_machine();
    run_on(machine, [&] {
        WatchFrameDialog dialog(config);
        const language::RunFailure failure =
            jobs::run_frame_details(config, session.workspace->glyphs, document.frame.lines, dialog);
        // The screen the run leaves, after a break too, as volibex run -o
        // keeps it; a break that was no save is said over it.
        if (failure.code != 0) {
            if (broken_by_watch()) {
                end = Refreshed::Interrupted;
                return;
            }
            for (const std::string& text : textui::report_texts(failure)) faults_.push_back(platform::cp437_to_utf8(text));
            const language::FaultyLine line{language::DetailPlace::Frame, -1, failure.line};
            if (break_is_fault(failure.code) && lines.holds(line)) {
                std::ostringstream out;
                print_broken_line(out, "", failure, lines, line);
                add_fault_lines(faults_, out.str());
            }
        }
        picture_ = screen_of(platform::pc());
    });
    return end;
}

Refreshed Watch::refresh() {
    auto session = std::make_unique<Session>();
    {
        const CaughtErrors caught;
        session->workspace = open_workspace(start_directory_);
        if (!session->workspace) {
            add_fault_lines(faults_, caught.text());
            return Refreshed::Faulty;
        }
        const TextRead read = session->source.open("watch", *session->workspace->config, options_.file, std::nullopt);
        add_fault_lines(faults_, caught.text());
        if (read != TextRead::Read) return Refreshed::Faulty;
    }
    watch_texts(*session);
    switch (session->source.document().kind) {
        case documents::DocumentKind::Object: return refresh_object(*session);
        case documents::DocumentKind::Animation: return refresh_animation(session);
        case documents::DocumentKind::Frame: return refresh_frames(*session);
    }
    return Refreshed::Faulty;
}

// The text, and for an animation what its objects are read from: a text
// beside it (ball.txt for BALL, in any case), or the object file in the
// work directory. Both are watched for each object, so that a text made
// later is seen too.
void Watch::watch_texts(const Session& session) {
    const config::Configuration& config = *session.workspace->config;
    const std::string text = config::path_in(config, config::Directory::Start, options_.file);
    std::vector<std::string> paths{text};
    const documents::TextDocument& document = session.source.document();
    if (document.kind == documents::DocumentKind::Animation) {
        const std::string beside = fs::path(text).parent_path().string();
        const std::string work = config::directory_path(config, config::Directory::Work);
        for (const std::string_view name : animation_object_names(document.animation)) {
            const std::string file = platform::cp437_to_utf8(name);
            paths.push_back((fs::path(beside) / (file + ".txt")).string());
            paths.push_back((fs::path(work) / (file + ".WBJ")).string());
        }
    }
    if (paths == watched_) return;
    std::string error;
    if (!files_.watch(paths, error)) std::cerr << WatchPrefix << error << "\n";
    watched_ = paths;
}

void Watch::add_break_faults(Session& session) {
    const config::Configuration& config = *session.workspace->config;
    add_report_lines(faults_, session.dialog);
    std::ostringstream out;
    locate_compile_break(out, "", config, session.source, *session.lines, session.as_read, session.dialog.failure,
                         session.dialog.break_entry_index);
    add_fault_lines(faults_, out.str());
}

// "frame 3 (0-39)  TIME 0.6" and the keys.
std::string Watch::status_line(int n) const {
    const jobs::AnimationFrames& frames = *animation_->frames;
    std::ostringstream line;
    line << "frame " << n << " (0-" << frames.frame_total() - 1 << ")  TIME " << frames.frame_time(n)
         << "   Left Right Home End step, Space plays, Esc ends";
    return line.str();
}

void Watch::make_frame() {
    Session& session = *animation_;
    bool made = false;
    run_on(session.machine, [&] { made = session.frames->make_next_frame(); });
    if (made) return;
    if (session.frames->broken() && !broken_by_watch()) {
        faults_.clear();
        add_break_faults(session);
        say_faults();
        show();
    }
    playing_ = false;
    wanted_frame_ = std::min(wanted_frame_, session.frames->frames_made() - 1);
    if (shown_frame_ < 0 && wanted_frame_ >= 0) show_frame(wanted_frame_);
}

void Watch::show_frame(int n) {
    const jobs::AnimationFrames& frames = *animation_->frames;
    const uint8_t* frame = frames.frame(n);
    if (!frame) return;
    std::copy(frame, frame + platform::GraphicsBytes, picture_.graphics.begin());
    const config::ColorChart& chart = animation_->animation.color_chart;
    for (size_t i = 0; i < picture_.dac.size(); ++i)
        picture_.dac[i] = {chart.rgb[i * 3], chart.rgb[i * 3 + 1], chart.rgb[i * 3 + 2]};
    have_picture_ = true;
    shown_frame_ = n;
    status_ = status_line(n);
    show();
    if (refresh_started_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *refresh_started_).count();
        out_ << "Shown " << options_.file << " frame " << n << " in " << ms << " ms" << std::endl;
        refresh_started_.reset();
    }
}

// The display shows the picture with the faults and the status over it;
// the files of -o and --dump-png follow it.
void Watch::show() {
    display_.graphics = picture_.graphics;
    display_.dac = picture_.dac;
    display_.overlay.top.clear();
    for (const std::string& fault : faults_) add_overlay_lines(display_.overlay.top, fault);
    display_.overlay.bottom = platform::utf8_to_cp437(status_).substr(0, platform::TextColumns);
    display_.present();
    if (!options_.dump_png.empty() && !platform::write_canvas_png(display_, options_.dump_png))
        std::cerr << WatchPrefix << "cannot write " << options_.dump_png << "\n";
    if (!options_.out_png.empty() && have_picture_) {
        uint8_t palette[768];
        for (size_t i = 0; i < 256; ++i)
            for (size_t k = 0; k < 3; ++k) palette[i * 3 + k] = platform::rgb6_to_8(picture_.dac[i][k]);
        if (!platform::write_png_indexed(options_.out_png, platform::GraphicsWidth, platform::GraphicsHeight,
                                         picture_.graphics.data(), palette))
            std::cerr << WatchPrefix << "cannot write " << options_.out_png << "\n";
    }
}

bool Watch::broken_by_watch() const {
    return saved_.load() || std::any_of(keys_.begin(), keys_.end(), [](const platform::key::KeyPress& key) {
               return !key.extended && key.code == platform::key::Esc;
           });
}

void Watch::say_faults() const {
    for (const std::string& fault : faults_) std::cerr << WatchPrefix << fault << "\n";
}

// Steps through an animation's frames; false for the keys that end the watch.
bool Watch::handle_key(const platform::key::KeyPress& key) {
    if (!key.extended && key.code == platform::key::Esc) return false;
    if (!animation_) return true;
    const jobs::AnimationFrames& frames = *animation_->frames;
    const int last = frames.broken() ? frames.frames_made() - 1 : frames.frame_total() - 1;
    // From the frame asked for last, which may not be shown yet.
    const int from = std::clamp(wanted_frame_, 0, std::max(last, 0));
    if (!key.extended && key.code == ' ') {
        playing_ = !playing_;
        play_start_ms_ = display_.clock_ms();
        play_first_frame_ = std::max(shown_frame_, 0);
        return true;
    }
    if (!key.extended) return true;
    playing_ = false;
    switch (key.code) {
        case platform::key::Left: wanted_frame_ = std::max(from - 1, 0); break;
        case platform::key::Right: wanted_frame_ = std::min(from + 1, last); break;
        case platform::key::Home: wanted_frame_ = 0; break;
        case platform::key::End: wanted_frame_ = last; break;
        default: break;
    }
    return true;
}

// Space plays at the configured speed, as Video Playback does, and stops at
// the last frame.
void Watch::step_playing() {
    const jobs::AnimationFrames& frames = *animation_->frames;
    if (shown_frame_ >= frames.frame_total() - 1 || (frames.broken() && shown_frame_ >= frames.frames_made() - 1)) {
        playing_ = false;
        return;
    }
    const video::PlaybackTiming timing =
        video::playback_timing(animation_->workspace->config->values.playback_speed);
    const uint64_t step = uint64_t(shown_frame_ - play_first_frame_ + 1);
    const uint64_t due = timing.speed == 0 ? 0 : play_start_ms_ + timing.frame_due_ms(step);
    if (display_.clock_ms() >= due) {
        wanted_frame_ = shown_frame_ + 1;
        return;
    }
    display_.wait_until(due);
}

void Watch::take_save() {
    refresh_started_ = Clock::now();
    playing_ = false;
    std::vector<std::string> old_faults = std::move(faults_);
    faults_.clear();
    animation_.reset();
    switch (refresh()) {
        case Refreshed::Picture: {
            have_picture_ = true;
            status_.clear();
            show();
            say_faults();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *refresh_started_).count();
            out_ << "Shown " << options_.file << " in " << ms << " ms" << std::endl;
            refresh_started_.reset();
            break;
        }
        case Refreshed::Frames:
            // The frame comes when it is made; the faults go now.
            shown_frame_ = -1;
            wanted_frame_ = std::clamp(wanted_frame_, 0, animation_->frames->frame_total() - 1);
            show();
            break;
        case Refreshed::Faulty:
            show();
            say_faults();
            refresh_started_.reset();
            break;
        case Refreshed::Interrupted:
            faults_ = std::move(old_faults);
            refresh_started_.reset();
            break;
    }
}

bool Watch::advance_frames() {
    if (!animation_) return false;
    const jobs::AnimationFrames& frames = *animation_->frames;
    if (wanted_frame_ >= frames.frames_made() && !frames.broken()) {
        make_frame();
        return true;
    }
    if (wanted_frame_ != shown_frame_ && frames.frame(wanted_frame_)) {
        show_frame(wanted_frame_);
        return true;
    }
    return false;
}

bool Watch::refresh_once() {
    take_save();
    while (advance_frames()) {
    }
    return have_picture_ && faults_.empty();
}

int Watch::run() {
    display_.set_mode(platform::VideoMode::Graphics);
    display_.present();
    std::thread watcher([this] {
        while (files_.wait_for_save(-1)) {
            saved_.store(true);
            breaker_.break_run();
        }
    });
    bool watching = true;
    while (watching) {
        if (saved_.exchange(false)) {
            take_save();
            continue;
        }
        while (watching && !keys_.empty()) {
            watching = handle_key(keys_.front());
            keys_.pop_front();
        }
        if (!watching) break;
        if (display_.key_waiting()) {
            keys_.push_back(read_key_press(display_));
            continue;
        }
        if (advance_frames()) continue;
        if (animation_ && playing_) {
            step_playing();
            continue;
        }
        if (!saved_.load()) display_.idle();
    }
    files_.stop();
    watcher.join();
    return ExitDone;
}

int watch(const WatchOptions& options, const OpenScreen& open_screen) {
    const std::string& out = options.out_png;
    if (!out.empty() && (out.size() < 4 || ::strcasecmp(out.c_str() + out.size() - 4, ".png") != 0)) {
        std::cerr << WatchPrefix << "-o wants a FILE.png\n";
        return ExitUsage;
    }
    if (!is_text_source(options.file)) {
        std::cerr << WatchPrefix << options.file << ": watch takes a document in its text form (NAME.txt)\n";
        return ExitUsage;
    }
    int missing = 0;
    if (!open_workspace(missing)) return missing;
    if (!platform::file_exists(options.file)) {
        std::cerr << WatchPrefix << options.file << ": cannot read the file\n";
        return ExitUsage;
    }
    std::optional<platform::KeyScript> keys;
    if (!options.keys_file.empty()) {
        keys = platform::read_key_script(options.keys_file);
        if (!keys->error.empty()) {
            std::cerr << WatchPrefix << keys->error << "\n";
            return ExitUsage;
        }
    }
    std::string error;
    const ScreenOpen opened = open_screen(options.aspect, error);
    if (opened != ScreenOpen::Opened) {
        std::cerr << WatchPrefix << error << "\n";
        return opened == ScreenOpen::NoWindow ? ExitNoWindow : ExitUsage;
    }
    platform::Pc& display = platform::pc();
    // A headless watch whose script has run out ends as Esc ends it, so that
    // its temporary copy goes, and then says so by its exit code.
    bool ran_out = false;
    if (auto* headless = dynamic_cast<platform::HeadlessPc*>(&display)) {
        headless->on_script_end = [headless, &ran_out] {
            ran_out = true;
            headless->queue_key(platform::key::Esc);
        };
    }
    Watch session(options, display, std::move(keys), platform::current_directory(), std::cout);
    const int code = session.run();
    return ran_out ? ExitScriptEnded : code;
}

}  // namespace

bool refresh_watch_once(const std::string& start_directory, const std::string& file, int frame) {
    WatchOptions options;
    options.file = file;
    options.frame = frame;
    std::ostringstream said;
    Watch watch(options, platform::pc(), std::nullopt, start_directory, said);
    return watch.refresh_once();
}

void add_watch_command(CLI::App& app, int& exit_code, OpenScreen open_screen) {
    auto* command = app.add_subcommand(
        "watch", "Show the picture of a text document in the window and again at every save (Esc leaves)");
    auto options = std::make_shared<WatchOptions>();
    command->add_option("FILE", options->file, "The document in its text form (NAME.txt)")->required();
    command->add_option("--frame", options->frame, "The frame of an animation shown first (default 0)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--aspect", options->aspect,
                        "The window shows the screen as 4:3 or 1:1, as the environment's --aspect (default: that "
                        "option, else the settings file's, else 4:3)")
        ->type_name("RATIO")
        ->check(CLI::IsMember({"4:3", "1:1"}));
    command->add_option("--keys", options->keys_file,
                        "Key script for what COLORCHART, MOUSE and DIAGNOSE wait for in each run")
        ->type_name("FILE");
    command->add_option("--dump-png", options->dump_png, "Write the screen as a 640 x 400 PNG at every refresh")
        ->type_name("FILE");
    command->add_option("-o", options->out_png, "Keep the picture as an indexed PNG at every refresh")
        ->type_name("FILE.png");
    command->callback([options, &exit_code, open_screen] { exit_code = watch(*options, open_screen); });
}

}  // namespace cli

// volibex watch FILE.txt: the picture of a document in its text form, shown
// in the window and made again at every save of the text. An object shows
// the picture volibex preview writes. What is wrong with the text is said
// over the last good picture and on standard error, until a save puts it
// right.
//
// Every refresh is a command of its own: the workspace read afresh, the
// text imported into a temporary copy of the work directory (TextSource,
// as compile and preview take a text), the document checked and run as the
// command would run it. It runs on a headless machine beside the one that
// shows the picture, so the window keeps the last good picture until a new
// one is whole, and a run that fails leaves it as it was. A thread waits
// for saves; one that comes while a refresh runs breaks that run as a key
// would, so that a text that runs for ever is ended by the next save.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <strings.h>

#include "cli/commands.h"
#include "cli/document_lines.h"
#include "cli/text_source.h"
#include "cli/workspace.h"
#include "config/configuration.h"
#include "documents/document_file.h"
#include "jobs/compiler.h"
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

namespace cli {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitUsage = 2;
constexpr int ExitNoWindow = 5;     // as the environment's, and play's
constexpr int ExitScriptEnded = 100;  // a headless key script ran out, as the environment's

constexpr const char* WatchPrefix = "volibex watch: ";

using Clock = std::chrono::steady_clock;

struct WatchOptions {
    std::string file;
    int frame = 0;
    std::string aspect;
    std::string keys_file;
    std::string dump_png;
    std::string out_png;
};

// The one way a thread beside a run breaks it: as a key pressed would, at
// the run's next look at the keyboard.
void break_run_from_thread(platform::Pc& machine) { machine.request_push_back(platform::key::Esc); }

// The run the watcher's thread breaks when a save comes: the machine of the
// refresh under way, none between refreshes.
class RunBreaker {
public:
    void aim(platform::Pc* machine) {
        const std::lock_guard<std::mutex> lock(mutex_);
        machine_ = machine;
        if (machine_) machine_->cancel_push_back_request();
    }
    void break_run() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (machine_) break_run_from_thread(*machine_);
    }

private:
    std::mutex mutex_;
    platform::Pc* machine_ = nullptr;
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

// The machine a refresh runs on: headless, its keys from the --keys script
// (for what COLORCHART, MOUSE and DIAGNOSE wait for) or Enter at once
// without one, as volibex run answers them. While it runs, the display's
// keyboard is still read, so the window stays alive: its keys wait for the
// watch, and Esc or closing the window (Ctrl-C too) breaks the run at once.
class RefreshPc : public platform::HeadlessPc {
public:
    RefreshPc(platform::Pc& display, std::deque<platform::key::KeyPress>& keys, const platform::KeyScript* script)
        : HeadlessPc(options(script)), display_(display), keys_(keys) {
        mouse.present = script != nullptr;
        on_script_end = [this, script] {
            if (script) ran_out_ = true;
            else queue_key(platform::key::Enter);
        };
    }

protected:
    void poll() override {
        // Once the script has run out every look finds Esc, as volibex run's does.
        if (ran_out_ && !has_pushed_back()) push_back(platform::key::Esc);
        if (platform::take_outside_signal() != platform::OutsideSignal::None) display_.queue_key(platform::key::Esc);
        while (display_.key_waiting()) {
            const uint8_t code = display_.read_raw_key();
            const platform::key::KeyPress key = code == 0 ? platform::key::KeyPress{display_.read_raw_key(), true}
                                                          : platform::key::KeyPress{code, false};
            keys_.push_back(key);
            if (!key.extended && key.code == platform::key::Esc && !has_pushed_back()) push_back(platform::key::Esc);
        }
    }

private:
    static platform::HeadlessOptions options(const platform::KeyScript* script) {
        platform::HeadlessOptions options;
        if (script) options.script = *script;
        return options;
    }

    platform::Pc& display_;
    std::deque<platform::key::KeyPress>& keys_;
    bool ran_out_ = false;
};

// The preview's and the compile's questions, which a watch never meets,
// and their reports kept for the picture.
class WatchDialog : public jobs::RunDialog {
public:
    int break_code = 0;
    int break_frame = -1;
    std::string break_object;

    jobs::ExistingVideo existing_video(std::string_view, int) override { return jobs::ExistingVideo::Cancel; }
    void video_file_error() override {}
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void report_break(int frame, std::string_view object, int code) override {
        break_frame = frame;
        break_object = std::string(object);
        break_code = code;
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
    Faulty,       // the faults say why there is none
    Interrupted,  // a save or the user broke it; nothing to say
};

class Watch {
public:
    Watch(const WatchOptions& options, platform::Pc& display, std::optional<platform::KeyScript> keys)
        : options_(options), display_(display), keys_script_(std::move(keys)) {}

    // Shows the text until Esc, a close of the window or Ctrl-C; the exit code.
    int run();

private:
    Refreshed refresh(std::vector<std::string>& faults);
    Refreshed refresh_object(Workspace& workspace, TextSource& source, std::vector<std::string>& faults);
    // Runs work on a fresh refresh machine, which the watcher's saves break.
    template <typename Work>
    void on_refresh_machine(Work work);
    void show(const std::vector<std::string>& faults);
    void write_files();
    void watch_files(const std::vector<std::string>& paths);
    bool handle_key(const platform::key::KeyPress& key);

    const WatchOptions& options_;
    platform::Pc& display_;
    std::optional<platform::KeyScript> keys_script_;
    std::deque<platform::key::KeyPress> keys_;  // read from the display during a refresh
    std::unique_ptr<platform::Pc> display_owner_;  // holds the display while a refresh runs
    platform::FileWatch files_;
    std::vector<std::string> watched_;
    RunBreaker breaker_;
    std::atomic<bool> saved_{true};
    Picture picture_;
    bool have_picture_ = false;
    std::string start_directory_ = platform::current_directory();
};

// A text's lines as the overlay shows them: code page 437, 80 columns a row,
// a long line going on, indented, on the rows below.
void add_overlay_lines(std::vector<std::string>& rows, const std::string& utf8_text) {
    constexpr size_t Columns = platform::TextColumns;
    constexpr size_t Indent = 2;
    std::istringstream in(utf8_text);
    for (std::string line; std::getline(in, line);) {
        const std::string text = platform::utf8_to_cp437(line);
        rows.push_back(text.substr(0, Columns));
        for (size_t at = Columns; at < text.size(); at += Columns - Indent)
            rows.push_back(std::string(Indent, ' ') + text.substr(at, Columns - Indent));
    }
}

// What the shared code said under "volibex watch: ", as the lines of the
// faults: the prefix is the terminal's, the picture names no command.
void add_caught_lines(std::vector<std::string>& faults, const std::string& caught) {
    std::istringstream in(caught);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, std::strlen(WatchPrefix), WatchPrefix) == 0) line.erase(0, std::strlen(WatchPrefix));
        faults.push_back(line);
    }
}

void add_stream_lines(std::vector<std::string>& faults, const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) faults.push_back(line);
}

template <typename Work>
void Watch::on_refresh_machine(Work work) {
    const platform::KeyScript* script = keys_script_ ? &*keys_script_ : nullptr;
    auto machine = std::make_unique<RefreshPc>(display_, keys_, script);
    platform::Pc* run_machine = machine.get();
    display_owner_ = platform::exchange_pc(std::move(machine));
    breaker_.aim(run_machine);
    work();
    breaker_.aim(nullptr);
    const std::unique_ptr<platform::Pc> used = platform::exchange_pc(std::move(display_owner_));
}

Refreshed Watch::refresh_object(Workspace& workspace, TextSource& source, std::vector<std::string>& faults) {
    config::Configuration& config = *workspace.config;
    const std::string name = source.document().name;
    documents::ObjectDocument object;
    {
        const CaughtErrors caught;
        const bool loaded = load_work_document("watch", config, name, object);
        add_caught_lines(faults, caught.text());
        if (!loaded) return Refreshed::Faulty;
    }
    const DocumentLines lines(options_.file, source.document());
    const language::DocumentCheck check = language::check_object_document(object);
    if (check.code != 0) {
        std::ostringstream out;
        print_check(out, "", lines, check);
        add_stream_lines(faults, out.str());
        return Refreshed::Faulty;
    }
    Refreshed end = Refreshed::Faulty;
    on_refresh_machine([&] {
        WatchDialog dialog;
        const jobs::RunEnd run = jobs::preview_object(config, workspace.glyphs, object, dialog);
        // Lines that could not be packed leave their signal unreported.
        if (run != jobs::RunEnd::Done && dialog.break_code == 0 && platform::signal_pending())
            dialog.break_code = platform::take_signal();
        if (run != jobs::RunEnd::Done) {
            if (!break_is_fault(dialog.break_code)) {
                end = Refreshed::Interrupted;
                return;
            }
            for (const std::string& text : textui::report_texts(config, dialog.break_code))
                faults.push_back(platform::cp437_to_utf8(text));
            std::string part;
            if (const auto line = broken_line(config, dialog.break_code, lines, -1, part)) {
                std::ostringstream out;
                print_broken_line(out, "", config, dialog.break_code, lines, *line);
                add_stream_lines(faults, out.str());
            }
            return;
        }
        // The picture volibex preview writes: the stored preview, without
        // "<ANY KEY>", on a cleared screen.
        const std::unique_ptr<video::ScreenImage> image = documents::preview_image(object);
        platform::Pc& machine = platform::pc();
        machine.graphics.fill(0);
        if (!image || !video::draw_image(*image)) {
            faults.push_back("the preview cannot be drawn");
            return;
        }
        picture_.graphics = machine.graphics;
        picture_.dac = machine.dac;
        end = Refreshed::Picture;
    });
    return end;
}

Refreshed Watch::refresh(std::vector<std::string>& faults) {
    // The source goes before the workspace: it puts the configuration's work
    // directory back as it goes.
    std::unique_ptr<Workspace> workspace;
    TextSource source;
    std::vector<std::string> paths{options_.file};
    {
        const CaughtErrors caught;
        workspace = open_workspace(start_directory_);
        if (!workspace) {
            add_caught_lines(faults, caught.text());
            return Refreshed::Faulty;
        }
        const TextRead read = source.open("watch", *workspace->config, options_.file, std::nullopt);
        add_caught_lines(faults, caught.text());
        if (read != TextRead::Read) return Refreshed::Faulty;
    }
    watch_files(paths);
    switch (source.document().kind) {
        case documents::DocumentKind::Object: return refresh_object(*workspace, source, faults);
        case documents::DocumentKind::Animation:
        case documents::DocumentKind::Frame: break;
    }
    faults.push_back(options_.file + ": only an object text is shown yet");
    return Refreshed::Faulty;
}

void Watch::watch_files(const std::vector<std::string>& paths) {
    if (paths == watched_) return;
    std::vector<std::string> host_paths;
    for (const std::string& path : paths) host_paths.push_back(path);
    std::string error;
    if (!files_.watch(host_paths, error)) std::cerr << WatchPrefix << error << "\n";
    watched_ = paths;
}

void Watch::show(const std::vector<std::string>& faults) {
    display_.graphics = picture_.graphics;
    display_.dac = picture_.dac;
    display_.overlay.top.clear();
    for (const std::string& fault : faults) add_overlay_lines(display_.overlay.top, fault);
    display_.present();
}

void Watch::write_files() {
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

// False for the keys that end the watch.
bool Watch::handle_key(const platform::key::KeyPress& key) {
    return key.extended || key.code != platform::key::Esc;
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
            const Clock::time_point start = Clock::now();
            std::vector<std::string> faults;
            const Refreshed refreshed = refresh(faults);
            if (refreshed == Refreshed::Picture) have_picture_ = true;
            if (refreshed != Refreshed::Interrupted) {
                show(faults);
                write_files();
                for (const std::string& fault : faults) std::cerr << WatchPrefix << fault << "\n";
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                if (refreshed == Refreshed::Picture)
                    std::cout << "Shown " << options_.file << " in " << ms << " ms" << std::endl;
            }
        }
        while (watching && !keys_.empty()) {
            watching = handle_key(keys_.front());
            keys_.pop_front();
        }
        if (!watching) break;
        if (display_.key_waiting()) {
            const uint8_t code = display_.read_raw_key();
            keys_.push_back(code == 0 ? platform::key::KeyPress{display_.read_raw_key(), true}
                                      : platform::key::KeyPress{code, false});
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
    Watch session(options, display, std::move(keys));
    const int code = session.run();
    return ran_out ? ExitScriptEnded : code;
}

}  // namespace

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

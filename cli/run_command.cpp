// volibex run NAME: the frame details of NAME.WVF from the work directory,
// run headless after the same check as the frame editor's execute key. The
// reports are printed, one box text a line: the error boxes on standard
// error, the processing time on standard output. With --keys the key
// presses that COLORCHART, MOUSE and DIAGNOSE wait for come from a key
// script; when it has run out the run ends as a user interrupt. Without
// one there is no mouse, and the colour chart editor and DIAGNOSE are
// answered with Enter at once. With -o the graphics screen the run leaves
// (its final picture, also after a break) is written as an indexed PNG
// through the palette the run left in the DAC.
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include <strings.h>

#include "cli/commands.h"
#include "cli/document_lines.h"
#include "cli/text_source.h"
#include "cli/workspace.h"
#include "documents/document_file.h"
#include "language/syntax_checker.h"
#include "platform/backends/headless.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/png_file.h"
#include "platform/signals.h"
#include "config/configuration.h"
#include "editors/screen_dialog.h"
#include "platform/host_files.h"
#include "textui/reports.h"
#include "jobs/frame_details.h"

namespace cli {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char* RunPrefix = "volibex run: ";

// The headless PC of a run. Each time the program wants a key that the
// script no longer has, it finds Esc, and the run finds another at its next
// look at the keyboard, so it stops there and is reported as a user
// interrupt. Two, not one at every look: DIAGNOSE reads keys until none
// waits, and would read Esc for ever.
class ScriptedRunPc : public platform::HeadlessPc {
public:
    explicit ScriptedRunPc(platform::HeadlessOptions options) : HeadlessPc(std::move(options)) {
        on_script_end = [this] {
            if (!ran_out_) write_dumps();
            ran_out_ = true;
            escs_owed_ = 2;
        };
    }

protected:
    void poll() override {
        if (escs_owed_ > 0 && !has_pushed_back()) {
            push_back(platform::key::Esc);
            --escs_owed_;
        }
        HeadlessPc::poll();
    }

private:
    bool ran_out_ = false;
    int escs_owed_ = 0;
};

// The run drives the toolkit's colour chart editor and mouse painting on the
// headless screen, where the key script answers them; when it ends no text
// screen waits for it, the reports are printed.
class CommandFrameDialog : public editors::ScreenFrameDialog {
public:
    using ScreenFrameDialog::ScreenFrameDialog;
    void run_ended() override {}
};

struct RunOptions {
    std::string name;
    std::string keys_file;
    std::string dump_png;
    std::string out_png;
};

// The graphics screen through the DAC, as the user last saw it.
bool write_final_screen(const std::string& path) {
    const platform::Pc& pc = platform::pc();
    uint8_t palette[768];
    for (size_t i = 0; i < 256; ++i)
        for (size_t k = 0; k < 3; ++k) palette[i * 3 + k] = platform::rgb6_to_8(pc.dac[i][k]);
    return platform::write_png_indexed(path, platform::GraphicsWidth, platform::GraphicsHeight, pc.graphics.data(),
                                       palette);
}

// Installs the PC before the workspace is opened (which would install a
// plain one). False after a message when the key script cannot be used.
bool install_machine(const RunOptions& options) {
    platform::HeadlessOptions headless;
    // Ctrl-C, SIGTERM and SIGHUP break the run as a key does, and the
    // report follows; a second one ends the process.
    headless.break_on_outside_signals = true;
    platform::break_on_outside_signals();
    headless.dump_png = options.dump_png;
    // The run changes directories; the dumps go where the user meant.
    std::string error;
    if (options.keys_file.empty()) {
        if (!platform::make_dump_paths_absolute(headless, error)) {
            std::cerr << RunPrefix << error << "\n";
            return false;
        }
        auto machine = std::make_unique<platform::HeadlessPc>(std::move(headless));
        platform::HeadlessPc* pc = machine.get();
        // Nobody to answer: the chart editor and DIAGNOSE take Enter.
        pc->on_script_end = [pc] { pc->queue_key(platform::key::Enter); };
        pc->mouse.present = false;
        platform::install_pc(std::move(machine));
        return true;
    }
    headless.script = platform::read_key_script(options.keys_file);
    if (!headless.script.error.empty()) {
        std::cerr << "volibex run: " << headless.script.error << "\n";
        return false;
    }
    if (!platform::make_dump_paths_absolute(headless, error)) {
        std::cerr << RunPrefix << error << "\n";
        return false;
    }
    platform::install_pc(std::make_unique<ScriptedRunPc>(std::move(headless)));
    return true;
}

int run_document(const RunOptions& options) {
    const std::string& out = options.out_png;
    if (!out.empty() && (out.size() < 4 || ::strcasecmp(out.c_str() + out.size() - 4, ".png") != 0)) {
        std::cerr << "volibex run: -o wants a FILE.png\n";
        return ExitUsage;
    }
    if (!install_machine(options)) return ExitUsage;
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
    std::unique_ptr<config::Configuration>& config = workspace->config;
    TextSource source;
    std::string name;
    const int opened = open_document("run", *config, options.name, ".WVF", documents::DocumentKind::Frame, source, name);
    if (opened != ExitDone) return opened;
    documents::FrameDocument document;
    if (!load_work_document("run", *config, name, document)) return ExitUsage;

    const DocumentLines lines = is_text_source(options.name) ? DocumentLines(options.name, source.document())
                                                             : DocumentLines(name + ".WVF", document);
    const language::DocumentCheck check = language::check_frame_document(document);
    if (check.code != 0) {
        print_check(std::cerr, RunPrefix, lines, check);
        return ExitFailed;
    }

    const auto start = std::chrono::steady_clock::now();
    CommandFrameDialog dialog(*config);
    const language::RunFailure failure =
        jobs::run_frame_details(*config, workspace->glyphs, document.frame.lines, dialog);
    // The frame editor's report: whole seconds counted up, as every run
    // report counts them (a run that took no time at all says 1 second).
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
            1000 +
        1;

    int exit_code = ExitDone;
    if (failure.code != 0) {
        for (const std::string& text : textui::report_texts(failure))
            std::cerr << RunPrefix << platform::cp437_to_utf8(text) << "\n";
        // Every failure of frame details stops at the line that ran.
        const language::FaultyLine line{language::DetailPlace::Frame, -1, failure.line};
        if (break_is_fault(failure.code) && lines.holds(line))
            print_broken_line(std::cerr, RunPrefix, failure, lines, line);
        exit_code = ExitFailed;
    } else {
        std::cout << textui::processing_time_text(int32_t(seconds)) << "\n";
    }
    if (!options.out_png.empty()) {
        if (write_final_screen(config::path_in(*config, config::Directory::Start, options.out_png))) {
            std::cout << "Wrote " << options.out_png << "\n";
        } else {
            std::cerr << "volibex run: cannot write " << options.out_png << "\n";
            exit_code = ExitFailed;
        }
    }
    return exit_code;
}

}  // namespace

void add_run_command(CLI::App& app, int& exit_code) {
    auto* cmd = app.add_subcommand("run", "Run the frame details of a video frame editor document (NAME.WVF)");
    auto options = std::make_shared<RunOptions>();
    cmd->add_option("NAME", options->name, "The document in the work directory, without or with .WVF")->required();
    cmd->add_option("--keys", options->keys_file,
                    "Key script for COLORCHART, MOUSE and DIAGNOSE; when it runs out the run is interrupted")
        ->type_name("FILE");
    cmd->add_option("--dump-png", options->dump_png, "Write the screen here when the key script has run out")->type_name("FILE");
    cmd->add_option("-o", options->out_png, "Keep the final graphics screen of the run as an indexed PNG")
        ->type_name("FILE.png");
    cmd->callback([options, &exit_code] { exit_code = run_document(*options); });
}

}  // namespace cli

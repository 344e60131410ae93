// volibex: the environment in a window, the same environment headless from
// a key script, and the command-line tools.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/commands.h"
#include "cli/workspace.h"
#include "config/window_settings.h"
#include "platform/backends/headless.h"
#include "platform/host_files.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "platform/standard_error.h"
#include "shell/program.h"
#ifdef VOLIBEX_HAVE_WINDOW
#include "platform/backends/window_module.h"
#endif

namespace {

// Apart from 2, which says that VOLIBEX.CFG is missing, so that a script can
// tell a machine without a display from a directory that is no workspace.
constexpr int ExitNoWindow = 5;

constexpr const char* NoDisplayHelp =
    "The same environment runs headless from a key script, and the tools run on the command line:\n"
    "  volibex --headless --keys FILE [--dump-text FILE] [--dump-png FILE]\n"
    "  volibex check FILE...          check documents for syntax errors\n"
    "  volibex import FILE.txt...     documents from their text form\n"
    "  volibex text NAME              a document in its text form\n"
    "  volibex compile NAME           compile an animation into its video file\n"
    "  volibex preview NAME           render the preview of an object to PNG\n"
    "  volibex export FILE.VDO OUT    export a video to GIF, PNG, MP4 or WebM\n"
    "  volibex info FILE.VDO          describe a video file\n"
    "  volibex run NAME               run the frame details of a .WVF document\n"
    "  volibex help [TOPIC]           the guide: its sections, or one of them\n"
    "  volibex play FILE.VDO          play a video (in the window; headless with --headless --keys)\n"
    "  volibex watch FILE.txt         a text's picture at every save (window; headless with --headless --keys)\n"
    "  volibex --help                 every command and option\n";

struct HeadlessRequest {
    std::string keys, clock, dump_text, dump_attr, dump_png;
};

// Installs the headless PC of the request; null with the reason when the key
// script or the clock cannot be taken.
platform::HeadlessPc* install_headless(const HeadlessRequest& request, std::string& error) {
    if (request.keys.empty()) {
        error = "--headless needs --keys FILE";
        return nullptr;
    }
    platform::HeadlessOptions options;
    options.script = platform::read_key_script(request.keys);
    if (!options.script.error.empty()) {
        error = options.script.error;
        return nullptr;
    }
    if (!request.clock.empty() && !platform::parse_clock(request.clock, options.start_time)) {
        error = "--clock wants \"YYYY-MM-DD HH:MM:SS\"";
        return nullptr;
    }
    if (request.clock.empty()) options.start_time = std::time(nullptr);
    options.dump_text = request.dump_text;
    options.dump_attr = request.dump_attr;
    options.dump_png = request.dump_png;
    if (!platform::make_dump_paths_absolute(options, error)) return nullptr;
    auto machine = std::make_unique<platform::HeadlessPc>(std::move(options));
    auto* headless = machine.get();
    platform::install_pc(std::move(machine));
    platform::catch_outside_signals();
    return headless;
}

#ifdef VOLIBEX_HAVE_WINDOW
// The window's shape: --aspect, else the settings file's, else 4:3. The
// file is read here, once, when a window is about to open, so that the
// headless runs and the tools never depend on it; what is wrong in it is
// said and passed over.
platform::DisplayAspect window_aspect(const std::string& aspect_option) {
    std::vector<std::string> findings;
    const config::WindowSettings settings = config::read_window_settings(
        config::window_settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), findings);
    for (const std::string& finding : findings) std::cerr << "volibex: warning: " << finding << "\n";
    if (auto aspect = config::parse_aspect(aspect_option)) return *aspect;
    return settings.aspect;
}
#endif

// Installs the window; false with the reason when it cannot open. What the
// display libraries print while the window opens is kept off the terminal:
// shown under the program's name when the window cannot open, since it may
// say why, and dropped when it opens.
bool install_window(const std::string& aspect_option, std::string& error) {
#ifdef VOLIBEX_HAVE_WINDOW
    platform::WindowOptions options;
    options.aspect = window_aspect(aspect_option);
    std::unique_ptr<platform::Pc> machine;
    const std::vector<std::string> chatter =
        platform::capture_standard_error([&] { machine = platform::open_window_pc(options, error); });
    if (!machine) {
        for (const std::string& line : chatter) std::cerr << "volibex: " << line << "\n";
        return false;
    }
    platform::install_pc(std::move(machine));
    platform::catch_outside_signals();
    return true;
#else
    (void)aspect_option;
    error = "this build has no window";
    return false;
#endif
}

// The environment from the current directory. A start-up file that is
// missing is said as the environment says it, on standard output, and then
// as the commands go on to say it: where it was looked for, and how a
// workspace is made.
int run_environment() {
    const std::string start_directory = platform::current_directory();
    const int code = shell::run_program(start_directory);
    if (code >= 2 && code <= 4) {
        std::fflush(stdout);
        cli::say_where_start_files_were_sought(start_directory, code, "the environment runs");
    }
    return code;
}

int run_headless(const HeadlessRequest& request) {
    std::string error;
    platform::HeadlessPc* headless = install_headless(request, error);
    if (!headless) {
        std::cerr << "volibex: " << error << "\n";
        return 2;
    }
    int code = run_environment();
    headless->write_dumps();
    return code;
}

int run_window(const std::string& aspect_option) {
    std::string error;
    if (!install_window(aspect_option, error)) {
        std::cerr << "volibex: the environment cannot open its window: " << error << ".\n" << NoDisplayHelp;
        return ExitNoWindow;
    }
    return run_environment();
}

}  // namespace

int main(int argc, char** argv) {
    platform::ignore_file_size_signal();
    CLI::App app{"VOLIBEX 3D - animated graphics compiler"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("volibex ") + VOLIBEX_VERSION, "Print the version and exit");
    app.footer("The manual: man volibex. A command's options: volibex COMMAND --help.");
    bool headless = false;
    HeadlessRequest request;
    app.add_flag("--headless", headless, "Run the environment without a window, keys from --keys");
    app.add_option("--keys", request.keys, "Key script of the headless run")->type_name("FILE");
    app.add_option("--clock", request.clock, "Start time of the headless clock, \"YYYY-MM-DD HH:MM:SS\"")->type_name("TIME");
    app.add_option("--dump-text", request.dump_text, "Write the text screen here when the script ends")->type_name("FILE");
    app.add_option("--dump-attr", request.dump_attr, "Write the attribute bytes here when the script ends")->type_name("FILE");
    app.add_option("--dump-png", request.dump_png, "Write the screen as a 640 x 400 PNG when the script ends")->type_name("FILE");
    std::string aspect;
    app.add_option("--aspect", aspect,
                   "The window shows the screen as 4:3 (its rows 1.2 times taller) or 1:1, pixel for pixel "
                   "(default: the settings file's, else 4:3; Alt-A switches)")
        ->type_name("RATIO")
        ->check(CLI::IsMember({"4:3", "1:1"}));
    int exit_code = 0;
    cli::add_init_command(app, exit_code);
    cli::add_check_command(app, exit_code);
    cli::add_video_commands(app, exit_code);
    cli::add_compile_commands(app, exit_code);
    cli::add_run_command(app, exit_code);
    cli::add_text_commands(app, exit_code);
    cli::add_help_command(app, exit_code);
    // play and watch open the screen the others do without: headless when
    // asked for (volibex --headless --keys FILE play ...), else the window.
    platform::HeadlessPc* play_headless = nullptr;
    const cli::OpenScreen open_screen = [&](const std::string& play_aspect, std::string& error) {
        if (!headless)
            return install_window(play_aspect.empty() ? aspect : play_aspect, error) ? cli::ScreenOpen::Opened
                                                                                     : cli::ScreenOpen::NoWindow;
        play_headless = install_headless(request, error);
        return play_headless ? cli::ScreenOpen::Opened : cli::ScreenOpen::BadRequest;
    };
    cli::add_play_command(app, exit_code, open_screen);
    cli::add_watch_command(app, exit_code, open_screen);
    cli::add_complete_command(app, exit_code);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli::report_parse_error(app, e, argc, argv);
    }
    if (play_headless) play_headless->write_dumps();
    if (!app.get_subcommands().empty()) return exit_code;
    if (headless) return run_headless(request);
    return run_window(aspect);
}

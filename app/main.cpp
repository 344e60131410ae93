// volibex: the environment in a window, the same environment headless from
// a key script, and the command-line tools.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/commands.h"
#include "platform/backends/headless.h"
#include "platform/host_files.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "shell/program.h"
#ifdef VOLIBEX_HAVE_WINDOW
#include "platform/backends/sdl_window.h"
#endif

namespace {

constexpr const char* NoDisplayHelp =
    "The same environment runs headless from a key script, and the tools run on the command line:\n"
    "  volibex --headless --keys FILE [--dump-text FILE] [--dump-png FILE]\n"
    "  volibex check FILE...          check documents for syntax errors\n"
    "  volibex compile NAME           compile an animation into its video file\n"
    "  volibex preview NAME           render the preview of an object to PNG\n"
    "  volibex export FILE.VDO OUT    export a video to GIF or PNG\n"
    "  volibex info FILE.VDO          describe a video file\n"
    "  volibex run NAME               run the frame details of a .WVF document\n"
    "  volibex help [TOPIC]           the guide: its sections, or one of them\n"
    "  volibex --help                 every command and option\n";

int run_headless(const std::string& keys_file, const std::string& clock, const std::string& dump_text,
                 const std::string& dump_attr, const std::string& dump_png) {
    std::ifstream in(keys_file, std::ios::binary);
    if (!in) {
        std::cerr << "volibex: cannot read the key script " << keys_file << "\n";
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    platform::HeadlessOptions options;
    options.script = platform::parse_key_script(text.str());
    if (!options.script.error.empty()) {
        std::cerr << "volibex: " << keys_file << ": " << options.script.error << "\n";
        return 2;
    }
    if (!clock.empty() && !platform::parse_clock(clock, options.start_time)) {
        std::cerr << "volibex: --clock wants \"YYYY-MM-DD HH:MM:SS\"\n";
        return 2;
    }
    if (clock.empty()) options.start_time = std::time(nullptr);
    // The dumps go where the user meant, whatever directory the run is in
    // when they are written.
    const auto absolute = [](const std::string& path) {
        return path.empty() ? path : std::filesystem::absolute(path).string();
    };
    for (platform::KeyStep& step : options.script.steps)
        if (step.kind == platform::KeyStep::Kind::Dump) step.file = absolute(step.file);
    options.dump_text = absolute(dump_text);
    options.dump_attr = absolute(dump_attr);
    options.dump_png = absolute(dump_png);
    auto machine = std::make_unique<platform::HeadlessPc>(std::move(options));
    auto* headless = machine.get();
    platform::install_pc(std::move(machine));
    platform::catch_outside_signals();
    int code = shell::run_program(platform::current_directory());
    headless->write_dumps();
    return code;
}

int run_window() {
#ifdef VOLIBEX_HAVE_WINDOW
    std::string error;
    auto machine = platform::create_window_pc(error);
    if (!machine) {
        std::cerr << "volibex: the environment cannot open its window: " << error << ".\n" << NoDisplayHelp;
        return 2;
    }
    platform::install_pc(std::move(machine));
    platform::catch_outside_signals();
    return shell::run_program(platform::current_directory());
#else
    std::cerr << "volibex: this build has no window.\n" << NoDisplayHelp;
    return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"VOLIBEX 3D - animated graphics compiler"};
    app.require_subcommand(0, 1);
    bool headless = false;
    std::string keys, clock, dump_text, dump_attr, dump_png;
    app.add_flag("--headless", headless, "Run the environment without a window, keys from --keys");
    app.add_option("--keys", keys, "Key script of the headless run");
    app.add_option("--clock", clock, "Start time of the headless clock, \"YYYY-MM-DD HH:MM:SS\"");
    app.add_option("--dump-text", dump_text, "Write the text screen here when the script ends");
    app.add_option("--dump-attr", dump_attr, "Write the attribute bytes here when the script ends");
    app.add_option("--dump-png", dump_png, "Write the screen as a 640 x 400 PNG when the script ends");
    int exit_code = 0;
    cli::add_init_command(app, exit_code);
    cli::add_check_command(app, exit_code);
    cli::add_video_commands(app, exit_code);
    cli::add_compile_commands(app, exit_code);
    cli::add_run_command(app, exit_code);
    cli::add_help_command(app, exit_code);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    if (!app.get_subcommands().empty()) return exit_code;
    if (headless) {
        if (keys.empty()) {
            std::cerr << "volibex: --headless needs --keys FILE\n";
            return 2;
        }
        return run_headless(keys, clock, dump_text, dump_attr, dump_png);
    }
    return run_window();
}

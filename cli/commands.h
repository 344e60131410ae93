#pragma once
// The command-line tools. Each adds its subcommand to the application; the
// subcommand's callback stores the process exit code in exit_code.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace cli {

void add_init_command(CLI::App& app, int& exit_code);
void add_check_command(CLI::App& app, int& exit_code);
void add_video_commands(CLI::App& app, int& exit_code);    // info, export
void add_compile_commands(CLI::App& app, int& exit_code);  // compile, preview
void add_run_command(CLI::App& app, int& exit_code);
void add_text_commands(CLI::App& app, int& exit_code);  // import, text
void add_help_command(CLI::App& app, int& exit_code);  // the guide on the terminal
// __complete: the shell completion's candidates; added last, it sees every
// other command.
void add_complete_command(CLI::App& app, int& exit_code);

// How opening the screen of a command went.
enum class ScreenOpen {
    Opened,
    NoWindow,    // no display, or a build without the window
    BadRequest,  // the headless run's options or key script cannot be used
};
// The screen a command plays on, opened by the entry point (the window, or
// the headless PC of --headless): installs it, or says why not in error.
// aspect is the command's own --aspect ("4:3", "1:1"), empty when not given:
// the window's shape then comes as for the environment.
using OpenScreen = std::function<ScreenOpen(const std::string& aspect, std::string& error)>;
// play: the video straight into playback on that screen.
void add_play_command(CLI::App& app, int& exit_code, OpenScreen open_screen);
// watch: the picture of a text document on that screen, again at every save.
void add_watch_command(CLI::App& app, int& exit_code, OpenScreen open_screen);

// The usage line of a command, made from its options: "volibex compile NAME
// [--restart] ... [--quiet]"; of the application itself with "COMMAND".
std::string usage_line(const CLI::App& command);
// What a failed parse of the command line says on standard error: the
// message after "volibex CMD: ", the command's usage line and where the
// options are told; an unknown command lists the commands. Returns the exit
// code: 0 when help was asked for (printed on standard output), else 2.
int report_parse_error(CLI::App& app, const CLI::ParseError& error, int argc, const char* const* argv);

}  // namespace cli

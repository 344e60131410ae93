// Usage lines and the messages of a command line that cannot be parsed.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace cli {

namespace {

constexpr int ExitHelp = 0;
constexpr int ExitUsage = 2;

// The command as the user types it: "volibex compile".
std::string command_path(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* parent = command.get_parent(); parent; parent = parent->get_parent())
        path = (parent->get_parent() ? parent->get_name() : std::string("volibex")) + " " + path;
    return command.get_parent() ? path : std::string("volibex");
}

bool takes_value(const CLI::Option& option) { return option.get_type_size_max() > 0 && !option.get_type_name().empty(); }

// The kind of value an option takes, without the validators CLI11 appends
// ("INT:INT in [1 - 100]" is "INT").
std::string value_name(const CLI::Option& option) {
    const std::string name = option.get_type_name();
    return name.substr(0, name.find(':'));
}

std::vector<const CLI::App*> commands_of(const CLI::App& app) {
    // A command of no group is for the program's own scripts, not for users.
    return app.get_subcommands([](const CLI::App* command) { return !command->get_group().empty(); });
}

// The first word of the command line that is neither an option nor an
// option's value: the command the user meant.
std::string first_word(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.empty() || word[0] != '-') return word;
        if (word.find('=') != std::string::npos) continue;
        const CLI::Option* option = app.get_option_no_throw(word);
        if (option && takes_value(*option)) ++i;
    }
    return "";
}

}  // namespace

std::string usage_line(const CLI::App& command) {
    std::string line = command_path(command);
    std::string optional;
    for (const CLI::Option* option : command.get_options()) {
        if (option == command.get_help_ptr() || option == command.get_help_all_ptr() ||
            option == command.get_version_ptr())
            continue;
        if (option->get_group().empty()) continue;  // hidden: for checks, not for users
        if (option->get_positional()) {
            std::string name = option->get_name(true);
            if (option->get_items_expected_max() > 1) name += "...";
            line += " " + (option->get_required() ? name : "[" + name + "]");
            continue;
        }
        const std::vector<std::string>& longs = option->get_lnames();
        std::string name = longs.empty() ? "-" + option->get_snames().front() : "--" + longs.front();
        if (takes_value(*option)) name += " " + value_name(*option);
        optional += " [" + name + "]";
    }
    return line + optional + (command.get_parent() ? "" : " [COMMAND ...]");
}

int report_parse_error(CLI::App& app, const CLI::ParseError& error, int argc, const char* const* argv) {
    if (error.get_exit_code() == 0) return app.exit(error) == 0 ? ExitHelp : ExitUsage;
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    if (parsed.empty()) {
        const std::string word = first_word(app, argc, argv);
        if (!word.empty()) {
            std::cerr << "volibex: " << word << " is not a command. The commands:";
            for (const CLI::App* command : commands_of(app)) std::cerr << " " << command->get_name();
            std::cerr << "\nvolibex --help tells every command and option\n";
            return ExitUsage;
        }
        std::cerr << "volibex: " << error.what() << "\nusage: " << usage_line(app)
                  << "\nvolibex --help tells every command and option\n";
        return ExitUsage;
    }
    const CLI::App& command = *parsed.back();
    std::cerr << command_path(command) << ": " << error.what() << "\nusage: " << usage_line(command) << "\n"
              << command_path(command) << " --help tells every option\n";
    return ExitUsage;
}

}  // namespace cli

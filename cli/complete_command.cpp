// `volibex __complete CWORD WORD...`: the candidates of the shell's
// completion (data/package/volibex.bash), one a line. The commands and the
// options come from the command line's own definition, so the completion
// never lists a command or an option the program does not take; the
// documents and videos come from the workspace the user stands in.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/workspace.h"
#include "platform/host_files.h"

namespace cli {

namespace {

// Answers that the completion script turns into the shell's own file or
// directory completion.
constexpr const char* FilesAnswer = "__files__";
constexpr const char* DirectoriesAnswer = "__directories__";

bool takes_value(const CLI::Option& option) { return option.get_type_size_max() > 0 && !option.get_type_name().empty(); }

std::vector<std::string> long_names(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional() || option->get_group().empty()) continue;
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// The values of an option that takes one of a set: CLI11 writes the set
// into the type name ("RATIO:{4:3,1:1}").
std::vector<std::string> value_set(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    const size_t open = type.find('{'), close = type.rfind('}');
    std::vector<std::string> values;
    if (open == std::string::npos || close == std::string::npos || close < open) return values;
    std::string item;
    for (char c : type.substr(open + 1, close - open - 1)) {
        if (c == ',') {
            values.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    values.push_back(item);
    return values;
}

// The files of the workspace's directory that match the pattern; none
// outside a workspace. Opening the workspace says nothing on standard
// error, which belongs to the user's shell.
std::vector<std::string> workspace_files(config::Directory directory, const char* pattern) {
    std::unique_ptr<config::Configuration> config;
    if (!config::load_configuration(config, platform::current_directory())) return {};
    return platform::list_files(config::directory_path(*config, directory), pattern);
}

void add(std::vector<std::string>& to, const std::vector<std::string>& more) { to.insert(to.end(), more.begin(), more.end()); }

// What stands in the place of a command's positional: the documents its
// NAME takes, the videos of FILE, files or directories.
std::vector<std::string> positional_candidates(const std::string& command, const CLI::Option& positional) {
    const std::string place = positional.get_name(true);
    std::vector<std::string> names;
    if (command == "compile") add(names, workspace_files(config::Directory::Work, "*.WNM"));
    else if (command == "preview") add(names, workspace_files(config::Directory::Work, "*.WBJ"));
    else if (command == "run") add(names, workspace_files(config::Directory::Work, "*.WVF"));
    else if (command == "text" || command == "check") {
        for (const char* pattern : {"*.WBJ", "*.WNM", "*.WVF"}) add(names, workspace_files(config::Directory::Work, pattern));
    } else if ((command == "info" || command == "export" || command == "play") && place == "FILE") {
        add(names, workspace_files(config::Directory::Video, "*.VDO"));
    } else if (command == "help") {
        return names;
    } else if (command == "init") {
        return {DirectoriesAnswer};
    } else {
        return {FilesAnswer};
    }
    return names;
}

// The candidates for the word at index `current` of words (words[0] is the
// program).
std::vector<std::string> candidates(const CLI::App& app, const std::vector<std::string>& words, size_t current) {
    const CLI::App* command = &app;
    std::string command_name;
    const CLI::Option* wants_value = nullptr;  // the option the current word is the value of
    size_t positionals = 0;
    for (size_t i = 1; i < current && i < words.size(); ++i) {
        const std::string& word = words[i];
        if (wants_value) {
            wants_value = nullptr;
            continue;
        }
        if (!word.empty() && word[0] == '-') {
            if (word.find('=') != std::string::npos) continue;
            const CLI::Option* option = command->get_option_no_throw(word);
            if (option && takes_value(*option)) wants_value = option;
            continue;
        }
        if (command == &app) {
            const CLI::App* sub = nullptr;
            for (const CLI::App* c : app.get_subcommands([](const CLI::App*) { return true; }))
                if (c->get_name() == word) sub = c;
            if (!sub) return {};
            command = sub;
            command_name = word;
            continue;
        }
        ++positionals;
    }
    const std::string word = current < words.size() ? words[current] : std::string();
    if (wants_value) {
        std::vector<std::string> values = value_set(*wants_value);
        if (!values.empty()) return values;
        return {wants_value->get_type_name().rfind("DIR", 0) == 0 ? DirectoriesAnswer : FilesAnswer};
    }
    if (!word.empty() && word[0] == '-') return long_names(*command);
    if (command == &app) {
        std::vector<std::string> names;
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App* c) { return !c->get_group().empty(); }))
            names.push_back(sub->get_name());
        return names;
    }
    // The positional this word fills: the last one takes every further word.
    std::vector<const CLI::Option*> places;
    for (const CLI::Option* option : command->get_options())
        if (option->get_positional()) places.push_back(option);
    if (places.empty()) return {};
    const CLI::Option* place = places[std::min(positionals, places.size() - 1)];
    if (positionals >= places.size() && place->get_items_expected_max() <= 1) return {};
    return positional_candidates(command_name, *place);
}

}  // namespace

void add_complete_command(CLI::App& app, int& exit_code) {
    auto* cmd = app.add_subcommand("__complete", "The candidates of the shell's completion");
    cmd->group("");  // for the completion script, not for users
    // Every word after the command, options too, is the shell's: the
    // index of the word being completed, then the words of the line.
    cmd->prefix_command();
    cmd->callback([&app, &exit_code, cmd] {
        std::vector<std::string> words = cmd->remaining();
        exit_code = 0;
        if (words.empty()) return;
        const size_t current = size_t(std::strtoul(words.front().c_str(), nullptr, 10));
        words.erase(words.begin());
        for (const std::string& candidate : candidates(app, words, current)) std::cout << candidate << "\n";
    });
}

}  // namespace cli

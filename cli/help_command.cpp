// volibex help [TOPIC]: the guide of the environment's help viewer on the
// terminal, read from the same two help files. Without a topic it lists the
// sections and subsections; a topic is a section letter ("G"), a subsection
// ("G2"), a statement keyword ("SPHERE", its entry) or a word of a heading;
// failing those, its words are searched for in the whole text.
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/workspace.h"
#include "platform/cp437.h"
#include "platform/host_files.h"
#include "textui/help_format.h"
#include "textui/help_search.h"

namespace cli {

namespace {

namespace help = textui::help;
namespace fs = std::filesystem;

constexpr int ExitUsage = 2;
constexpr const char* EntryMark = "\xFE ";  // "■ " begins a statement's entry

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(uint8_t(c)));
    return text;
}

std::string trimmed_right(const std::string& line) {
    const size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}

void print_lines(const std::vector<std::string>& lines, size_t first, size_t end) {
    for (size_t i = first; i < end && i < lines.size(); ++i)
        std::cout << platform::cp437_to_utf8(trimmed_right(lines[i])) << "\n";
}

// Each line begins with prefix: on standard error a message's lines are the
// program's.
void list_sections(std::ostream& out, const std::vector<help::HelpHeading>& outline, std::string_view prefix = "") {
    for (const help::HelpHeading& h : outline) {
        if (h.digit == 0) out << prefix << h.letter << "   " << platform::cp437_to_utf8(h.title) << "\n";
        else out << prefix << "  " << h.letter << h.digit << " " << platform::cp437_to_utf8(h.title) << "\n";
    }
}

// The lines of the entry of a statement: from its "■ KEYWORD" line to the
// next entry, heading or blank line.
bool print_entry(const std::vector<std::string>& lines, const std::vector<help::HelpHeading>& outline,
                 const std::string& keyword) {
    const auto heading_at = [&outline](size_t line) {
        for (const help::HelpHeading& h : outline)
            if (h.first_line == line) return true;
        return false;
    };
    const std::string head = EntryMark + keyword;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, head.size(), head) != 0) continue;
        if (lines[i].size() > head.size() && lines[i][head.size()] != ' ') continue;
        size_t end = i + 1;
        while (end < lines.size() && !trimmed_right(lines[end]).empty() && lines[end].compare(0, 2, EntryMark) != 0 &&
               !heading_at(end))
            ++end;
        print_lines(lines, i, end);
        return true;
    }
    return false;
}

// The help files of the start directory, or the shipped ones when it has
// none (the command works outside a workspace too). A start directory that
// cannot be read (removed while the shell stood in it) is said in error.
std::optional<help::HelpFiles> read_help(std::string& error) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) {
        error = "the current directory cannot be read (" + ec.message() + ")";
        return std::nullopt;
    }
    const std::string lexicon = (here / "volibex.lex").string(), text = (here / "volibex.hlp").string();
    if (platform::file_exists(lexicon) && platform::file_exists(text)) {
        auto files = help::load_help_files(lexicon, text);
        if (!files) error = "the help files volibex.lex and volibex.hlp of " + here.string() +
                            " cannot be read (each must be a regular file in the help format)";
        return files;
    }
    const fs::path share = share_directory();
    auto files = help::load_help_files((share / "volibex.lex").string(), (share / "volibex.hlp").string());
    if (!files) error = "the help files volibex.lex and volibex.hlp of " + share.string() + " cannot be read";
    return files;
}

int show_topic(const std::string& topic) {
    std::string error;
    const auto files = read_help(error);
    if (!files) {
        std::cerr << "volibex help: " << error << "\n";
        return ExitUsage;
    }
    const std::vector<std::string> lines = help::decode_text(*files);
    const std::vector<help::HelpHeading> outline = help::help_outline(lines);
    if (topic.empty()) {
        std::cout << "Sections of the guide (volibex help LETTER, LETTER DIGIT, KEYWORD or WORDS):\n";
        list_sections(std::cout, outline);
        return 0;
    }
    const std::string wanted = upper(topic);
    for (const help::HelpHeading& h : outline) {
        const bool section = wanted.size() == 1 && h.digit == 0 && h.letter == wanted[0];
        const bool subsection = wanted.size() == 2 && h.letter == wanted[0] && h.digit == wanted[1];
        if (section || subsection) {
            print_lines(lines, h.first_line, h.end_line);
            return 0;
        }
    }
    if (print_entry(lines, outline, wanted)) return 0;
    // A word of a title: the sections' titles first, then the subsections'.
    for (bool sections : {true, false})
        for (const help::HelpHeading& h : outline)
            if ((h.digit == 0) == sections && upper(h.title).find(wanted) != std::string::npos) {
                print_lines(lines, h.first_line, h.end_line);
                return 0;
            }
    // Failing those, the whole text: the best place that holds every word,
    // and where else they stand.
    std::vector<std::string> words;
    std::istringstream split(platform::utf8_to_cp437(topic));
    for (std::string word; split >> word;) words.push_back(word);
    const std::vector<help::HelpMatch> found = help::search_help(lines, outline, words);
    if (!found.empty()) {
        const help::HelpHeading& best = outline[found.front().heading];
        print_lines(lines, best.first_line, best.end_line);
        if (found.size() > 1) {
            std::cout << "\nAlso on \"" << topic << "\":\n";
            std::vector<help::HelpHeading> others;
            for (size_t k = 1; k < found.size(); ++k) others.push_back(outline[found[k].heading]);
            list_sections(std::cout, others);
        }
        return 0;
    }
    std::cerr << "volibex help: nothing on \"" << topic << "\"; the sections are:\n";
    list_sections(std::cerr, outline, "volibex help: ");
    return ExitUsage;
}

}  // namespace

void add_help_command(CLI::App& app, int& exit_code) {
    auto* cmd = app.add_subcommand("help", "Print a section of the guide; without TOPIC, list the sections");
    auto topic = std::make_shared<std::vector<std::string>>();
    cmd->add_option("TOPIC", *topic,
                    "A section letter, a subsection (G2), a statement keyword, a heading's word, or words to find");
    cmd->callback([topic, &exit_code] {
        std::string words;
        for (const std::string& word : *topic) words += (words.empty() ? "" : " ") + word;
        exit_code = show_topic(words);
    });
}

}  // namespace cli

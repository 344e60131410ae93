// volibex check FILE...: the editors' document checks on the command line.
// Every faulty line is listed as "FILE: SECTION line N: TEXT", then the
// message the editor would show, or "No problems".
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "cli/commands.h"
#include "cli/text_source.h"
#include "cli/workspace.h"
#include "documents/document_file.h"
#include "language/syntax_checker.h"
#include "platform/cp437.h"
#include "config/configuration.h"
#include "platform/host_files.h"

namespace cli {

namespace {

constexpr int ExitClean = 0;
constexpr int ExitFaulty = 1;
constexpr int ExitUnreadable = 2;

bool ends_with_nocase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The sections of one document that a finding can point into.
struct DocumentSections {
    const std::vector<documents::NamedSection>* named = nullptr;  // parts or objects
    const documents::DetailSection* action = nullptr;
    const documents::DetailSection* camera = nullptr;
    const documents::DetailSection* light = nullptr;
    const documents::DetailSection* frame = nullptr;

    const documents::DetailSection& of(const language::FaultyLine& line) const {
        switch (line.place) {
            case language::DetailPlace::Part:
            case language::DetailPlace::Object: return (*named)[line.section].lines;
            case language::DetailPlace::Action: return *action;
            case language::DetailPlace::Camera: return *camera;
            case language::DetailPlace::Light: return *light;
            case language::DetailPlace::Frame: break;
        }
        return *frame;
    }

    std::string label(const language::FaultyLine& line) const {
        switch (line.place) {
            case language::DetailPlace::Part:
                return "part " + std::string(documents::field_text((*named)[line.section].name));
            case language::DetailPlace::Object:
                return "object " + std::string(documents::field_text((*named)[line.section].name));
            case language::DetailPlace::Action: return "action";
            case language::DetailPlace::Camera: return "camera";
            case language::DetailPlace::Light: return "light";
            case language::DetailPlace::Frame: break;
        }
        return "frame";
    }
};

// Prints the findings of one document and returns its exit code. Documents
// are code page 437; the terminal gets UTF-8.
int report(const std::string& file, const language::DocumentCheck& check, const DocumentSections& sections) {
    for (const language::FaultyLine& line : check.faulty_lines) {
        std::cout << file << ": " << platform::cp437_to_utf8(sections.label(line)) << " line " << line.line + 1
                  << ": " << platform::cp437_to_utf8(sections.of(line).lines[line.line]) << "\n";
    }
    std::cout << file << ": " << (check.code == 0 ? "No problems" : platform::cp437_to_utf8(check.message))
              << "\n";
    return check.code == 0 ? ExitClean : ExitFaulty;
}

int unreadable(const std::string& file, const std::string& why) {
    std::cerr << "volibex check: " << file << ": " << why << "\n";
    return ExitUnreadable;
}

int check_file(config::Configuration& config, const std::string& file) {
    if (is_text_source(file)) {
        // Imported into a copy of the work directory, so that an animation
        // finds the objects whose texts lie beside it.
        TextSource source;
        const TextRead read = source.open("check", config, file, std::nullopt);
        if (read != TextRead::Read) return read == TextRead::Faulty ? ExitFaulty : ExitUnreadable;
        return report_text_check(config, file, source.document());
    }
    const std::string path = resolve_document(config, file);
    const std::string stem = stem_of(file);
    if (ends_with_nocase(file, ".WBJ")) {
        documents::ObjectDocument doc;
        documents::set_text(doc.name, stem);
        documents::ReadResult read = documents::read_object_file(path, doc);
        if (!read.ok()) return unreadable(file, read.message);
        return report(file, language::check_object_document(doc),
                      {.named = &doc.parts, .action = &doc.action, .camera = &doc.camera, .light = &doc.light});
    }
    if (ends_with_nocase(file, ".WNM")) {
        documents::AnimationDocument doc;
        documents::set_text(doc.name, stem);
        documents::ReadResult read = documents::read_animation_file(path, doc);
        if (!read.ok()) return unreadable(file, read.message);
        return report(file, language::check_animation_document(doc, config),
                      {.named = &doc.objects, .camera = &doc.camera, .light = &doc.light});
    }
    if (ends_with_nocase(file, ".WVF")) {
        documents::FrameDocument doc;
        documents::set_text(doc.name, stem);
        documents::ReadResult read = documents::read_frame_file(path, doc);
        if (!read.ok()) return unreadable(file, read.message);
        return report(file, language::check_frame_document(doc), {.frame = &doc.frame});
    }
    return unreadable(file, "not a document (.WBJ, .WNM, .WVF or the text form .txt)");
}

int check_documents(const std::vector<std::string>& files) {
    auto workspace = open_workspace();
    if (!workspace) return ExitUnreadable;
    std::unique_ptr<config::Configuration>& config = workspace->config;
    int worst = ExitClean;
    for (const std::string& file : files) {
        int code = check_file(*config, file);
        if (code > worst) worst = code;
    }
    return worst;
}

}  // namespace

void add_check_command(CLI::App& app, int& exit_code) {
    auto* cmd = app.add_subcommand(
        "check", "Check object (.WBJ), animation (.WNM) and video frame editor (.WVF) documents for errors");
    auto files = std::make_shared<std::vector<std::string>>();
    cmd->add_option("FILE", *files, "Documents: a bare name is looked up in the work directory")->required();
    cmd->callback([files, &exit_code] { exit_code = check_documents(*files); });
}

}  // namespace cli

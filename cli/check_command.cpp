// volibex check FILE...: the editors' document checks on the command line.
// Every faulty line is told with where, why and its text ("BALL.WBJ: part
// BODY line 3:10: error: expected , after A", the line, a caret), then the
// document's summary, or "No problems"; with --format json all of it is one
// JSON array. An animation's object files follow it, checked as a compile
// reads them.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "cli/commands.h"
#include "cli/document_lines.h"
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

int unreadable(const std::string& file, const std::string& why) {
    std::cerr << "volibex check: " << file << ": " << why << "\n";
    return ExitUnreadable;
}

// An animation's check, its missing object files among its findings, then
// its object files, checked as the compile reads them: from their texts
// beside the animation's text (source), else from the work directory.
int check_animation(Findings& findings, const config::Configuration& config, const DocumentLines& lines,
                    const documents::AnimationDocument& animation, const TextSource* source) {
    const language::DocumentCheck check = language::check_animation_document(animation, config);
    findings.faulty_lines(lines, check);
    const std::vector<std::string_view> names = animation_object_names(animation);
    for (const std::string_view name : names)
        if (!(source && source->object_text(name)) && !object_in_work_directory(config, name))
            findings.section_finding(lines.file(), "object " + platform::cp437_to_utf8(std::string(name)),
                                     object_file_name(name) + " not found in the work directory");
    int worst = findings.verdict(lines, check);
    for (const std::string_view name : names) {
        if (const TextSource::ObjectText* text = source ? source->object_text(name) : nullptr) {
            worst = std::max(worst, findings.document(DocumentLines(text->source, text->document),
                                                      check_object_parts(text->document.object)));
            continue;
        }
        if (object_in_work_directory(config, name))
            worst = std::max(worst, check_work_object(findings, "check", config, name));
    }
    return worst;
}

int check_file(Findings& findings, config::Configuration& config, const std::string& file) {
    if (is_text_source(file)) {
        // Imported to stand in for the work directory's files, so that an
        // animation finds the objects whose texts lie beside it.
        TextSource source;
        const TextRead read = source.open("check", config, file, std::nullopt);
        if (read != TextRead::Read) return read == TextRead::Faulty ? ExitFaulty : ExitUnreadable;
        const documents::TextDocument& doc = source.document();
        if (doc.kind == documents::DocumentKind::Animation)
            return check_animation(findings, config, DocumentLines(file, doc), doc.animation, &source);
        return findings.document(DocumentLines(file, doc), check_text_document(config, doc));
    }
    const std::string path = resolve_document(config, file);
    const std::string stem = stem_of(file);
    if (ends_with_nocase(file, ".WBJ")) {
        documents::ObjectDocument doc;
        documents::set_text(doc.name, stem);
        documents::ReadResult read = documents::read_object_file(path, doc);
        if (!read.ok()) return unreadable(file, read.message);
        return findings.document(DocumentLines(file, doc), language::check_object_document(doc));
    }
    if (ends_with_nocase(file, ".WNM")) {
        documents::AnimationDocument doc;
        documents::set_text(doc.name, stem);
        documents::ReadResult read = documents::read_animation_file(path, doc);
        if (!read.ok()) return unreadable(file, read.message);
        return check_animation(findings, config, DocumentLines(file, doc), doc, nullptr);
    }
    if (ends_with_nocase(file, ".WVF")) {
        documents::FrameDocument doc;
        documents::set_text(doc.name, stem);
        documents::ReadResult read = documents::read_frame_file(path, doc);
        if (!read.ok()) return unreadable(file, read.message);
        return findings.document(DocumentLines(file, doc), language::check_frame_document(doc));
    }
    return unreadable(file, "not a document (.WBJ, .WNM, .WVF or the text form .txt)");
}

struct CheckOptions {
    std::vector<std::string> files;
    std::string format = "text";
};

int check_documents(const CheckOptions& options) {
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
    std::unique_ptr<config::Configuration>& config = workspace->config;
    Findings findings(std::cout, "", options.format == "json" ? FindingsFormat::Json : FindingsFormat::Text);
    int worst = ExitClean;
    for (const std::string& file : options.files) {
        int code = check_file(findings, *config, file);
        if (code > worst) worst = code;
    }
    findings.finish();
    return worst;
}

}  // namespace

void add_check_command(CLI::App& app, int& exit_code) {
    auto* cmd = app.add_subcommand(
        "check", "Check object (.WBJ), animation (.WNM) and video frame editor (.WVF) documents for errors");
    auto options = std::make_shared<CheckOptions>();
    cmd->add_option("FILE", options->files, "Documents: a bare name is looked up in the work directory")->required();
    cmd->add_option("--format", options->format, "text (the default), or json: the findings as one JSON array")
        ->check(CLI::IsMember({"text", "json"}));
    cmd->callback([options, &exit_code] { exit_code = check_documents(*options); });
}

}  // namespace cli

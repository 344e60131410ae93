// volibex import FILE.txt...: documents from their text form (documents/
// document_text.h) into the work directory, checked as `volibex check` checks
// them, with the findings placed at their lines of the text. volibex text
// NAME: a document in that form on standard output.
#include <cctype>
#include <iostream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "cli/commands.h"
#include "cli/workspace.h"
#include "config/configuration.h"
#include "documents/document_file.h"
#include "documents/document_text.h"
#include "language/syntax_checker.h"
#include "platform/cp437.h"
#include "platform/host_files.h"

namespace cli {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFaulty = 1;
constexpr int ExitUnreadable = 2;

bool read_text_file(const std::string& path, std::string& text) {
    platform::File file = platform::open_for_reading(path);
    if (!file) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    return !std::ferror(file.get());
}

// The text line of a finding of the check.
int text_line(const documents::TextLines& lines, const language::FaultyLine& line) {
    switch (line.place) {
        case language::DetailPlace::Part:
        case language::DetailPlace::Object: return lines.named[line.section][line.line];
        case language::DetailPlace::Action: return lines.action[line.line];
        case language::DetailPlace::Camera: return lines.camera[line.line];
        case language::DetailPlace::Light: return lines.light[line.line];
        case language::DetailPlace::Frame: break;
    }
    return lines.frame[line.line];
}

const documents::DetailSection& detail_section(const documents::TextDocument& doc, const language::FaultyLine& line) {
    const bool object = doc.kind == documents::DocumentKind::Object;
    switch (line.place) {
        case language::DetailPlace::Part: return doc.object.parts[line.section].lines;
        case language::DetailPlace::Object: return doc.animation.objects[line.section].lines;
        case language::DetailPlace::Action: return doc.object.action;
        case language::DetailPlace::Camera: return object ? doc.object.camera : doc.animation.camera;
        case language::DetailPlace::Light: return object ? doc.object.light : doc.animation.light;
        case language::DetailPlace::Frame: break;
    }
    return doc.frames.frame;
}

struct Import {
    std::string source;  // as the command line named it
    documents::TextDocument doc;
};

bool write_document(const std::string& path, const documents::TextDocument& doc) {
    switch (doc.kind) {
        case documents::DocumentKind::Object: return documents::write_object_file(path, doc.object);
        case documents::DocumentKind::Animation: return documents::write_animation_file(path, doc.animation);
        case documents::DocumentKind::Frame: break;
    }
    return documents::write_frame_file(path, doc.frames);
}

// Prints the check of one imported document and returns its exit code.
int report(const config::Configuration& config, const Import& import) {
    const documents::TextDocument& doc = import.doc;
    language::DocumentCheck check;
    switch (doc.kind) {
        case documents::DocumentKind::Object: check = language::check_object_document(doc.object); break;
        case documents::DocumentKind::Animation:
            check = language::check_animation_document(doc.animation, config);
            break;
        case documents::DocumentKind::Frame: check = language::check_frame_document(doc.frames); break;
    }
    for (const language::FaultyLine& line : check.faulty_lines)
        std::cout << import.source << ":" << text_line(doc.lines, line) << ": "
                  << platform::cp437_to_utf8(detail_section(doc, line).lines[line.line]) << "\n";
    std::cout << import.source << ": " << (check.code == 0 ? "No problems" : platform::cp437_to_utf8(check.message))
              << "\n";
    return check.code == 0 ? ExitDone : ExitFaulty;
}

struct ImportOptions {
    std::vector<std::string> files;
    std::string directory;  // empty: the work directory
    bool force = false;
};

// Every text is read before anything is written, and every document is
// written before any is checked, so that an animation imported together
// with its objects finds them.
int import_documents(const ImportOptions& options) {
    auto workspace = open_workspace();
    if (!workspace) return ExitUnreadable;
    const config::Configuration& config = *workspace->config;
    std::vector<Import> imports;
    int worst = ExitDone;
    for (const std::string& file : options.files) {
        std::string text;
        if (!read_text_file(config::path_in(config, config::Directory::Start, file), text)) {
            std::cerr << "volibex import: " << file << ": cannot read the file\n";
            return ExitUnreadable;
        }
        Import import{file, {}};
        documents::TextError error = documents::parse_document_text(text, *config.color_chart, import.doc);
        if (!error.ok()) {
            std::cerr << "volibex import: " << file << ":" << error.line << ": " << error.message << "\n";
            worst = ExitFaulty;
            continue;
        }
        imports.push_back(std::move(import));
    }
    if (worst != ExitDone) {
        std::cerr << "volibex import: nothing was written\n";
        return worst;
    }
    std::vector<std::string> targets;
    for (const Import& import : imports) {
        const std::string name = import.doc.name + documents::document_extension(import.doc.kind);
        const std::string target = options.directory.empty()
                                       ? config::path_in(config, config::Directory::Work, name)
                                       : config::path_in(config, config::Directory::Start, options.directory + "/" + name);
        if (!options.force && platform::file_exists(target)) {
            std::cerr << "volibex import: " << platform::find_path(target)
                      << " exists already; --force overwrites it. Nothing was written\n";
            return ExitFaulty;
        }
        targets.push_back(target);
    }
    for (size_t i = 0; i < imports.size(); ++i) {
        if (!write_document(targets[i], imports[i].doc)) {
            std::cerr << "volibex import: cannot write " << targets[i] << "\n";
            return ExitFaulty;
        }
    }
    for (const Import& import : imports) worst = std::max(worst, report(config, import));
    return worst;
}

bool has_extension(const std::string& name) {
    for (const char* ext : {".WBJ", ".WNM", ".WVF"})
        if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ext) == 0) return true;
    return false;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// NAME.EXT as it is; a NAME without extension is whichever of the three
// documents exists.
int print_text(const std::string& name) {
    auto workspace = open_workspace();
    if (!workspace) return ExitUnreadable;
    const config::Configuration& config = *workspace->config;
    std::string file = name;
    if (!has_extension(name)) {
        std::vector<std::string> found;
        for (const char* ext : {".WBJ", ".WNM", ".WVF"})
            if (platform::file_exists(resolve_document(config, name + ext))) found.push_back(name + ext);
        if (found.empty()) {
            std::cerr << "volibex text: " << name << ": no document " << name << ".WBJ, .WNM or .WVF\n";
            return ExitUnreadable;
        }
        if (found.size() > 1) {
            std::cerr << "volibex text: " << name << " names " << found.size()
                      << " documents; say which with its extension:";
            for (const std::string& f : found) std::cerr << " " << f;
            std::cerr << "\n";
            return ExitUnreadable;
        }
        file = found.front();
    }
    const std::string path = resolve_document(config, file);
    const std::string stem = upper(stem_of(file));
    const std::string extension = upper(file.substr(file.size() - 4));
    documents::ReadResult read;
    std::string text;
    if (extension == ".WBJ") {
        documents::ObjectDocument doc;
        documents::set_text(doc.name, stem);
        read = documents::read_object_file(path, doc);
        if (read.ok()) text = documents::object_text(doc, *config.color_chart);
        if (read.ok() && !doc.preview.empty())
            std::cerr << "volibex text: " << file << ": the stored preview is not part of the text; "
                      << "`volibex preview " << stem << " --store` makes it again\n";
    } else if (extension == ".WNM") {
        documents::AnimationDocument doc;
        documents::set_text(doc.name, stem);
        read = documents::read_animation_file(path, doc);
        if (read.ok()) text = documents::animation_text(doc, *config.color_chart);
    } else {
        documents::FrameDocument doc;
        documents::set_text(doc.name, stem);
        read = documents::read_frame_file(path, doc);
        if (read.ok()) text = documents::frame_text(doc);
    }
    if (!read.ok()) {
        std::cerr << "volibex text: " << file << ": " << read.message << "\n";
        return ExitUnreadable;
    }
    std::cout << text;
    return ExitDone;
}

}  // namespace

void add_text_commands(CLI::App& app, int& exit_code) {
    auto* import = app.add_subcommand(
        "import", "Write documents from their text form (FILE.txt) into the work directory and check them");
    auto options = std::make_shared<ImportOptions>();
    import->add_option("FILE", options->files, "Text forms of documents")->required();
    import->add_option("-o", options->directory, "Write the documents into DIR instead of the work directory")->type_name("DIR");
    import->add_flag("--force", options->force, "Overwrite documents that exist");
    import->callback([options, &exit_code] { exit_code = import_documents(*options); });

    auto* text = app.add_subcommand("text", "Print a document (.WBJ, .WNM or .WVF) in its text form");
    auto name = std::make_shared<std::string>();
    text->add_option("NAME", *name, "The document: a bare name is looked up in the work directory")->required();
    text->callback([name, &exit_code] { exit_code = print_text(*name); });
}

}  // namespace cli

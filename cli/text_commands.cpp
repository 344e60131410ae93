// volibex import FILE.txt...: documents from their text form (documents/
// document_text.h) into the work directory, checked as `volibex check` checks
// them, with the findings placed at their lines of the text. volibex text
// NAME: a document in that form on standard output.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "cli/commands.h"
#include "cli/document_lines.h"
#include "cli/text_source.h"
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

struct Import {
    std::string source;  // as the command line named it
    documents::TextDocument doc;
};

// Whether the object named by an animation's entry is imported as well.
bool imported_object(const std::vector<Import>& imports, std::string_view name) {
    for (const Import& import : imports)
        if (import.doc.kind == documents::DocumentKind::Object && import.doc.name.size() == name.size() &&
            ::strncasecmp(import.doc.name.c_str(), name.data(), name.size()) == 0)
            return true;
    return false;
}

// An imported animation's check, as `volibex check` makes it, but for an
// object file that is not there: the objects may well come later, so it is
// said in a note and fails nothing. An object imported with the animation
// has its own check among the others'; one of the work directory is checked
// as the compile reads it, after the animation.
int report_animation(const config::Configuration& config, const Import& import, const std::vector<Import>& imports) {
    const DocumentLines lines(import.source, import.doc);
    language::DocumentCheck check =
        language::check_animation_document(import.doc.animation, config, language::ObjectFiles::Unchecked);
    print_faulty_lines(std::cout, "", lines, check);
    std::vector<std::string_view> in_work;
    for (const std::string_view name : animation_object_names(import.doc.animation)) {
        if (!documents::is_file_name(name) || imported_object(imports, name)) continue;
        if (object_in_work_directory(config, name))
            in_work.push_back(name);
        else
            std::cout << import.source << ": object " << platform::cp437_to_utf8(std::string(name))
                      << ": note: " << object_file_name(name) << " is not in the work directory yet\n";
    }
    int worst = print_verdict(std::cout, "", lines, check);  // its lines are printed
    for (const std::string_view name : in_work)
        worst = std::max(worst, check_work_object(std::cout, "import", config, name));
    return worst;
}

// The check of one imported document, at the lines of its text.
int report(const config::Configuration& config, const Import& import, const std::vector<Import>& imports) {
    if (import.doc.kind == documents::DocumentKind::Animation) return report_animation(config, import, imports);
    return report_text_check(config, import.source, import.doc);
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
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
    const config::Configuration& config = *workspace->config;
    std::vector<Import> imports;
    int worst = ExitDone;
    for (const std::string& file : options.files) {
        Import import{file, {}};
        const TextRead read = read_text_document("import", config, file, import.doc);
        if (read == TextRead::Unreadable) return ExitUnreadable;
        if (read == TextRead::Faulty) {
            worst = ExitFaulty;
            continue;
        }
        imports.push_back(std::move(import));
    }
    if (worst != ExitDone) {
        std::cerr << "volibex import: nothing was written\n";
        return worst;
    }
    // Two texts of one document would write one file, the second over the
    // first, and both would be reported: the pair is refused before
    // anything is written, as a text that cannot be used is.
    for (size_t i = 0; i < imports.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (imports[k].doc.kind == imports[i].doc.kind &&
                ::strcasecmp(imports[k].doc.name.c_str(), imports[i].doc.name.c_str()) == 0) {
                std::cerr << "volibex import: " << imports[k].source << " and " << imports[i].source << " both hold "
                          << platform::cp437_to_utf8(imports[i].doc.name) << documents::document_extension(imports[i].doc.kind)
                          << ". Nothing was written\n";
                return ExitUnreadable;
            }
    if (!options.directory.empty() &&
        !platform::is_directory(config::path_in(config, config::Directory::Start, options.directory))) {
        std::cerr << "volibex import: " << options.directory << " is not a directory. Nothing was written\n";
        return ExitFaulty;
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
        if (!write_text_document(targets[i], imports[i].doc)) {
            std::cerr << "volibex import: cannot write " << targets[i] << "\n";
            return ExitFaulty;
        }
    }
    for (const Import& import : imports) worst = std::max(worst, report(config, import, imports));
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
    int missing = 0;
    auto workspace = open_workspace(missing);
    if (!workspace) return missing;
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
    if (documents::text_name(stem) != stem)
        std::cerr << "volibex text: " << file << ": " << stem << " is no document name (1 to 8 letters and digits); "
                  << "the text names it " << documents::text_name(stem) << "\n";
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

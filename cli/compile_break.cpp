/*
 * Turns the way a run broke into the source line to show for it. The signal code picks the route:
 * an object file that failed its check has its parts checked again and the faults printed, a
 * missing one is reported by the attempt to load it, and any other break is mapped by broken_line
 * to a line of the animation or of a part of the running object. Object files are loaded only on
 * the routes that need one.
 */
#include "cli/compile_break.h"

#include <memory>
#include <optional>
#include <string>

#include "documents/document_file.h"
#include "language/syntax_checker.h"
#include "platform/cp437.h"
#include "platform/host_files.h"
#include "platform/signals.h"

namespace cli {

namespace {

// The lines of an object file as a compile reads it: from its text beside
// the animation's when it had one, else from the work directory.
struct ObjectFileLines {
    documents::ObjectDocument document;
    std::optional<DocumentLines> lines;
    // Points either into the caller's TextSource, which must then outlive this struct, or at
    // document above; a copy or move would leave it aimed at the old struct, hence the unique_ptr.
    const documents::ObjectDocument* object = nullptr;  // the document the lines are of
};

// Null, having said why, when the file cannot be read.
std::unique_ptr<ObjectFileLines> object_file_lines(std::ostream& out, std::string_view prefix,
                                                   const config::Configuration& config, const TextSource& source,
                                                   std::string_view name) {
    auto file = std::make_unique<ObjectFileLines>();
    if (const TextSource::ObjectText* text = source.object_text(name)) {
        file->lines.emplace(text->source, text->document);
        file->object = &text->document.object;
        return file;
    }
    // The UTF-8 name is for messages only; the path keeps the name's own bytes.
    const std::string file_name = platform::cp437_to_utf8(name) + ".WBJ";
    const std::string path = config::path_in(config, config::Directory::Work, std::string(name) + ".WBJ");
    if (!documents::is_file_name(name) || !platform::file_exists(path)) {
        out << prefix << file_name << " not found in the work directory\n";
        return nullptr;
    }
    documents::set_text(file->document.name, name);
    const documents::ReadResult read =
        documents::read_object_file(path, file->document, documents::ObjectReadScope::HeaderAndParts);
    if (!read.ok()) {
        out << prefix << file_name << ": " << read.message << "\n";
        return nullptr;
    }
    file->lines.emplace(file_name, file->document);
    file->object = &file->document;
    return file;
}

}  // namespace

void locate_compile_break(std::ostream& out, std::string_view prefix, const config::Configuration& config,
                          const TextSource& source, const DocumentLines& animation_lines,
                          const documents::AnimationDocument& animation, const language::RunFailure& failure,
                          int entry) {
    const int code = failure.code;
    // With entry -1 the name stays empty, which ends the object file route below without output.
    const std::string_view object =
        entry >= 0 ? documents::field_text(animation.objects[size_t(entry)].name) : std::string_view{};
    if (code == platform::SignalObjectSyntax || code == platform::SignalFileNotFound) {
        if (object.empty()) return;
        // For SignalFileNotFound the call itself prints the message, so a file that does load
        // leaves nothing more to say.
        const std::unique_ptr<ObjectFileLines> file = object_file_lines(out, prefix, config, source, object);
        if (file && code == platform::SignalObjectSyntax)
            print_faulty_lines(out, prefix, *file->lines, check_object_parts(*file->object));
        return;
    }
    std::string part;
    const std::optional<language::FaultyLine> line = broken_line(failure, animation_lines, entry, part);
    if (!line) return;
    if (part.empty()) {
        print_broken_line(out, prefix, failure, animation_lines, *line);
        return;
    }
    const std::unique_ptr<ObjectFileLines> file = object_file_lines(out, prefix, config, source, object);
    if (!file) return;
    const language::FaultyLine part_line{language::DetailPlace::Part, file->lines->section_named(part), line->line};
    if (file->lines->holds(part_line))
        print_broken_line(out, prefix, failure, *file->lines, part_line);
}


}  // namespace cli

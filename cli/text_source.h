#pragma once
// Documents given to a command in their text form (NAME.txt): imported into
// a temporary directory of their own, which stands in for the work
// directory's files of their names (config::TextDocuments), so that compile,
// preview, run and check work on them as on any document, no document of
// WORK is written, and what the run writes besides (WRITE's data files)
// goes where the same run of the document in WORK would write it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "documents/document_text.h"
#include "language/syntax_checker.h"
#include "platform/signals.h"

namespace cli {

// True for a name ending in ".txt" (any case).
bool is_text_source(const std::string& typed);

// How reading a text went.
enum class TextRead { Read, Unreadable, Faulty };

// One text source in use. While it lives the configuration names its
// documents as the text documents; when it goes they and their directory
// are removed, on a second Ctrl-C too. A directory left by a killed run
// (its name holds the pid) is removed by the next one.
class TextSource {
public:
    TextSource() = default;
    ~TextSource();
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // Reads the text typed (a path from the start directory) and imports it
    // into a new temporary directory; for an animation the texts of its
    // objects that lie beside it (NAME.txt, any case) go in as well, taking
    // the place of the work directory's objects. Unless Read, having said
    // why on standard error for command: a text that cannot be read, a
    // document other than kind or a directory that cannot be made is
    // Unreadable, a faulty text Faulty.
    TextRead open(std::string_view command, config::Configuration& config, const std::string& typed,
              std::optional<documents::DocumentKind> kind);

    // The document of the text, with its text lines.
    const documents::TextDocument& document() const { return document_; }
    // An animation's object named `name` (as its entry names it) when its
    // text lay beside the animation's, with the text's name as the command
    // line would give it ("shapes/ball.txt"); null for an object of the
    // work directory.
    struct ObjectText {
        std::string entry;   // the entry's name
        std::string source;  // the text file
        documents::TextDocument document;
    };
    const ObjectText* object_text(std::string_view name) const;

private:
    config::Configuration* config_ = nullptr;
    std::string directory_;
    int directory_lock_ = -1;  // the directory, locked while it is in use
    std::unique_ptr<platform::RemovedAtForcedEnd> removed_at_forced_end_;
    documents::TextDocument document_;
    std::vector<ObjectText> objects_;
};

// The document name of what a command on one document was given: NAME or
// NAME.EXT of the work directory (checked as document_name checks it), or
// NAME.txt, opened as source for a document of kind. The exit code: 0 with
// name set; 1 for a faulty text; 2 for a wrong name, a text that cannot be
// read or one that holds another kind.
int open_document(std::string_view command, config::Configuration& config, const std::string& typed,
                  const char* extension, documents::DocumentKind kind, TextSource& source, std::string& name);

// Reads the text file (a path from the start directory) into document.
// Unless Read, having said why on standard error for command ("FILE.txt:
// LINE: what" for a faulty text).
TextRead read_text_document(std::string_view command, const config::Configuration& config, const std::string& file,
                            documents::TextDocument& document);

// The check of a document read from its text, as the editor of its kind
// makes it.
language::DocumentCheck check_text_document(const config::Configuration& config, const documents::TextDocument& doc);

// Prints the check of a document read from the text named source, each
// faulty line as "SOURCE:LINE: TEXT" and then the check's message or "No
// problems"; returns 0 when clean, 1 otherwise.
int report_text_check(const config::Configuration& config, const std::string& source,
                      const documents::TextDocument& document);

// Writes the document of a text to its file; false when it cannot.
bool write_text_document(const std::string& path, const documents::TextDocument& document);

}  // namespace cli

#pragma once
// How the commands name a line of a document and tell what a check found.
// check lists the faulty lines of a document this way, and compile, preview
// and run name the line a run broke at in the same form, so that both read
// alike: a line of a document file is "SCENE.WNM: object BALL line 2", a
// line of a document read from its text form "scene.txt:14" (the line of
// the text file). A faulty line is told in the form compilers use, with
// the column and the reason the checker gives, so that editors jump to it:
//
//   scene.txt:14:12: error: expected , after A
//     SPHERE A B AT 0, 0, 0 SIZE 1
//              ^
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "documents/document.h"
#include "documents/document_text.h"
#include "language/exec_context.h"
#include "language/syntax_checker.h"

namespace cli {

// The sections of one document, borrowed: the document outlives this.
class DocumentLines {
public:
    // A document file, named as the user knows it ("SCENE.WNM").
    DocumentLines(std::string file, const documents::ObjectDocument& document);
    DocumentLines(std::string file, const documents::AnimationDocument& document);
    DocumentLines(std::string file, const documents::FrameDocument& document);
    // A document read from the text `source`: its lines are named by the
    // lines of the text.
    DocumentLines(std::string source, const documents::TextDocument& document);

    const std::string& file() const { return file_; }
    // False for a line the document does not have.
    bool holds(const language::FaultyLine& line) const;
    // "SCENE.WNM: object BALL line 2" or "scene.txt:14", for a line it holds.
    std::string where(const language::FaultyLine& line) const;
    // The line's text, in UTF-8.
    std::string text(const language::FaultyLine& line) const;
    // The section as check names it: "part BODY", "action", "camera",
    // "light", "object BALL" or "frame".
    std::string section_label(const language::FaultyLine& line) const;
    // The section as the editors' messages name it: "BODY", "action
    // details", "BALL action details", "frame details" ...
    std::string section_title(const language::FaultyLine& line) const;
    // The line's number as told: its line in the text, or in its section
    // from 1.
    int number(const language::FaultyLine& line) const;
    // The line as it is shown under its finding: the text's line, with the
    // two blanks of the form, or the section's; the column from 1 of the
    // first fault in it and the checker's reason for it (UTF-8).
    struct Account {
        std::string shown;
        int column = 0;
        std::string reason;
    };
    Account account(const language::FaultyLine& line) const;
    // The first part (of an object) or object entry (of an animation) of
    // that name; -1 when there is none.
    int section_named(std::string_view name) const;

private:
    const documents::DetailSection* section(const language::FaultyLine& line) const;
    // The name of the part or object entry of the line, in UTF-8.
    std::string section_name(const language::FaultyLine& line) const;

    std::string file_;
    const documents::TextLines* text_lines_ = nullptr;
    const std::vector<documents::NamedSection>* named_ = nullptr;  // parts or objects
    const documents::DetailSection* action_ = nullptr;
    const documents::DetailSection* camera_ = nullptr;
    const documents::DetailSection* light_ = nullptr;
    const documents::DetailSection* frame_ = nullptr;
};

// How check writes its findings.
enum class FindingsFormat : uint8_t { Text, Json };

// The findings of checks, told as they are found, each line of text under
// a prefix ("volibex compile: " on standard error), or gathered and written
// by finish() as one JSON array of objects {"file", "section", "line",
// "column", "reason", "text"} for editor plugins: a faulty line with all
// six, a finding of a section or of a whole document with null for what it
// lacks.
class Findings {
public:
    explicit Findings(std::ostream& out, std::string prefix = "", FindingsFormat format = FindingsFormat::Text);

    // Every faulty line of the check: "WHERE:COLUMN: error: REASON", the
    // line, a caret under the column.
    void faulty_lines(const DocumentLines& lines, const language::DocumentCheck& check);
    // A finding of a section that names no line: "FILE: SECTION: WHAT".
    void section_finding(const std::string& file, const std::string& section, const std::string& what);
    // The document's summary, "FILE: " and "No problems", the editor's
    // message, or with faulty lines in several sections one that names them
    // all ("Syntax error in BODY, camera details and light details").
    // Returns 0 when the check is clean, 1 otherwise.
    int verdict(const DocumentLines& lines, const language::DocumentCheck& check);
    // The faulty lines, then the verdict.
    int document(const DocumentLines& lines, const language::DocumentCheck& check);
    // Writes the JSON array (nothing for text).
    void finish();

private:
    struct Finding {
        std::string file;
        std::string section;  // empty: the whole document
        int line = 0;         // 0: none
        int column = 0;
        std::string reason;
        std::string text;
    };

    std::ostream& out_;
    std::string prefix_;
    FindingsFormat format_;
    std::vector<Finding> gathered_;
};

// Findings in text under PREFIX: the faulty lines; the faulty lines and the
// verdict; the verdict alone (of a check whose lines were told before).
void print_faulty_lines(std::ostream& out, std::string_view prefix, const DocumentLines& lines,
                        const language::DocumentCheck& check);
int print_check(std::ostream& out, std::string_view prefix, const DocumentLines& lines,
                const language::DocumentCheck& check);
int print_verdict(std::ostream& out, std::string_view prefix, const DocumentLines& lines,
                  const language::DocumentCheck& check);

// A string as a JSON string, quotes included; bytes that are no UTF-8
// become U+FFFD.
std::string json_string(std::string_view text);

// The check a compile makes of an object file it reads: every line of every
// part (its own action, camera and light details belong to its preview).
// Faulty lines give the compile's message, "Syntax error in object details".
language::DocumentCheck check_object_parts(const documents::ObjectDocument& object);

// The object files an animation names, up to its first separator, each
// once, in the order of its entries.
std::vector<std::string_view> animation_object_names(const documents::AnimationDocument& animation);
// "BALL.WBJ", the object file of an entry's name, in UTF-8.
std::string object_file_name(std::string_view name);
// Whether the object file of an entry's name is in the work directory (a
// name that is no file name never is).
bool object_in_work_directory(const config::Configuration& config, std::string_view name);
// Reads the object file of an entry's name from the work directory as a
// compile reads it and prints its check (check_object_parts) under its file
// name. Returns 0 when clean, 1 for findings, 2 for a file that cannot be
// read, said on standard error under "volibex COMMAND: ".
int check_work_object(Findings& findings, std::string_view command, const config::Configuration& config,
                      std::string_view name);
int check_work_object(std::ostream& out, std::string_view command, const config::Configuration& config,
                      std::string_view name);

// Whether a break with this signal code stopped at a line of the details it
// names: the statements' own failures. Missing files, memory, a video file
// and the user's interrupt name no line.
bool break_names_line(int code);

// Whether a break with this code is a failure of the run, not the user's
// interrupt (a key, Esc, Ctrl-C).
bool break_is_fault(int code);

// The line a break of a compile or a preview stopped at, found from the
// report the runner left (the error message names the details that ran:
// "Error in action details", "Error in object part BODY" ...), in the
// document `lines` of: the animation, whose entry `object_index` was
// running, or the object document of a preview (object_index -1). A part
// of an object of an animation is not in that document: `part` receives its
// name and the result is that part's line, section -1. Nothing when the
// break names no line.
std::optional<language::FaultyLine> broken_line(const language::RunFailure& failure, const DocumentLines& lines,
                                                int object_index, std::string& part);

// The line "PREFIX WHERE: TEXT : WHAT" that names the line a run broke at:
// WHAT is the report's detail, or its message where it has none.
void print_broken_line(std::ostream& out, std::string_view prefix, const language::RunFailure& failure,
                       const DocumentLines& lines, const language::FaultyLine& line);

}  // namespace cli

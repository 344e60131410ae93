#pragma once
// The readable text form of the three documents, so that documents can be
// written, kept and compared without the editors. The form (UTF-8; the
// code page 437 symbols of the detail language written as themselves):
//
//   object NAME | animation NAME | frames NAME      the first line
//   description TEXT        up to four; an empty one keeps its place
//   part NAME               (object) an object part; its lines follow
//   action                  (object) the action details follow
//   camera | light          (object, animation) their details follow
//   video [NAME]            (animation) the video file name field
//   time START STEP N       (animation) the time details, words that are
//                           empty, hold a blank or begin with a quote in
//                           quotes, a quote in them written twice
//   object NAME             (animation) an object file; its action follows
//   details                 (frames) the frame details follow
//   colour N R G B          (object, animation) entry N of the document's
//                           own chart, where it differs from the system one
//
// A detail line is a line that begins with two blanks: the rest is the line
// as the detail editor holds it. A tab in the indentation of a line is two
// blanks, the form's unit of indentation (columns count it so). Blank lines,
// lines of blanks outside a section and lines starting with "#" are
// skipped; blanks after the first line's name are no part of it. The text of a keyword begins after exactly one blank, so a
// description or a name keeps its own leading blanks. Lines end in LF or
// CR LF; a byte order mark before the first is passed over. Outside
// comments a line holds only characters that code page 437 has, and no
// control characters (codes 1 to 31 are their symbols).
//
// Whatever text a document gives, import reads back to the same document
// (and the text of that is the same text), except for what a document
// holds that the form does not carry: an object's stored preview; the bytes
// of a fixed field after its NUL (written as NULs), a description's past its
// 46th character and a NUL inside a detail line (a blank), which only a
// file from elsewhere holds; and a name that is no document name, written
// as its letters and digits (NONAME when none).
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "documents/document.h"

namespace documents {

// Where each detail line of a document read from text stood in the text
// (line numbers from 1), parallel to the document's sections.
struct TextLines {
    std::vector<std::vector<int>> named;  // per object part, or per object of an animation
    std::vector<int> action, camera, light, frame;
};

// A document read from text: the document of its kind (the other two stay
// empty), its name as the first line gives it, and its text lines.
struct TextDocument {
    DocumentKind kind = DocumentKind::Object;
    std::string name;
    ObjectDocument object;
    AnimationDocument animation;
    FrameDocument frames;
    TextLines lines;
};

// A fault of the text: the line (from 1), the column (from 1) where the line
// stopped being what the form wants, and what is wrong there and what was
// expected; an empty message when the text was read.
struct TextError {
    int line = 0;
    int column = 0;
    std::string message;
    bool ok() const { return message.empty(); }
    // "LINE" or "LINE:COLUMN", as a message puts it after the file name.
    std::string place() const { return std::to_string(line) + (column ? ":" + std::to_string(column) : ""); }
};

// The longest line of a document's text: a detail line, two blanks and 255
// characters of up to three bytes each, and a CR.
inline constexpr size_t MaxTextLineBytes = 2 + 3 * MaxLineChars + 1;

// Reads a document from its text. Object and animation documents start
// from system_chart, changed by their colour lines. The document name must
// be 1 to 8 letters and digits, as it names the file.
TextError parse_document_text(std::string_view text, const config::ColorChart& system_chart,
                              TextDocument& document);

// Reads a text file for parse_document_text; false when it cannot be read
// (or is no regular file). A line longer than MaxTextLineBytes ends the
// reading one byte past that length, so that a huge file of one line costs
// no more than a line and is refused at it.
bool read_text_file(const std::string& path, std::string& text);

// The name a text gives a document: its name's letters and digits, the
// first eight, or NONAME when it has none.
std::string text_name(std::string_view name);

// The text of a document, the document's name field as the name. An
// object's preview is left out.
std::string object_text(const ObjectDocument& document, const config::ColorChart& system_chart);
std::string animation_text(const AnimationDocument& document, const config::ColorChart& system_chart);
std::string frame_text(const FrameDocument& document);

}  // namespace documents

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
//   time START STEP N       (animation) the time details; "" is empty
//   object NAME             (animation) an object file; its action follows
//   details                 (frames) the frame details follow
//   colour N R G B          (object, animation) entry N of the document's
//                           own chart, where it differs from the system one
//
// A detail line is a line that begins with two blanks: the rest is the line
// as the detail editor holds it. Blank lines and lines starting with "#"
// are skipped. The text of a keyword begins after exactly one blank, so a
// description or a name keeps its own leading blanks.
//
// Text and document go both ways without loss, except for an object's
// stored preview, which the form does not carry; the bytes of a fixed field
// after its NUL are written as NULs.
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

// A fault of the text: the line (from 1) and what is wrong; an empty
// message when the text was read.
struct TextError {
    int line = 0;
    std::string message;
    bool ok() const { return message.empty(); }
};

// Reads a document from its text. Object and animation documents start
// from system_chart, changed by their colour lines. The document name must
// be 1 to 8 letters and digits, as it names the file.
TextError parse_document_text(std::string_view text, const config::ColorChart& system_chart,
                              TextDocument& document);

// The text of a document, the document's name field as the name. An
// object's preview is left out.
std::string object_text(const ObjectDocument& document, const config::ColorChart& system_chart);
std::string animation_text(const AnimationDocument& document, const config::ColorChart& system_chart);
std::string frame_text(const FrameDocument& document);

}  // namespace documents

#include "language/frame_dependency.h"

#include <cctype>

#include "language/lexer.h"

namespace language {

namespace {

// What a statement or function carries from frame to frame, by the token
// that names it; null for the tokens that carry nothing.
const char* carried_by(uint8_t token) {
    switch (token) {
        case kind::Rnd: return "RND draws from one sequence over the whole compile";
        case kind::Randomize: return "RANDOMIZE sets the sequence RND draws from in the frames after";
        case kind::Set: return "SET writes a global variable";
        case kind::Read: return "READ reads a data file";
        case kind::Write: return "WRITE writes a data file";
        case kind::Diagnose: return "DIAGNOSE waits for a key";
        // Statements of frame details: never accepted in the details of an
        // animation, but a file statement carries state wherever it runs.
        case kind::Load: return "LOAD reads a file";
        case kind::Overlay: return "OVERLAY reads a file";
        case kind::Save: return "SAVE writes a file";
        case kind::Delete: return "DELETE removes a file";
        case kind::LoadChart: return "LOADCHART reads a file";
        case kind::SaveChart: return "SAVECHART writes a file";
        case kind::Mouse: return "MOUSE waits for the mouse";
        default: return nullptr;
    }
}

// The reason line `text` may carry state to the next frame; empty when it
// carries none. A global variable is written only by an assignment whose
// target is a name, not a letter: at the start of a line, or after LET.
std::string line_dependency(std::string_view text) {
    std::string copy(text);
    const TokenLine line = tokenize_line(copy.data());
    if (!line) return "the line could not be read (out of memory)";
    // A comment ends the line's statements like its end does.
    for (int i = 0; line.kind(i) != kind::EndOfLine; ++i) {
        const uint8_t token = line.kind(i);
        if (const char* reason = carried_by(token)) return reason;
        if (token == kind::Name && (i == 0 || line.kind(i - 1) == kind::Let) && line.kind(i + 1) == kind::Equal) {
            const char* name = line.text(i);
            size_t length = 0;
            while (name[length] != '\0' && (std::isalnum(static_cast<unsigned char>(name[length])) != 0)) ++length;
            return std::string(name, length) + " = writes a global variable";
        }
    }
    return {};
}

// The first line of the section that carries state, with its place.
std::string section_dependency(const documents::DetailSection& section, const std::string& place) {
    for (int i = 0; i < section.count(); ++i) {
        std::string reason = line_dependency(section.lines[size_t(i)]);
        if (!reason.empty()) return place + " line " + std::to_string(i + 1) + ": " + reason;
    }
    return {};
}

}  // namespace

std::string frame_dependency(const documents::AnimationDocument& animation, const ObjectLookup& objects) {
    std::string reason = section_dependency(animation.camera, "camera details");
    if (!reason.empty()) return reason;
    for (const documents::NamedSection& entry : animation.objects) {
        if (documents::is_separator(entry)) break;
        const std::string name(documents::field_text(entry.name));
        reason = section_dependency(entry.lines, "object " + name + " action");
        if (!reason.empty()) return reason;
        const documents::ObjectDocument* object = objects(name);
        if (!object) return "object " + name + ": the object file cannot be read";
        for (const documents::NamedSection& part : object->parts) {
            reason = section_dependency(part.lines,
                                        "object " + name + " part " + std::string(documents::field_text(part.name)));
            if (!reason.empty()) return reason;
        }
    }
    return section_dependency(animation.light, "light details");
}

}  // namespace language

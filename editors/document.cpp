/*
 * Makes new documents with their starting values and adds lines and sections to them within fixed
 * limits. Both adders leave their target unchanged when they refuse, one answering false and the
 * other null, so callers must look at the result.
 */
#include "editors/document.h"

namespace editors {

bool add_line(DetailSection& section, std::string_view text) {
    if (section.full() || text.size() > MaxLineChars) return false;
    section.lines.emplace_back(text);
    return true;
}

NamedSection::NamedSection(std::string_view section_name) { set_text(name, section_name); }

// The cast matters where char is signed: a byte of 196 would read as -60 there and could not equal
// the same code held unsigned.
bool is_separator(const NamedSection& section) {
    return static_cast<unsigned char>(section.name[0]) == SeparatorChar;
}

const char* document_extension(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::Object: return ".WBJ";
        case DocumentKind::Animation: return ".WNM";
        case DocumentKind::Frame: return ".WVF";
    }
    return "";
}

ObjectDocument new_object_document(std::string_view name, const shell::ColorChart& chart) {
    ObjectDocument document;
    set_text(document.name, name);
    document.color_chart = chart;
    return document;
}

AnimationDocument new_animation_document(std::string_view name, const shell::ColorChart& chart) {
    AnimationDocument document;
    set_text(document.name, name);
    set_text(document.video_name, name);
    set_text(document.starting_time, "0");
    set_text(document.time_increment, "0");
    set_text(document.frame_count, "1");
    document.color_chart = chart;
    return document;
}

FrameDocument new_frame_document(std::string_view name) {
    FrameDocument document;
    set_text(document.name, name);
    return document;
}

// The pointer refers into the vector, so it holds only until a later addition makes the vector
// reallocate.
NamedSection* add_section(std::vector<NamedSection>& sections, std::string_view name) {
    if (sections.size() >= MaxSections) return nullptr;
    sections.emplace_back(name);
    return &sections.back();
}

}  // namespace editors

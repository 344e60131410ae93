#include "documents/document.h"

#include <cctype>
#include <cstring>

#include "video/frame_image.h"

namespace documents {

bool add_line(DetailSection& section, std::string_view text) {
    if (section.full() || text.size() > MaxLineChars) return false;
    section.lines.emplace_back(text);
    return true;
}

NamedSection::NamedSection(std::string_view section_name) { set_text(name, section_name); }

bool is_separator(const NamedSection& section) {
    return static_cast<unsigned char>(section.name[0]) == SeparatorChar;
}

bool is_file_name(std::string_view name) {
    if (name.empty() || name.size() > 8) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

const char* document_extension(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::Object: return ".WBJ";
        case DocumentKind::Animation: return ".WNM";
        case DocumentKind::Frame: return ".WVF";
    }
    return "";
}

void name_if_empty(char (&name)[NameBytes]) {
    if (name[0] == 0) set_text(name, "NONAME");
}

std::string video_file_name(const AnimationDocument& animation) {
    const std::string_view field = field_text(animation.video_name);
    return (field.empty() ? std::string("NAMELESS") : std::string(field)) + ".VDO";
}

ObjectDocument new_object_document(std::string_view name, const config::ColorChart& chart) {
    ObjectDocument document;
    set_text(document.name, name);
    document.color_chart = chart;
    return document;
}

AnimationDocument new_animation_document(std::string_view name, const config::ColorChart& chart) {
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

NamedSection* add_section(std::vector<NamedSection>& sections, std::string_view name) {
    if (sections.size() >= MaxSections) return nullptr;
    sections.emplace_back(name);
    return &sections.back();
}

std::unique_ptr<video::ScreenImage> preview_image(const ObjectDocument& document) {
    if (document.preview.empty()) return nullptr;
    auto image = std::make_unique<video::ScreenImage>();
    image->data = video::allocate_bytes(static_cast<uint32_t>(document.preview.size()));
    if (!image->data) return nullptr;
    image->width = video::ScreenWidth;
    image->rows = video::ScreenHeight;
    image->size = static_cast<uint16_t>(document.preview.size());
    std::memcpy(image->data.get(), document.preview.data(), document.preview.size());
    return image;
}

bool set_preview(ObjectDocument& document, const video::ScreenImage& image) {
    if (image.size == 0 || !image.data) {
        document.preview.clear();
        return true;
    }
    if (image.column != 0 || image.row != 0 || image.width != video::ScreenWidth ||
        image.rows != video::ScreenHeight)
        return false;
    document.preview.assign(image.data.get(), image.data.get() + image.size);
    return true;
}

}  // namespace documents

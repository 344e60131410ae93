#pragma once
// The contents of the three editors: an object document (.WBJ), an
// animation document (.WNM) and a video frame editor document (.WVF) --
// together the EditorDocuments. Each is a plain record of fixed text fields
// (char arrays, so the field editor edits them in place and the file keeps
// them byte for byte) and sections of detail lines.
//
// Documents can be built without any screen: make one with new_..._document,
// fill its fields with set_text and its sections with add_line or
// add_section, and write it with the operations of editors/document_file.h.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"

namespace video {
struct ScreenImage;
}

namespace documents {

inline constexpr int MaxLineChars = 255;        // a detail line, as the detail editor allows
inline constexpr int NameBytes = 16;            // document and video file names, up to 8 characters
inline constexpr int DescriptionLines = 4;
inline constexpr int DescriptionBytes = 48;     // each line up to 46 characters
inline constexpr int DescriptionChars = 46;
inline constexpr int SectionNameBytes = 32;     // object part names up to 31 characters
inline constexpr int TimeTextBytes = 8;         // starting time, time increment, number of frames
inline constexpr int MaxSections = 30;          // object parts of an object, objects of an animation
inline constexpr int MaxSectionLines = 100;     // lines of one object part or one object's action details
inline constexpr int MaxActionLines = 100;
inline constexpr int MaxFrameLines = 100;
inline constexpr int MaxCameraLines = 30;
inline constexpr int MaxLightLines = 30;
// The separator item of the section lists: a name of three "─" (code 196).
inline constexpr unsigned char SeparatorChar = 196;

// One list of detail lines. The count is lines.size(); it never exceeds
// capacity (every operation here keeps that, and the writer refuses a
// section that breaks it). Each line is a code page 437 text of at most 255
// characters; c_str() is its NUL-terminated form.
struct DetailSection {
    explicit DetailSection(int capacity_lines) : capacity(capacity_lines) {}

    int capacity;
    std::vector<std::string> lines;

    int count() const { return static_cast<int>(lines.size()); }
    bool full() const { return count() >= capacity; }
};

// Appends a line; false (and nothing added) when the section is full or the
// text is longer than 255 characters.
bool add_line(DetailSection& section, std::string_view text);

// An object part of an object document (name up to 31 characters, upper
// case) or one object of an animation (an object file name up to 8
// characters, without extension) with its action details.
struct NamedSection {
    NamedSection() = default;
    explicit NamedSection(std::string_view section_name);

    char name[SectionNameBytes]{};
    DetailSection lines{MaxSectionLines};
};

// The separator item of a section list ends the objects an animation draws.
bool is_separator(const NamedSection& section);

// A name that the name fields of the editors let through for a file: 1 to 8
// letters and digits, the program adding the extension. Anything else, a
// path above all, would name a file outside the program's directories.
bool is_file_name(std::string_view name);

struct ObjectDocument {
    char name[NameBytes]{};
    char description[DescriptionLines][DescriptionBytes]{};
    std::vector<NamedSection> parts;  // at most MaxSections
    DetailSection action{MaxActionLines};
    DetailSection camera{MaxCameraLines};
    DetailSection light{MaxLightLines};
    config::ColorChart color_chart;
    // The object preview: the row records of a ScreenImage of the whole
    // 320 x 200 screen as the preview left it; empty until one was made.
    std::vector<uint8_t> preview;
    int16_t saved = 1;
};

struct AnimationDocument {
    char name[NameBytes]{};
    char video_name[NameBytes]{};  // the compile writes this name with ".VDO"
    char description[DescriptionLines][DescriptionBytes]{};
    char starting_time[TimeTextBytes]{};   // decimal number, up to 7 characters
    char time_increment[TimeTextBytes]{};  // decimal number, up to 7 characters
    char frame_count[TimeTextBytes]{};     // up to 4 digits
    std::vector<NamedSection> objects;     // at most MaxSections
    DetailSection camera{MaxCameraLines};
    DetailSection light{MaxLightLines};
    config::ColorChart color_chart;
    int16_t saved = 1;
};

struct FrameDocument {
    char name[NameBytes]{};
    char description[DescriptionLines][DescriptionBytes]{};
    DetailSection frame{MaxFrameLines};
    int16_t saved = 1;
};

enum class DocumentKind { Object, Animation, Frame };

// ".WBJ", ".WNM" or ".WVF".
const char* document_extension(DocumentKind kind);

// The text of a fixed field up to its NUL (or its end when it has none).
template <size_t N>
std::string_view field_text(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != 0) ++length;
    return std::string_view(field, length);
}

// Stores text in a fixed field, cut to N - 1 characters, NUL-padded.
template <size_t N>
void set_text(char (&field)[N], std::string_view text) {
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i) field[i] = i < length ? text[i] : 0;
}

// A document saved without a name is saved as "NONAME" and keeps that name
// afterwards: the field is filled here before the save asks or writes.
void name_if_empty(char (&name)[NameBytes]);

// The file the compile writes an animation into: the video file name field
// with ".VDO", "NAMELESS.VDO" when the field is empty (code page 437 text).
std::string video_file_name(const AnimationDocument& animation);

// New, empty documents as opening a name without a file gives them: the
// name stored in the name field, the system colour chart copied into the
// document's own chart. An animation's video file name is its own name and
// its time details read "0", "0" and "1".
ObjectDocument new_object_document(std::string_view name, const config::ColorChart& chart);
AnimationDocument new_animation_document(std::string_view name, const config::ColorChart& chart);
FrameDocument new_frame_document(std::string_view name);

// Appends a named section (an object part, or an object of an animation)
// and returns it; null when the document already holds MaxSections.
NamedSection* add_section(std::vector<NamedSection>& sections, std::string_view name);

// The preview as an image of the whole screen, to draw with
// video::draw_image; null when the document has none or memory runs out.
std::unique_ptr<video::ScreenImage> preview_image(const ObjectDocument& document);
// Keeps a copy of a captured image of the whole screen (0, 0, 320 x 200) as
// the document's preview; an empty image removes the preview. False, and
// the preview unchanged, for an image of another rectangle.
bool set_preview(ObjectDocument& document, const video::ScreenImage& image);

}  // namespace documents

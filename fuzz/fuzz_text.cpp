// The text form both ways on arbitrary bytes.
//   As a text: one that imports gives a text that imports to the same
//   document, whose text is the same text (stable after one round).
//   As a document file of each kind: the text of a document the reader
//   takes imports, and gives the same text again.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "documents/document_file.h"
#include "documents/document_text.h"

namespace {

const config::ColorChart& system_chart() {
    static const config::ColorChart chart = [] {
        config::ColorChart c;
        for (size_t i = 0; i < c.rgb.size(); ++i) c.rgb[i] = uint8_t(i * 7 % 64);
        return c;
    }();
    return chart;
}

std::string text_of(const documents::TextDocument& doc) {
    switch (doc.kind) {
        case documents::DocumentKind::Object: return documents::object_text(doc.object, system_chart());
        case documents::DocumentKind::Animation: return documents::animation_text(doc.animation, system_chart());
        case documents::DocumentKind::Frame: break;
    }
    return documents::frame_text(doc.frames);
}

std::vector<uint8_t> bytes_of(const documents::TextDocument& doc) {
    std::vector<uint8_t> bytes;
    bool encoded = false;
    switch (doc.kind) {
        case documents::DocumentKind::Object: encoded = documents::encode_object_file(doc.object, bytes); break;
        case documents::DocumentKind::Animation: encoded = documents::encode_animation_file(doc.animation, bytes); break;
        case documents::DocumentKind::Frame: encoded = documents::encode_frame_file(doc.frames, bytes); break;
    }
    if (!encoded) std::abort();
    return bytes;
}

// The text must import, and its document give the text again.
documents::TextDocument imported_again(const std::string& text) {
    documents::TextDocument doc;
    if (!documents::parse_document_text(text, system_chart(), doc).ok()) std::abort();
    if (text_of(doc) != text) std::abort();
    return doc;
}

void from_text(std::string_view text) {
    documents::TextDocument first;
    if (!documents::parse_document_text(text, system_chart(), first).ok()) return;
    const documents::TextDocument second = imported_again(text_of(first));
    if (second.kind != first.kind || second.name != first.name || bytes_of(second) != bytes_of(first)) std::abort();
}

void from_files(std::span<const uint8_t> bytes) {
    documents::ObjectDocument object;
    if (documents::parse_object_file(bytes, object).ok()) {
        documents::set_text(object.name, "FUZZ");
        imported_again(documents::object_text(object, system_chart()));
    }
    documents::AnimationDocument animation;
    if (documents::parse_animation_file(bytes, animation).ok()) {
        documents::set_text(animation.name, "FUZZ");
        imported_again(documents::animation_text(animation, system_chart()));
    }
    documents::FrameDocument frames;
    if (documents::parse_frame_file(bytes, frames).ok()) {
        documents::set_text(frames.name, "FUZZ");
        imported_again(documents::frame_text(frames));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    from_text(std::string_view(reinterpret_cast<const char*>(data), size));
    from_files(std::span<const uint8_t>(data, size));
    return 0;
}

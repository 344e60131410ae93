/*
 * Runs the file selection for the work directory and turns the chosen name into a heap document
 * that the caller owns. The three public openers differ only in type, title, extension and load
 * function, which they hand to one shared template. Null comes back both for a cancelled selection
 * and for a failed read; in neither case is the editor page drawn, so the caller has no such page
 * to remove.
 */
#include "editors/document_open.h"

#include <string>
#include <string_view>

#include "documents/document_file.h"
#include "editors/file_selection.h"
#include "textui/screen.h"

namespace editors {

namespace {

// The file selection sits on the main page, so its reports do too.
constexpr int MainPageOffset = 0;

template <typename Document, typename Load>
std::unique_ptr<Document> open_document(const config::Configuration& config, std::string_view title,
                                        documents::DocumentKind kind, Load load) {
    const std::string extension = documents::document_extension(kind);
    // The selection takes the extension without its dot: ".WBJ" goes in as "WBJ". The full form is
    // kept for the message below.
    const std::string name =
        select_file(title, std::string_view(extension).substr(1), config::directory_path(config, config::Directory::Work));
    if (name.empty()) return nullptr;
    auto document = std::make_unique<Document>();
    const documents::ReadResult read = load(config, name, *document);
    // Whatever the load had put into the document is freed on return. A failure without a message
    // of its own gets one built here, such as "Cannot read HOUSE.WBJ".
    if (!read.ok()) {
        textui::show_message(read.message.empty() ? "Cannot read " + name + extension : read.message,
                             textui::attr::Error, MainPageOffset);
        return nullptr;
    }
    textui::draw_page(1);
    return document;
}

}  // namespace

std::unique_ptr<documents::ObjectDocument> open_object_document(const config::Configuration& config) {
    return open_document<documents::ObjectDocument>(config, "Object editor file", documents::DocumentKind::Object,
                                                    documents::load_object_document);
}

std::unique_ptr<documents::AnimationDocument> open_animation_document(const config::Configuration& config) {
    return open_document<documents::AnimationDocument>(config, "Animation editor file",
                                                       documents::DocumentKind::Animation,
                                                       documents::load_animation_document);
}

std::unique_ptr<documents::FrameDocument> open_frame_document(const config::Configuration& config) {
    return open_document<documents::FrameDocument>(config, "Video frame editor file", documents::DocumentKind::Frame,
                                                   documents::load_frame_document);
}

// The documents own their lines, sections, chart and preview by value, so
// releasing the record releases everything.
void close_object_document(std::unique_ptr<documents::ObjectDocument>& document) { document.reset(); }
// Reset also sets the caller's pointer to null, so closing a second time does nothing.
void close_animation_document(std::unique_ptr<documents::AnimationDocument>& document) { document.reset(); }
void close_frame_document(std::unique_ptr<documents::FrameDocument>& document) { document.reset(); }

}  // namespace editors

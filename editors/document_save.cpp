/*
 * Saves a document in a fixed order: name, optional question, notice, write, report. The three
 * public functions only choose the extension and the store function for one shared template. That
 * template does not touch the saved flag but leaves it to the store function, so callers learn
 * from the flag, not from the returned key, whether the write worked.
 */
#include "editors/document_save.h"

#include <string>

#include "documents/document_file.h"
#include "platform/keys.h"
#include "textui/screen.h"

namespace editors {

namespace {

// Editor screens are pages of level 1; their boxes sit one step in.
constexpr int BoxOffset = 1;

// Whatever is not listed here counts as yes, so the Enter that stands in when no question is asked
// leads to a save.
bool declines_save(uint8_t answer) { return answer == 'N' || answer == 'n' || answer == platform::key::Esc; }

template <typename Document, typename Store>
uint8_t save_document(const config::Configuration& config, Document& document, documents::DocumentKind kind, Store store) {
    // Comes before the name is copied, so that the question, the notice and the error all show the
    // name the file gets.
    documents::name_if_empty(document.name);
    const std::string name(documents::field_text(document.name));
    uint8_t answer = platform::key::Enter;
    if (config.values.prompt_on_save)
        answer = textui::show_message("Save " + name + " ? (Y/N)", textui::attr::Message, BoxOffset);
    if (declines_save(answer)) return answer;
    textui::show_notice("Saving " + name, textui::attr::SavingNotice, BoxOffset);
    const bool written = store(config, document);
    textui::restore_region();
    // A save that did not happen must not look like one: the flag stays and
    // the user is told.
    if (!written)
        textui::show_message("Cannot write " + name + documents::document_extension(kind), textui::attr::Error, BoxOffset);
    return answer;
}

}  // namespace

uint8_t save_object_document(const config::Configuration& config, documents::ObjectDocument& document) {
    return save_document(config, document, documents::DocumentKind::Object, documents::store_object_document);
}

uint8_t save_animation_document(const config::Configuration& config, documents::AnimationDocument& document) {
    return save_document(config, document, documents::DocumentKind::Animation, documents::store_animation_document);
}

uint8_t save_frame_document(const config::Configuration& config, documents::FrameDocument& document) {
    return save_document(config, document, documents::DocumentKind::Frame, documents::store_frame_document);
}

}  // namespace editors

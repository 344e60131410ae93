#include "editors/document_save.h"

#include <cstring>
#include <string>

#include "editors/document_file.h"
#include "platform/keys.h"
#include "textui/screen.h"

namespace editors {

namespace {

// Editor screens are pages of level 1; their boxes sit one step in.
constexpr int BoxOffset = 1;

bool declines_save(uint8_t answer) { return answer == 'N' || answer == 'n' || answer == platform::key::Esc; }

template <typename Document, typename Store>
uint8_t save_document(const shell::Configuration& config, Document& document, DocumentKind kind, Store store) {
    shell::go_work_directory(config);
    if (document.name[0] == 0) set_text(document.name, "NONAME");
    const std::string name(field_text(document.name));
    uint8_t answer = platform::key::Enter;
    if (std::strcmp(config.prompt_on_save, "Y") == 0)
        answer = textui::show_message("Save " + name + " ? (Y/N)", textui::attr::Message, BoxOffset);
    if (declines_save(answer)) return answer;
    textui::show_notice("Saving " + name, textui::attr::SavingNotice, BoxOffset);
    const bool written = store(config, document);
    textui::restore_region();
    // A save that did not happen must not look like one: the flag stays and
    // the user is told.
    if (!written)
        textui::show_message("Cannot write " + name + document_extension(kind), textui::attr::Error, BoxOffset);
    return answer;
}

}  // namespace

uint8_t save_object_document(const shell::Configuration& config, ObjectDocument& document) {
    return save_document(config, document, DocumentKind::Object, store_object_document);
}

uint8_t save_animation_document(const shell::Configuration& config, AnimationDocument& document) {
    return save_document(config, document, DocumentKind::Animation, store_animation_document);
}

uint8_t save_frame_document(const shell::Configuration& config, FrameDocument& document) {
    return save_document(config, document, DocumentKind::Frame, store_frame_document);
}

}  // namespace editors

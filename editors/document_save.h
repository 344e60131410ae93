#pragma once
// Saving from the editor screens: the question (when the configuration asks
// before saving), the notice while the file is written, and the saved flag.
// The files themselves are editors/document_file.h.
#include <cstdint>

#include "documents/document.h"
#include "config/configuration.h"

namespace editors {

// Writes the document as its name + extension in the work directory, an
// empty name becoming "NONAME" first. With prompt_on_save "Y" the question
// "Save NAME ? (Y/N)" comes first; "N", "n" and Esc write nothing. Returns
// the key that answered (Enter when none was asked). The saved flag becomes
// 1 only when the file was written; a file that cannot be written is
// reported and leaves the flag as it was.
uint8_t save_object_document(const config::Configuration& config, documents::ObjectDocument& document);
uint8_t save_animation_document(const config::Configuration& config, documents::AnimationDocument& document);
uint8_t save_frame_document(const config::Configuration& config, documents::FrameDocument& document);

}  // namespace editors

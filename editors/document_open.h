#pragma once
// Opening and closing the document of an editor screen. Opening asks for the
// name with the file selection in the work directory; a name without a file
// gives a new document, which counts as saved until it is changed.
#include <memory>

#include "config/configuration.h"
#include "documents/document.h"

namespace editors {

// The document chosen in the file selection ("Object editor file" and so
// on), read from its file or new; nothing when the user left the selection
// with Esc, or when the file cannot be read (which is then reported and left
// as it is, so that no later save overwrites it). On success the level 1
// page of the editor screen is drawn and stays saved: the screen removes it
// with restore_region when it closes.
std::unique_ptr<documents::ObjectDocument> open_object_document(const config::Configuration& config);
std::unique_ptr<documents::AnimationDocument> open_animation_document(const config::Configuration& config);
std::unique_ptr<documents::FrameDocument> open_frame_document(const config::Configuration& config);

// Releases the document with every line, section, chart copy and preview.
void close_object_document(std::unique_ptr<documents::ObjectDocument>& document);
void close_animation_document(std::unique_ptr<documents::AnimationDocument>& document);
void close_frame_document(std::unique_ptr<documents::FrameDocument>& document);

}  // namespace editors

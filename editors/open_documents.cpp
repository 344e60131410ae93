#include "editors/open_documents.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_file.h"

namespace editors {

namespace {

// The screens of one process: an editor screen is a modal loop of the
// process's one environment, so the open documents are a process-wide list
// by nature (a hang-up ends the whole process).
std::vector<OpenDocument>& tracked() {
    static std::vector<OpenDocument> documents;
    return documents;
}

// The rescue file of a document: the name it would be saved under, its
// extension and ".SAV", in the work directory, so that it lies beside the
// file the document came from and does not replace it.
std::string rescue_path(const config::Configuration& config, const char (&name_field)[documents::NameBytes],
                        documents::DocumentKind kind) {
    char name[documents::NameBytes];
    std::copy(std::begin(name_field), std::end(name_field), name);
    documents::name_if_empty(name);
    std::string file(documents::field_text(name));
    file += documents::document_extension(kind);
    file += ".SAV";
    return config::path_in(config, config::Directory::Work, file);
}

bool rescue(const config::Configuration& config, const documents::ObjectDocument& document) {
    return documents::write_object_file(
        rescue_path(config, document.name, documents::DocumentKind::Object), document);
}

bool rescue(const config::Configuration& config, const documents::AnimationDocument& document) {
    return documents::write_animation_file(
        rescue_path(config, document.name, documents::DocumentKind::Animation), document);
}

bool rescue(const config::Configuration& config, const documents::FrameDocument& document) {
    return documents::write_frame_file(
        rescue_path(config, document.name, documents::DocumentKind::Frame), document);
}

}  // namespace

TrackedDocument::TrackedDocument(OpenDocument document) : document_(document) { tracked().push_back(document_); }

TrackedDocument::~TrackedDocument() {
    auto& list = tracked();
    list.erase(std::remove(list.begin(), list.end(), document_), list.end());
}

int rescue_open_documents(const config::Configuration& config) {
    int written = 0;
    for (const OpenDocument& open : tracked()) {
        // The saved flag is left alone: the program ends after the rescue,
        // and the document's own file is still the one the user last saved.
        std::visit([&](const auto* document) {
            if (document->saved == 0 && rescue(config, *document)) ++written;
        }, open);
    }
    return written;
}

}  // namespace editors

#include "editors/open_documents.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_file.h"
#include "platform/host_files.h"

namespace editors {

namespace {

// The screens of one process: an editor screen is a modal loop of the
// process's one environment, so the open documents are a process-wide list
// by nature (a hang-up ends the whole process).
std::vector<OpenDocument>& tracked() {
    static std::vector<OpenDocument> documents;
    return documents;
}

// How many names a rescue tries before it gives up: NAME.EXT.SAV, then
// NAME.EXT.SAV2 up to this, so that hang-up after hang-up never replaces
// an earlier rescue.
constexpr int RescueNames = 99;

// The rescue files of a document: the name it would be saved under, its
// extension and ".SAV" (then ".SAV2", ...), in the work directory, so that
// they lie beside the file the document came from and do not replace it.
std::string rescue_path(const config::Configuration& config, const char (&name_field)[documents::NameBytes],
                        documents::DocumentKind kind, int number) {
    char name[documents::NameBytes];
    std::copy(std::begin(name_field), std::end(name_field), name);
    documents::name_if_empty(name);
    std::string file(documents::field_text(name));
    file += documents::document_extension(kind);
    file += ".SAV";
    if (number > 1) file += std::to_string(number);
    return config::path_in(config, config::Directory::Work, file);
}

bool encode(const documents::ObjectDocument& document, std::vector<uint8_t>& bytes) {
    return documents::encode_object_file(document, bytes);
}
bool encode(const documents::AnimationDocument& document, std::vector<uint8_t>& bytes) {
    return documents::encode_animation_file(document, bytes);
}
bool encode(const documents::FrameDocument& document, std::vector<uint8_t>& bytes) {
    return documents::encode_frame_file(document, bytes);
}

documents::DocumentKind kind_of(const documents::ObjectDocument&) { return documents::DocumentKind::Object; }
documents::DocumentKind kind_of(const documents::AnimationDocument&) { return documents::DocumentKind::Animation; }
documents::DocumentKind kind_of(const documents::FrameDocument&) { return documents::DocumentKind::Frame; }

// Writes the document, as saving it would, under its first rescue name
// that nothing has.
template <typename Document>
bool rescue(const config::Configuration& config, const Document& document) {
    std::vector<uint8_t> bytes;
    if (!encode(document, bytes)) return false;
    for (int number = 1; number <= RescueNames; ++number) {
        switch (platform::write_new_file(rescue_path(config, document.name, kind_of(document), number), bytes)) {
            case platform::Placed::Done: return true;
            case platform::Placed::NameTaken: break;
            case platform::Placed::Failed: return false;
        }
    }
    return false;
}

}  // namespace

TrackedDocument::TrackedDocument(OpenDocument document) : document_(document) { tracked().push_back(document_); }

TrackedDocument::~TrackedDocument() {
    auto& list = tracked();
    list.erase(std::remove(list.begin(), list.end(), document_), list.end());
}

Rescued rescue_open_documents(const config::Configuration& config) {
    Rescued rescued;
    for (const OpenDocument& open : tracked()) {
        // The saved flag is left alone: the program ends after the rescue,
        // and the document's own file is still the one the user last saved.
        std::visit([&](const auto* document) {
            if (document->saved != 0) return;
            ++(rescue(config, *document) ? rescued.written : rescued.failed);
        }, open);
    }
    return rescued;
}

}  // namespace editors

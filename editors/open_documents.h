#pragma once
// The documents the editor screens hold open, so that when the terminal
// goes away (a hang-up) every changed one can be written beside its file as
// NAME.EXT.SAV before the program ends, and typed work survives.
#include <variant>

#include "config/configuration.h"
#include "documents/document.h"

namespace editors {

using OpenDocument = std::variant<documents::ObjectDocument*, documents::AnimationDocument*, documents::FrameDocument*>;

// An editor screen keeps one of these for as long as its document is open.
class TrackedDocument {
public:
    explicit TrackedDocument(OpenDocument document);
    ~TrackedDocument();
    TrackedDocument(const TrackedDocument&) = delete;
    TrackedDocument& operator=(const TrackedDocument&) = delete;

private:
    OpenDocument document_;
};

// Writes every tracked document whose saved flag is 0 as its name, its
// extension and ".SAV" in the work directory (NONAME for an empty name), or
// where a file of that name is there already (an earlier rescue, say),
// which is never replaced, as ".SAV2", ".SAV3" and so on; says how many
// were written and how many could not be.
struct Rescued {
    int written = 0, failed = 0;
};
Rescued rescue_open_documents(const config::Configuration& config);

}  // namespace editors

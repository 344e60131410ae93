#include "editors/open_documents.h"

#include <algorithm>
#include <string>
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

}  // namespace

TrackedDocument::TrackedDocument(OpenDocument document) : document_(document) { tracked().push_back(document_); }

TrackedDocument::~TrackedDocument() {
    auto& list = tracked();
    list.erase(std::remove(list.begin(), list.end(), document_), list.end());
}

int rescue_open_documents(const config::Configuration&) { return 0; }

}  // namespace editors

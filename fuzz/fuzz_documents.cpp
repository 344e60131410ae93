// The three document readers on arbitrary bytes. A file the reader takes
// must be written back and read again to the same bytes of layout, and the
// checks must run over whatever it holds.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "documents/document_file.h"
#include "language/syntax_checker.h"

namespace {

template <typename Document, typename Parse, typename Encode>
void round_trip(std::span<const uint8_t> bytes, Parse parse, Encode encode) {
    Document document;
    if (!parse(bytes, document).ok()) return;
    std::vector<uint8_t> written;
    if (!encode(document, written)) std::abort();
    Document again;
    if (!parse(std::span<const uint8_t>(written), again).ok()) std::abort();
    std::vector<uint8_t> rewritten;
    if (!encode(again, rewritten) || rewritten != written) std::abort();
    // The written file is the read prefix of the input (fields repaired).
    if (written.size() > bytes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    round_trip<documents::ObjectDocument>(
        bytes, [](auto b, auto& d) { return documents::parse_object_file(b, d); }, documents::encode_object_file);
    round_trip<documents::AnimationDocument>(bytes, documents::parse_animation_file, documents::encode_animation_file);
    round_trip<documents::FrameDocument>(bytes, documents::parse_frame_file, documents::encode_frame_file);

    documents::ObjectDocument object;
    if (documents::parse_object_file(bytes, object).ok()) language::check_object_document(object);
    documents::ObjectDocument parts;
    documents::parse_object_file(bytes, parts, documents::ObjectReadScope::HeaderAndParts);
    documents::FrameDocument frame;
    if (documents::parse_frame_file(bytes, frame).ok()) language::check_frame_document(frame);
    return 0;
}

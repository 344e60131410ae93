#pragma once
// The files of the three documents, read and written byte for byte.
// All numbers are 16-bit little-endian; a line is its length followed by its
// characters, without NUL. The fixed text fields (description, names, time
// details) are stored exactly as the document holds them, bytes after the
// NUL included.
//
//   .WBJ  description 4 x 48 | part, action, camera, light counts |
//         parts (name 32, count, lines) | action, camera, light lines |
//         colour chart 768 | [3, preview length D, D bytes of preview]
//   .WNM  video file name 16 | description 4 x 48 | object, camera, light
//         counts | starting time 8, time increment 8, number of frames 8 |
//         objects (name 32, count, lines) | camera, light lines | chart 768
//   .WVF  description 4 x 48 | line count | frame lines
//
// A file that ends early, or whose counts or lines are larger than the
// document can hold, is refused with a message and the document is left as
// it was. Bytes after the end of the layout are ignored.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document.h"
#include "config/configuration.h"

namespace documents {

enum class ReadStatus {
    Read,       // the document now holds the file
    Missing,    // no such file
    Unreadable, // the file exists but cannot be opened or read
    Malformed,  // the file ends early or breaks a capacity; message says where
};

struct ReadResult {
    ReadStatus status = ReadStatus::Read;
    std::string message;  // for the user; empty after a good read
    bool ok() const { return status == ReadStatus::Read; }
};

// How much of an object file to take: the animation compiler reads only the
// header and the object parts of the objects it draws and ignores the rest.
enum class ObjectReadScope { Whole, HeaderAndParts };

// The largest preview a file can hold (its length is a 16-bit number).
inline constexpr size_t MaxPreviewBytes = 65535;

// Decoding: on success everything the file holds replaces the document's
// contents and the saved flag becomes 1; the name field is the caller's
// (files do not store it). On failure the document is untouched.
ReadResult parse_object_file(std::span<const uint8_t> bytes, ObjectDocument& document,
                             ObjectReadScope scope = ObjectReadScope::Whole);
ReadResult parse_animation_file(std::span<const uint8_t> bytes, AnimationDocument& document);
ReadResult parse_frame_file(std::span<const uint8_t> bytes, FrameDocument& document);

// Encoding: false, and bytes untouched, when the document does not fit the
// format (a section above its capacity, a line above 255 characters, a
// preview above MaxPreviewBytes), so that nothing is ever written that
// could not be read back.
bool encode_object_file(const ObjectDocument& document, std::vector<uint8_t>& bytes);
bool encode_animation_file(const AnimationDocument& document, std::vector<uint8_t>& bytes);
bool encode_frame_file(const FrameDocument& document, std::vector<uint8_t>& bytes);

// Files by host path, the last component matched without regard to case
// (platform/host_files.h).
ReadResult read_object_file(const std::string& path, ObjectDocument& document,
                            ObjectReadScope scope = ObjectReadScope::Whole);
ReadResult read_animation_file(const std::string& path, AnimationDocument& document);
ReadResult read_frame_file(const std::string& path, FrameDocument& document);
// Writes a new file beside the old one and puts it in the old one's place
// only when it is complete; false when nothing was written.
bool write_object_file(const std::string& path, const ObjectDocument& document);
bool write_animation_file(const std::string& path, const AnimationDocument& document);
bool write_frame_file(const std::string& path, const FrameDocument& document);

// The editors' way: in the work directory, the document called name (up to
// 8 letters and digits, without extension) is read from its file, or is a
// new document when there is no file (the result is then Read as well).
// The system colour chart goes into new object and animation documents.
// On a refused file the document is untouched.
ReadResult load_object_document(const config::Configuration& config, std::string_view name,
                                ObjectDocument& document);
ReadResult load_animation_document(const config::Configuration& config, std::string_view name,
                                   AnimationDocument& document);
ReadResult load_frame_document(const config::Configuration& config, std::string_view name,
                               FrameDocument& document);

// Writes the document as name + extension in the work directory; an empty
// name becomes "NONAME" first. The saved flag becomes 1 on success and is
// left as it was when the file could not be written (false).
bool store_object_document(const config::Configuration& config, ObjectDocument& document);
bool store_animation_document(const config::Configuration& config, AnimationDocument& document);
bool store_frame_document(const config::Configuration& config, FrameDocument& document);

}  // namespace documents

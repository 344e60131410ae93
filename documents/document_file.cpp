/*
 * Converts the three kinds of document to bytes and back, and moves those bytes between memory and
 * disk. Reading goes from a path to a byte vector, through the bounds-checked ByteReader into a
 * local document, which adopt then moves into the caller's. Writing tests the limits with fits,
 * builds the bytes with ByteWriter and passes them to an atomic file write. The file templates
 * hold these steps once, and Format supplies the kind, parser and encoder. The parser and encoder
 * of a kind must keep the same field order, since the bytes carry no field names.
 */
#include "documents/document_file.h"

#include <cstring>

#include "platform/host_files.h"

namespace documents {

namespace {

// No valid document file comes near this size (an object file with every
// slot full and the largest preview is below 1 MiB); whatever follows is
// trailing bytes the readers ignore anyway.
constexpr size_t MaxReadBytes = 4u << 20;
constexpr uint16_t PreviewMarker = 3;

// Reads a span front to back without owning it, so the bytes must outlive the reader. A take that
// finds too few bytes returns false and leaves the position where it was.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // The takes check this before they advance, so position_ never passes the end and the unsigned
    // subtraction cannot wrap.
    size_t remaining() const { return bytes_.size() - position_; }

    bool take(void* destination, size_t count) {
        if (remaining() < count) return false;
        // An empty preview gives a count of 0 and possibly a null destination, and memcpy must not
        // be given a null pointer even for no bytes.
        if (count) std::memcpy(destination, bytes_.data() + position_, count);
        position_ += count;
        return true;
    }

    bool take_u16(uint16_t& value) {
        uint8_t pair[2];
        if (!take(pair, 2)) return false;
        // Joining single bytes keeps the result independent of the host's byte order: 2C 01 gives
        // 0x2C | 0x01 << 8 = 300.
        value = static_cast<uint16_t>(pair[0] | pair[1] << 8);
        return true;
    }

    bool take_string(std::string& text, size_t count) {
        if (remaining() < count) return false;
        text.assign(reinterpret_cast<const char*>(bytes_.data() + position_), count);
        position_ += count;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Fixed text fields must end in a NUL for everything that reads them as
// C strings; a field that fills its slot (outside the format) loses its
// last character rather than letting readers run past it.
template <size_t N>
void terminate(char (&field)[N]) {
    field[N - 1] = 0;
}

ReadResult malformed(std::string message) { return {ReadStatus::Malformed, std::move(message)}; }

ReadResult ends_early(std::string_view where) {
    return malformed("File ends early in the " + std::string(where));
}

ReadResult too_many(std::string_view what, unsigned count, int capacity) {
    return malformed("Too many " + std::string(what) + ": " + std::to_string(count) + " (at most " +
                     std::to_string(capacity) + ")");
}

// Reads count lines into an empty section; where names the section in
// messages ("camera details", "object part WHEEL").
bool read_lines(ByteReader& reader, DetailSection& section, unsigned count, const std::string& where,
                ReadResult& result) {
    // Tested before the reserve, so that an oversized count from a damaged file is never used as a
    // size. A later failure leaves the lines read so far in the section; the parsers can afford
    // that because they fill a local document.
    if (count > static_cast<unsigned>(section.capacity)) {
        result = too_many("lines in the " + where, count, section.capacity);
        return false;
    }
    section.lines.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        uint16_t length;
        if (!reader.take_u16(length)) {
            result = ends_early(where);
            return false;
        }
        if (length > MaxLineChars) {
            result = malformed("Line " + std::to_string(i + 1) + " of the " + where + " is too long: " +
                               std::to_string(length) + " characters (at most " +
                               std::to_string(MaxLineChars) + ")");
            return false;
        }
        std::string line;
        if (!reader.take_string(line, length)) {
            result = ends_early(where);
            return false;
        }
        section.lines.push_back(std::move(line));
    }
    return true;
}

// Each section is a name block, a line count and the lines themselves. count is not checked here:
// the callers refuse more than MaxSections first.
bool read_named_sections(ByteReader& reader, std::vector<NamedSection>& sections, unsigned count,
                         const char* kind, ReadResult& result) {
    sections.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        NamedSection& section = sections.emplace_back();
        // Until the name is read, a message can give only the position, such as "object part 2"; a
        // section with an empty name keeps that form.
        std::string where = std::string(kind) + " " + std::to_string(i + 1);
        uint16_t lines;
        if (!reader.take(section.name, SectionNameBytes) || !reader.take_u16(lines)) {
            result = ends_early(where);
            return false;
        }
        terminate(section.name);
        if (section.name[0]) where = std::string(kind) + " " + section.name;
        if (!read_lines(reader, section.lines, lines, where, result)) return false;
    }
    return true;
}

bool read_description(ByteReader& reader, char (&description)[DescriptionLines][DescriptionBytes]) {
    // description is a reference to the array, so sizeof covers all the lines, 4 x 48 = 192 bytes,
    // and not just a pointer.
    if (!reader.take(description, sizeof description)) return false;
    for (auto& line : description) terminate(line);
    return true;
}

// Appends to a vector that belongs to the caller and must outlive the writer. It tests no limits
// itself, so the encoders call fits before they put the first byte.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    void put(const void* source, size_t count) {
        const auto* p = static_cast<const uint8_t*>(source);
        bytes_.insert(bytes_.end(), p, p + count);
    }
    // Keeps only the low 16 bits: 300 becomes 2C 01, but 65536 would become 00 00. A larger value
    // must be refused before it gets here.
    void put_u16(size_t value) {
        bytes_.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes_.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
    }
    void put_lines(const DetailSection& section) {
        for (const std::string& line : section.lines) {
            put_u16(line.size());
            put(line.data(), line.size());
        }
    }

private:
    std::vector<uint8_t>& bytes_;
};

bool fits(const DetailSection& section) {
    if (section.count() > section.capacity) return false;
    for (const std::string& line : section.lines)
        if (line.size() > MaxLineChars) return false;
    return true;
}

// The capacity itself is held against MaxSectionLines too, because the inner fits compares the
// lines only with whatever capacity the section claims.
bool fits(const std::vector<NamedSection>& sections) {
    if (sections.size() > MaxSections) return false;
    for (const NamedSection& section : sections)
        if (section.lines.capacity > MaxSectionLines || !fits(section.lines)) return false;
    return true;
}

// A section's capacity is part of the format; a section whose capacity was
// raised past it could be written but not read back.
bool fits(const DetailSection& section, int format_capacity) {
    return section.capacity <= format_capacity && fits(section);
}

void put_named_sections(ByteWriter& writer, const std::vector<NamedSection>& sections) {
    for (const NamedSection& section : sections) {
        writer.put(section.name, SectionNameBytes);
        writer.put_u16(section.lines.lines.size());
        writer.put_lines(section.lines);
    }
}

ReadResult read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
    // Tested first so that a missing file can be told from one that is there but will not open.
    if (!platform::file_exists(path)) return {ReadStatus::Missing, "File not found"};
    platform::File file = platform::open_for_reading(path, "rb");
    if (!file) return {ReadStatus::Unreadable, "File cannot be opened"};
    bytes.clear();
    uint8_t buffer[16384];
    // The limit of 4 MiB is 256 full buffers of 16384 bytes, so a longer file stops exactly there.
    // A short read means the end or an error, and ferror after the loop tells the two apart.
    while (bytes.size() < MaxReadBytes) {
        size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) return {ReadStatus::Unreadable, "File cannot be read"};
    return {};
}

std::string file_name_of(const char (&name)[NameBytes], DocumentKind kind) {
    return std::string(field_text(name)) + document_extension(kind);
}

// The editors keep their documents in the work directory.
std::string work_file(const config::Configuration& config, const char (&name)[NameBytes], DocumentKind kind) {
    return config::path_in(config, config::Directory::Work, file_name_of(name, kind));
}

// A good read replaces the document, all but its name: files do not store
// it, so the name stays the caller's.
template <typename Document>
void adopt(Document& read, Document& document) {
    // The name has to be copied before the move, which overwrites the whole of document.
    // Afterwards read is moved from and must not be used.
    std::memcpy(read.name, document.name, NameBytes);
    read.saved = 1;
    document = std::move(read);
}

// The three kinds differ only in their layouts: reading, writing, loading and
// storing take the same steps for each, written once over these.
template <typename Document>
struct Format;

template <>
struct Format<ObjectDocument> {
    static constexpr DocumentKind Kind = DocumentKind::Object;
    static ObjectDocument fresh(std::string_view name, const config::ColorChart& chart) {
        return new_object_document(name, chart);
    }
    static ReadResult parse(std::span<const uint8_t> bytes, ObjectDocument& document, ObjectReadScope scope) {
        return parse_object_file(bytes, document, scope);
    }
    static bool encode(const ObjectDocument& document, std::vector<uint8_t>& bytes) {
        return encode_object_file(document, bytes);
    }
};

// Only object files can be read in part; the other kinds are always read whole.
template <>
struct Format<AnimationDocument> {
    static constexpr DocumentKind Kind = DocumentKind::Animation;
    static AnimationDocument fresh(std::string_view name, const config::ColorChart& chart) {
        return new_animation_document(name, chart);
    }
    static ReadResult parse(std::span<const uint8_t> bytes, AnimationDocument& document, ObjectReadScope) {
        return parse_animation_file(bytes, document);
    }
    static bool encode(const AnimationDocument& document, std::vector<uint8_t>& bytes) {
        return encode_animation_file(document, bytes);
    }
};

// Frame documents carry no colour chart of their own.
template <>
struct Format<FrameDocument> {
    static constexpr DocumentKind Kind = DocumentKind::Frame;
    static FrameDocument fresh(std::string_view name, const config::ColorChart&) { return new_frame_document(name); }
    static ReadResult parse(std::span<const uint8_t> bytes, FrameDocument& document, ObjectReadScope) {
        return parse_frame_file(bytes, document);
    }
    static bool encode(const FrameDocument& document, std::vector<uint8_t>& bytes) {
        return encode_frame_file(document, bytes);
    }
};

// Parses only after a complete read, so a file error never touches document.
template <typename Document>
ReadResult read_file(const std::string& path, Document& document, ObjectReadScope scope = ObjectReadScope::Whole) {
    std::vector<uint8_t> bytes;
    ReadResult result = read_whole_file(path, bytes);
    return result.ok() ? Format<Document>::parse(bytes, document, scope) : result;
}

// Encoding comes first: a document that does not fit the format ends the call before the disk is
// touched.
template <typename Document>
bool write_file(const std::string& path, const Document& document) {
    std::vector<uint8_t> bytes;
    return Format<Document>::encode(document, bytes) && platform::write_file_atomically(path, bytes);
}

// Works on a fresh document that already has its name, and moves it to the caller only at the end.
// A file's contents replace everything in it but the name, including the system chart in the kinds
// that have one; without a file the fresh document is the result.
template <typename Document>
ReadResult load_document(const config::Configuration& config, std::string_view name, Document& document) {
    const config::ColorChart system_chart = config.color_chart ? *config.color_chart : config::ColorChart{};
    Document loaded = Format<Document>::fresh(name, system_chart);
    const std::string file = work_file(config, loaded.name, Format<Document>::Kind);
    // With no file, read_file would answer Missing, which is not an error here. That status can
    // come back only if the file disappears after this test.
    if (platform::file_exists(file)) {
        ReadResult result = read_file(file, loaded);
        if (!result.ok()) return result;
    }
    document = std::move(loaded);
    return {};
}

template <typename Document>
bool store_document(const config::Configuration& config, Document& document) {
    // Comes first because the file name is made from this field. A name filled in here stays even
    // when the write then fails.
    name_if_empty(document.name);
    if (!write_file(work_file(config, document.name, Format<Document>::Kind), document)) return false;
    document.saved = 1;
    return true;
}

}  // namespace

// Fills a local document and adopts it at the end, so each early return leaves the caller's as it
// was. HeaderAndParts still replaces the whole document: the action, camera and light lines, the
// chart and the preview then come out as a default ObjectDocument has them, not as they were
// before the call.
ReadResult parse_object_file(std::span<const uint8_t> bytes, ObjectDocument& document,
                             ObjectReadScope scope) {
    ByteReader reader(bytes);
    ObjectDocument read;
    uint16_t parts, action, camera, light;
    if (!read_description(reader, read.description)) return ends_early("description");
    // All four counts stand together ahead of the sections. In the partial scope the last three
    // are read only to get past them and are not tested.
    if (!reader.take_u16(parts) || !reader.take_u16(action) || !reader.take_u16(camera) ||
        !reader.take_u16(light))
        return ends_early("section counts");
    if (parts > MaxSections) return too_many("object parts", parts, MaxSections);
    ReadResult result;
    if (!read_named_sections(reader, read.parts, parts, "object part", result)) return result;
    if (scope == ObjectReadScope::Whole) {
        if (!read_lines(reader, read.action, action, "action details", result) ||
            !read_lines(reader, read.camera, camera, "camera details", result) ||
            !read_lines(reader, read.light, light, "light details", result))
            return result;
        if (!reader.take(read.color_chart.rgb.data(), config::ColorChartBytes)) return ends_early("colour chart");
        // The preview follows only after its marker; a file saved without a
        // preview ends with the chart.
        uint16_t marker, length;
        // Once the marker is there the preview must be complete: 03 00 10 27 announces 0x2710 =
        // 10000 bytes, and 9999 remaining bytes are refused. A different value, or a single
        // leftover byte, counts as trailing data and the read still succeeds.
        if (reader.take_u16(marker) && marker == PreviewMarker) {
            if (!reader.take_u16(length)) return ends_early("preview");
            read.preview.resize(length);
            if (!reader.take(read.preview.data(), length)) return ends_early("preview");
        }
    }
    adopt(read, document);
    // Still the default, Read without a message, because the helpers write to result only when
    // they fail.
    return result;
}

// Works like the object parser, but the video name leads and the time fields stand between the
// counts and the objects. The number of objects is tested after those fields, so a file that
// breaks off in them is reported as ending early even if that number is too large.
ReadResult parse_animation_file(std::span<const uint8_t> bytes, AnimationDocument& document) {
    ByteReader reader(bytes);
    AnimationDocument read;
    uint16_t objects, camera, light;
    if (!reader.take(read.video_name, NameBytes)) return ends_early("video file name");
    terminate(read.video_name);
    if (!read_description(reader, read.description)) return ends_early("description");
    if (!reader.take_u16(objects) || !reader.take_u16(camera) || !reader.take_u16(light))
        return ends_early("section counts");
    if (!reader.take(read.starting_time, TimeTextBytes) || !reader.take(read.time_increment, TimeTextBytes) ||
        !reader.take(read.frame_count, TimeTextBytes))
        return ends_early("time details");
    terminate(read.starting_time);
    terminate(read.time_increment);
    terminate(read.frame_count);
    if (objects > MaxSections) return too_many("objects", objects, MaxSections);
    ReadResult result;
    if (!read_named_sections(reader, read.objects, objects, "object", result) ||
        !read_lines(reader, read.camera, camera, "camera details", result) ||
        !read_lines(reader, read.light, light, "light details", result))
        return result;
    if (!reader.take(read.color_chart.rgb.data(), config::ColorChartBytes)) return ends_early("colour chart");
    adopt(read, document);
    return result;
}

// The count is tested inside read_lines against the capacity a default FrameDocument gives its
// section. The shortest file accepted has 192 + 2 = 194 bytes: a description and a count of 0.
ReadResult parse_frame_file(std::span<const uint8_t> bytes, FrameDocument& document) {
    ByteReader reader(bytes);
    FrameDocument read;
    uint16_t lines;
    if (!read_description(reader, read.description)) return ends_early("description");
    if (!reader.take_u16(lines)) return ends_early("line count");
    ReadResult result;
    if (!read_lines(reader, read.frame, lines, "frame details", result)) return result;
    adopt(read, document);
    return result;
}

// All limits are tested before the first byte is put, and bytes is replaced only at the end. The
// smallest result, without parts, lines or preview, has 192 + 8 + 768 = 968 bytes.
bool encode_object_file(const ObjectDocument& document, std::vector<uint8_t>& bytes) {
    if (!fits(document.parts) || !fits(document.action, MaxActionLines) ||
        !fits(document.camera, MaxCameraLines) || !fits(document.light, MaxLightLines) ||
        document.preview.size() > MaxPreviewBytes)
        return false;
    std::vector<uint8_t> out;
    ByteWriter writer(out);
    writer.put(document.description, sizeof document.description);
    writer.put_u16(document.parts.size());
    writer.put_u16(document.action.lines.size());
    writer.put_u16(document.camera.lines.size());
    writer.put_u16(document.light.lines.size());
    put_named_sections(writer, document.parts);
    writer.put_lines(document.action);
    writer.put_lines(document.camera);
    writer.put_lines(document.light);
    writer.put(document.color_chart.rgb.data(), config::ColorChartBytes);
    // An empty preview gets no marker, so the file ends with the chart. Any other adds 4 bytes
    // plus its length: a preview of 10000 bytes makes the file 10004 bytes longer.
    if (!document.preview.empty()) {
        writer.put_u16(PreviewMarker);
        writer.put_u16(document.preview.size());
        writer.put(document.preview.data(), document.preview.size());
    }
    bytes = std::move(out);
    return true;
}

// The puts follow the order of the takes in parse_animation_file and must change together with
// them. With no objects and no lines the result has 16 + 192 + 6 + 24 + 768 = 1006 bytes.
bool encode_animation_file(const AnimationDocument& document, std::vector<uint8_t>& bytes) {
    if (!fits(document.objects) || !fits(document.camera, MaxCameraLines) ||
        !fits(document.light, MaxLightLines))
        return false;
    std::vector<uint8_t> out;
    ByteWriter writer(out);
    writer.put(document.video_name, NameBytes);
    writer.put(document.description, sizeof document.description);
    writer.put_u16(document.objects.size());
    writer.put_u16(document.camera.lines.size());
    writer.put_u16(document.light.lines.size());
    writer.put(document.starting_time, TimeTextBytes);
    writer.put(document.time_increment, TimeTextBytes);
    writer.put(document.frame_count, TimeTextBytes);
    put_named_sections(writer, document.objects);
    writer.put_lines(document.camera);
    writer.put_lines(document.light);
    writer.put(document.color_chart.rgb.data(), config::ColorChartBytes);
    bytes = std::move(out);
    return true;
}

bool encode_frame_file(const FrameDocument& document, std::vector<uint8_t>& bytes) {
    // The lines are the only part that can outgrow this layout, as the description has a fixed
    // size.
    if (!fits(document.frame, MaxFrameLines)) return false;
    std::vector<uint8_t> out;
    ByteWriter writer(out);
    writer.put(document.description, sizeof document.description);
    writer.put_u16(document.frame.lines.size());
    writer.put_lines(document.frame);
    bytes = std::move(out);
    return true;
}

// The public functions from here on only fix the document type; the templates are deduced from it
// and find the layout through Format.
ReadResult read_object_file(const std::string& path, ObjectDocument& document, ObjectReadScope scope) {
    return read_file(path, document, scope);
}
ReadResult read_animation_file(const std::string& path, AnimationDocument& document) { return read_file(path, document); }
ReadResult read_frame_file(const std::string& path, FrameDocument& document) { return read_file(path, document); }

bool write_object_file(const std::string& path, const ObjectDocument& document) { return write_file(path, document); }
bool write_animation_file(const std::string& path, const AnimationDocument& document) {
    return write_file(path, document);
}
bool write_frame_file(const std::string& path, const FrameDocument& document) { return write_file(path, document); }

ReadResult load_object_document(const config::Configuration& config, std::string_view name,
                                ObjectDocument& document) {
    return load_document(config, name, document);
}
ReadResult load_animation_document(const config::Configuration& config, std::string_view name,
                                   AnimationDocument& document) {
    return load_document(config, name, document);
}
ReadResult load_frame_document(const config::Configuration& config, std::string_view name,
                               FrameDocument& document) {
    return load_document(config, name, document);
}

// The store functions take a document they can change, since they may fill in its name and they
// set saved; the write functions above leave the document alone.
bool store_object_document(const config::Configuration& config, ObjectDocument& document) {
    return store_document(config, document);
}
bool store_animation_document(const config::Configuration& config, AnimationDocument& document) {
    return store_document(config, document);
}
bool store_frame_document(const config::Configuration& config, FrameDocument& document) {
    return store_document(config, document);
}

}  // namespace documents

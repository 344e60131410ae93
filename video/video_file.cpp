#include "video/video_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "platform/pc.h"
#include "platform/signals.h"

namespace video {

namespace {

constexpr uint64_t WritebackBytes = 128 * 1024;

inline uint32_t read_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t read_u32(const uint8_t* p) { return read_u16(p) | read_u16(p + 2) << 16; }
inline void put_u16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
    put_u16(p, v);
    put_u16(p + 2, v >> 16);
}

bool read_exactly(std::FILE* f, void* buffer, size_t bytes) { return std::fread(buffer, 1, bytes, f) == bytes; }

bool write_exactly(std::FILE* f, const void* buffer, size_t bytes) {
    return bytes == 0 || std::fwrite(buffer, 1, bytes, f) == bytes;
}

uint32_t file_length(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long length = std::ftell(f);
    if (length < 0) return 0;
    // Offsets in the file are 32 bits; a longer file is read up to there.
    // (Where long is 32 bits, as in the browser, long(UINT32_MAX) is -1.)
    return uint64_t(length) > UINT32_MAX ? UINT32_MAX : uint32_t(length);
}

uint32_t bytes_left(const VideoReader& reader) {
    return reader.file_bytes - FirstFrameOffset - reader.offset;
}

// Reads the next frame header; on Frame the data size is in size and the
// file stands at the frame's data.
FrameRead read_frame_header(VideoReader& reader, uint8_t (&header)[FrameHeaderBytes], uint32_t& size) {
    uint32_t left = bytes_left(reader);
    if (left == 0) return FrameRead::End;
    if (left < FrameHeaderBytes || !read_exactly(reader.file.get(), header, FrameHeaderBytes))
        return FrameRead::Damaged;
    size = read_u32(header + 12);
    if (size > MaxImageBytes || size > left - FrameHeaderBytes) return FrameRead::Damaged;
    return FrameRead::Frame;
}

void put_frame_header(uint8_t (&header)[FrameHeaderBytes], const ScreenImage& image) {
    put_u16(header + 0, image.column);
    put_u16(header + 2, image.row);
    put_u16(header + 4, image.width);
    put_u16(header + 6, image.rows);
    put_u32(header + 8, image.start);
    put_u32(header + 12, image.size);
}

// The frame's header and data, as they are appended.
std::vector<uint8_t> frame_bytes(const ScreenImage& image) {
    std::vector<uint8_t> bytes(FrameHeaderBytes + image.size);
    uint8_t header[FrameHeaderBytes];
    put_frame_header(header, image);
    std::memcpy(bytes.data(), header, FrameHeaderBytes);
    if (image.size > 0) std::memcpy(bytes.data() + FrameHeaderBytes, image.data.get(), image.size);
    return bytes;
}

uint64_t open_file_length(std::FILE* f) {
    struct stat st;
    return ::fstat(::fileno(f), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

// Walks the frames of an open video file of `length` bytes from the first
// one, at most max_frames of them, and gives the end of the last whole frame
// walked and their count. A frame cut short at the end of the file (a run
// killed while appending it) ends the walk as the end of the file does.
// False when the file is damaged instead: it is shorter than its header and
// palette, or a whole frame header gives a size no frame can have.
bool walk_frames(std::FILE* f, uint64_t length, int max_frames, uint64_t& end, int& count) {
    end = FirstFrameOffset;
    count = 0;
    if (length < FirstFrameOffset) return false;
    while (count < max_frames && length - end >= FrameHeaderBytes) {
        uint8_t header[FrameHeaderBytes];
        if (::fseeko(f, off_t(end), SEEK_SET) != 0 || !read_exactly(f, header, sizeof header)) return false;
        const uint32_t size = read_u32(header + 12);
        if (size > MaxImageBytes) return false;
        if (length - end - FrameHeaderBytes < size) break;
        end += FrameHeaderBytes + size;
        ++count;
    }
    return true;
}

bool sync_quietly(AppendPosition& position) {
    if (position.on_disk || position.path.empty()) return true;
    // A file deleted since (DELETE of the frame details) has nothing left to flush.
    position.on_disk = !platform::file_exists(position.path) || platform::sync_file(position.path);
    return position.on_disk;
}

void fail(AppendOutcome& outcome, uint8_t code) {
    if (outcome.signal == 0) outcome.signal = code;
}

uint32_t give_outcome(const AppendOutcome& outcome, uint8_t* failure) {
    if (outcome.signal != 0 && failure) *failure = outcome.signal;
    return outcome.size;
}

// Gives the failure to the caller that asked for it; 0 or null.
void give(uint8_t* failure, uint8_t code) {
    if (failure) *failure = code;
}

bool is_video_header(std::FILE* f) {
    uint8_t header[VideoHeaderBytes];
    return ::fseeko(f, 0, SEEK_SET) == 0 && read_exactly(f, header, sizeof header) &&
           read_u16(header) == VideoFileVersion;
}

// A new file is written whole, header, palette and first frame, under its
// name only when complete: a run killed then leaves no file, not a torn one.
void create_video_file(const std::string& file_name, std::span<const uint8_t> frame, const config::ColorChart& palette,
                       AppendPosition* position, AppendOutcome& outcome) {
    std::vector<uint8_t> bytes(FirstFrameOffset + frame.size(), 0);
    put_u16(bytes.data(), VideoFileVersion);
    std::memcpy(bytes.data() + VideoHeaderBytes, palette.rgb.data(), palette.rgb.size());
    std::memcpy(bytes.data() + FirstFrameOffset, frame.data(), frame.size());
    const std::string path = platform::path_for_writing(file_name);
    const platform::HeldOutsideSignals held;
    if (!platform::write_file_atomically(path, bytes,
                                         position ? platform::Durability::System : platform::Durability::Disk)) {
        fail(outcome, platform::SignalVideoFrame);
        return;
    }
    if (position) *position = {platform::find_path(path), bytes.size(), false, 0};
    outcome.size = uint32_t(frame.size() - FrameHeaderBytes);
}

// Appends one whole-screen frame, its header and data. A new file gets the
// header and palette first (only when new_file_palette is given); an
// existing file must be a version 2 video file, and the frame goes after
// its last whole frame. Every failure leaves the frames as they were: a new
// file is not made, an existing one is cut back to the end of its old
// frames. The outcome carries the failure.
AppendOutcome append_bytes(const std::string& file_name, std::span<const uint8_t> frame,
                           const config::ColorChart* new_file_palette, AppendPosition* position) {
    AppendOutcome outcome;
    // Looked up once: a compile appends a frame every millisecond or so.
    const std::string path = platform::find_path(file_name);
    // A run that turns to another file first puts the last one on the disk.
    if (position && position->path != path && !sync_quietly(*position)) fail(outcome, platform::SignalVideoFrame);
    if (path.empty()) {
        if (!new_file_palette)
            fail(outcome, platform::SignalFileNotFound);
        else
            create_video_file(file_name, frame, *new_file_palette, position, outcome);
        return outcome;
    }

    // A second Ctrl-C ends a tool at once, but not in the middle of a frame.
    const platform::HeldOutsideSignals held;
    platform::File f = platform::open_for_update(path);
    if (!f || !is_video_header(f.get())) {
        fail(outcome, platform::SignalVideoFrame);
        return outcome;
    }
    const uint64_t length = open_file_length(f.get());
    uint64_t end = length;
    int count = 0;
    // A file this run left at this length ends with the run's own whole
    // frame; any other is walked, which costs a read per frame.
    const bool known = position && position->path == path && position->length == length;
    if (!known && !walk_frames(f.get(), length, INT_MAX, end, count)) {
        fail(outcome, platform::SignalVideoFrame);
        return outcome;
    }
    if (end + frame.size() > MaxVideoFileBytes) {
        fail(outcome, platform::SignalVideoFrame);
        return outcome;
    }
    bool ok = (end == length || ::ftruncate(::fileno(f.get()), off_t(end)) == 0) &&
              ::fseeko(f.get(), off_t(end), SEEK_SET) == 0 && write_exactly(f.get(), frame.data(), frame.size()) &&
              (position ? std::fflush(f.get()) == 0 : platform::flush_to_disk(f.get()));
    // The frames go on their way to the disk as the run goes, a few
    // hundred kilobytes at a time (a call per frame would cost the main
    // flow more than it saves): the flush at the end of a compile of BENCH
    // (1.2 MB) then waits 1.3-1.5 ms instead of 2.5.
    const uint64_t new_length = end + frame.size();
    const bool write_back =
        ok && position && position->path == path && new_length - position->written_back >= WritebackBytes;
    if (write_back) platform::start_writeback(f.get());
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        // Cut back only after the close, so that no buffered byte of the
        // failed frame can be flushed past the cut.
        (void)!::truncate(path.c_str(), off_t(end));
        fail(outcome, platform::SignalVideoFrame);
        return outcome;
    }
    if (position) {
        const uint64_t written_back = write_back ? new_length : position->path == path ? position->written_back : 0;
        *position = {path, new_length, false, written_back};
    }
    outcome.size = uint32_t(frame.size() - FrameHeaderBytes);
    return outcome;
}

uint32_t append_image(const std::string& file_name, const ScreenImage& image,
                      const config::ColorChart* new_file_palette, AppendPosition* position, uint8_t* failure) {
    const std::vector<uint8_t> frame = frame_bytes(image);
    return give_outcome(append_bytes(file_name, frame, new_file_palette, position), failure);
}

}  // namespace

bool sync_appends(AppendPosition& position) { return sync_quietly(position); }

VideoOpen open_video_file(const std::string& file_name, VideoReader& reader) {
    reader.file = platform::open_for_reading(file_name);
    reader.offset = 0;
    reader.version = 0;
    if (!reader.file) return VideoOpen::Missing;
    std::FILE* f = reader.file.get();
    reader.file_bytes = file_length(f);
    std::rewind(f);
    uint8_t header[VideoHeaderBytes];
    if (reader.file_bytes < 2 || !read_exactly(f, header, 2)) return VideoOpen::Damaged;
    reader.version = uint16_t(read_u16(header));
    if (reader.version != VideoFileVersion) return VideoOpen::WrongVersion;
    if (reader.file_bytes < FirstFrameOffset || !read_exactly(f, header + 2, VideoHeaderBytes - 2) ||
        !read_exactly(f, reader.palette.rgb.data(), reader.palette.rgb.size()))
        return VideoOpen::Damaged;
    for (auto& v : reader.palette.rgb) v &= 63;
    return VideoOpen::Opened;
}

FrameRead skip_next_frame(VideoReader& reader, uint32_t& size) {
    uint8_t header[FrameHeaderBytes];
    FrameRead result = read_frame_header(reader, header, size);
    if (result != FrameRead::Frame) return result;
    if (std::fseek(reader.file.get(), long(size), SEEK_CUR) != 0) return FrameRead::Damaged;
    reader.offset += FrameHeaderBytes + size;
    return FrameRead::Frame;
}

FrameRead read_next_frame(VideoReader& reader, std::unique_ptr<ScreenImage>& image) {
    image.reset();
    uint8_t header[FrameHeaderBytes];
    uint32_t size = 0;
    FrameRead result = read_frame_header(reader, header, size);
    if (result != FrameRead::Frame) return result;
    uint32_t start = read_u32(header + 8);
    if (start > 0xFFFF) return FrameRead::Damaged;
    auto frame = std::make_unique<ScreenImage>();
    frame->column = uint16_t(read_u16(header));
    frame->row = uint16_t(read_u16(header + 2));
    frame->width = uint16_t(read_u16(header + 4));
    frame->rows = uint16_t(read_u16(header + 6));
    frame->start = uint16_t(start);
    if (size > 0) {
        frame->data = allocate_bytes(size);
        if (!frame->data) {
            // Stand at the frame again, so that a later read can retry it.
            std::fseek(reader.file.get(), long(FirstFrameOffset + reader.offset), SEEK_SET);
            return FrameRead::OutOfMemory;
        }
        if (!read_exactly(reader.file.get(), frame->data.get(), size)) return FrameRead::Damaged;
    }
    frame->size = uint16_t(size);
    if (check_image(*frame) == ImageCheck::Damaged) return FrameRead::Damaged;
    reader.offset += FrameHeaderBytes + size;
    image = std::move(frame);
    return FrameRead::Frame;
}

EncodedFrame::EncodedFrame() : bytes_(allocate_bytes(FrameHeaderBytes + MaxImageBytes)) {
    ScreenImage whole;
    whole.width = ScreenWidth;
    whole.rows = ScreenHeight;
    uint8_t header[FrameHeaderBytes];
    put_frame_header(header, whole);
    if (bytes_) std::memcpy(bytes_.get(), header, FrameHeaderBytes);
}

bool EncodedFrame::encode(const uint8_t* screen) {
    size_ = 0;
    if (!bytes_) return false;
    size_ = encode_screen(screen, bytes_.get() + FrameHeaderBytes);
    put_u32(bytes_.get() + 12, size_);
    return size_ > 0;
}

AppendOutcome append_encoded_frame(const std::string& file_name, const EncodedFrame& frame,
                                   const config::ColorChart& palette, AppendPosition& position) {
    AppendOutcome outcome;
    if (frame.size() == 0) {
        fail(outcome, platform::SignalVideoFrame);
        return outcome;
    }
    return append_bytes(file_name, frame.bytes(), &palette, &position);
}

uint32_t append_frame(const std::string& file_name, const config::ColorChart& palette, AppendPosition* position,
                      uint8_t* failure) {
    auto image = capture_image(0, 0, ScreenWidth, ScreenHeight, failure);
    if (!image) return 0;
    return append_image(file_name, *image, &palette, position, failure);
}

uint32_t append_delta_frame(const uint8_t* reference, const std::string& file_name, AppendPosition* position,
                            uint8_t* failure) {
    if (!platform::file_exists(file_name)) {
        give(failure, platform::SignalFileNotFound);
        return 0;
    }
    const uint8_t* screen = platform::pc().graphics.data();
    uint32_t total = 0;
    for (int r = 0; r < ScreenHeight; ++r)
        total += uint32_t(encoded_delta_row_size(reference + r * ScreenWidth, screen + r * ScreenWidth)) + 2;
    if (total > MaxImageBytes) {
        give(failure, platform::SignalVideoFrame);
        return 0;
    }
    ScreenImage image;
    image.width = ScreenWidth;
    image.rows = ScreenHeight;
    image.size = uint16_t(total);
    image.data = allocate_bytes(total);
    if (!image.data) {
        give(failure, platform::SignalOutOfMemoryLines);
        return 0;
    }
    uint8_t* out = image.data.get();
    for (int r = 0; r < ScreenHeight; ++r) {
        int n = encode_delta_row(reference + r * ScreenWidth, screen + r * ScreenWidth, out + 2);
        put_u16(out, uint32_t(n));
        out += 2 + n;
    }
    return append_image(file_name, image, nullptr, position, failure);
}

bool read_video_palette(const std::string& file_name, config::ColorChart& palette, uint8_t* failure) {
    VideoReader reader;
    switch (open_video_file(file_name, reader)) {
        case VideoOpen::Opened:
            palette = reader.palette;
            return true;
        case VideoOpen::Missing:
            give(failure, platform::SignalFileNotFound);
            return false;
        case VideoOpen::WrongVersion:
        case VideoOpen::Damaged:
            return false;
    }
    return false;
}

std::unique_ptr<ScreenImage> load_frame(const std::string& file_name, int frame_number, uint8_t* failure) {
    VideoReader reader;
    VideoOpen opened = open_video_file(file_name, reader);
    if (opened == VideoOpen::Missing) {
        give(failure, platform::SignalFileNotFound);
        return nullptr;
    }
    if (opened != VideoOpen::Opened || frame_number < 0) {
        give(failure, platform::SignalVideoFrame);
        return nullptr;
    }
    uint32_t size = 0;
    for (int n = 0; n < frame_number; ++n) {
        if (skip_next_frame(reader, size) != FrameRead::Frame) {
            give(failure, platform::SignalVideoFrame);
            return nullptr;
        }
    }
    std::unique_ptr<ScreenImage> image;
    switch (read_next_frame(reader, image)) {
        case FrameRead::Frame:
            return image;
        case FrameRead::OutOfMemory:
            give(failure, platform::SignalOutOfMemory);
            return nullptr;
        case FrameRead::End:
        case FrameRead::Damaged:
            break;
    }
    give(failure, platform::SignalVideoFrame);
    return nullptr;
}

uint32_t load_frame_block(const std::string& file_name, uint32_t start_offset, FrameBlock& block) {
    for (int i = 0; i < block.count; ++i) block.frames[size_t(i)].reset();
    block.count = 0;
    block.total = 0;
    block.failure = 0;
    VideoReader reader;
    VideoOpen opened = open_video_file(file_name, reader);
    if (opened != VideoOpen::Opened) {
        block.failure = opened == VideoOpen::Missing ? platform::SignalFileNotFound : platform::SignalVideoFrame;
        return 0;
    }
    if (start_offset >= reader.file_bytes - FirstFrameOffset) return 0;
    reader.offset = start_offset;
    if (std::fseek(reader.file.get(), long(FirstFrameOffset + start_offset), SEEK_SET) != 0) return 0;
    while (block.count < FrameBlockCapacity) {
        std::unique_ptr<ScreenImage> image;
        switch (read_next_frame(reader, image)) {
            case FrameRead::Frame:
                if (image->size == 0) continue;
                block.total += image->size;
                block.frames[size_t(block.count++)] = std::move(image);
                continue;
            case FrameRead::End:
                return 0;
            case FrameRead::Damaged:
                block.failure = platform::SignalVideoFrame;
                return 0;
            case FrameRead::OutOfMemory:
                // What was loaded plays; the next block starts at the frame
                // that did not fit. Without a single frame there is nothing
                // to play, and that is reported.
                if (block.count == 0) block.failure = platform::SignalOutOfMemory;
                return reader.offset;
        }
    }
    return bytes_left(reader) == 0 ? 0 : reader.offset;
}

int scan_video_file(const std::string& file_name, uint32_t& total_size) {
    total_size = 0;
    VideoReader reader;
    switch (open_video_file(file_name, reader)) {
        case VideoOpen::Missing:
            // Something that cannot be opened as a file (a directory, a
            // FIFO) is there: no video file can be made in its place.
            return platform::file_exists(file_name) ? -1 : 0;
        case VideoOpen::WrongVersion:
        case VideoOpen::Damaged:
            return -1;
        case VideoOpen::Opened:
            break;
    }
    int count = 0;
    uint32_t size = 0;
    while (skip_next_frame(reader, size) == FrameRead::Frame) {
        total_size += size;
        ++count;
    }
    return count;
}

bool cut_video_file(const std::string& file_name, int frames) {
    platform::File f = platform::open_for_update(file_name);
    if (!f || !is_video_header(f.get())) return false;
    const uint64_t length = open_file_length(f.get());
    uint64_t end = 0;
    int count = 0;
    if (!walk_frames(f.get(), length, frames, end, count) || count < frames) return false;
    bool ok = end == length || (::ftruncate(::fileno(f.get()), off_t(end)) == 0 && platform::flush_to_disk(f.get()));
    return std::fclose(f.release()) == 0 && ok;
}

JoinResult join_video_files(const std::string& out, const std::vector<std::string>& inputs,
                            platform::Existing existing) {
    JoinResult result;
    const auto fail = [&](JoinStatus status, int input) {
        result.status = status;
        result.input = input;
        result.frames = 0;
        return result;
    };
    if (existing == platform::Existing::Keep && platform::file_exists(out)) return fail(JoinStatus::Exists, -1);
    platform::NewFile file(platform::path_for_writing(out));
    if (!file.is_open()) return fail(JoinStatus::WriteFailed, -1);
    config::ColorChart palette;
    uint64_t length = FirstFrameOffset;
    EncodedFrame full;
    for (int i = 0; i < int(inputs.size()); ++i) {
        VideoReader reader;
        switch (open_video_file(inputs[size_t(i)], reader)) {
            case VideoOpen::Opened: break;
            case VideoOpen::Missing: return fail(JoinStatus::Unreadable, i);
            case VideoOpen::WrongVersion:
            case VideoOpen::Damaged: return fail(JoinStatus::Damaged, i);
        }
        if (i == 0) {
            palette = reader.palette;
            std::vector<uint8_t> header(FirstFrameOffset, 0);
            put_u16(header.data(), VideoFileVersion);
            std::memcpy(header.data() + VideoHeaderBytes, palette.rgb.data(), palette.rgb.size());
            if (!file.write(header.data(), header.size())) return fail(JoinStatus::WriteFailed, -1);
        } else if (reader.palette.rgb != palette.rgb) {
            return fail(JoinStatus::PaletteDiffers, i);
        }
        std::unique_ptr<ScreenImage> image;
        for (bool first = true;; first = false) {
            const FrameRead read = read_next_frame(reader, image);
            if (read == FrameRead::End) break;
            if (read != FrameRead::Frame) return fail(JoinStatus::Damaged, i);
            std::vector<uint8_t> bytes;
            const ImageCheck check = check_image(*image);
            if (check == ImageCheck::Damaged) return fail(JoinStatus::Damaged, i);
            if (first && check == ImageCheck::Partial) {
                // A player starts on a cleared screen.
                auto& screen = platform::pc().graphics;
                screen.fill(0);
                if (!draw_image(*image) || !full.encode(screen.data())) return fail(JoinStatus::Damaged, i);
                bytes.assign(full.bytes().begin(), full.bytes().end());
                ++result.reencoded;
            } else {
                bytes = frame_bytes(*image);
            }
            length += bytes.size();
            if (length > MaxVideoFileBytes) return fail(JoinStatus::TooLong, i);
            if (!file.write(bytes.data(), bytes.size())) return fail(JoinStatus::WriteFailed, -1);
            ++result.frames;
        }
    }
    switch (file.place(platform::Durability::Disk, existing)) {
        case platform::Placed::Done: return result;
        case platform::Placed::NameTaken: return fail(JoinStatus::Exists, -1);
        case platform::Placed::Failed: break;
    }
    return fail(JoinStatus::WriteFailed, -1);
}

}  // namespace video

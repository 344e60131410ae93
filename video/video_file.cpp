#include "video/video_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/pc.h"
#include "platform/signals.h"

namespace video {

namespace {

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
    return length > long(UINT32_MAX) ? UINT32_MAX : uint32_t(length);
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

bool write_frame(std::FILE* f, const ScreenImage& image) {
    uint8_t header[FrameHeaderBytes];
    put_frame_header(header, image);
    return write_exactly(f, header, sizeof header) && write_exactly(f, image.data.get(), image.size) &&
           std::fflush(f) == 0;
}

// Appends one encoded whole-screen image. A new file gets the header and
// palette first (only when new_file_palette is given); an existing file must
// be a version 2 video file. Every failure leaves the file as it was: a new
// file is removed, an existing one cut back to its old length.
uint32_t append_image(const std::string& file_name, const ScreenImage& image,
                      const config::ColorChart* new_file_palette) {
    if (!platform::file_exists(file_name)) {
        if (!new_file_palette) {
            platform::raise_signal(platform::SignalFileNotFound);
            return 0;
        }
        std::string path = platform::path_for_writing(file_name);
        platform::File f(std::fopen(path.c_str(), "wb"));
        if (!f) {
            platform::raise_signal(platform::SignalVideoFrame);
            return 0;
        }
        uint8_t header[VideoHeaderBytes] = {};
        put_u16(header, VideoFileVersion);
        bool ok = write_exactly(f.get(), header, sizeof header) &&
                  write_exactly(f.get(), new_file_palette->rgb.data(), new_file_palette->rgb.size()) &&
                  write_frame(f.get(), image);
        ok = std::fclose(f.release()) == 0 && ok;
        if (!ok) {
            std::remove(path.c_str());
            platform::raise_signal(platform::SignalVideoFrame);
            return 0;
        }
        return image.size;
    }

    std::string path = platform::find_path(file_name);
    platform::File f(std::fopen(path.c_str(), "r+b"));
    uint8_t header[VideoHeaderBytes];
    if (!f || !read_exactly(f.get(), header, sizeof header) || read_u16(header) != VideoFileVersion ||
        file_length(f.get()) < FirstFrameOffset) {
        platform::raise_signal(platform::SignalVideoFrame);
        return 0;
    }
    long old_length = std::ftell(f.get());  // file_length left the file at its end
    bool ok = old_length >= 0 && write_frame(f.get(), image);
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        // Cut back only after the close, so that no buffered byte of the
        // failed frame can be flushed past the cut.
        if (old_length >= 0) (void)!::truncate(path.c_str(), old_length);
        platform::raise_signal(platform::SignalVideoFrame);
        return 0;
    }
    return image.size;
}

}  // namespace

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

uint32_t append_frame(const std::string& file_name, const config::ColorChart& palette) {
    auto image = capture_image(0, 0, ScreenWidth, ScreenHeight);
    if (!image) return 0;
    return append_image(file_name, *image, &palette);
}

uint32_t append_delta_frame(const uint8_t* reference, const std::string& file_name) {
    if (!platform::file_exists(file_name)) {
        platform::raise_signal(platform::SignalFileNotFound);
        return 0;
    }
    const uint8_t* screen = platform::pc().graphics.data();
    uint32_t total = 0;
    for (int r = 0; r < ScreenHeight; ++r)
        total += uint32_t(encoded_delta_row_size(reference + r * ScreenWidth, screen + r * ScreenWidth)) + 2;
    if (total > MaxImageBytes) {
        platform::raise_signal(platform::SignalVideoFrame);
        return 0;
    }
    ScreenImage image;
    image.width = ScreenWidth;
    image.rows = ScreenHeight;
    image.size = uint16_t(total);
    image.data = allocate_bytes(total);
    if (!image.data) {
        platform::raise_signal(platform::SignalOutOfMemoryLines);
        return 0;
    }
    uint8_t* out = image.data.get();
    for (int r = 0; r < ScreenHeight; ++r) {
        int n = encode_delta_row(reference + r * ScreenWidth, screen + r * ScreenWidth, out + 2);
        put_u16(out, uint32_t(n));
        out += 2 + n;
    }
    return append_image(file_name, image, nullptr);
}

bool read_video_palette(const std::string& file_name, config::ColorChart& palette) {
    VideoReader reader;
    switch (open_video_file(file_name, reader)) {
        case VideoOpen::Opened:
            palette = reader.palette;
            return true;
        case VideoOpen::Missing:
            platform::raise_signal(platform::SignalFileNotFound);
            return false;
        case VideoOpen::WrongVersion:
        case VideoOpen::Damaged:
            return false;
    }
    return false;
}

std::unique_ptr<ScreenImage> load_frame(const std::string& file_name, int frame_number) {
    VideoReader reader;
    VideoOpen opened = open_video_file(file_name, reader);
    if (opened == VideoOpen::Missing) {
        platform::raise_signal(platform::SignalFileNotFound);
        return nullptr;
    }
    if (opened != VideoOpen::Opened || frame_number < 0) {
        platform::raise_signal(platform::SignalVideoFrame);
        return nullptr;
    }
    uint32_t size = 0;
    for (int n = 0; n < frame_number; ++n) {
        if (skip_next_frame(reader, size) != FrameRead::Frame) {
            platform::raise_signal(platform::SignalVideoFrame);
            return nullptr;
        }
    }
    std::unique_ptr<ScreenImage> image;
    switch (read_next_frame(reader, image)) {
        case FrameRead::Frame:
            return image;
        case FrameRead::OutOfMemory:
            platform::raise_signal(platform::SignalOutOfMemory);
            return nullptr;
        case FrameRead::End:
        case FrameRead::Damaged:
            break;
    }
    platform::raise_signal(platform::SignalVideoFrame);
    return nullptr;
}

uint32_t load_frame_block(const std::string& file_name, uint32_t start_offset, FrameBlock& block) {
    for (int i = 0; i < block.count; ++i) block.frames[size_t(i)].reset();
    block.count = 0;
    block.total = 0;
    VideoReader reader;
    VideoOpen opened = open_video_file(file_name, reader);
    if (opened != VideoOpen::Opened) {
        platform::raise_signal(opened == VideoOpen::Missing ? platform::SignalFileNotFound
                                                            : platform::SignalVideoFrame);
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
                platform::raise_signal(platform::SignalVideoFrame);
                return 0;
            case FrameRead::OutOfMemory:
                // What was loaded plays; the next block starts at the frame
                // that did not fit. Without a single frame there is nothing
                // to play, and that is reported.
                if (block.count == 0) platform::raise_signal(platform::SignalOutOfMemory);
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
            return 0;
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

}  // namespace video

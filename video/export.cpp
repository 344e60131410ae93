#include "video/export.h"

#include <gif_lib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/pc.h"
#include "platform/png_file.h"
#include "platform/host_files.h"
#include "video/movie_module.h"
#include "video/video_file.h"

namespace video {

namespace {

// The video being exported: its reader, stood at the first frame, its
// frame count and its palette in 8 bits, and the shape of the pictures.
struct ExportSource {
    VideoReader reader;
    int frame_count = 0;
    int frames_skipped = 0;
    int damaged_frame = -1;  // the first frame left out, when any
    uint8_t palette_rgb8[768]{};
    int scale = 1;
    Aspect aspect = Aspect::Square;
    int width = 0, height = 0;
    std::vector<int> source_row;  // of every exported row
    std::vector<uint8_t> scaled;
    // Loaded for a movie or a smooth enlargement, before either is made.
    std::unique_ptr<MovieModule> module;
    // Set when the pictures are scaled smoothly, with their pixels.
    std::unique_ptr<SmoothScaler> smooth;
    std::vector<uint32_t> smooth_pixels;
};

ExportResult failure(ExportStatus status, std::string message) {
    ExportResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

// Loads the movie module into source unless it is there; false with the
// failure in result.
bool load_module(ExportSource& source, ExportResult& result) {
    if (source.module) return true;
    std::string error;
    source.module = MovieModule::load(error);
    if (!source.module)
        result = failure(ExportStatus::WriteFailed, "movies and smooth enlargements need the movie module: " + error);
    return source.module != nullptr;
}

// The frames from the damaged one to the end, walked by their headers; one
// cut short at the end counts as one more.
int count_tail(VideoReader& reader) {
    if (std::fseek(reader.file.get(), long(FirstFrameOffset + reader.offset), SEEK_SET) != 0) return 1;
    int frames = 0;
    uint32_t size = 0;
    for (;;) {
        FrameRead read = skip_next_frame(reader, size);
        if (read == FrameRead::End) return frames;
        ++frames;
        if (read != FrameRead::Frame) return frames;
    }
}

// Opens the video and reads every frame once, so that its damaged tail (a
// compile killed while writing) is found before anything is written: the
// export takes the intact frames before it. A video damaged at its first
// frame is refused.
ExportResult open_source(const std::string& video_path, const ExportOptions& options, ExportSource& source) {
    switch (open_video_file(video_path, source.reader)) {
        case VideoOpen::Missing:
            return failure(ExportStatus::Unreadable, "cannot read " + video_path);
        case VideoOpen::WrongVersion:
            return failure(ExportStatus::Damaged, video_path + " is not a version 2 video file (version " +
                                                      std::to_string(source.reader.version) + ")");
        case VideoOpen::Damaged:
            return failure(ExportStatus::Damaged, video_path + " is damaged: the header is cut short");
        case VideoOpen::Opened:
            break;
    }
    std::unique_ptr<ScreenImage> image;
    for (;;) {
        FrameRead read = read_next_frame(source.reader, image);
        if (read == FrameRead::End) break;
        if (read == FrameRead::Damaged) {
            if (source.frame_count == 0)
                return failure(ExportStatus::Damaged,
                               video_path + " is damaged at frame " + std::to_string(source.frame_count));
            source.damaged_frame = source.frame_count;
            source.frames_skipped = count_tail(source.reader);
            break;
        }
        if (read == FrameRead::OutOfMemory) return failure(ExportStatus::WriteFailed, "out of memory");
        ++source.frame_count;
    }
    source.reader.offset = 0;
    if (std::fseek(source.reader.file.get(), long(FirstFrameOffset), SEEK_SET) != 0)
        return failure(ExportStatus::Unreadable, "cannot read " + video_path);
    for (int i = 0; i < 768; ++i) source.palette_rgb8[i] = platform::rgb6_to_8(source.reader.palette.rgb[size_t(i)]);
    source.scale = options.scale;
    source.aspect = options.aspect;
    source.width = export_width(options.scale);
    source.height = export_height(options.scale, options.aspect);
    source.source_row.resize(size_t(source.height));
    for (int row = 0; row < source.height; ++row)
        source.source_row[size_t(row)] = export_source_row(row, options.scale, options.aspect);
    if (options.filter == Filter::Smooth && (source.width != ScreenWidth || source.height != ScreenHeight)) {
        ExportResult result;
        if (!load_module(source, result)) return result;
        source.smooth = std::make_unique<SmoothScaler>(*source.module);
        if (!source.smooth->open(ScreenWidth, ScreenHeight, source.width, source.height))
            return failure(ExportStatus::WriteFailed, "cannot scale the pictures smoothly");
        source.smooth_pixels.resize(size_t(source.width) * size_t(source.height));
    }
    platform::pc().graphics.fill(0);  // a player starts on a cleared screen
    return {};
}

// Draws the next frame over the screen.
bool draw_next_frame(ExportSource& source) {
    std::unique_ptr<ScreenImage> image;
    return read_next_frame(source.reader, image) == FrameRead::Frame && draw_image(*image);
}

// The screen in the shape of the export (the screen itself at scale 1,
// square pixels): every pixel widened to scale columns, and each exported
// row a copy of its source row.
const uint8_t* scaled_screen(ExportSource& source) {
    const uint8_t* screen = platform::pc().graphics.data();
    const int scale = source.scale;
    if (scale == 1 && source.aspect == Aspect::Square) return screen;
    const size_t width = size_t(source.width);
    source.scaled.resize(width * size_t(source.height));
    uint8_t* out = source.scaled.data();
    for (int row = 0; row < source.height; ++row, out += width) {
        const int y = source.source_row[size_t(row)];
        if (row > 0 && source.source_row[size_t(row) - 1] == y) {
            std::memcpy(out, out - width, width);
            continue;
        }
        uint8_t* pixel = out;
        for (int x = 0; x < ScreenWidth; ++x, pixel += scale)
            std::memset(pixel, screen[y * ScreenWidth + x], size_t(scale));
    }
    return source.scaled.data();
}

// The export's word on a damaged tail left out, when there was one.
void count_skipped(const ExportSource& source, const std::string& video_path, ExportResult& result) {
    result.frames_skipped = source.frames_skipped;
    if (source.frames_skipped > 0)
        result.message = video_path + " is damaged at frame " + std::to_string(source.damaged_frame) + "; " +
                         std::to_string(source.frames_skipped) +
                         (source.frames_skipped == 1 ? " frame was" : " frames were") + " skipped";
}

// Writes a file through a platform::NewFile, which replaces the target only
// when complete; a failed write leaves no trace and the old file as it was.
template <typename Writer>
bool write_replacing(const std::string& target_name, Writer&& write) {
    platform::NewFile file(target_name);
    return file.is_open() && write(file) && file.place(platform::Durability::System) == platform::Placed::Done;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

struct ColorMapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Loops forever: the NETSCAPE2.0 application extension with count 0.
bool put_loop_extension(GifFileType* gif) {
    static const unsigned char loop[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs from previous;
// a frame that changes nothing still needs one pixel to carry its delay.
Rect changed_rect(const uint8_t* screen, const uint8_t* previous) {
    int top = -1, bottom = -1, left = ScreenWidth, right = -1;
    for (int y = 0; y < ScreenHeight; ++y) {
        const uint8_t* a = screen + y * ScreenWidth;
        const uint8_t* b = previous + y * ScreenWidth;
        if (std::memcmp(a, b, ScreenWidth) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int l = 0, r = ScreenWidth - 1;
        while (a[l] == b[l]) ++l;
        while (a[r] == b[r]) --r;
        if (l < left) left = l;
        if (r > right) right = r;
    }
    if (top < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

bool write_gif(platform::NewFile& file, ExportSource& source, const ExportOptions& options) {
    const int scale = options.scale;
    int error = 0;
    // giflib closes the descriptor it writes to: it gets a duplicate, and
    // the file stays the NewFile's to place.
    int fd = ::dup(file.descriptor());
    if (fd < 0) return false;
    GifFile gif(EGifOpenFileHandle(fd, &error));  // the handle owns fd from here
    if (!gif) {
        ::close(fd);
        return false;
    }
    EGifSetGifVersion(gif.get(), true);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {source.palette_rgb8[i * 3], source.palette_rgb8[i * 3 + 1], source.palette_rgb8[i * 3 + 2]};
    std::unique_ptr<ColorMapObject, ColorMapFree> map(GifMakeMapObject(256, colours));
    if (!map) return false;
    const int width = source.width;
    if (EGifPutScreenDesc(gif.get(), width, source.height, 8, 0, map.get()) != GIF_OK) return false;
    if (!put_loop_extension(gif.get())) return false;

    std::vector<uint8_t> previous(static_cast<size_t>(ScreenBytes));
    for (int frame = 0; frame < source.frame_count; ++frame) {
        if (!draw_next_frame(source)) return false;
        const uint8_t* screen = platform::pc().graphics.data();
        Rect rect = frame == 0 ? Rect{0, 0, ScreenWidth, ScreenHeight} : changed_rect(screen, previous.data());
        std::memcpy(previous.data(), screen, size_t(ScreenBytes));

        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;  // later frames draw over this one, as the player does
        control.UserInputFlag = false;
        control.DelayTime = gif_delay_cs(frame, options.frames_per_second);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return false;

        const uint8_t* pixels = scaled_screen(source);
        // The exported rows that show the frame rows of the rectangle.
        int top = 0, end = 0;
        while (top < source.height && source.source_row[size_t(top)] < rect.top) ++top;
        end = top;
        while (end < source.height && source.source_row[size_t(end)] < rect.top + rect.height) ++end;
        if (EGifPutImageDesc(gif.get(), rect.left * scale, top, rect.width * scale, end - top, false, nullptr) !=
            GIF_OK)
            return false;
        for (int y = top; y < end; ++y) {
            auto* line = const_cast<GifPixelType*>(pixels + size_t(y) * size_t(width) + size_t(rect.left * scale));
            if (EGifPutLine(gif.get(), line, rect.width * scale) != GIF_OK) return false;
        }
        if (options.progress) options.progress(frame + 1, source.frame_count);
    }
    GifFileType* handle = gif.release();
    return EGifCloseFile(handle, &error) == GIF_OK;
}

// The screen smoothly scaled to the shape of the export.
const uint32_t* smooth_screen(ExportSource& source) {
    source.smooth->scale(platform::pc().graphics.data(), source.palette_rgb8, source.smooth_pixels.data());
    return source.smooth_pixels.data();
}

// The picture replaces the target only when whole (platform/png_file.h).
bool write_screen_png(const std::string& target, ExportSource& source) {
    if (source.smooth)
        return platform::write_png_rgb(target, source.width, source.height, smooth_screen(source));
    return platform::write_png_indexed(target, source.width, source.height, scaled_screen(source),
                                       source.palette_rgb8);
}

bool write_movie(platform::NewFile& file, MovieFormat format, ExportSource& source, const ExportOptions& options,
                 std::string& error) {
    MovieEncoder encoder(*source.module);
    const int rate = options.frames_per_second > 0 ? options.frames_per_second : MovieFastestFps;
    // The exported sizes are always even (320 or 640 ... columns, 200 or 240
    // rows a scale step), as a compatible movie's halved colour planes want.
    bool written = encoder.open(file.descriptor(), format, source.width, source.height, rate, options.movie_encoding);
    for (int frame = 0; written && frame < source.frame_count; ++frame) {
        if (!draw_next_frame(source)) {
            error = "the video changed while it was exported";
            return false;
        }
        written = source.smooth ? encoder.add_picture_rgb(smooth_screen(source))
                                : encoder.add_picture(scaled_screen(source), source.palette_rgb8);
        if (written && options.progress) options.progress(frame + 1, source.frame_count);
    }
    written = written && encoder.finish();
    if (!written) error = encoder.error();
    return written;
}

}  // namespace

int export_width(int scale) { return ScreenWidth * scale; }

int export_height(int scale, Aspect aspect) {
    return aspect == Aspect::Square ? ScreenHeight * scale : ScreenHeight * scale * 6 / 5;
}

int export_source_row(int row, int scale, Aspect aspect) {
    // The centre of exported row `row`, (row + 1/2) of height rows, falls in
    // frame row (2 row + 1) * 200 / (2 height), counted in whole numbers.
    const int height = export_height(scale, aspect);
    return (2 * row + 1) * ScreenHeight / (2 * height);
}

int gif_delay_cs(int index, int frames_per_second) {
    if (frames_per_second <= 0) return FastestGifDelayCs;
    auto at = [&](int n) { return int(std::lround(double(n) * 100.0 / frames_per_second)); };
    int delay = at(index + 1) - at(index);
    return delay < 1 ? 1 : delay;
}

ExportResult export_gif(const std::string& video_path, const std::string& out_path, const ExportOptions& options) {
    ExportSource source;
    ExportOptions nearest = options;  // the palette is the colour table: nothing can blend
    nearest.filter = Filter::Nearest;
    ExportResult result = open_source(video_path, nearest, source);
    if (result.status != ExportStatus::Ok) return result;
    if (source.frame_count == 0) return failure(ExportStatus::NoSuchFrame, video_path + " has no frames");
    if (!write_replacing(out_path, [&](platform::NewFile& file) { return write_gif(file, source, options); }))
        return failure(ExportStatus::WriteFailed, "cannot write " + out_path);
    result.frames_written = source.frame_count;
    count_skipped(source, video_path, result);
    return result;
}

ExportResult export_png_frame(const std::string& video_path, const std::string& out_path,
                              const ExportOptions& options) {
    ExportSource source;
    ExportResult result = open_source(video_path, options, source);
    if (result.status != ExportStatus::Ok) return result;
    if (options.frame >= source.frame_count && options.frame < source.frame_count + source.frames_skipped)
        return failure(ExportStatus::Damaged, video_path + " is damaged at frame " +
                                                  std::to_string(source.damaged_frame) + ": frame " +
                                                  std::to_string(options.frame) + " is not intact");
    if (options.frame < 0 || options.frame >= source.frame_count)
        return failure(ExportStatus::NoSuchFrame, "there is no frame " + std::to_string(options.frame) + " in " +
                                                      video_path + " (" + std::to_string(source.frame_count) +
                                                      " frames)");
    for (int frame = 0; frame <= options.frame; ++frame)
        if (!draw_next_frame(source)) return failure(ExportStatus::Damaged, video_path + " is damaged");
    if (!write_screen_png(out_path, source))
        return failure(ExportStatus::WriteFailed, "cannot write " + out_path);
    if (options.progress) options.progress(1, 1);
    result.frames_written = 1;
    count_skipped(source, video_path, result);
    return result;
}

ExportResult export_png_frames(const std::string& video_path, const std::string& directory,
                               const std::string& name, const ExportOptions& options) {
    ExportSource source;
    ExportResult result = open_source(video_path, options, source);
    if (result.status != ExportStatus::Ok) return result;
    if (source.frame_count == 0) return failure(ExportStatus::NoSuchFrame, video_path + " has no frames");
    std::string prefix = directory;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (int frame = 0; frame < source.frame_count; ++frame) {
        if (!draw_next_frame(source)) return failure(ExportStatus::Damaged, video_path + " is damaged");
        char number[16];
        std::snprintf(number, sizeof number, "_%04d.png", frame);
        std::string target = prefix + name + number;
        if (!write_screen_png(target, source)) {
            result = failure(ExportStatus::WriteFailed, "cannot write " + target);
            result.frames_written = frame;
            return result;
        }
        if (options.progress) options.progress(frame + 1, source.frame_count);
    }
    result.frames_written = source.frame_count;
    count_skipped(source, video_path, result);
    return result;
}

ExportResult export_movie(const std::string& video_path, const std::string& out_path, MovieFormat format,
                          const ExportOptions& options) {
    ExportSource source;
    ExportResult result;
    if (!load_module(source, result)) return result;
    if (!source.module->encoder_available(format))
        return failure(ExportStatus::WriteFailed, std::string("this FFmpeg has no ") + movie_encoder_name(format) +
                                                      " encoder, which a ." +
                                                      (format == MovieFormat::Mp4 ? "mp4" : "webm") +
                                                      " export needs");
    result = open_source(video_path, options, source);
    if (result.status != ExportStatus::Ok) return result;
    if (source.frame_count == 0) return failure(ExportStatus::NoSuchFrame, video_path + " has no frames");
    std::string error;
    if (!write_replacing(out_path, [&](platform::NewFile& file) {
            return write_movie(file, format, source, options, error);
        }))
        return failure(ExportStatus::WriteFailed, "cannot write " + out_path + (error.empty() ? "" : ": " + error));
    result.frames_written = source.frame_count;
    count_skipped(source, video_path, result);
    return result;
}

}  // namespace video

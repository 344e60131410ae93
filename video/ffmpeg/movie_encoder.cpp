#include "video/ffmpeg/movie_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cores.h"

namespace video::ffmpeg {

namespace {

// The movie goes to a descriptor the program made, a temporary of its own
// (platform::NewFile), never to a name FFmpeg would open: its file protocol
// creates and truncates whatever the name leads to, a link too. The output
// and the second pass of +faststart, which reads the file back, are
// contexts over the one descriptor, each keeping its own position.
struct Descriptor {
    int fd = -1;
    int64_t position = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const uint8_t*;
#else
using PacketBytes = uint8_t*;
#endif

int write_descriptor(void* opaque, PacketBytes bytes, int size) {
    auto& d = *static_cast<Descriptor*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t n = ::pwrite(d.fd, bytes + done, size_t(size - done), off_t(d.position));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        done += int(n);
        d.position += n;
    }
    return size;
}

int read_descriptor(void* opaque, uint8_t* bytes, int size) {
    auto& d = *static_cast<Descriptor*>(opaque);
    ssize_t n;
    do n = ::pread(d.fd, bytes, size_t(size), off_t(d.position));
    while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    d.position += n;
    return int(n);
}

int64_t seek_descriptor(void* opaque, int64_t offset, int whence) {
    auto& d = *static_cast<Descriptor*>(opaque);
    struct stat st;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return ::fstat(d.fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
        case SEEK_SET: d.position = offset; break;
        case SEEK_CUR: d.position += offset; break;
        case SEEK_END:
            if (::fstat(d.fd, &st) != 0) return AVERROR(errno);
            d.position = int64_t(st.st_size) + offset;
            break;
        default: return AVERROR(EINVAL);
    }
    return d.position;
}

constexpr int DescriptorBufferBytes = 64 * 1024;

// A context over a descriptor, which it owns (and frees in
// free_descriptor_context); null when out of memory.
AVIOContext* descriptor_context(Descriptor* descriptor, bool writing) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(DescriptorBufferBytes));
    if (!buffer) {
        delete descriptor;
        return nullptr;
    }
    AVIOContext* context = avio_alloc_context(buffer, DescriptorBufferBytes, writing ? 1 : 0, descriptor,
                                              read_descriptor, writing ? write_descriptor : nullptr,
                                              seek_descriptor);
    if (!context) {
        av_free(buffer);
        delete descriptor;
    }
    return context;
}

void free_descriptor_context(AVIOContext* context) {
    if (!context) return;
    delete static_cast<Descriptor*>(context->opaque);
    av_freep(&context->buffer);
    avio_context_free(&context);
}

// The second pass of +faststart opens the movie again, by the name the
// format context holds, to read it back: that name is the descriptor's.
int open_again(AVFormatContext* format, AVIOContext** pb, const char* url, int flags, AVDictionary**) {
    auto* output = format->pb ? static_cast<Descriptor*>(format->pb->opaque) : nullptr;
    if (!output || (flags & AVIO_FLAG_WRITE) || std::strcmp(url, format->url) != 0) return AVERROR(EPERM);
    *pb = descriptor_context(new Descriptor{output->fd, 0}, false);
    return *pb ? 0 : AVERROR(ENOMEM);
}

int close_again(AVFormatContext*, AVIOContext* pb) {
    free_descriptor_context(pb);
    return 0;
}

struct FormatContextFree {
    void operator()(AVFormatContext* format) const {
        free_descriptor_context(format->pb);
        format->pb = nullptr;
        avformat_free_context(format);
    }
};
struct CodecContextFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct DictionaryFree {
    void operator()(AVDictionary* options) const { av_dict_free(&options); }
};

// The libraries' own lines on standard error: only what they say of a
// failure, under the program's name like every message of the command line
// (x264's statistics and notes would fill the terminal).
void log_failure(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    int print_prefix = 1;
    av_log_format_line(context, level, format, args, line, sizeof line, &print_prefix);
    const size_t length = std::strlen(line);
    std::fprintf(stderr, "volibex: %s%s", line, length > 0 && line[length - 1] == '\n' ? "" : "\n");
}

std::string ffmpeg_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE]{};
    av_strerror(code, text, sizeof text);
    return text;
}

// The constant quality of a compatible movie: low enough that flat areas
// come back within a few levels and that the blocks of the codecs stay out
// of sight on sharp palette edges; the files stay small at these sizes.
constexpr const char* CompatibleH264Crf = "6";
constexpr const char* CompatibleVp9Crf = "4";

// The encoder's settings for the format and encoding.
void set_encoder_options(MovieFormat format, MovieEncoding encoding, AVCodecContext& c, AVDictionary** options) {
    if (format == MovieFormat::Mp4) {
        if (encoding == MovieEncoding::Lossless) {
            av_dict_set(options, "qp", "0", 0);
        } else {
            av_dict_set(options, "crf", CompatibleH264Crf, 0);
            av_dict_set(options, "profile", "high", 0);
        }
        av_dict_set(options, "preset", "medium", 0);
        av_dict_set(options, "threads", std::to_string(platform::allowed_cores()).c_str(), 0);
        return;
    }
    if (encoding == MovieEncoding::Lossless) {
        av_dict_set(options, "lossless", "1", 0);
    } else {
        // Constant quality: the rate is left open.
        av_dict_set(options, "crf", CompatibleVp9Crf, 0);
        c.bit_rate = 0;
        c.profile = 0;
    }
    av_dict_set(options, "deadline", "good", 0);
    av_dict_set(options, "cpu-used", "4", 0);  // quick at these sizes, and little bigger
    // libvpx encodes on one thread unless given more: rows in parallel (its
    // own default tiles the picture as finely as the width allows).
    av_dict_set(options, "row-mt", "1", 0);
    av_dict_set(options, "threads", std::to_string(platform::allowed_cores()).c_str(), 0);
}

}  // namespace

struct MovieEncoder::State {
    std::unique_ptr<AVFormatContext, FormatContextFree> format;
    std::unique_ptr<AVCodecContext, CodecContextFree> codec;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<SwsContext, ScalerFree> scaler;      // from indexed pixels
    std::unique_ptr<SwsContext, ScalerFree> rgb_scaler;  // from 0x00RRGGBB, made when first needed
    AVStream* stream = nullptr;  // owned by format
    int width = 0, height = 0;
    AVPixelFormat pixel_format = AV_PIX_FMT_YUV444P;
    int scaler_flags = SWS_POINT;
    int64_t next_pts = 0;
};

bool movie_encoder_available(MovieFormat format) {
    return avcodec_find_encoder_by_name(movie_encoder_name(format)) != nullptr;
}

MovieEncoder::MovieEncoder() = default;
MovieEncoder::~MovieEncoder() = default;

bool MovieEncoder::fail(const std::string& what, int code) {
    error_ = code < 0 ? what + ": " + ffmpeg_error(code) : what;
    state_.reset();
    return false;
}

bool MovieEncoder::open(int fd, MovieFormat format, int width, int height, int frames_per_second,
                        MovieEncoding encoding) {
    // Failures come back as codes and are said by the caller too.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(log_failure);
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.width = width;
    s.height = height;
    if (encoding == MovieEncoding::Compatible) {
        s.pixel_format = AV_PIX_FMT_YUV420P;
        // The colour of each 2 x 2 block is the average of its pixels, not
        // one pixel's: point sampling would leave colours of one pixel of
        // an edge on the blocks beside it. Only the colour planes are scaled;
        // the brightness keeps every pixel's own value.
        s.scaler_flags = SWS_AREA | SWS_ACCURATE_RND;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(movie_encoder_name(format));
    if (!codec)
        return fail(std::string("this FFmpeg has no ") + movie_encoder_name(format) + " encoder, which " +
                        (format == MovieFormat::Mp4 ? "MP4" : "WebM") + " export needs",
                    0);
    // The container is named: there is no file name to guess it from.
    AVFormatContext* raw_format = nullptr;
    const std::string url = "volibex-movie-fd:" + std::to_string(fd);
    int code = avformat_alloc_output_context2(&raw_format, nullptr, format == MovieFormat::Mp4 ? "mp4" : "webm",
                                              url.c_str());
    if (code < 0 || !raw_format) return fail("cannot start the movie", code);
    s.format.reset(raw_format);

    s.codec.reset(avcodec_alloc_context3(codec));
    if (!s.codec) return fail("out of memory", 0);
    AVCodecContext& c = *s.codec;
    c.width = width;
    c.height = height;
    c.time_base = AVRational{1, frames_per_second};
    c.framerate = AVRational{frames_per_second, 1};
    c.pix_fmt = s.pixel_format;
    // swscale's default matrix is BT.601 in limited range; the stream says
    // so, so that players convert back the same way.
    c.colorspace = AVCOL_SPC_SMPTE170M;
    c.color_range = AVCOL_RANGE_MPEG;
    c.color_primaries = AVCOL_PRI_SMPTE170M;
    c.color_trc = AVCOL_TRC_SMPTE170M;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* raw_options = nullptr;
    set_encoder_options(format, encoding, c, &raw_options);
    code = avcodec_open2(&c, codec, &raw_options);
    std::unique_ptr<AVDictionary, DictionaryFree> options(raw_options);
    if (code < 0) return fail(std::string("cannot open the ") + movie_encoder_name(format) + " encoder", code);

    s.stream = avformat_new_stream(s.format.get(), nullptr);
    if (!s.stream) return fail("out of memory", 0);
    s.stream->time_base = c.time_base;
    s.stream->avg_frame_rate = c.framerate;
    code = avcodec_parameters_from_context(s.stream->codecpar, &c);
    if (code < 0) return fail("cannot start the movie", code);

    s.format->pb = descriptor_context(new Descriptor{fd, 0}, true);
    if (!s.format->pb) return fail("out of memory", 0);
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->io_open = open_again;
    s.format->io_close2 = close_again;
    // A compatible MP4 is rewritten at the end with its index in front
    // (+faststart), so that a player can start before the file is all there.
    AVDictionary* raw_header_options = nullptr;
    if (format == MovieFormat::Mp4 && encoding == MovieEncoding::Compatible)
        av_dict_set(&raw_header_options, "movflags", "+faststart", 0);
    code = avformat_write_header(s.format.get(), &raw_header_options);
    std::unique_ptr<AVDictionary, DictionaryFree> header_options(raw_header_options);
    if (code < 0) return fail("the movie's header cannot be written", code);

    s.frame.reset(av_frame_alloc());
    s.packet.reset(av_packet_alloc());
    if (!s.frame || !s.packet) return fail("out of memory", 0);
    s.frame->format = c.pix_fmt;
    s.frame->width = width;
    s.frame->height = height;
    code = av_frame_get_buffer(s.frame.get(), 0);
    if (code < 0) return fail("out of memory", code);
    // The same size: a pure colour conversion, whose colour planes are
    // halved each way in a compatible movie.
    s.scaler.reset(sws_getContext(width, height, AV_PIX_FMT_PAL8, width, height, s.pixel_format, s.scaler_flags,
                                  nullptr, nullptr, nullptr));
    if (!s.scaler) return fail("cannot convert the pictures", 0);
    return true;
}

bool MovieEncoder::write_packets() {
    State& s = *state_;
    for (;;) {
        int code = avcodec_receive_packet(s.codec.get(), s.packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) return fail("cannot encode the movie", code);
        av_packet_rescale_ts(s.packet.get(), s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        code = av_interleaved_write_frame(s.format.get(), s.packet.get());
        if (code < 0) return fail("cannot write the movie", code);
    }
}

bool MovieEncoder::add_picture(const uint8_t* pixels, const uint8_t* palette_rgb8) {
    if (!state_) return false;
    State& s = *state_;
    // PAL8 for swscale: the palette as native-endian 0xAARRGGBB words.
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | uint32_t(palette_rgb8[i * 3]) << 16 | uint32_t(palette_rgb8[i * 3 + 1]) << 8 |
                     uint32_t(palette_rgb8[i * 3 + 2]);
    const uint8_t* source[4] = {pixels, reinterpret_cast<const uint8_t*>(palette), nullptr, nullptr};
    const int source_stride[4] = {s.width, 0, 0, 0};
    return encode(s.scaler.get(), source, source_stride);
}

bool MovieEncoder::add_picture_rgb(const uint32_t* pixels) {
    if (!state_) return false;
    State& s = *state_;
    if (!s.rgb_scaler) {
        // 0RGB32 is the native-endian word 0x00RRGGBB; as for indexed
        // pictures, only the colours are converted.
        s.rgb_scaler.reset(sws_getContext(s.width, s.height, AV_PIX_FMT_0RGB32, s.width, s.height,
                                          s.pixel_format, s.scaler_flags, nullptr, nullptr, nullptr));
        if (!s.rgb_scaler) return fail("cannot convert the pictures", 0);
    }
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(pixels), nullptr, nullptr, nullptr};
    const int source_stride[4] = {s.width * int(sizeof(uint32_t)), 0, 0, 0};
    return encode(s.rgb_scaler.get(), source, source_stride);
}

// Converts one picture into the frame and sends it to the encoder.
bool MovieEncoder::encode(SwsContext* scaler, const uint8_t* const source[4], const int source_stride[4]) {
    State& s = *state_;
    int code = av_frame_make_writable(s.frame.get());
    if (code < 0) return fail("out of memory", code);
    sws_scale(scaler, source, source_stride, 0, s.height, s.frame->data, s.frame->linesize);
    s.frame->pts = s.next_pts++;
    code = avcodec_send_frame(s.codec.get(), s.frame.get());
    if (code < 0) return fail("cannot encode the movie", code);
    return write_packets();
}

bool MovieEncoder::finish() {
    if (!state_) return false;
    State& s = *state_;
    int code = avcodec_send_frame(s.codec.get(), nullptr);
    if (code < 0) return fail("cannot encode the movie", code);
    if (!write_packets()) return false;
    code = av_write_trailer(s.format.get());
    if (code < 0) return fail("cannot write the movie", code);
    avio_flush(s.format->pb);
    code = s.format->pb->error;
    if (code < 0) return fail("cannot write the movie", code);
    state_.reset();
    return true;
}

}  // namespace video::ffmpeg

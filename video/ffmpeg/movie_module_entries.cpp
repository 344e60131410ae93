// The movie module's table of entry points (video/movie_module_entries.h)
// over the encoder and the scaler of this folder. Nothing may throw across
// the table: every entry turns a failure, out of memory too, into its
// return value.
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "video/ffmpeg/movie_encoder.h"
#include "video/ffmpeg/smooth_scaler.h"
#include "video/movie_module_entries.h"

struct VolibexMovieEncoder {
    video::ffmpeg::MovieEncoder encoder;
    std::string error;  // what encoder_error hands out
};

struct VolibexSmoothScaler {
    video::ffmpeg::SmoothScaler scaler;
};

namespace {

using video::MovieEncoding;
using video::MovieFormat;

int encoder_available(int32_t format) { return video::ffmpeg::movie_encoder_available(MovieFormat(format)) ? 1 : 0; }

// The handles are owned by the program between create and destroy.
VolibexMovieEncoder* encoder_create() {
    try {
        return std::make_unique<VolibexMovieEncoder>().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void encoder_destroy(VolibexMovieEncoder* encoder) { std::unique_ptr<VolibexMovieEncoder> owned(encoder); }

// Runs one step of the encoder and keeps its error for encoder_error.
template <typename Step>
int encoder_step(VolibexMovieEncoder* encoder, Step&& step) {
    try {
        if (step(encoder->encoder)) return 1;
        encoder->error = encoder->encoder.error();
    } catch (const std::bad_alloc&) {
        encoder->error = "out of memory";
    } catch (const std::exception& failure) {
        encoder->error = failure.what();
    }
    return 0;
}

int encoder_open(VolibexMovieEncoder* encoder, int32_t fd, int32_t format, int32_t width, int32_t height,
                 int32_t frames_per_second, int32_t encoding) {
    return encoder_step(encoder, [&](video::ffmpeg::MovieEncoder& e) {
        return e.open(fd, MovieFormat(format), width, height, frames_per_second, MovieEncoding(encoding));
    });
}

int encoder_add_picture(VolibexMovieEncoder* encoder, const uint8_t* pixels, const uint8_t* palette_rgb8) {
    return encoder_step(encoder, [&](video::ffmpeg::MovieEncoder& e) { return e.add_picture(pixels, palette_rgb8); });
}

int encoder_add_picture_rgb(VolibexMovieEncoder* encoder, const uint32_t* pixels) {
    return encoder_step(encoder, [&](video::ffmpeg::MovieEncoder& e) { return e.add_picture_rgb(pixels); });
}

int encoder_finish(VolibexMovieEncoder* encoder) {
    return encoder_step(encoder, [](video::ffmpeg::MovieEncoder& e) { return e.finish(); });
}

const char* encoder_error(const VolibexMovieEncoder* encoder) { return encoder->error.c_str(); }

VolibexSmoothScaler* scaler_create(int32_t width, int32_t height, int32_t out_width, int32_t out_height) {
    try {
        auto scaler = std::make_unique<VolibexSmoothScaler>();
        return scaler->scaler.open(width, height, out_width, out_height) ? scaler.release() : nullptr;
    } catch (const std::exception&) {
        return nullptr;  // out of memory
    }
}

void scaler_destroy(VolibexSmoothScaler* scaler) { std::unique_ptr<VolibexSmoothScaler> owned(scaler); }

void scaler_scale(VolibexSmoothScaler* scaler, const uint8_t* pixels, const uint8_t* palette_rgb8, uint32_t* out) {
    scaler->scaler.scale(pixels, palette_rgb8, out);
}

constexpr VolibexMovieModule Entries = {
    video::MovieModuleVersion,
    sizeof(VolibexMovieModule),
    encoder_available,
    encoder_create,
    encoder_destroy,
    encoder_open,
    encoder_add_picture,
    encoder_add_picture_rgb,
    encoder_finish,
    encoder_error,
    scaler_create,
    scaler_destroy,
    scaler_scale,
};

}  // namespace

// The module's one exported symbol; the build hides every other.
extern "C" __attribute__((visibility("default"))) const VolibexMovieModule* volibex_movie_module() { return &Entries; }

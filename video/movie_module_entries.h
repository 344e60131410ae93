#pragma once
// The entry points of the movie module: the shared module that holds all of
// the program's use of FFmpeg (video/ffmpeg/), which the program loads only
// when a movie is exported or a picture enlarged smoothly
// (video/movie_module.h). Linked into the program, FFmpeg's libraries and the
// hundred more they need made every command start about 50 ms later, most of
// it the loader's relocations.
//
// The module exports one function, named by MovieModuleEntryName, which
// returns the table below. The table holds plain C: numbers, byte pointers
// and handles the module alone looks into, so the two sides share no C++
// type and no exception crosses between them. Its first field is the
// version: the program reads that before anything else and refuses a module
// of another, which a foreign build may have left beside it.
#include <cstdint>

namespace video {

enum class MovieFormat : uint8_t { Mp4, WebM };

// Lossless: 4:4:4, lossless (H.264 High 4:4:4 Predictive, VP9 profile 1).
// Compatible: what every player plays, at a quality close to lossless:
// H.264 High profile or VP9 profile 0, in 4:2:0 (the colour at half the
// resolution each way, averaged over each 2 x 2 block of pixels), and an MP4
// with its index before the pictures, so that it plays while it downloads.
enum class MovieEncoding : uint8_t { Lossless, Compatible };

// The encoder a format needs ("libx264", "libvpx-vp9"); the FFmpeg build
// must have it.
inline const char* movie_encoder_name(MovieFormat format) {
    return format == MovieFormat::Mp4 ? "libx264" : "libvpx-vp9";
}

// Raised with every change to the table or to what one of its entries does.
inline constexpr uint32_t MovieModuleVersion = 2;
// The one symbol the module exports, of type VolibexMovieModuleEntry.
inline constexpr const char* MovieModuleEntryName = "volibex_movie_module";

}  // namespace video

extern "C" {

struct VolibexMovieEncoder;  // a movie being written
struct VolibexSmoothScaler;  // smooth enlargement from one size to another

// Entries that return int give 1 for success and 0 for failure. Formats and
// encodings are the values of video::MovieFormat and video::MovieEncoding.
struct VolibexMovieModule {
    uint32_t version;     // MovieModuleVersion of the module's build
    uint32_t size_bytes;  // sizeof(VolibexMovieModule) of the module's build

    // 1 when FFmpeg has the encoder the format needs (movie_encoder_name).
    int (*encoder_available)(int32_t format);
    // An encoder that holds no movie yet; null when out of memory.
    VolibexMovieEncoder* (*encoder_create)();
    void (*encoder_destroy)(VolibexMovieEncoder* encoder);
    // Writes a movie of width x height pictures (even numbers) at the given
    // rate to fd, an empty file open for writing that the program made and
    // still owns (the module reads it back, and never closes it); 0 when the
    // encoder is missing or the movie cannot be started.
    int (*encoder_open)(VolibexMovieEncoder* encoder, int32_t fd, int32_t format, int32_t width, int32_t height,
                        int32_t frames_per_second, int32_t encoding);
    // The next picture: width x height indices into palette_rgb8 (256
    // colours, 3 bytes each).
    int (*encoder_add_picture)(VolibexMovieEncoder* encoder, const uint8_t* pixels, const uint8_t* palette_rgb8);
    // The next picture: width x height values 0x00RRGGBB.
    int (*encoder_add_picture_rgb)(VolibexMovieEncoder* encoder, const uint32_t* pixels);
    // Flushes the encoder and writes the file's index; the movie is whole
    // only after this gave 1.
    int (*encoder_finish)(VolibexMovieEncoder* encoder);
    // What the last failure was, for the user; valid until the next call
    // with the encoder.
    const char* (*encoder_error)(const VolibexMovieEncoder* encoder);

    // A scaler of width x height indexed pictures to out_width x out_height
    // true-colour ones; null when swscale refuses the sizes.
    VolibexSmoothScaler* (*scaler_create)(int32_t width, int32_t height, int32_t out_width, int32_t out_height);
    void (*scaler_destroy)(VolibexSmoothScaler* scaler);
    // pixels: width x height indices into palette_rgb8; out: out_width x
    // out_height values 0x00RRGGBB.
    void (*scaler_scale)(VolibexSmoothScaler* scaler, const uint8_t* pixels, const uint8_t* palette_rgb8,
                         uint32_t* out);
};

using VolibexMovieModuleEntry = const VolibexMovieModule*();

}  // extern "C"

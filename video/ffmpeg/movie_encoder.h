#pragma once
// Movies through FFmpeg's libraries, in the movie module (the program reaches
// them through video/movie_module.h): H.264 in MP4 and VP9 in WebM, written
// a picture at a time from 8-bit indexed pixels and their palette. By
// default both are encoded losslessly in full-resolution YUV 4:4:4, so the
// only difference from the pictures is the rounding of the RGB to YUV
// conversion (at most a few levels a channel) — palette art smears badly
// under 4:2:0 subsampling. Many hardware and browser players refuse 4:4:4
// and lossless streams, though, so a movie may be encoded for them instead
// (MovieEncoding::Compatible).
#include <cstdint>
#include <memory>
#include <string>

#include "video/movie_module_entries.h"

struct SwsContext;

namespace video::ffmpeg {

// Whether this FFmpeg has the encoder the format needs (movie_encoder_name).
bool movie_encoder_available(MovieFormat format);

class MovieEncoder {
public:
    MovieEncoder();
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // Creates path as a movie of width x height pictures (even numbers) at
    // the given rate. False with error() set when the encoder is missing or
    // the file cannot be made.
    bool open(const std::string& path, MovieFormat format, int width, int height, int frames_per_second,
              MovieEncoding encoding = MovieEncoding::Lossless);
    // Encodes the next picture: width x height indices into palette_rgb8
    // (256 colours, 3 bytes each).
    bool add_picture(const uint8_t* pixels, const uint8_t* palette_rgb8);
    // Encodes the next picture: width x height values 0x00RRGGBB (a smoothly
    // scaled one, whose colours are no palette's).
    bool add_picture_rgb(const uint32_t* pixels);
    // Flushes the encoder and writes the file's index; the movie is whole
    // only after this returned true.
    bool finish();

    const std::string& error() const { return error_; }

private:
    struct State;
    bool fail(const std::string& what, int code);
    bool write_packets();
    bool encode(SwsContext* scaler, const uint8_t* const source[4], const int source_stride[4]);
    std::unique_ptr<State> state_;
    std::string error_;
};

}  // namespace video::ffmpeg

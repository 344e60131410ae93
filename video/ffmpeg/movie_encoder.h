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

// The movie encoder the module's table hands out: video::MovieEncoder
// (video/movie_module.h), the program's side of the same calls, says what
// each does.
class MovieEncoder {
public:
    MovieEncoder();
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    bool open(int fd, MovieFormat format, int width, int height, int frames_per_second, MovieEncoding encoding);
    bool add_picture(const uint8_t* pixels, const uint8_t* palette_rgb8);
    bool add_picture_rgb(const uint32_t* pixels);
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

#pragma once
// The program's side of the movie module (video/movie_module_entries.h):
// finding and loading it, and the movie encoder and smooth scaler it
// offers. Only a movie export and a smooth enlargement load it; every other
// command runs without FFmpeg in the process.
#include <cstdint>
#include <memory>
#include <string>

#include "video/movie_module_entries.h"

namespace platform {
class SharedModule;
}

namespace video {

class MovieModule {
public:
    // Loads the module from the program's own directory (the build tree) or
    // from the installed library directory beside the program's (bin/ ->
    // lib/volibex/). Null with error set, naming the module and saying why,
    // when it is in neither, cannot be loaded or is of another version.
    static std::unique_ptr<MovieModule> load(std::string& error);

    MovieModule(std::unique_ptr<platform::SharedModule> module, const VolibexMovieModule& entries);
    ~MovieModule();
    MovieModule(const MovieModule&) = delete;
    MovieModule& operator=(const MovieModule&) = delete;

    // Whether FFmpeg has the encoder the format needs (movie_encoder_name).
    bool encoder_available(MovieFormat format) const;
    const VolibexMovieModule& entries() const { return entries_; }

private:
    std::unique_ptr<platform::SharedModule> module_;
    const VolibexMovieModule& entries_;
};

// H.264 in MP4 and VP9 in WebM, written a picture at a time (the module's
// video/ffmpeg/movie_encoder.h says how). The module outlives the encoder.
class MovieEncoder {
public:
    explicit MovieEncoder(const MovieModule& module);
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // Writes a movie of width x height pictures (even numbers) at the given
    // rate to fd, an empty file open for writing (a platform::NewFile's),
    // which stays the caller's to close. False with error() set when the
    // encoder is missing or the movie cannot be started.
    bool open(int fd, MovieFormat format, int width, int height, int frames_per_second,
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
    bool step(int result);
    const VolibexMovieModule& entries_;
    VolibexMovieEncoder* encoder_;  // owned, released through entries_
    std::string error_;
};

// Smooth (bilinear) enlargement of indexed pictures into true colour (the
// module's video/ffmpeg/smooth_scaler.h says how). The module outlives the
// scaler.
class SmoothScaler {
public:
    explicit SmoothScaler(const MovieModule& module) : entries_(module.entries()) {}
    ~SmoothScaler();
    SmoothScaler(const SmoothScaler&) = delete;
    SmoothScaler& operator=(const SmoothScaler&) = delete;

    // Prepares width x height pictures to become out_width x out_height;
    // false when swscale refuses the sizes.
    bool open(int width, int height, int out_width, int out_height);
    // pixels: width x height indices into palette_rgb8 (256 colours, 3 bytes
    // each); out: out_width x out_height values 0x00RRGGBB.
    void scale(const uint8_t* pixels, const uint8_t* palette_rgb8, uint32_t* out);

private:
    const VolibexMovieModule& entries_;
    VolibexSmoothScaler* scaler_ = nullptr;  // owned, released through entries_
};

}  // namespace video

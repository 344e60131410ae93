#pragma once
// Exporting video files as pictures other programs show: an animated GIF
// of every frame, one frame as an indexed PNG, every frame as numbered
// PNGs, or a movie (MP4, WebM: video/movie_module.h). Frames are drawn over one another into the graphics screen as a
// player draws them, so a delta frame exports as the whole picture; the
// video's palette becomes the colour table unchanged (6-bit values widened
// to 8 bits), so nothing is re-quantised. Every export takes the intact
// frames of a video whose tail is damaged (a frame cut short or unreadable,
// and what follows it: a compile killed while writing), counts the frames
// left out in frames_skipped with a sentence in message, and refuses a
// video damaged at its first frame. The files are written through
// platform::NewFile: an export that fails leaves the old file as it was.
#include <cstdint>
#include <functional>
#include <string>

#include "video/movie_module_entries.h"

namespace video {

enum class ExportStatus : uint8_t {
    Ok,
    Unreadable,   // the video file is missing or cannot be opened
    Damaged,      // not a version 2 video file, or a frame is damaged
    NoSuchFrame,  // the frame asked for (or any frame at all) is not there
    WriteFailed,  // the output could not be written; nothing is left of it
};

struct ExportResult {
    ExportStatus status = ExportStatus::Ok;
    std::string message;  // what went wrong, for the user; with Ok, what was skipped
    int frames_written = 0;
    int frames_skipped = 0;  // the damaged tail, left out
};

// The shape of an exported pixel. The frames were made for a 4:3 screen,
// where each of the 200 rows is 1.2 times taller than a pixel is wide;
// Square exports pixel for pixel.
enum class Aspect : uint8_t { Square, FourThree };

// How an enlarged picture is filled. Nearest repeats frame pixels, and the
// picture keeps the video's palette. Smooth blends neighbouring pixels
// (video/movie_module.h), so the picture is true colour: a PNG in RGB, a
// movie from RGB. A GIF, whose colour table is the palette, and a picture
// that is not enlarged (scale 1, Square) are always Nearest.
enum class Filter : uint8_t { Nearest, Smooth };

struct ExportOptions {
    int scale = 1;                 // each pixel becomes scale x scale pixels (1 to 8)
    Aspect aspect = Aspect::Square;
    Filter filter = Filter::Nearest;
    int frames_per_second = 0;     // 0 plays as fast as viewers allow (a movie at MovieFastestFps)
    int frame = 0;                 // the frame of a single PNG
    MovieEncoding movie_encoding = MovieEncoding::Lossless;  // of a movie
    // Called after each frame is written with the frames done and the total.
    std::function<void(int done, int total)> progress;
};

// The shortest frame delay GIF viewers honour, used for "as fast as possible".
inline constexpr int FastestGifDelayCs = 2;

// A movie needs a rate: "as fast as possible" becomes the rate of the
// fastest GIF delay, so both exports run alike.
inline constexpr int MovieFastestFps = 100 / FastestGifDelayCs;

// The size of an exported picture: 320 x 200 times scale, the height again
// times 1.2 at FourThree (240 rows a scale step, so always a whole number).
int export_width(int scale);
int export_height(int scale, Aspect aspect);
// The frame row shown in exported row `row`: whole rows, nearest to the
// centre of the exported one, so that at 4:3 every fifth row is doubled at
// scale 1 and every row becomes exactly six at scale 5.
int export_source_row(int row, int scale, Aspect aspect);

// The delay in hundredths of a second before frame index+1, chosen so that
// the delays add up to the exact running time at the given rate.
int gif_delay_cs(int index, int frames_per_second);

// Every frame as an animated GIF that loops forever.
ExportResult export_gif(const std::string& video_path, const std::string& out_path, const ExportOptions& options);
// Frame options.frame, drawn over the frames before it, as an indexed PNG;
// Damaged for a frame of the damaged tail.
ExportResult export_png_frame(const std::string& video_path, const std::string& out_path,
                              const ExportOptions& options);
// Every frame as a movie.
ExportResult export_movie(const std::string& video_path, const std::string& out_path, MovieFormat format,
                          const ExportOptions& options);
// Every frame as directory/NAME_0000.png, NAME_0001.png, ...
ExportResult export_png_frames(const std::string& video_path, const std::string& directory,
                               const std::string& name, const ExportOptions& options);

}  // namespace video

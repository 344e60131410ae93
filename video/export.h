#pragma once
// Exporting video files as pictures other programs show: an animated GIF
// of every frame, one frame as an indexed PNG, or every frame as numbered
// PNGs. Frames are drawn over one another into the graphics screen as a
// player draws them, so a delta frame exports as the whole picture; the
// video's palette becomes the colour table unchanged (6-bit values widened
// to 8 bits), so nothing is re-quantised.
#include <cstdint>
#include <functional>
#include <string>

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
    std::string message;  // what went wrong, for the user
    int frames_written = 0;
};

struct ExportOptions {
    int scale = 1;                 // each pixel becomes scale x scale pixels (1 to 8)
    int frames_per_second = 0;     // GIF timing; 0 plays as fast as viewers allow
    int frame = 0;                 // the frame of a single PNG
    // Called after each frame is written with the frames done and the total.
    std::function<void(int done, int total)> progress;
};

// The shortest frame delay GIF viewers honour, used for "as fast as possible".
inline constexpr int FastestGifDelayCs = 2;

// The delay in hundredths of a second before frame index+1, chosen so that
// the delays add up to the exact running time at the given rate.
int gif_delay_cs(int index, int frames_per_second);

// Every frame as an animated GIF that loops forever.
ExportResult export_gif(const std::string& video_path, const std::string& out_path, const ExportOptions& options);
// Frame options.frame, drawn over the frames before it, as an indexed PNG.
ExportResult export_png_frame(const std::string& video_path, const std::string& out_path,
                              const ExportOptions& options);
// Every frame as directory/NAME_0000.png, NAME_0001.png, ...
ExportResult export_png_frames(const std::string& video_path, const std::string& directory,
                               const std::string& name, const ExportOptions& options);

}  // namespace video

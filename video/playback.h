#pragma once
// Playing a video from memory: frames are held in blocks of up to 200 and
// drawn from there, continuously (as fast as the decoder allows, or timed on
// the PC's clock at the rate the interval timer of the speed rule gives) or
// one at a time. The disk is read only between blocks; a run touches no
// file and allocates nothing. The playback tool (shell/playback.h) drives
// this with the user's keys.
#include <cstdint>
#include <string>

#include "video/video_file.h"

namespace video {

// The interval timer's input clock, in ticks a second.
inline constexpr uint32_t TimerInputHz = 1193182;

// How a speed setting becomes a frame rate. The timer is programmed with
// divisor, giving TimerInputHz / divisor ticks a second, and a frame is
// drawn every ticks_per_frame ticks; below 10 frames a second more ticks per
// frame keep the tick rate near or above the normal one.
struct PlaybackTiming {
    int speed = 0;            // frames a second asked for; 0: as fast as possible
    int ticks_per_frame = 2;
    uint32_t divisor = 0;     // 0 for speed 0, which uses no timer

    // TimerInputHz / (divisor * ticks_per_frame); 0 for speed 0.
    double frames_per_second() const;
    // When frame k (from 1) of a timed run is due, in milliseconds after its
    // start: k / frames_per_second, rounded up to the clock's next tick.
    uint64_t frame_due_ms(uint64_t k) const;
};

// speed > 0: ticks per frame 20 / speed + 1 below 10, else 2; divisor
// 1190000 / (ticks per frame * speed), truncated, at least 1. Speed 0 (and
// anything below) plays as fast as possible.
PlaybackTiming playback_timing(int speed);

// What a playback holds: the block of frames in memory and where it stands.
struct Playback {
    std::string file;        // host path of the video file
    FrameBlock block;
    int index = 0;           // the next frame to draw, within the block
    int direction = 1;       // +1 forwards, -1 backwards
    int base = 0;            // frame number of the block's first frame
    bool more = false;       // the file holds frames beyond the first block
    uint32_t next_offset = 0;  // where the next block starts; 0: the first frame

    // The schedule of the timed run in progress: its start on the clock and
    // the frames drawn since, so that a run that goes on over a block load
    // keeps its pace.
    uint64_t run_start_ms = 0;
    uint64_t frames_run = 0;
};

// Loads the first block of the file (set in playback.file) and sets the
// playback to its start: index 0, forwards, base 0, more when frames follow
// the block. Returns the failure the load met (0 for none): a block that
// ran out of memory or met a damaged frame keeps what it loaded.
int load_first_block(Playback& playback);
// The block after the current one (the first again after the last): index
// 0, base counted on, or 0 when the video starts over. Returns the load's
// failure as load_first_block does.
int load_next_block(Playback& playback);

// Draws the frame at index; false for a damaged frame (which the block's
// load has already refused).
bool draw_current_frame(const Playback& playback);
// index += direction, wrapping within the block. True when a wrap happened
// while the file holds more frames: the caller ends the run so that the next
// block can come.
bool advance(Playback& playback);

// How a continuous run begins: started by the user, or going on from the
// same run after a block load.
enum class RunStart : uint8_t { New, Continued };

// Draws frames as fast as they come until a key waits. At a block boundary
// of a file with more frames, Enter is pushed back and the run ends.
void run_free(Playback& playback);
// Draws frame k of the run at its start + timing.frame_due_ms(k), on the
// PC's clock, until a key waits; a late frame does not move the ones after
// it. A block boundary ends it as run_free. Each frame is announced to the
// window as drawn.
void run_timed(Playback& playback, const PlaybackTiming& timing, RunStart start);

}  // namespace video

#include "video/playback.h"

#include <algorithm>

#include "platform/keys.h"
#include "platform/pc.h"

namespace video {

namespace {

// The divisor rule was made for a timer fed at about 1.19 MHz; its result
// is what the timer is then programmed with.
constexpr double DivisorClockHz = 1190000.0;
// Below this speed a frame takes more ticks than the normal two.
constexpr int SlowSpeed = 10;

// Ends a run at a block boundary as a key would: the key loop reads Enter
// and, forwards, loads the next block.
void end_run_at_boundary() { platform::pc().push_back(platform::key::Enter); }

}  // namespace

double PlaybackTiming::frames_per_second() const {
    if (speed <= 0) return 0;
    return double(TimerInputHz) / (double(divisor) * ticks_per_frame);
}

uint64_t PlaybackTiming::frame_due_ms(uint64_t k) const {
    // k * 1000 * divisor * ticks / TimerInputHz, exactly and rounded up: the
    // frame is drawn at the first clock tick that is not early. The product
    // stays below 2^64 for some 10^10 frames, years at any speed.
    const uint64_t period = 1000ull * divisor * uint64_t(ticks_per_frame);
    return (k * period + TimerInputHz - 1) / TimerInputHz;
}

PlaybackTiming playback_timing(int speed) {
    PlaybackTiming timing;
    if (speed <= 0) return timing;
    timing.speed = speed;
    if (speed < SlowSpeed) timing.ticks_per_frame = 20 / speed + 1;
    // A divisor of 0 would program the timer's slowest rate (65536), so a
    // speed too high for the rule plays at the fastest rate instead.
    const double divisor = DivisorClockHz / (double(timing.ticks_per_frame) * speed);
    timing.divisor = std::max<uint32_t>(1, uint32_t(divisor));
    return timing;
}

int load_first_block(Playback& playback) {
    playback.next_offset = load_frame_block(playback.file, 0, playback.block);
    playback.more = playback.next_offset != 0;
    playback.index = 0;
    playback.direction = 1;
    playback.base = 0;
    return playback.block.failure;
}

int load_next_block(Playback& playback) {
    playback.index = 0;
    playback.base = playback.next_offset == 0 ? 0 : playback.base + playback.block.count;
    playback.next_offset = load_frame_block(playback.file, playback.next_offset, playback.block);
    return playback.block.failure;
}

bool draw_current_frame(const Playback& playback) {
    return draw_image(*playback.block.frames[size_t(playback.index)]);
}

bool advance(Playback& playback) {
    playback.index += playback.direction;
    if (playback.index >= playback.block.count) {
        playback.index = 0;
        return playback.more;
    }
    if (playback.index < 0) {
        playback.index = playback.block.count - 1;
        return playback.more;
    }
    return false;
}

void run_free(Playback& playback) {
    platform::Pc& pc = platform::pc();
    while (!pc.key_waiting()) {
        draw_current_frame(playback);
        pc.frame_drawn();
        if (advance(playback)) return end_run_at_boundary();
        // Nothing to wait for: the window pumps its events, the headless
        // backend plays its script on.
        pc.wait_until(0);
    }
}

void run_timed(Playback& playback, const PlaybackTiming& timing, RunStart start) {
    platform::Pc& pc = platform::pc();
    if (start == RunStart::New) {
        playback.run_start_ms = pc.clock_ms();
        playback.frames_run = 0;
    }
    while (!pc.key_waiting()) {
        const uint64_t due_ms = playback.run_start_ms + timing.frame_due_ms(playback.frames_run + 1);
        if (pc.clock_ms() < due_ms) {
            pc.wait_until(due_ms);
            continue;
        }
        draw_current_frame(playback);
        pc.frame_drawn();
        ++playback.frames_run;
        if (advance(playback)) return end_run_at_boundary();
    }
}

}  // namespace video

#pragma once
// Video Playback, the fourth tool of the main menu: the user picks a video
// of the video directory, sees its frames and bytes, and plays it on the
// graphics screen with the video's palette, continuously at the configured
// speed, forwards or backwards, or a frame at a time with an information
// line, until a key that is not a playback key.
//
// Playback keys: Enter runs on (and, forwards, moves to the next block of
// 200 frames), Right runs forwards, Left backwards; Down and Up step one
// frame forwards or backwards. Esc leaves the tool; any other key asks for
// the next file.
#include <cstdint>
#include <string>

#include "config/configuration.h"

namespace shell {

// The tool, until the user leaves it. The video's palette stays in the
// configuration's colour chart afterwards.
void run_playback(config::Configuration& config);

enum class PlayStart : uint8_t { Running, SingleStep };

struct PlayOptions {
    int speed = -1;  // frames a second; negative: the playback speed setting
    PlayStart start = PlayStart::Running;
};

// Plays the video file at path straight away, without file selection or
// notices (the command line's play): the palette into the colour chart, the
// graphics screen, the playback keys; the text screen with the environment
// colours again at the end. Returns the key that ended the playback. The
// caller has checked that the file is a version 2 video with frames.
uint8_t play_video(config::Configuration& config, const std::string& path, const PlayOptions& options);

}  // namespace shell

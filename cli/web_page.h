#pragma once
// volibex export FILE.VDO DIR/ --web: a web page that plays the video in a
// canvas at its speed, through the page's own small decoder (the video
// decoder built for the browser by scripts/web).
#include <string>

namespace cli {

struct WebPageRequest {
    std::string video_path;  // the video file, resolved
    std::string directory;   // where the page goes, made already
    std::string stem;        // the video's name, for the page's title and file
    int frames_per_second = 50;
    int scale = 1;
    bool four_three = false;  // rows 1.2 times taller, as on the screen
    bool smooth = false;      // the browser's smoothing instead of whole pixels
};

// Writes index.html (from player.html), the player's .js and .wasm and the
// video (NAME.VDO) into the directory, taking the first three from
// web_player_directory(). False with the reason when it cannot.
bool write_web_page(const WebPageRequest& request, std::string& error);

}  // namespace cli

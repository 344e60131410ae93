// The player of an exported web page: the video decoder alone. The page
// hands it the video file's bytes and asks for its frames one after the
// other, each as 320 x 200 RGBA drawn over the one before, as a player
// draws them.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/host_files.h"
#include "platform/pc.h"
#include "video/frame_image.h"
#include "video/video_file.h"

namespace {

constexpr const char* VideoPath = "/video.vdo";
video::VideoReader reader;
std::vector<uint8_t> rgba(size_t(platform::GraphicsBytes) * 4);

}  // namespace

// Takes the video file (size bytes at data); 0 when it can be played.
extern "C" EMSCRIPTEN_KEEPALIVE int player_open(const uint8_t* data, int size) {
    if (!platform::pc_installed()) platform::install_pc(std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{}));
    platform::pc().graphics.fill(0);
    // The page's memory file system holds the one video; it is written as
    // every file of the program is.
    if (!platform::write_file_atomically(VideoPath, std::vector<uint8_t>(data, data + size),
                                         platform::Durability::System))
        return 1;
    reader = video::VideoReader{};
    return video::open_video_file(VideoPath, reader) == video::VideoOpen::Opened ? 0 : 2;
}

// Draws the next frame and gives its RGBA pixels; null at the end (the page
// opens the file again to loop) or at a damaged frame.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* player_next_frame() {
    std::unique_ptr<video::ScreenImage> image;
    if (video::read_next_frame(reader, image) != video::FrameRead::Frame || !video::draw_image(*image)) return nullptr;
    const auto& pixels = platform::pc().graphics;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* rgb = &reader.palette.rgb[size_t(pixels[i]) * 3];
        for (int c = 0; c < 3; ++c) rgba[i * 4 + size_t(c)] = platform::rgb6_to_8(rgb[c]);
        rgba[i * 4 + 3] = 255;
    }
    return rgba.data();
}

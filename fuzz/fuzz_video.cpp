// Reads arbitrary bytes as a video file the way the tools do: scans it,
// reads its palette, loads its frames singly and in blocks, and draws and
// overlays every frame that loads. Nothing may write outside the screen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/video_input.h"
#include "tests/support/headless_fixture.h"
#include "video/video_file.h"

namespace {

const std::string& scratch_file() {
    static const std::string name = "/tmp/fuzz_video_" + std::to_string(::getpid()) + ".VDO";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!platform::pc_installed()) test_support::install_headless_pc();
    if (!fuzz_support::write_video_input(scratch_file(), data, size)) return 0;
    const std::string& name = scratch_file();
    uint32_t total = 0;
    int frames = video::scan_video_file(name, total);
    config::ColorChart palette;
    video::read_video_palette(name, palette);

    // Single frames, one past the last included (it must be refused).
    for (int n = 0; n <= frames && n < 40; ++n) {
        if (auto image = video::load_frame(name, n)) {
            video::draw_image(*image);
            video::overlay_image(*image);
        }
        }

    // Blocks, as playback reads them.
    video::FrameBlock block;
    uint32_t offset = 0;
    for (int round = 0; round < 4; ++round) {
        offset = video::load_frame_block(name, offset, block);
        for (int i = 0; i < block.count; ++i) video::draw_image(*block.frames[size_t(i)]);
            if (offset == 0) break;
    }

    // The sequential reader of the command-line tools.
    video::VideoReader reader;
    if (video::open_video_file(name, reader) == video::VideoOpen::Opened) {
        std::unique_ptr<video::ScreenImage> image;
        while (video::read_next_frame(reader, image) == video::FrameRead::Frame) {
            video::check_image(*image);
            video::draw_image(*image);
        }
    }
    return 0;
}

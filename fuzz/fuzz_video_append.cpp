// Appends a frame to arbitrary bytes taken as a video file, the way a
// compile or SAVE continues a file a killed run may have left. An append
// that succeeds must leave a file whose last frame is the screen appended,
// after every whole frame that was there; cutting back must keep them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/video_input.h"
#include "tests/support/headless_fixture.h"
#include "video/video_file.h"

namespace {

const std::string& scratch_file() {
    static const std::string name = "/tmp/fuzz_append_" + std::to_string(::getpid()) + ".VDO";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!platform::pc_installed()) test_support::install_headless_pc();
    const std::string& name = scratch_file();
    if (!fuzz_support::write_video_input(name, data, size)) return 0;
    uint32_t total = 0;
    const int before = video::scan_video_file(name, total);

    // A screen of its own: the input's first bytes, repeated.
    uint8_t* screen = platform::pc().graphics.data();
    for (size_t i = 0; i < platform::GraphicsBytes; ++i) screen[i] = size > 0 ? data[(i / 97) % size] : 0;
    const std::vector<uint8_t> appended(screen, screen + platform::GraphicsBytes);
    config::ColorChart palette;
    const uint32_t written = video::append_frame(name, palette);
    if (written > 0) {
        const int after = video::scan_video_file(name, total);
        if (before < 0 || after < 1) std::abort();
        auto image = video::load_frame(name, after - 1);
        if (!image) std::abort();
        std::memset(screen, 0, platform::GraphicsBytes);
        video::draw_image(*image);
        if (std::memcmp(screen, appended.data(), appended.size()) != 0) std::abort();
        if (!video::cut_video_file(name, after - 1) || video::scan_video_file(name, total) != after - 1) std::abort();
    }
    ::unlink(name.c_str());
    return 0;
}

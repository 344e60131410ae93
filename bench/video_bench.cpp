// Encoding and decoding a frame, against copying the 64000 bytes of the
// screen, the least any frame can cost. Playback decodes every frame inside
// the timer tick, so decoding must stay near the copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/pc.h"
#include "tests/support/headless_fixture.h"
#include "video/frame_image.h"

namespace {

enum class Picture { Shaded, Dithered };

// A compiled frame: shaded bodies over the black background, their shades
// changing in bands as the lighting pass leaves them. Dithered adds the
// noise of a textured surface over a fifth of the screen.
void paint(uint8_t* pixels, Picture picture, unsigned seed) {
    std::mt19937 rng(seed);
    std::fill(pixels, pixels + platform::GraphicsBytes, uint8_t(0));
    for (int body = 0; body < 10; ++body) {
        int cx = int(rng() % 320), cy = int(rng() % 200), r = 15 + int(rng() % 45);
        uint8_t group = uint8_t(16 * (1 + rng() % 15));
        for (int y = std::max(0, cy - r); y < std::min(200, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(320, cx + r); ++x) {
                int dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy <= r * r) pixels[y * 320 + x] = uint8_t(group + ((dx + dy + 2 * r) / 7) % 16);
            }
    }
    if (picture == Picture::Dithered)
        for (int y = 40; y < 120; ++y)
            for (int x = 60; x < 220; ++x) pixels[y * 320 + x] = uint8_t(16 + rng() % 4);
}

uint8_t* screen() {
    test_support::ensure_headless_pc();
    return platform::pc().graphics.data();
}

void copy_screen(benchmark::State& state) {
    std::vector<uint8_t> frame(64000, 7);
    uint8_t* target = screen();
    for (auto _ : state) {
        std::memcpy(target, frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(copy_screen);

void encode_frame(benchmark::State& state) {
    paint(screen(), Picture(state.range(0)), 1);
    size_t size = 0;
    for (auto _ : state) {
        auto image = video::capture_image(0, 0, 320, 200);
        size = image ? image->size : 0;
        benchmark::DoNotOptimize(image);
    }
    state.counters["frame_bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(encode_frame)->Arg(int(Picture::Shaded))->Arg(int(Picture::Dithered));

void decode_frame(benchmark::State& state) {
    paint(screen(), Picture(state.range(0)), 1);
    auto image = video::capture_image(0, 0, 320, 200);
    for (auto _ : state) {
        video::draw_image(*image);
        benchmark::ClobberMemory();
    }
    state.counters["frame_bytes"] = double(image->size);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(decode_frame)->Arg(int(Picture::Shaded))->Arg(int(Picture::Dithered));

// The check that guards the screen against damaged frames, part of every
// decode above.
void check_frame(benchmark::State& state) {
    paint(screen(), Picture(state.range(0)), 1);
    auto image = video::capture_image(0, 0, 320, 200);
    for (auto _ : state) benchmark::DoNotOptimize(video::check_image(*image));
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(check_frame)->Arg(int(Picture::Shaded))->Arg(int(Picture::Dithered));

// A delta frame of a picture whose bodies moved: what the frame editor's
// SAVE ... DELTA encodes.
void encode_delta_frame(benchmark::State& state) {
    std::vector<uint8_t> reference(64000);
    paint(reference.data(), Picture::Shaded, 1);
    uint8_t* target = screen();
    std::memcpy(target, reference.data(), 64000);
    for (int y = 60; y < 140; ++y) std::memset(target + y * 320 + 100, 0x47, 80);
    std::vector<uint8_t> out(200 * 700);
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        for (int r = 0; r < 200; ++r)
            size += size_t(video::encode_delta_row(&reference[size_t(r * 320)], target + r * 320, out.data() + size)) + 2;
        benchmark::ClobberMemory();
    }
    state.counters["frame_bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(encode_delta_frame);

}  // namespace

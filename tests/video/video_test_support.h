#pragma once
// Shared by the video tests: a headless PC, a scratch directory made
// current for the test, screens to encode and signal checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "config/configuration.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/workspace.h"

namespace video_test {

inline uint8_t* screen() { return platform::pc().graphics.data(); }

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    const std::string bytes = test_support::read_file(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A screen like a rendered frame: a background, flat shapes in shades, a
// few dithered and noisy patches, so that fills, literals and lone pixels
// all occur. Different seeds give different pictures.
inline void paint_rendered_screen(uint8_t* pixels, unsigned seed) {
    std::mt19937 rng(seed);
    std::fill(pixels, pixels + platform::GraphicsBytes, uint8_t(0));
    for (int shape = 0; shape < 12; ++shape) {
        int cx = int(rng() % 320), cy = int(rng() % 200), r = 10 + int(rng() % 50);
        uint8_t group = uint8_t(16 * (1 + rng() % 15));
        for (int y = std::max(0, cy - r); y < std::min(200, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(320, cx + r); ++x) {
                int dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy > r * r) continue;
                // Shades change in bands, as lighting leaves them.
                pixels[y * 320 + x] = uint8_t(group + ((dx + dy + r * 2) / 6) % 16);
            }
    }
    for (int patch = 0; patch < 4; ++patch) {
        int x0 = int(rng() % 280), y0 = int(rng() % 170);
        for (int y = y0; y < y0 + 30; ++y)
            for (int x = x0; x < x0 + 40; ++x) pixels[y * 320 + x] = uint8_t(rng());
    }
}

// A headless PC for the test and a fresh scratch directory made current;
// the old directory comes back afterwards.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::install_headless_pc();
        scratch_ = std::make_unique<test_support::ScratchDirectory>("volibex_video_");
        ASSERT_FALSE(scratch_->path().empty());
        directory_ = scratch_->path();
        scratch_->enter();
        for (int i = 0; i < 768; ++i) palette_.rgb[size_t(i)] = uint8_t((i * 7) % 64);
    }
    void TearDown() override { scratch_.reset(); }

    // The failure an operation gave back (0 for none), cleared for the next.
    static int taken(uint8_t& failure) { return std::exchange(failure, uint8_t(0)); }

    uint8_t failure_ = 0;  // what the video operations give back
    std::unique_ptr<test_support::ScratchDirectory> scratch_;
    std::filesystem::path directory_;
    config::ColorChart palette_;
};

}  // namespace video_test

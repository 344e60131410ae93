#pragma once
// A screen and DepthBuffer for the lighting pass: a headless PC in graphics
// mode, the default camera's scales, and planes drawn with the depths a
// plane has on every pixel's view ray.
#include <gtest/gtest.h>

#include <memory>

#include "platform/pc.h"
#include "render/rasteriser.h"
#include "tests/support/headless_fixture.h"

namespace lighting_test {

class LightingTest : public testing::Test {
protected:
    void SetUp() override {
        test_support::install_graphics_pc();
        depth = render::create_depth_buffer();
        ASSERT_TRUE(depth);
        camera.scale_x = 517.2f;
        camera.scale_y = 413.8f;
    }
    void TearDown() override { language::take_failure(state); }

    // Draws the plane z = z0 + kx x + ky y over a rectangle of pixels, with
    // the exact depth on the ray through each pixel's screen position.
    void draw_plane(int left, int top, int right, int bottom, uint8_t color, int luster, float z0, float kx = 0.0f,
                    float ky = 0.0f) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) {
                const double sx = c - 160, sy = 100 - r;
                const double z = z0 / (1.0 - kx * sx / camera.scale_x - ky * sy / camera.scale_y);
                const int p = r * 320 + c;
                platform::pc().graphics[p] = color;
                depth->depth[p] = float(z);
                render::set_luster(*depth, p, luster);
            }
    }

    std::unique_ptr<render::DepthBuffer> depth;
    render::CameraRecord camera;
    language::RunState state;  // the run whose poll a polling pass stops on
};

}  // namespace lighting_test

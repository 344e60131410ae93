#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread_pool.h"
#include "render/interval_shading.h"
#include "render/lighting.h"
#include "render/rasteriser.h"
#include "tests/render/lighting_test_support.h"
#include "tests/support/headless_fixture.h"

namespace {

using Kind = render::FixedLightStep::Kind;
using Steps = render::FixedLightSteps;

struct FixedProgram : render::LightProgram {
    Steps steps;
    bool run_pixel(render::LitPixel& pixel) override {
        render::run_fixed_steps(pixel, steps);
        return true;
    }
    bool fixed_steps(Steps& out) const override {
        out = steps;
        return true;
    }
};

class IntervalShading : public lighting_test::LightingTest {
public:
    void clear() {
        platform::pc().graphics.fill(0);
        depth->depth.fill(render::ClearedDepth);
        depth->lusters.fill(0);
    }
    void put(int column, int row, uint8_t color, int luster, double z) {
        const int p = row * 320 + column;
        platform::pc().graphics[p] = color;
        depth->depth[p] = float(z);
        render::set_luster(*depth, p, luster);
    }
    // The plane z = z0 + kx x + ky y over a rectangle, with the depth on the
    // ray through each pixel.
    void plane(int left, int top, int right, int bottom, uint8_t color, int luster, double z0, double kx, double ky) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) {
                const double z = z0 / (1.0 - kx * (c - 160) / camera.scale_x - ky * (100 - r) / camera.scale_y);
                if (z > 0) put(c, r, color, luster, z);
            }
    }
    // A sphere of radius r around (0, 0, z0), its shades by the column.
    void sphere(double radius, double z0, int luster) {
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 320; ++c) {
                const double dx = (c - 160) / double(camera.scale_x), dy = (100 - r) / double(camera.scale_y);
                // |t (dx, dy, 1) - (0, 0, z0)| = radius, the nearer t.
                const double a = dx * dx + dy * dy + 1, b = -2 * z0, k = z0 * z0 - radius * radius;
                const double disc = b * b - 4 * a * k;
                if (disc < 0) continue;
                put(c, r, uint8_t(0x20 + 0x10 * (c % 3) + (r * 7 + c) % 16), luster, (-b - std::sqrt(disc)) / (2 * a));
            }
    }

    struct Pass {
        std::vector<uint8_t> screen;
        config::ShadingTally tally;
    };
    Pass light(const std::function<void()>& draw, const Steps& steps, config::ShadingMode mode, int threads = 1) {
        draw();
        FixedProgram program;
        program.steps = steps;
        Pass pass;
        platform::ThreadPool pool(threads);
        render::light_pass(camera, *depth, nullptr, program, &pool,
                           render::ShadingControl{mode, &pass.tally});
        pass.screen.assign(platform::pc().graphics.begin(), platform::pc().graphics.end());
        return pass;
    }
};

struct Program {
    const char* name;
    Steps steps;
};
const Program programs[] = {
    {"camera light", {{Kind::CameraLight, {}, 0}}},
    {"world lights with intensities",
     {{Kind::WorldLight, {-6, 9, -6}, 0}, {Kind::Intensity, {}, 0.4f}, {Kind::WorldLight, {30, -5, 2}, 0},
      {Kind::Intensity, {}, 0.0f}, {Kind::WorldLight, {1, 1, 1}, 0}, {Kind::Intensity, {}, 1.7f},
      {Kind::CameraLight, {}, 0}}},
    {"radial camera and world lights",
     {{Kind::Radial, {}, 9.0f}, {Kind::CameraLight, {}, 0}, {Kind::Radial, {}, 3.0f},
      {Kind::WorldLight, {2, 1, 4}, 0}, {Kind::WorldLight, {0, 0, 12}, 0}}},
    {"ambience 1 and lights behind and in front",
     {{Kind::Ambience, {}, 1.0f}, {Kind::WorldLight, {0, 0, 400}, 0}, {Kind::Ambience, {}, 0.05f},
      {Kind::WorldLight, {-3, 4, -6}, 0}}},
    {"specular exponents", {{Kind::Specular, {}, 0.0f}, {Kind::WorldLight, {3, 2, -5}, 0}, {Kind::Specular, {}, 8.0f},
                            {Kind::CameraLight, {}, 0}, {Kind::Specular, {}, 40.0f}, {Kind::WorldLight, {-2, -3, 1}, 0},
                            {Kind::Specular, {}, 1.0f}, {Kind::WorldLight, {1, -2, -4}, 0}, {Kind::Specular, {}, 2.5f},
                            {Kind::WorldLight, {-4, 3, -3}, 0}}},
    {"ambience alone", {{Kind::Ambience, {}, 0.3f}, {Kind::Ambience, {}, 0.3f}}},
};

struct Scene {
    const char* name;
    std::function<void(IntervalShading&)> draw;
};

// The estimate holds on every pixel (the check finds no failure), the
// interval shading gives the exact bytes, on one thread and on several, and
// it settles most pixels of smooth surfaces.
TEST_F(IntervalShading, check_holds_and_bytes_are_exact_over_scenes_and_programs) {
    const Scene scenes[] = {
        {"sphere, luster 2", [](IntervalShading& t) { t.clear(); t.sphere(6, 14, 2); }},
        {"wall facing the camera, lusters 1 and 2",
         [](IntervalShading& t) {
             t.clear();
             t.plane(0, 0, 159, 199, 0x38, 1, 10, 0, 0);
             t.plane(160, 0, 319, 199, 0x48, 2, 10, 0, 0);
         }},
        {"steep faces near 90 degrees",
         [](IntervalShading& t) {
             t.clear();
             t.plane(0, 0, 106, 199, 0x28, 1, 10, 40, 0);       // nearly edge-on, turned about the vertical
             t.plane(107, 0, 213, 99, 0x38, 2, 10, 0, -300);    // about the horizontal, steeper
             t.plane(107, 100, 213, 199, 0x48, 1, 10, 60, 80);  // both
             t.plane(214, 0, 319, 199, 0x58, 2, 10, -3000, 5);
         }},
        {"pixels with missing neighbours",
         [](IntervalShading& t) {
             t.clear();
             for (int r = 0; r < 200; r += 3)
                 for (int c = r % 2; c < 320; c += 2) t.put(c, r, uint8_t(0x19 + 0x10 * (c % 5)), 1 + c % 2, 5 + 0.01 * c);
             t.plane(0, 1, 319, 1, 0x6A, 2, 7, 0.3, 0.2);  // a single row
             t.plane(0, 0, 0, 199, 0x7A, 1, 7, 0.3, 0.2);  // the screen's edges
             t.plane(319, 0, 319, 199, 0x7A, 2, 7, 0.3, 0.2);
         }},
    };
    for (const Scene& scene : scenes) {
        for (const Program& program : programs) {
            SCOPED_TRACE(std::string(scene.name) + " / " + program.name);
            const auto draw = [&] { scene.draw(*this); };
            const Pass exact = light(draw, program.steps, config::ShadingMode::Exact);
            const Pass check = light(draw, program.steps, config::ShadingMode::Check);
            EXPECT_EQ(check.tally.failures, 0u) << check.tally.first_failure;
            EXPECT_TRUE(check.screen == exact.screen);
            EXPECT_GT(check.tally.lit_pixels, 0u);
            const Pass fast = light(draw, program.steps, config::ShadingMode::Interval, 3);
            EXPECT_TRUE(fast.screen == exact.screen);
            EXPECT_EQ(fast.tally.lit_pixels, exact.tally.lit_pixels);
            if (std::string(scene.name) != "steep faces near 90 degrees") {
                EXPECT_GT(double(check.tally.settled), 0.95 * double(check.tally.lit_pixels));
            }
        }
    }
}

// The interval brackets the exact sum closely; AMBIENCE and lights that
// surely give nothing leave the sum exact, bit for bit.
TEST_F(IntervalShading, estimate_brackets_the_exact_sum_and_is_exact_where_no_light_arrives) {
    clear();
    plane(150, 90, 170, 110, 0x38, 1, 10, 0.3, 0.1);
    render::LightingView view(camera, *depth);
    const Steps steps = {{Kind::CameraLight, {}, 0}, {Kind::Ambience, {}, 0.25f}};
    render::IntervalShader shader(view, steps);
    const int p = 100 * 320 + 160;
    const render::LightEstimate estimate = shader.estimate(p, 1);
    ASSERT_EQ(estimate.kind, render::LightEstimate::Kind::Bounded);
    render::LitPixel pixel(view, p, 1);
    render::run_fixed_steps(pixel, steps);
    const double exact = pixel.state.light_sum;
    EXPECT_LE(estimate.low, exact);
    EXPECT_GE(estimate.high, exact);
    EXPECT_LT(estimate.high - estimate.low, 1e-4);

    const Steps ambience = {{Kind::Ambience, {}, 0.1f}, {Kind::WorldLight, {0, 0, 400}, 0}, {Kind::Ambience, {}, 0.2f}};
    render::IntervalShader behind(view, ambience);
    const render::LightEstimate alone = behind.estimate(p, 1);
    ASSERT_EQ(alone.kind, render::LightEstimate::Kind::Exact);
    EXPECT_EQ(alone.exact_sum, 0.1f + 0.2f);
}

}  // namespace

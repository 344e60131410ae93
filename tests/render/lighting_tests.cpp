#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/thread_pool.h"
#include "render/interval_shading.h"
#include "render/lighting.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "tests/render/lighting_test_support.h"
#include "tests/support/headless_fixture.h"

namespace {

using render::Point3;

constexpr int Centre = 100 * 320 + 160;

using lighting_test::LightingTest;

TEST(lighting, shade_mapping) {
    struct Case {
        uint8_t color;
        float light_sum;
        uint8_t expected;
    };
    const Case cases[] = {
        {0x18, 0.5f, 0x14},   {0x18, 0.55f, 0x15},  {0x18, 1.5f, 0x1C},  {0x18, 1.0f, 0x18},
        {0x18, 0.0f, 0x10},   {0x18, 2.0f, 0x1F},   {0x18, 7.0f, 0x1F},  {0x30, 2.0f, 0x3F},
        {0x30, 0.5f, 0x30},   {0xFF, 0.01f, 0xF1},  {0x2F, 1.0f, 0x2F},  {0x21, 1.01f, 0x22},
        {0x18, -1.0f, 0x10},  {0x18, std::nanf(""), 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.color) << " with " << c.light_sum);
        EXPECT_EQ(render::shaded_color(c.color, c.light_sum), c.expected);
    }
}

// The shade without the library's ceil is ceil in double held to 0..15,
// with 0 for what is not above 0: around every whole number, at the ends
// of the float range and over a spread of bit patterns.
TEST(lighting, shade_of_is_the_ceiling_held_to_the_shades) {
    const auto reference = [](float lit) {
        const double up = std::ceil(double(lit));
        return up >= 15.0 ? 15 : up > 0.0 ? int(up) : 0;
    };
    std::vector<float> values = {0.0f, -0.0f, std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, FLT_MAX, -FLT_MAX,
                                 FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, 1e10f, 2147483648.0f, -2147483904.0f};
    for (int k = -3; k <= 18; ++k) {
        const float whole = float(k);
        for (float f : {std::nextafter(std::nextafter(whole, -INFINITY), -INFINITY), std::nextafter(whole, -INFINITY),
                        whole, std::nextafter(whole, INFINITY), std::nextafter(std::nextafter(whole, INFINITY), INFINITY)})
            values.push_back(f);
    }
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = uint32_t(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values.push_back(f);
        values.push_back(std::ldexp(float(bits >> 8), -20));  // 0 to 16 with every fraction
    }
    for (float f : values) ASSERT_EQ(render::shade_of(f), reference(f)) << f;
}

TEST_F(LightingTest, flat_surface_facing_the_camera_light_gets_full_diffuse) {
    draw_plane(150, 90, 170, 110, 0x18, 1, 10.0f);
    const render::SurfaceSlopes s = render::surface_slopes(Centre, camera, *depth);
    EXPECT_EQ(s.tx, 0.0f);
    EXPECT_EQ(s.ty, 0.0f);
    EXPECT_EQ(s.phi_x, 0.0f);
    EXPECT_EQ(s.phi_y, 0.0f);
    render::LightRecord light;
    EXPECT_EQ(render::light_contribution(*depth, camera, light, 0.0f, Centre, 1), 1.0f);
    // The light comes back moved onto the surface point.
    EXPECT_EQ(light.z, -10.0f);
}

TEST_F(LightingTest, tilted_surface_gets_the_cosine_of_its_tilt) {
    draw_plane(150, 90, 170, 110, 0x18, 1, 10.0f, 1.0f, 0.0f);  // 45 degrees about the vertical
    render::LightRecord light;
    EXPECT_NEAR(render::light_contribution(*depth, camera, light, 0.0f, Centre, 1), std::sqrt(0.5), 1e-4);
    draw_plane(150, 90, 170, 110, 0x18, 1, 10.0f, 0.0f, -1.7320508f);  // 60 degrees about the horizontal
    light = {};
    EXPECT_NEAR(render::light_contribution(*depth, camera, light, 0.0f, Centre, 1), 0.5, 1e-4);
}

TEST_F(LightingTest, light_behind_the_surface_gives_no_diffuse_but_specular) {
    draw_plane(150, 90, 170, 110, 0x18, 1, 10.0f);
    render::LightRecord light{0.0f, 0.0f, 20.0f, 4.0f};
    EXPECT_EQ(render::light_contribution(*depth, camera, light, 0.0f, Centre, 1), 0.0f);
    light = {0.0f, 0.0f, 20.0f, 4.0f};
    const float with_specular = render::light_contribution(*depth, camera, light, 0.0f, Centre, 2);
    EXPECT_FLOAT_EQ(with_specular, float(1.0 / std::pow(M_PI + 1.0, 4.0)));
    // In front with luster 2: diffuse 1 plus the full specular 1 / 1^4.
    light = {0.0f, 0.0f, 0.0f, 8.0f};
    EXPECT_EQ(render::light_contribution(*depth, camera, light, 0.0f, Centre, 2), 2.0f);
}

TEST_F(LightingTest, radial_fall_off_with_the_square_of_the_distance) {
    draw_plane(150, 90, 170, 110, 0x18, 1, 20.0f);
    render::LightRecord light;
    EXPECT_EQ(render::light_contribution(*depth, camera, light, 10.0f, Centre, 1), 0.25f);
    light = {};
    EXPECT_EQ(render::light_contribution(*depth, camera, light, 40.0f, Centre, 1), 4.0f);
}

TEST_F(LightingTest, neighbours_of_another_surface_count_only_where_this_one_ends) {
    const int p = Centre;
    auto& screen = platform::pc().graphics;
    // All four neighbours missing (stored depth 0): slopes 0.
    draw_plane(159, 99, 161, 101, 0x18, 1, 10.0f, 0.5f, 0.5f);
    for (int q : {p - 1, p + 1, p - 320, p + 320}) depth->depth[q] = 0.0f;
    render::SurfaceSlopes s = render::surface_slopes(p, camera, *depth);
    EXPECT_EQ(s.tx, 0.0f);
    EXPECT_EQ(s.ty, 0.0f);

    // Left neighbour of group 2 far behind, right neighbour continues group
    // 1 at the same depth: the left one is not taken, the surface is flat.
    draw_plane(159, 99, 161, 101, 0x18, 1, 10.0f);
    screen[p - 1] = 0x25;
    depth->depth[p - 1] = 50.0f;
    s = render::surface_slopes(p, camera, *depth);
    EXPECT_EQ(s.tx, 0.0f);
    // With the right neighbour of group 3 too, the pixel is alone between
    // other surfaces and both are taken.
    screen[p + 1] = 0x35;
    s = render::surface_slopes(p, camera, *depth);
    EXPECT_NE(s.tx, 0.0f);
    // An empty neighbour is taken with its cleared depth.
    draw_plane(159, 99, 161, 101, 0x18, 1, 10.0f);
    screen[p - 320] = 0;
    depth->depth[p - 320] = render::ClearedDepth;
    s = render::surface_slopes(p, camera, *depth);
    EXPECT_GT(std::fabs(s.ty), 1.0f);
}

// The isolated dark pixels on lit surfaces: a pixel of the front of a vase
// whose pixel below no front primitive sampled, so that the far wall, of
// the same colour group and 1.45 units deeper, shows there. The side test
// takes a neighbour of the pixel's own group whatever its depth: the pixel
// is lit as if seen edge-on (89 degrees) and falls from shade 9 to 2. The
// depths are those of the vase preview, with its lights in camera space.
TEST_F(LightingTest, neighbour_of_the_same_group_is_taken_however_far_behind) {
    camera.scale_x = 517.236511f;
    camera.scale_y = 413.789185f;
    const int p = 94 * 320 + 167;
    auto& screen = platform::pc().graphics;
    const struct {
        int pixel;
        float depth;
    } cross[] = {{p, 5.80157471f}, {p - 1, 5.80078888f}, {p + 1, 5.80236149f}, {p - 320, 5.80369282f}, {p + 320, 7.25551271f}};
    for (const auto& c : cross) {
        screen[c.pixel] = 8 * 16 + 9;
        depth->depth[c.pixel] = c.depth;
        render::set_luster(*depth, c.pixel, 2);
    }
    // AMBIENCE 0.2, LIGHT -3, 4, -5 with SPECULAR 1.5, then INTENSITY 0.5 and
    // LIGHT 5, 1, -3 with SPECULAR 1, from a camera at (0, 0, -6.5).
    auto light_sum = [&] {
        render::LightRecord first{-3.0f, 4.0f, 1.5f, 6.0f}, second{5.0f, 1.0f, 3.5f, 4.0f};
        float sum = 0.2f + render::light_contribution(*depth, camera, first, 0.0f, p, 2);
        return sum + 0.5f * render::light_contribution(*depth, camera, second, 0.0f, p, 2);
    };
    EXPECT_NEAR(render::surface_slopes(p, camera, *depth).ty, -45.997f, 0.01f);
    EXPECT_NEAR(light_sum(), 0.20698f, 1e-5f);
    EXPECT_EQ(render::shaded_color(screen[p], light_sum()), 8 * 16 + 2);
    // With the front sampled below as well, the pixel gets the shade of its
    // neighbours.
    depth->depth[p + 320] = 5.7995f;
    EXPECT_EQ(render::shaded_color(screen[p], light_sum()), 8 * 16 + 11);
}

// A program of lambdas for the pass.
struct Program : render::LightProgram {
    std::function<bool(render::LitPixel&)> body;
    int pixels = 0;
    bool run_pixel(render::LitPixel& pixel) override {
        ++pixels;
        return body(pixel);
    }
};

TEST_F(LightingTest, pass_shades_only_lit_drawn_pixels) {
    draw_plane(10, 10, 19, 19, 0x18, 1, 10.0f);  // 100 lit pixels
    draw_plane(30, 10, 39, 19, 0x28, 0, 10.0f);  // unlit
    draw_plane(50, 10, 59, 19, 0x00, 2, 10.0f);  // luster but no colour
    struct Case {
        const char* name;
        std::function<void(render::LitPixel&)> lines;
        uint8_t lit_color;
    };
    const Case cases[] = {
        {"no light at all darkens to shade 0", [](render::LitPixel&) {}, 0x10},
        {"AMBIENCE 1 keeps the shade", [](render::LitPixel& p) { p.state.light_sum += 1.0f; }, 0x18},
        {"AMBIENCE 2 brightens to 15", [](render::LitPixel& p) { p.state.light_sum += 2.0f; }, 0x1F},
        {"AMBIENCE 0.3 twice", [](render::LitPixel& p) {
             p.state.light_sum += 0.3f;
             p.state.light_sum += 0.3f;
         }, 0x15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw_plane(10, 10, 19, 19, 0x18, 1, 10.0f);
        Program program;
        program.body = [&](render::LitPixel& p) {
            EXPECT_EQ(p.state.light_sum, 0.0f);  // reset for every pixel
            EXPECT_EQ(p.state.intensity, 1.0f);
            c.lines(p);
            return true;
        };
        EXPECT_EQ(render::light_pass(camera, *depth, &state, program),
                  render::LightPassEnd::Completed);
        EXPECT_EQ(program.pixels, 100);
        EXPECT_EQ(platform::pc().graphics[15 * 320 + 15], c.lit_color);
        EXPECT_EQ(platform::pc().graphics[15 * 320 + 35], 0x28);
        EXPECT_EQ(platform::pc().graphics[15 * 320 + 55], 0x00);
    }
}

TEST_F(LightingTest, pass_ends_at_a_pending_key_or_a_failing_pixel) {
    draw_plane(10, 10, 19, 19, 0x18, 1, 10.0f);
    Program program;
    program.body = [](render::LitPixel& p) {
        p.state.light_sum = 2.0f;
        return true;
    };
    state.raise(platform::SignalStatement);
    EXPECT_EQ(render::light_pass(camera, *depth, &state, program),
              render::LightPassEnd::KeyPending);
    EXPECT_EQ(program.pixels, 1);  // the first pixel is shaded, then the poll stops the pass
    EXPECT_EQ(platform::pc().graphics[10 * 320 + 10], 0x1F);
    EXPECT_EQ(platform::pc().graphics[10 * 320 + 11], 0x18);
    EXPECT_EQ(render::light_pass(camera, *depth, nullptr, program),
              render::LightPassEnd::Completed);
    EXPECT_EQ(platform::pc().graphics[19 * 320 + 19], 0x1F);
    EXPECT_TRUE(state.stop_pending());

    draw_plane(10, 10, 19, 19, 0x18, 1, 10.0f);
    Program failing;
    failing.body = [&](render::LitPixel& p) {
        p.state.light_sum = 2.0f;
        return failing.pixels < 3;
    };
    EXPECT_EQ(render::light_pass(camera, *depth, nullptr, failing),
              render::LightPassEnd::ProgramStopped);
    EXPECT_EQ(platform::pc().graphics[10 * 320 + 11], 0x1F);
    EXPECT_EQ(platform::pc().graphics[10 * 320 + 12], 0x18);  // the failing pixel keeps its colour
}

// A program of fixed steps, as light details that only light report
// themselves after their first pixel.
struct FixedProgram : render::LightProgram {
    render::FixedLightSteps steps;
    bool run_pixel(render::LitPixel& pixel) override {
        render::run_fixed_steps(pixel, steps);
        return true;
    }
    bool fixed_steps(render::FixedLightSteps& out) const override {
        out = steps;
        return true;
    }
};

// On several threads the pass gives the one-thread bytes; a key that comes
// mid-pass leaves lit exactly a prefix of the pixels in screen order.
TEST_F(LightingTest, pass_on_several_threads_gives_the_same_bytes_and_stops_at_a_key_after_a_prefix) {
    using Kind = render::FixedLightStep::Kind;
    FixedProgram program;
    program.steps = {{Kind::Ambience, {}, 0.2f},     {Kind::Radial, {}, 9.0f},     {Kind::CameraLight, {}, 0.0f},
                     {Kind::Intensity, {}, 0.6f},    {Kind::Specular, {}, 8.0f},   {Kind::WorldLight, {-3, 4, -6}, 0.0f},
                     {Kind::Radial, {}, 0.0f},       {Kind::WorldLight, {2, 1, -4}, 0.0f}};
    auto draw = [&] {
        platform::pc().graphics.fill(0);
        draw_plane(0, 0, 319, 199, 0x35, 1, 12.0f, 0.3f, -0.2f);
        draw_plane(40, 30, 200, 150, 0x78, 2, 8.0f, -0.4f, 0.1f);
        draw_plane(250, 3, 300, 190, 0x00, 1, 5.0f);  // drawn with luster, no colour
    };
    draw();
    render::light_pass(camera, *depth, nullptr, program);
    const auto one_thread = platform::pc().graphics;
    for (int threads : {2, 3, 4}) {
        SCOPED_TRACE(threads);
        platform::ThreadPool pool(threads);
        draw();
        EXPECT_EQ(render::light_pass(camera, *depth, &state, program, &pool),
                  render::LightPassEnd::Completed);
        EXPECT_TRUE(platform::pc().graphics == one_thread);
    }

    // A key pressed on another thread after a few delays. Whether it comes
    // mid-pass depends on how the threads are scheduled: they may light
    // every chunk before it, and then the whole screen is the prefix. Every
    // run must leave a prefix lit; at least one must stop early, or the key
    // is not stopping the threads at all.
    platform::ThreadPool pool(4);
    int stopped_early = 0;
    for (int delay_us : {0, 100, 300, 1000}) {
        SCOPED_TRACE(delay_us);
        draw();
        const auto drawn = platform::pc().graphics;
        // With the exact arithmetic on every pixel: the estimate lights a
        // frame so fast that the other threads could finish it before the
        // key, and no prefix would be left unlit.
        render::LightPassEnd end;
        {
            test_support::KeyFromThread key(std::chrono::microseconds(delay_us), platform::key::Esc);
            end = render::light_pass(camera, *depth, &state, program, &pool,
                                     render::ShadingControl{config::ShadingMode::Exact});
        }
        const auto& screen = platform::pc().graphics;
        int lit = 0;
        while (lit < 64000 && screen[lit] == one_thread[lit]) ++lit;
        EXPECT_GT(lit, 0);
        if (lit < 64000 - 320) ++stopped_early;
        // A pass that lit everything may have ended before the key.
        if (lit < 64000) {
            EXPECT_EQ(end, render::LightPassEnd::KeyPending);
        }
        for (int p = lit; p < 64000; ++p)
            if (screen[p] != drawn[p]) {
                ADD_FAILURE() << "pixel " << p << " lit after the unlit pixel " << lit;
                break;
            }
        language::take_failure(state);
    }
    EXPECT_GT(stopped_early, 0);
}

// The pass keeps per-pixel geometry, per-column and per-row view angles and
// the camera-space positions of world lights; none of that may change a bit
// of what the plain operations give.
TEST_F(LightingTest, pass_gives_exactly_the_plain_light_contribution) {
    render::ViewRecord view{camera.scale_x, camera.scale_y, 1.0f};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), uz(4.0f, 12.0f);
    for (int i = 0; i < 40; ++i) {
        const Point3 a = {u(random) * 3, u(random) * 2, uz(random)}, b = {u(random) * 3, u(random) * 2, uz(random)},
                     c = {u(random) * 3, u(random) * 2, uz(random)};
        render::fill_triangle(a, b, c, *depth, view, {int16_t(16 * (1 + i % 15) + 7), int16_t(1 + i % 2)});
    }
    render::add_position(camera.camera_list, {1.0f, 2.0f, -3.0f});
    render::add_rotation(camera.camera_list, 1, 0.3f);
    const Point3 world = {4.0f, 5.0f, -6.0f};

    std::vector<float> expected(64000, -1.0f);
    for (int p = 0; p < 64000; ++p) {
        if (!platform::pc().graphics[p] || !render::luster_at(*depth, p)) continue;
        Point3 at = world;
        render::transform_inverse(camera.camera_list, at);
        render::LightRecord first{at[0], at[1], at[2], 6.0f}, second{0.0f, 0.0f, 0.0f, 6.0f};
        const int m = render::luster_at(*depth, p);
        expected[p] = 0.5f * render::light_contribution(*depth, camera, first, 15.0f, p, m);
        expected[p] = expected[p] + render::light_contribution(*depth, camera, second, 15.0f, p, m);
    }
    Program program;
    int compared = 0;
    program.body = [&](render::LitPixel& p) {
        p.state.intensity = 0.5f;
        p.state.spec_exponent = 6.0f;
        p.state.radial = 15.0f;
        p.add_world_light(world);
        p.state.intensity = 1.0f;
        p.add_camera_light({0.0f, 0.0f, 0.0f});
        EXPECT_EQ(p.state.light_sum, expected[p.pixel()]) << p.pixel();
        ++compared;
        return true;
    };
    render::light_pass(camera, *depth, nullptr, program);
    EXPECT_GT(compared, 3000);
}

// The pass splits the first two turns of a light between its column and its
// row; the result must be what the two turns give, bit for bit, for lights
// on the axes, of either sign of zero, and for more lights than it keeps.
TEST_F(LightingTest, turn_for_a_pixel_is_the_two_turns_of_rotate_in_plane) {
    render::LightingView view(camera, *depth);
    std::vector<Point3> lights = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f},  {0.0f, 0.0f, -5.0f}, {0.0f, 3.0f, 0.0f},
                                  {-0.0f, 0.0f, -2.0f}, {3.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, {-10.0f, 15.0f, -20.0f}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-30.0f, 30.0f);
    for (int i = 0; i < 12; ++i) lights.push_back({u(random), u(random), u(random)});
    int differing = 0;
    for (int round = 0; round < 2; ++round)
        for (const Point3& light : lights)
            for (int row = 0; row < 200; row += row == 99 ? 1 : 3)
                for (int column = 0; column < 320; column += column == 159 ? 1 : 7) {
                    Point3 expected = light;
                    render::rotate_in_plane(expected, -float(std::atan2(double(column - 160), double(camera.scale_x))),
                                            0, 2);
                    render::rotate_in_plane(expected, -float(std::atan2(double(100 - row), double(camera.scale_y))),
                                            1, 2);
                    const Point3 turned = view.turned_for_pixel(light, column, row);
                    differing += std::memcmp(turned.data(), expected.data(), sizeof(Point3)) != 0;
                }
    EXPECT_EQ(differing, 0);
}

}  // namespace

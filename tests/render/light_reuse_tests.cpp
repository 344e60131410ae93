// The lighting pass with what a compile keeps from frame to frame: every
// frame must come out as the bytes of a pass that lights every pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/thread_pool.h"
#include "render/interval_shading.h"
#include "render/light_reuse.h"
#include "render/lighting.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "tests/render/lighting_test_support.h"
#include "tests/support/headless_fixture.h"

namespace {

using Kind = render::FixedLightStep::Kind;
using Screen = std::array<uint8_t, render::ScreenPixels>;

// Light details that only light, as the pass sees them; `fixed` false makes
// them details that must run at every pixel, `failing` stops the pass at
// its first pixel; on_pixel runs before each pixel the program lights.
struct StepProgram : render::LightProgram {
    render::FixedLightSteps steps = {{Kind::Ambience, {}, 0.1f},  {Kind::Specular, {}, 2.0f},
                                     {Kind::Intensity, {}, 0.4f}, {Kind::WorldLight, {-3, 4, -6}, 0},
                                     {Kind::Radial, {}, 5.0f},    {Kind::CameraLight, {}, 0}};
    bool fixed = true;
    bool failing = false;
    std::function<void()> on_pixel;
    bool run_pixel(render::LitPixel& pixel) override {
        if (on_pixel) on_pixel();
        if (failing) return false;
        render::run_fixed_steps(pixel, steps);
        return true;
    }
    bool fixed_steps(render::FixedLightSteps& out) const override {
        out = steps;
        return fixed;
    }
};

// A pixel on the left edge of the near rectangle: its left neighbour is of
// the background's group and far behind, so it does not count until it
// changes group.
constexpr int Edge = 80 * 320 + 40;

class LightReuseTest : public lighting_test::LightingTest {
protected:
    void SetUp() override {
        LightingTest::SetUp();
        render::add_position(camera.camera_list, {0.5f, -1.0f, -2.0f});
    }
    // A tilted background of luster 1, a nearer rectangle of luster 2
    // (moved right by `shift` columns) and a strip drawn with luster but no
    // colour.
    void draw_scene(int shift = 0) {
        platform::pc().graphics.fill(0);
        render::clear_depth_buffer(*depth);
        draw_plane(0, 0, 319, 199, 0x35, 1, 12.0f, 0.3f, -0.2f);
        draw_plane(40 + shift, 30, 200 + shift, 150, 0x78, 2, 8.0f, -0.4f, 0.1f);
        draw_plane(250, 3, 300, 190, 0x00, 1, 5.0f, 0.0f, 0.0f);
    }
    Screen screen() const { return platform::pc().graphics; }
    // The frame as a pass without reuse lights it.
    Screen lit_afresh(const std::function<void()>& draw) {
        draw();
        render::light_pass(camera, *depth, nullptr, program);
        return screen();
    }
    render::LightPassEnd pass(render::LightReuse& reuse, platform::ThreadPool& pool,
                              language::RunState* polled = nullptr,
                              config::ShadingMode shading = config::ShadingMode::Interval) {
        return render::light_pass(camera, *depth, polled, program, &pool, render::ShadingControl{shading}, &reuse);
    }

    StepProgram program;
};

// Whatever a lit pixel is lit from, changed alone between two frames, makes
// the pixel lit afresh; a change of the camera or the light program makes
// every pixel lit afresh.
TEST_F(LightReuseTest, a_pixel_is_lit_afresh_when_anything_it_is_lit_from_changed) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool local;  // most pixels keep their shade
    };
    const Case cases[] = {
        {"its shade", [&] { platform::pc().graphics[Edge + 5] = 0x7B; }, true},
        {"its luster", [&] { render::set_luster(*depth, Edge + 5, 1); }, true},
        {"its depth", [&] { depth->depth[Edge + 5] *= 1.01f; }, true},
        {"a neighbour's depth", [&] { depth->depth[Edge + 6] *= 1.01f; }, true},
        {"a neighbour's group", [&] { platform::pc().graphics[Edge - 1] = 0x75; }, true},
        {"a neighbour drawn no more",
         [&] {
             platform::pc().graphics[Edge - 1] = 0;
             render::set_luster(*depth, Edge - 1, 0);
         },
         true},
        {"the camera's scale", [&] { camera.scale_y *= 1.05f; }, false},
        {"the camera's place", [&] { render::add_position(camera.camera_list, {0.25f, 0.0f, 0.0f}); }, false},
        {"an intensity", [&] { program.steps[2].value = 0.45f; }, false},
    };
    for (int threads : {1, 4}) {
        platform::ThreadPool pool(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << threads << " threads");
            const render::CameraRecord camera_before = camera;
            const StepProgram program_before = program;
            render::LightReuse reuse;
            draw_scene();
            ASSERT_EQ(pass(reuse, pool), render::LightPassEnd::Completed);
            const Screen before = screen();

            auto changed = [&] {
                camera = camera_before;
                program = program_before;
                draw_scene();
                c.change();
            };
            const Screen expected = lit_afresh(changed);
            ASSERT_TRUE(expected != before) << "the change shows in the picture";
            changed();
            const render::LitPixelCounts counts_before = reuse.counts();
            EXPECT_EQ(pass(reuse, pool), render::LightPassEnd::Completed);
            EXPECT_TRUE(screen() == expected);
            const uint64_t lit = reuse.counts().lit - counts_before.lit;
            const uint64_t reused = reuse.counts().reused - counts_before.reused;
            if (c.local)
                EXPECT_GT(reused, lit * 9 / 10);
            else
                EXPECT_EQ(reused, 0u);
            camera = camera_before;
            program = program_before;
        }
    }
}

// Unchanged frames keep every shade but the first lit pixel's, which runs
// the program; a frame that is not lit to its end, or not by fixed steps,
// is not kept, so the frame after it is lit afresh.
TEST_F(LightReuseTest, only_a_frame_lit_to_its_end_by_fixed_steps_is_kept) {
    const Screen expected = lit_afresh([&] { draw_scene(); });
    const Screen moved = lit_afresh([&] { draw_scene(3); });
    struct Case {
        const char* name;
        std::function<void(int threads)> set_up;
        render::LightPassEnd end;
    };
    const Case cases[] = {
        {"details that run at every pixel", [&](int) { program.fixed = false; }, render::LightPassEnd::Completed},
        {"a first pixel that fails", [&](int) { program.failing = true; }, render::LightPassEnd::ProgramStopped},
        // The pass tests the key after every pixel without polling the
        // keyboard: a key that the first pixel's run brings, or one
        // another thread presses meanwhile, stops it.
        {"a key after the first pixel",
         [&](int) { program.on_pixel = [] { platform::pc().queue_key(platform::key::Esc); }; },
         render::LightPassEnd::KeyPending},
        {"a key pressed on another thread",
         [&](int) {
             program.on_pixel = [] { test_support::KeyFromThread key(std::chrono::microseconds(0), platform::key::Esc); };
         },
         render::LightPassEnd::KeyPending},
    };
    for (int threads : {1, 4}) {
        platform::ThreadPool pool(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << threads << " threads");
            render::LightReuse reuse;
            draw_scene();
            ASSERT_EQ(pass(reuse, pool), render::LightPassEnd::Completed);
            draw_scene();
            ASSERT_EQ(pass(reuse, pool), render::LightPassEnd::Completed);
            EXPECT_TRUE(screen() == expected);
            EXPECT_EQ(reuse.counts().reused, reuse.counts().lit / 2 - 1);

            c.set_up(threads);
            draw_scene(3);
            EXPECT_EQ(pass(reuse, pool, &state), c.end);
            language::take_failure(state);
            test_support::install_graphics_pc();
            program = StepProgram{};
            const uint64_t reused = reuse.counts().reused;
            draw_scene(3);
            EXPECT_EQ(pass(reuse, pool), render::LightPassEnd::Completed);
            EXPECT_TRUE(screen() == moved);
            EXPECT_EQ(reuse.counts().reused, reused) << "nothing kept from the frame before";
        }
    }
}

// A key pending mid-pass leaves exactly a prefix of the lit pixels lit, in
// screen order, as the pass without reuse leaves it. The key comes from
// another thread after a few delays, so that at least one lands while
// pixels are still being lit. The upper half of the frame keeps its shades
// and the lower half is lit afresh, so that on several threads the key
// mostly comes while chunks are still being lit.
TEST_F(LightReuseTest, a_key_mid_pass_leaves_a_prefix_lit) {
    auto draw_second = [&] {
        draw_scene();
        for (int p = render::ScreenPixels / 2; p < render::ScreenPixels; ++p) depth->depth[p] *= 1.001f;
    };
    const Screen expected = lit_afresh(draw_second);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        platform::ThreadPool pool(threads);
        int stopped_early = 0;
        for (int delay_us : {0, 100, 300, 1000}) {
            SCOPED_TRACE(delay_us);
            render::LightReuse reuse;
            draw_scene();
            ASSERT_EQ(pass(reuse, pool), render::LightPassEnd::Completed);
            draw_second();
            const Screen drawn = screen();
            render::LightPassEnd end;
            {
                test_support::KeyFromThread key(std::chrono::microseconds(delay_us), platform::key::Esc);
                // The exact arithmetic on every pixel: with the estimate the
                // pass could end before the key comes.
                end = pass(reuse, pool, &state, config::ShadingMode::Exact);
            }
            const Screen& lit = platform::pc().graphics;
            int prefix = 0;
            while (prefix < render::ScreenPixels && lit[prefix] == expected[prefix]) ++prefix;
            EXPECT_GT(prefix, 0);
            if (prefix < render::ScreenPixels - 320) ++stopped_early;
            // A pass that lit everything may have ended before the key.
            if (prefix < render::ScreenPixels) {
                EXPECT_EQ(end, render::LightPassEnd::KeyPending);
            }
            for (int p = prefix; p < render::ScreenPixels; ++p)
                if (lit[p] != drawn[p]) {
                    ADD_FAILURE() << "pixel " << p << " lit after the unlit pixel " << prefix;
                    break;
                }
            language::take_failure(state);
            test_support::install_graphics_pc();
        }
        EXPECT_GT(stopped_early, 0) << "the key does not stop the pass";
    }
}

}  // namespace

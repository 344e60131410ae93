// The renderer on its hot paths: filling triangles (every surface of every
// frame) and lighting (the light details run for every lit pixel, each
// LIGHT costing thirty-odd calls of the mathematical library). The floor
// benchmark measures those library calls alone, the bound a lit frame is
// held against.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/bench_support.h"
#include "config/configuration.h"
#include "documents/document.h"
#include "language/glyph_file.h"
#include "platform/thread_pool.h"
#include "render/draw_batch.h"
#include "render/interpreter.h"
#include "render/lighting.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"

namespace {

using render::Point3;

using bench_support::default_camera;
using bench_support::install_machine;

// A grid of 16 x 10 cells of 20 x 20 pixels, two triangles each, covering
// the screen on a tilted plane: 320 triangles, 64000 pixels per frame.
void fill_triangle_full_screen(benchmark::State& state) {
    install_machine();
    auto depth = render::create_depth_buffer();
    const render::CameraRecord camera = default_camera();
    const render::ViewRecord view = render::make_view(camera, float(state.range(0)));
    auto point = [&](int column, int row) {
        const float sx = float(column * 20 - 160), sy = float(100 - row * 20);
        const float z = 10.0f + 0.02f * sx;
        return Point3{sx * z / camera.scale_x, sy * z / camera.scale_y, z};
    };
    for (auto _ : state) {
        render::clear_depth_buffer(*depth);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 16; ++c) {
                const Point3 a = point(c, r), b = point(c + 1, r), d = point(c, r + 1), e = point(c + 1, r + 1);
                render::fill_triangle(a, b, e, *depth, view, {0x28, 1});
                render::fill_triangle(a, e, d, *depth, view, {0x39, 1});
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320);
    state.counters["frame_ms"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(fill_triangle_full_screen)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

// A frame's drawing through the part interpreter, on one thread or in bands
// of rows on a pool (the second argument, threads): the benchmark
// animation's sphere of draw mode 24 filling most of the screen (first
// argument 0), or a sphere of draw mode 99 a sixth of the screen across,
// 19 600 triangles of a pixel or two and their edges, the small surfaces of
// SCENE (1). The interpreter's own work stays on the calling thread, the
// pool's other threads drawing meanwhile.
void draw_frame_in_bands(benchmark::State& state) {
    install_machine();
    auto depth = render::create_depth_buffer();
    const render::CameraRecord camera = default_camera();
    config::Configuration config;
    language::RunState run;
    run.current_color = 2 * 16 + 10;
    run.current_luster = 1;
    run.current_draw_mode = 4;
    language::GlyphTable glyphs;
    language::GlobalVariableTable globals;
    render::TransformList object_list;
    documents::ObjectDocument object;
    documents::NamedSection* part = documents::add_section(object.parts, "BALL");
    static const char* const surfaces[2][2] = {{"MODE 24", "SPHERE A, B AT 0, 0, 4 SIZE 1"},
                                                {"MODE 99", "SPHERE A, B AT 0, 0, 12 SIZE 0.6"}};
    for (const char* line : surfaces[state.range(0)]) documents::add_line(part->lines, line);
    platform::ThreadPool pool(int(state.range(1)));
    const std::unique_ptr<render::DrawBatch> batch = render::DrawBatch::create(pool);
    for (auto _ : state) {
        platform::pc().graphics.fill(0);
        render::clear_depth_buffer(*depth);
        render::draw_batched(*depth, batch.get(), [&] {
            render::run_object_part(&globals, run, config, glyphs, *depth, camera, 0, object, object_list);
        });
    }
    state.counters["frame_ms"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(draw_frame_in_bands)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"surface", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A full screen of one lit surface: a tilted plane in colour group 2.
struct LitScreen {
    std::unique_ptr<render::DepthBuffer> depth = render::create_depth_buffer();
    render::CameraRecord camera = default_camera();

    explicit LitScreen(int luster) {
        install_machine();
        render::add_position(camera.camera_list, {0.0f, 1.0f, -5.0f});
        render::add_rotation(camera.camera_list, 1, 0.2f);
        render::add_rotation(camera.camera_list, 0, -0.1f);
        for (int p = 0; p < render::ScreenPixels; ++p) {
            const double sx = p % 320 - 160, sy = 100 - p / 320;
            depth->depth[p] = float(20.0 / (1.0 - 0.3 * sx / camera.scale_x - 0.2 * sy / camera.scale_y));
            render::set_luster(*depth, p, luster);
        }
        reset_colors();
    }
    void reset_colors() { platform::pc().graphics.fill(0x28); }
};

// The light details "AMBIENCE 0.2", "LIGHT x, y, z" with the statements
// already decoded: what the pass costs beyond the interpreter.
struct OneWorldLight : render::LightProgram {
    bool run_pixel(render::LitPixel& pixel) override {
        pixel.state.light_sum += 0.2f;
        pixel.add_world_light({-10.0f, 15.0f, -20.0f});
        return true;
    }
};

// "LIGHT CAMERA": the light straight ahead of every view ray.
struct CameraLight : render::LightProgram {
    bool run_pixel(render::LitPixel& pixel) override {
        pixel.add_camera_light({0.0f, 0.0f, 0.0f});
        return true;
    }
};

template <class Program>
void light_pass_full_screen(benchmark::State& state) {
    LitScreen screen(int(state.range(0)));
    Program program;
    for (auto _ : state) {
        state.PauseTiming();
        screen.reset_colors();
        state.ResumeTiming();
        render::light_pass(screen.camera, *screen.depth, nullptr, program);
    }
    state.SetItemsProcessed(state.iterations() * render::ScreenPixels);
    state.counters["frame_ms"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(light_pass_full_screen<OneWorldLight>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(light_pass_full_screen<CameraLight>)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The shading arithmetic of one pixel and one light, as the plain
// operations compute it (geometry included), over a row of pixels.
void light_contribution_per_pixel(benchmark::State& state) {
    LitScreen screen(int(state.range(0)));
    int p = 100 * 320;
    for (auto _ : state) {
        render::LightRecord light{-10.0f, 15.0f, -20.0f, 4.0f};
        benchmark::DoNotOptimize(
            render::light_contribution(*screen.depth, screen.camera, light, 0.0f, p, int(state.range(0))));
        if (++p == 101 * 320) p = 100 * 320;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(light_contribution_per_pixel)->Arg(1)->Arg(2);

// One light on a pixel whose geometry is already known (a second LIGHT).
void light_from_geometry_per_pixel(benchmark::State& state) {
    LitScreen screen(1);
    const render::PixelGeometry geometry = render::pixel_geometry(100 * 320 + 37, screen.camera, *screen.depth);
    for (auto _ : state) {
        render::LightRecord light{-10.0f, 15.0f, -20.0f, 4.0f};
        benchmark::DoNotOptimize(render::light_from_geometry(geometry, light, 0.0f, int(state.range(0))));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(light_from_geometry_per_pixel)->Arg(1)->Arg(2);

void shade_pixel_per_pixel(benchmark::State& state) {
    install_machine();
    platform::pc().graphics.fill(0x28);
    int p = 0;
    float sum = 0.3f;
    for (auto _ : state) {
        render::shade_pixel(p, sum);
        sum += 0.001f;
        if (++p == render::ScreenPixels) p = 0, sum = 0.3f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(shade_pixel_per_pixel);

// The floor: the library calls one LIGHT makes for one pixel when nothing is
// shared (five turns of four calls each, the slopes' atan2 and tan, the
// angles, two square roots and the specular power): 37 calls.
void libm_calls_of_one_light(benchmark::State& state) {
    double x = 0.3, y = 0.7;
    for (auto _ : state) {
        double s = 0.0;
        for (int i = 0; i < 5; ++i) {
            const double r = std::hypot(x, y), a = std::atan2(x, y) + 0.1;
            s += r * std::sin(a) + r * std::cos(a);
        }
        s += std::atan2(x, s) + std::atan2(y, s) + std::atan2(s, x) + std::atan2(s, y);
        s += std::tan(s * 1e-3) + std::tan(x * s * 1e-3);
        s += std::atan2(x + s, y) + std::atan(std::hypot(s, y));
        s += std::sqrt(s * s + 1.0) + std::sqrt(s * s + 2.0);
        s += std::atan2(std::hypot(s, x), y) + std::cos(s);
        s += std::atan2(std::hypot(s, y), x) + 1.0 / std::pow(s * 1e-3 + 1.0, 4.0);
        benchmark::DoNotOptimize(s);
        x = 0.3 + s * 1e-9;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["full_screen_ms"] = benchmark::Counter(double(state.iterations()) / 64000.0 / 1000.0,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(libm_calls_of_one_light);

}  // namespace

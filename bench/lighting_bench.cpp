// The per-pixel work of a frame that this module's statements drive: the
// lighting pass with the light details interpreted for every lit pixel of a
// full screen, and PRINT tested at every pixel.
//
// Each LIGHT costs thirty-odd calls of the mathematical library (about 330
// ns a pixel on the reference machine, some 21 ms a frame); the aim is a lit
// frame within 1.5 times that, interpreter included. ns_per_pixel is the
// time of the whole pass divided by the 64000 lit pixels.
//
// The second argument is the number of threads of the run's pool (0: the
// processor's hardware threads); details that only light share the pixels
// out over them, the rest stay on one. Real time, since the work is spread.
// The third is the shading of such details: 0 from the estimate where it
// settles the shade (the default), 1 the exact arithmetic for every pixel.
//
// light_details_unchanged_screen lights the same frame again and again
// with the shades kept from frame to frame: the cost of a pixel that keeps
// its shade, the comparison and the frame's copies included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "language/exec_context.h"
#include "language/glyph_file.h"
#include "language/lexer.h"
#include "platform/thread_pool.h"
#include "render/camera_light.h"
#include "render/light_reuse.h"
#include "render/pixels.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "config/configuration.h"
#include "tests/support/detail_lines.h"

namespace {

using bench_support::install_machine;
using Details = test_support::DetailLines;

const std::vector<const char*> OneLight = {"LIGHT -10, 15, -20"};
const std::vector<const char*> AmbienceAndLight = {"AMBIENCE 0.2", "INTENSITY 0.8", "LIGHT -10, 15, -20"};
const std::vector<const char*> CameraLight = {"LIGHT CAMERA"};
const std::vector<const char*> TwoLights = {"LIGHT -10, 15, -20", "LIGHT 30, 5, -10"};
// No LIGHT at all: what the interpreter and the pass cost around the lights.
const std::vector<const char*> NoLight = {"AMBIENCE 0.2", "IF A < 1", "  B = 2"};

// Camera standing back and turned a little, looking at a tilted plane that
// fills the screen in colour group 2 with the given luster. With reuse, the
// pass keeps each frame for the next, which is the same: every pixel but the
// first takes the kept shade, so ns_per_pixel is what a reused pixel costs.
void light_plane(benchmark::State& state, const std::vector<const char*>& lines, render::LightReuse* reuse) {
    install_machine();
    auto depth = render::create_depth_buffer();
    render::CameraRecord camera = bench_support::default_camera();
    render::add_position(camera.camera_list, {0.0f, 1.0f, -5.0f});
    render::add_rotation(camera.camera_list, 1, 0.2f);
    render::add_rotation(camera.camera_list, 0, -0.1f);
    const int luster = int(state.range(0));
    for (int p = 0; p < render::ScreenPixels; ++p) {
        const double sx = p % 320 - 160, sy = 100 - p / 320;
        depth->depth[p] = float(20.0 / (1.0 - 0.3 * sx / camera.scale_x - 0.2 * sy / camera.scale_y));
        render::set_luster(*depth, p, luster);
    }
    language::RunState run;
    run.fast_flag = 0;  // the per-pixel key poll is part of a normal pass
    const config::ShadingMode shading =
        state.range(2) != 0 ? config::ShadingMode::Exact : config::ShadingMode::Interval;
    language::GlobalVariableTable globals;
    Details details(lines);
    const int threads = state.range(1) > 0 ? int(state.range(1)) : platform::default_thread_count();
    platform::ThreadPool pool(threads);
    state.counters["threads"] = threads;
    for (auto _ : state) {
        platform::pc().graphics.fill(0x28);
        render::run_light_details(run, shading, camera, *depth, details.lines, &globals, &pool, reuse);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * render::ScreenPixels);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * render::ScreenPixels * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <const std::vector<const char*>* Lines>
void light_details_full_screen(benchmark::State& state) {
    light_plane(state, *Lines, nullptr);
}

void light_details_unchanged_screen(benchmark::State& state) {
    render::LightReuse reuse;
    light_plane(state, OneLight, &reuse);
}
// {luster, threads, exact}
BENCHMARK(light_details_full_screen<&OneLight>)
    ->ArgsProduct({{1, 2}, {1, 2, 0}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(light_details_full_screen<&AmbienceAndLight>)
    ->ArgsProduct({{1}, {1, 2, 0}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(light_details_full_screen<&CameraLight>)
    ->ArgsProduct({{1}, {1, 2, 0}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(light_details_full_screen<&TwoLights>)
    ->ArgsProduct({{1}, {1, 2, 0}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(light_details_unchanged_screen)->ArgsProduct({{1}, {1, 0}, {0}})->UseRealTime()->Unit(benchmark::kMillisecond);
// A variable assigned: one thread whatever the pool.
BENCHMARK(light_details_full_screen<&NoLight>)->Args({1, 2, 0})->UseRealTime()->Unit(benchmark::kMillisecond);

// Text across the whole screen the way details draw it: PRINT for every
// pixel, each test running the glyph script of the character under the
// point. ns_per_test is the time of one PRINT.
void print_full_screen(benchmark::State& state) {
    install_machine();
    language::GlyphTable glyphs;
    const bool loaded = language::load_glyphs(glyphs, VOLIBEX_SHARE_DIR);
    if (!loaded) {
        state.SkipWithError("no glyph file");
        return;
    }
    language::ExecContext context;
    Details lines({"TEXT X, Y AT 0, 0 SIZE 32, 200", "PRINT \"VOLIBEX 3D\""});
    render::TextBox box;
    render::set_text_box(lines.lines[0], context, box);
    int inside = 0;
    for (auto _ : state) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                context.variables[23] = float(x);
                context.variables[24] = float(y);
                render::test_text(glyphs, lines.lines[1], context, box);
                inside += context.condition;
            }
    }
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations() * render::ScreenPixels);
    state.counters["ns_per_test"] = benchmark::Counter(double(state.iterations()) * render::ScreenPixels * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(print_full_screen)->Unit(benchmark::kMillisecond);

}  // namespace

// The costs the platform puts on every statement of a run (the keyboard
// poll) and on every frame (composing the canvas).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "language/exec_context.h"
#include "platform/backends/headless.h"
#include "platform/compositor.h"
#ifdef VOLIBEX_HAVE_WINDOW
#include "platform/backends/sdl_window.h"
#endif

namespace {

void headless_key_waiting(benchmark::State& state) {
    platform::HeadlessPc machine{platform::HeadlessOptions{}};
    for (auto _ : state) benchmark::DoNotOptimize(machine.key_waiting());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(headless_key_waiting);

// The poll of a run between its statements: a request of the frame writer,
// the run's failure, then the keyboard.
void run_state_poll(benchmark::State& state) {
    platform::install_pc(std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{}));
    language::RunState run;
    for (auto _ : state) benchmark::DoNotOptimize(run.stop_pending());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(run_state_poll);

// What a lit pixel, a drawing thread and raise test instead of polling:
// the run's failure, a request, the keyboard's flag.
void run_state_flag_test(benchmark::State& state) {
    platform::install_pc(std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{}));
    language::RunState run;
    for (auto _ : state) benchmark::DoNotOptimize(run.stop_flagged());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(run_state_flag_test);

#ifdef VOLIBEX_HAVE_WINDOW
// Needs a display (or SDL_VIDEODRIVER=dummy); the window stays open for
// every run of the benchmark.
void window_key_waiting(benchmark::State& state) {
    static std::string error;
    static std::unique_ptr<platform::Pc> machine = platform::create_window_pc({}, error);
    if (!machine) {
        state.SkipWithError(error.c_str());
        return;
    }
    machine->set_mode(platform::VideoMode::Text50);
    for (auto _ : state) benchmark::DoNotOptimize(machine->key_waiting());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(window_key_waiting)->MinTime(2.0);

// A run's poll between statements on the window, whose poll timer makes
// the backend's turn due about once a millisecond.
void window_run_state_poll(benchmark::State& state) {
    std::string error;
    std::unique_ptr<platform::Pc> machine = platform::create_window_pc({}, error);
    if (!machine) {
        state.SkipWithError(error.c_str());
        return;
    }
    machine->set_mode(platform::VideoMode::Text50);
    std::unique_ptr<platform::Pc> before = platform::exchange_pc(std::move(machine));
    {
        language::RunState run;
        for (auto _ : state) benchmark::DoNotOptimize(run.stop_pending());
    }
    platform::install_pc(std::move(before));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(window_run_state_poll)->MinTime(2.0);

// One frame shown: composing the canvas and drawing it into the window, at
// 4:3 (through the prescaled picture) or square pixels (whole steps). The
// window opens at the size the display gives; a compile in the window
// shows a frame at most every 16 ms.
void window_present(benchmark::State& state) {
    std::string error;
    platform::WindowOptions options;
    options.aspect = state.range(0) ? platform::DisplayAspect::Square : platform::DisplayAspect::FourThree;
    std::unique_ptr<platform::Pc> machine = platform::create_window_pc(options, error);
    if (!machine) {
        state.SkipWithError(error.c_str());
        return;
    }
    machine->set_mode(platform::VideoMode::Graphics);
    for (auto _ : state) machine->present();
}
BENCHMARK(window_present)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

void compose_canvas(benchmark::State& state) {
    platform::HeadlessPc machine{platform::HeadlessOptions{}};
    machine.set_mode(state.range(0) ? platform::VideoMode::Graphics : platform::VideoMode::Text50);
    for (size_t i = 0; i < machine.text.size(); i += 2) machine.text[i] = uint8_t(i * 7);
    for (size_t i = 0; i < machine.graphics.size(); ++i) machine.graphics[i] = uint8_t(i * 13);
    std::vector<uint32_t> canvas(platform::CanvasWidth * platform::CanvasHeight);
    for (auto _ : state) {
        platform::compose_canvas(machine, canvas.data());
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(compose_canvas)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

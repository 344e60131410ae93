// Whole frames of an animation compile, as volibex compile runs them: the
// benchmark animation (a sphere of draw mode 24 that fills most of the
// screen, one light at the camera, moving across), ten frames an iteration
// into a video file that is deleted again each time. The unlit variant
// leaves out the light details, so the difference between the two is the
// lighting pass; what remains is drawing, reading the object file, encoding
// and writing the frames.
//
// Measured on the reference machine: about 31 ms a lit frame (32 frames a
// second) against 6 ms unlit, so four fifths of a frame is the lighting
// pass; most of the rest is fill_triangle. The compiler's own work (object
// file, line checks, tokens, continuation file) stays below 2 percent of a
// frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "editors/document.h"
#include "editors/document_file.h"
#include "language/glyph_file.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "render/compiler.h"
#include "shell/configuration.h"

namespace {

namespace fs = std::filesystem;

constexpr int FramesPerIteration = 10;

// Says yes to deleting the video file and nothing else.
struct QuietDialog : render::RunDialog {
    render::ExistingVideo existing_video(std::string_view, int) override { return render::ExistingVideo::Restart; }
    void video_file_error() override {}
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void report_break(int, std::string_view, int) override { broken = true; }
    bool broken = false;
};

// A workspace of the shipped start-up files in a scratch directory, with
// the benchmark's object file.
struct Workspace {
    Workspace() {
        if (!platform::pc_installed()) {
            auto machine = std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{});
            machine->on_script_end = [] {};
            platform::install_pc(std::move(machine));
        }
        char pattern[] = "/tmp/volibex_compile_bench_XXXXXX";
        if (!::mkdtemp(pattern)) return;
        directory = pattern;
        for (const char* file : {"VOLIBEX.CFG", "VOLIBEX.RGB", "VOLIBEX.FNF"})
            fs::copy_file(fs::path(VOLIBEX_SHARE_DIR) / file, directory / file);
        fs::create_directories(directory / "WORK");
        fs::create_directories(directory / "VIDEO");
        fs::current_path(directory);
        if (!shell::load_configuration(config) || !shell::load_color_chart(*config) || !language::load_glyphs(*config))
            return;

        editors::ObjectDocument ball = editors::new_object_document("BIGBALL", *config->color_chart);
        editors::NamedSection* part = editors::add_section(ball.parts, "BALL");
        editors::add_line(part->lines, "COLOR 2 * 16 + 10");
        editors::add_line(part->lines, "MODE 24");
        editors::add_line(part->lines, "SPHERE A, B AT 0, 0, 0 SIZE 1");
        editors::add_line(ball.action, "COMPILE");
        editors::add_line(ball.camera, "POSITION 0, 0, -4");
        ready = editors::write_object_file((directory / "WORK" / "BIGBALL.WBJ").string(), ball);
    }
    ~Workspace() {
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(directory, ec);
    }

    editors::AnimationDocument animation(bool lit) const {
        editors::AnimationDocument doc = editors::new_animation_document("BENCH", *config->color_chart);
        editors::set_text(doc.time_increment, "0.1");
        editors::set_text(doc.frame_count, std::to_string(FramesPerIteration));
        editors::NamedSection* object = editors::add_section(doc.objects, "BIGBALL");
        editors::add_line(object->lines, "SHIFT X, TIME * 1.2 - 0.6");
        editors::add_line(object->lines, "COMPILE");
        editors::add_line(doc.camera, "POSITION 0, 0, -4");
        if (lit) editors::add_line(doc.light, "LIGHT CAMERA");
        return doc;
    }

    fs::path directory;
    std::unique_ptr<shell::Configuration> config;
    bool ready = false;
};

void compile_frames(benchmark::State& state, bool lit) {
    Workspace workspace;
    if (!workspace.ready) {
        state.SkipWithError("no workspace");
        return;
    }
    editors::AnimationDocument animation = workspace.animation(lit);
    QuietDialog dialog;
    for (auto _ : state) {
        render::compile_animation(*workspace.config, animation, dialog);
        if (dialog.broken) {
            state.SkipWithError("the compile broke");
            break;
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * FramesPerIteration, benchmark::Counter::kIsRate);
}

void BM_compile_lit_sphere(benchmark::State& state) { compile_frames(state, true); }
void BM_compile_unlit_sphere(benchmark::State& state) { compile_frames(state, false); }

BENCHMARK(BM_compile_lit_sphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compile_unlit_sphere)->Unit(benchmark::kMillisecond);

}  // namespace

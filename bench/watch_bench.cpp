// volibex watch from a save to the picture: the workspace read again, the
// text imported and checked, the picture made on the refresh's own machine
// and shown with its overlay, for every shipped object and frame 0 of every
// shipped animation (with the texts of its objects beside it). The window's
// own showing of the picture comes on top (README, "Performance").
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "cli/watch.h"
#include "documents/document_text.h"

namespace {

struct Example {
    const char* name;
    documents::DocumentKind kind;
};

constexpr Example Examples[] = {
    {"GLOBE", documents::DocumentKind::Object},     {"TORUS", documents::DocumentKind::Object},
    {"CRYSTAL", documents::DocumentKind::Object},   {"WAVES", documents::DocumentKind::Object},
    {"TITLE", documents::DocumentKind::Object},     {"VASE", documents::DocumentKind::Object},
    {"PEARL", documents::DocumentKind::Object},     {"FLOOR", documents::DocumentKind::Object},
    {"SHADOW", documents::DocumentKind::Object},    {"BIGBALL", documents::DocumentKind::Object},
    {"SCENE", documents::DocumentKind::Animation},  {"INTRO", documents::DocumentKind::Animation},
    {"BOUNCE", documents::DocumentKind::Animation}, {"BENCH", documents::DocumentKind::Animation},
};

// The example in its text form in the start directory, as a user keeps it
// beside the workspace; an animation's objects beside it too. The name of
// the text, or empty when a document cannot be read.
std::string write_texts(const bench_support::ExampleWorkspace& workspace, const Example& example) {
    const config::Configuration& config = *workspace.config;
    const auto write = [&](std::string_view name, const std::string& text) {
        const std::string file = documents::text_name(name) + ".txt";
        std::ofstream((workspace.directory / file).string(), std::ios::binary | std::ios::trunc) << text;
        return file;
    };
    const auto object_text = [&](std::string_view name) {
        documents::ObjectDocument object;
        if (!documents::read_object_file(config::path_in(config, config::Directory::Work, std::string(name) + ".WBJ"),
                                         object)
                 .ok())
            return std::string();
        return write(name, documents::object_text(object, *config.color_chart));
    };
    if (example.kind == documents::DocumentKind::Object) return object_text(example.name);
    documents::AnimationDocument animation;
    if (!workspace.read_animation(example.name, animation)) return {};
    for (const documents::NamedSection& entry : animation.objects)
        if (!documents::is_separator(entry) && object_text(documents::field_text(entry.name)).empty()) return {};
    return write(example.name, documents::animation_text(animation, *config.color_chart));
}

void BM_watch_refresh(benchmark::State& state) {
    bench_support::install_machine();
    const Example& example = Examples[state.range(0)];
    state.SetLabel(example.name);
    const bench_support::ExampleWorkspace workspace("watch");
    const std::string text = workspace.ready ? write_texts(workspace, example) : std::string();
    if (text.empty()) {
        state.SkipWithError("no workspace");
        return;
    }
    for (auto _ : state) {
        if (!cli::refresh_watch_once(workspace.directory.string(), text, 0)) {
            state.SkipWithError("the refresh gave no picture");
            return;
        }
    }
}

BENCHMARK(BM_watch_refresh)
    ->DenseRange(0, int(std::size(Examples)) - 1)
    ->ArgName("example")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

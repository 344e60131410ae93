#pragma once
// What the benchmarks set up alike: the PC they draw on and the camera of
// their scenes.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cli/workspace.h"
#include "config/configuration.h"
#include "documents/document.h"
#include "documents/document_file.h"
#include "jobs/compiler.h"
#include "language/glyph_file.h"

#include "platform/pc.h"
#include "render/rasteriser.h"
#include "tests/support/headless_fixture.h"

namespace bench_support {

// A headless PC in graphics mode, installed by the first benchmark that
// needs one and kept for the others.
inline void install_machine() {
    if (!platform::pc_installed()) test_support::install_graphics_pc();
}

// The projection of the default camera details: a focus of 0.6 radians and
// an aspect ratio of 0.8.
inline render::CameraRecord default_camera() {
    render::CameraRecord camera;
    camera.scale_x = float(160.0 / std::tan(0.3));
    camera.scale_y = float(0.8 / std::tan(0.3) * 160.0);
    return camera;
}

// The compile's dialog for benchmarks that compile: an existing video file
// is started again, every report is passed over, a break is noted.
struct QuietDialog : jobs::RunDialog {
    jobs::ExistingVideo existing_video(std::string_view, int) override { return jobs::ExistingVideo::Restart; }
    void video_file_error() override {}
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void report_break(int, std::string_view, const language::RunFailure&) override { broken = true; }
    int threads() override { return threads_wanted > 0 ? threads_wanted : RunDialog::threads(); }
    jobs::LitPixelReuse lit_pixel_reuse() override { return reuse; }
    void lit_pixels_counted(const render::LitPixelCounts& c) override { counts = c; }
    bool broken = false;
    int threads_wanted = 1;  // the threads that light the frames; 0: the processor's hardware threads
    jobs::LitPixelReuse reuse = jobs::LitPixelReuse::On;
    render::LitPixelCounts counts;  // of the last compile
};

// The shipped start-up files and example documents (WORK) with an empty
// VIDEO in a scratch directory, removed again with the object, and the
// Configuration and glyphs read from it. Install the PC first.
struct ExampleWorkspace {
    explicit ExampleWorkspace(const char* purpose) {
        namespace fs = std::filesystem;
        std::string pattern = std::string("/tmp/volibex_") + purpose + "_XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        directory = pattern;
        const fs::path share = VOLIBEX_SHARE_DIR;
        std::error_code ec;
        for (const char* file : {"VOLIBEX.CFG", "VOLIBEX.RGB", "VOLIBEX.FNF"})
            fs::copy_file(share / file, directory / file, ec);
        fs::create_directories(directory / "VIDEO", ec);
        fs::copy(cli::examples_directory(), directory / "WORK", ec);
        ready = !ec && config::load_configuration(config, directory.string()) && config::load_color_chart(*config) &&
                language::load_glyphs(glyphs, directory.string());
    }
    ~ExampleWorkspace() {
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
    }
    ExampleWorkspace(const ExampleWorkspace&) = delete;
    ExampleWorkspace& operator=(const ExampleWorkspace&) = delete;

    // The example animation NAME.WNM of WORK; false when it cannot be read.
    bool read_animation(const std::string& name, documents::AnimationDocument& animation) const {
        const std::string path = config::path_in(*config, config::Directory::Work, name + ".WNM");
        return documents::read_animation_file(path, animation).ok();
    }

    std::filesystem::path directory;
    std::unique_ptr<config::Configuration> config;
    language::GlyphTable glyphs;
    bool ready = false;
};

}  // namespace bench_support

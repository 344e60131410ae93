// The start-up files on arbitrary bytes: the first byte picks which of
// VOLIBEX.CFG, VOLIBEX.RGB and VOLIBEX.FNF the rest replaces, the shipped
// ones stand in for the others. The configuration is loaded and its
// directories walked as the tools walk them; the glyph scripts, which the
// lexer reads unchecked, are tokenised for every character.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "config/configuration.h"
#include "documents/document.h"
#include "language/exec_context.h"
#include "language/glyph_file.h"
#include "render/draw_loops.h"
#include "render/interpreter.h"
#include "render/rasteriser.h"
#include "tests/support/headless_fixture.h"

namespace {

namespace fs = std::filesystem;

const char* const StartFiles[] = {"VOLIBEX.CFG", "VOLIBEX.RGB", "VOLIBEX.FNF"};

const fs::path& scratch_directory() {
    static const fs::path directory = [] {
        fs::path d = fs::temp_directory_path() / ("fuzz_start_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (!platform::pc_installed()) test_support::install_headless_pc();
    const fs::path& directory = scratch_directory();
    const int chosen = data[0] % 3;
    for (int i = 0; i < 3; ++i) {
        const fs::path file = directory / StartFiles[i];
        if (i != chosen) {
            fs::copy_file(fs::path(VOLIBEX_SHARE_DIR) / StartFiles[i], file, fs::copy_options::overwrite_existing);
            continue;
        }
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }

    std::unique_ptr<config::Configuration> config;
    if (config::load_configuration(config, directory.string())) {
        config::load_color_chart(*config);
        for (config::Directory which : {config::Directory::Start, config::Directory::Work, config::Directory::Video}) {
            config::directory_exists(*config, which);
            config::path_in(*config, which, "NAME.WBJ");
        }
        config::configuration_bytes(*config);
    }
    language::GlyphTable glyphs;
    if (!language::load_glyphs(glyphs, directory.string()) || !config) return 0;

    // PRINT runs the scripts of its characters as they were read: every
    // character of the table, over a coarse grid.
    std::string every_character;
    for (int c = 32; c < 96; ++c)
        if (c != '"') every_character += char(c);
    documents::ObjectDocument object;
    documents::NamedSection* part = documents::add_section(object.parts, "GLYPHS");
    for (const std::string& line : {std::string("TEXT U, V AT -1, -0.3 SIZE 0.5, 0.6"),
                                   std::string("FOR V = -0.3 TO 0.3 STEP 0.15"),
                                   std::string("  FOR U = -1 TO 1 STEP 0.1"),
                                   "    PRINT \"" + every_character + "\"", std::string("      PLOT U, V, 0")})
        documents::add_line(part->lines, line);
    platform::pc().set_mode(platform::VideoMode::Graphics);
    std::unique_ptr<render::DepthBuffer> depth = render::create_depth_buffer();
    if (!depth) return 0;
    render::CameraRecord camera;
    camera.scale_x = 517.2f;
    camera.scale_y = 413.8f;
    language::GlobalVariableTable globals;
    render::TransformList object_list;
    render::LoopPrimitives primitives;
    language::RunState state;
    state.current_color = 15;
    state.current_draw_mode = 4;
    render::run_object_part(&globals, state, *config, glyphs, *depth, camera, 0, object, object_list, primitives);
    return 0;
}

#pragma once
// A small world for running object parts and action details in tests: a
// headless PC in graphics mode, a Configuration with drawing defaults, the
// run's state, a
// DepthBuffer, a camera that looks along +z from the origin, the global
// variables (the tests read results back from them) and an object document.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "documents/document.h"
#include "language/exec_context.h"
#include "language/lexer.h"
#include "platform/backends/headless.h"
#include "platform/signals.h"
#include "render/draw_loops.h"
#include "render/interpreter.h"
#include "render/object_driver.h"
#include "render/rasteriser.h"
#include "config/configuration.h"
#include "tests/support/headless_fixture.h"

namespace part_test {

inline constexpr float ScaleX = 517.2f;
inline constexpr float ScaleY = 413.8f;

class PartWorld : public testing::Test {
protected:
    void SetUp() override { install(""); }

    void TearDown() override { take(); }

    // A fresh PC whose keyboard plays `script` when the run waits for a key.
    void install(const std::string& script) {
        platform::HeadlessOptions options;
        options.script = platform::parse_key_script(script);
        test_support::install_graphics_pc(std::move(options));
        depth = render::create_depth_buffer();
        ASSERT_TRUE(depth);
        camera.scale_x = ScaleX;
        camera.scale_y = ScaleY;
        state.current_color = 15;
        state.current_luster = 0;
        state.current_quality = 0.0f;
        state.current_draw_mode = 4;
        state.wire_flag = 0;
        state.fast_flag = 0;
        config::set_setting(config, config::Setting::ObjectColor, "15");
        config::set_setting(config, config::Setting::ObjectLuster, "0");
        config::set_setting(config, config::Setting::ObjectQuality, "0");
        config::set_setting(config, config::Setting::DrawMode, "4");
        config::set_setting(config, config::Setting::WireMode, "N");
        config::set_setting(config, config::Setting::FastMode, "N");
    }

    void add_part(const char* name, std::initializer_list<const char*> lines) {
        documents::NamedSection* part = documents::add_section(object.parts, name);
        ASSERT_NE(part, nullptr);
        for (const char* line : lines) ASSERT_TRUE(documents::add_line(part->lines, line));
    }

    // Runs the part `index` of the object and returns the code of the
    // failure it left (platform::SignalUserInterrupt for a key, 0 for none).
    int run_part(int index = 0) {
        render::run_object_part(&globals, state, config, glyphs, *depth, camera, index, object, object_list, primitives);
        return take();
    }

    // Runs one part made of these lines.
    int run_lines(std::initializer_list<const char*> lines) {
        add_part("TEST", lines);
        return run_part(int(object.parts.size()) - 1);
    }

    // Runs the object's action details made of these lines.
    int run_action(std::initializer_list<const char*> lines) {
        for (const char* line : lines) EXPECT_TRUE(documents::add_line(object.action, line));
        std::vector<language::TokenLine> tokens;
        for (std::string& text : object.action.lines) tokens.push_back(language::tokenize_line(text.data()));
        render::run_action_details(&globals, state, config, glyphs, *depth, camera, object, object_list, tokens);
        return take();
    }

    int take() { return language::take_failure(state).code; }

    // The value of a global variable; NaN when it does not exist.
    float global(const char* name) const {
        for (int i = 0; i < globals.count; ++i)
            if (std::strcmp(globals.names[i], name) == 0) return globals.values[i];
        return std::numeric_limits<float>::quiet_NaN();
    }

    std::string detail() const { return state.error_detail; }
    std::string message() const { return state.error_message; }

    config::Configuration config;
    language::RunState state;
    language::GlyphTable glyphs;  // none: PRINT holds nowhere
    std::unique_ptr<render::DepthBuffer> depth;
    render::CameraRecord camera;
    language::GlobalVariableTable globals;
    render::TransformList object_list;
    documents::ObjectDocument object;
    // What the parts' draw loops draw with.
    render::LoopPrimitives primitives;
};

}  // namespace part_test

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "language/exec_context.h"
#include "language/lexer.h"
#include "platform/backends/headless.h"
#include "platform/signals.h"
#include "render/camera_light.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "shell/configuration.h"
#include "tests/support/detail_lines.h"
#include "tests/support/headless_fixture.h"

namespace {

using render::StepKind;

using Details = test_support::DetailLines;

class CameraLightTest : public testing::Test {
protected:
    void SetUp() override {
        test_support::install_graphics_pc();
        depth = render::create_depth_buffer();
        ASSERT_TRUE(depth);
    }
    void TearDown() override { take_signal(); }

    static int take_signal() { return test_support::drain_signals(); }
    void run_camera(Details details) {
        render::run_camera_details(config, camera, *depth, details.span(), &globals);
    }
    void run_light(Details details) { render::run_light_details(config, camera, *depth, details.span(), &globals); }
    uint8_t* screen() { return platform::pc().graphics.data(); }

    // A flat surface facing the camera at the given depth around the screen
    // centre: 21 x 21 pixels of colour group 1, base shade 8.
    void draw_facing_surface(float z, int luster) {
        for (int row = 90; row <= 110; ++row)
            for (int column = 150; column <= 170; ++column) {
                const int p = row * 320 + column;
                screen()[p] = 0x18;
                depth->depth[p] = z;
                render::set_luster(*depth, p, luster);
            }
    }
    static constexpr int Centre = 100 * 320 + 160;

    shell::Configuration config;
    language::GlobalVariableTable globals;
    render::CameraRecord camera;
    std::unique_ptr<render::DepthBuffer> depth;
};

TEST_F(CameraLightTest, camera_defaults_clear_the_frame_and_set_the_scales) {
    screen()[123] = 9;
    depth->depth[5] = 3.0f;
    render::set_luster(*depth, 5, 2);
    render::add_shift(camera.camera_list, 0, 1.0f);
    run_camera({"A = 1"});
    EXPECT_EQ(camera.scale_x, float(160.0 / std::tan(0.3)));
    EXPECT_NEAR(camera.scale_x, 517.2f, 0.05f);
    EXPECT_NEAR(camera.scale_y, 413.8f, 0.05f);
    EXPECT_EQ(camera.camera_list.count, 0);
    EXPECT_EQ(screen()[123], 0);
    EXPECT_EQ(depth->depth[5], 999999986991104.0f);
    EXPECT_EQ(render::luster_at(*depth, 5), 0);
    EXPECT_STREQ(config.error_message, "Error in camera details");
    EXPECT_FALSE(platform::signal_pending());
}

TEST_F(CameraLightTest, focus_and_aspect_set_the_scales_and_are_checked) {
    run_camera({"FOCUS 90\xf8", "ASPECT 1.5"});
    EXPECT_NEAR(camera.scale_x, 160.0f, 1e-3f);
    EXPECT_NEAR(camera.scale_y, 240.0f, 1e-3f);

    struct Case {
        const char* line;
        const char* detail;
    };
    const Case cases[] = {
        {"FOCUS 180\xf8", "Focus 0 to 180\xf8"},
        {"FOCUS 0", "Focus 0 to 180\xf8"},
        {"ASPECT 0", "Aspect ratio minimum 0"},
        {"ASPECT -1", "Aspect ratio minimum 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run_camera({"B = 1", c.line, "B = 2"});
        EXPECT_EQ(take_signal(), platform::SignalStatement);
        EXPECT_STREQ(config.error_detail, c.detail);
        EXPECT_EQ(config.error_line, 1);
        // The failed run keeps the previous projection factors.
        EXPECT_NEAR(camera.scale_x, 160.0f, 1e-3f);
        EXPECT_NEAR(camera.scale_y, 240.0f, 1e-3f);
    }
}

TEST_F(CameraLightTest, camera_errors_stop_at_their_line) {
    run_camera({"A = 1 / 0", "SCREEN 5"});
    EXPECT_EQ(take_signal(), platform::SignalEvaluation);
    EXPECT_STREQ(config.error_detail, "Divide by zero");
    EXPECT_EQ(config.error_line, 0);
    EXPECT_EQ(screen()[0], 0);

    Details overflow(std::vector<const char*>(30, "SHIFT X, 1"));
    render::run_camera_details(config, camera, *depth, overflow.span(), &globals);
    EXPECT_EQ(take_signal(), platform::SignalStatement);
    EXPECT_STREQ(config.error_detail, "Position list overflow");
    EXPECT_EQ(config.error_line, 29);

    // A label error of the linking stops the details before their first line
    // and keeps the CALL's line; the scales stay.
    camera.scale_x = 1.0f;
    run_camera({"FOCUS 90\xf8", "CALL nowhere"});
    EXPECT_EQ(take_signal(), platform::SignalStatement);
    EXPECT_EQ(config.error_line, 1);
    EXPECT_EQ(camera.scale_x, 1.0f);
    run_light({"AMBIENCE 2", "CALL nowhere"});
    EXPECT_EQ(take_signal(), platform::SignalStatement);
    EXPECT_EQ(config.error_line, 1);
}

TEST_F(CameraLightTest, camera_details_run_if_else_and_screen) {
    run_camera({"A = 2", "IF A = 1", "  FOCUS 90\xf8", "ELSE", "  SCREEN 17", "  ASPECT 1"});
    EXPECT_EQ(camera.scale_x, float(160.0 / std::tan(0.3)));
    EXPECT_EQ(camera.scale_y, camera.scale_x);
    for (int p : {0, 31999, 63999}) EXPECT_EQ(screen()[p], 17);
    EXPECT_FALSE(platform::signal_pending());
}

TEST_F(CameraLightTest, direction_aims_the_camera_without_roll) {
    run_camera({"POSITION 0, 0, -100", "DIRECTION 0, 0, 0"});
    const render::TransformList& list = camera.camera_list;
    ASSERT_EQ(list.count, 5);
    EXPECT_EQ(list.base, 0);
    const StepKind kinds[] = {StepKind::TranslateX, StepKind::TranslateY, StepKind::TranslateZ, StepKind::RotateY,
                              StepKind::RotateX};
    const float amounts[] = {0.0f, 0.0f, -100.0f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(StepKind(list.step_kind[i]), kinds[i]) << i;
        EXPECT_EQ(list.step_amount[i], amounts[i]) << i;
    }
    // The origin lies straight ahead: the screen centre.
    render::Point3 origin{0.0f, 0.0f, 0.0f};
    render::transform_inverse(list, origin);
    EXPECT_EQ(origin[0], 0.0f);
    EXPECT_EQ(origin[1], 0.0f);
    EXPECT_EQ(origin[2], 100.0f);

    run_camera({"POSITION 0, 0, -100", "DIRECTION 0, 50, -100"});  // straight up
    EXPECT_EQ(list.step_amount[3], 0.0f);
    EXPECT_FLOAT_EQ(list.step_amount[4], 1.5707964f);

    // A target to the right and ahead turns the camera about y only; the
    // target then lies on the camera's z axis.
    run_camera({"POSITION 10, 0, 0", "DIRECTION 20, 0, 10"});
    render::Point3 target{20.0f, 0.0f, 10.0f};
    render::transform_inverse(list, target);
    EXPECT_NEAR(target[0], 0.0f, 1e-4f);
    EXPECT_NEAR(target[1], 0.0f, 1e-4f);
    EXPECT_NEAR(target[2], std::sqrt(200.0f), 1e-4f);
}

TEST_F(CameraLightTest, light_camera_lights_a_facing_surface_fully) {
    run_camera({});
    struct Case {
        std::vector<const char*> lines;
        float z;
        int luster;
        int shade;  // at the centre, from base shade 8
    };
    const Case cases[] = {
        {{"LIGHT CAMERA"}, 10, 1, 8},                      // diffuse 1
        {{"INTENSITY 0.5", "LIGHT CAMERA"}, 10, 1, 4},      // light sum 0.5
        {{"LIGHT CAMERA", "INTENSITY 0.5"}, 10, 1, 8},      // only later lights
        {{"RADIAL 10", "LIGHT CAMERA"}, 20, 1, 2},          // (10 / 20)^2
        {{"RADIAL 40", "LIGHT CAMERA"}, 20, 1, 15},         // light sum 4
        {{"LIGHT CAMERA"}, 10, 2, 15},                      // diffuse 1 + specular 1
        {{"AMBIENCE 0.25", "AMBIENCE 0.25"}, 10, 1, 4},
        {{"AMBIENCE 1"}, 10, 1, 8},
        {{"AMBIENCE 2"}, 10, 1, 15},
        {{}, 10, 1, 0},                                     // no light at all
        {{"LIGHT 0, 0, -10"}, 10, 1, 8},                    // a world light behind the camera
        {{"LIGHT 0, 0, 30"}, 10, 1, 0},                     // behind the surface
        {{"LIGHT 0, 0, 30"}, 10, 2, 1},                     // ... keeps its specular term
        {{"I = 0.5", "IF I < 1 LET I = 0.25", "INTENSITY I", "LIGHT CAMERA"}, 10, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lines.empty() ? "(none)" : c.lines[0]) << " ... z " << c.z
                                        << " luster " << c.luster);
        draw_facing_surface(c.z, c.luster);
        Details details(c.lines);
        render::run_light_details(config, camera, *depth, details.span(), &globals);
        EXPECT_FALSE(platform::signal_pending());
        EXPECT_EQ(screen()[Centre], 0x10 | c.shade);
        EXPECT_STREQ(config.error_message, "Error in light details");
    }
}

TEST_F(CameraLightTest, constant_and_variable_arguments_light_alike) {
    // The same lights once with literal arguments and once through
    // variables, on a surface that turns: every pixel must come out the same.
    run_camera({"POSITION 0, 1, -5", "ROTATE Y, 0.2"});
    auto draw = [this] {
        for (int p = 0; p < 64000; ++p) {
            const double sx = p % 320 - 160, sy = 100 - p / 320;
            screen()[p] = p % 7 == 0 ? 0x27 : 0x28;
            depth->depth[p] = float(20.0 / (1.0 - 0.3 * sx / camera.scale_x - 0.2 * sy / camera.scale_y));
            render::set_luster(*depth, p, p % 3 == 0 ? 2 : 1);
        }
    };
    draw();
    run_light({"INTENSITY 0.7", "SPECULAR 1.5", "LIGHT -10, 15, -2 * 10", "AMBIENCE SQRT 0.01",
               "IF SHADE 0 = 0", "  RADIAL 30", "  LIGHT 30, 5, -10"});
    std::vector<uint8_t> literal(screen(), screen() + 64000);
    draw();
    run_light({"A = 0.7", "B = -10", "INTENSITY A", "SPECULAR A + 0.8", "LIGHT B, 15, 2 * B", "AMBIENCE 0.1 + B * 0",
               "IF SHADE 0 = 0", "  RADIAL 30 + B * 0", "  LIGHT 30, 5, B"});
    EXPECT_FALSE(platform::signal_pending());
    int differing = 0, changed = 0;
    for (int p = 0; p < 64000; ++p) {
        differing += screen()[p] != literal[p];
        changed += literal[p] != (p % 7 == 0 ? 0x27 : 0x28);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 10000);
}

TEST_F(CameraLightTest, unlit_pixels_keep_their_colour) {
    run_camera({});
    draw_facing_surface(10, 0);
    screen()[Centre + 1] = 0x18;
    render::set_luster(*depth, Centre + 2, 1);  // lit, but colour 0
    screen()[Centre + 2] = 0;
    run_light({"AMBIENCE 2"});
    EXPECT_EQ(screen()[Centre], 0x18);
    EXPECT_EQ(screen()[Centre + 2], 0);
}

TEST_F(CameraLightTest, light_errors_end_the_pass_at_their_pixel) {
    run_camera({});
    draw_facing_surface(10, 1);
    // The fourth lit pixel meets INTENSITY -1: three pixels are shaded, the
    // rest keep their drawn colour. Variables carry over between pixels.
    run_light({"N = N + 1", "IF N > 3", "  INTENSITY -1", "AMBIENCE 0.5"});
    EXPECT_EQ(take_signal(), platform::SignalStatement);
    EXPECT_STREQ(config.error_detail, "Intensity minimum 0");
    EXPECT_EQ(config.error_line, 2);
    const int first = 90 * 320 + 150;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(screen()[first + i], 0x14) << i;
    EXPECT_EQ(screen()[first + 3], 0x18);
    EXPECT_EQ(screen()[Centre], 0x18);

    const char* negative[][2] = {{"AMBIENCE -0.1", "Ambience minimum 0"},
                                 {"SPECULAR -1", "Specular minimum 0"},
                                 {"RADIAL -2", "Radial minimum 0"}};
    for (auto& c : negative) {
        SCOPED_TRACE(c[0]);
        run_light({"AMBIENCE 0.5", c[0]});
        EXPECT_EQ(take_signal(), platform::SignalStatement);
        EXPECT_STREQ(config.error_detail, c[1]);
        EXPECT_EQ(config.error_line, 1);
    }

    run_light({"LIGHT 0, 0, 1 / 0"});
    EXPECT_EQ(take_signal(), platform::SignalEvaluation);
    EXPECT_STREQ(config.error_detail, "Divide by zero");
    EXPECT_EQ(config.error_line, 0);
}

TEST_F(CameraLightTest, a_pending_key_stops_the_light_pass_before_it_starts) {
    run_camera({});
    draw_facing_surface(10, 1);
    platform::raise_signal(27);
    run_light({"AMBIENCE 2"});
    EXPECT_EQ(screen()[Centre], 0x18);
    EXPECT_EQ(take_signal(), 27);
}

}  // namespace

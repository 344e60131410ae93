#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
#include "config/configuration.h"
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
    void TearDown() override { failure(); }

    int failure() { return language::take_failure(state).code; }
    void run_camera(Details details) {
        render::run_camera_details(state, camera, *depth, details.span(), &globals);
    }
    void run_light(Details details) {
        render::run_light_details(state, config.shading_mode, camera, *depth, details.span(), &globals);
    }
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

    config::Configuration config;
    language::RunState state;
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
    EXPECT_EQ(state.error_message, "Error in camera details");
    EXPECT_FALSE(state.stop_pending());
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
        EXPECT_EQ(failure(), platform::SignalStatement);
        EXPECT_EQ(state.error_detail, c.detail);
        EXPECT_EQ(state.error_line, 1);
        // The failed run keeps the previous projection factors.
        EXPECT_NEAR(camera.scale_x, 160.0f, 1e-3f);
        EXPECT_NEAR(camera.scale_y, 240.0f, 1e-3f);
    }
}

TEST_F(CameraLightTest, camera_errors_stop_at_their_line) {
    run_camera({"A = 1 / 0", "SCREEN 5"});
    EXPECT_EQ(failure(), platform::SignalEvaluation);
    EXPECT_EQ(state.error_detail, "Divide by zero");
    EXPECT_EQ(state.error_line, 0);
    EXPECT_EQ(screen()[0], 0);

    Details overflow(std::vector<const char*>(30, "SHIFT X, 1"));
    render::run_camera_details(state, camera, *depth, overflow.span(), &globals);
    EXPECT_EQ(failure(), platform::SignalStatement);
    EXPECT_EQ(state.error_detail, "Position list overflow");
    EXPECT_EQ(state.error_line, 29);

    // A label error of the linking stops the details before their first line
    // and keeps the CALL's line; the scales stay.
    camera.scale_x = 1.0f;
    run_camera({"FOCUS 90\xf8", "CALL nowhere"});
    EXPECT_EQ(failure(), platform::SignalStatement);
    EXPECT_EQ(state.error_line, 1);
    EXPECT_EQ(camera.scale_x, 1.0f);
    run_light({"AMBIENCE 2", "CALL nowhere"});
    EXPECT_EQ(failure(), platform::SignalStatement);
    EXPECT_EQ(state.error_line, 1);
}

TEST_F(CameraLightTest, camera_details_run_if_else_and_screen) {
    run_camera({"A = 2", "IF A = 1", "  FOCUS 90\xf8", "ELSE", "  SCREEN 17", "  ASPECT 1"});
    EXPECT_EQ(camera.scale_x, float(160.0 / std::tan(0.3)));
    EXPECT_EQ(camera.scale_y, camera.scale_x);
    for (int p : {0, 31999, 63999}) EXPECT_EQ(screen()[p], 17);
    EXPECT_FALSE(state.stop_pending());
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
        render::run_light_details(state, config.shading_mode, camera, *depth, details.span(), &globals);
        EXPECT_FALSE(state.stop_pending());
        EXPECT_EQ(screen()[Centre], 0x10 | c.shade);
        EXPECT_EQ(state.error_message, "Error in light details");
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
    EXPECT_FALSE(state.stop_pending());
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
    EXPECT_EQ(failure(), platform::SignalStatement);
    EXPECT_EQ(state.error_detail, "Intensity minimum 0");
    EXPECT_EQ(state.error_line, 2);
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
        EXPECT_EQ(failure(), platform::SignalStatement);
        EXPECT_EQ(state.error_detail, c[1]);
        EXPECT_EQ(state.error_line, 1);
    }

    run_light({"LIGHT 0, 0, 1 / 0"});
    EXPECT_EQ(failure(), platform::SignalEvaluation);
    EXPECT_EQ(state.error_detail, "Divide by zero");
    EXPECT_EQ(state.error_line, 0);
}

TEST_F(CameraLightTest, a_pending_key_stops_the_light_pass_before_it_starts) {
    run_camera({});
    draw_facing_surface(10, 1);
    platform::pc().queue_key(27);
    run_light({"AMBIENCE 2"});
    EXPECT_EQ(screen()[Centre], 0x18);
    EXPECT_EQ(failure(), platform::SignalUserInterrupt);
}

// The lighting arithmetic written out plainly, with no value shared between
// pixels or lights and no call skipped: the pass may keep and skip what it
// likes as long as every light sum comes out bit for bit like this.
struct PlainLighting {
    const render::CameraRecord& camera;
    const render::DepthBuffer& depth;
    const uint8_t* screen;

    int group(int q) const { return q < 0 ? 0 : screen[q] >> 4; }
    float neighbour(int a, int b, int c) const {
        if (group(b) != group(a) && group(b) != 0 && group(c) == group(a)) return 0.0f;
        return depth.depth[b];
    }
    static float slope(double angle) {
        if (std::fabs(angle) > 1.570795 && std::fabs(angle) < 1.570797) return 1000000.0f;
        return float(std::tan(angle));
    }

    float contribution(int p, render::Point3 l, float spec_exponent, float radial, int luster) const {
        const int column = p % 320, row = p / 320;
        const float sx = float(column - 160), sy = float(100 - row), z = depth.depth[p];
        const float zl = column > 0 ? neighbour(p, p - 1, column < 319 ? p + 1 : -1) : 0.0f;
        const float zr = column < 319 ? neighbour(p, p + 1, column > 0 ? p - 1 : -1) : 0.0f;
        const float zu = row > 0 ? neighbour(p, p - 320, row < 199 ? p + 320 : -1) : 0.0f;
        const float zd = row < 199 ? neighbour(p, p + 320, row > 0 ? p - 320 : -1) : 0.0f;
        float dx = 0.0f, dz = 0.0f, dy = 0.0f, dz2 = 0.0f;
        if (zl != 0.0f && zr != 0.0f) dx = (sx + 1.0f) * zr - (sx - 1.0f) * zl, dz = zl - zr;
        else if (zr != 0.0f) dx = (sx + 1.0f) * zr - sx * z, dz = z - zr;
        else if (zl != 0.0f) dx = sx * z - (sx - 1.0f) * zl, dz = zl - z;
        if (zu != 0.0f && zd != 0.0f) dy = (sy + 1.0f) * zu - (sy - 1.0f) * zd, dz2 = zu - zd;
        else if (zd != 0.0f) dy = sy * z - (sy - 1.0f) * zd, dz2 = z - zd;
        else if (zu != 0.0f) dy = (sy + 1.0f) * zu - sy * z, dz2 = zu - z;
        dx = dx / camera.scale_x;
        dy = dy / camera.scale_y;
        const float phi_x = float(std::atan2(double(sx), double(camera.scale_x)));
        const float phi_y = float(std::atan2(double(sy), double(camera.scale_y)));
        const double a = dz == 0.0f && dx == 0.0f ? 0.0 : std::atan2(double(dz), double(dx)) - double(phi_x);
        const double b = dz2 == 0.0f && dy == 0.0f ? 0.0 : std::atan2(double(dz2), double(dy)) + double(phi_y);
        const float tx = slope(a), ty = slope(b);

        const float theta1 = tx == 0.0f && ty == 0.0f ? 0.0f : float(std::atan2(double(tx), double(ty)));
        const float theta2 = float(std::atan(std::hypot(double(tx), double(ty))));
        render::rotate_in_plane(l, -phi_x, 0, 2);
        render::rotate_in_plane(l, -phi_y, 1, 2);
        const float x = z / camera.scale_x * sx, y = z / camera.scale_y * sy;
        l[2] = l[2] - float(std::sqrt(double(x * x + y * y + z * z)));
        const float d = float(std::sqrt(double(l[0] * l[0] + l[1] * l[1] + l[2] * l[2])));
        render::rotate_in_plane(l, theta1, 0, 1);
        render::rotate_in_plane(l, theta2, 1, 2);
        const double half_pi = 1.5707963267948966;
        const double alpha = std::atan2(std::hypot(double(l[0]), double(l[1])), -double(l[2]));
        float result = alpha > -half_pi && alpha < half_pi ? float(std::cos(alpha)) : 0.0f;
        if (luster > 1) {
            render::rotate_in_plane(l, theta2, 1, 2);
            const double beta = std::atan2(std::hypot(double(l[0]), double(l[1])), -double(l[2]));
            result = result + float(1.0 / std::pow(beta + 1.0, double(spec_exponent)));
        }
        if (radial > 0.0f && d > 0.0f) result = result * ((radial / d) * (radial / d));
        return result;
    }
};

// One statement of the light details, as text and as what it does.
struct LightStep {
    enum Kind { Camera, World, Intensity, Ambience, Specular, Radial } kind;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

TEST_F(CameraLightTest, pass_lights_every_pixel_like_the_plain_arithmetic) {
    run_camera({"POSITION 0, 1, -5", "ROTATE Y, 0.2", "ROTATE X, -0.1"});
    // A tilted wall in group 3 behind a ball whose halves are groups 2 and
    // 5, a plate facing the camera in group 4, with lusters 1 and 2 mixed,
    // and a band of missing depths.
    auto draw = [this] {
        for (int p = 0; p < 64000; ++p) {
            const double ux = (p % 320 - 160) / double(camera.scale_x), uy = (100 - p / 320) / double(camera.scale_y);
            const double cx = 0.4, cy = -0.2, cz = 7.0, radius = 3.0;
            const double uu = ux * ux + uy * uy + 1.0, uc = ux * cx + uy * cy + cz;
            const double disc = uc * uc - uu * (cx * cx + cy * cy + cz * cz - radius * radius);
            if (disc >= 0.0) {
                const double t = (uc - std::sqrt(disc)) / uu;
                screen()[p] = ux * t < cx ? 0x2a : 0x56;
                depth->depth[p] = float(t);
            } else {
                screen()[p] = 0x37;
                depth->depth[p] = float(20.0 / (1.0 - 0.3 * ux - 0.2 * uy));
            }
            if (p / 320 == 150 && p % 320 > 40 && p % 320 < 90) depth->depth[p] = 0.0f;
            if (p / 320 >= 20 && p / 320 < 60 && p % 320 >= 220 && p % 320 < 300) {
                screen()[p] = 0x49;  // a plate facing the camera
                depth->depth[p] = 15.0f;
            }
            render::set_luster(*depth, p, (p / 320 + p % 320 / 5) % 3 == 0 ? 2 : 1);
        }
    };
    using K = LightStep::Kind;
    const std::vector<std::vector<LightStep>> cases = {
        {{K::Camera}},
        {{K::World, -10, 15, -20}},
        {{K::Ambience, 0.25f}, {K::Specular, 2}, {K::World, -6, 9, -6}},
        {{K::Radial, 8}, {K::Camera}, {K::Intensity, 0.75f}, {K::Specular, 0.5f}, {K::World, 30, 5, -10},
         {K::Radial, 0}, {K::Intensity, 1.5f}, {K::World, 0.5f, -1, 9}, {K::Camera}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        const std::vector<LightStep>& steps = cases[n];
        draw();
        const std::vector<uint8_t> drawn(screen(), screen() + 64000);
        const PlainLighting plain{camera, *depth, drawn.data()};
        std::vector<float> expected(64000, 0.0f);
        for (int p = 0; p < 64000; ++p) {
            const int luster = render::luster_at(*depth, p);
            if (drawn[p] == 0 || luster == 0) continue;
            float sum = 0.0f, intensity = 1.0f, exponent = 4.0f, radial = 0.0f;
            for (const LightStep& step : steps) {
                render::Point3 at = {step.x, step.y, step.z};
                switch (step.kind) {
                case K::World:
                    render::transform_inverse(camera.camera_list, at);
                    [[fallthrough]];
                case K::Camera:
                    if (step.kind == K::Camera) at = {0.0f, 0.0f, 0.0f};
                    sum = sum + intensity * plain.contribution(p, at, exponent, radial, luster);
                    break;
                case K::Intensity: intensity = step.x; break;
                case K::Ambience: sum = sum + step.x; break;
                case K::Specular: exponent = 4.0f * step.x; break;
                case K::Radial: radial = step.x; break;
                }
            }
            expected[p] = sum;
        }

        // The pass itself, light sum by light sum.
        struct Steps : render::LightProgram {
            const std::vector<LightStep>* steps;
            const std::vector<float>* expected;
            int compared = 0, differing = 0;
            bool run_pixel(render::LitPixel& pixel) override {
                for (const LightStep& step : *steps) {
                    render::LightState& state = pixel.state;
                    switch (step.kind) {
                    case K::Camera: pixel.add_camera_light({0.0f, 0.0f, 0.0f}); break;
                    case K::World: pixel.add_world_light({step.x, step.y, step.z}); break;
                    case K::Intensity: state.intensity = step.x; break;
                    case K::Ambience: state.light_sum = state.light_sum + step.x; break;
                    case K::Specular: state.spec_exponent = 4.0f * step.x; break;
                    case K::Radial: state.radial = step.x; break;
                    }
                }
                ++compared;
                differing += std::memcmp(&pixel.state.light_sum, &(*expected)[pixel.pixel()], sizeof(float)) != 0;
                return true;
            }
        } program;
        program.steps = &steps;
        program.expected = &expected;
        render::light_pass(camera, *depth, nullptr, program);
        EXPECT_GT(program.compared, 60000);
        EXPECT_EQ(program.differing, 0);

        // The light details as text, colour byte by colour byte.
        std::vector<std::string> texts;
        for (const LightStep& step : steps) {
            const auto number = [](float v) { return std::to_string(v); };
            switch (step.kind) {
            case K::Camera: texts.push_back("LIGHT CAMERA"); break;
            case K::World: texts.push_back("LIGHT " + number(step.x) + ", " + number(step.y) + ", " + number(step.z)); break;
            case K::Intensity: texts.push_back("INTENSITY " + number(step.x)); break;
            case K::Ambience: texts.push_back("AMBIENCE " + number(step.x)); break;
            case K::Specular: texts.push_back("SPECULAR " + number(step.x)); break;
            case K::Radial: texts.push_back("RADIAL " + number(step.x)); break;
            }
        }
        std::vector<const char*> lines;
        for (const std::string& text : texts) lines.push_back(text.c_str());
        draw();
        run_light(Details(lines));
        EXPECT_FALSE(state.stop_pending());
        int differing = 0;
        for (int p = 0; p < 64000; ++p) {
            const int luster = render::luster_at(*depth, p);
            const uint8_t want = drawn[p] == 0 || luster == 0 ? drawn[p] : render::shaded_color(drawn[p], expected[p]);
            differing += screen()[p] != want;
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace

/*
 * Renders a fixed scene at 320 by 200 and compares the screen with a stored indexed PNG, pixel by
 * pixel. The fixture holds the depth buffer, camera and view that carry the scene from triangle
 * filling through gap filling to the light pass; the finished picture is then read from the shared
 * platform::pc() state. Those stages depend on each other in that order. A mismatch leaves this
 * run's image in the temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/compositor.h"
#include "platform/png_file.h"
#include "render/lighting.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "tests/support/headless_fixture.h"

namespace {

using render::Point3;
using render::TransformList;

// A small scene drawn and lit the way a frame is: a turned cube, a pyramid
// with specular luster and a floor, drawn as triangles through the three
// transform lists, closed with GAPFILL and lit by an ambient term, a world
// light and a light at the camera.
class LitScene : public testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so render_scene can dereference depth
    // unchecked.
    void SetUp() override {
        test_support::install_graphics_pc();
        ASSERT_TRUE(test_support::load_shipped_palette()) << "the shipped colour chart";
        depth = render::create_depth_buffer();
        ASSERT_TRUE(depth);
    }

    void draw(const std::vector<Point3>& corners, const std::vector<std::array<int, 3>>& faces,
              const TransformList& object, render::PixelStyle style) {
        TransformList part;
        for (const auto& f : faces) {
            Point3 p[3];
            for (int i = 0; i < 3; ++i) {
                // to_camera_space changes its argument in place, so each face transforms fresh
                // copies of its corners.
                p[i] = corners[f[i]];
                render::to_camera_space(p[i], part, object, camera.camera_list);
            }
            render::fill_triangle(p[0], p[1], p[2], *depth, view, style);
        }
    }

    void render_scene() {
        camera.scale_x = float(160.0 / std::tan(0.3));
        camera.scale_y = float(0.8 / std::tan(0.3) * 160.0);
        render::add_position(camera.camera_list, {0.0f, 2.5f, -11.0f});
        render::add_rotation(camera.camera_list, 0, -0.25f);  // looking a little down
        // draw passes both this view and camera.camera_list, so the camera has to be complete
        // before the first draw.
        view = render::make_view(camera, 0.0f);

        const std::vector<Point3> cube = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        const std::vector<std::array<int, 3>> cube_faces = {
            {0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
            {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4}, {1, 5, 6}, {1, 6, 2}};
        TransformList object;
        // The last step acts first: tilt about x, turn about y, then move along x. The tilt takes
        // the edge at y = z = -1 to -cos(0.35) - sin(0.35), about -1.28, below the floor at y =
        // -1, so the two surfaces cross.
        render::add_shift(object, 0, -1.6f);
        render::add_rotation(object, 1, 0.6f);
        render::add_rotation(object, 0, 0.35f);
        draw(cube, cube_faces, object, {0x4A, 1});

        const std::vector<Point3> pyramid = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {0, 1.2f, 0}};
        const std::vector<std::array<int, 3>> pyramid_faces = {
            {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 2, 1}, {0, 3, 2}};
        TransformList pyramid_object;
        render::add_position(pyramid_object, {1.9f, 0.0f, 0.5f});
        render::add_rotation(pyramid_object, 1, -0.4f);
        draw(pyramid, pyramid_faces, pyramid_object, {0x8A, 2});

        const std::vector<Point3> floor = {{-6, -1, -4}, {6, -1, -4}, {6, -1, 8}, {-6, -1, 8}};
        draw(floor, {{0, 1, 2}, {0, 2, 3}}, TransformList{}, {0x28, 1});

        render::gap_fill_depth(*depth);

        struct Lights : render::LightProgram {
            bool run_pixel(render::LitPixel& pixel) override {
                pixel.state.light_sum += 0.3f;  // AMBIENCE 0.3
                pixel.state.spec_exponent = 4.0f * 3.0f;  // SPECULAR 3
                pixel.add_world_light({-6.0f, 8.0f, -7.0f});
                // Set between the two lights, so the world light is added before this value is in
                // place.
                pixel.state.intensity = 0.4f;
                pixel.add_camera_light({0.0f, 0.0f, 0.0f});
                return true;
            }
        } lights;
        ASSERT_EQ(render::light_pass(camera, *depth, nullptr, lights),
                  render::LightPassEnd::Completed);
    }

    bool write_screen(const std::string& path) {
        uint8_t palette[768];
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) palette[i * 3 + k] = platform::rgb6_to_8(platform::pc().dac[i][k]);
        return platform::write_png_indexed(path, 320, 200, platform::pc().graphics.data(), palette);
    }

    std::unique_ptr<render::DepthBuffer> depth;
    render::CameraRecord camera;
    render::ViewRecord view;
};

TEST_F(LitScene, matches_the_reviewed_image) {
    render_scene();
    // A failed ASSERT in render_scene returns from that function alone; without this check the
    // comparison would run on an unfinished picture.
    if (HasFatalFailure()) return;
    const std::string reference = std::string(VOLIBEX_TEST_DATA) + "/render/lit_scene.png";
    platform::PngImage image;
    if (!platform::read_png(reference, image)) {
        const std::string written = testing::TempDir() + "lit_scene.png";
        write_screen(written);
        FAIL() << "no reference image " << reference << "; this run's image is " << written;
    }
    // The loop compares palette indices, not colours, and walks 320 * 200 = 64000 of them, so
    // format and size are settled first.
    ASSERT_TRUE(image.indexed);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    // first starts at -1 because 0 is a valid pixel. Index 32165 would be reported as column 165,
    // row 100.
    int differing = 0, first = -1;
    for (int p = 0; p < 64000; ++p)
        if (image.pixels[p] != platform::pc().graphics[p]) {
            if (first < 0) first = p;
            ++differing;
        }
    if (differing) {
        const std::string written = testing::TempDir() + "lit_scene.png";
        write_screen(written);
        platform::write_canvas_png(platform::pc(), testing::TempDir() + "lit_scene_canvas.png");
        FAIL() << differing << " pixels differ, the first at column " << first % 320 << " row " << first / 320
               << "; this run's image is " << written;
    }
}

}  // namespace

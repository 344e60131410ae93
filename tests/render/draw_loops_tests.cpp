#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/draw_loops.h"
#include "tests/render/part_test_support.h"

namespace {

using render::Point3;

struct DrawnEdge {
    Point3 a, b;
    render::PixelStyle style;
};
struct DrawnTriangle {
    Point3 a, b, c;
};

// What the loop-end steps asked the rasteriser to draw.
std::vector<DrawnEdge> edges;
std::vector<DrawnTriangle> triangles;

void record_triangle(const Point3& a, const Point3& b, const Point3& c, render::DepthBuffer&, const render::ViewRecord&,
                     const render::PixelStyle&) {
    triangles.push_back({a, b, c});
}
void record_edge(const Point3& a, const Point3& b, render::DepthBuffer&, const render::ViewRecord&,
                 const render::PixelStyle& style) {
    edges.push_back({a, b, style});
}

class draw_loops : public part_test::PartWorld {
protected:
    void SetUp() override {
        PartWorld::SetUp();
        edges.clear();
        triangles.clear();
        primitives = {record_triangle, record_edge};
    }
};

// The extent of a triangle along each axis.
float extent(const DrawnTriangle& t, int axis) {
    const float low = std::min({t.a[axis], t.b[axis], t.c[axis]});
    const float high = std::max({t.a[axis], t.b[axis], t.c[axis]});
    return high - low;
}

TEST_F(draw_loops, a_single_draw_loop_makes_a_line_of_points) {
    ASSERT_EQ(run_lines({"DRAW U = 0 TO 1", "  X = U", "  Y = 0", "  Z = 10", "  LAST = U"}), 0) << detail();
    EXPECT_TRUE(triangles.empty());
    ASSERT_EQ(edges.size(), 4u);
    const float expected[][2] = {{0.25f, 0.0f}, {0.5f, 0.25f}, {0.75f, 0.5f}, {1.0f, 0.75f}};
    for (size_t i = 0; i < edges.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edges[i].a[0], expected[i][0]);  // edge (P0, P0')
        EXPECT_EQ(edges[i].b[0], expected[i][1]);
        EXPECT_EQ(edges[i].a[2], 10.0f);
    }
    EXPECT_EQ(global("LAST"), 1.0f);  // exactly the end value
}

TEST_F(draw_loops, an_empty_body_takes_the_points_one_after_another) {
    ASSERT_EQ(run_lines({"X = 1", "Y = 2", "Z = 10", "DRAW U = 0 TO 1"}), 0) << detail();
    EXPECT_EQ(edges.size(), 4u);
    EXPECT_TRUE(triangles.empty());
    // The statement loop goes on after a loop whose body is empty.
    edges.clear();
    ASSERT_EQ(run_lines({"Z = 10", "DRAW U = 0 TO 1", "AFTER = U"}), 0) << detail();
    EXPECT_EQ(edges.size(), 4u);
    EXPECT_EQ(global("AFTER"), 1.0f);
}

TEST_F(draw_loops, two_combined_loops_fill_a_grid) {
    ASSERT_EQ(run_lines({"DRAW V = 0 TO 1", "  DRAW U = 0 TO 1", "    X = U", "    Y = V", "    Z = 10"}), 0)
        << detail();
    // 5 x 5 points: 4 x 4 quads of two triangles, from the second row on.
    EXPECT_EQ(triangles.size(), 32u);
    // Row 1: 4 edges along it; rows 2 to 5: 5 to the row before, 4 along,
    // 4 diagonals.
    EXPECT_EQ(edges.size(), 4u + 4u * 13u);
    // Every triangle is half of one grid cell: the neighbouring rows really
    // are neighbours.
    for (const DrawnTriangle& t : triangles) {
        EXPECT_EQ(extent(t, 0), 0.25f);
        EXPECT_EQ(extent(t, 1), 0.25f);
    }
}

TEST_F(draw_loops, three_combined_loops_fill_the_cells) {
    state.current_draw_mode = 2;
    ASSERT_EQ(run_lines({"DRAW W = 0 TO 1", " DRAW V = 0 TO 1", "  DRAW U = 0 TO 1", "   X = U", "   Y = V",
                         "   Z = 10 + W"}),
              0)
        << detail();
    // 3 x 3 x 3 points. Per layer the row triangles (8); from the second
    // layer on, per point the joins to the layer before: 2 for the first
    // row's later points, 2 for each row's first point, 10 for the others.
    EXPECT_EQ(triangles.size(), 8u + 2u * (8u + 4u + 4u + 40u));
    for (const DrawnTriangle& t : triangles) {
        EXPECT_LE(extent(t, 0), 0.5f);
        EXPECT_LE(extent(t, 1), 0.5f);
        EXPECT_LE(extent(t, 2), 0.5f);
    }
}

TEST_F(draw_loops, sphere_rings_run_from_pole_to_pole) {
    state.current_draw_mode = 8;
    ASSERT_EQ(run_lines({"RUNS = 0", "SPHERE A, B, 0, 0, 10, 2", "  RUNS = RUNS + 1"}), 0) << detail();
    EXPECT_EQ(global("RUNS"), 81.0f);  // 9 rings of 9 points
    EXPECT_EQ(triangles.size(), 8u * 8u * 2u);
    // The first ring collapses to the south pole.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edges[i].a, (Point3{0.0f, -2.0f, 10.0f}));
        EXPECT_EQ(edges[i].b, (Point3{0.0f, -2.0f, 10.0f}));
    }
    // Every point lies on the sphere.
    for (const DrawnEdge& e : edges) {
        const float dz = e.a[2] - 10.0f;
        EXPECT_NEAR(std::sqrt(e.a[0] * e.a[0] + e.a[1] * e.a[1] + dz * dz), 2.0f, 1e-5f);
    }
}

TEST_F(draw_loops, disk_from_the_centre_fills_its_second_ring) {
    state.current_draw_mode = 8;
    ASSERT_EQ(run_lines({"DISK A, B, C, D, 0, 0, 0, 2", "  X = A", "  Y = B", "  Z = 10", "  RADIUS = C"}), 0)
        << detail();
    EXPECT_EQ(triangles.size(), 16u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(edges[i].a, (Point3{0.0f, 0.0f, 10.0f}));
    EXPECT_EQ(global("RADIUS"), 2.0f);
    // A cylinder joins its two rings the same way.
    triangles.clear();
    ASSERT_EQ(run_lines({"CYLINDER A, B, C, D, 10, 0, 0, 5, 1, 1", "  X = B", "  Y = C", "  Z = A"}), 0)
        << detail();
    EXPECT_EQ(triangles.size(), 16u);
}

TEST_F(draw_loops, wire_mode_draws_edges_with_luster_0) {
    // After a draw loop step the saved luster comes back; after a circular
    // loop the part luster stays 0 (a PLOT afterwards shows it).
    state.wire_flag = 1;
    ASSERT_EQ(run_lines({"LUSTER 2", "DRAW V = 0 TO 1", "  DRAW U = 0 TO 1", "    X = U", "    Y = V", "    Z = 10",
                         "PLOT 0, 0, 10"}),
              0)
        << detail();
    EXPECT_TRUE(triangles.empty());
    EXPECT_EQ(edges.size(), 4u + 4u * 9u);
    for (const DrawnEdge& e : edges) EXPECT_EQ(e.style.luster, 0);
    const int centre = 100 * 320 + 160;
    EXPECT_EQ(render::luster_at(*depth, centre), 2);

    ASSERT_EQ(run_lines({"LUSTER 2", "DISK A, B, C, D, 0, 0, 1, 2", "  X = A", "  Y = B", "  Z = 10",
                         "PLOT 0, 0, 9"}),
              0)
        << detail();
    EXPECT_EQ(render::luster_at(*depth, centre), 0);
}

TEST_F(draw_loops, a_colour_set_in_the_body_applies_to_its_own_step) {
    ASSERT_EQ(run_lines({"DRAW U = 0 TO 1", "  X = U", "  Y = 0", "  Z = 10", "  IF U = 0.5", "    COLOR 7"}), 0)
        << detail();
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].style.color, 15);
    EXPECT_EQ(edges[1].style.color, 7);  // the point U = 0.5
    EXPECT_EQ(edges[2].style.color, 15);
}

TEST_F(draw_loops, a_flat_sphere_then_a_disk_do_not_conflict) {
    ASSERT_EQ(run_lines({"RUNS = 0", "SPHERE A, B, 0, 0, 10, 0", "  RUNS = RUNS + 1", "DISK A, B, C, D, 0, 0, 1, 2", "  X = A",
                         "  Y = B", "  Z = 10", "  RUNS = RUNS + 1"}),
              0)
        << detail();
    EXPECT_EQ(global("RUNS"), 1.0f + 2.0f * 5.0f);  // the sphere's one point, the disk's 2 rings of 5
}

TEST_F(draw_loops, a_loop_inside_a_for_starts_again) {
    ASSERT_EQ(run_lines({"FOR I = 1 TO 3", "  DRAW U = 0 TO 1", "    X = U + I", "    Y = 0", "    Z = 10"}), 0)
        << detail();
    EXPECT_EQ(edges.size(), 12u);
}

TEST_F(draw_loops, levels_opened_in_the_body_finish_before_the_point) {
    // A FOR or a WHILE that ends on the last line of the body runs all its
    // passes for every point.
    ASSERT_EQ(run_lines({"RUNS = 0", "Z = 10", "DRAW U = 0 TO 1", "  X = U", "  FOR I = 1 TO 3",
                         "    RUNS = RUNS + 1"}),
              0)
        << detail();
    EXPECT_EQ(global("RUNS"), 15.0f);
    EXPECT_EQ(edges.size(), 4u);
    edges.clear();
    ASSERT_EQ(run_lines({"RUNS = 0", "Z = 10", "DRAW U = 0 TO 1", "  X = U", "  N = 0", "  WHILE N < 2",
                         "    N = N + 1", "    RUNS = RUNS + 1"}),
              0)
        << detail();
    EXPECT_EQ(global("RUNS"), 10.0f);
    EXPECT_EQ(edges.size(), 4u);
}

TEST_F(draw_loops, a_call_that_returns_onto_the_block_end_takes_the_point) {
    // The body is one CALL; its return lands on the block end (an END here)
    // and the loop-end step runs at once.
    ASSERT_EQ(run_lines({"Z = 10", "Y = 0", "DRAW V = 0 TO 1", "  DRAW U = 0 TO 1", "    CALL POINT", "END",
                         "LABEL POINT", "  X = U", "  Y = V"}),
              0)
        << detail();
    EXPECT_EQ(triangles.size(), 32u);
    for (const DrawnTriangle& t : triangles) {
        EXPECT_EQ(extent(t, 0), 0.25f);
        EXPECT_EQ(extent(t, 1), 0.25f);
    }
}

TEST_F(draw_loops, a_loop_that_names_no_letter_runs_its_body_once) {
    ASSERT_EQ(run_lines({"RUNS = 0", "DRAW RUNS = 0 TO 1", "  RUNS = RUNS + 1", "SPHERE 1, B, 0, 0, 10, 2",
                         "  RUNS = RUNS + 1"}),
              0)
        << detail();
    EXPECT_EQ(global("RUNS"), 2.0f);
    EXPECT_TRUE(edges.empty());
}

TEST_F(draw_loops, number_draw_loops_gives_positions_and_block_ends) {
    std::vector<std::string> texts = {"DRAW W = 0 TO 1", " DRAW V = 0 TO 1", "  DRAW U = 0 TO 1", "   X = U",
                                      "DRAW T = 0 TO 1", " X = T",           "SPHERE A, B, 0, 0, 0, 1", " X = 1"};
    std::vector<language::TokenLine> lines;
    for (std::string& t : texts) lines.push_back(language::tokenize_line(t.data()));
    render::number_draw_loops(lines, state);
    EXPECT_EQ(take(), 0);
    const int expected[][3] = {{0, 2, 4}, {1, 1, 4}, {2, 0, 4}, {4, 0, 6}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e[0]);
        EXPECT_EQ(render::link1(lines[e[0]]), e[1]);
        EXPECT_EQ(render::link2(lines[e[0]]), e[2]);
    }
    EXPECT_EQ(render::link2(lines[6]), 8);
}

}  // namespace

#include "platform/compositor.h"
#include "render/camera_light.h"

namespace {

// A whole frame the way a preview makes it: camera details, the action
// details with COMPILE, the parts (a sphere at draw mode 24 on a rippled
// surface of two combined DRAW loops), then the light details.
class scene : public part_test::PartWorld {
protected:
    std::vector<language::TokenLine> tokens(std::vector<std::string>& texts) {
        std::vector<language::TokenLine> lines;
        for (std::string& t : texts) lines.push_back(language::tokenize_line(t.data()));
        return lines;
    }
};

TEST_F(scene, a_sphere_on_a_surface) {
    // Colour group 2 a ramp of reds, group 5 of blues.
    for (int shade = 0; shade < 16; ++shade) {
        platform::pc().set_dac(2 * 16 + shade, uint8_t(shade * 4 + 3), uint8_t(shade), uint8_t(shade));
        platform::pc().set_dac(5 * 16 + shade, uint8_t(shade), uint8_t(shade * 2), uint8_t(shade * 4 + 3));
    }
    config::set_setting(config, config::Setting::DrawMode, "24");
    add_part("BALL", {"COLOR 2 * 16 + 8", "LUSTER 2", "SPHERE A, B, 0, 1, 0, 1"});
    add_part("FLOOR", {"COLOR 5 * 16 + 8", "LUSTER 1", "DRAW V = -4 TO 4", "  DRAW U = -4 TO 4", "    X = U",
                       "    Z = V", "    Y = 0.15 * SIN(U * 2) * COS(V * 2)"});
    std::vector<std::string> camera_text = {"POSITION 0, 3, -9", "DIRECTION 0, 0.5, 0"};
    std::vector<std::string> light_text = {"AMBIENCE 0.2", "LIGHT -6, 10, -8"};
    auto camera_lines = tokens(camera_text);
    auto light_lines = tokens(light_text);
    render::resolve_blocks(camera_lines, state);
    render::resolve_blocks(light_lines, state);

    render::run_camera_details(state, camera, *depth, camera_lines, &globals);
    ASSERT_EQ(take(), 0) << detail();
    ASSERT_EQ(run_action({"COMPILE", "GAPFILL"}), 0) << message() << ": " << detail();
    render::run_light_details(state, config.shading_mode, camera, *depth, light_lines, &globals);
    ASSERT_EQ(take(), 0) << detail();

    const auto& screen = platform::pc().graphics;
    int ball = 0, floor = 0, other = 0;
    for (uint8_t c : screen) {
        if (c == 0) continue;
        if (c / 16 == 2)
            ++ball;
        else if (c / 16 == 5)
            ++floor;
        else
            ++other;
    }
    EXPECT_GT(ball, 3000);
    EXPECT_GT(floor, 10000);
    EXPECT_EQ(other, 0);
    // The sphere is lit: more than one shade of its group shows.
    int shades = 0;
    for (int s = 0; s < 16; ++s)
        shades += std::count(screen.begin(), screen.end(), uint8_t(32 + s)) > 0 ? 1 : 0;
    EXPECT_GT(shades, 4);
    EXPECT_TRUE(platform::write_canvas_png(platform::pc(), ::testing::TempDir() + "sphere_on_surface.png"));

    // The same frame made on a screen of its own, as a frame beside the main
    // flow is: the same bytes there, and the display's memory untouched.
    const auto shown = screen;
    std::vector<uint8_t> own(render::ScreenPixels, 0x11);
    state.screen = own.data();
    depth->screen = own.data();
    render::clear_depth_buffer(*depth);
    render::run_camera_details(state, camera, *depth, camera_lines, &globals);
    ASSERT_EQ(run_action({"COMPILE", "GAPFILL"}), 0) << message() << ": " << detail();
    render::run_light_details(state, config.shading_mode, camera, *depth, light_lines, &globals);
    ASSERT_EQ(take(), 0) << detail();
    state.screen = depth->screen = nullptr;
    EXPECT_TRUE(std::equal(own.begin(), own.end(), shown.begin()));
    EXPECT_TRUE(platform::pc().graphics == shown);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/signals.h"
#include "render/raster_walks.h"
#include "render/rasteriser.h"
#include "tests/support/headless_fixture.h"

namespace {

using render::Point3;

// A headless PC in graphics mode, a cleared DepthBuffer and a view whose
// scale is 1, so that camera-space points at z = 1 are screen units.
class RasteriserTest : public testing::Test {
public:
    void SetUp() override {
        test_support::install_graphics_pc();
        depth = render::create_depth_buffer();
        ASSERT_TRUE(depth);
        view = {1.0f, 1.0f, 1.0f};
    }
    void TearDown() override { language::take_failure(state); }

    uint8_t pixel(int column, int row) const { return platform::pc().graphics[row * 320 + column]; }
    float depth_at(int column, int row) const { return depth->depth[row * 320 + column]; }
    int drawn_count() const {
        int n = 0;
        for (uint8_t c : platform::pc().graphics) n += c != 0;
        return n;
    }
    std::set<int> drawn_columns(int row) const {
        std::set<int> columns;
        for (int c = 0; c < 320; ++c)
            if (pixel(c, row)) columns.insert(c);
        return columns;
    }

    std::unique_ptr<render::DepthBuffer> depth;
    language::RunState state;
    render::ViewRecord view;
    render::PixelStyle style{17, 1};
};

TEST_F(RasteriserTest, plot_point_maps_screen_units_to_pixels) {
    struct Case {
        float sx, sy;
        int column, row;  // -1: off the screen
    };
    const Case cases[] = {
        {0.0f, 0.0f, 160, 100},     {-0.5f, 0.5f, 159, 99},  {-160.0f, 100.0f, 0, 0},
        {159.99f, -99.5f, 319, 199}, {160.0f, 0.0f, -1, -1}, {0.0f, -100.0f, -1, -1},
        {-160.01f, 0.0f, -1, -1},   {0.0f, 100.01f, -1, -1}, {1e30f, -1e30f, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << ", " << c.sy);
        platform::pc().graphics.fill(0);
        render::plot_point(c.sx, c.sy, 5.0f, *depth, style);
        EXPECT_EQ(depth->last_plotted.sx, c.sx);
        EXPECT_EQ(depth->last_plotted.sy, c.sy);
        if (c.column < 0) {
            EXPECT_EQ(drawn_count(), 0);
        } else {
            EXPECT_EQ(drawn_count(), 1);
            EXPECT_EQ(pixel(c.column, c.row), 17);
        }
    }
}

TEST_F(RasteriserTest, depth_test_keeps_the_nearer_and_lets_equal_depths_through) {
    render::plot_point(0.0f, 0.0f, 5.0f, *depth, {17, 1});
    render::plot_point(0.0f, 0.0f, 6.0f, *depth, {33, 2});  // farther: hidden
    EXPECT_EQ(pixel(160, 100), 17);
    render::plot_point(0.0f, 0.0f, 5.0f, *depth, {49, 2});  // equal: the later wins
    EXPECT_EQ(pixel(160, 100), 49);
    EXPECT_EQ(render::luster_at(*depth, 100 * 320 + 160), 2);
    render::plot_point(0.0f, 0.0f, 1.0f, *depth, {0, 1});  // colour 0 writes nothing
    EXPECT_EQ(pixel(160, 100), 49);
    EXPECT_EQ(depth_at(160, 100), 5.0f);
    render::plot_point(1.0f, 0.0f, 1.0f, *depth, {0, 1});
    EXPECT_EQ(pixel(161, 100), 0);
    EXPECT_EQ(depth_at(161, 100), render::ClearedDepth);
    // A depth that is not a number is never farther, so it is drawn, and
    // anything is drawn over it.
    render::plot_point(2.0f, 0.0f, NAN, *depth, {65, 1});
    EXPECT_EQ(pixel(162, 100), 65);
    EXPECT_TRUE(std::isnan(depth_at(162, 100)));
    render::plot_point(2.0f, 0.0f, 9.0f, *depth, {81, 2});
    EXPECT_EQ(pixel(162, 100), 81);
    EXPECT_EQ(depth_at(162, 100), 9.0f);
    EXPECT_EQ(render::luster_at(*depth, 100 * 320 + 162), 2);
}

TEST_F(RasteriserTest, luster_entries_do_not_disturb_their_neighbours) {
    for (int p = 0; p < 8; ++p) render::set_luster(*depth, p, p % 3);
    render::set_luster(*depth, 2, 7);  // out of range: only the low two bits
    const int expected[8] = {0, 1, 3, 0, 1, 2, 0, 1};
    for (int p = 0; p < 8; ++p) EXPECT_EQ(render::luster_at(*depth, p), expected[p]) << p;
    render::clear_depth_buffer(*depth);
    EXPECT_EQ(render::luster_at(*depth, 5), 0);
    EXPECT_EQ(depth->depth[63999], 999999986991104.0f);
}

// A buffer kept from frame to frame must start each frame as a new one:
// what the last frame drew (depths, lusters, its last plotted position, the
// screen and batch it named) must not reach the next.
TEST_F(RasteriserTest, a_reset_buffer_is_a_new_one) {
    uint8_t own_screen[render::ScreenPixels] = {};
    depth->screen = own_screen;
    render::fill_triangle({-20.0f, -20.0f, 2.0f}, {30.0f, -10.0f, 3.0f}, {0.0f, 25.0f, 2.5f}, *depth, view, style);
    render::plot_point(7.5f, -3.25f, 2.0f, *depth, style);
    render::set_luster(*depth, 1234, 2);
    depth->batch = reinterpret_cast<render::DrawBatch*>(own_screen);
    ASSERT_NE(depth->last_plotted.sx, 0.0f);
    ASSERT_NE(std::count(own_screen, own_screen + render::ScreenPixels, 17), 0);

    render::reset_depth_buffer(*depth);
    const std::unique_ptr<render::DepthBuffer> fresh = render::create_depth_buffer();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(std::memcmp(depth->depth.data(), fresh->depth.data(), sizeof fresh->depth), 0);
    EXPECT_EQ(depth->lusters, fresh->lusters);
    EXPECT_EQ(depth->last_plotted.sx, fresh->last_plotted.sx);
    EXPECT_EQ(depth->last_plotted.sy, fresh->last_plotted.sy);
    EXPECT_EQ(depth->batch, nullptr);
    EXPECT_EQ(depth->screen, nullptr);
}

TEST_F(RasteriserTest, edge_of_equal_points_draws_nothing) {
    render::draw_edge({0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 5.0f}, *depth, view, style);
    const Point3 one[1] = {{1.0f, 1.0f, 5.0f}};
    render::draw_polygon_points(one, 1, *depth, view, style, render::WireMode::Filled);
    EXPECT_EQ(drawn_count(), 0);
}

TEST_F(RasteriserTest, edge_is_cut_at_the_near_plane) {
    view = {100.0f, 100.0f, 1.0f};
    render::draw_edge({-1.0f, 0.25f, 0.5f}, {-3.0f, 0.25f, 0.9f}, *depth, view, style);
    EXPECT_EQ(drawn_count(), 0);  // both ends in front of z = 1

    // From z = 0.5 to 1.5 the edge crosses z = 1 at x = 0: it starts at the
    // screen centre with depth 1 and ends at sx = 100 / 1.5.
    render::draw_edge({-1.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 1.5f}, *depth, view, style);
    const std::set<int> columns = drawn_columns(100);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(*columns.begin(), 160);
    EXPECT_EQ(*columns.rbegin(), 160 + 66);
    EXPECT_EQ(depth_at(160, 100), 1.0f);
    EXPECT_EQ(drawn_count(), int(columns.size()));
}

TEST_F(RasteriserTest, edge_start_is_clipped_one_unit_inside_the_screen) {
    render::draw_edge({200.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f}, *depth, view, style);
    const std::set<int> columns = drawn_columns(99);
    EXPECT_EQ(*columns.rbegin(), 319);  // the first sample lies at sx = 159
    EXPECT_EQ(*columns.begin(), 160);
    EXPECT_EQ(drawn_count(), 160);
    // Entirely beyond one border: nothing.
    render::draw_edge({200.0f, 0.5f, 1.0f}, {170.0f, -50.0f, 1.0f}, *depth, view, style);
    render::draw_edge({0.0f, -120.0f, 1.0f}, {50.0f, -100.0f, 1.0f}, *depth, view, style);
    EXPECT_EQ(drawn_count(), 160);
}

// Step 1 over ten pixels: samples at t = 0 .. 0.8 and the end point; the
// sample at t = 0.9 is reached in the last pass and not plotted.
TEST_F(RasteriserTest, edge_walk_skips_the_sample_reached_last) {
    render::draw_edge({0.5f, 0.5f, 1.0f}, {10.5f, 0.5f, 1.0f}, *depth, view, style);
    const std::set<int> expected = {160, 161, 162, 163, 164, 165, 166, 167, 168, 170};
    EXPECT_EQ(drawn_columns(99), expected);
    EXPECT_EQ(depth->last_plotted.sx, 10.5f);
}

TEST_F(RasteriserTest, edge_depth_is_linear_in_one_over_z) {
    view = {100.0f, 100.0f, 1.0f};
    // From (0, 0, 2) to (2, 0, 4): sx from 0 to 50. A sample at sx lies on
    // the ray x = sx z / 100 of the edge x = z - 2, so z = 2 / (1 - sx / 100).
    render::draw_edge({0.0f, 0.0f, 2.0f}, {2.0f, 0.0f, 4.0f}, *depth, view, style);
    for (int c : drawn_columns(100)) {
        const double sx_low = c - 160, sx_high = c - 159;
        const double z_low = 2.0 / (1.0 - sx_low / 100.0), z_high = 2.0 / (1.0 - sx_high / 100.0);
        EXPECT_GE(depth_at(c, 100), z_low - 1e-4) << c;
        EXPECT_LE(depth_at(c, 100), z_high + 1e-4) << c;
    }
}

TEST_F(RasteriserTest, triangle_behind_the_near_plane_draws_nothing) {
    view = {100.0f, 100.0f, 1.0f};
    render::fill_triangle({-1.0f, -1.0f, 0.9f}, {1.0f, -1.0f, 0.5f}, {0.0f, 1.0f, -3.0f}, *depth, view, style);
    EXPECT_EQ(drawn_count(), 0);
    // Two behind: the tip beyond the plane is drawn, nothing nearer than 1.
    render::fill_triangle({-1.0f, -1.0f, 0.9f}, {1.0f, -1.0f, 0.5f}, {0.0f, 1.0f, 3.0f}, *depth, view, style);
    EXPECT_GT(drawn_count(), 0);
    for (float z : depth->depth) EXPECT_GE(z, 1.0f - 1e-5f);
}

// One vertex behind: the quadrilateral cut at z = 1 is filled, and nothing
// reaches beyond the cut.
TEST_F(RasteriserTest, triangle_with_one_vertex_behind_is_cut_at_the_near_plane) {
    view = {50.0f, 50.0f, 1.0f};
    // Vertex 0 at z = 0: the cut runs from (-1, -1, 1) to (1, -1, 1)... the
    // other two vertices lie at z = 2, so the edges cross z = 1 halfway.
    const Point3 p0 = {0.0f, -2.0f, 0.0f}, p1 = {-2.0f, 0.0f, 2.0f}, p2 = {2.0f, 0.0f, 2.0f};
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        platform::pc().graphics.fill(0);
        render::clear_depth_buffer(*depth);
        const Point3* v[3] = {&p0, &p1, &p2};
        render::fill_triangle(*v[order], *v[(order + 1) % 3], *v[(order + 2) % 3], *depth, view, style);
        // Corners: (-1, -1, 1) and (1, -1, 1) project to (-50, -50), (50, -50);
        // the far vertices to (-50, 0) and (50, 0): a rectangle of 100 x 50.
        int outside = 0;
        float nearest = 1e30f;
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 320; ++c) {
                if (!pixel(c, r)) continue;
                const int sx = c - 160, sy = 100 - r;
                if (sx < -51 || sx > 50 || sy < -50 || sy > 1) ++outside;
                nearest = std::min(nearest, depth_at(c, r));
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GE(drawn_count(), 100 * 50);
        EXPECT_LE(drawn_count(), 102 * 52);
        EXPECT_GE(nearest, 1.0f - 1e-5f);
    }
}

TEST_F(RasteriserTest, same_depth_later_triangle_covers_the_earlier) {
    view = {100.0f, 100.0f, 1.0f};
    render::fill_triangle({-1.0f, -0.5f, 5.0f}, {1.0f, -0.5f, 5.0f}, {0.0f, 1.0f, 5.0f}, *depth, view, {17, 1});
    const int first = drawn_count();
    render::fill_triangle({-1.0f, -0.5f, 5.0f}, {1.0f, -0.5f, 5.0f}, {0.0f, 1.0f, 5.0f}, *depth, view, {34, 2});
    int later = 0;
    for (uint8_t c : platform::pc().graphics) later += c == 34;
    EXPECT_EQ(later, first);
    EXPECT_GT(first, 0);
}

// A span whose left end is at -200.5 starts at -159.5 (column 0); one whose
// left end is exactly -200 starts at -159 (column 1).
TEST_F(RasteriserTest, span_start_is_raised_by_whole_pixels) {
    for (float left : {-200.5f, -200.0f}) {
        SCOPED_TRACE(left);
        platform::pc().graphics.fill(0);
        render::clear_depth_buffer(*depth);
        render::fill_triangle({left, -40.0f, 1.0f}, {left, 40.0f, 1.0f}, {100.0f, 0.0f, 1.0f}, *depth, view, style);
        const bool column_0 = pixel(0, 100) != 0, column_1 = pixel(1, 100) != 0;
        EXPECT_EQ(column_0, left == -200.5f);
        EXPECT_TRUE(column_1);
    }
}

TEST_F(RasteriserTest, triangle_depth_is_linear_in_one_over_z_along_spans) {
    view = {100.0f, 100.0f, 1.0f};
    // The plane z = 4 + x: along the ray x = sx z / 100, z = 4 / (1 - sx / 100).
    render::fill_triangle({-2.0f, -1.0f, 2.0f}, {1.0f, -3.0f, 5.0f}, {0.5f, 2.0f, 4.5f}, *depth, view, style);
    int checked = 0;
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 320; ++c) {
            if (!pixel(c, r)) continue;
            const double low = 4.0 / (1.0 - (c - 160) / 100.0), high = 4.0 / (1.0 - (c - 159) / 100.0);
            EXPECT_GE(depth_at(c, r), low * (1 - 1e-5)) << c << "," << r;
            EXPECT_LE(depth_at(c, r), high * (1 + 1e-5)) << c << "," << r;
            ++checked;
        }
    EXPECT_GT(checked, 1000);
}

// Pixel properties of random pairs of triangles that share an edge. The
// scanlines of a triangle start at its own lowest corner, so two triangles
// sample the same scanlines only when they share their lowest vertex; then
// no pixel inside the pair is missed. Otherwise the shared edge can leave
// holes one pixel thin, which GAPFILL closes.
namespace pair_geometry {

struct V {
    double x, y;
};
double cross(V a, V b, V p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }
bool in_triangle(V a, V b, V c, V p) {
    const double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}
double segment_distance(V p, V a, V b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

}  // namespace pair_geometry

// Draws random pairs of triangles sharing the edge 0-1, with vertices 2 and
// 3 on opposite sides and the vertex orders turned at random, and counts the
// empty pixels whose centre lies inside the pair, two pixels away from its
// outline. lowest_shared picks pairs whose lowest vertex is vertex 0.
void check_pairs(RasteriserTest& test, bool lowest_shared, bool gap_fill, int pairs) {
    using namespace pair_geometry;
    render::ViewRecord view{100.0f, 100.0f, 1.0f};
    std::mt19937 random(lowest_shared ? 1 : 2);
    std::uniform_real_distribution<float> ux(-150.0f, 150.0f), uy(-90.0f, 90.0f), uz(2.0f, 20.0f);
    std::uniform_int_distribution<int> turn(0, 2);
    for (int done = 0; done < pairs;) {
        Point3 p[4];
        V s[4];
        for (int i = 0; i < 4; ++i) {
            const float z = uz(random), sx = ux(random), sy = uy(random);
            p[i] = {sx * z / 100.0f, sy * z / 100.0f, z};
            s[i] = {p[i][0] / p[i][2] * 100.0, p[i][1] / p[i][2] * 100.0};
        }
        if ((cross(s[0], s[1], s[2]) > 0) == (cross(s[0], s[1], s[3]) > 0)) continue;
        bool lowest = true;
        for (int i = 1; i < 4; ++i) lowest = lowest && s[0].y <= s[i].y;
        if (lowest != lowest_shared) continue;
        ++done;

        platform::pc().graphics.fill(0);
        render::clear_depth_buffer(*test.depth);
        const Point3 first[3] = {p[0], p[1], p[2]}, second[3] = {p[1], p[0], p[3]};
        const int t1 = turn(random), t2 = turn(random);
        render::fill_triangle(first[t1], first[(t1 + 1) % 3], first[(t1 + 2) % 3], *test.depth, view, {17, 1});
        render::fill_triangle(second[t2], second[(t2 + 1) % 3], second[(t2 + 2) % 3], *test.depth, view, {34, 1});
        if (gap_fill) render::gap_fill_depth(*test.depth);

        int holes = 0;
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 320; ++c) {
                const V centre = {c - 159.5, 99.5 - r};
                if (!in_triangle(s[0], s[1], s[2], centre) && !in_triangle(s[0], s[1], s[3], centre)) continue;
                if (segment_distance(centre, s[0], s[2]) < 2 || segment_distance(centre, s[1], s[2]) < 2 ||
                    segment_distance(centre, s[0], s[3]) < 2 || segment_distance(centre, s[1], s[3]) < 2)
                    continue;
                holes += test.pixel(c, r) == 0;
            }
        ASSERT_EQ(holes, 0) << "pair " << done;
    }
}

TEST_F(RasteriserTest, two_triangles_sharing_an_edge_and_their_scanlines_leave_no_gap) {
    check_pairs(*this, true, false, 80);
}

// Triangles whose lowest corners differ sample different scanlines, and a
// shared edge that is nearly horizontal can then leave a row of holes one
// pixel thin between them: what GAPFILL exists to close.
TEST_F(RasteriserTest, gap_fill_closes_what_two_triangles_sharing_an_edge_leave_open) {
    check_pairs(*this, false, true, 200);
}

// Two bands of a vase meeting at a ring, drawn as the draw loops draw them:
// the lower band's scanlines run from its own lowest corner and the next
// after its last (in row 96) would lie 0.013 above the ring, the upper
// band's first scanline meets only its lowest corner, and the ring edge's
// sample in column 167 is the one reached in its last pass. Pixel (167, 95) between them stays empty, and the far
// wall behind it shows there (what the lighting then takes as this
// surface's neighbour).
TEST_F(RasteriserTest, bands_meeting_at_a_ring_can_leave_a_pixel_unsampled) {
    view = {517.236511f, 413.789185f, 1.0f};
    const Point3 ring_start{-5.639279e-07f, 0.06227692f, 5.793963f}, ring_end{0.1004551f, 0.06498092f, 5.801392f};
    render::fill_triangle(ring_end, {-6.029265e-07f, -0.04688096f, 5.786435f}, {0.1074021f, -0.04398996f, 5.794377f},
                          *depth, view, style);
    render::draw_edge(ring_start, ring_end, *depth, view, style);
    render::fill_triangle({0.09194101f, 0.1773358f, 5.817704f}, ring_start, ring_end, *depth, view, style);
    EXPECT_EQ(pixel(167, 95), 0);
    for (const auto& [column, row] : {std::pair{166, 95}, {168, 95}, {167, 94}, {167, 96}}) {
        SCOPED_TRACE(testing::Message() << column << "," << row);
        EXPECT_EQ(pixel(column, row), 17);
    }
}

TEST_F(RasteriserTest, polygon_draws_outline_then_fan) {
    view = {100.0f, 100.0f, 1.0f};
    const Point3 square[4] = {{-1.0f, -1.0f, 5.0f}, {1.0f, -1.0f, 5.0f}, {1.0f, 1.0f, 5.0f}, {-1.0f, 1.0f, 5.0f}};
    render::PixelStyle filled{17, 2};
    render::draw_polygon_points(square, 4, *depth, view, filled, render::WireMode::Filled);
    EXPECT_EQ(pixel(160, 100), 17);  // the centre is filled
    EXPECT_EQ(filled.luster, 2);

    platform::pc().graphics.fill(0);
    render::clear_depth_buffer(*depth);
    render::PixelStyle wire{17, 2};
    render::draw_polygon_points(square, 4, *depth, view, wire, render::WireMode::Wire);
    EXPECT_EQ(pixel(160, 100), 0);       // only the outline
    EXPECT_EQ(pixel(160 - 20, 100), 17); // the left side at sx = -20
    EXPECT_EQ(wire.luster, 0);           // and the luster stays 0 for what follows
    EXPECT_EQ(render::luster_at(*depth, 100 * 320 + 140), 0);

    // Two points draw one edge, no fan.
    platform::pc().graphics.fill(0);
    render::draw_polygon_points(square, 2, *depth, view, filled, render::WireMode::Filled);
    EXPECT_EQ(drawn_columns(100 - (-20)).size(), 41u);
    EXPECT_EQ(drawn_count(), 41);
}

TEST_F(RasteriserTest, gap_fill_closes_holes_one_pixel_wide) {
    auto& screen = platform::pc().graphics;
    auto set = [&](int c, int r, uint8_t color, float z, int luster) {
        screen[r * 320 + c] = color;
        depth->depth[r * 320 + c] = z;
        render::set_luster(*depth, r * 320 + c, luster);
    };
    set(10, 5, 5, 2.0f, 1);  // 5, 0, 7 in a row
    set(12, 5, 7, 4.0f, 2);
    set(20, 5, 5, 2.0f, 1);  // a hole two pixels wide stays open
    set(23, 5, 7, 4.0f, 2);
    set(40, 9, 9, 6.0f, 2);  // 9 above, 0, 3 below in a column
    set(40, 11, 3, 8.0f, 1);
    set(0, 50, 5, 1.0f, 1);  // the border columns are never filled
    render::gap_fill_depth(*depth);
    EXPECT_EQ(screen[5 * 320 + 11], 5);
    EXPECT_EQ(depth_at(11, 5), 3.0f);
    EXPECT_EQ(render::luster_at(*depth, 5 * 320 + 11), 2);
    EXPECT_EQ(screen[5 * 320 + 21], 0);
    EXPECT_EQ(screen[5 * 320 + 22], 0);
    EXPECT_EQ(screen[10 * 320 + 40], 9);
    EXPECT_EQ(depth_at(40, 10), 7.0f);
    EXPECT_EQ(render::luster_at(*depth, 10 * 320 + 40), 2);
    EXPECT_EQ(drawn_count(), 9);
}

TEST_F(RasteriserTest, gap_fill_stops_at_a_pending_key_and_leaves_it) {
    auto& screen = platform::pc().graphics;
    screen[5 * 320 + 10] = 5;
    screen[5 * 320 + 12] = 7;
    state.raise(platform::SignalStatement);
    render::gap_fill_depth(*depth, &state);
    EXPECT_EQ(screen[5 * 320 + 11], 0);
    EXPECT_TRUE(state.stop_pending());
    // Without a run to poll it fills.
    render::gap_fill_depth(*depth);
    EXPECT_EQ(screen[5 * 320 + 11], 5);
}

TEST_F(RasteriserTest, view_step_follows_the_quality) {
    render::CameraRecord camera{517.0f, 413.0f, {}};
    EXPECT_EQ(render::make_view(camera, 0.0f).step, 1.0f);
    EXPECT_FLOAT_EQ(render::make_view(camera, 5.0f).step, 0.625f);
    EXPECT_NEAR(render::make_view(camera, 9.999f).step, 0.25f, 1e-4f);
    EXPECT_EQ(render::make_view(camera, 2.0f).scale_y, 413.0f);
}

// A step of 0 (quality 13.3) or not a number would never finish a walk.
TEST_F(RasteriserTest, view_without_a_usable_step_draws_nothing) {
    for (float step : {0.0f, -0.5f, 1e-20f, std::nanf("")}) {
        SCOPED_TRACE(step);
        const render::ViewRecord broken{1.0f, 1.0f, step};
        render::draw_edge({-50.0f, 0.0f, 1.0f}, {50.0f, 10.0f, 1.0f}, *depth, broken, style);
        render::fill_triangle({-50.0f, 0.0f, 1.0f}, {50.0f, 10.0f, 1.0f}, {0.0f, 40.0f, 1.0f}, *depth, broken, style);
        EXPECT_EQ(drawn_count(), 0);
    }
}

}  // namespace

// The edge's length without the library's hypot is the single hypot gives,
// bit for bit, over lengths from a fraction of a pixel to far beyond the
// screen and the values that take the call (not a number, infinities).
TEST(edge_length, is_the_bits_of_hypot) {
    std::mt19937 random(77);
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    const auto expect_hypot = [&](float dx, float dy) {
        const float expected = float(std::hypot(double(dx), double(dy)));
        ASSERT_EQ(bits(render::edge_length(dx, dy)), bits(expected)) << dx << ", " << dy;
    };
    for (int i = 0; i < 500000; ++i) {
        const float scale = std::ldexp(1.0f, int(random() % 40) - 20);
        const float dx = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random) * scale;
        const float dy = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random) * scale;
        expect_hypot(dx, dy);
        expect_hypot(std::round(dx * 64.0f), std::round(dy * 64.0f));  // whole numbers: 3, 4 gives 5
    }
    const float inf = INFINITY, nan = NAN, tiny = 1e-45f, huge = 3e38f;
    for (const auto& [dx, dy] : std::vector<std::pair<float, float>>{
             {0.0f, 0.0f}, {-0.0f, 0.0f}, {3.0f, 4.0f}, {tiny, tiny}, {huge, huge}, {inf, 1.0f}, {nan, inf},
             {nan, 1.0f}, {-inf, nan}})
        expect_hypot(dx, dy);
}

// A span's samples, taken four at a time where the running sum x += 1 is
// exact, are those of the plain walk bit for bit: the same depths, colours,
// lusters, last sample and count, over spans that start just below and
// above the powers of two and 0 (where the sum rounds), at the screen's
// edges (a group cut short at the row's end, the refused first sample
// below -160), and over depths they meet again (equal depths pass).
TEST(span_walk, takes_the_samples_of_the_plain_walk_bit_for_bit) {
    test_support::install_graphics_pc();
    const auto plain_walk = [](render::Canvas& canvas, const render::SpanDepth& span, int row_start, float x,
                               float& attempted_x, uint64_t& along) {
        while (x <= span.right && x < render::ViewHalfWidth) {
            if (x >= -render::ViewHalfWidth) canvas.plot_at(row_start + render::floor_small(x), span.at(x));
            attempted_x = x;
            ++along;
            x += 1.0f;
        }
    };
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    auto fast = render::create_depth_buffer(), plain = render::create_depth_buffer();
    ASSERT_TRUE(fast && plain);
    std::vector<uint8_t> fast_screen(render::ScreenPixels, 0), plain_screen(render::ScreenPixels, 0);
    std::mt19937 random(5);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const std::vector<float> starts = {0.0f, -0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 128.0f, -160.0f, 156.0f};
    for (int i = 0; i < 200000; ++i) {
        SCOPED_TRACE(i);
        const float start = starts[size_t(random() % starts.size())];
        float left = start + uniform(-4.0f, 1.0f) * std::ldexp(1.0f, -int(random() % 24));
        if (i % 7 == 0) left = uniform(-160.99f, 160.0f);
        const float right = left + uniform(-1.0f, 44.0f);
        const float z_left = uniform(1.0f, 50.0f), z_right = i % 5 == 0 ? z_left : uniform(1.0f, 50.0f);
        const render::SpanDepth span{(right - left) * z_right * z_left, left, right, z_left, z_right};
        const int row = 1 + int(random() % 198);
        const render::PixelStyle style{int16_t(1 + random() % 255), int16_t(random() % 3)};
        render::Canvas fast_canvas(fast_screen.data(), *fast, style), plain_canvas(plain_screen.data(), *plain, style);
        float fast_attempted = 0.5f, plain_attempted = 0.5f;
        uint64_t fast_along = 0, plain_along = 0;
        render::walk_span(fast_canvas, span, row * 320 + 160, left, fast_attempted, fast_along);
        plain_walk(plain_canvas, span, row * 320 + 160, left, plain_attempted, plain_along);
        ASSERT_EQ(bits(fast_attempted), bits(plain_attempted)) << left << " to " << right;
        ASSERT_EQ(fast_along, plain_along);
        if (i % 1000 == 0 || i < 100) {
            ASSERT_EQ(std::memcmp(fast->depth.data(), plain->depth.data(), sizeof fast->depth), 0);
            ASSERT_EQ(fast->lusters, plain->lusters);
            ASSERT_EQ(fast_screen, plain_screen);
        }
    }
    ASSERT_EQ(std::memcmp(fast->depth.data(), plain->depth.data(), sizeof fast->depth), 0);
    ASSERT_EQ(fast->lusters, plain->lusters);
    ASSERT_EQ(fast_screen, plain_screen);
}

// The three crossings of a scanline taken in one vector are edge_crossing's
// bit for bit: whether the edge is crossed, and where, over edges of every
// slope, level edges, scanlines through a vertex, and corners that are not
// numbers or infinite.
TEST(triangle_edges, cross_a_scanline_as_edge_crossing_does) {
    // A crossing that is not a number is one whatever its sign: the sign
    // of a NaN reaches no comparison and no byte of a picture (and the
    // compiler may swap the operands of an addition that makes one).
    const auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return std::isnan(v) ? 0x7fc00000u : b;
    };
    std::mt19937 random(11);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const float specials[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f};
    for (int i = 0; i < 100000; ++i) {
        SCOPED_TRACE(i);
        render::TriangleWalk walk{};
        for (render::Corner& c : walk.corners) c = {uniform(-5, 5), uniform(1, 20), uniform(-200, 200), uniform(-120, 120)};
        if (i % 3 == 0) walk.corners[2].sy = walk.corners[0].sy;  // a level edge: corner(0, 1) to corner(1, 0)
        if (i % 50 == 0) walk.corners[random() % 6].sy = specials[random() % 5];
        if (i % 70 == 0) walk.corners[random() % 6].sx = specials[random() % 5];
        const render::TriangleEdges edges(walk);
        for (int k = 0; k < 4; ++k) {
            float y = uniform(-130, 130);
            if (k == 0) y = walk.corners[2 * (random() % 3)].sy;  // through a vertex
            const float v = y / 1.5f;
            const render::EdgeCrossings crossed = edges.crossings(y, v);
            for (int j = 0; j < 3; ++j) {
                const int n = (j + 1) % 3;
                float x = 0, z = 0, plain_x = 0, plain_z = 0;
                const bool plain = render::edge_crossing(walk.corner(j, n), walk.corner(n, j), y, v, plain_x, plain_z);
                ASSERT_EQ(crossed.take(j, x, z), plain) << j << " at " << y;
                if (!plain) continue;
                ASSERT_EQ(bits(x), bits(plain_x)) << j << " at " << y;
                ASSERT_EQ(bits(z), bits(plain_z)) << j << " at " << y;
            }
        }
    }
}

#include <gtest/gtest.h>

#include <cmath>

#include "platform/pc.h"
#include "render/point_statements.h"
#include "tests/render/part_test_support.h"

namespace {

class point_statements : public part_test::PartWorld {};

TEST_F(point_statements, convert_projects_without_a_visibility_test) {
    ASSERT_EQ(run_lines({"CONVERT 0, 0, 10, A, B", "RA = A", "RB = B", "CONVERT 1, 2, 10, A, B", "SA = A", "SB = B",
                         "CONVERT 400, 0, 1, A, B", "TA = A"}),
              0)
        << detail();
    EXPECT_EQ(global("RA"), 0.0f);
    EXPECT_EQ(global("RB"), 0.0f);
    EXPECT_EQ(global("SA"), 1.0f / 10.0f * part_test::ScaleX);
    EXPECT_EQ(global("SB"), 2.0f / 10.0f * part_test::ScaleY);
    EXPECT_EQ(global("TA"), 400.0f * part_test::ScaleX);  // far off the screen, still given
}

TEST_F(point_statements, convert_goes_through_the_part_and_object_lists) {
    render::add_shift(object_list, 0, 1.0f);
    ASSERT_EQ(run_lines({"SHIFT Y, 2", "CONVERT 0, 0, 10, A, B", "RA = A", "RB = B"}), 0) << detail();
    EXPECT_EQ(global("RA"), 1.0f / 10.0f * part_test::ScaleX);
    EXPECT_EQ(global("RB"), 2.0f / 10.0f * part_test::ScaleY);
}

TEST_F(point_statements, compass_gives_the_direction_of_the_view_ray) {
    ASSERT_EQ(run_lines({"COMPASS 160, 100, A, B", "RA = A", "RB = B"}), 0) << detail();
    EXPECT_EQ(global("RA"), 0.0f);
    EXPECT_EQ(global("RB"), 0.0f);
    // A camera turned about Y looks along the turned direction.
    render::add_rotation(camera.camera_list, 1, 0.5f);
    ASSERT_EQ(run_lines({"COMPASS 160, 100, A, B", "RA = A", "RB = B", "COMPASS 160, 200, A, B", "UB = B"}), 0)
        << detail();
    EXPECT_NEAR(global("RA"), -0.5f, 1e-6f);
    EXPECT_NEAR(global("RB"), 0.0f, 1e-6f);
    EXPECT_NEAR(global("UB"), std::atan(100.0 / part_test::ScaleY), 1e-6);
}

TEST_F(point_statements, zbuffer_reads_back_the_depth) {
    ASSERT_EQ(run_lines({"ZBUFFER 170, 120, A, B, C", "RA = A", "RB = B", "RC = C"}), 0) << detail();
    EXPECT_EQ(global("RC"), render::ClearedDepth);  // nothing drawn there
    EXPECT_EQ(global("RA"), render::ClearedDepth / part_test::ScaleX * 10.0f);
    EXPECT_EQ(global("RB"), render::ClearedDepth / part_test::ScaleY * 20.0f);

    // A point drawn by PLOT comes back near where it was.
    ASSERT_EQ(run_lines({"PLOT 1, 1, 10", "ZBUFFER 211, 141, A, B, C", "RA = A", "RB = B", "RC = C"}), 0)
        << detail();
    EXPECT_EQ(global("RC"), 10.0f);
    EXPECT_NEAR(global("RA"), 1.0f, 0.03f);
    EXPECT_NEAR(global("RB"), 1.0f, 0.03f);
}

TEST_F(point_statements, distance_writes_only_the_depth) {
    ASSERT_EQ(run_lines({"DISTANCE 10, 20, 5", "ZBUFFER 10, 20, A, B, C", "RC = C", "DISTANCE -0.5, 0, 7"}), 0)
        << detail();
    EXPECT_EQ(global("RC"), 5.0f);
    EXPECT_EQ(depth->depth[(199 - 20) * 320 + 10], 5.0f);
    EXPECT_EQ(platform::pc().graphics[(199 - 20) * 320 + 10], 0);
    EXPECT_EQ(depth->depth[199 * 320], 7.0f);  // -0.5 truncates to column 0
}

TEST_F(point_statements, positions_off_the_screen_touch_nothing) {
    // Off the screen ZBUFFER finds nothing drawn, DISTANCE changes nothing.
    auto untouched = render::create_depth_buffer();
    ASSERT_EQ(run_lines({"DISTANCE 320, 0, 5", "DISTANCE 0, 200, 5", "DISTANCE -1, 0, 5", "DISTANCE 0, -1, 5",
                         "DISTANCE 100000, 100000, 5", "ZBUFFER 320, 0, A, B, C", "RC = C", "ZBUFFER 5, -1, A, B, C",
                         "SC = C"}),
              0)
        << detail();
    EXPECT_EQ(depth->depth, untouched->depth);
    EXPECT_EQ(global("RC"), render::ClearedDepth);
    EXPECT_EQ(global("SC"), render::ClearedDepth);
}

TEST_F(point_statements, tokens_that_are_not_letters_store_nothing) {
    ASSERT_EQ(run_lines({"A = 3", "B = 4", "CONVERT 0, 0, 10, 5, B", "RA = A", "RB = B"}), 0) << detail();
    EXPECT_EQ(global("RA"), 3.0f);
    EXPECT_EQ(global("RB"), 0.0f);
}

TEST(point_statements_values, depth_entries_of_screen_positions) {
    EXPECT_EQ(render::depth_entry(0, 0), 199 * 320);
    EXPECT_EQ(render::depth_entry(319, 199), 319);
    EXPECT_EQ(render::depth_entry(320, 0), -1);
    EXPECT_EQ(render::depth_entry(0, 200), -1);
    EXPECT_EQ(render::depth_entry(-1, 0), -1);
}

}  // namespace

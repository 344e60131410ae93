/*
 * Runs transform, polygon and light statements from source text and checks what they leave behind.
 * A Line turns the text into tokens, the render::do_ functions or draw_polygon evaluate its
 * expressions against an ExecContext, and the results land in a TransformList, the depth buffer
 * and screen, or the light sum of a pixel. Variables live in the context, indexed by letter from A
 * = 0, and a failed expression shows up in its error_count. The drawing tests share a fixture that
 * installs a fresh graphics screen before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "language/exec_context.h"
#include "language/lexer.h"
#include "platform/backends/headless.h"
#include "platform/signals.h"
#include "render/lighting.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "tests/support/detail_lines.h"
#include "tests/support/headless_fixture.h"

namespace {

using render::Point3;
using render::StepKind;
using render::TransformList;

using Line = test_support::DetailLine;

struct Entry {
    // Kind and amount together describe one slot of the list, in the order the statements append
    // them.
    StepKind kind;
    float amount;
};

// Each case starts from an empty list and a new context, so the entries are exactly what its lines
// appended. POSITION and ALIGN do not erase earlier entries; they move base past them. After SHIFT
// X, 1 the POSITION sets base to 1 and appends three shifts, which gives a count of 4.
TEST(transform_statements, add_their_entries) {
    struct Case {
        std::vector<const char*> lines;
        std::vector<Entry> entries;
        int base;
    };
    const float a = 3.0f;  // variable A
    // The \xF8 byte is the degree sign of code page 437, so 90 followed by it arrives as 1.5707964
    // radians. ALIGN first appends three shifts to the origin carried so far, here zero, and then
    // two rotations; a target straight up the y axis needs only the second, -90 degrees about Z.
    const Case cases[] = {
        {{"SHIFT X, 10", "ROTATE Z, 90\xF8"}, {{StepKind::TranslateX, 10.0f}, {StepKind::RotateZ, 1.5707964f}}, 0},
        {{"rotate y, -a * 2"}, {{StepKind::RotateY, -a * 2}}, 0},
        {{"ROTATE X, 0"}, {{StepKind::RotateX, 0.0f}}, 0},
        {{"SHIFT Z, (1 + 2) * 2"}, {{StepKind::TranslateZ, 6.0f}}, 0},
        {{"POLAR Z, 2, 0"}, {{StepKind::TranslateX, 2.0f}, {StepKind::TranslateY, -0.0f}}, 0},
        {{"POLAR Y, 1 + 1, 0"}, {{StepKind::TranslateZ, 2.0f}, {StepKind::TranslateX, -0.0f}}, 0},
        {{"SHIFT X, 1", "POSITION 1, 2, A"},
         {{StepKind::TranslateX, 1.0f},
          {StepKind::TranslateX, 1.0f},
          {StepKind::TranslateY, 2.0f},
          {StepKind::TranslateZ, a}},
         1},
        {{"ALIGN X, 0, 5, 0"},
         {{StepKind::TranslateX, 0.0f},
          {StepKind::TranslateY, 0.0f},
          {StepKind::TranslateZ, 0.0f},
          {StepKind::RotateY, 0.0f},
          {StepKind::RotateZ, -1.5707964f}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        TransformList list;
        language::ExecContext context;
        // Slot 0 is the variable A, which the cases use in either letter case: -a * 2 gives -6.
        context.variables[0] = a;
        for (const char* text : c.lines) {
            Line line(text);
            switch (line.tokens.kind(0)) {
                case language::kind::Shift: render::do_shift(line.tokens, list, context); break;
                case language::kind::Rotate: render::do_rotate(line.tokens, list, context); break;
                case language::kind::Polar: render::do_polar(line.tokens, list, context); break;
                case language::kind::Align: render::do_align(line.tokens, list, context); break;
                case language::kind::Position: render::do_position(line.tokens, list, context); break;
                default: FAIL() << "not a transform statement";
            }
        }
        EXPECT_EQ(context.error_count, 0);
        EXPECT_EQ(list.base, c.base);
        ASSERT_EQ(list.count, int(c.entries.size()));
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(list.step_kind[i], int16_t(c.entries[i].kind)) << i;
            // The comparison is exact, not within a tolerance. It treats 0.0f and -0.0f as equal,
            // so the sign of the zeros in the table is not checked.
            EXPECT_EQ(list.step_amount[i], c.entries[i].amount) << i;
        }
    }
}

// DISPLACE writes the three components of the origin to the variables it names, in order, and
// ignores letter case. The list itself stays as it was, with the three entries of POSITION.
TEST(transform_statements, displace_stores_the_carried_origin) {
    TransformList list;
    language::ExecContext context;
    Line position("POSITION 1, 2, 3");
    render::do_position(position.tokens, list, context);
    Line displace("DISPLACE a, B, c");
    render::do_displace(displace.tokens, list, context);
    EXPECT_EQ(context.variables[0], 1.0f);
    EXPECT_EQ(context.variables[1], 2.0f);
    EXPECT_EQ(context.variables[2], 3.0f);
    EXPECT_EQ(list.count, 3);

    // Tokens that are not single letters receive nothing; a short line stops.
    context.variables.fill(0.0f);
    Line odd("DISPLACE 5, NAME, Z");
    render::do_displace(odd.tokens, list, context);
    Line short_line("DISPLACE Q");
    render::do_displace(short_line.tokens, list, context);
    for (int v = 0; v < 26; ++v) {
        // Z is third in its statement and receives the z component, 3, although the two names
        // before it were skipped. Q is first and receives x, 1.
        const float expected = v == 25 ? 3.0f : v == 16 ? 1.0f : 0.0f;
        EXPECT_EQ(context.variables[v], expected) << char('A' + v);
    }
}

// An expression that fails is counted as an error, but its statement still takes a slot in the
// list.
TEST(transform_statements, failed_expression_still_adds_and_overflow_stays_at_thirty) {
    TransformList list;
    language::ExecContext context;
    Line failing("SHIFT X, NOSUCHNAME");
    render::do_shift(failing.tokens, list, context);
    EXPECT_NE(context.error_count, 0);
    EXPECT_EQ(list.count, 1);

    language::ExecContext clean;
    // This loop ends only because each SHIFT adds an entry. It stops one short of full so that
    // POLAR, which adds two, has room for just its first.
    Line shift("SHIFT Y, 1");
    while (list.count < 29) render::do_shift(shift.tokens, list, clean);
    Line polar("POLAR X, 1, 0");
    render::do_polar(polar.tokens, list, clean);
    EXPECT_EQ(list.count, render::TransformOverflowCount);
}

class DrawingStatementTest : public testing::Test {
protected:
    // The screen is installed first, and a missing depth buffer is a fatal failure, which keeps
    // the test body from running with a null pointer.
    void SetUp() override {
        test_support::install_graphics_pc();
        depth = render::create_depth_buffer();
        ASSERT_TRUE(depth);
    }
    // Counts pixels that are not colour 0, so something drawn in colour 0 would not be noticed.
    int drawn_count() const {
        int n = 0;
        for (uint8_t c : platform::pc().graphics) n += c != 0;
        return n;
    }

    std::unique_ptr<render::DepthBuffer> depth;
    // With a scale of 100, a point lands 100 * x / z columns right of column 160 and 100 * y / z
    // rows above row 100. The point (-1, -2, 5) therefore lands at column 140, row 140.
    render::ViewRecord view{100.0f, 100.0f, 1.0f};
    TransformList part, object, camera;
    language::ExecContext context;
};

// The first point shows the path: part moves (-2, -1, 1) to (-1, -1, 1), object moves that to (-1,
// -1, 5), and the inverse of the camera lowers it to (-1, -2, 5).
TEST_F(DrawingStatementTest, polygon_reads_points_through_the_three_lists) {
    render::add_shift(part, 0, 1.0f);
    render::add_shift(object, 2, 4.0f);
    render::add_shift(camera, 1, 1.0f);  // the camera stands one unit up
    // In camera space: (-1, -2, 5), (1, -2, 5), (0, 0, 5).
    Line line("POLYGON -2, -1, 1 : 0, -1, 1 : -1, 1, 1");
    render::PixelStyle style{17, 1};
    render::draw_polygon(line.tokens, context, *depth, view, style, part, object, camera, render::WireMode::Filled);
    EXPECT_EQ(context.error_count, 0);
    // The triangle spans sx -20..20 at sy = -40 and closes at sy = 0.
    EXPECT_EQ(platform::pc().graphics[(100 + 39) * 320 + 160], 17);
    EXPECT_EQ(platform::pc().graphics[(100 + 39) * 320 + 140], 17);
    EXPECT_EQ(platform::pc().graphics[(100 - 5) * 320 + 160], 0);
    EXPECT_NEAR(depth->depth[(100 + 20) * 320 + 160], 5.0f, 1e-5f);

    platform::pc().graphics.fill(0);
    // A single point encloses no area and must leave the cleared screen empty.
    Line one("POLYGON 0, 0, 5");
    render::draw_polygon(one.tokens, context, *depth, view, style, part, object, camera, render::WireMode::Filled);
    EXPECT_EQ(drawn_count(), 0);
}

TEST_F(DrawingStatementTest, polygon_keeps_the_first_eighteen_points) {
    std::string text = "POLYGON ";
    // Builds a 5 by 5 grid at depth 5. Point i is (i % 5, i / 5), so index 17 is (2, 3) and index
    // 18 is (3, 3).
    for (int i = 0; i < 25; ++i) text += (i ? " : " : "") + std::to_string(i % 5) + ", " + std::to_string(i / 5) + ", 5";
    Line line(text);
    render::PixelStyle style{17, 1};
    render::draw_polygon(line.tokens, context, *depth, view, style, part, object, camera, render::WireMode::Wire);
    EXPECT_EQ(context.error_count, 0);
    // The style went in with a luster of 1; wire drawing sets it to 0 in the caller's own style.
    EXPECT_EQ(style.luster, 0);
    EXPECT_GT(drawn_count(), 0);
    // The nineteenth point, (3, 3, 5), projects to (60, 60) and is not used.
    EXPECT_EQ(platform::pc().graphics[(100 - 60) * 320 + 220], 0);
    EXPECT_EQ(platform::pc().graphics[(100 - 60) * 320 + 200], 17);  // the eighteenth, (2, 3, 5)
}

TEST_F(DrawingStatementTest, light_statements_add_the_light_of_each_light) {
    render::CameraRecord camera_record{517.2f, 413.8f, {}};
    render::add_shift(camera_record.camera_list, 2, -10.0f);  // the camera at z = -10
    for (int p = 0; p < 64000; ++p) {
        platform::pc().graphics[p] = 0x18;
        // A depth of 10 seen from z = -10 puts the surface at the middle of the screen at the
        // world origin, facing the camera.
        depth->depth[p] = 10.0f;
        render::set_luster(*depth, p, 1);
    }
    render::LightingView lighting(camera_record, *depth);
    const int centre = 100 * 320 + 160;
    Line at_camera("LIGHT CAMERA"), at_world("LIGHT 0, 0, -10"), behind("LIGHT 0, 0, 5 * 10");
    for (Line* line : {&at_camera, &at_world, &behind}) {
        SCOPED_TRACE(line->source.data());
        // A new pixel for each statement starts a new sum, so the lights do not add up across the
        // loop.
        render::LitPixel pixel(lighting, centre, 1);
        pixel.state.intensity = 0.5f;
        render::do_light(line->tokens, context, pixel);
        EXPECT_EQ(context.error_count, 0);
        // The first two lights stand in the same place, one given in camera and one in world
        // coordinates, and hit the surface head on, so the full 0.5 arrives. The third stands at z
        // = 50, behind the surface, and adds nothing.
        EXPECT_EQ(pixel.state.light_sum, line == &behind ? 0.0f : 0.5f);
    }
}

}  // namespace

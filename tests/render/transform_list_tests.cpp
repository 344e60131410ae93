/*
 * Checks how a transform list stores its steps and how those steps move points, forward, inverse
 * and into camera space. A list is an array of kind and amount pairs with a base and a count:
 * adding appends at count, while a position or alignment also moves the base, so earlier entries
 * stay stored but no longer act. Points pass through the steps from the last one back to the base,
 * and the inverse runs the other way. Some tests compare with independently computed geometry,
 * others look at the stored entries directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "render/transform_list.h"

namespace {

using render::Point3;
using render::StepKind;
using render::TransformList;

constexpr float Deg90 = 1.5707964f;  // 90 degrees as the lexer stores it
// Axis numbers, which are also the step kinds of the translations; the rotation about an axis has
// its number plus 3.
constexpr int X = 0, Y = 1, Z = 2;

struct GeometryCase {
    const char* name;
    // Fills a list that starts out empty.
    std::function<void(TransformList&)> steps;
    Point3 point;
    Point3 expected;
    float tolerance;  // 0: bit-exact
};

TEST(transform_list, carries_points_through_the_steps) {
    const GeometryCase cases[] = {
        {"rotation by 0 changes nothing", [](TransformList& l) { render::add_rotation(l, X, 0.0f); },
         {1.25f, -2.5f, 3.75f}, {1.25f, -2.5f, 3.75f}, 0.0f},
        {"a point on the rotation axis stays exactly", [](TransformList& l) { render::add_rotation(l, Z, 1.0f); },
         {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 5.0f}, 0.0f},
        {"the last step is applied first",
         [](TransformList& l) {
             // The turn acts first and takes (1, 0, 0) to (0, -1, 0); the shift then gives (10,
             // -1, 0). In the opposite order the shift would be turned too, giving (0, -11, 0).
             render::add_shift(l, X, 10.0f);
             render::add_rotation(l, Z, Deg90);
         },
         {1.0f, 0.0f, 0.0f}, {10.0f, -1.0f, 0.0f}, 1e-6f},
        {"POSITION drops the steps before it",
         [](TransformList& l) {
             render::add_rotation(l, Y, 1.0f);
             render::add_position(l, {5.0f, 0.0f, 0.0f});
         },
         {1.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, 0.0f},
        {"positive Z turns clockwise on the screen", [](TransformList& l) { render::add_rotation(l, Z, Deg90); },
         {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 1e-6f},
        {"positive X turns y toward the viewer", [](TransformList& l) { render::add_rotation(l, X, Deg90); },
         {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 1e-6f},
        {"positive Y turns x away from the viewer", [](TransformList& l) { render::add_rotation(l, Y, Deg90); },
         {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1e-6f},
        {"shifts along each axis",
         [](TransformList& l) {
             render::add_shift(l, X, 1.0f);
             render::add_shift(l, Y, -2.0f);
             render::add_shift(l, Z, 0.5f);
         },
         {0.0f, 0.0f, 0.0f}, {1.0f, -2.0f, 0.5f}, 0.0f},
        {"POLAR Z, 2, 90 degrees moves along -y",
         [](TransformList& l) { render::add_polar(l, Z, 2.0f, Deg90); }, {0.0f, 0.0f, 0.0f},
         {0.0f, -2.0f, 0.0f}, 1e-6f},
        {"POLAR X, 3, 0 moves along y", [](TransformList& l) { render::add_polar(l, X, 3.0f, 0.0f); },
         {0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, 0.0f},
        {"POLAR Y, 3, 90 degrees moves along -x", [](TransformList& l) { render::add_polar(l, Y, 3.0f, Deg90); },
         {0.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f}, 1e-6f},
        {"ALIGN X turns the x axis toward the target",
         [](TransformList& l) {
             // The shift puts the origin at (0, 1, 0), so the target is (3, 0, 4) away, a distance
             // of 5. The point 5 along the x axis must therefore land on the target itself.
             render::add_shift(l, Y, 1.0f);
             render::add_alignment(l, X, {3.0f, 1.0f, 4.0f});
         },
         {5.0f, 0.0f, 0.0f}, {3.0f, 1.0f, 4.0f}, 2e-6f},
        {"ALIGN Z keeps the origin where it is",
         [](TransformList& l) {
             // The turn about x leaves the carried origin at (1, 2, 3), and the alignment has to
             // start from there, whatever its target.
             render::add_position(l, {1.0f, 2.0f, 3.0f});
             render::add_rotation(l, X, 0.7f);
             render::add_alignment(l, Z, {-4.0f, 5.0f, 0.0f});
         },
         {0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, 1e-6f},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TransformList list;
        c.steps(list);
        Point3 p = c.point;
        render::transform_forward(list, p);
        for (int i = 0; i < 3; ++i) {
            if (c.tolerance == 0.0f)
                EXPECT_EQ(p[i], c.expected[i]) << "component " << i;
            else
                EXPECT_NEAR(p[i], c.expected[i], c.tolerance) << "component " << i;
        }
    }
}

// The polar form must agree with the matrix form of each rotation kind.
TEST(transform_list, rotations_agree_with_the_matrix_form) {
    std::mt19937 random(7);
    // The angles reach past a full turn in both directions, since 7 is more than 2 pi.
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f), angle(-7.0f, 7.0f);
    for (int i = 0; i < 300; ++i) {
        const Point3 p = {coordinate(random), coordinate(random), coordinate(random)};
        const float a = angle(random);
        const double c = std::cos(double(a)), s = std::sin(double(a));
        // Computed in double and narrowed once at the end, one row for each of the axes x, y and
        // z.
        const Point3 expected[3] = {
            {p[0], float(p[1] * c + p[2] * s), float(p[2] * c - p[1] * s)},
            {float(p[0] * c - p[2] * s), p[1], float(p[2] * c + p[0] * s)},
            {float(p[0] * c + p[1] * s), float(p[1] * c - p[0] * s), p[2]},
        };
        for (int kind = 0; kind < 3; ++kind) {
            Point3 q = p;
            render::apply_step(q, StepKind(3 + kind), a);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], expected[kind][k], 1e-4f) << "kind " << kind;
        }
    }
}

// A point on the second axis of the plane skips hypot and atan2; the result
// must be the one the library functions give.
TEST(transform_list, rotation_of_a_point_on_the_second_axis_is_exact) {
    // The sign of a zero matters when b is negative: atan2(0, -3.5) is pi but atan2(-0, -3.5) is
    // -pi. The extreme values of b have squares outside the float range, 1e-60 and 4.9e41, though
    // both fit a double.
    for (float a : {0.0f, -0.0f})
        for (float b : {3.5f, -3.5f, 1e-30f, -7e20f})
            for (float angle : {0.3f, -2.9f, 1.5707964f, 3.1415927f}) {
                Point3 p = {a, b, 1.0f};
                render::rotate_in_plane(p, angle, 0, 1);
                const double r = std::hypot(double(a), double(b));
                const double phi = std::atan2(double(a), double(b)) + double(angle);
                EXPECT_EQ(p[0], float(r * std::sin(phi))) << a << " " << b << " " << angle;
                EXPECT_EQ(p[1], float(r * std::cos(phi))) << a << " " << b << " " << angle;
            }
}

// Turns are remembered by the bits of their inputs: inputs that differ only
// in a sign, in the last bit or in the angle, asked again and again
// in mixed order, must each keep the library's answer for them.
TEST(transform_list, a_turn_asked_again_keeps_the_answer_of_its_own_inputs) {
    // The next float above 2.5, which differs from it in the last bit.
    const float near = std::nextafter(2.5f, 3.0f);
    const std::array<std::array<float, 3>, 9> cases = {{
        {2.5f, -4.0f, 0.7f}, {near, -4.0f, 0.7f}, {2.5f, -4.0f, -0.7f}, {-4.0f, 2.5f, 0.7f},
        {0.0f, -4.0f, 0.7f}, {-0.0f, -4.0f, 0.7f}, {2.5f, 0.0f, 0.7f}, {2.5f, -0.0f, 0.7f}, {2.5f, 4.0f, 0.7f},
    }};
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < cases.size(); ++i) {
            // The stride changes with the round. Round 0 steps by 3 and repeats cases 0, 3 and 6
            // three times; rounds 1 and 2 step by 4 and 5, which share no factor with 9, so they
            // visit all nine cases in different orders.
            const auto [a, b, angle] = cases[(i * (round + 3)) % cases.size()];
            for (int plane = 0; plane < 3; ++plane) {
                // The pairs are (0, 1), (1, 2) and (2, 0), so the same inputs are also asked for
                // on different axes and must give the same answer there.
                const int first = plane, second = (plane + 1) % 3;
                Point3 p = {9.0f, 9.0f, 9.0f};
                p[first] = a;
                p[second] = b;
                render::rotate_in_plane(p, angle, first, second);
                const double r = std::hypot(double(a), double(b));
                const double phi = std::atan2(double(a), double(b)) + double(angle);
                EXPECT_EQ(p[first], float(r * std::sin(phi))) << a << " " << b << " " << angle;
                EXPECT_EQ(p[second], float(r * std::cos(phi))) << a << " " << b << " " << angle;
                // The three indices add up to 3, so this picks the axis outside the plane, which
                // the turn must leave alone.
                EXPECT_EQ(p[3 - first - second], 9.0f);
            }
        }
}

TEST(transform_list, inverse_undoes_forward_from_the_base) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> amount(-3.0f, 3.0f);
    TransformList list;
    // If either direction also ran this entry, the point would not come back to its start.
    render::add_rotation(list, X, 2.0f);  // stays stored below the base
    render::add_position(list, {1.0f, -2.0f, 3.0f});
    // Two steps of each of the six kinds; with the four entries already there the list holds 16,
    // well within its limit.
    for (int i = 0; i < 12; ++i) render::add_step(list, StepKind(i % 6), amount(random));
    const Point3 start = {4.0f, -5.0f, 6.0f};
    Point3 p = start;
    render::transform_forward(list, p);
    render::transform_inverse(list, p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], start[k], 1e-4f);
}

TEST(transform_list, camera_space_applies_part_then_object_then_inverse_camera) {
    TransformList part, object, camera;
    render::add_rotation(part, Z, Deg90);   // (1, 0, 0) -> (0, -1, 0)
    render::add_shift(object, Y, 5.0f);     // -> (0, 4, 0)
    render::add_shift(camera, Z, -10.0f);   // the camera stands at z = -10
    render::add_rotation(camera, X, Deg90); // and looks along its own turned axes
    Point3 p = {1.0f, 0.0f, 0.0f};
    render::to_camera_space(p, part, object, camera);
    Point3 expected = {0.0f, 4.0f, 0.0f};
    // The inverse undoes the steps in stored order, shift before turn: (0, 4, 0) becomes (0, 4,
    // 10) and then (0, -10, 4).
    render::apply_step_inverse(expected, StepKind::TranslateZ, -10.0f);
    render::apply_step_inverse(expected, StepKind::RotateX, Deg90);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[k], 1e-5f);
}

TEST(transform_list, align_adds_the_documented_entries) {
    struct AlignCase {
        int axis;
        Point3 target;
        StepKind first_kind, second_kind;
        float angle1, angle2;
    };
    // A positive turn about z takes the x axis toward -y, so a target straight above needs -90
    // degrees. The other two -90 degree cases follow from the same turning sense about x and y.
    const AlignCase cases[] = {
        {X, {0.0f, 0.0f, 0.0f}, StepKind::RotateY, StepKind::RotateZ, 0.0f, 0.0f},  // toward its own origin
        {X, {0.0f, 5.0f, 0.0f}, StepKind::RotateY, StepKind::RotateZ, 0.0f, -Deg90},  // straight above
        {X, {3.0f, 0.0f, 3.0f}, StepKind::RotateY, StepKind::RotateZ, float(std::atan2(3.0, 3.0)), 0.0f},
        {Y, {0.0f, 0.0f, 2.0f}, StepKind::RotateZ, StepKind::RotateX, 0.0f, -Deg90},
        {Z, {2.0f, 0.0f, 0.0f}, StepKind::RotateX, StepKind::RotateY, 0.0f, -Deg90},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " target " << c.target[0] << "," << c.target[1]
                                        << "," << c.target[2]);
        TransformList list;
        // A shift by zero leaves the origin alone but occupies slot 0, so the alignment has to
        // move the base to 1. Its three translations and two rotations then bring the count to 6.
        render::add_shift(list, X, 0.0f);
        render::add_alignment(list, c.axis, c.target);
        EXPECT_EQ(list.base, 1);
        ASSERT_EQ(list.count, 6);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list.step_kind[1 + i], i);
            EXPECT_EQ(list.step_amount[1 + i], 0.0f);
        }
        EXPECT_EQ(list.step_kind[4], int16_t(c.first_kind));
        EXPECT_EQ(list.step_kind[5], int16_t(c.second_kind));
        EXPECT_EQ(list.step_amount[4], c.angle1);
        EXPECT_EQ(list.step_amount[5], c.angle2);
    }
}

TEST(transform_list, polar_and_position_entries) {
    TransformList list;
    render::add_polar(list, Z, 2.0f, 0.0f);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.step_kind[0], int16_t(StepKind::TranslateX));
    EXPECT_EQ(list.step_amount[0], 2.0f);
    EXPECT_EQ(list.step_kind[1], int16_t(StepKind::TranslateY));
    EXPECT_EQ(list.step_amount[1], 0.0f);

    render::add_position(list, {1.0f, 2.0f, 3.0f});
    // The base moves to the old count. The polar entries stay in slots 0 and 1 but are skipped, so
    // the origin is (1, 2, 3) and not (3, 2, 3).
    EXPECT_EQ(list.base, 2);
    EXPECT_EQ(list.count, 5);
    const Point3 origin = render::carried_origin(list);
    EXPECT_EQ(origin, (Point3{1.0f, 2.0f, 3.0f}));
}

TEST(transform_list, a_full_list_drops_further_entries) {
    TransformList list;
    for (int i = 0; i < 29; ++i) render::add_shift(list, X, 1.0f);
    EXPECT_EQ(list.count, 29);
    // A polar step about y stores its z part first, so that part takes slot 29 and the x part is
    // lost. An entry is dropped by itself, not together with its pair.
    render::add_polar(list, Y, 1.0f, 0.0f);  // one fits, one is dropped
    EXPECT_EQ(list.count, render::TransformOverflowCount);
    render::add_shift(list, Y, 100.0f);
    EXPECT_EQ(list.count, 30);
    EXPECT_EQ(list.step_kind[29], int16_t(StepKind::TranslateZ));
    const Point3 origin = render::carried_origin(list);
    // 29 shifts along x and the z part that fitted; the y shift of 100 left no trace.
    EXPECT_EQ(origin, (Point3{29.0f, 0.0f, 1.0f}));
}

// A restored (base, count) pair outside the slots must not reach past them.
TEST(transform_list, odd_base_and_count_stay_inside_the_slots) {
    TransformList list;
    render::add_shift(list, X, 1.0f);
    // Written directly, because adding steps cannot produce these values: the count stops at 30
    // and the base is taken from a count.
    list.base = -3;
    list.count = 31;
    Point3 p = {0.0f, 0.0f, 0.0f};
    render::transform_forward(list, p);
    render::transform_inverse(list, p);
    // The stored shift of 1 must cancel between the two directions, so both have to treat the odd
    // pair alike.
    EXPECT_EQ(p, (Point3{0.0f, 0.0f, 0.0f}));
}

}  // namespace

#include "render/transform_list.h"

#include <cmath>
#include <cstring>

#include "language/evaluator.h"
#include "language/exec_context.h"
#include "language/token.h"

namespace render {

using language::Pi;

namespace {

// The polar form is kept (rather than the cheaper matrix form) because the
// rendered images depend on its exact rounding: r and the angle stay double,
// only the two new components are rounded to single.
void turn_polar(float a, float b, float angle, float& first, float& second) {
    double r, phi;
    if (a == 0.0f) {
        // On the second axis (a light straight ahead, say): hypot and atan2
        // are exact here, so they are skipped without changing a bit.
        r = std::fabs(double(b));
        phi = (b > 0.0f ? std::copysign(0.0, double(a)) : std::copysign(Pi, double(a))) + double(angle);
    } else {
        r = std::hypot(double(a), double(b));
        phi = std::atan2(double(a), double(b)) + double(angle);
    }
    first = float(r * std::sin(phi));
    second = float(r * std::cos(phi));
}

// The turns last made, by the bits of their two components and angle. The
// same point meets the same steps again and again (a corner shared by the
// faces of a mesh, a loop's ring drawn as lines and as faces, the camera's
// turns applied to points of one object), and a turn costs hypot, atan2 and
// sincos, about 400 instructions against a dozen for a look-up. The result
// is a function of the three singles alone, so a stored one is the same
// bits. An all-zero entry is never asked for (an angle of +0 returns first).
struct RememberedTurn {
    uint32_t a = 0, b = 0, angle = 0;
    float first = 0.0f, second = 0.0f;
};
constexpr int RememberedBits = 12;
thread_local RememberedTurn remembered[1 << RememberedBits];

uint32_t bits_of(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

}  // namespace

void rotate_in_plane(Point3& point, float angle, int first, int second) {
    if (angle == 0.0f) return;
    const float a = point[first], b = point[second];
    if (a == 0.0f && b == 0.0f) return;  // on the axis: atan2(0, 0) is never asked for
    const uint32_t ka = bits_of(a), kb = bits_of(b), kangle = bits_of(angle);
    const uint32_t hash = (ka * 0x9E3779B1u) ^ (kb * 0x85EBCA77u) ^ (kangle * 0xC2B2AE3Du);
    RememberedTurn& entry = remembered[hash >> (32 - RememberedBits)];
    if (entry.a != ka || entry.b != kb || entry.angle != kangle) {
        entry.a = ka;
        entry.b = kb;
        entry.angle = kangle;
        turn_polar(a, b, angle, entry.first, entry.second);
    }
    point[first] = entry.first;
    point[second] = entry.second;
}

namespace {

// The plane of each rotation kind, as (first, second) component indices.
constexpr int RotationFirst[3] = {1, 2, 0};
constexpr int RotationSecond[3] = {2, 0, 1};

}  // namespace

void apply_step(Point3& point, StepKind kind, float amount) {
    const int k = int(kind);
    if (k < 3) {
        point[k] += amount;
    } else if (k < 6) {
        rotate_in_plane(point, amount, RotationFirst[k - 3], RotationSecond[k - 3]);
    }
}

void apply_step_inverse(Point3& point, StepKind kind, float amount) {
    const int k = int(kind);
    if (k < 3) {
        point[k] -= amount;
    } else if (k < 6) {
        rotate_in_plane(point, -amount, RotationFirst[k - 3], RotationSecond[k - 3]);
    }
}

void add_step(TransformList& list, StepKind kind, float amount) {
    if (list.count < 0) list.count = 0;
    if (list.count >= TransformCapacity) {
        list.count = TransformCapacity;
        return;
    }
    list.step_kind[list.count] = int16_t(kind);
    list.step_amount[list.count] = amount;
    ++list.count;
}

namespace {

// The range of entries that take part, kept inside the stored slots whatever
// a restored (base, count) pair holds.
int first_entry(const TransformList& list) { return list.base < 0 ? 0 : list.base; }
int end_entry(const TransformList& list) {
    return list.count > TransformCapacity ? TransformCapacity : list.count;
}

}  // namespace

void transform_forward(const TransformList& list, Point3& point) {
    const int first = first_entry(list);
    for (int i = end_entry(list) - 1; i >= first; --i)
        apply_step(point, StepKind(list.step_kind[i]), list.step_amount[i]);
}

void transform_inverse(const TransformList& list, Point3& point) {
    const int end = end_entry(list);
    for (int i = first_entry(list); i < end; ++i)
        apply_step_inverse(point, StepKind(list.step_kind[i]), list.step_amount[i]);
}

void to_camera_space(Point3& point, const TransformList& part_list, const TransformList& object_list,
                     const TransformList& camera_list) {
    transform_forward(part_list, point);
    transform_forward(object_list, point);
    transform_inverse(camera_list, point);
}

void add_shift(TransformList& list, int axis, float distance) {
    add_step(list, StepKind(axis), distance);
}

void add_rotation(TransformList& list, int axis, float angle) {
    add_step(list, StepKind(3 + axis), angle);
}

void add_polar(TransformList& list, int axis, float radius, float angle) {
    // X: (y, z); Y: (z, x); Z: (x, y) -- the rotation plane of the axis.
    const float along = float(double(radius) * std::cos(double(angle)));
    const float across = -float(double(radius) * std::sin(double(angle)));
    add_step(list, StepKind(RotationFirst[axis]), along);
    add_step(list, StepKind(RotationSecond[axis]), across);
}

void add_alignment(TransformList& list, int axis, const Point3& target) {
    const Point3 origin = carried_origin(list);
    const Point3 v = {target[0] - origin[0], target[1] - origin[1], target[2] - origin[2]};
    list.base = list.count;
    add_step(list, StepKind::TranslateX, origin[0]);
    add_step(list, StepKind::TranslateY, origin[1]);
    add_step(list, StepKind::TranslateZ, origin[2]);
    // (a, b, c): the named axis, the axis it is first turned toward, and the
    // axis of the first turn. X: (x, z, y); Y: (y, x, z); Z: (z, y, x).
    static constexpr int Indices[3][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
    const int a = Indices[axis][0], b = Indices[axis][1], c = Indices[axis][2];
    const float angle1 = (v[b] == 0.0f && v[a] == 0.0f) ? 0.0f : float(std::atan2(double(v[b]), double(v[a])));
    add_step(list, StepKind(3 + c), angle1);
    const double h = std::hypot(double(v[a]), double(v[b]));
    const float angle2 = (v[c] == 0.0f && h == 0.0) ? 0.0f : -float(std::atan2(double(v[c]), h));
    add_step(list, StepKind(3 + b), angle2);
}

void add_position(TransformList& list, const Point3& position) {
    list.base = list.count;
    add_step(list, StepKind::TranslateX, position[0]);
    add_step(list, StepKind::TranslateY, position[1]);
    add_step(list, StepKind::TranslateZ, position[2]);
}

Point3 carried_origin(const TransformList& list) {
    Point3 p = {0.0f, 0.0f, 0.0f};
    transform_forward(list, p);
    return p;
}

int evaluate_list(const language::TokenLine& line, language::ExecContext& context, int start, float* values,
                  int count) {
    int next = start;
    for (int i = 0; i < count; ++i) {
        next = language::evaluate_expression(line, context, i == 0 ? next : next + 1);
        values[i] = context.result;
    }
    return next;
}

namespace {

// The axis letter at token 1: 0, 1, 2 for X, Y, Z, or -1.
int axis_at(const language::TokenLine& line) {
    const int axis = int(line.kind(1)) - int(language::kind::VariableA + 23);
    return axis >= 0 && axis <= 2 ? axis : -1;
}

}  // namespace

void do_shift(const language::TokenLine& line, TransformList& list, language::ExecContext& context) {
    const int axis = axis_at(line);
    if (axis < 0) return;
    float d;
    evaluate_list(line, context, 3, &d, 1);
    add_shift(list, axis, d);
}

void do_rotate(const language::TokenLine& line, TransformList& list, language::ExecContext& context) {
    const int axis = axis_at(line);
    if (axis < 0) return;
    float a;
    evaluate_list(line, context, 3, &a, 1);
    add_rotation(list, axis, a);
}

void do_polar(const language::TokenLine& line, TransformList& list, language::ExecContext& context) {
    const int axis = axis_at(line);
    if (axis < 0) return;
    float v[2];
    evaluate_list(line, context, 3, v, 2);
    add_polar(list, axis, v[0], v[1]);
}

void do_align(const language::TokenLine& line, TransformList& list, language::ExecContext& context) {
    const int axis = axis_at(line);
    if (axis < 0) return;
    Point3 target;
    evaluate_list(line, context, 3, target.data(), 3);
    add_alignment(list, axis, target);
}

void do_position(const language::TokenLine& line, TransformList& list, language::ExecContext& context) {
    Point3 position;
    evaluate_list(line, context, 1, position.data(), 3);
    add_position(list, position);
}

void do_displace(const language::TokenLine& line, const TransformList& list, language::ExecContext& context) {
    const Point3 origin = carried_origin(list);
    for (int i = 0; i < 3; ++i) {
        const int token = 1 + 2 * i;
        if (token >= line.size()) return;
        const uint8_t k = line.kind(token);
        if (k == language::kind::EndOfLine) return;
        if (language::is_variable(k)) context.variables[language::variable_index(k)] = origin[i];
    }
}

}  // namespace render

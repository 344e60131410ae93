#pragma once
// Transform lists: the translation and rotation steps that carry a point
// from the frame a detail line names it in to the frame the camera sees.
// Three lists meet in to_camera_space: the running object part's, the
// object's (written by its action details) and the camera's.
//
// Arithmetic: coordinates and amounts are singles; every trigonometric
// function is taken in double precision and its result rounded to single
// where it is stored. Nothing here allocates: these run for every vertex
// drawn and for every lit pixel.
#include <array>
#include <cstdint>

namespace language {
class TokenLine;
struct ExecContext;
}  // namespace language

namespace render {

// Camera space: x to the right on the screen, y up, z away from the viewer.
using Point3 = std::array<float, 3>;

// The values are fixed: an axis letter's variable token kind (88..90 for
// X..Z) minus 88 gives the translation, minus 85 the rotation.
enum class StepKind : int16_t {
    TranslateX = 0,
    TranslateY = 1,
    TranslateZ = 2,
    RotateX = 3,  // in the plane (y, z)
    RotateY = 4,  // in the plane (z, x)
    RotateZ = 5,  // in the plane (x, y)
};

inline constexpr int TransformCapacity = 30;
// A list that holds this many entries after a statement has overflowed.
inline constexpr int TransformOverflowCount = 30;

// Entries from base to count - 1 take part; those below base stay stored
// (a saved (base, count) pair brings them back). (base, count) is the whole
// state that loops and calls save and restore.
struct TransformList {
    int16_t base = 0;
    int16_t count = 0;
    std::array<int16_t, TransformCapacity> step_kind{};
    std::array<float, TransformCapacity> step_amount{};
};

// --- step arithmetic -------------------------------------------------------

// Turns point in the plane of its components first and second (0 = x, 1 = y,
// 2 = z): first' = first cos a + second sin a, second' = second cos a -
// first sin a, computed in polar form. An angle of exactly 0 and a point on
// the axis (both components exactly 0) leave the point untouched.
void rotate_in_plane(Point3& point, float angle, int first, int second);
// The forward action of one step on point.
void apply_step(Point3& point, StepKind kind, float amount);
// Undoes apply_step: a translation subtracts, a rotation turns by -amount.
void apply_step_inverse(Point3& point, StepKind kind, float amount);
// Appends an entry. A full list drops it and keeps count at the capacity,
// so the after-statement check reports the overflow.
void add_step(TransformList& list, StepKind kind, float amount);
// Applies the entries from count - 1 down to base: where a point carried by
// the steps lies in the frame the list starts from.
void transform_forward(const TransformList& list, Point3& point);
// Applies the inverse entries from base up to count - 1; undoes
// transform_forward.
void transform_inverse(const TransformList& list, Point3& point);
// Part list forward, object list forward, camera list inverse: the point in
// camera space. Changed in place.
void to_camera_space(Point3& point, const TransformList& part_list, const TransformList& object_list,
                     const TransformList& camera_list);

// --- what the transform statements add -------------------------------------
// axis is 0, 1, 2 for the letters X, Y, Z.

// SHIFT axis, distance
void add_shift(TransformList& list, int axis, float distance);
// ROTATE axis, angle
void add_rotation(TransformList& list, int axis, float angle);
// POLAR axis, r, a: r cos a along the axis after the named one, then
// -(r sin a) along the one after that (X: y, z; Y: z, x; Z: x, y).
void add_polar(TransformList& list, int axis, float radius, float angle);
// ALIGN axis, target: rebases the list at the carried origin and adds the
// two rotations that turn the named axis toward target.
void add_alignment(TransformList& list, int axis, const Point3& target);
// POSITION x, y, z: rebases the list and adds the three translations.
void add_position(TransformList& list, const Point3& position);
// DISPLACE: where the list carries the local origin.
Point3 carried_origin(const TransformList& list);

// --- the statements ----------------------------------------------------------
// Token 0 is the keyword; the syntax check has made sure of the commas.
// Expressions are evaluated in context left to right; when one fails the
// entries are still added with the value the evaluator left, and the
// interpreter reports the error after the statement. An axis token that is
// not X, Y or Z adds nothing.

// SHIFT axis, d
void do_shift(const language::TokenLine& line, TransformList& list, language::ExecContext& context);
// ROTATE axis, a
void do_rotate(const language::TokenLine& line, TransformList& list, language::ExecContext& context);
// POLAR axis, r, a
void do_polar(const language::TokenLine& line, TransformList& list, language::ExecContext& context);
// ALIGN axis, x, y, z
void do_align(const language::TokenLine& line, TransformList& list, language::ExecContext& context);
// POSITION x, y, z
void do_position(const language::TokenLine& line, TransformList& list, language::ExecContext& context);
// DISPLACE a, b, c: the variables at tokens 1, 3 and 5 receive the carried
// origin; a token there that is not a single-letter variable receives
// nothing.
void do_displace(const language::TokenLine& line, const TransformList& list, language::ExecContext& context);
// Evaluates count expressions from token start, each one token after the
// end of the one before; returns the index after the last.
int evaluate_list(const language::TokenLine& line, language::ExecContext& context, int start, float* values,
                  int count);

}  // namespace render

#include "render/draw_loops.h"

#include <bit>
#include <cmath>

#include "language/evaluator.h"
#include "platform/signals.h"
#include "render/interpreter.h"

namespace render {

using language::ExecContext;
using language::TokenLine;
using language::letter_at;
using language::Pi;
namespace kind = language::kind;

namespace {

constexpr int LetterX = 23;
constexpr int LetterY = 24;
constexpr int LetterZ = 25;

// The letters at tokens 1, 3, 5 ...; false when one of them is not a letter.
// The syntax check only lets letters through; a loop statement that names
// something else anyway does nothing, and its body then runs once as
// ordinary lines.
template <size_t N>
bool letters_at(const TokenLine& line, std::array<int, N>& letters) {
    for (size_t i = 0; i < N; ++i) {
        letters[i] = letter_at(line, int(1 + 2 * i));
        if (letters[i] < 0) return false;
    }
    return true;
}

void copy_variables(const ExecContext& from, ExecContext& to) { to.variables = from.variables; }

Point3 camera_point(const PartRun& run, const ExecContext& context) {
    Point3 point{context.variables[LetterX], context.variables[LetterY], context.variables[LetterZ]};
    to_camera_space(point, run.part_list, *run.object_list, run.camera->camera_list);
    return point;
}

// Starts a circular loop statement: the parts that DISK, CYLINDER and
// SPHERE share.
void open_circular(PartRun& run, const TokenLine& line, CircularKind kind) {
    LoopState& loops = run.loops;
    CircularLoop& circular = loops.circular;
    loops.block_end = link2(line);
    loops.levels_outside = run.stacks.order_depth;
    ++circular.open_count;
    circular.active = true;
    circular.kind = kind;
    circular.body_line = run.line + 1;
    circular.saved_color = run.style.color;
    circular.angle = float(-Pi);
    circular.point = 0;
    circular.ring = 0.0f;
}

// Angle steps around the circle and ring steps across, from the draw mode.
// DISK and CYLINDER join two rings (one ring step of 1); SPHERE has draw
// mode + 1 rings from pole to pole.
enum class Rings { Two, PoleToPole };
void set_circular_steps(PartRun& run, Rings rings) {
    const int16_t mode = run.state->current_draw_mode;
    if (mode <= 0) return;  // the check after the statement stops the part
    DrawPosition& around = run.loops.positions[0];
    DrawPosition& across = run.loops.positions[1];
    around.step = float(2.0 * Pi / mode);
    around.steps_left = mode;
    if (rings == Rings::Two) {
        across.step = 1.0f;
        across.steps_left = 1;
    } else {
        across.step = float(Pi / mode);
        across.steps_left = mode;
    }
}

// The circle variables: DISK V1, V2 and the angle V4; CYLINDER V2, V3, V4;
// SPHERE Z, X and the longitude V1.
struct CircleLetters {
    int first;
    int second;
    int angle;
};
CircleLetters circle_letters(const CircularLoop& circular) {
    const auto& v = circular.variables;
    switch (circular.kind) {
        case CircularKind::Cylinder:
            return {v[1], v[2], v[3]};
        case CircularKind::Sphere:
            return {LetterZ, LetterX, v[0]};
        default:
            return {v[0], v[1], v[3]};
    }
}

// The cosine and sine of the circular loop's angle, from those its ring's
// steps kept where the bits of the angle match.
const CircularLoop::AngleTrig& angle_trig(CircularLoop& circular) {
    static thread_local CircularLoop::AngleTrig beyond;
    CircularLoop::AngleTrig& trig =
        circular.point < CircularLoop::KeptAngles ? circular.trig[size_t(circular.point)] : beyond;
    if (!trig.known || std::bit_cast<uint32_t>(trig.angle) != std::bit_cast<uint32_t>(circular.angle)) {
        trig.known = true;
        trig.angle = circular.angle;
        trig.cos = std::cos(double(circular.angle));
        trig.sin = std::sin(double(circular.angle));
    }
    return trig;
}

void set_circle_point(const CircularLoop& circular, const CircularLoop::AngleTrig& trig, ExecContext& context,
                      float radius) {
    const CircleLetters letters = circle_letters(circular);
    context.variables[letters.first] = float(circular.centre1 + trig.cos * radius);
    context.variables[letters.second] = float(circular.centre2 - trig.sin * radius);
    context.variables[letters.angle] = circular.angle;
}

// The first point of the next ring, in context 0 with the new ring's values
// and in context 1 with the previous ring's.
void start_ring(PartRun& run) {
    const CircularLoop& c = run.loops.circular;
    ExecContext& now = *run.contexts[0];
    ExecContext& before = *run.contexts[1];
    const auto& v = c.variables;
    switch (c.kind) {
        case CircularKind::Disk:
            now.variables[v[0]] = c.centre1 - c.radius;
            now.variables[v[1]] = c.centre2;
            now.variables[v[2]] = c.radius;
            before.variables[v[0]] = c.centre1 - c.previous_radius;
            before.variables[v[1]] = c.centre2;
            before.variables[v[2]] = c.radius;  // the new ring's radius in both
            break;
        case CircularKind::Cylinder:
            now.variables[v[1]] = c.centre1 - c.radius;
            now.variables[v[2]] = c.centre2;
            now.variables[v[0]] = c.axis_start + c.ring * c.length;
            before.variables[v[1]] = c.centre1 - c.previous_radius;
            before.variables[v[2]] = c.centre2;
            before.variables[v[0]] = c.axis_start + c.previous_ring * c.length;
            break;
        case CircularKind::Sphere:
            now.variables[LetterZ] = c.sphere_z - c.radius;
            now.variables[LetterX] = c.sphere_x;
            now.variables[LetterY] = float(c.sphere_y + c.sphere_radius * std::sin(double(c.latitude)));
            now.variables[v[1]] = c.latitude;
            before.variables[LetterZ] = c.sphere_z - c.previous_radius;
            before.variables[LetterX] = c.sphere_x;
            before.variables[LetterY] =
                float(c.sphere_y + c.sphere_radius * std::sin(double(c.previous_latitude)));
            before.variables[v[1]] = c.latitude;  // the new ring's latitude in both
            break;
        case CircularKind::None:
            break;
    }
}

// The next value of a loop variable: the end value exactly on the last step.
float next_value(const DrawPosition& position, float value) {
    return position.steps_left == 1 ? position.end : value + position.step;
}

// Steps 5 of the loop-end step for a draw loop. Returns true when the body
// is empty and the next point is taken at once.
bool advance_draw_loop(PartRun& run) {
    LoopState& loops = run.loops;
    auto& c = run.contexts;
    DrawPosition& p0 = loops.positions[0];
    run.style.color = p0.saved_color;
    run.style.luster = p0.saved_luster;
    if (p0.steps_left > 0) {
        for (auto& context : c) context->variables[p0.variable] = next_value(p0, context->variables[p0.variable]);
        if (run.line == p0.body_line) return true;
        run.line = p0.body_line;
        return false;
    }
    p0.active = false;
    loops.point_flag = false;
    DrawPosition& p1 = loops.positions[1];
    if (!p1.active) {
        loops.draw_active = false;
        return false;
    }
    run.style.color = p1.saved_color;
    run.style.luster = p1.saved_luster;
    copy_variables(*c[0], *c[1]);
    copy_variables(*c[2], *c[3]);
    if (!loops.row_flag)
        loops.row_flag = true;
    else
        --p1.steps_left;
    if (p1.steps_left > 0) {
        for (int k : {0, 2}) c[k]->variables[p1.variable] = next_value(p1, c[k]->variables[p1.variable]);
        run.line = p1.body_line;
        return false;
    }
    p1.active = false;
    loops.row_flag = false;
    DrawPosition& p2 = loops.positions[2];
    if (!p2.active) {
        loops.draw_active = false;
        return false;
    }
    run.style.color = p2.saved_color;
    run.style.luster = p2.saved_luster;
    copy_variables(*c[0], *c[2]);
    copy_variables(*c[0], *c[3]);
    if (!loops.layer_flag)
        loops.layer_flag = true;
    else
        --p2.steps_left;
    if (p2.steps_left > 0) {
        // The outermost loop is not set to its end value on its last step.
        for (int k : {0, 1}) c[k]->variables[p2.variable] = c[k]->variables[p2.variable] + p2.step;
        run.line = p2.body_line;
        return false;
    }
    p2.active = false;
    loops.layer_flag = false;
    loops.draw_active = false;
    return false;
}

// Step 6 of the loop-end step for a circular loop. Returns true when the
// body is empty and the next point is taken at once.
bool advance_circular_loop(PartRun& run) {
    LoopState& loops = run.loops;
    CircularLoop& c = loops.circular;
    DrawPosition& around = loops.positions[0];
    DrawPosition& across = loops.positions[1];
    run.style.color = c.saved_color;
    if (around.steps_left > 0) {
        c.angle = c.angle + around.step;
        ++c.point;
        const CircularLoop::AngleTrig& trig = angle_trig(c);
        set_circle_point(c, trig, *run.contexts[0], c.radius);
        if (loops.row_flag) set_circle_point(c, trig, *run.contexts[1], c.previous_radius);
        if (run.line == c.body_line) return true;
        run.line = c.body_line;
        return false;
    }
    loops.point_flag = false;
    around.steps_left = run.state->current_draw_mode;
    c.angle = float(-Pi);
    c.point = 0;
    switch (c.kind) {
        case CircularKind::Disk:
            c.previous_radius = c.radius;
            c.ring = c.ring + across.step;
            c.radius = c.first_radius + c.ring * c.radius_change;
            break;
        case CircularKind::Cylinder:
            c.previous_ring = c.ring;
            c.ring = c.ring + across.step;
            c.radius = c.first_radius + c.ring * c.radius_change;
            c.previous_radius = c.first_radius + c.previous_ring * c.radius_change;
            break;
        case CircularKind::Sphere:
            c.previous_latitude = c.latitude;
            c.latitude = c.latitude + across.step;
            c.radius = float(c.sphere_radius * std::cos(double(c.latitude)));
            c.previous_radius = float(c.sphere_radius * std::cos(double(c.previous_latitude)));
            break;
        case CircularKind::None:
            break;
    }
    if (!loops.row_flag)
        loops.row_flag = true;
    else
        --across.steps_left;
    if (across.steps_left > 0) {
        start_ring(run);
        if (run.line == c.body_line && !run.state->stop_pending()) return true;
        run.line = c.body_line;
        return false;
    }
    c.active = false;
    c.kind = CircularKind::None;
    loops.row_flag = false;
    c.open_count = 0;
    return false;
}

void triangle(PartRun& run, const Point3& a, const Point3& b, const Point3& c) {
    run.primitives.triangle(a, b, c, *run.depth, run.view, run.style);
}
void edge(PartRun& run, const Point3& a, const Point3& b) {
    run.primitives.edge(a, b, *run.depth, run.view, run.style);
}

// The two triangles of the quad (a, a', b, b') with their shared edge.
void quad(PartRun& run, const Point3& a, const Point3& a_previous, const Point3& b, const Point3& b_previous) {
    triangle(run, a, a_previous, b);
    edge(run, a_previous, b);
    triangle(run, a_previous, b, b_previous);
}

}  // namespace

void number_draw_loops(std::span<TokenLine> lines, language::RunState& state) {
    int counter = 0;
    int last_end = 0;
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        TokenLine& line = lines[i];
        if (!line || line.size() < 3) continue;
        const uint8_t heading = line.kind(0);
        if (heading == kind::Disk || heading == kind::Cylinder || heading == kind::Sphere) {
            line[2].blanks = uint8_t(block_end(lines, i));
        } else if (heading == kind::Draw) {
            const int end = block_end(lines, i);
            line[2].blanks = uint8_t(end);
            if (end != last_end) counter = 0;
            line[1].blanks = uint8_t(counter);
            ++counter;
            if (counter > 3) {
                state.error_detail = "More than three combined draw loops";
                state.error_line = int16_t(i);
                state.raise(platform::SignalStatement);
            }
            last_end = end;
        }
    }
}

// DRAW V = e1 TO e2
void run_draw(PartRun& run, const TokenLine& line) {
    const int k = link1(line);
    if (k > 2 || line.size() < 3) return;  // a fourth combined DRAW has been reported
    const int variable = letter_at(line, 1);
    if (variable < 0) return;
    LoopState& loops = run.loops;
    loops.block_end = link2(line);
    DrawPosition& position = loops.positions[k];
    position.active = true;
    position.body_line = run.line + 1;
    position.variable = variable;
    ExecContext& context = *run.contexts[0];
    const int index = evaluate_after(line, context, 2);
    position.start = context.result;
    evaluate_after(line, context, index);
    position.end = context.result;
    position.saved_color = run.style.color;
    position.saved_luster = run.style.luster;
    for (auto& c : run.contexts) c->variables[position.variable] = position.start;
    const int16_t mode = run.state->current_draw_mode;
    if (mode > 0) {
        position.step = (position.end - position.start) / float(mode);
        position.steps_left = mode;
    }
    if (!loops.draw_active) {
        for (int c = 1; c < 4; ++c) copy_variables(context, *run.contexts[c]);
        loops.draw_active = true;
        loops.levels_outside = run.stacks.order_depth;
    }
}

// DISK V1, V2, V3, V4, e1, e2, e3, e4
void run_disk(PartRun& run, const TokenLine& line) {
    std::array<int, 4> letters;
    if (line.size() < 3 || !letters_at(line, letters)) return;
    open_circular(run, line, CircularKind::Disk);
    CircularLoop& c = run.loops.circular;
    c.variables = letters;
    ExecContext& context = *run.contexts[0];
    std::array<float, 4> e;
    evaluate_arguments(line, context, 9, e);
    c.centre1 = e[0];
    c.centre2 = e[1];
    c.radius = c.first_radius = e[2];
    c.radius_change = e[3] - e[2];
    context.variables[c.variables[0]] = e[0] - c.radius;
    context.variables[c.variables[1]] = e[1];
    // The first point sees the first ring's radius and angle as well; the
    // loop-end step sets them only from the second point and ring on.
    context.variables[c.variables[2]] = c.radius;
    context.variables[c.variables[3]] = c.angle;
    set_circular_steps(run, Rings::Two);
    copy_variables(context, *run.contexts[1]);
}

// CYLINDER V1, V2, V3, V4, e1, e2, e3, e4, e5, e6
void run_cylinder(PartRun& run, const TokenLine& line) {
    std::array<int, 4> letters;
    if (line.size() < 3 || !letters_at(line, letters)) return;
    open_circular(run, line, CircularKind::Cylinder);
    CircularLoop& c = run.loops.circular;
    c.variables = letters;
    ExecContext& context = *run.contexts[0];
    std::array<float, 6> e;
    evaluate_arguments(line, context, 9, e);
    c.axis_start = e[0];
    c.centre1 = e[1];
    c.centre2 = e[2];
    c.length = e[3];
    c.radius = c.first_radius = e[4];
    c.radius_change = e[5] - e[4];
    context.variables[c.variables[1]] = e[1] - c.radius;
    context.variables[c.variables[2]] = e[2];
    context.variables[c.variables[0]] = e[0];
    context.variables[c.variables[3]] = c.angle;  // as DISK: the first point's angle
    set_circular_steps(run, Rings::Two);
    copy_variables(context, *run.contexts[1]);
}

// SPHERE V1, V2, e1, e2, e3, e4
void run_sphere(PartRun& run, const TokenLine& line) {
    std::array<int, 2> letters;
    if (line.size() < 3 || !letters_at(line, letters)) return;
    open_circular(run, line, CircularKind::Sphere);
    CircularLoop& c = run.loops.circular;
    c.variables = {letters[0], letters[1], 0, 0};
    ExecContext& context = *run.contexts[0];
    std::array<float, 4> e;
    evaluate_arguments(line, context, 5, e);
    c.centre1 = e[2];
    c.centre2 = e[0];
    context.variables[c.variables[0]] = float(-Pi);
    context.variables[c.variables[1]] = float(-Pi / 2);
    c.sphere_x = e[0];
    c.sphere_y = e[1];
    c.sphere_z = e[2];
    c.sphere_radius = e[3];
    c.radius = 0.0f;
    c.angle = float(-Pi);
    c.latitude = float(-Pi / 2);
    context.variables[LetterZ] = e[2];
    context.variables[LetterX] = e[0];
    context.variables[LetterY] = e[1] - e[3];
    if (c.sphere_radius == 0.0f) {
        // Nothing to sweep: one point at the block end, then the loop ends.
        run.loops.positions[0].steps_left = 0;
        run.loops.positions[1].steps_left = 0;
    } else {
        set_circular_steps(run, Rings::PoleToPole);
    }
    copy_variables(context, *run.contexts[1]);
}

bool loop_end_due(const PartRun& run) {
    const LoopState& loops = run.loops;
    return run.line == loops.block_end && (loops.circular.open_count > 0 || loops.draw_active);
}

void loop_end_step(PartRun& run) {
    LoopState& loops = run.loops;
    auto& P = loops.points;
    auto& Q = loops.previous;  // P'
    const bool wire = run.state->wire_flag != 0;
    for (;;) {
        // 1. the point of the current row
        if (wire) run.style.luster = 0;
        Q[0] = P[0];
        P[0] = camera_point(run, *run.contexts[0]);
        // 2. joined to the previous row
        if (loops.row_flag) {
            Q[1] = P[1];
            P[1] = camera_point(run, *run.contexts[1]);
            if (loops.point_flag && !wire) quad(run, P[0], Q[0], P[1], Q[1]);
            edge(run, P[0], P[1]);
        }
        // 3. and to the previous layer
        if (loops.layer_flag) {
            Q[2] = P[2];
            P[2] = camera_point(run, *run.contexts[2]);
            Q[3] = P[3];
            P[3] = camera_point(run, *run.contexts[3]);
            if (!wire) {
                if (loops.point_flag) quad(run, P[0], Q[0], P[2], Q[2]);
                if (loops.row_flag) quad(run, P[0], P[1], P[2], P[3]);
                if (loops.point_flag && loops.row_flag) {
                    quad(run, P[2], Q[2], P[3], Q[3]);
                    quad(run, P[1], Q[1], P[3], Q[3]);
                    quad(run, Q[0], Q[1], Q[2], Q[3]);
                }
            }
            edge(run, P[0], P[2]);
        }
        // 4. along the row
        if (!loops.point_flag) {
            loops.point_flag = true;
        } else {
            edge(run, P[0], Q[0]);
            --loops.positions[0].steps_left;
        }
        // 5. and 6. the next point, row, layer or ring
        bool again = false;
        if (loops.positions[0].active)
            again = advance_draw_loop(run);
        else if (loops.circular.active)
            again = advance_circular_loop(run);
        if (!again) return;
    }
}

}  // namespace render

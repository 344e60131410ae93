#include "render/point_statements.h"

#include <cmath>

#include "language/evaluator.h"
#include "render/interpreter.h"

namespace render {

using language::ExecContext;
using language::TokenLine;

namespace {

// The far point of a view ray, where COMPASS takes its direction.
constexpr float FarDistance = 1e15f;

// The letters after the expressions: the token after the comma, then every
// second token. A token that is not a single-letter variable stores nothing.
void store(const TokenLine& line, ExecContext& context, int comma, int n, float value) {
    const int index = comma + 1 + 2 * n;
    if (index < line.size() && language::is_variable(line.kind(index)))
        context.variables[language::variable_index(line.kind(index))] = value;
}

}  // namespace

int depth_entry(int x, int y) {
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return -1;
    return (ScreenHeight - 1 - y) * ScreenWidth + x;
}

// CONVERT e1, e2, e3, V1, V2
void run_convert(PartRun& run, const TokenLine& line) {
    ExecContext& context = *run.contexts[0];
    std::array<float, 3> e;
    const int comma = evaluate_arguments(line, context, 1, e);
    Point3 point{e[0], e[1], e[2]};
    to_camera_space(point, run.part_list, *run.object_list, run.camera->camera_list);
    store(line, context, comma, 0, point[0] / point[2] * run.camera->scale_x);
    store(line, context, comma, 1, point[1] / point[2] * run.camera->scale_y);
}

// COMPASS e1, e2, V1, V2
void run_compass(PartRun& run, const TokenLine& line) {
    ExecContext& context = *run.contexts[0];
    std::array<float, 2> e;
    const int comma = evaluate_arguments(line, context, 1, e);
    const float sx = e[0] - float(CentreColumn);
    const float sy = e[1] - float(CentreRow);
    const CameraRecord& camera = *run.camera;
    Point3 point{sx / camera.scale_x * FarDistance, sy / camera.scale_y * FarDistance, FarDistance};
    // Back to world space through every stored camera step, as DIRECTION
    // takes them.
    const TransformList& list = camera.camera_list;
    for (int i = list.count - 1; i >= 0; --i) apply_step(point, StepKind(list.step_kind[i]), list.step_amount[i]);
    const double x = point[0], y = point[1], z = point[2];
    store(line, context, comma, 0, float(std::atan2(x, z)));
    store(line, context, comma, 1, float(std::atan2(y, std::sqrt(x * x + z * z))));
}

// ZBUFFER e1, e2, V1, V2, V3
void run_zbuffer(PartRun& run, const TokenLine& line) {
    ExecContext& context = *run.contexts[0];
    std::array<float, 2> e;
    const int comma = evaluate_arguments(line, context, 1, e);
    const float sx = e[0] - float(CentreColumn);
    const float sy = e[1] - float(CentreRow);
    const int entry = depth_entry(int16_of(e[0]), int16_of(e[1]));
    const float depth = entry >= 0 ? run.depth->depth[entry] : ClearedDepth;
    store(line, context, comma, 0, depth / run.camera->scale_x * sx);
    store(line, context, comma, 1, depth / run.camera->scale_y * sy);
    store(line, context, comma, 2, depth);
}

// DISTANCE e1, e2, e3
void run_distance(PartRun& run, const TokenLine& line) {
    ExecContext& context = *run.contexts[0];
    std::array<float, 3> e;
    evaluate_arguments(line, context, 1, e);
    const int entry = depth_entry(int16_of(e[0]), int16_of(e[1]));
    if (entry >= 0) run.depth->depth[entry] = e[2];
}

}  // namespace render

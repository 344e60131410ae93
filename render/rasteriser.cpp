#include "render/rasteriser.h"

#include <cmath>
#include <new>

#include "language/evaluator.h"
#include "language/exec_context.h"
#include "language/token.h"
#include "render/draw_batch.h"
#include "render/raster_walks.h"

namespace render {

namespace {

// The sampling step shrinks by 1 / 13.333333 a unit of quality: 13.333333 is 40/3 written to six
// decimals, the divisor that takes the step from one pixel at quality 0 to about a quarter pixel
// at 10. The quotient is kept as it stands (0.075 would not do): every sampled position, and with
// it every image, depends on its last bit.
constexpr double StepPerQuality = -1.0 / 13.333333;
// Pins the exact double, so a changed divisor stops the build instead of shifting samples.
static_assert(StepPerQuality == -0.07500000187500006);

}  // namespace

std::unique_ptr<DepthBuffer> create_depth_buffer() {
    std::unique_ptr<DepthBuffer> buffer(new (std::nothrow) DepthBuffer);
    if (buffer) reset_depth_buffer(*buffer);
    return buffer;
}

void reset_depth_buffer(DepthBuffer& buffer) {
    clear_depth_buffer(buffer);
    buffer.last_plotted = PlottedPosition{};
    buffer.batch = nullptr;
    buffer.screen = nullptr;
}

void clear_depth_buffer(DepthBuffer& buffer) {
    buffer.depth.fill(ClearedDepth);
    buffer.lusters.fill(0);
}

ViewRecord make_view(const CameraRecord& camera, float quality) {
    ViewRecord view;
    view.scale_x = camera.scale_x;
    view.scale_y = camera.scale_y;
    // Computed in double and rounded once to single: quality 4 gives 1 - 0.3, about 0.7.
    view.step = float(1.0 + double(quality) * StepPerQuality);
    return view;
}

void plot_point(float sx, float sy, float z, DepthBuffer& depth, const PixelStyle& style) {
    // A point is drawn at once unless primitives wait in the batch before
    // it: recording it costs more than plotting it (a frame of INTRO, its
    // 16 000 points recorded, took longer on two threads than on one).
    if (depth.batch && depth.batch->size() > 0) {
        depth.batch->add_point(sx, sy, z, style);
        return;
    }
    depth.last_plotted = {sx, sy};
    Canvas canvas(screen_of(depth), depth, style);
    canvas.plot(sx, sy, z);
}

void draw_edge(const Point3& p1, const Point3& p2, DepthBuffer& depth, const ViewRecord& view,
               const PixelStyle& style) {
    if (depth.batch) {
        depth.batch->add_edge(p1, p2, view, style);
        return;
    }
    EdgeWalk walk;
    if (!prepare_edge(p1, p2, view, walk)) return;
    Canvas canvas(screen_of(depth), depth, style);
    LastSample last;
    walk_edge(canvas, EveryRow{}, last, walk);
    if (last.any) depth.last_plotted = {last.sx, last.sy};
}

void fill_triangle(const Point3& p0, const Point3& p1, const Point3& p2, DepthBuffer& depth,
                   const ViewRecord& view, const PixelStyle& style) {
    if (depth.batch) {
        depth.batch->add_triangle(p0, p1, p2, view, style);
        return;
    }
    TriangleWalk walk;
    if (!prepare_triangle(p0, p1, p2, view, walk)) return;
    Canvas canvas(screen_of(depth), depth, style);
    LastSample last;
    walk_triangle(canvas, EveryRow{}, last, walk);
    if (last.any) depth.last_plotted = {last.sx, last.sy};
}

void draw_polygon_points(const Point3* points, int count, DepthBuffer& depth, const ViewRecord& view,
                         PixelStyle& style, WireMode wire) {
    // Comes before the count checks, so even a polygon of one point changes the caller's style.
    if (wire == WireMode::Wire) style.luster = 0;
    if (count > PolygonCapacity) count = PolygonCapacity;
    if (count < 2) return;
    draw_edge(points[0], points[count - 1], depth, view, style);
    // With two points the closing edge above is already the whole outline. Four points give edges
    // 0-3, 0-1, 1-2, 2-3 and triangles 0-1-2, 0-2-3.
    if (count >= 3)
        for (int k = 0; k + 1 < count; ++k) draw_edge(points[k], points[k + 1], depth, view, style);
    if (wire == WireMode::Filled)
        for (int k = 1; k + 1 < count; ++k) fill_triangle(points[0], points[k], points[k + 1], depth, view, style);
}

void draw_polygon(const language::TokenLine& line, language::ExecContext& context, DepthBuffer& depth,
                  const ViewRecord& view, PixelStyle& style, const TransformList& part_list,
                  const TransformList& object_list, const TransformList& camera_list, WireMode wire) {
    Point3 points[PolygonCapacity];
    int count = 0;
    int next = 1;
    // Every pass consumes at least the separator after an expression, so the
    // loop ends with the line even when the evaluator has failed.
    while (next < line.size()) {
        Point3 p;
        next = evaluate_list(line, context, next, p.data(), 3);
        // Surplus points skip only the transform and the store; evaluating them still moves next
        // along the line.
        if (count < PolygonCapacity) {
            to_camera_space(p, part_list, object_list, camera_list);
            points[count++] = p;
        }
        if (next >= line.size() || line.kind(next) != language::kind::Colon) break;
        ++next;
    }
    draw_polygon_points(points, count, depth, view, style, wire);
}

void gap_fill_depth(DepthBuffer& depth, language::RunState* polled) {
    flush_drawing(depth);
    uint8_t* screen = screen_of(depth);
    for (int c = 1; c <= ScreenWidth - 2; ++c) {
        if (polled && polled->stop_flagged()) return;
        for (int r = 0; r < ScreenHeight; ++r) {
            const int p = r * ScreenWidth + c;
            if (screen[p] != 0 || screen[p - 1] == 0 || screen[p + 1] == 0) continue;
            screen[p] = screen[p - 1];
            depth.depth[p] = float((depth.depth[p + 1] + depth.depth[p - 1]) * 0.5);
            set_luster(depth, p, luster_at(depth, p + 1));
        }
    }
    for (int r = 1; r <= ScreenHeight - 2; ++r) {
        if (polled && polled->stop_flagged()) return;
        for (int c = 0; c < ScreenWidth; ++c) {
            const int p = r * ScreenWidth + c, above = p - ScreenWidth, below = p + ScreenWidth;
            if (screen[p] != 0 || screen[above] == 0 || screen[below] == 0) continue;
            screen[p] = screen[above];
            depth.depth[p] = float((depth.depth[below] + depth.depth[above]) * 0.5);
            set_luster(depth, p, luster_at(depth, above));
        }
    }
}

}  // namespace render

#include "render/rasteriser.h"

#include <cmath>
#include <new>

#include "language/evaluator.h"
#include "language/exec_context.h"
#include "language/token.h"
#include "platform/signals.h"

namespace render {

namespace {

// The sampling step shrinks by 1 / 13.333333 a unit of quality: 13.333333 is 40/3 written to six
// decimals, the divisor that takes the step from one pixel at quality 0 to about a quarter pixel
// at 10. The quotient is kept as it stands (0.075 would not do): every sampled position, and with
// it every image, depends on its last bit.
constexpr double StepPerQuality = -1.0 / 13.333333;
static_assert(StepPerQuality == -0.07500000187500006);

// floor and ceil for values already known to lie well inside the int range
// (the screen rectangle); the same results as the library's, without a call
// per pixel.
inline int floor_small(float v) {
    const int i = int(v);
    return (v < float(i)) ? i - 1 : i;
}
inline int ceil_small(float v) {
    const int i = int(v);
    return (v > float(i)) ? i + 1 : i;
}

// The screen, the depth buffer and the style of one primitive, fetched once
// per primitive rather than once per pixel.
struct Canvas {
    uint8_t* screen;
    DepthBuffer& buffer;
    uint8_t color;
    int luster;
    bool draws;  // a colour of 0 draws nothing (but positions are still recorded)

    Canvas(DepthBuffer& depth, const PixelStyle& style)
        : screen(platform::pc().graphics.data()), buffer(depth), color(uint8_t(style.color)),
          luster(style.luster), draws(color != 0) {}

    // plot_point without recording the position.
    inline void plot(float sx, float sy, float z) {
        // column = floor(sx) + 160 in 0..319 and row = 100 - ceil(sy) in
        // 0..199, tested on the values so that no huge value is converted.
        if (!(sx >= -ViewHalfWidth && sx < ViewHalfWidth && sy > -ViewHalfHeight && sy <= ViewHalfHeight)) return;
        if (!draws) return;
        const int p = (CentreRow - ceil_small(sy)) * ScreenWidth + floor_small(sx) + CentreColumn;
        float& stored = buffer.depth[p];
        if (stored < z) return;  // equal depths pass: the later surface wins
        stored = z;
        screen[p] = color;
        set_luster(buffer, p, luster);
    }
};

inline bool inside_view(float x, float y) {
    return x > -ViewHalfWidth && x < ViewHalfWidth && y > -ViewHalfHeight && y < ViewHalfHeight;
}

}  // namespace

std::unique_ptr<DepthBuffer> create_depth_buffer() {
    std::unique_ptr<DepthBuffer> buffer(new (std::nothrow) DepthBuffer);
    if (buffer) clear_depth_buffer(*buffer);
    return buffer;
}

void clear_depth_buffer(DepthBuffer& buffer) {
    buffer.depth.fill(ClearedDepth);
    buffer.luster_map.fill(0);
}

ViewRecord make_view(const CameraRecord& camera, float quality) {
    ViewRecord view;
    view.scale_x = camera.scale_x;
    view.scale_y = camera.scale_y;
    view.step = float(1.0 + double(quality) * StepPerQuality);
    return view;
}

void plot_point(float sx, float sy, float z, DepthBuffer& depth, const PixelStyle& style) {
    depth.last_plotted = {sx, sy};
    Canvas canvas(depth, style);
    canvas.plot(sx, sy, z);
}

void draw_edge(const Point3& p1, const Point3& p2, DepthBuffer& depth, const ViewRecord& view,
               const PixelStyle& style) {
    if (!(view.step >= MinimumViewStep)) return;
    float x1 = p1[0], y1 = p1[1], z1 = p1[2];
    float x2 = p2[0], y2 = p2[1], z2 = p2[2];

    // Near plane: an end in front of z = 1 slides along the edge onto it.
    if (z1 < 1.0f && z2 < 1.0f) return;
    if (z1 < 1.0f) {
        x1 = x1 + (1.0f - z1) * (x1 - x2) / (z1 - z2);
        y1 = y1 + (1.0f - z1) * (y1 - y2) / (z1 - z2);
        z1 = 1.0f;
    } else if (z2 < 1.0f) {
        x2 = x2 + (1.0f - z2) * (x2 - x1) / (z2 - z1);
        y2 = y2 + (1.0f - z2) * (y2 - y1) / (z2 - z1);
        z2 = 1.0f;
    }

    const float sx1 = view.scale_x / z1 * x1, sy1 = view.scale_y / z1 * y1;
    const float sx2 = view.scale_x / z2 * x2, sy2 = view.scale_y / z2 * y2;
    const float dx = sx2 - sx1, dy = sy2 - sy1, dz = z2 - z1;
    const float len = float(std::hypot(double(dx), double(dy)));
    if (len == 0.0f) return;  // two equal points draw no pixel

    // Clip the start onto the screen, one unit inside its border.
    float tx = 0.0f, ty = 0.0f;
    constexpr float InsideX = ViewHalfWidth - 1.0f, InsideY = ViewHalfHeight - 1.0f;
    if (sx1 >= ViewHalfWidth) {
        if (sx2 >= ViewHalfWidth) return;
        tx = (InsideX - sx1) / dx;
    } else if (sx1 <= -ViewHalfWidth) {
        if (sx2 <= -ViewHalfWidth) return;
        tx = (-InsideX - sx1) / dx;
    }
    if (sy1 >= ViewHalfHeight) {
        if (sy2 >= ViewHalfHeight) return;
        ty = (InsideY - sy1) / dy;
    } else if (sy1 <= -ViewHalfHeight) {
        if (sy2 <= -ViewHalfHeight) return;
        ty = (-InsideY - sy1) / dy;
    }
    const float t0 = tx > ty ? tx : ty;
    if (t0 > 1.0f) return;

    // The walk plots the held sample and then takes over the next one, so
    // the first sample is plotted twice and the one reached in the last pass
    // not at all; the end point follows on its own.
    Canvas canvas(depth, style);
    const float dt = view.step / len;
    const float step_x = dt * dx, step_y = dt * dy, step_tdz = dt * dz;
    const float z12 = z1 * z2;
    float held_x = sx1 + t0 * dx, held_y = sy1 + t0 * dy, held_z = z12 / (z2 - t0 * dz);
    float next_x = held_x, next_y = held_y, next_tdz = t0 * dz;
    float t = t0;
    bool plotted = false;
    float last_x = 0.0f, last_y = 0.0f;
    while (t < 1.0f) {
        if (!inside_view(held_x, held_y)) break;
        canvas.plot(held_x, held_y, held_z);
        plotted = true;
        last_x = held_x;
        last_y = held_y;
        held_x = next_x;
        held_y = next_y;
        held_z = z12 / (z2 - next_tdz);
        next_x += step_x;
        next_y += step_y;
        next_tdz += step_tdz;
        t += dt;
    }
    if (plotted) depth.last_plotted = {last_x, last_y};
    if (inside_view(sx2, sy2)) {
        canvas.plot(sx2, sy2, z2);
        depth.last_plotted = {sx2, sy2};
    }
}

namespace {

// One corner of the near-plane cut of a triangle: its camera-space y and z
// and its projection.
struct Corner {
    float x, y, z;
    float sx, sy;
};

// Where the scanline y (v = y / scale_y) crosses the edge from a to b, if
// it does; both ends count.
inline bool edge_crossing(const Corner& a, const Corner& b, float y, float v, float& x, float& z) {
    if (!((y >= a.sy && y <= b.sy) || (y >= b.sy && y <= a.sy))) return false;
    if (a.sy == b.sy) {
        x = a.sx;
        z = a.z;
    } else {
        x = a.sx + (y - a.sy) * (a.sx - b.sx) / (a.sy - b.sy);
        // The exact depth where the plane y = v z meets the edge.
        z = (a.y * b.z - a.z * b.y) / (v * (b.z - a.z) + (a.y - b.y));
    }
    return true;
}

}  // namespace

void fill_triangle(const Point3& p0, const Point3& p1, const Point3& p2, DepthBuffer& depth,
                   const ViewRecord& view, const PixelStyle& style) {
    if (!(view.step >= MinimumViewStep)) return;
    const Point3* vertex[3] = {&p0, &p1, &p2};
    // corner[j][k]: vertex j, or where the edge from j toward k meets the
    // near plane when j lies in front of it.
    Corner corner[3][3];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) corner[j][k] = {(*vertex[j])[0], (*vertex[j])[1], (*vertex[j])[2], 0.0f, 0.0f};

    for (int j = 0; j < 3; ++j) {
        const Point3& pj = *vertex[j];
        if (!(pj[2] < 1.0f)) continue;
        int behind = -1, in_front = -1, behind_count = 0;
        for (int k = 0; k < 3; ++k) {
            if (k == j) continue;
            const Point3& pk = *vertex[k];
            if (pk[2] < 1.0f) {
                behind = k;
                ++behind_count;
            } else {
                const float s = (1.0f - pj[2]) / (pj[2] - pk[2]);
                corner[j][k].x = pj[0] + s * (pj[0] - pk[0]);
                corner[j][k].y = pj[1] + s * (pj[1] - pk[1]);
                corner[j][k].z = 1.0f;
                in_front = k;
            }
        }
        if (behind_count == 2) return;
        if (behind_count == 1) corner[j][behind] = corner[j][in_front];
    }

    float min_sx = 1e15f, max_sx = -1e15f, min_sy = 1e15f, max_sy = -1e15f;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            if (k == j) continue;
            Corner& c = corner[j][k];
            c.sx = (c.x / c.z) * view.scale_x;
            c.sy = (c.y / c.z) * view.scale_y;
            if (c.sx < min_sx) min_sx = c.sx;
            if (c.sx > max_sx) max_sx = c.sx;
            if (c.sy < min_sy) min_sy = c.sy;
            if (c.sy > max_sy) max_sy = c.sy;
        }
    if (min_sx >= ViewHalfWidth || max_sx <= -ViewHalfWidth || min_sy >= ViewHalfHeight || max_sy <= -ViewHalfHeight)
        return;

    Canvas canvas(depth, style);
    bool plotted = false;
    float last_x = 0.0f, last_y = 0.0f;

    float y = min_sy;
    if (y <= -ViewHalfHeight) y = float(double(y) + std::floor(-double(y) - 99.9));  // into (-100.9, -99.9]
    while (y <= max_sy) {
        if (y >= ViewHalfHeight) break;
        const float v = y / view.scale_y;

        // At most one crossing per vertex: its edge toward the next vertex,
        // or else the near-plane cut at it.
        float left = 0.0f, right = 0.0f, z_left = 0.0f, z_right = 0.0f;
        int crossings = 0;
        for (int j = 0; j < 3; ++j) {
            const int n = (j + 1) % 3, q = (j + 2) % 3;
            float x, z;
            if (!edge_crossing(corner[j][n], corner[n][j], y, v, x, z) &&
                !edge_crossing(corner[j][q], corner[j][n], y, v, x, z))
                continue;
            if (crossings == 0) {
                left = right = x;
                z_left = z_right = z;
                crossings = 1;
            } else if (x < left) {
                left = x;
                z_left = z;
                ++crossings;
            } else if (x > right) {
                right = x;
                z_right = z;
                ++crossings;
            }
        }

        if (crossings >= 2) {
            // 1/z runs linearly along the span. The division stays, one a
            // pixel: no division-free form gives the same bits. Its
            // denominator is rounded anew at every pixel (from an x that
            // x += 1 rounds as well), so no running sum reproduces it, and
            // the quotient of two singles can lie within about 2^-49 of
            // itself from a rounding midpoint, so a reciprocal estimate would
            // need Newton steps in double to that accuracy, which cost more
            // than the divss. Nor would it pay: with the division replaced by
            // a multiplication (wrong depths) fill_triangle_full_screen took
            // 0.90-0.92 ms against 0.87-0.97 ms at quality 0 and 1.37-1.47
            // against 1.50-1.66 ms at quality 5 (loaded machine, three runs
            // each): the divisions overlap the chain of x and the plotting.
            // The edge walk's z12 / (z2 - running t dz) is the same case.
            const float k = (right - left) * z_right * z_left;
            float x = left;
            if (left <= -ViewHalfWidth) x = float(double(left) + std::floor(-double(left) - double(ViewHalfWidth - 1.0f)));
            while (x <= right) {
                if (x >= ViewHalfWidth) break;
                const float z = k / ((x - left) * z_left + (right - x) * z_right);
                canvas.plot(x, y, z);
                plotted = true;
                last_x = x;
                last_y = y;
                x += 1.0f;
            }
        }
        y += view.step;
    }
    if (plotted) depth.last_plotted = {last_x, last_y};
}

void draw_polygon_points(const Point3* points, int count, DepthBuffer& depth, const ViewRecord& view,
                         PixelStyle& style, WireMode wire) {
    if (wire == WireMode::Wire) style.luster = 0;
    if (count > PolygonCapacity) count = PolygonCapacity;
    if (count < 2) return;
    draw_edge(points[0], points[count - 1], depth, view, style);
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
        if (count < PolygonCapacity) {
            to_camera_space(p, part_list, object_list, camera_list);
            points[count++] = p;
        }
        if (next >= line.size() || line.kind(next) != language::kind::Colon) break;
        ++next;
    }
    draw_polygon_points(points, count, depth, view, style, wire);
}

void gap_fill_depth(DepthBuffer& depth) {
    uint8_t* screen = platform::pc().graphics.data();
    for (int c = 1; c <= ScreenWidth - 2; ++c) {
        if (platform::signal_pending()) return;
        for (int r = 0; r < ScreenHeight; ++r) {
            const int p = r * ScreenWidth + c;
            if (screen[p] != 0 || screen[p - 1] == 0 || screen[p + 1] == 0) continue;
            screen[p] = screen[p - 1];
            depth.depth[p] = float((depth.depth[p + 1] + depth.depth[p - 1]) * 0.5);
            set_luster(depth, p, luster_at(depth, p + 1));
        }
    }
    for (int r = 1; r <= ScreenHeight - 2; ++r) {
        if (platform::signal_pending()) return;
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

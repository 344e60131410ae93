#pragma once
// The walks of the drawing primitives, shared by the direct drawing
// (render/rasteriser.cpp, every row on the calling thread) and the replay of
// a recorded batch over bands of rows (render/draw_batch.cpp, one band a
// thread). Private to render/.
//
// Each primitive is prepared once (cut at the near plane, projected,
// clipped: prepare_edge, prepare_triangle), on the thread that draws or
// records it, and then walked, on one thread over every row or on each
// thread over its own. A walk takes a Rows policy and a LastSample. Rows says which screen rows
// the walk plots: owns(row) for one row, owns_any(first, last) for a range.
// LastSample receives every sample the walk attempts in its rows (plotted
// or refused by the depth test, a colour of 0 or the screen's edge), with
// its place in the primitive's own order of samples, so that bands replayed
// apart can agree afterwards on the sample the primitive attempted last.
// Every sample belongs to exactly one row (sample_row), also those just
// off the screen, so that each is attempted on exactly one band.
//
// A walk restricted to some rows computes every position, step and
// crossing it needs to keep the sequence of samples exact (positions are
// running sums), and skips only the work of samples in other rows: the
// same expressions with the same operands, so the same bits.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/rasteriser.h"

namespace render {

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

// The row a sample at sy belongs to: its screen row (row = 100 - ceil(sy))
// when it has one, else the nearest row (the top row above the screen, the
// bottom row below it and for NaN), where it is attempted and refused.
inline int sample_row(float sy) {
    if (sy > -ViewHalfHeight && sy <= ViewHalfHeight) return CentreRow - ceil_small(sy);
    return sy > 0.0f ? 0 : LastRow;
}

inline bool inside_view(float x, float y) {
    return x > -ViewHalfWidth && x < ViewHalfWidth && y > -ViewHalfHeight && y < ViewHalfHeight;
}

// Every row: the direct drawing.
struct EveryRow {
    static constexpr bool owns(int) { return true; }
    static constexpr bool owns_any(int, int) { return true; }
};

// The last sample a walk attempted in its rows, with its order within the
// primitive (later samples have larger orders). A tracker of several bands
// keeps one of these a band, by the sample's row.
struct LastSample {
    bool any = false;
    uint64_t order = 0;
    float sx = 0.0f;
    float sy = 0.0f;
    void attempted(int /*row*/, uint64_t at, float x, float y) {
        any = true;
        order = at;
        sx = x;
        sy = y;
    }
};

// The screen, the depth buffer and the style of one primitive, fetched once
// per primitive rather than once per pixel.
struct Canvas {
    uint8_t* screen;
    DepthBuffer& buffer;
    uint8_t color;
    uint8_t luster;  // as set_luster stores it
    bool draws;      // a colour of 0 draws nothing (but positions are still recorded)

    Canvas(uint8_t* graphics, DepthBuffer& depth, const PixelStyle& style)
        : screen(graphics), buffer(depth), color(uint8_t(style.color)), luster(uint8_t(style.luster & 3)),
          draws(color != 0) {}

    // plot_point without recording the position.
    inline void plot(float sx, float sy, float z) {
        // column = floor(sx) + 160 in 0..319 and row = 100 - ceil(sy) in
        // 0..199, tested on the values so that no huge value is converted.
        if (!(sx >= -ViewHalfWidth && sx < ViewHalfWidth && sy > -ViewHalfHeight && sy <= ViewHalfHeight)) return;
        if (!draws) return;
        plot_at((CentreRow - ceil_small(sy)) * ScreenWidth + floor_small(sx) + CentreColumn, z);
    }
    // The depth test and the writes at pixel p, which the caller found on
    // the screen (and drawn: draws).
    //
    // Without a branch where the vector unit allows: an edge drawn over the
    // triangles it bounds (the diagonal of a quad) meets their depths
    // within a rounding, so which of its samples pass is as good as random,
    // and the mispredicted test took most of an edge's time.
    inline void plot_at(int p, float z) {
#if defined(__SSE2__)
        float* stored = &buffer.depth[size_t(p)];
        const __m128 old = _mm_load_ss(stored), depth = _mm_set_ss(z);
        // old < z ? old : z, which keeps z where !(old < z): equal depths
        // pass, the later surface wins.
        _mm_store_ss(stored, _mm_min_ss(old, depth));
        const uint32_t pass = uint32_t(_mm_cvtsi128_si32(_mm_castps_si128(_mm_cmpnlt_ss(old, depth))));
        screen[p] = uint8_t((screen[p] & ~pass) | (color & pass));
        uint8_t& shine = buffer.lusters[size_t(p)];
        shine = uint8_t((shine & ~pass) | (luster & pass));
#else
        float& stored = buffer.depth[p];
        if (stored < z) return;  // equal depths pass: the later surface wins
        stored = z;
        screen[p] = color;
        buffer.lusters[size_t(p)] = luster;
#endif
    }
};

// The bytes of four adjacent pixels from at on where mask (a byte of ones
// a pixel) is set, from values (the four bytes).
inline void blend_bytes(uint8_t* at, uint32_t mask, uint32_t values) {
    uint32_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    bytes = (bytes & ~mask) | (values & mask);
    std::memcpy(at, &bytes, sizeof bytes);
}

// plot_point's pixel: one sample, in the row of sy.
template <class Rows, class Last>
inline void walk_point(Canvas& canvas, const Rows& rows, Last& last, float sx, float sy, float z) {
    const int row = sample_row(sy);
    if (!rows.owns(row)) return;
    last.attempted(row, 0, sx, sy);
    canvas.plot(sx, sy, z);
}

// float(hypot(dx, dy)) in double, the bits the edges have always had,
// mostly without the call (about 10 % of an edge-heavy frame): the squares
// of two singles are exact in double and their sum is rounded once, so the
// square root lies within 1.5 ulps of the true length, and the library's
// hypot within 1 ulp of it. Where the root and the values 2^-50 (four ulps
// or more) either side of it round to the same single, so do the true
// length and hypot's result; where they do not (about one edge in ten
// million) or the root is not a number, the call decides.
inline float edge_length(float dx, float dy) {
    const double root = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    const float length = float(root);
    constexpr double Margin = 0x1p-50;
    if (float(root * (1.0 - Margin)) == length && float(root * (1.0 + Margin)) == length) return length;
    return float(std::hypot(double(dx), double(dy)));
}

// An edge cut at the near plane, projected and clipped, ready to walk: the
// first sample, the steps from one sample to the next and the end point.
struct EdgeWalk {
    float x, y, tdz;  // the first sample; its depth is z12 / (z2 - tdz)
    float step_x, step_y, step_tdz;
    float z12, z2;
    float t, dt;
    float end_x, end_y;
};

// draw_edge up to its walk; false when the edge draws nothing (both ends
// behind the near plane, two equal points, off the screen).
inline bool prepare_edge(const Point3& p1, const Point3& p2, const ViewRecord& view, EdgeWalk& walk) {
    if (!(view.step >= MinimumViewStep)) return false;
    float x1 = p1[0], y1 = p1[1], z1 = p1[2];
    float x2 = p2[0], y2 = p2[1], z2 = p2[2];

    // Near plane: an end in front of z = 1 slides along the edge onto it.
    if (z1 < 1.0f && z2 < 1.0f) return false;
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
    const float len = edge_length(dx, dy);
    if (len == 0.0f) return false;  // two equal points draw no pixel

    // Clip the start onto the screen, one unit inside its border.
    float tx = 0.0f, ty = 0.0f;
    constexpr float InsideX = ViewHalfWidth - 1.0f, InsideY = ViewHalfHeight - 1.0f;
    if (sx1 >= ViewHalfWidth) {
        if (sx2 >= ViewHalfWidth) return false;
        tx = (InsideX - sx1) / dx;
    } else if (sx1 <= -ViewHalfWidth) {
        if (sx2 <= -ViewHalfWidth) return false;
        tx = (-InsideX - sx1) / dx;
    }
    if (sy1 >= ViewHalfHeight) {
        if (sy2 >= ViewHalfHeight) return false;
        ty = (InsideY - sy1) / dy;
    } else if (sy1 <= -ViewHalfHeight) {
        if (sy2 <= -ViewHalfHeight) return false;
        ty = (-InsideY - sy1) / dy;
    }
    const float t0 = tx > ty ? tx : ty;
    if (t0 > 1.0f) return false;

    walk.dt = view.step / len;
    walk.step_x = walk.dt * dx;
    walk.step_y = walk.dt * dy;
    walk.step_tdz = walk.dt * dz;
    walk.z12 = z1 * z2;
    walk.z2 = z2;
    walk.x = sx1 + t0 * dx;
    walk.y = sy1 + t0 * dy;
    walk.tdz = t0 * dz;
    walk.t = t0;
    walk.end_x = sx2;
    walk.end_y = sy2;
    return true;
}

// draw_edge's walk. The samples are numbered in walk order, the end point
// last. The walk plots the held sample and then takes over the next one, so
// the first sample is plotted twice and the one reached in the last pass
// not at all; the end point follows on its own. The held sample's depth
// z12 / (z2 - t dz) is divided out only where it is plotted.
template <class Rows, class Last>
void walk_edge(Canvas& canvas, const Rows& rows, Last& last, const EdgeWalk& walk) {
    const float step_x = walk.step_x, step_y = walk.step_y, step_tdz = walk.step_tdz;
    const float z12 = walk.z12, z2 = walk.z2, dt = walk.dt;
    float held_x = walk.x, held_y = walk.y, held_tdz = walk.tdz;
    float next_x = held_x, next_y = held_y, next_tdz = held_tdz;
    float t = walk.t;
    uint64_t sample = 0;
    while (t < 1.0f) {
        if (!inside_view(held_x, held_y)) break;
        // Inside the view, the sample is on the screen: plot's test holds.
        const int row = CentreRow - ceil_small(held_y);
        if (rows.owns(row)) {
            if (canvas.draws)
                canvas.plot_at(row * ScreenWidth + floor_small(held_x) + CentreColumn, z12 / (z2 - held_tdz));
            last.attempted(row, sample, held_x, held_y);
        }
        held_x = next_x;
        held_y = next_y;
        held_tdz = next_tdz;
        next_x += step_x;
        next_y += step_y;
        next_tdz += step_tdz;
        t += dt;
        ++sample;
    }
    if (inside_view(walk.end_x, walk.end_y)) {
        const int row = CentreRow - ceil_small(walk.end_y);
        if (rows.owns(row)) {
            if (canvas.draws) canvas.plot_at(row * ScreenWidth + floor_small(walk.end_x) + CentreColumn, z2);
            last.attempted(row, sample, walk.end_x, walk.end_y);
        }
    }
}

// One corner of the near-plane cut of a triangle as the scanlines use it:
// its camera-space y and z and its projection.
struct Corner {
    float y, z;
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

// A triangle cut at the near plane and projected, ready to fill: its six
// corners, its first scanline and the rows its scanlines lie in.
struct TriangleWalk {
    // corners[2 j + (k > j ? k - 1 : k)]: vertex j, or where the edge from
    // j toward k meets the near plane when j lies in front of it.
    Corner corners[6];
    float y;  // the first scanline
    float max_sy;
    float step;
    float scale_y;
    int16_t first_row, last_row;  // every scanline's sample_row lies in between

    const Corner& corner(int j, int k) const { return corners[2 * j + (k > j ? k - 1 : k)]; }
};

// fill_triangle up to its scanlines; false when the triangle draws nothing
// (every vertex behind the near plane, or off the screen).
inline bool prepare_triangle(const Point3& p0, const Point3& p1, const Point3& p2, const ViewRecord& view,
                             TriangleWalk& walk) {
    if (!(view.step >= MinimumViewStep)) return false;
    const Point3* vertex[3] = {&p0, &p1, &p2};
    const auto project = [&view](const Point3& c) {
        return Corner{c[1], c[2], (c[0] / c[2]) * view.scale_x, (c[1] / c[2]) * view.scale_y};
    };
    // A vertex's two corners: the vertex itself, projected once, or where
    // its edges meet the near plane (the one cut twice over when the other
    // end lies behind it too).
    for (int j = 0; j < 3; ++j) {
        const Point3& pj = *vertex[j];
        Corner* own = &walk.corners[2 * j];  // own[k > j ? k - 1 : k]: toward vertex k
        if (!(pj[2] < 1.0f)) {
            own[0] = own[1] = project(pj);
            continue;
        }
        int behind = -1, in_front = -1, behind_count = 0;
        for (int k = 0; k < 3; ++k) {
            if (k == j) continue;
            const Point3& pk = *vertex[k];
            if (pk[2] < 1.0f) {
                behind = k;
                ++behind_count;
            } else {
                const float s = (1.0f - pj[2]) / (pj[2] - pk[2]);
                own[k > j ? k - 1 : k] = project({pj[0] + s * (pj[0] - pk[0]), pj[1] + s * (pj[1] - pk[1]), 1.0f});
                in_front = k;
            }
        }
        if (behind_count == 2) return false;
        if (behind_count == 1) own[behind > j ? behind - 1 : behind] = own[in_front > j ? in_front - 1 : in_front];
    }

    float min_sx = 1e15f, max_sx = -1e15f, min_sy = 1e15f, max_sy = -1e15f;
    for (const Corner& corner : walk.corners) {
        if (corner.sx < min_sx) min_sx = corner.sx;
        if (corner.sx > max_sx) max_sx = corner.sx;
        if (corner.sy < min_sy) min_sy = corner.sy;
        if (corner.sy > max_sy) max_sy = corner.sy;
    }
    if (min_sx >= ViewHalfWidth || max_sx <= -ViewHalfWidth || min_sy >= ViewHalfHeight || max_sy <= -ViewHalfHeight)
        return false;

    float y = min_sy;
    if (y <= -ViewHalfHeight) y = float(double(y) + std::floor(-double(y) - 99.9));  // into (-100.9, -99.9]
    walk.y = y;
    walk.max_sy = max_sy;
    walk.step = view.step;
    walk.scale_y = view.scale_y;
    // The scanlines run from y up to max_sy, and sample_row falls as sy
    // rises.
    walk.first_row = int16_t(sample_row(max_sy));
    walk.last_row = int16_t(sample_row(y));
    return true;
}

// The depth along one span: 1/z linear from z_left at left to z_right at
// right, k = (right - left) z_right z_left.
struct SpanDepth {
    float k, left, right, z_left, z_right;
    float at(float x) const { return k / ((x - left) * z_left + (right - x) * z_right); }
};

// The samples of a span on the screen's rows from x on, one pixel apart,
// plotted at row_start + floor(x): while x <= right and x < 160, the ones
// at x >= -160 (a span's first x lies above -161, so only it can be
// refused). Leaves the last sample in attempted_x and adds the count of
// samples to along.
//
// The xs are a running sum, x += 1 rounded at every step, which would make
// a chain of additions one sample long. Where four steps from x are exact,
// the four xs are x + 0, 1, 2, 3 in one addition each, with the same bits:
// for 0 <= x, while x + 3 keeps x's exponent (the sums stay in x's binade,
// whose spacing divides 1), and for -2^23 < x < 0 while x + 3 <= 0 (the
// sums shrink toward 0 in steps that are multiples of x's spacing). Only
// near a power of two and across 0 are the steps taken one at a time. The
// four samples then lie in adjacent columns, and their depths, columns and
// depth tests are taken four at a time, each lane the scalar operations in
// order.
[[gnu::always_inline]] inline void walk_span(Canvas& canvas, const SpanDepth& span, int row_start, float x,
                                             float& attempted_x, uint64_t& along) {
#if defined(__SSE2__)
    uint8_t* const screen = canvas.screen;
    float* const depths = canvas.buffer.depth.data();
    uint8_t* const lusters = canvas.buffer.lusters.data();
    const uint32_t colors = uint32_t(canvas.color) * 0x01010101u, luster_bytes = uint32_t(canvas.luster) * 0x01010101u;
    const __m128 k = _mm_set1_ps(span.k), left = _mm_set1_ps(span.left), right = _mm_set1_ps(span.right);
    const __m128 z_left = _mm_set1_ps(span.z_left), z_right = _mm_set1_ps(span.z_right);
    const __m128 steps = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), view_edge = _mm_set1_ps(ViewHalfWidth);
    for (;;) {
        const float last = x + 3.0f;
        // Without branches: the sign of x is as likely either way from one
        // span to the next.
        const bool exact = ((x >= 0.0f) & (std::bit_cast<uint32_t>(x) >> 23 == std::bit_cast<uint32_t>(last) >> 23)) |
                           ((x > -0x1p23f) & (last <= 0.0f));
        if (exact && x >= -ViewHalfWidth) {
            const __m128 at = _mm_add_ps(_mm_set1_ps(x), steps);
            const __m128 live = _mm_and_ps(_mm_cmple_ps(at, right), _mm_cmplt_ps(at, view_edge));
            // A prefix of the four, as the xs rise: 0, 1, 3, 7 or 15.
            const int count = std::countr_zero(unsigned(_mm_movemask_ps(live)) + 1u);
            if (count == 0) return;
            const int p = row_start + floor_small(x);
            // A group cut short by the span's end covers pixels past it,
            // which it leaves as they are; only those of its own row.
            if (count == 4 || p + 3 < row_start - CentreColumn + ScreenWidth) {
                const __m128 z = _mm_div_ps(k, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(at, left), z_left),
                                                          _mm_mul_ps(_mm_sub_ps(right, at), z_right)));
                const __m128 stored = _mm_loadu_ps(depths + p);
                // !(stored < z): equal depths pass.
                const __m128 pass = _mm_and_ps(_mm_cmpnlt_ps(stored, z), live);
                _mm_storeu_ps(depths + p, _mm_or_ps(_mm_and_ps(pass, z), _mm_andnot_ps(pass, stored)));
                const __m128i words = _mm_packs_epi32(_mm_castps_si128(pass), _mm_castps_si128(pass));
                const uint32_t mask = uint32_t(_mm_cvtsi128_si32(_mm_packs_epi16(words, words)));
                blend_bytes(screen + p, mask, colors);
                blend_bytes(lusters + p, mask, luster_bytes);
            } else {
                for (int i = 0; i < count; ++i) canvas.plot_at(p + i, span.at(x + float(i)));
            }
            along += uint64_t(count);
            attempted_x = x + float(count - 1);
            if (count < 4) return;
            x = last + 1.0f;
            continue;
        }
        if (!(x <= span.right && x < ViewHalfWidth)) return;
        if (x >= -ViewHalfWidth) canvas.plot_at(row_start + floor_small(x), span.at(x));
        attempted_x = x;
        ++along;
        x += 1.0f;
    }
#else
    while (x <= span.right && x < ViewHalfWidth) {
        if (x >= -ViewHalfWidth) canvas.plot_at(row_start + floor_small(x), span.at(x));
        attempted_x = x;
        ++along;
        x += 1.0f;
    }
#endif
}

#if defined(__SSE2__)
// The crossings of one scanline with the edges from each vertex toward the
// next, lane j for vertex j.
struct EdgeCrossings {
    int crossed;  // bit j: the scanline crosses edge j
    alignas(16) float x[4];
    alignas(16) float z[4];
    bool take(int j, float& at_x, float& at_z) const {
        if (!(crossed >> j & 1)) return false;
        at_x = x[j];
        at_z = z[j];
        return true;
    }
};

// A triangle's edges from each vertex toward the next (edge_crossing's
// a = corner(j, j + 1), b = corner(j + 1, j)) with what their crossings
// share from one scanline to the next, so that a scanline's three are
// taken in one vector: each lane is edge_crossing's arithmetic on the same
// operands in the same order (the products and differences of the corners
// taken once), so the same bits, and two divisions of four lanes replace
// up to six.
struct TriangleEdges {
    alignas(16) float low[4], high[4];  // the scanlines y with low <= y <= high cross the edge
    alignas(16) float ax[4], ay[4], az[4], dsx[4], dsy[4];
    alignas(16) float numerator[4], rise[4], run[4];
    alignas(16) int32_t level[4];  // -1 where a.sy == b.sy: the crossing is a itself

    explicit TriangleEdges(const TriangleWalk& walk) {
        // Lane 3 is no edge: an empty range, never crossed.
        low[3] = 1.0f;
        high[3] = ax[3] = ay[3] = az[3] = dsx[3] = dsy[3] = numerator[3] = rise[3] = run[3] = 0.0f;
        level[3] = 0;
        for (int j = 0; j < 3; ++j) {
            const int n = (j + 1) % 3;
            const Corner& a = walk.corner(j, n);
            const Corner& b = walk.corner(n, j);
            // (y >= a.sy && y <= b.sy) || (y >= b.sy && y <= a.sy). Where
            // either is not a number, so is low or high, and the range
            // holds no y, as neither test holds.
            low[j] = a.sy < b.sy ? a.sy : b.sy;
            high[j] = a.sy < b.sy ? b.sy : a.sy;
            ax[j] = a.sx;
            ay[j] = a.sy;
            az[j] = a.z;
            dsx[j] = a.sx - b.sx;
            dsy[j] = a.sy - b.sy;
            numerator[j] = a.y * b.z - a.z * b.y;
            rise[j] = b.z - a.z;
            run[j] = a.y - b.y;
            level[j] = a.sy == b.sy ? -1 : 0;
        }
    }

    EdgeCrossings crossings(float y, float v) const {
        const __m128 at_y = _mm_set1_ps(y), at_v = _mm_set1_ps(v);
        const __m128 inside =
            _mm_and_ps(_mm_cmpge_ps(at_y, _mm_load_ps(low)), _mm_cmple_ps(at_y, _mm_load_ps(high)));
        const __m128 flat = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(level)));
        const __m128 x = _mm_add_ps(_mm_load_ps(ax), _mm_div_ps(_mm_mul_ps(_mm_sub_ps(at_y, _mm_load_ps(ay)),
                                                                           _mm_load_ps(dsx)),
                                                                _mm_load_ps(dsy)));
        const __m128 z = _mm_div_ps(_mm_load_ps(numerator),
                                    _mm_add_ps(_mm_mul_ps(at_v, _mm_load_ps(rise)), _mm_load_ps(run)));
        EdgeCrossings c;
        c.crossed = _mm_movemask_ps(inside);
        _mm_store_ps(c.x, _mm_or_ps(_mm_and_ps(flat, _mm_load_ps(ax)), _mm_andnot_ps(flat, x)));
        _mm_store_ps(c.z, _mm_or_ps(_mm_and_ps(flat, _mm_load_ps(az)), _mm_andnot_ps(flat, z)));
        return c;
    }
};
#endif

// fill_triangle's scanlines. A sample's order is its scanline's number in
// the high half and its place along the span in the low half. Rows outside
// the policy's are stepped over (their crossings are not computed); a
// triangle whose scanlines all lie outside them is left at once.
template <class Rows, class Last>
void walk_triangle(Canvas& canvas, const Rows& rows, Last& last, const TriangleWalk& walk) {
    if (!rows.owns_any(walk.first_row, walk.last_row)) return;
    const float max_sy = walk.max_sy, step = walk.step;
    float y = walk.y;
    uint64_t scanline = 0;
#if defined(__SSE2__)
    const TriangleEdges edges(walk);
#endif
    while (y <= max_sy) {
        if (y >= ViewHalfHeight) break;
        const int row = sample_row(y);
        if (rows.owns(row)) {
            const float v = y / walk.scale_y;
#if defined(__SSE2__)
            const EdgeCrossings crossed = edges.crossings(y, v);
#endif

            // At most one crossing per vertex: its edge toward the next vertex,
            // or else the near-plane cut at it.
            float left = 0.0f, right = 0.0f, z_left = 0.0f, z_right = 0.0f;
            int crossings = 0;
            for (int j = 0; j < 3; ++j) {
                const int n = (j + 1) % 3, q = (j + 2) % 3;
                float x, z;
#if defined(__SSE2__)
                const bool toward_next = crossed.take(j, x, z);
#else
                const bool toward_next = edge_crossing(walk.corner(j, n), walk.corner(n, j), y, v, x, z);
#endif
                if (!toward_next && !edge_crossing(walk.corner(j, q), walk.corner(j, n), y, v, x, z)) continue;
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
                if (left <= -ViewHalfWidth)
                    x = float(double(left) + std::floor(-double(left) - double(ViewHalfWidth - 1.0f)));
                // The span's row once: its samples share y, so plot's test
                // on y and its row hold for all of them, and only the last
                // sample is recorded (the position and order it would have
                // left).
                uint64_t along = 0;
                float attempted_x = x;
                if (canvas.draws && y > -ViewHalfHeight && y <= ViewHalfHeight) {
                    const SpanDepth span{k, left, right, z_left, z_right};
                    walk_span(canvas, span, row * ScreenWidth + CentreColumn, x, attempted_x, along);
                } else {
                    while (x <= right) {
                        if (x >= ViewHalfWidth) break;
                        attempted_x = x;
                        x += 1.0f;
                        ++along;
                    }
                }
                if (along > 0) last.attempted(row, scanline << 32 | (along - 1), attempted_x, y);
            }
        }
        y += step;
        ++scanline;
    }
}

}  // namespace render

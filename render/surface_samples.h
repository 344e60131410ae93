#pragma once
// What the lighting of a pixel reads from the DepthBuffer and the colour
// groups of its neighbours: the depth differences its slopes come from and
// its distance from the camera. Shared by the exact arithmetic
// (render/lighting.cpp) and the estimate of render/interval_shading.cpp,
// which must start from the same bits.
#include <cmath>
#include <cstdint>

#include "render/rasteriser.h"

namespace render {

// The depth of neighbour b of pixel a, or 0 when it does not count: a
// neighbour of another drawn group counts only if the pixel c on the other
// side of a does not continue a's surface. c < 0 is off the screen.
inline float neighbour_depth(const uint8_t* screen, const DepthBuffer& depth, int group_a, int b, int c) {
    const int group_b = screen[b] >> 4;
    if (group_b != group_a && group_b != 0) {
        const int group_c = c >= 0 ? screen[c] >> 4 : 0;
        if (group_c == group_a) return 0.0f;
    }
    return depth.depth[b];  // a stored 0 means missing as well
}

// The differences across a pixel that its slope angles are the atan2 of:
// horizontally dz over dx (dX / scale_x), vertically dz2 over dy
// (dY / scale_y). Both of a pair are 0 where no neighbour counts.
struct SlopeDifferences {
    float dx = 0.0f, dz = 0.0f;
    float dy = 0.0f, dz2 = 0.0f;
};

// The differences before dX and dY are divided by the scales (which
// slope_differences does next). The pixel at column and row is p; callers
// that walk the screen by rows know both, and the division by the width
// would otherwise be taken again for every use.
[[gnu::always_inline]] inline SlopeDifferences undivided_differences(const uint8_t* screen, const DepthBuffer& depth,
                                                                     int p, int column, int row) {
    const float sx = float(column - CentreColumn), sy = float(CentreRow - row);
    const float z = depth.depth[p];
    const int group = screen[p] >> 4;

    const float zl = column > 0 ? neighbour_depth(screen, depth, group, p - 1, column < LastColumn ? p + 1 : -1) : 0.0f;
    const float zr = column < LastColumn ? neighbour_depth(screen, depth, group, p + 1, column > 0 ? p - 1 : -1) : 0.0f;
    const float zu = row > 0 ? neighbour_depth(screen, depth, group, p - ScreenWidth, row < LastRow ? p + ScreenWidth : -1)
                             : 0.0f;
    const float zd = row < LastRow ? neighbour_depth(screen, depth, group, p + ScreenWidth, row > 0 ? p - ScreenWidth : -1)
                               : 0.0f;

    SlopeDifferences d;
    if (zl != 0.0f && zr != 0.0f) {
        d.dx = (sx + 1.0f) * zr - (sx - 1.0f) * zl;
        d.dz = zl - zr;
    } else if (zr != 0.0f) {
        d.dx = (sx + 1.0f) * zr - sx * z;
        d.dz = z - zr;
    } else if (zl != 0.0f) {
        d.dx = sx * z - (sx - 1.0f) * zl;
        d.dz = zl - z;
    }

    if (zu != 0.0f && zd != 0.0f) {
        d.dy = (sy + 1.0f) * zu - (sy - 1.0f) * zd;
        d.dz2 = zu - zd;
    } else if (zd != 0.0f) {
        d.dy = sy * z - (sy - 1.0f) * zd;
        d.dz2 = z - zd;
    } else if (zu != 0.0f) {
        d.dy = (sy + 1.0f) * zu - sy * z;
        d.dz2 = zu - z;
    }
    return d;
}

[[gnu::always_inline]] inline SlopeDifferences slope_differences(const uint8_t* screen, const DepthBuffer& depth,
                                                                 float scale_x, float scale_y, int p, int column,
                                                                 int row) {
    SlopeDifferences d = undivided_differences(screen, depth, p, column, row);
    d.dx = d.dx / scale_x;
    d.dy = d.dy / scale_y;
    return d;
}

[[gnu::always_inline]] inline SlopeDifferences slope_differences(const uint8_t* screen, const DepthBuffer& depth,
                                                                 float scale_x, float scale_y, int p) {
    return slope_differences(screen, depth, scale_x, scale_y, p, p % ScreenWidth, p / ScreenWidth);
}

// The distance of the surface point at pixel p from the camera, in singles
// as the light's shift along the view ray takes it.
inline float view_distance(const DepthBuffer& depth, float scale_x, float scale_y, int p, int column, int row) {
    const float sx = float(column - CentreColumn), sy = float(CentreRow - row);
    const float z = depth.depth[p];
    const float x = z / scale_x * sx, y = z / scale_y * sy;
    return float(std::sqrt(double(x * x + y * y + z * z)));
}
inline float view_distance(const DepthBuffer& depth, float scale_x, float scale_y, int p) {
    return view_distance(depth, scale_x, scale_y, p, p % ScreenWidth, p / ScreenWidth);
}

}  // namespace render

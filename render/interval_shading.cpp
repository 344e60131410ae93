#include "render/interval_shading.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "language/token.h"
#include "render/light_reuse.h"
#include "render/surface_samples.h"

namespace render {

// The error analysis
// ==================
//
// The exact arithmetic of a light (light_from_geometry, finish_light) is,
// in real numbers, a dot product. Its turns by theta1 = atan2(tx, ty) and
// theta2 = atan(hypot(tx, ty)) carry the light l (after the view-ray turns
// and the shift by the distance) so that -z'' = n . l, with the surface
// normal n = (-tx, ty, -1) / sqrt(1 + tx^2 + ty^2); the diffuse term is
// cos alpha = n . l / |l| where that is positive, else 0. The specular turn
// by theta2 once more gives -z''' = m . l with the mirrored direction
// m = (-2 tx, 2 ty, -(1 - h^2)) / (1 + h^2), h^2 = tx^2 + ty^2, and beta is
// the angle between l and m. The slopes are tangents of differences of
// angles, tx = tan(atan2(dz, dx) - phi_x) = (dz c - dx s) / (dx c + dz s)
// with c, s the cosine and sine of phi_x (the same single the exact code
// subtracts), and likewise ty with phi_y added.
//
// Both computations are held against one ideal: the real-number value of
// that arithmetic on the same inputs (the depth differences, the singles
// phi_x and phi_y, the light's position after its turn for the column,
// which the estimate takes bit for bit from rotate_in_plane, and the
// distance, computed by the same single-precision code). Every bound below
// is between a computed value and that ideal, for the exact code and for
// the estimate; their sum bounds the difference between the two.
//
// Units: a rounding to single is within 2^-24 of the value (relative), one
// double operation within 2^-53. The library functions (atan2, atan, tan,
// sin, cos, hypot and pow in double) are charged LibraryUlps = 4 ulps each
// (relative error 4 x 2^-52), above the few ulps that the glibc manual's
// table of known maximum errors lists for them on x86_64; sqrt is correctly
// rounded. All the bounds that rest on library errors and on the model
// below (not the plain roundings of the light sum, which are exact bounds)
// are multiplied by Safety = 4 again. The estimate and the exact code share
// the single-precision code of the depth differences and the distance
// (render/surface_samples.h), built without contracted multiply-adds; the
// estimate takes the divisions by the scales and the distance four pixels
// at a time, each lane the same single operations (row_geometry), so its
// inputs are the exact code's bit for bit.
//
// 1. Slope angles. The exact code's angle a = atan2(dz, dx) - phi_x has an
//    absolute error of at most pi x 4 x 2^-52 (atan2, |result| <= pi) plus
//    5 x 2^-53 (the subtraction, |a| < 5); tan and the rounding of tx to
//    single are a relative error eps of the tangent, which is the angle
//    moved by eps |sin a cos a| <= eps / 2. The estimate's c and s carry
//    4 ulps each and its two products and sum a few 2^-53: as an angle,
//    (4 x 4 + 8) x 2^-52. An axis with dz = dx = 0 has the angle 0 in both,
//    exactly. Near a = +-pi/2 the exact code replaces the tangent by
//    1000000 for 1.570795 < |a| < 1.570797: the estimate gives up where
//    |cos a| < MinimumCosine = 1e-3 on either axis, far from that window.
// 2. The normal. n is proportional to m(a, b) = (-sin a cos b, cos a sin b,
//    -cos a cos b), whose derivatives in a and in b have length at most 1,
//    and |m(a, b)| >= max(|cos a|, |cos b|) >= 1e-3. An error da in a and
//    db in b turns n by at most (da + db) / |m(a, b)| (first order; times
//    1.01 for the rest and for the roundings of |m| itself, the angles'
//    errors being below 1e-6). This is where near-vertical slopes lose
//    their bound: with both cosines small, |m| is small. The mirrored
//    direction turns by at most 4 times as much (m = 2 (n . -z) n + z:
//    |dm| <= 4 |dn|). theta1 = atan2(tx, ty) is ill-conditioned where both
//    slopes are near 0, but only its rounding enters here (3.): as a
//    function of the slopes, the turns give n, which is well-conditioned.
// 3. The turns by theta1 and theta2. theta1 is rounded to single
//    (|theta1| <= pi: pi x 2^-24) after atan2 (pi x 4 x 2^-52); theta2
//    after atan and hypot (pi/2 x (2^-24 + 4 x 2^-52) + half of hypot's
//    4 x 2^-52, as d atan(h) / dh = 1 / (1 + h^2) <= 1 / (2h)). Each turns
//    the light by its error.
//    Each rotate_in_plane rounds both components to single (an error of at
//    most 2^-24 of the point's length in the plane) after hypot, atan2, an
//    addition of angles, sin, cos and two products in double: together at
//    most Rotation = 2^-24 + (14 x 4 + 12) x 2^-53 of the length.
// 4. The light before those turns: the exact code turns the column's light
//    by -phi_y (one Rotation of its y-z length r) and subtracts the distance
//    in single (2^-24 of the result); the estimate turns with the cosine and
//    sine of phi_y ((4 x 4 + 8) x 2^-52 of r) and subtracts in double. An
//    error E of a vector of length |l| turns it by at most E / |l| x 1.01
//    (the estimate gives up unless E <= 1e-3 |l|). A camera light is
//    (0, 0, -distance) in both, exactly.
// 5. The angles. alpha and beta are atan2 of hypot and a component (4 ulps
//    each: 5 x 4 x 2^-52 with |alpha| <= pi); the estimate's dot and cross
//    products, square roots and atan2 add a few 2^-53. So
//      d alpha <= E / |l| + dn + d theta1 + d theta2 + 2 Rotation + ...
//      d beta  <= E / |l| + 4 dn + d theta1 + 2 d theta2 + 3 Rotation + ...
//    and, cos being 1-Lipschitz, the diffuse terms differ by at most
//    d alpha plus cos's 4 ulps and the rounding of the diffuse to single.
//    The clipping at alpha = pi/2 moves nothing (cos there is below 1e-16):
//    where the estimate's cosine is below minus its bound, alpha is above
//    pi/2 in both and the exact diffuse is exactly 0.
// 6. The specular 1 / (beta + 1)^e falls with beta; over [beta - db,
//    beta + db] it stays within a factor exp(+-e db) of its value at beta
//    (the estimate gives up unless e db <= 0.01). pow, the division, the
//    addition beta + 1 (relative 2^-53, times e through the power) and the
//    rounding to single add a relative (2 x 4 + 3 + 2e) x 2^-52 + 2^-24.
// 7. The radial fall-off (R / d)^2: the exact d comes from the single
//    squares and sums of the light (a relative 2.5 x 2^-24 with the square
//    root and its rounding) and from the light's error E / |l|; the
//    quotient and the square are rounded to single, and the square doubles
//    the quotient's relative error.
// 8. The light sum: every product and sum of the exact code is rounded to
//    single; the estimate carries the sum as an interval of doubles, each
//    rounding widening it by 2^-24 (times 1.01, for its own doubles) of
//    its end. Where only AMBIENCE and lights that surely give exactly 0
//    reach a pixel, the estimate repeats the exact singles and is exact.
// 9. The shade. shaded_color is monotone in the single light sum (s L, or
//    s + (L - 1)(15 - s), each rounded to nearest, then the ceiling), so
//    the shades of the singles just below and just above the interval
//    decide every single inside it.
//
// The check mode (volibex compile --shading check) holds every pixel of a
// run to this: the exact sum inside the interval, the shade the same.

namespace {

using language::Pi;

constexpr double Single = 0x1p-24;      // rounding to single, relative
constexpr double Half = 0x1p-53;        // one double operation, relative
constexpr double LibraryUlps = 4.0;
constexpr double Library = LibraryUlps * 0x1p-52;  // one library call, relative
constexpr double Safety = 4.0;
constexpr double MinimumCosine = 1e-3;

// The estimate's (beta + 1)^e. A whole exponent n takes n - 1 products, whose
// relative error stays below (n - 1) x 2^-53 (x 1.0001), inside the 4 ulps
// charged to pow for n up to 8; the library's pow costs ten times as much.
constexpr int LargestWholeExponent = 8;
static_assert(LargestWholeExponent - 1 <= 2 * LibraryUlps);
inline double power(double base, double exponent, int whole) {
    if (whole == 0) return std::pow(base, exponent);
    double p = base;
    for (int i = 1; i < whole; ++i) p *= base;
    return p;
}

// 1. An axis's slope angle: the exact code's error and the estimate's.
constexpr double SlopeExact = Pi * Library + 5 * Half + (Single + Library) / 2;
constexpr double SlopeEstimate = (4 * LibraryUlps + 8) * 0x1p-52;
// 3. theta1, theta2 and one rotate_in_plane.
constexpr double Theta1 = Pi * (Single + Library);
constexpr double Theta2 = Pi / 2 * (Single + Library) + Library / 2 + Half;
constexpr double Rotation = Single + (14 * LibraryUlps + 12) * Half;
// 4. The estimate's turn by -phi_y, relative to the y-z length.
constexpr double RowTurnEstimate = (4 * LibraryUlps + 8) * 0x1p-52;
// 5. alpha and beta from their vectors: the exact code's, the estimate's.
constexpr double AngleExact = 5 * Library;
constexpr double AngleEstimate = Pi * Library + 32 * Half;

// Lights the estimate takes: nearer than this and farther than its inverse
// the single squares of the exact code could underflow or overflow.
constexpr double NearestLight = 1e-15;
constexpr double FarthestLight = 1e15;
// Beyond this (R / d)^2 could overflow a single.
constexpr double LargestQuotient = 1e18;
// Below a single's smallest normal value a rounding is absolute.
constexpr double Tiny = 1e-37;

inline double larger(double a, double b) { return a > b ? a : b; }

// Two doubles in one register, for the rows' arithmetic (elsewhere the
// compiler carries out each lane alone).
using Doubles = double __attribute__((vector_size(16)));
inline Doubles splat(double value) { return Doubles{value, value}; }
inline Doubles pair(const float* values, int i) { return Doubles{double(values[i]), double(values[i + 1])}; }
inline void store(double* values, int i, Doubles pair) { std::memcpy(values + i, &pair, sizeof pair); }
inline Doubles square_root(Doubles x) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(x);
#else
    return Doubles{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}
// And four singles.
using Singles = float __attribute__((vector_size(16)));
inline Singles splat_single(float value) { return Singles{value, value, value, value}; }
inline Singles load(const float* values, int i) {
    Singles quad;
    std::memcpy(&quad, values + i, sizeof quad);
    return quad;
}
inline void store(float* values, int i, Singles quad) { std::memcpy(values + i, &quad, sizeof quad); }
inline Singles square_root(Singles x) {
#if defined(__SSE2__)
    return _mm_sqrt_ps(x);
#else
    return Singles{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// A range of non-negative values.
struct Range {
    double low, high;
};
// The range after a rounding to single of its values.
inline Range rounded(Range r) {
    return {larger(0.0, r.low * (1 - 1.01 * Single) - Tiny), r.high * (1 + 1.01 * Single) + Tiny};
}
inline Range times(Range a, Range b) { return {a.low * b.low, a.high * b.high}; }
inline Range widened(double value, double relative) { return {value * (1 - relative), value * (1 + relative)}; }

}  // namespace

IntervalShader::IntervalShader(LightingView& view, const FixedLightSteps& steps) : view_(view) {
    for (int c = 0; c < ScreenWidth; ++c) {
        cos_x_[c] = std::cos(double(view.phi_x(c)));
        sin_x_[c] = std::sin(double(view.phi_x(c)));
    }
    for (int r = 0; r < ScreenHeight; ++r) {
        cos_y_[r] = std::cos(double(view.phi_y(r)));
        sin_y_[r] = std::sin(double(view.phi_y(r)));
    }
    // The light state at each light is known here, since the steps are the
    // same at every pixel: the pixels run only the lights and the ambience.
    float intensity = 1.0f, spec_exponent = 4.0f, radial = 0.0f;
    using Kind = FixedLightStep::Kind;
    for (const FixedLightStep& step : steps) {
        switch (step.kind) {
            case Kind::Intensity: intensity = step.value; break;
            case Kind::Specular: spec_exponent = step.value; break;
            case Kind::Radial: radial = step.value; break;
            case Kind::Ambience: plan_.push_back({-1, step.value}); break;
            case Kind::CameraLight:
            case Kind::WorldLight: {
                Light light;
                light.at_camera = step.kind == Kind::CameraLight;
                light.camera = light.at_camera ? Point3{0.0f, 0.0f, 0.0f} : view.to_camera(step.position);
                for (float v : light.camera)
                    if (!(std::fabs(v) < FarthestLight)) usable_ = false;
                light.first_turn = turned_.size();
                light.intensity = intensity;
                light.spec_exponent = spec_exponent;
                light.radial = radial;
                light.specular_relative = Safety * (Single + (2 * LibraryUlps + 3 + 2 * double(spec_exponent)) * 0x1p-52);
                if (spec_exponent >= 1.0f && spec_exponent <= float(LargestWholeExponent) &&
                    spec_exponent == float(int(spec_exponent)))
                    light.whole_exponent = int(spec_exponent);
                turned_.resize(turned_.size() + ScreenWidth);
                turned_valid_.resize(turned_valid_.size() + ScreenWidth, 0);
                plan_.push_back({int(lights_.size()), 0.0f});
                lights_.push_back(light);
                break;
            }
        }
        if (step.kind != Kind::CameraLight && step.kind != Kind::WorldLight && !(std::fabs(step.value) < 1e30f))
            usable_ = false;  // not finite, or large enough to overflow a product
    }
}

const Point3& IntervalShader::turned_for_column(const Light& light, int column) {
    const size_t i = light.first_turn + size_t(column);
    if (!turned_valid_[i]) {
        Point3 p = light.camera;
        rotate_in_plane(p, -view_.phi_x(column), 0, 2);  // the exact code's first turn, bit for bit
        turned_[i] = p;
        turned_valid_[i] = 1;
    }
    return turned_[i];
}

namespace {

// The parts of the bounds of 5. that do not depend on the pixel.
constexpr double AlphaFixed = Theta1 + Theta2 + 2 * Rotation + AngleExact + AngleEstimate;
constexpr double BetaFixed = Theta1 + 2 * Theta2 + 3 * Rotation + AngleExact + AngleEstimate;

}  // namespace

LightEstimate IntervalShader::estimate(int pixel, int luster) {
    Row& r = row_;
    r.row = pixel / ScreenWidth;
    r.count = 1;
    r.pixel[0] = pixel;
    r.column[0] = int16_t(pixel % ScreenWidth);
    r.luster[0] = uint8_t(luster);
    estimate_row(r);
    return r.estimate(0);
}

void IntervalShader::estimate_row(Row& r) {
    for (int i = 0; i < r.count; ++i) {
        r.kind[i] = usable_ ? LightEstimate::Kind::Exact : LightEstimate::Kind::Unbounded;
        r.exact_sum[i] = 0.0f;
    }
    if (!usable_) return;
    if (!lights_.empty()) row_geometry(r);
    for (const PlanStep& step : plan_) {
        if (step.light >= 0) {
            row_light(r, lights_[size_t(step.light)]);
            continue;
        }
        for (int i = 0; i < r.count; ++i) {
            if (r.kind[i] == LightEstimate::Kind::Exact) {
                r.exact_sum[i] = r.exact_sum[i] + step.ambience;
            } else if (r.kind[i] == LightEstimate::Kind::Bounded) {
                const Range sum = rounded({r.low[i] + step.ambience, r.high[i] + step.ambience});
                r.low[i] = sum.low;
                r.high[i] = sum.high;
            }
        }
    }
    for (int i = 0; i < r.count; ++i)
        if (r.kind[i] == LightEstimate::Kind::Bounded && !(r.low[i] >= 0.0 && r.high[i] < 1e30))
            r.kind[i] = LightEstimate::Kind::Unbounded;
}

// The geometry of every pixel of the row: the normal, its error and the
// distance (1. to 3.). In two loops: the depth differences with their
// neighbour tests, then the arithmetic of the normal, which has no branch
// left but the luster's.
void IntervalShader::row_geometry(Row& r) {
    const CameraRecord& camera = view_.camera();
    const uint8_t* screen = view_.screen();
    const DepthBuffer& depth = view_.depth();
    const int row = r.row;
    // Inside a surface (the pixel and its four neighbours of one colour
    // group, all drawn, off the screen's border) every neighbour counts and
    // the differences are those across both sides: undivided_differences'
    // case for it, without its tests. Most lit pixels are such.
    const bool inner_row = row > 0 && row < LastRow;
    const float row_sy = float(CentreRow - row);
    const float* depths = depth.depth.data();
    for (int i = 0; i < r.count; ++i) {
        const int pixel = r.pixel[i], column = r.column[i];
        if (inner_row && column > 0 && column < LastColumn) {
            const int group = screen[pixel] >> 4;
            const float zl = depths[pixel - 1], zr = depths[pixel + 1];
            const float zu = depths[pixel - ScreenWidth], zd = depths[pixel + ScreenWidth];
            if (((screen[pixel - 1] >> 4) == group) & ((screen[pixel + 1] >> 4) == group) &
                ((screen[pixel - ScreenWidth] >> 4) == group) & ((screen[pixel + ScreenWidth] >> 4) == group) &
                (zl != 0.0f) & (zr != 0.0f) & (zu != 0.0f) & (zd != 0.0f)) {
                const float sx = float(column - CentreColumn);
                r.dx[i] = (sx + 1.0f) * zr - (sx - 1.0f) * zl;
                r.dz[i] = zl - zr;
                r.dy[i] = (row_sy + 1.0f) * zu - (row_sy - 1.0f) * zd;
                r.dz2[i] = zu - zd;
                r.z[i] = depths[pixel];
                r.sx[i] = sx;
                continue;
            }
        }
        const SlopeDifferences d = undivided_differences(screen, depth, pixel, column, row);
        r.dx[i] = d.dx;
        r.dz[i] = d.dz;
        r.dy[i] = d.dy;
        r.dz2[i] = d.dz2;
        r.z[i] = depth.depth[pixel];
        r.sx[i] = float(column - CentreColumn);
    }
    // The divisions by the scales and the distance, four pixels at a time:
    // each lane is the single arithmetic of slope_differences and
    // view_distance, operation for operation. (The distance's square root
    // is taken in single: rounded to single, the square root in double of
    // a single is the correctly rounded single square root, as double has
    // more than twice single's digits and two more.) Pixels past the row's
    // count are made of zeros that nothing reads.
    const int quads = (r.count + 3) / 4 * 4;
    for (int i = r.count; i < quads; ++i) r.dx[i] = r.dy[i] = r.z[i] = r.sx[i] = 0.0f;
    const Singles scale_x = splat_single(camera.scale_x), scale_y = splat_single(camera.scale_y);
    const Singles sy = splat_single(float(CentreRow - row));
    for (int i = 0; i < quads; i += 4) {
        const Singles z = load(r.z, i), sx = load(r.sx, i);
        store(r.dx, i, load(r.dx, i) / scale_x);
        store(r.dy, i, load(r.dy, i) / scale_y);
        const Singles x = z / scale_x * sx, y = z / scale_y * sy;
        store(r.dist, i, square_root(x * x + y * y + z * z));
    }
    // Two pixels at a time, each lane the same operations in the same order
    // as one pixel's scalar arithmetic (and so the same bits): the square
    // roots and divisions were the longest part of a pixel's estimate. An
    // odd pixel out is paired with a flat one that nothing reads.
    const int end = r.count + (r.count & 1);
    if (r.count & 1) {
        r.dx[r.count] = r.dz[r.count] = r.dy[r.count] = r.dz2[r.count] = 0.0f;
        r.column[r.count] = 0;
        r.luster[r.count] = 1;
    }
    const Doubles cos_y = splat(cos_y_[row]), sin_y = splat(sin_y_[row]);
    const Doubles zero = splat(0.0), one = splat(1.0), minus_one = splat(-1.0);
    const Doubles axis_error = splat(SlopeExact + SlopeEstimate);
    constexpr double MinimumCosine2 = MinimumCosine * MinimumCosine;
    for (int i = 0; i < end; i += 2) {
        const int c0 = r.column[i], c1 = r.column[i + 1];
        const Doubles cos_x = {cos_x_[c0], cos_x_[c1]}, sin_x = {sin_x_[c0], sin_x_[c1]};
        const Doubles rise_x = pair(r.dz, i), run_x = pair(r.dx, i), rise_y = pair(r.dz2, i), run_y = pair(r.dy, i);
        // One axis of the slopes as the estimate sees it, for both axes: the
        // tangent of the slope angle, tan(atan2(rise, run) + sign phi) =
        // (rise c + sign run s) / (run c - sign rise s), as numerator and
        // denominator (both in proportion to its sine and cosine), with the
        // angle's error bound; an axis of no differences is exactly flat.
        const auto flat_x = (rise_x == zero) & (run_x == zero), flat_y = (rise_y == zero) & (run_y == zero);
        const Doubles na = flat_x ? zero : rise_x * cos_x + minus_one * run_x * sin_x;
        const Doubles da = flat_x ? one : run_x * cos_x - minus_one * rise_x * sin_x;
        const Doubles nb = flat_y ? zero : rise_y * cos_y + one * run_y * sin_y;
        const Doubles db = flat_y ? one : run_y * cos_y - one * rise_y * sin_y;
        const Doubles error_x = flat_x ? zero : axis_error, error_y = flat_y ? zero : axis_error;
        // Squared lengths: cos^2 of a slope angle is da^2 / ra. Both far
        // from the vertical (1.).
        const Doubles ra = na * na + da * da, rb = nb * nb + db * db;
        const auto usable = (da * da >= MinimumCosine2 * ra) & (db * db >= MinimumCosine2 * rb);
        if (!usable[0]) r.kind[i] = LightEstimate::Kind::Unbounded;
        if (!usable[1]) r.kind[i + 1] = LightEstimate::Kind::Unbounded;
        // (-tx, ty, -1) times da db (and its sign), tx = na / da, ty = nb / db.
        const Doubles t = da * db;
        const Doubles sign = t > zero ? one : minus_one;
        const Doubles a = na * db, b = nb * da;
        const Doubles length2 = a * a + b * b + t * t;  // (da db)^2 (1 + h^2)
        const Doubles inverse = one / square_root(length2);
        store(r.n[0], i, -a * sign * inverse);
        store(r.n[1], i, b * sign * inverse);
        store(r.n[2], i, -t * sign * inverse);
        // |m(a, b)| of 2. is sqrt(length2 / (ra rb)), at least the larger cosine.
        store(r.normal_error, i, 1.01 * (error_x + error_y) * square_root(ra * rb) * inverse + 16 * Half);
        if (r.luster[i] > 1 || r.luster[i + 1] > 1) {
            // (-2 tx, 2 ty, -(1 - h^2)) / (1 + h^2), times (da db)^2 above and below.
            const Doubles inverse2 = one / length2;
            store(r.m[0], i, -2.0 * a * t * inverse2);
            store(r.m[1], i, 2.0 * b * t * inverse2);
            store(r.m[2], i, -(t * t - a * a - b * b) * inverse2);
        }
    }
}

// One light's contribution added to pixel i of the row, if it is still
// bounded (4. to 8.).
[[gnu::always_inline]] inline void IntervalShader::light_pixel(Row& r, int i, const Light& light, double cos_y,
                                                               double sin_y) {
    if (r.kind[i] == LightEstimate::Kind::Unbounded) return;
    const double dist = double(r.dist[i]);
    const double n[3] = {r.n[0][i], r.n[1][i], r.n[2][i]};

    // 4. The light from the surface point, after the view-ray turns.
    double l[3];
    double light_error = 0.0;  // exact's and the estimate's error of l
    if (light.at_camera) {
        l[0] = 0.0;
        l[1] = 0.0;
        l[2] = -dist;
    } else {
        const Point3& t = turned_for_column(light, r.column[i]);
        const double y = t[1], z = t[2], c = cos_y, s = sin_y;
        const double radius = std::sqrt(y * y + z * z);
        const double turned_z = z * c + y * s;
        l[0] = t[0];
        l[1] = y * c - z * s;
        l[2] = turned_z - dist;
        light_error = 1.01 * Rotation * radius + 1.01 * Single * (std::fabs(l[2]) + Rotation * radius) +
                      RowTurnEstimate * radius + 0x1p-52 * (std::fabs(turned_z) + dist);
    }
    // A camera light lies on the view ray: its length is the distance.
    const double length = light.at_camera ? dist : std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    if (!(length >= NearestLight && length <= FarthestLight && light_error <= 1e-3 * length)) {
        r.kind[i] = LightEstimate::Kind::Unbounded;
        return;
    }
    const double inverse_length = light.at_camera ? 0.0 : 1.0 / length;
    const double light_turn = 1.01 * light_error * inverse_length;

    // 5. The diffuse term.
    const double cosine =
        light.at_camera ? -n[2] : (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) * inverse_length;
    const double normal_error = r.normal_error[i];
    const double alpha_error = Safety * (light_turn + normal_error + AlphaFixed);
    const double diffuse_error = alpha_error + Safety * (Library + Single);
    const bool no_diffuse = cosine + diffuse_error < 0.0;
    Range contribution{0.0, 0.0};
    if (!no_diffuse)
        contribution = {larger(0.0, cosine - diffuse_error), larger(0.0, cosine + diffuse_error)};
    bool zero = no_diffuse;

    // 6. The specular term.
    if (r.luster[i] > 1) {
        const double m[3] = {r.m[0][i], r.m[1][i], r.m[2][i]};
        const double dot = m[0] * l[0] + m[1] * l[1] + m[2] * l[2];
        const double cross[3] = {m[1] * l[2] - m[2] * l[1], m[2] * l[0] - m[0] * l[2], m[0] * l[1] - m[1] * l[0]};
        const double beta =
            std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot);
        const double beta_error = Safety * (light_turn + 4 * normal_error + BetaFixed);
        const double e = double(light.spec_exponent);
        const double spread = e * beta_error;
        const double specular = 1.0 / power(beta + 1.0, e, light.whole_exponent);
        if (!(spread <= 0.01 && specular > 1e-30)) {
            r.kind[i] = LightEstimate::Kind::Unbounded;
            return;
        }
        const double relative = light.specular_relative;
        const Range s{specular * (1 - spread) * (1 - relative), specular * (1 + 1.01 * spread) * (1 + relative)};
        // diffuse + specular in single; an exact 0 diffuse adds nothing.
        contribution = zero ? s : rounded({contribution.low + s.low, contribution.high + s.high});
        zero = false;
    }

    // 7. The radial fall-off.
    if (light.radial > 0.0f) {
        const double quotient = double(light.radial) / length;
        if (!(quotient <= LargestQuotient)) {
            r.kind[i] = LightEstimate::Kind::Unbounded;
            return;
        }
        if (!zero) {
            const double distance_exact = light_turn + 2.5 * 1.01 * Single;
            const double distance_estimate = light_turn + 4 * Half;
            const double relative =
                Safety * (2.02 * (distance_exact + Single) + Single + 2.02 * (distance_estimate + 6 * Half));
            contribution = rounded(times(contribution, widened(quotient * quotient, relative)));
        }
    }

    // 8. intensity x contribution, added to the sum.
    if (zero || light.intensity == 0.0f) return;  // adds exactly +0
    const Range added = rounded(times(contribution, {double(light.intensity), double(light.intensity)}));
    if (r.kind[i] == LightEstimate::Kind::Exact) {
        r.kind[i] = LightEstimate::Kind::Bounded;
        r.low[i] = r.high[i] = double(r.exact_sum[i]);
    }
    const Range sum = rounded({r.low[i] + added.low, r.high[i] + added.high});
    r.low[i] = sum.low;
    r.high[i] = sum.high;
}

void IntervalShader::row_light(Row& r, const Light& light) {
    const double cos_y = cos_y_[r.row], sin_y = sin_y_[r.row];
    if (light.at_camera && !(light.radial > 0.0f) && light.intensity != 0.0f) {
        row_camera_light(r, light, cos_y, sin_y);
        return;
    }
    for (int i = 0; i < r.count; ++i) light_pixel(r, i, light, cos_y, sin_y);
}

// A camera light without fall-off on the row: pairs of bounded pixels of
// luster 1 two at a time, each lane light_pixel's operations in its order
// for such a pixel (a camera light's turn adds no error, and its cosine
// -n[2] is never negative); any other pair pixel by pixel.
void IntervalShader::row_camera_light(Row& r, const Light& light, double cos_y, double sin_y) {
    using Kind = LightEstimate::Kind;
    const double light_turn = 1.01 * 0.0 * 0.0;  // no error of the light, whose length is the distance
    const Doubles zero = splat(0.0), intensity = splat(double(light.intensity));
    int i = 0;
    for (; i + 1 < r.count; i += 2) {
        const Doubles dist = {double(r.dist[i]), double(r.dist[i + 1])};
        const auto length_usable = (dist >= NearestLight) & (dist <= FarthestLight) & (splat(0.0) <= 1e-3 * dist);
        const Doubles cosine = -Doubles{r.n[2][i], r.n[2][i + 1]};
        const Doubles normal_error = {r.normal_error[i], r.normal_error[i + 1]};
        const Doubles diffuse_error = Safety * (light_turn + normal_error + AlphaFixed) + Safety * (Library + Single);
        const auto diffuse = cosine + diffuse_error >= zero;
        if (r.luster[i] > 1 || r.luster[i + 1] > 1 || r.kind[i] == Kind::Unbounded || r.kind[i + 1] == Kind::Unbounded ||
            !(length_usable[0] && length_usable[1] && diffuse[0] && diffuse[1])) {
            light_pixel(r, i, light, cos_y, sin_y);
            light_pixel(r, i + 1, light, cos_y, sin_y);
            continue;
        }
        // larger(0, x) and rounded() of the scalar code, lane by lane.
        const auto at_least_zero = [&](Doubles x) { return zero > x ? zero : x; };
        const Doubles contribution_low = at_least_zero(cosine - diffuse_error);
        const Doubles contribution_high = at_least_zero(cosine + diffuse_error);
        const Doubles added_low = at_least_zero(contribution_low * intensity * (1 - 1.01 * Single) - Tiny);
        const Doubles added_high = contribution_high * intensity * (1 + 1.01 * Single) + Tiny;
        Doubles low = {r.low[i], r.low[i + 1]}, high = {r.high[i], r.high[i + 1]};
        for (int lane = 0; lane < 2; ++lane) {
            if (r.kind[i + lane] == Kind::Exact) {
                r.kind[i + lane] = Kind::Bounded;
                low[lane] = high[lane] = double(r.exact_sum[i + lane]);
            }
        }
        store(r.low, i, at_least_zero((low + added_low) * (1 - 1.01 * Single) - Tiny));
        store(r.high, i, (high + added_high) * (1 + 1.01 * Single) + Tiny);
    }
    if (i < r.count) light_pixel(r, i, light, cos_y, sin_y);
}

namespace {

// 9. The shades as the light sum rises: for a base shade s, next_shade[s][k]
// is the smallest single light sum >= 0 whose shade is above k (+inf for
// k = 15). shaded_color is monotone in the sum, so every sum below it has
// a shade of k or less, and the shades of two sums a <= b are the same
// exactly when b < next_shade[s][shade of a]. Made by bisection over the
// singles' bits, when the program is built.
struct ShadeSteps {
    float next_shade[16][16];
};
constexpr ShadeSteps make_shade_steps() {
    ShadeSteps steps{};
    for (int s = 0; s < 16; ++s) {
        for (int k = 0; k < 15; ++k) {
            // A sum of 0 gives shade 0 and a sum of 2 shade 15, from every
            // base shade.
            uint32_t below = 0, above = std::bit_cast<uint32_t>(2.0f);
            while (above - below > 1) {
                const uint32_t middle = below + (above - below) / 2;
                if ((shaded_color(uint8_t(s), std::bit_cast<float>(middle)) & 15) > k) {
                    above = middle;
                } else {
                    below = middle;
                }
            }
            steps.next_shade[s][k] = std::bit_cast<float>(above);
        }
        steps.next_shade[s][15] = std::numeric_limits<float>::infinity();
    }
    return steps;
}
constexpr ShadeSteps shade_steps = make_shade_steps();
// The table holds what it claims: each step's sum has a shade above k, the
// single below it one of k or less.
constexpr bool shade_steps_hold() {
    for (int s = 0; s < 16; ++s)
        for (int k = 0; k < 15; ++k) {
            const float step = shade_steps.next_shade[s][k];
            const float before = std::bit_cast<float>(std::bit_cast<uint32_t>(step) - 1);
            if ((shaded_color(uint8_t(s), step) & 15) <= k || (shaded_color(uint8_t(s), before) & 15) > k) return false;
        }
    return true;
}
static_assert(shade_steps_hold());

// The colour the estimate settles on, or -1. The singles next to the
// interval's ends are taken without branches: whether an end was rounded
// inward is as likely as not, and a mispredicted branch costs more than
// the arithmetic of a pixel's shade.
inline int settled_color(uint8_t color, const LightEstimate& estimate) {
    switch (estimate.kind) {
        case LightEstimate::Kind::Exact: return shaded_color(color, estimate.exact_sum);
        case LightEstimate::Kind::Unbounded: return -1;
        case LightEstimate::Kind::Bounded: break;
    }
    const float low = float(estimate.low), high = float(estimate.high);
    // The ends are >= 0 and finite: one step toward 0 from a single above
    // the low end stays >= 0, one step up from the high end stays finite.
    const float below = std::bit_cast<float>(std::bit_cast<uint32_t>(low) - uint32_t(double(low) > estimate.low));
    const float above = std::bit_cast<float>(std::bit_cast<uint32_t>(high) + uint32_t(double(high) < estimate.high));
    const uint8_t shade_low = shaded_color(color, below);
    return above < shade_steps.next_shade[color & 15][shade_low & 15] ? shade_low : -1;
}

std::string failure_text(int pixel, const char* what, float exact_sum, const LightEstimate& estimate, int exact_color,
                         int estimated_color) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "pixel %d (column %d, row %d): %s: exact light sum %.9g, estimate %s [%.9g, %.9g], exact shade %d, "
                  "estimated shade %d",
                  pixel, pixel % ScreenWidth, pixel / ScreenWidth, what, double(exact_sum),
                  estimate.kind == LightEstimate::Kind::Exact ? "exact" : "within", estimate.low, estimate.high,
                  exact_color & 15, estimated_color < 0 ? -1 : estimated_color & 15);
    return text;
}

// The colour by the exact arithmetic.
uint8_t exact_color(LightingView& view, const FixedLightSteps& steps, int pixel, uint8_t color, int luster) {
    LitPixel lit(view, pixel, luster);
    run_fixed_steps(lit, steps);
    return shaded_color(color, lit.state.light_sum);
}

// The colour byte of a pixel lit by the steps in any mode: from the
// estimate (given unless in Exact mode) where it settles the shade, else by
// the exact arithmetic; Check runs both and counts where the claim fails.
uint8_t lit_color(const LightEstimate* estimated_sum, config::ShadingMode mode, LightingView& view,
                  const FixedLightSteps& steps, int pixel, uint8_t color, int luster, config::ShadingTally& tally) {
    ++tally.lit_pixels;
    LightEstimate estimate;
    int estimated = -1;
    if (estimated_sum) {
        estimate = *estimated_sum;
        if (estimate.kind == LightEstimate::Kind::Exact) estimate.low = estimate.high = estimate.exact_sum;
        estimated = settled_color(color, estimate);
        if (estimated >= 0) {
            ++tally.settled;
            if (mode != config::ShadingMode::Check) return uint8_t(estimated);
        }
    }
    LitPixel lit(view, pixel, luster);
    run_fixed_steps(lit, steps);
    const float sum = lit.state.light_sum;
    const uint8_t exact_color = shaded_color(color, sum);
    if (mode == config::ShadingMode::Check && estimate.kind != LightEstimate::Kind::Unbounded) {
        const char* what = nullptr;
        if (estimate.kind == LightEstimate::Kind::Exact) {
            if (!(sum == estimate.exact_sum)) what = "light sum not exact";
        } else if (!(double(sum) >= estimate.low && double(sum) <= estimate.high)) {
            what = "light sum outside the interval";
        } else if (estimate.low > 0.0) {  // (a low end of 0 is the hard one of a sum of non-negative terms)
            const double half = (estimate.high - estimate.low) / 2;
            const double share = std::fabs(double(sum) - (estimate.low + half)) / half;
            if (share > tally.largest_share) tally.largest_share = share;
        }
        if (!what && estimated >= 0 && estimated != exact_color) what = "shade differs";
        if (what) {
            if (tally.failures++ == 0)
                tally.first_failure = failure_text(pixel, what, sum, estimate, exact_color, estimated);
        }
    }
    return exact_color;
}

}  // namespace

FixedStepsLighter::FixedStepsLighter(LightingView& view, const FixedLightSteps& steps, const ShadingControl& shading,
                                     const LightReuse* kept)
    : view_(view), steps_(steps), mode_(shading.mode), kept_(kept) {
    if (mode_ != config::ShadingMode::Exact) shader_.emplace(view, steps);
}

bool FixedStepsLighter::light(const uint8_t* drawn, uint8_t* lit, int begin, int end, language::RunState* polled) {
    const DepthBuffer& depth = view_.depth();
    IntervalShader* shader = shader_ ? &*shader_ : nullptr;
    // The estimates are taken a row at a time, for the check as for the
    // interval shading, so that the check holds the same code to the exact
    // arithmetic; the check and the exact arithmetic go through lit_color.
    const bool by_rows = shader != nullptr;
    const bool checked = mode_ == config::ShadingMode::Check;
    uint64_t lit_here = 0, reused_here = 0, estimated_here = 0, settled_here = 0;
    // What becomes of each pixel of a row: >= 0 its entry in the shader's row.
    constexpr int16_t Unlit = -1, Reused = -2, Alone = -3;
    int16_t action[ScreenWidth];
    bool key_pending = false;
    for (int from = begin; from < end && !key_pending;) {
        const int row = from / ScreenWidth, row_start = row * ScreenWidth;
        const int to = std::min(end, row_start + ScreenWidth);
        IntervalShader::Row* estimates = by_rows ? &shader->row_ : nullptr;
        if (estimates) {
            estimates->row = row;
            estimates->count = 0;
        }
        for (int p = from; p < to; ++p) {
            const uint8_t color = drawn[p];
            const int luster = color == 0 ? 0 : luster_at(depth, p);
            int16_t& what = action[p - row_start];
            if (luster == 0) {
                what = Unlit;
            } else if (kept_ && kept_->unchanged(p, p - row_start, row, depth)) {
                what = Reused;
            } else if (estimates) {
                const int i = estimates->count++;
                what = int16_t(i);
                estimates->pixel[i] = p;
                estimates->column[i] = int16_t(p - row_start);
                estimates->luster[i] = uint8_t(luster);
                estimates->color[i] = color;
            } else {
                what = Alone;
            }
        }
        if (estimates && estimates->count > 0) {
            shader->estimate_row(*estimates);
            for (int i = 0; i < estimates->count; ++i)
                estimates->settled[i] = int16_t(settled_color(estimates->color[i], estimates->estimate(i)));
        }
        // The pixels take their colours in screen order, so that a pending
        // key leaves a prefix lit.
        for (int p = from; p < to; ++p) {
            const int16_t what = action[p - row_start];
            if (what == Unlit) {
                lit[p] = drawn[p];
                continue;
            }
            ++lit_here;
            if (what == Reused) {
                lit[p] = kept_->kept_shade(p);
                ++reused_here;
            } else if (what == Alone) {
                lit[p] = lit_color(nullptr, mode_, view_, steps_, p, drawn[p], luster_at(depth, p), tally_);
            } else if (checked) {
                const LightEstimate estimate = estimates->estimate(what);
                lit[p] = lit_color(&estimate, mode_, view_, steps_, p, estimates->color[what], estimates->luster[what],
                                   tally_);
            } else {
                ++estimated_here;
                const int settled = estimates->settled[what];
                if (settled >= 0) {
                    ++settled_here;
                    lit[p] = uint8_t(settled);
                } else {
                    lit[p] = exact_color(view_, steps_, p, estimates->color[what], estimates->luster[what]);
                }
            }
            if (polled && polled->stop_flagged()) {
                key_pending = true;
                break;
            }
        }
        from = to;
    }
    lit_pixels_ += lit_here;
    reused_pixels_ += reused_here;
    tally_.lit_pixels += estimated_here;
    tally_.settled += settled_here;
    return key_pending;
}

void add_tally(config::ShadingTally& total, const config::ShadingTally& part) {
    total.lit_pixels += part.lit_pixels;
    total.settled += part.settled;
    total.largest_share = std::fmax(total.largest_share, part.largest_share);
    if (part.failures > 0 && total.failures == 0) total.first_failure = part.first_failure;
    total.failures += part.failures;
}

}  // namespace render

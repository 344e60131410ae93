#pragma once
// Interval shading: the shade of a pixel lit by fixed light steps, taken
// from a cheap estimate of its light sum where that settles it.
//
// Only the 4-bit shade reaches the screen, and the shade is monotone in the
// light sum. The estimate computes each light's contribution with plain
// algebra (the cosine of an angle between two vectors as their normalised
// dot product, the tangent of a difference of angles by the difference
// formula, turns as multiplications) together with a rigorous bound on its
// distance from what the exact arithmetic (render/lighting.cpp, with its
// roundings to single and its library calls) computes. Where every light
// sum inside the bound gives one shade, that shade is the exact one; else
// the pixel runs the exact arithmetic. The error analysis is written down
// in interval_shading.cpp.
#include <cstdint>
#include <optional>
#include <vector>

#include "config/configuration.h"
#include "render/lighting.h"

namespace render {

class LightReuse;

// How a pass shades the pixels of fixed steps, and where it counts.
struct ShadingControl {
    config::ShadingMode mode = config::ShadingMode::Interval;
    config::ShadingTally* tally = nullptr;
};

// What the estimate knows of a pixel's light sum.
struct LightEstimate {
    enum class Kind : uint8_t {
        Exact,      // the sum is exact_sum, bit for bit (no light reached the pixel, or only AMBIENCE)
        Bounded,    // the exact sum lies in [low, high]
        Unbounded,  // no cheap bound: the pixel needs the exact arithmetic
    };
    Kind kind = Kind::Unbounded;
    float exact_sum = 0.0f;
    double low = 0.0, high = 0.0;
};

// The estimate for the pixels of one view and one list of fixed steps. One
// per thread: it keeps per-column turns of the lights, as the view does.
class IntervalShader {
public:
    IntervalShader(LightingView& view, const FixedLightSteps& steps);
    LightEstimate estimate(int pixel, int luster);

private:
    friend class FixedStepsLighter;
    // Pixels of one row whose estimates are taken together, one entry per
    // pixel in the arrays: each stage of the estimate (the geometry, then
    // every step) runs over all of them before the next. One pixel's
    // arithmetic is a long chain of dependent divisions and square roots;
    // by the stage, the chains of many pixels overlap.
    struct Row {
        int row = 0;
        int count = 0;
        int pixel[ScreenWidth];
        int16_t column[ScreenWidth];
        uint8_t luster[ScreenWidth];
        uint8_t color[ScreenWidth];    // the drawn colour, for the lighter
        int16_t settled[ScreenWidth];  // the lighter's: the colour the estimate settles on, or -1
        // What the estimate knows so far: Exact while only AMBIENCE (and
        // lights that surely give 0) reached the pixel, with exact_sum;
        // Bounded with low and high; Unbounded once a bound fails.
        LightEstimate::Kind kind[ScreenWidth];
        float exact_sum[ScreenWidth];
        double low[ScreenWidth], high[ScreenWidth];
        // The geometry: the depth differences of the slopes, the pixel's
        // depth and column from the centre, its distance from the camera,
        // the surface normal and its mirror for the specular term, and the
        // normal's error.
        float dx[ScreenWidth], dz[ScreenWidth], dy[ScreenWidth], dz2[ScreenWidth];
        float z[ScreenWidth], sx[ScreenWidth], dist[ScreenWidth];
        double n[3][ScreenWidth], m[3][ScreenWidth];
        double normal_error[ScreenWidth];

        LightEstimate estimate(int i) const {
            LightEstimate e;
            e.kind = kind[i];
            if (e.kind == LightEstimate::Kind::Exact) e.exact_sum = exact_sum[i];
            if (e.kind == LightEstimate::Kind::Bounded) {
                e.low = low[i];
                e.high = high[i];
            }
            return e;
        }
    };
    // The estimates of the row's pixels (row, count, pixel, column and
    // luster given).
    void estimate_row(Row& r);

    struct Light {
        Point3 camera;           // the light in camera space
        bool at_camera = false;  // LIGHT CAMERA: stays on every view ray
        size_t first_turn = 0;   // its ScreenWidth entries in turned_ / turned_valid_
        // The light state when its step runs.
        float intensity = 1.0f, spec_exponent = 4.0f, radial = 0.0f;
        double specular_relative = 0.0;  // the specular term's rounding bound, which depends on the exponent alone
        int whole_exponent = 0;          // the exponent when it is a whole 1..8 (its power by products), else 0
    };
    // The steps a pixel runs: a light, or AMBIENCE adding its value (light < 0).
    struct PlanStep {
        int light;
        float ambience;
    };
    const Point3& turned_for_column(const Light& light, int column);
    void row_geometry(Row& r);
    void row_light(Row& r, const Light& light);
    void light_pixel(Row& r, int i, const Light& light, double cos_y, double sin_y);
    void row_camera_light(Row& r, const Light& light, double cos_y, double sin_y);

    LightingView& view_;
    bool usable_ = true;  // false: a value the bound does not cover (not finite, too large)
    std::vector<Light> lights_;  // one per light step, in step order
    std::vector<PlanStep> plan_;
    std::vector<Point3> turned_;
    std::vector<uint8_t> turned_valid_;
    double cos_x_[ScreenWidth], sin_x_[ScreenWidth];
    double cos_y_[ScreenHeight], sin_y_[ScreenHeight];
    Row row_;
};

// The pixels of fixed steps on one thread, shaded as the control says and,
// with kept, taken from the kept frame where nothing they are lit from
// changed. Each takes its colour from the estimate where that settles the
// shade, else from run_fixed_steps; the check runs both and counts in the
// tally where the estimate's claim fails.
class FixedStepsLighter {
public:
    FixedStepsLighter(LightingView& view, const FixedLightSteps& steps, const ShadingControl& shading,
                      const LightReuse* kept);
    // Lights the pixels from begin to end: reads their drawn colours from
    // drawn and writes every pixel's colour, lit or not, to lit (which may
    // be drawn itself). Given a run to poll, stops after a lit pixel at
    // which a key or failure is pending there, and returns true.
    bool light(const uint8_t* drawn, uint8_t* lit, int begin, int end, language::RunState* polled);

    uint64_t lit_pixels() const { return lit_pixels_; }
    uint64_t reused_pixels() const { return reused_pixels_; }
    config::ShadingTally& tally() { return tally_; }

private:
    LightingView& view_;
    const FixedLightSteps& steps_;
    config::ShadingMode mode_;
    const LightReuse* kept_;
    std::optional<IntervalShader> shader_;
    uint64_t lit_pixels_ = 0, reused_pixels_ = 0;
    config::ShadingTally tally_;
};

// Adds a pass's tally (of one thread) to a run's, which keeps the text of
// the first failure it was given.
void add_tally(config::ShadingTally& total, const config::ShadingTally& part);

}  // namespace render

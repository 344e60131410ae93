#pragma once
// Lighting: a pass over the finished image that raises or lowers the shade
// of every lit pixel inside its colour group. The surface orientation is
// not stored; it is rebuilt per pixel from the depths and the colour groups
// of the neighbours (surface_slopes). The light details run once per lit
// pixel; their LIGHT statements add light_contribution of each light.
//
// Arithmetic: the quantities handed on (slopes, angles, distances, light
// sums, the light's coordinates) are singles; the library functions run in
// double precision and intermediate angles inside one formula stay double.
#include <cmath>
#include <cstdint>
#include <vector>

#include "language/exec_context.h"
#include "platform/thread_pool.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"

namespace render {

// One light as a LIGHT statement hands it over: its camera-space position
// (turned and shifted in place by light_contribution) and the exponent of
// the specular term (4 x SPECULAR, 4 by default).
struct LightRecord {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float spec_exponent = 4.0f;
};

struct SurfaceSlopes {
    float tx = 0.0f, ty = 0.0f;          // horizontal and vertical slope
    float phi_x = 0.0f, phi_y = 0.0f;    // the view ray's angles at the pixel
};

// The slopes of the surface drawn at pixel, from its neighbours' depths (a
// neighbour of another colour group counts only where the surface does not
// go on at the opposite side). No usable neighbour gives slopes 0.
SurfaceSlopes surface_slopes(int pixel, const CameraRecord& camera, const DepthBuffer& depth);
// The light (>= 0) that light gives the pixel drawn with luster (1 diffuse,
// 2 diffuse and specular); radial > 0 makes it fall off with the square of
// the distance beyond radial. light comes back turned and shifted.
float light_contribution(const DepthBuffer& depth, const CameraRecord& camera, LightRecord& light, float radial,
                         int pixel, int luster);
// The shade of a lit value: ceil(lit) held to 0..15, and 0 for a negative
// or not-a-number value (nothing valid gives one) rather than converting an
// out-of-range one. ceil(lit) > 0 exactly when lit > 0 and >= 15 exactly
// when lit > 14; between, the truncation of lit is exact and ceil adds 1
// where lit has a fraction. (Without SSE4.1 the library's ceil is a dozen
// instructions, and the interval shading asks this twice for most pixels.)
constexpr int shade_of(float lit) {
    if (!(lit > 0.0f)) return 0;
    if (lit > 14.0f) return 15;
    const int truncated = int(lit);
    return truncated + int(float(truncated) < lit);
}
// The colour byte with its shade raised (light sum above 1) or lowered
// (below 1) inside its group; light sum 2 reaches 15, 0 gives 0. Inline:
// the interval shading asks it twice for most lit pixels.
constexpr uint8_t shaded_color(uint8_t color, float light_sum) {
    const float s = float(color & 15);
    const float lit = light_sum < 1.0f ? s * light_sum : s + (light_sum - 1.0f) * (15.0f - s);
    return uint8_t((color & 0xF0) | shade_of(lit));
}
// Writes shaded_color of the screen byte at pixel.
void shade_pixel(int pixel, float light_sum);

// What a pixel's light does not depend on: computed once per lit pixel and
// shared by all its lights.
struct PixelGeometry {
    SurfaceSlopes slopes;
    float theta1 = 0.0f, theta2 = 0.0f;  // the turns that bring the surface normal onto the view ray
    float dist = 0.0f;                   // distance of the surface point from the camera
};
PixelGeometry pixel_geometry(int pixel, const CameraRecord& camera, const DepthBuffer& depth);
// light_contribution with the geometry already known.
float light_from_geometry(const PixelGeometry& geometry, LightRecord& light, float radial, int luster);

// The light state of one pixel, reset for each lit pixel.
struct LightState {
    float light_sum = 0.0f;
    float intensity = 1.0f;
    float spec_exponent = 4.0f;
    float radial = 0.0f;
};

class LightingView;

// A point's radius and angle in the y-z plane as rotate_in_plane takes them
// for that plane (the first half of its turn, which does not depend on the
// angle of the turn).
struct PlanePolar {
    bool on_axis = true;  // y = z = 0: no turn moves the point
    double radius = 0.0, angle = 0.0;
};

// One lit pixel while the light details run for it.
class LitPixel {
public:
    LitPixel(LightingView& view, int pixel, int luster) : view_(view), pixel_(pixel), luster_(luster) {}
    int pixel() const { return pixel_; }
    int luster() const { return luster_; }
    const CameraRecord& camera() const;

    // LIGHT CAMERA and LIGHT x, y, z: light sum += intensity x the
    // contribution of a light at a camera-space / world-space position.
    void add_camera_light(const Point3& camera_position);
    void add_world_light(const Point3& world_position);
    // Computed on first use, then kept for the pixel's other lights.
    const PixelGeometry& geometry();

    LightState state;

private:
    // The geometry with theta1 left for theta1() (a camera light never
    // turns by it, and it costs an atan2).
    const PixelGeometry& geometry_without_theta1();
    float theta1();

    LightingView& view_;
    int pixel_;
    int luster_;
    bool geometry_ready_ = false;
    bool theta1_ready_ = false;
    PixelGeometry geometry_;
};

// One statement of light details that only light, with arguments that are
// the same at every pixel: what the statement does to a pixel's light state.
struct FixedLightStep {
    enum class Kind : uint8_t { CameraLight, WorldLight, Intensity, Ambience, Specular, Radial };
    Kind kind = Kind::CameraLight;
    Point3 position{};  // WorldLight: the light in world space
    float value = 0.0f; // the others: what the property is set to, or what AMBIENCE adds
};
using FixedLightSteps = std::vector<FixedLightStep>;
// What the steps do to one pixel, bit for bit as their statements do it.
void run_fixed_steps(LitPixel& pixel, const FixedLightSteps& steps);

// The light details as the pass sees them: run once per lit pixel. False
// ends the pass at that pixel, which keeps its drawn colour.
class LightProgram {
public:
    virtual ~LightProgram() = default;
    virtual bool run_pixel(LitPixel& pixel) = 0;
    // Asked once a pixel has run to its end: true, with the steps, when
    // every further pixel runs exactly these steps and the program's own
    // state no longer changes (nothing is assigned, drawn or evaluated
    // afresh), so that the pixels may run in any order on any thread.
    virtual bool fixed_steps(FixedLightSteps& /*steps*/) const { return false; }
};

// LIGHT CAMERA, LIGHT x, y, z: adds the light of a light at the camera or
// at the world position (x, y, z) (expressions from token 1) to the pixel,
// with the pixel's current intensity, specular exponent and radial.
void do_light(const language::TokenLine& line, language::ExecContext& context, LitPixel& pixel);

// How a pass ends. It stops at a pending key or failure only when given
// the run to poll (polled), after every lit pixel; in fast mode, and for a
// pass outside a run, none is given.
enum class LightPassEnd { Completed, KeyPending, ProgramStopped };

// The lighting pass over the screen: for every pixel with a colour and a
// luster above 0, in screen order, reset the light state, run the program
// and shade the pixel with the light sum. Allocates nothing per pixel.
//
// With a pool of more than one thread and a program of fixed steps, the
// pixels after the first lit one are lit in chunks of rows on all the
// pool's threads, reading the colour groups from a copy of the screen; the
// screen then receives the chunks in screen order, so a pending key (polled
// between chunks) leaves a prefix in screen order lit, as the one-thread
// pass leaves it. The result is the same bytes on any number of threads.
//
// The pixels of fixed steps take their shades as shading says
// (render/interval_shading.h); the default settles most of them from an
// estimate, with the same bytes as the exact arithmetic.
//
// With reuse (a compile's, kept from frame to frame), a program of fixed
// steps equal to those of the frame reuse kept, under the same camera,
// gives every lit pixel whose inputs did not change the shade it had then
// (render/light_reuse.h); a completed pass of fixed steps is kept for the
// next frame. The bytes are those of the pass without reuse. A check of
// the shading estimate lights every pixel.
struct ShadingControl;
class LightReuse;
LightPassEnd light_pass(const CameraRecord& camera, const DepthBuffer& depth, language::RunState* polled,
                        LightProgram& program, platform::ThreadPool* pool, const ShadingControl& shading,
                        LightReuse* reuse = nullptr);
LightPassEnd light_pass(const CameraRecord& camera, const DepthBuffer& depth, language::RunState* polled,
                        LightProgram& program, platform::ThreadPool* pool = nullptr);

// The per-frame tables of a pass: the view-ray angles of every column and
// row with the slopes of a surface facing the camera there, and the
// camera-space positions of recent world lights.
class LightingView {
public:
    // The colour groups of the neighbours come from screen (64000 bytes),
    // the graphics screen when it is not given.
    LightingView(const CameraRecord& camera, const DepthBuffer& depth, const uint8_t* screen = nullptr);
    const CameraRecord& camera() const { return camera_; }
    const DepthBuffer& depth() const { return depth_; }
    const uint8_t* screen() const { return screen_; }
    // The view-ray angles of a column and a row, as the slopes take them.
    float phi_x(int column) const { return phi_x_[column]; }
    float phi_y(int row) const { return phi_y_[row]; }
    PixelGeometry geometry(int pixel) const;
    // geometry(pixel) with theta1 left 0.
    PixelGeometry geometry_without_theta1(int pixel) const;
    // transform_inverse of the camera list, remembered for the last few
    // positions (the camera list does not change during a pass).
    Point3 to_camera(const Point3& world);
    // A light's camera-space position turned by -phi_x of a column, the
    // first turn of light_contribution, remembered per column for the last
    // few lights: it depends on the column alone.
    Point3 turned_for_column(const Point3& light, int column);
    // The same light turned by -phi_x of the column and then by -phi_y of
    // the row, bit for bit as two rotate_in_plane calls turn it.
    Point3 turned_for_pixel(const Point3& light, int column, int row);

private:
    const CameraRecord& camera_;
    const DepthBuffer& depth_;
    const uint8_t* screen_;
    float phi_x_[ScreenWidth];
    float phi_y_[ScreenHeight];
    // The slopes of a surface facing the camera, per column and row: there
    // the slope angles are -phi_x and phi_y.
    float facing_tx_[ScreenWidth];
    float facing_ty_[ScreenHeight];
    static constexpr int CachedLights = 8;
    Point3 world_[CachedLights];
    Point3 camera_space_[CachedLights];
    int cached_ = 0;
    int next_slot_ = 0;
    static constexpr int TurnedLights = 4;
    Point3 turned_key_[TurnedLights];
    // The column's turn and what the row's turn takes from it: the radius
    // and angle of the turned light in the y-z plane depend on the column
    // alone, so per pixel only the sine and cosine of the turned angle are
    // left (rotate_in_plane's arithmetic, split between column and row).
    struct ColumnTurn {
        Point3 turned;
        PlanePolar polar;
    };
    const ColumnTurn& column_turn(const Point3& light, int column);
    bool turned_valid_[TurnedLights][ScreenWidth];
    ColumnTurn turned_[TurnedLights][ScreenWidth];
    int turned_keys_ = 0;
    int next_turned_ = 0;
};

}  // namespace render

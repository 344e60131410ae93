#include "render/lighting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "language/exec_context.h"
#include "language/token.h"
#include "render/interval_shading.h"
#include "render/light_reuse.h"
#include "render/surface_samples.h"

namespace render {

using language::HalfPi;
using language::Pi;

namespace {

inline float view_angle_x(int column, float scale_x) {
    return float(std::atan2(double(column - CentreColumn), double(scale_x)));
}
inline float view_angle_y(int row, float scale_y) {
    return float(std::atan2(double(CentreRow - row), double(scale_y)));
}

// hypot, whose value is exact (and the call skipped) when one side is 0:
// the light straight ahead of a view ray has no sideways components.
inline double hypot_of(double a, double b) {
    if (a == 0.0) return std::fabs(b);
    if (b == 0.0) return std::fabs(a);
    return std::hypot(a, b);
}

// atan2(y, x), whose value for y = 0 and x > 0 is y itself (a signed zero)
// by the rules of the function: a surface facing the camera has equal
// depths left and right, and there the call is skipped.
inline double atan2_of(double y, double x) {
    if (y == 0.0 && x > 0.0) return y;
    return std::atan2(y, x);
}

// rotate_in_plane(point, angle, 1, 2) in two parts, so that the pass can
// keep the first for a column (ColumnTurn) and inline both: the radius and
// angle of the point in the y-z plane, then the turn itself. The arithmetic
// is rotate_in_plane's, and tests hold the two to the same bits.
inline PlanePolar yz_polar(const Point3& p) {
    PlanePolar polar;
    const float a = p[1], b = p[2];
    polar.on_axis = a == 0.0f && b == 0.0f;
    if (polar.on_axis) return polar;
    if (a == 0.0f) {
        polar.radius = std::fabs(double(b));
        polar.angle = b > 0.0f ? std::copysign(0.0, double(a)) : std::copysign(Pi, double(a));
    } else {
        polar.radius = std::hypot(double(a), double(b));
        polar.angle = std::atan2(double(a), double(b));
    }
    return polar;
}
inline void turn_yz(Point3& p, const PlanePolar& polar, float angle) {
    if (angle == 0.0f || polar.on_axis) return;
    const double phi = polar.angle + double(angle);
    p[1] = float(polar.radius * std::sin(phi));
    p[2] = float(polar.radius * std::cos(phi));
}
inline void turn_yz(Point3& p, float angle) {
    if (angle == 0.0f) return;
    turn_yz(p, yz_polar(p), angle);
}

// tan of a slope angle, with the vertical replaced by a large finite slope.
inline float slope_of(double angle) {
    const double magnitude = std::fabs(angle);
    if (magnitude > 1.570795 && magnitude < 1.570797) return 1000000.0f;
    if (angle == 0.0) return 0.0f;
    return float(std::tan(angle));
}

// The slopes of a surface facing the camera at a pixel's column and row:
// with equal depths on both sides the angle is 0 - phi_x (0 + phi_y), whose
// tangent depends on the column (row) alone.
struct FacingSlopes {
    float tx, ty;
};
inline float facing_slope_x(float phi_x) { return slope_of(0.0 - double(phi_x)); }
inline float facing_slope_y(float phi_y) { return slope_of(0.0 + double(phi_y)); }

// Inlined into its callers: it is most of a lit pixel's own arithmetic, and
// a call would keep its values across the call in memory. facing, when
// given, holds facing_slope_x and _y of the pixel's column and row.
[[gnu::always_inline]] inline SurfaceSlopes slopes_of(const uint8_t* screen, const DepthBuffer& depth, float scale_x,
                                                      float scale_y, int p, float phi_x, float phi_y,
                                                      const FacingSlopes* facing) {
    const SlopeDifferences d = slope_differences(screen, depth, scale_x, scale_y, p);
    const float dx = d.dx, dz = d.dz, dy = d.dy, dz2 = d.dz2;
    SurfaceSlopes s;
    s.phi_x = phi_x;
    s.phi_y = phi_y;
    // A zero dZ is +0 (a difference of equal depths), so atan2_of gives +0
    // for a positive dX and the angle is the facing one.
    if (facing && dz == 0.0f && dx > 0.0f) {
        s.tx = facing->tx;
    } else {
        const double a = (dz == 0.0f && dx == 0.0f) ? 0.0 : atan2_of(double(dz), double(dx)) - double(phi_x);
        s.tx = slope_of(a);
    }
    if (facing && dz2 == 0.0f && dy > 0.0f) {
        s.ty = facing->ty;
    } else {
        const double b = (dz2 == 0.0f && dy == 0.0f) ? 0.0 : atan2_of(double(dz2), double(dy)) + double(phi_y);
        s.ty = slope_of(b);
    }
    return s;
}

// The angle that turns the slopes' normal into the y-z plane; a light on
// the view ray (a camera light) never needs it, so it is taken on demand.
inline float theta1_of(const SurfaceSlopes& s) {
    return (s.tx == 0.0f && s.ty == 0.0f) ? 0.0f : float(std::atan2(double(s.tx), double(s.ty)));
}

// The geometry of pixel p except theta1, which stays 0.
[[gnu::always_inline]] inline PixelGeometry geometry_without_theta1(const uint8_t* screen, const DepthBuffer& depth,
                                                                    float scale_x, float scale_y, int p, float phi_x,
                                                                    float phi_y, const FacingSlopes* facing) {
    PixelGeometry g;
    // The distance first: it needs no library call and is then not kept
    // across the calls of the slopes.
    g.dist = view_distance(depth, scale_x, scale_y, p);
    g.slopes = slopes_of(screen, depth, scale_x, scale_y, p, phi_x, phi_y, facing);
    const float tx = g.slopes.tx, ty = g.slopes.ty;
    g.theta2 = float(std::atan(hypot_of(double(tx), double(ty))));
    return g;
}

PixelGeometry geometry_of(const uint8_t* screen, const DepthBuffer& depth, float scale_x, float scale_y, int p,
                          float phi_x, float phi_y, const FacingSlopes* facing) {
    PixelGeometry g = geometry_without_theta1(screen, depth, scale_x, scale_y, p, phi_x, phi_y, facing);
    g.theta1 = theta1_of(g.slopes);
    return g;
}

}  // namespace

SurfaceSlopes surface_slopes(int pixel, const CameraRecord& camera, const DepthBuffer& depth) {
    return slopes_of(screen_of(depth), depth, camera.scale_x, camera.scale_y, pixel,
                     view_angle_x(pixel % ScreenWidth, camera.scale_x),
                     view_angle_y(pixel / ScreenWidth, camera.scale_y), nullptr);
}

PixelGeometry pixel_geometry(int pixel, const CameraRecord& camera, const DepthBuffer& depth) {
    return geometry_of(screen_of(depth), depth, camera.scale_x, camera.scale_y, pixel,
                       view_angle_x(pixel % ScreenWidth, camera.scale_x),
                       view_angle_y(pixel / ScreenWidth, camera.scale_y), nullptr);
}

namespace {

// light_contribution after its first two turns (by -phi_x and -phi_y),
// which l has had.
// theta1() gives the geometry's theta1; it is asked for only when the turn
// by theta1 moves the light, which it does not for a light on the pixel's
// view ray. The distance d is taken only for a radial fall-off.
template <class Theta1>
float finish_light(const PixelGeometry& g, Point3 l, LightRecord& light, float radial, int luster, Theta1&& theta1) {
    l[2] = l[2] - g.dist;
    const bool falls_off = radial > 0.0f;
    const float d = falls_off ? float(std::sqrt(double(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]))) : 0.0f;
    // rotate_in_plane leaves a point on the axis of its plane as it is,
    // whatever the angle; the test only spares the call.
    if (l[0] != 0.0f || l[1] != 0.0f) rotate_in_plane(l, theta1(), 0, 1);
    turn_yz(l, g.theta2);
    const double alpha = std::atan2(hypot_of(double(l[0]), double(l[1])), -double(l[2]));
    const float diffuse = (alpha > -HalfPi && alpha < HalfPi) ? float(std::cos(alpha)) : 0.0f;
    float result = diffuse;
    if (luster > 1) {
        turn_yz(l, g.theta2);
        const double beta = std::atan2(hypot_of(double(l[0]), double(l[1])), -double(l[2]));
        const float specular = float(1.0 / std::pow(beta + 1.0, double(light.spec_exponent)));
        result = diffuse + specular;
    }
    if (falls_off && d > 0.0f) {
        const float q = radial / d;
        result = result * (q * q);
    }
    light.x = l[0];
    light.y = l[1];
    light.z = l[2];
    return result;
}

}  // namespace

float light_from_geometry(const PixelGeometry& g, LightRecord& light, float radial, int luster) {
    Point3 l = {light.x, light.y, light.z};
    // Turn the pixel's view ray onto +z, move the light to the surface
    // point, then turn the surface normal onto -z.
    rotate_in_plane(l, -g.slopes.phi_x, 0, 2);
    rotate_in_plane(l, -g.slopes.phi_y, 1, 2);
    return finish_light(g, l, light, radial, luster, [&g] { return g.theta1; });
}

float light_contribution(const DepthBuffer& depth, const CameraRecord& camera, LightRecord& light, float radial,
                         int pixel, int luster) {
    return light_from_geometry(pixel_geometry(pixel, camera, depth), light, radial, luster);
}

void shade_pixel(int pixel, float light_sum) {
    uint8_t& c = platform::pc().graphics[pixel];
    c = shaded_color(c, light_sum);
}

LightingView::LightingView(const CameraRecord& camera, const DepthBuffer& depth, const uint8_t* screen)
    : camera_(camera), depth_(depth), screen_(screen ? screen : screen_of(depth)) {
    for (int c = 0; c < ScreenWidth; ++c) {
        phi_x_[c] = view_angle_x(c, camera.scale_x);
        facing_tx_[c] = facing_slope_x(phi_x_[c]);
    }
    for (int r = 0; r < ScreenHeight; ++r) {
        phi_y_[r] = view_angle_y(r, camera.scale_y);
        facing_ty_[r] = facing_slope_y(phi_y_[r]);
    }
}

PixelGeometry LightingView::geometry(int pixel) const {
    const int column = pixel % ScreenWidth, row = pixel / ScreenWidth;
    const FacingSlopes facing{facing_tx_[column], facing_ty_[row]};
    return geometry_of(screen_, depth_, camera_.scale_x, camera_.scale_y, pixel, phi_x_[column], phi_y_[row], &facing);
}

PixelGeometry LightingView::geometry_without_theta1(int pixel) const {
    const int column = pixel % ScreenWidth, row = pixel / ScreenWidth;
    const FacingSlopes facing{facing_tx_[column], facing_ty_[row]};
    return render::geometry_without_theta1(screen_, depth_, camera_.scale_x, camera_.scale_y, pixel, phi_x_[column],
                                           phi_y_[row], &facing);
}

Point3 LightingView::to_camera(const Point3& world) {
    for (int i = 0; i < cached_; ++i)
        if (std::memcmp(world_[i].data(), world.data(), sizeof(Point3)) == 0) return camera_space_[i];
    Point3 p = world;
    transform_inverse(camera_.camera_list, p);
    world_[next_slot_] = world;
    camera_space_[next_slot_] = p;
    next_slot_ = (next_slot_ + 1) % CachedLights;
    if (cached_ < CachedLights) ++cached_;
    return p;
}

const LightingView::ColumnTurn& LightingView::column_turn(const Point3& light, int column) {
    int slot = -1;
    for (int i = 0; i < turned_keys_; ++i)
        if (std::memcmp(turned_key_[i].data(), light.data(), sizeof(Point3)) == 0) slot = i;
    if (slot < 0) {
        slot = next_turned_;
        next_turned_ = (next_turned_ + 1) % TurnedLights;
        if (turned_keys_ < TurnedLights) ++turned_keys_;
        turned_key_[slot] = light;
        std::memset(turned_valid_[slot], 0, sizeof(turned_valid_[slot]));
    }
    ColumnTurn& turn = turned_[slot][column];
    if (!turned_valid_[slot][column]) {
        Point3 p = light;
        rotate_in_plane(p, -phi_x_[column], 0, 2);
        turn.turned = p;
        turn.polar = yz_polar(p);
        turned_valid_[slot][column] = true;
    }
    return turn;
}

Point3 LightingView::turned_for_column(const Point3& light, int column) { return column_turn(light, column).turned; }

Point3 LightingView::turned_for_pixel(const Point3& light, int column, int row) {
    const ColumnTurn& turn = column_turn(light, column);
    Point3 p = turn.turned;
    turn_yz(p, turn.polar, -phi_y_[row]);
    return p;
}

const CameraRecord& LitPixel::camera() const { return view_.camera(); }

const PixelGeometry& LitPixel::geometry_without_theta1() {
    if (!geometry_ready_) {
        geometry_ = view_.geometry_without_theta1(pixel_);
        geometry_ready_ = true;
    }
    return geometry_;
}

float LitPixel::theta1() {
    if (!theta1_ready_) {
        geometry_.theta1 = theta1_of(geometry_without_theta1().slopes);
        theta1_ready_ = true;
    }
    return geometry_.theta1;
}

const PixelGeometry& LitPixel::geometry() {
    theta1();
    return geometry_;
}

void LitPixel::add_camera_light(const Point3& camera_position) {
    LightRecord light;
    light.spec_exponent = state.spec_exponent;
    // The camera itself stays where it is under every turn.
    const bool at_camera = camera_position[0] == 0.0f && camera_position[1] == 0.0f && camera_position[2] == 0.0f;
    const Point3 turned = at_camera ? camera_position
                                    : view_.turned_for_pixel(camera_position, pixel_ % ScreenWidth, pixel_ / ScreenWidth);
    state.light_sum =
        state.light_sum + state.intensity * finish_light(geometry_without_theta1(), turned, light, state.radial, luster_,
                                                   [this] { return theta1(); });
}

void LitPixel::add_world_light(const Point3& world_position) { add_camera_light(view_.to_camera(world_position)); }

void do_light(const language::TokenLine& line, language::ExecContext& context, LitPixel& pixel) {
    if (line.kind(1) == language::kind::Camera) {
        pixel.add_camera_light({0.0f, 0.0f, 0.0f});
        return;
    }
    Point3 world;
    evaluate_list(line, context, 1, world.data(), 3);
    pixel.add_world_light(world);
}

void run_fixed_steps(LitPixel& pixel, const FixedLightSteps& steps) {
    using Kind = FixedLightStep::Kind;
    for (const FixedLightStep& step : steps) {
        switch (step.kind) {
            case Kind::CameraLight: pixel.add_camera_light({0.0f, 0.0f, 0.0f}); break;
            case Kind::WorldLight: pixel.add_world_light(step.position); break;
            case Kind::Intensity: pixel.state.intensity = step.value; break;
            case Kind::Ambience: pixel.state.light_sum = pixel.state.light_sum + step.value; break;
            case Kind::Specular: pixel.state.spec_exponent = step.value; break;
            case Kind::Radial: pixel.state.radial = step.value; break;
        }
    }
}

namespace {

// Four rows a chunk: 50 chunks spread the work evenly over a handful of
// threads (a row through a sphere costs more than a row of sky), and the
// caller polls the key after every chunk of its own.
constexpr int RowsPerChunk = 4;
constexpr int ChunkPixels = RowsPerChunk * ScreenWidth;
constexpr int Chunks = ScreenHeight / RowsPerChunk;
static_assert(Chunks * RowsPerChunk == ScreenHeight);

// The pixels from `first` on, lit with the fixed steps on every thread of
// the pool. Only the calling thread touches the graphics screen (the
// window's key poll may draw it); the threads read the drawn colours from
// a copy and write the lit ones to a second buffer, whose finished chunks
// the caller copies to the screen in screen order before it polls.
//
// reuse, when given, counts the pixels; kept, when given, is the frame
// whose shades the unchanged pixels take.
LightPassEnd light_in_parallel(const CameraRecord& camera, const DepthBuffer& depth, language::RunState* polled,
                               const FixedLightSteps& steps, int first, platform::ThreadPool& pool,
                               const ShadingControl& shading, LightReuse* reuse, const LightReuse* kept) {
    uint8_t* screen = screen_of(depth);
    const std::vector<uint8_t> drawn(screen, screen + ScreenPixels);
    std::vector<uint8_t> lit(ScreenPixels);
    std::vector<std::atomic<bool>> done(Chunks);
    const int first_chunk = first / ChunkPixels;
    std::atomic<int> next_chunk{first_chunk};
    std::atomic<bool> stop{false};
    int committed = first_chunk;  // chunks before it are on the screen
    bool key_pending = false;
    std::atomic<uint64_t> lit_pixels{0}, reused_pixels{0};

    auto chunk_begin = [first](int chunk) { return std::max(first, chunk * ChunkPixels); };
    auto commit_finished = [&] {
        while (committed < Chunks && done[size_t(committed)].load(std::memory_order_acquire)) {
            const int begin = chunk_begin(committed), end = (committed + 1) * ChunkPixels;
            std::memcpy(screen + begin, lit.data() + begin, size_t(end - begin));
            ++committed;
        }
    };

    std::vector<config::ShadingTally> tallies(size_t(pool.threads()));
    pool.run([&](int thread) {
        LightingView view(camera, depth, drawn.data());
        FixedStepsLighter lighter(view, steps, shading, kept);
        while (!stop.load(std::memory_order_relaxed)) {
            const int chunk = next_chunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= Chunks) break;
            lighter.light(drawn.data(), lit.data(), chunk_begin(chunk), (chunk + 1) * ChunkPixels, nullptr);
            done[size_t(chunk)].store(true, std::memory_order_release);
            if (thread != 0) continue;
            commit_finished();
            if (polled && polled->stop_flagged()) {
                key_pending = true;
                stop.store(true, std::memory_order_relaxed);
            }
        }
        tallies[size_t(thread)] = std::move(lighter.tally());
        lit_pixels.fetch_add(lighter.lit_pixels(), std::memory_order_relaxed);
        reused_pixels.fetch_add(lighter.reused_pixels(), std::memory_order_relaxed);
    });
    if (reuse) reuse->count(lit_pixels.load(), reused_pixels.load());
    if (shading.tally)
        for (const config::ShadingTally& tally : tallies) add_tally(*shading.tally, tally);
    if (key_pending) return LightPassEnd::KeyPending;
    commit_finished();
    if (polled && polled->stop_flagged()) return LightPassEnd::KeyPending;
    return LightPassEnd::Completed;
}

// The pixels from `first` on, lit with the fixed steps on this thread, in
// screen order with the key polled after each, as the program would.
// reuse and kept as for light_in_parallel.
LightPassEnd light_serially(LightingView& view, language::RunState* polled, const FixedLightSteps& steps, int first,
                            const ShadingControl& shading, LightReuse* reuse, const LightReuse* kept) {
    uint8_t* screen = screen_of(view.depth());
    FixedStepsLighter lighter(view, steps, shading, kept);
    const bool key_pending = lighter.light(screen, screen, first, ScreenPixels, polled);
    if (shading.tally) add_tally(*shading.tally, lighter.tally());
    if (reuse) reuse->count(lighter.lit_pixels(), lighter.reused_pixels());
    return key_pending ? LightPassEnd::KeyPending : LightPassEnd::Completed;
}

// The pass without what it keeps for the next frame: reuse, when given,
// holds the kept frame and counts the pixels.
LightPassEnd light_screen(const CameraRecord& camera, const DepthBuffer& depth, language::RunState* polled,
                          LightProgram& program, platform::ThreadPool* pool, const ShadingControl& shading,
                          LightReuse* reuse) {
    LightingView view(camera, depth);
    uint8_t* screen = screen_of(depth);
    bool asked_for_steps = false;
    uint64_t lit = 0;
    LightPassEnd end = LightPassEnd::Completed;
    for (int p = 0; p < ScreenPixels; ++p) {
        if (screen[p] == 0) continue;
        const int luster = luster_at(depth, p);
        if (luster == 0) continue;
        ++lit;
        LitPixel pixel(view, p, luster);
        if (!program.run_pixel(pixel)) {
            end = LightPassEnd::ProgramStopped;
            break;
        }
        screen[p] = shaded_color(screen[p], pixel.state.light_sum);
        if (polled && polled->stop_flagged()) {
            end = LightPassEnd::KeyPending;
            break;
        }
        // The first lit pixel has run the program on this thread, so its
        // errors came where they come, and it tells whether the rest are
        // fixed steps, which may be shared out, estimated and taken from
        // the kept frame.
        if (!asked_for_steps) {
            asked_for_steps = true;
            FixedLightSteps own_steps;
            FixedLightSteps& steps = reuse ? reuse->steps() : own_steps;
            if (program.fixed_steps(steps)) {
                if (reuse) reuse->count(lit, 0);
                const LightReuse* kept = reuse && reuse->matches(camera) ? reuse : nullptr;
                if (pool && pool->threads() > 1)
                    return light_in_parallel(camera, depth, polled, steps, p + 1, *pool, shading, reuse, kept);
                return light_serially(view, polled, steps, p + 1, shading, reuse, kept);
            }
        }
    }
    if (reuse) reuse->count(lit, 0);
    return end;
}

}  // namespace

LightPassEnd light_pass(const CameraRecord& camera, const DepthBuffer& depth, language::RunState* polled,
                        LightProgram& program, platform::ThreadPool* pool, const ShadingControl& shading,
                        LightReuse* reuse) {
    uint8_t* screen = screen_of(depth);
    // A check of the estimate is to see every pixel lit.
    if (shading.mode == config::ShadingMode::Check) reuse = nullptr;
    if (reuse && !reuse->begin_pass(screen)) reuse = nullptr;
    const LightPassEnd end = light_screen(camera, depth, polled, program, pool, shading, reuse);
    if (reuse) reuse->end_pass(end, depth, screen);
    return end;
}

LightPassEnd light_pass(const CameraRecord& camera, const DepthBuffer& depth, language::RunState* polled,
                        LightProgram& program, platform::ThreadPool* pool) {
    return light_pass(camera, depth, polled, program, pool, ShadingControl{});
}

}  // namespace render

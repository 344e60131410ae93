#include "render/light_reuse.h"

#include <bit>
#include <cstring>
#include <new>

namespace render {

namespace {

// Equal bits, not equal values: a turn by -0 and one by 0 may differ in
// the sign of a zero they leave, and a NaN equals nothing.
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool same_camera(const CameraRecord& a, const CameraRecord& b) {
    const TransformList &la = a.camera_list, &lb = b.camera_list;
    return same_bits(a.scale_x, b.scale_x) && same_bits(a.scale_y, b.scale_y) && la.base == lb.base &&
           la.count == lb.count && la.step_kind == lb.step_kind &&
           std::memcmp(la.step_amount.data(), lb.step_amount.data(), sizeof la.step_amount) == 0;
}

bool same_steps(const FixedLightSteps& a, const FixedLightSteps& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const FixedLightStep &x = a[i], &y = b[i];
        if (x.kind != y.kind || !same_bits(x.value, y.value) || !same_bits(x.position[0], y.position[0]) ||
            !same_bits(x.position[1], y.position[1]) || !same_bits(x.position[2], y.position[2]))
            return false;
    }
    return true;
}

template <class T>
std::unique_ptr<T> try_make() {
    return std::unique_ptr<T>(new (std::nothrow) T);
}

}  // namespace

LightReuse::LightReuse() = default;
LightReuse::~LightReuse() = default;

bool LightReuse::begin_pass(const uint8_t* screen) {
    if (disabled_) return false;
    if (!kept_) {
        // Made at the first pass and kept for the run: a frame allocates
        // nothing. Without the memory the run lights every pixel.
        kept_ = try_make<Kept>();
        drawn_ = try_make<Screen>();
        kept_drawn_ = try_make<Screen>();
        if (!kept_ || !drawn_ || !kept_drawn_) {
            kept_.reset();
            drawn_.reset();
            kept_drawn_.reset();
            disabled_ = true;
            return false;
        }
    }
    std::memcpy(drawn_->data(), screen, ScreenPixels);
    steps_known_ = false;
    return true;
}

bool LightReuse::matches(const CameraRecord& camera) {
    camera_ = camera;
    steps_known_ = true;
    return kept_valid_ && same_camera(camera_, kept_camera_) && same_steps(steps_, kept_steps_);
}

void LightReuse::end_pass(LightPassEnd end, const DepthBuffer& depth, const uint8_t* screen) {
    kept_valid_ = end == LightPassEnd::Completed && steps_known_;
    if (!kept_valid_) return;
    std::swap(drawn_, kept_drawn_);
    std::memcpy(kept_->lit.data(), screen, ScreenPixels);
    std::memcpy(kept_->depth.data(), depth.depth.data(), sizeof kept_->depth);
    kept_->lusters = depth.lusters;
    kept_camera_ = camera_;
    std::swap(kept_steps_, steps_);
}

}  // namespace render

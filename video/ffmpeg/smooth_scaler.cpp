/*
 * Splits an indexed picture into three 8-bit planes through its palette, enlarges each with the
 * same grey-to-grey context and packs the results into 0x00RRGGBB words. A successful open must
 * come first, as it fixes both sizes and allocates the planes. Each scale call overwrites those
 * planes, so calls on one object must not overlap.
 */
#include "video/ffmpeg/smooth_scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace video::ffmpeg {

namespace {

// swscale's vector code may read a little past the end of a line; the
// planes are allocated with this much to spare.
constexpr size_t PlanePaddingBytes = 64;

}  // namespace

struct SmoothScaler::Scaler {
    SwsContext* context = nullptr;
    ~Scaler() { sws_freeContext(context); }
};

SmoothScaler::SmoothScaler() = default;
// Defined here, where Scaler is complete, because unique_ptr needs the whole type to delete it.
SmoothScaler::~SmoothScaler() = default;

bool SmoothScaler::open(int width, int height, int out_width, int out_height) {
    scaler_ = std::make_unique<Scaler>();
    scaler_->context = sws_getContext(width, height, AV_PIX_FMT_GRAY8, out_width, out_height, AV_PIX_FMT_GRAY8,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
    // After a failure scaler_ is null, and scale dereferences it without a check.
    if (!scaler_->context) {
        scaler_.reset();
        return false;
    }
    width_ = width;
    height_ = height;
    out_width_ = out_width;
    out_height_ = out_height;
    for (int c = 0; c < 3; ++c) {
        planes_[c].assign(size_t(width) * size_t(height) + PlanePaddingBytes, 0);
        scaled_[c].assign(size_t(out_width) * size_t(out_height) + PlanePaddingBytes, 0);
    }
    return true;
}

void SmoothScaler::scale(const uint8_t* pixels, const uint8_t* palette_rgb8, uint32_t* out) {
    const size_t count = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < count; ++i) {
        // Entries are three bytes, red first: pixel value 2 takes bytes 6 to 8.
        const uint8_t* colour = palette_rgb8 + pixels[i] * 3;
        for (int c = 0; c < 3; ++c) planes_[c][i] = colour[c];
    }
    for (int c = 0; c < 3; ++c) {
        const uint8_t* source[4] = {planes_[c].data(), nullptr, nullptr, nullptr};
        // Rows are packed without gaps, so the padding lies only after the last row.
        const int source_stride[4] = {width_, 0, 0, 0};
        uint8_t* target[4] = {scaled_[c].data(), nullptr, nullptr, nullptr};
        const int target_stride[4] = {out_width_, 0, 0, 0};
        sws_scale(scaler_->context, source, source_stride, 0, height_, target, target_stride);
    }
    const size_t out_count = size_t(out_width_) * size_t(out_height_);
    for (size_t i = 0; i < out_count; ++i)
        out[i] = uint32_t(scaled_[0][i]) << 16 | uint32_t(scaled_[1][i]) << 8 | scaled_[2][i];
}

}  // namespace video::ffmpeg

#pragma once
// Smooth enlargement of indexed pictures, through FFmpeg's swscale
// (bilinear). Each of red, green and blue is scaled alone as a grey plane:
// swscale's colour paths pass through YUV and move a flat colour by a level
// (0x34 green became 0x33), while grey to grey keeps every flat area exact,
// so the only colours that are not the palette's are the blends at edges.
#include <cstdint>
#include <memory>
#include <vector>

namespace video::ffmpeg {

// The scaler the module's table hands out: video::SmoothScaler
// (video/movie_module.h), the program's side of the same calls, says what
// each does.
class SmoothScaler {
public:
    SmoothScaler();
    ~SmoothScaler();
    SmoothScaler(const SmoothScaler&) = delete;
    SmoothScaler& operator=(const SmoothScaler&) = delete;

    bool open(int width, int height, int out_width, int out_height);
    void scale(const uint8_t* pixels, const uint8_t* palette_rgb8, uint32_t* out);

private:
    struct Scaler;
    std::unique_ptr<Scaler> scaler_;
    int width_ = 0, height_ = 0, out_width_ = 0, out_height_ = 0;
    std::vector<uint8_t> planes_[3], scaled_[3];
};

}  // namespace video::ffmpeg

#pragma once
// What the lighting pass of one frame keeps for the next frame of the same
// compile, so that a lit pixel whose inputs did not change keeps the shade
// it had. A lit pixel's shade is a function of its drawn colour byte and
// luster, its own depth, the depths and colour groups of its four
// neighbours (and which of them lie on the screen, which the position
// fixes), the camera's scales and list, and the light program. When the
// program is one of fixed steps equal to last frame's and the camera is the
// same, a pixel whose bytes all compare equal gets last frame's shade: the
// same bytes as lighting it again, by construction.
//
// The comparison reads six bytes and five depths of each of the two frames
// (about 30 ns a pixel with the copies of the frame, measured by
// light_details_unchanged_screen); lighting a pixel takes thirty or more
// library calls per light, or the interval estimate of them.
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "render/lighting.h"
#include "render/rasteriser.h"

namespace render {

// Lit pixels of the frames of a run, and how many of them kept last frame's
// shade.
struct LitPixelCounts {
    uint64_t lit = 0;
    uint64_t reused = 0;
};

class LightReuse {
public:
    LightReuse();
    ~LightReuse();
    LightReuse(const LightReuse&) = delete;
    LightReuse& operator=(const LightReuse&) = delete;

    // The pass begins on the drawn screen (64000 bytes): keeps a copy of
    // it. False when the buffers cannot be had; the pass then lights every
    // pixel, as it does for ever after in this run.
    bool begin_pass(const uint8_t* screen);
    // Where the program's fixed steps go after the first lit pixel (kept
    // here, so that asking for them allocates nothing once a run has seen
    // them).
    FixedLightSteps& steps() { return steps_; }
    // The first lit pixel has run the program, which gave steps(): they and
    // the camera are kept for the frame after, and true when they are what
    // the kept frame was lit with. Without this call (the program is not
    // one of fixed steps, or the frame has no lit pixel) nothing of the
    // pass is kept.
    bool matches(const CameraRecord& camera);
    // Whether pixel p (lit in this frame) at column and row and its
    // neighbours hold the bytes and depths they held in the kept frame.
    // Only after matches gave true; the kept frame does not change during a
    // pass, so any thread may ask. Inline, as the pass asks it for every
    // lit pixel.
    bool unchanged(int p, int column, int row, const DepthBuffer& depth) const {
        const uint8_t* now = drawn_->data();
        const uint8_t* then = kept_drawn_->data();
        const uint32_t* then_depth = kept_->depth.data();
        if (now[p] != then[p] || depth.lusters[size_t(p)] != kept_->lusters[size_t(p)]) return false;
        if (std::bit_cast<uint32_t>(depth.depth[size_t(p)]) != then_depth[p]) return false;
        // A neighbour gives the slopes its depth and its colour group; one
        // off the screen is off it in both frames. Depths by their bits:
        // -0 and 0, NaNs, are told apart.
        auto same_neighbour = [&](int q) {
            return (now[q] >> 4) == (then[q] >> 4) && std::bit_cast<uint32_t>(depth.depth[size_t(q)]) == then_depth[q];
        };
        return (column == 0 || same_neighbour(p - 1)) && (column == LastColumn || same_neighbour(p + 1)) &&
               (row == 0 || same_neighbour(p - ScreenWidth)) && (row == LastRow || same_neighbour(p + ScreenWidth));
    }
    // The colour byte pixel p had after the kept frame's pass.
    uint8_t kept_shade(int p) const { return kept_->lit[size_t(p)]; }
    // The pass ended: after a completed pass of fixed steps its frame is
    // kept (the screen as lit, the depths and lusters) for the next one;
    // after any other end nothing is kept.
    void end_pass(LightPassEnd end, const DepthBuffer& depth, const uint8_t* screen);

    void count(uint64_t lit, uint64_t reused) {
        counts_.lit += lit;
        counts_.reused += reused;
    }
    const LitPixelCounts& counts() const { return counts_; }

private:
    using Screen = std::array<uint8_t, ScreenPixels>;
    struct Kept {
        Screen lit;
        std::array<uint32_t, ScreenPixels> depth;  // the bits: -0 and 0, NaNs, are told apart
        std::array<uint8_t, ScreenPixels> lusters;
    };

    std::unique_ptr<Kept> kept_;
    // The screens before the pass of this frame and of the kept one, which
    // change places when a frame is kept.
    std::unique_ptr<Screen> drawn_, kept_drawn_;
    bool disabled_ = false;
    bool kept_valid_ = false;
    bool steps_known_ = false;
    CameraRecord kept_camera_, camera_;
    FixedLightSteps kept_steps_, steps_;
    LitPixelCounts counts_;
};

}  // namespace render

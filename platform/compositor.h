#pragma once
// What the window shows: the memories of the PC turned into a 640 x 400
// picture, shared by the window backend and the headless --dump-png.
#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace platform {

inline constexpr int CanvasWidth = 640;
inline constexpr int CanvasHeight = 400;

// The 8 x 8 code page 437 font, generated from data/font8x8.txt; bit 7 of a
// row is the leftmost pixel.
extern const uint8_t Font8x8[256][8];

// Fills out (640 * 400 pixels, 0x00RRGGBB) with the current screen and the
// overlay's lines over it, each on a band of the picture darkened so that
// the text reads on any picture.
void compose_canvas(const Pc& machine, uint32_t* out);

// Writes 640 x 400 RGB of the current screen as a PNG; false on failure.
bool write_canvas_png(const Pc& machine, const std::string& path);

}  // namespace platform

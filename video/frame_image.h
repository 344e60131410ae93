#pragma once
// Screen images: a rectangle of the 320 x 200 graphics screen in run-length
// rows, captured from and drawn back into platform::pc().graphics.
//
// Encoded rows (the same bytes in memory and in video files): for each row,
// top to bottom, a 16-bit little-endian count N and N bytes of codes. A code
// is a little-endian word, low byte L, high byte H:
//   H = 0        literal run, the next L bytes are L pixel colours
//   H = 255      skip, L pixels stay as they are
//   H = 1..254   fill, H pixels of colour L
// N = 0 leaves the whole row unchanged. Video files and other tools read
// these bytes back, so the layout never changes.
#include <cstdint>
#include <memory>

#include "platform/pc.h"

namespace video {

inline constexpr int ScreenWidth = platform::GraphicsWidth;
inline constexpr int ScreenHeight = platform::GraphicsHeight;
inline constexpr int ScreenBytes = platform::GraphicsBytes;
// Largest encoded image: the size field is 16 bits, and a frame with its
// header stays below 64 KB.
inline constexpr uint32_t MaxImageBytes = 65500;
inline constexpr int LiteralCode = 0;
inline constexpr int SkipCode = 255;
inline constexpr int MaxFill = 254;
inline constexpr int MaxLiteral = 255;
inline constexpr int MaxSkip = 255;

struct ScreenImage {
    uint16_t column = 0;
    uint16_t row = 0;
    uint16_t width = 0;
    uint16_t rows = 0;
    uint16_t start = 0;   // screen byte offset of the top-left pixel
    uint16_t size = 0;    // bytes of data; 0 for an empty image
    std::unique_ptr<uint8_t[]> data;
};

// What the codes of an image do to its rectangle.
enum class ImageCheck : uint8_t {
    Full,     // every pixel of the rectangle is written
    Partial,  // some pixels are left (skips, empty rows, rows that end early)
    Damaged,  // a code runs past its row, the data or the screen
};

// A new zeroed block of size bytes, or null when memory runs out.
std::unique_ptr<uint8_t[]> allocate_bytes(uint32_t size);

// The screen rectangle as a new image; null when it does not lie on the
// screen or encodes to more than MaxImageBytes (failure, when given, then
// receives the video frame error) or when memory runs out (out of memory).
std::unique_ptr<ScreenImage> capture_image(int column, int row, int width, int rows, uint8_t* failure = nullptr);
// Encodes the 64000 pixels of a whole screen (not necessarily the graphics
// screen) into destination, which holds MaxImageBytes, as capture_image
// encodes it. Returns the data size; 0 when it would be more than
// MaxImageBytes (what it wrote then is no frame). Touches no screen, so a
// thread beside the main flow may call it.
uint32_t encode_screen(const uint8_t* pixels, uint8_t* destination);
// Draws the image and releases it; nothing for no image.
void restore_image(std::unique_ptr<ScreenImage> image);
// Draws every code into the screen (literals and fills written, skips
// leave pixels). A damaged image draws nothing: false then, which a run
// reports as a video frame error.
bool draw_image(const ScreenImage& image);
// As draw_image with colour 0 transparent: literal bytes and fills of
// colour 0 leave their pixels as skips do.
bool overlay_image(const ScreenImage& image);
// Walks the codes without drawing anything.
ImageCheck check_image(const ScreenImage& image);

// Writes the codes of count pixels to destination and returns their byte
// count N, never more than 2 bytes a pixel.
int encode_row(const uint8_t* pixels, int count, uint8_t* destination);
// Exactly the N that encode_row writes for these pixels.
int encoded_row_size(const uint8_t* pixels, int count);
// Codes of one 320-pixel screen row against the reference row: skips where
// they agree, encode_row stretches where they differ; 0 for an unchanged
// row, and no skip at the end of a row.
int encode_delta_row(const uint8_t* reference, const uint8_t* screen, uint8_t* destination);
// Exactly the N that encode_delta_row writes.
int encoded_delta_row_size(const uint8_t* reference, const uint8_t* screen);

}  // namespace video

#pragma once
// PNG writing and reading with libpng, for dumps, previews and exports.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The picture replaces the file only when whole (platform::NewFile): false,
// and the old file untouched, when it cannot be written.
// pixels: width * height values 0x00RRGGBB.
bool write_png_rgb(const std::string& path, int width, int height, const uint32_t* pixels);
// An indexed PNG: pixels are palette indexes, palette holds 256 entries of 8-bit RGB.
bool write_png_indexed(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb8);

struct PngImage {
    int width = 0, height = 0;
    bool indexed = false;
    std::vector<uint8_t> pixels;    // indexes (indexed) or RGB triples
    std::vector<uint8_t> palette;   // RGB triples when indexed
};
// Reads a PNG as it is stored (palette images stay indexed); false on failure.
bool read_png(const std::string& path, PngImage& image);

}  // namespace platform

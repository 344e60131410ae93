#include "platform/png_file.h"

#include <png.h>

#include <cstdio>

#include "platform/host_files.h"

namespace platform {

namespace {

// libpng reports errors by longjmp; every png_* call of a write stays inside
// the function that set the jump buffer. The picture replaces the file only
// when whole.
bool write_png(const std::string& path, int width, int height, int colour_type,
               const uint8_t* palette_rgb8, const std::vector<png_bytep>& rows) {
    NewFile file(path);
    std::FILE* stream = file.stream();
    if (!stream) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, stream);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette_rgb8) {
        png_color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {palette_rgb8[i * 3], palette_rgb8[i * 3 + 1], palette_rgb8[i * 3 + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file.place(Durability::System) == Placed::Done;
}

}  // namespace

bool write_png_rgb(const std::string& path, int width, int height, const uint32_t* pixels) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        rgb[i * 3] = uint8_t(pixels[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(pixels[i]);
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = rgb.data() + size_t(y) * width * 3;
    return write_png(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, rows);
}

bool write_png_indexed(const std::string& path, int width, int height, const uint8_t* pixels,
                       const uint8_t* palette_rgb8) {
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = const_cast<uint8_t*>(pixels) + size_t(y) * width;
    return write_png(path, width, height, PNG_COLOR_TYPE_PALETTE, palette_rgb8, rows);
}

bool read_png(const std::string& path, PngImage& image) {
    File file = open_for_reading(path);
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    int colour_type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    } else {
        png_set_strip_alpha(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
    }
    png_read_update_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    size_t stride = png_get_rowbytes(png, info);
    image.pixels.assign(stride * image.height, 0);
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + stride * y;
    png_read_image(png, rows.data());
    image.palette.clear();
    if (image.indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        for (int i = 0; i < count; ++i) {
            image.palette.push_back(colours[i].red);
            image.palette.push_back(colours[i].green);
            image.palette.push_back(colours[i].blue);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace platform

// Build-time tool: cuts a square out of a PNG the program wrote, for the
// icon, which is a picture the program itself made of a shipped example.
//   crop_png IN.png X Y SIZE OUT.png
#include <cstdlib>
#include <iostream>

#include "platform/png_file.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: crop_png IN.png X Y SIZE OUT.png\n";
        return 2;
    }
    platform::PngImage image;
    if (!platform::read_png(argv[1], image) || !image.indexed) {
        std::cerr << argv[1] << ": not an indexed PNG\n";
        return 1;
    }
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), size = std::atoi(argv[4]);
    if (x < 0 || y < 0 || size <= 0 || x + size > image.width || y + size > image.height) {
        std::cerr << argv[1] << ": the square does not fit in the " << image.width << " x " << image.height
                  << " picture\n";
        return 1;
    }
    std::vector<uint8_t> square(size_t(size) * size);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
            square[size_t(row) * size + column] = image.pixels[size_t(y + row) * image.width + x + column];
    image.palette.resize(256 * 3);
    if (!platform::write_png_indexed(argv[5], size, size, square.data(), image.palette.data())) {
        std::cerr << argv[5] << ": cannot write\n";
        return 1;
    }
    return 0;
}

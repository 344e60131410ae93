#include "video/frame_image.h"

#include <cstring>
#include <new>

#include "platform/pc.h"
#include "platform/signals.h"

namespace video {

namespace {

// Three equal pixels from position j on; positions past the row's end
// count as different colours.
inline bool starts_triple(const uint8_t* p, int j, int count) {
    return j + 2 < count && p[j] == p[j + 1] && p[j] == p[j + 2];
}

inline void put_code(uint8_t* out, int low, int high) {
    out[0] = uint8_t(low);
    out[1] = uint8_t(high);
}

// One encoder for both the size and the bytes, so that encoded_row_size can
// never disagree with what encode_row writes; Write = false compiles to the
// bare counting loop.
template <bool Write>
int encode_pixels(const uint8_t* p, int count, uint8_t* out) {
    int n = 0;
    int i = 0;
    while (i < count) {
        uint8_t colour = p[i];
        int run = 1;
        const int limit = count - i < MaxFill ? count - i : MaxFill;
        // Backgrounds are long runs: compare eight pixels at a time first.
        const uint64_t word = 0x0101010101010101ull * colour;
        for (uint64_t next; run + 8 <= limit; run += 8) {
            std::memcpy(&next, p + i + run, 8);
            if (next != word) break;
        }
        while (run < limit && p[i + run] == colour) ++run;
        bool literal = run == 1 && i + 1 < count && (i + 2 >= count || p[i + 1] != p[i + 2]);
        if (!literal) {
            if constexpr (Write) put_code(out + n, colour, run);
            n += 2;
            i += run;
            continue;
        }
        // A literal run stops before three equal pixels, which a fill holds
        // in 2 bytes; two equal pixels inside a literal cost less than
        // breaking it.
        int length = 1;
        while (length < MaxLiteral && i + length < count && !starts_triple(p, i + length, count)) ++length;
        if constexpr (Write) {
            put_code(out + n, length, LiteralCode);
            std::memcpy(out + n + 2, p + i, size_t(length));
        }
        n += 2 + length;
        i += length;
    }
    return n;
}

template <bool Write>
int encode_delta(const uint8_t* reference, const uint8_t* screen, uint8_t* out) {
    int n = 0;
    int i = 0;
    while (i < ScreenWidth) {
        if (screen[i] == reference[i]) {
            // The whole unchanged stretch is measured first: when it reaches
            // the end of the row nothing more is written, however long it is.
            int same = 1;
            for (uint64_t a, b; i + same + 8 <= ScreenWidth; same += 8) {
                std::memcpy(&a, screen + i + same, 8);
                std::memcpy(&b, reference + i + same, 8);
                if (a != b) break;
            }
            while (i + same < ScreenWidth && screen[i + same] == reference[i + same]) ++same;
            if (i + same >= ScreenWidth) break;
            for (; same > 0; same -= MaxSkip) {
                int length = same < MaxSkip ? same : MaxSkip;
                if constexpr (Write) put_code(out + n, length, SkipCode);
                n += 2;
                i += length;
            }
            continue;
        }
        // A changed stretch ends before two unchanged pixels in a row; an
        // unchanged pixel that repeats the colour before it stays in, so
        // that it lengthens a fill instead of splitting it with a skip.
        int end = i + 1;
        int repeats = 0;
        while (end < ScreenWidth) {
            bool unchanged_pair = screen[end] == reference[end] && end + 1 < ScreenWidth &&
                                  screen[end + 1] == reference[end + 1];
            bool repeat = screen[end] == screen[end - 1];
            if (unchanged_pair && !(repeat && repeats < MaxFill)) break;
            repeats = repeat ? repeats + 1 : 0;
            ++end;
        }
        n += encode_pixels<Write>(screen + i, end - i, Write ? out + n : nullptr);
        i = end;
    }
    return n;
}

inline int read_u16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Fills in rendered frames are mostly a few pixels long (shade bands);
// two overlapping stores inside the fill cost less than a call to memset.
inline void fill_pixels(uint8_t* px, uint8_t colour, int count) {
    if (count >= 16) {
        std::memset(px, colour, size_t(count));
        return;
    }
    const uint64_t word = 0x0101010101010101ull * colour;
    if (count >= 8) {
        std::memcpy(px, &word, 8);
        std::memcpy(px + count - 8, &word, 8);
    } else if (count >= 4) {
        std::memcpy(px, &word, 4);
        std::memcpy(px + count - 4, &word, 4);
    } else {
        px[0] = colour;
        px[count - 1] = colour;
        px[count / 2] = colour;
    }
}

// Draws the codes of an image that check_image passed: the decoder only
// copies, fills and skips, straight into the screen memory.
template <bool Transparent>
void draw_checked(const ScreenImage& image) {
    uint8_t* top_left = platform::pc().graphics.data() + image.start;
    const uint8_t* d = image.data.get();
    for (int r = 0; r < image.rows; ++r) {
        const uint8_t* end = d + 2 + read_u16(d);
        d += 2;
        uint8_t* px = top_left + r * ScreenWidth;
        while (d < end) {
            int low = d[0];
            int high = d[1];
            d += 2;
            if (high == LiteralCode) {
                if constexpr (Transparent) {
                    for (int k = 0; k < low; ++k)
                        if (d[k]) px[k] = d[k];
                } else {
                    std::memcpy(px, d, size_t(low));
                }
                d += low;
                px += low;
            } else if (high == SkipCode) {
                px += low;
            } else {
                if (!Transparent || low != 0) fill_pixels(px, uint8_t(low), high);
                px += high;
            }
        }
    }
}

// The data of a screen rectangle, top_left its first pixel in a
// 320-pixel-wide screen: the size is counted exactly first, so that the
// block for the codes is made (or checked) once.
uint32_t encoded_rows_size(const uint8_t* top_left, int width, int rows) {
    uint32_t total = 0;
    for (int r = 0; r < rows; ++r) total += uint32_t(encode_pixels<false>(top_left + r * ScreenWidth, width, nullptr)) + 2;
    return total;
}

void encode_rows(const uint8_t* top_left, int width, int rows, uint8_t* out) {
    for (int r = 0; r < rows; ++r) {
        int n = encode_pixels<true>(top_left + r * ScreenWidth, width, out + 2);
        put_code(out, n & 0xFF, n >> 8);
        out += 2 + n;
    }
}

template <bool Transparent>
bool draw_with(const ScreenImage& image) {
    if (check_image(image) == ImageCheck::Damaged) return false;
    if (image.size > 0) draw_checked<Transparent>(image);
    return true;
}

}  // namespace

std::unique_ptr<uint8_t[]> allocate_bytes(uint32_t size) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
}

ImageCheck check_image(const ScreenImage& image) {
    if (image.width == 0 || image.rows == 0) return image.size == 0 ? ImageCheck::Full : ImageCheck::Damaged;
    if (image.width > ScreenWidth || image.start % ScreenWidth + image.width > ScreenWidth ||
        image.start / ScreenWidth + image.rows > ScreenHeight)
        return ImageCheck::Damaged;
    if (image.size == 0) return ImageCheck::Partial;
    if (!image.data) return ImageCheck::Damaged;
    const uint8_t* d = image.data.get();
    const uint32_t size = image.size;
    uint32_t pos = 0;
    bool partial = false;
    for (int r = 0; r < image.rows; ++r) {
        if (size - pos < 2) return ImageCheck::Damaged;
        uint32_t n = uint32_t(read_u16(d + pos));
        pos += 2;
        if (size - pos < n) return ImageCheck::Damaged;
        const uint32_t end = pos + n;
        // Branch-free per code: this check runs before every draw, and
        // mispredicted branches on the code kind cost more than the sums.
        uint32_t x = 0;
        uint32_t written = 0;
        while (pos < end) {
            if (end - pos < 2) return ImageCheck::Damaged;
            const uint32_t low = d[pos];
            const uint32_t high = d[pos + 1];
            pos += 2;
            const bool literal = high == LiteralCode;
            const bool skip = high == SkipCode;
            const uint32_t count = (literal || skip) ? low : high;
            pos += literal ? low : 0;
            written += skip ? 0 : count;
            x += count;
        }
        if (pos > end || x > image.width) return ImageCheck::Damaged;
        if (written < image.width) partial = true;
    }
    if (pos != size) return ImageCheck::Damaged;
    return partial ? ImageCheck::Partial : ImageCheck::Full;
}

std::unique_ptr<ScreenImage> capture_image(int column, int row, int width, int rows, uint8_t* failure) {
    const auto fail = [failure](uint8_t code) {
        if (failure) *failure = code;
        return nullptr;
    };
    if (column < 0 || row < 0 || width < 0 || rows < 0 || column + width > ScreenWidth ||
        row + rows > ScreenHeight)
        return fail(platform::SignalVideoFrame);
    auto image = std::make_unique<ScreenImage>();
    image->column = uint16_t(column);
    image->row = uint16_t(row);
    image->width = uint16_t(width);
    image->rows = uint16_t(rows);
    image->start = uint16_t(row * ScreenWidth + column);
    if (width == 0 || rows == 0) return image;

    const uint8_t* screen = platform::pc().graphics.data() + image->start;
    const uint32_t total = encoded_rows_size(screen, width, rows);
    if (total > MaxImageBytes) return fail(platform::SignalVideoFrame);
    image->data = allocate_bytes(total);
    if (!image->data) return fail(platform::SignalOutOfMemory);
    encode_rows(screen, width, rows, image->data.get());
    image->size = uint16_t(total);
    return image;
}

// In one pass where the block has room: a row's codes take at most two
// bytes a pixel (a fill takes two bytes for one pixel or more, a literal
// L + 2 for L >= 2 pixels, as one starts only before two different
// pixels), so a row is written at once while the block holds that much
// more. Only the rows of a frame near the limit are counted first, which
// took the compile as long as writing them.
uint32_t encode_screen(const uint8_t* pixels, uint8_t* destination) {
    constexpr uint32_t LargestRow = 2 + 2 * ScreenWidth;
    uint32_t total = 0;
    for (int r = 0; r < ScreenHeight; ++r) {
        const uint8_t* row = pixels + r * ScreenWidth;
        if (MaxImageBytes - total < LargestRow) {
            const uint32_t rest = encoded_rows_size(row, ScreenWidth, ScreenHeight - r);
            if (total + rest > MaxImageBytes) return 0;
            encode_rows(row, ScreenWidth, ScreenHeight - r, destination + total);
            return total + rest;
        }
        const int n = encode_pixels<true>(row, ScreenWidth, destination + total + 2);
        put_code(destination + total, n & 0xFF, n >> 8);
        total += 2 + uint32_t(n);
    }
    return total;
}

void restore_image(std::unique_ptr<ScreenImage> image) {
    if (image) draw_image(*image);
}

bool draw_image(const ScreenImage& image) { return draw_with<false>(image); }

bool overlay_image(const ScreenImage& image) { return draw_with<true>(image); }

int encode_row(const uint8_t* pixels, int count, uint8_t* destination) {
    return encode_pixels<true>(pixels, count, destination);
}

int encoded_row_size(const uint8_t* pixels, int count) { return encode_pixels<false>(pixels, count, nullptr); }

int encode_delta_row(const uint8_t* reference, const uint8_t* screen, uint8_t* destination) {
    return encode_delta<true>(reference, screen, destination);
}

int encoded_delta_row_size(const uint8_t* reference, const uint8_t* screen) {
    return encode_delta<false>(reference, screen, nullptr);
}

}  // namespace video

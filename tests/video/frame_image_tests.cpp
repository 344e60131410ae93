#include "video/frame_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "tests/video/video_test_support.h"

namespace {

using video_test::screen;
using Codes = std::vector<uint8_t>;

// Pixels described as runs of (colour, count).
std::vector<uint8_t> runs(std::initializer_list<std::pair<int, int>> parts) {
    std::vector<uint8_t> pixels;
    for (auto [colour, count] : parts) pixels.insert(pixels.end(), size_t(count), uint8_t(colour));
    return pixels;
}

std::vector<uint8_t> counting(int count, int first = 1) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < count; ++i) pixels.push_back(uint8_t(first + i));
    return pixels;
}

Codes encoded(const std::vector<uint8_t>& pixels) {
    Codes out(pixels.size() * 2 + 4);
    int n = video::encode_row(pixels.data(), int(pixels.size()), out.data());
    out.resize(size_t(n));
    return out;
}

// Codes built by hand: fill(c, n), literal(bytes...), skip(n).
Codes fill(int colour, int count) { return {uint8_t(colour), uint8_t(count)}; }
Codes skip(int count) { return {uint8_t(count), 255}; }
Codes literal(const std::vector<uint8_t>& colours) {
    Codes c = {uint8_t(colours.size()), 0};
    c.insert(c.end(), colours.begin(), colours.end());
    return c;
}
Codes join(std::initializer_list<Codes> parts) {
    Codes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct RowCase {
    const char* name;
    std::vector<uint8_t> pixels;
    Codes expected;
};

TEST(frame_image, encode_row_cases) {
    std::vector<uint8_t> ramp = counting(320);
    const RowCase cases[] = {
        {"one colour over 320 pixels: fills of 254 and 66", runs({{9, 320}}), join({fill(9, 254), fill(9, 66)})},
        {"exactly 254", runs({{3, 254}}), fill(3, 254)},
        {"255 equal pixels leave a fill of 1", runs({{3, 255}}), join({fill(3, 254), fill(3, 1)})},
        {"no equal neighbours: literals of 255 and 65", ramp,
         join({literal(std::vector<uint8_t>(ramp.begin(), ramp.begin() + 255)),
               literal(std::vector<uint8_t>(ramp.begin() + 255, ramp.end()))})},
        {"a lone pixel before a run is a fill of 1", runs({{5, 1}, {7, 40}}), join({fill(5, 1), fill(7, 40)})},
        {"a literal stops before three equal pixels", runs({{1, 1}, {2, 1}, {3, 3}}),
         join({literal({1, 2}), fill(3, 3)})},
        {"two equal pixels stay inside a literal", runs({{1, 1}, {2, 1}, {3, 2}, {4, 1}, {5, 1}}),
         literal({1, 2, 3, 3, 4, 5})},
        {"a pair at the end of a literal", runs({{1, 1}, {2, 1}, {3, 2}}), literal({1, 2, 3, 3})},
        {"one pixel", runs({{8, 1}}), fill(8, 1)},
        {"two different pixels", runs({{8, 1}, {9, 1}}), literal({8, 9})},
        {"a pair", runs({{8, 2}}), fill(8, 2)},
        {"empty row", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.pixels), c.expected);
        EXPECT_EQ(video::encoded_row_size(c.pixels.data(), int(c.pixels.size())), int(c.expected.size()));
    }
    EXPECT_EQ(encoded(ramp).size(), 324u);
}

TEST(frame_image, encoded_row_size_agrees_with_encode_row_on_random_rows) {
    std::mt19937 rng(7);
    std::vector<uint8_t> pixels(320);
    for (int trial = 0; trial < 2000; ++trial) {
        int colours = 1 + int(rng() % 4);  // few colours: runs of every length
        int count = 1 + int(rng() % 320);
        for (int i = 0; i < count; ++i) pixels[size_t(i)] = uint8_t(rng() % unsigned(colours));
        if (trial % 3 == 0)
            for (int i = 0; i < count; ++i)
                if (rng() % 8) pixels[size_t(i)] = pixels[size_t(i > 0 ? i - 1 : 0)];
        Codes out(700);
        int n = video::encode_row(pixels.data(), count, out.data());
        ASSERT_EQ(video::encoded_row_size(pixels.data(), count), n) << "trial " << trial;
        ASSERT_LE(n, 2 * count) << "trial " << trial;
    }
}

// The screen row as the delta encoder sees it.
Codes delta(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& row) {
    Codes out(700);
    int n = video::encode_delta_row(reference.data(), row.data(), out.data());
    EXPECT_EQ(video::encoded_delta_row_size(reference.data(), row.data()), n);
    out.resize(size_t(n));
    return out;
}

TEST(frame_image, encode_delta_row_cases) {
    std::vector<uint8_t> reference = counting(320);
    auto changed = [&](std::initializer_list<std::pair<int, int>> changes) {
        std::vector<uint8_t> row = reference;
        for (auto [x, colour] : changes) row[size_t(x)] = uint8_t(colour);
        return row;
    };
    std::vector<uint8_t> zeros(320, 0);
    std::vector<uint8_t> with_run = zeros;
    for (int x = 10; x < 20; ++x) with_run[size_t(x)] = 5;
    std::vector<uint8_t> reference_inside_run = zeros;
    reference_inside_run[15] = reference_inside_run[16] = 5;

    EXPECT_EQ(delta(reference, reference), Codes{}) << "an unchanged row has no codes";
    EXPECT_EQ(delta(reference, changed({{319, 0}})), join({skip(255), skip(64), fill(0, 1)}));
    EXPECT_EQ(delta(reference, changed({{0, 0}})), fill(0, 1)) << "no skip after the last change";
    EXPECT_EQ(delta(reference, changed({{0, 0}, {300, 0}})), join({fill(0, 1), skip(255), skip(44), fill(0, 1)}));
    EXPECT_EQ(delta(reference, changed({{40, 0}, {41, 0}, {43, 0}})), join({skip(40), fill(0, 2), literal({43, 0})}))
        << "a single unchanged pixel stays in the stretch";
    EXPECT_EQ(delta(reference_inside_run, with_run), join({skip(10), fill(5, 10)}))
        << "unchanged pixels that repeat the colour lengthen the fill";
    EXPECT_EQ(delta(zeros, std::vector<uint8_t>(320, 1)), join({fill(1, 254), fill(1, 66)}));
}

// Draws the encoded rows of image into a copy of the screen and compares.
class frame_image_drawing : public video_test::VideoTest {};

TEST_F(frame_image_drawing, full_frames_round_trip_over_random_screens) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        video_test::paint_rendered_screen(screen(), seed);
        std::vector<uint8_t> expected(screen(), screen() + 64000);
        auto image = video::capture_image(0, 0, 320, 200);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(video::check_image(*image), video::ImageCheck::Full);
        std::memset(screen(), 0x77, 64000);
        ASSERT_TRUE(video::draw_image(*image));
        ASSERT_EQ(std::memcmp(screen(), expected.data(), 64000), 0);
    }
}

TEST_F(frame_image_drawing, a_rectangle_round_trips_and_leaves_the_rest) {
    video_test::paint_rendered_screen(screen(), 3);
    std::vector<uint8_t> painted(screen(), screen() + 64000);
    auto image = video::capture_image(17, 33, 101, 58);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->start, 33 * 320 + 17);
    std::memset(screen(), 0, 64000);
    video::restore_image(std::move(image));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            bool inside = x >= 17 && x < 118 && y >= 33 && y < 91;
            ASSERT_EQ(screen()[y * 320 + x], inside ? painted[size_t(y * 320 + x)] : 0) << x << "," << y;
        }
}

TEST_F(frame_image_drawing, black_screen_takes_1200_bytes) {
    auto image = video::capture_image(0, 0, 320, 200);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size, 1200);
}

TEST_F(frame_image_drawing, empty_and_impossible_rectangles) {
    auto empty = video::capture_image(5, 5, 0, 10);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0);
    EXPECT_TRUE(video::draw_image(*empty));
    const std::array<std::array<int, 4>, 3> outside = {{{300, 0, 21, 1}, {0, 190, 1, 11}, {-1, 0, 5, 5}}};
    for (auto [c, r, w, h] : outside) {
        uint8_t failure = 0;
        EXPECT_EQ(video::capture_image(c, r, w, h, &failure), nullptr);
        EXPECT_EQ(failure, platform::SignalVideoFrame);
    }
}

TEST_F(frame_image_drawing, a_screen_too_large_to_encode_is_refused) {
    // A lone pixel before each pair: 4 bytes for every 3 pixels, above the
    // 65500 bytes an image may take.
    for (int i = 0; i < 64000; ++i) screen()[i] = uint8_t((i % 3 == 0) ? 1 : 2 + (i / 3) % 2);
    uint8_t failure = 0;
    EXPECT_EQ(video::capture_image(0, 0, 320, 200, &failure), nullptr);
    EXPECT_EQ(failure, platform::SignalVideoFrame);
}

// A whole screen encoded in one pass is capture_image's two, byte for byte,
// and refused where it is: over rendered screens and over screens whose
// codes come to just below, at and beyond the limit (the rows of the
// densest pattern, four bytes for three pixels, above black ones).
TEST_F(frame_image_drawing, one_pass_screen_encoding_is_the_counted_one) {
    std::vector<uint8_t> codes(video::MaxImageBytes);
    const auto expect_same = [&] {
        uint8_t failure = 0;
        const auto image = video::capture_image(0, 0, 320, 200, &failure);
        const uint32_t size = video::encode_screen(screen(), codes.data());
        if (!image) {
            EXPECT_EQ(size, 0u);
            return;
        }
        ASSERT_EQ(size, image->size);
        EXPECT_EQ(std::memcmp(codes.data(), image->data.get(), size), 0);
    };
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        video_test::paint_rendered_screen(screen(), seed);
        expect_same();
    }
    int refused = 0;
    for (int dense_rows = 158; dense_rows <= 178; ++dense_rows) {
        SCOPED_TRACE(dense_rows);
        for (int i = 0; i < 64000; ++i)
            screen()[i] = i < dense_rows * 320 ? uint8_t((i % 3 == 0) ? 1 : 2 + (i / 3) % 2) : 0;
        refused += video::encode_screen(screen(), codes.data()) == 0;
        expect_same();
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 21);
}

TEST_F(frame_image_drawing, delta_rows_round_trip_over_random_screens) {
    std::mt19937 rng(11);
    std::vector<uint8_t> reference(64000), target(64000);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        video_test::paint_rendered_screen(reference.data(), seed);
        target = reference;
        // Changes of every kind: a moved shape, scattered pixels, whole rows.
        video_test::paint_rendered_screen(screen(), seed + 100);
        int x0 = int(rng() % 200), y0 = int(rng() % 100);
        for (int y = y0; y < y0 + 80; ++y)
            for (int x = x0; x < x0 + 100; ++x) target[size_t(y * 320 + x)] = screen()[y * 320 + x];
        for (int k = 0; k < 300; ++k) target[rng() % 64000] = uint8_t(rng() % 3);
        std::fill(target.begin() + 320 * 150, target.begin() + 320 * 152, uint8_t(seed));

        std::vector<uint8_t> codes;
        for (int r = 0; r < 200; ++r) {
            uint8_t row[700];
            int n = video::encode_delta_row(&reference[size_t(r * 320)], &target[size_t(r * 320)], row);
            codes.push_back(uint8_t(n));
            codes.push_back(uint8_t(n >> 8));
            codes.insert(codes.end(), row, row + n);
        }
        ASSERT_LE(codes.size(), video::MaxImageBytes);
        video::ScreenImage image;
        image.width = 320;
        image.rows = 200;
        image.size = uint16_t(codes.size());
        image.data = video::allocate_bytes(image.size);
        std::memcpy(image.data.get(), codes.data(), codes.size());
        EXPECT_EQ(video::check_image(image), video::ImageCheck::Partial);
        std::memcpy(screen(), reference.data(), 64000);
        ASSERT_TRUE(video::draw_image(image));
        ASSERT_EQ(std::memcmp(screen(), target.data(), 64000), 0);
    }
}

// An image of one 320-pixel-wide row band from hand-made codes.
video::ScreenImage image_of(int rows, const Codes& bytes, int width = 320, int start = 0) {
    video::ScreenImage image;
    image.width = uint16_t(width);
    image.rows = uint16_t(rows);
    image.start = uint16_t(start);
    image.size = uint16_t(bytes.size());
    image.data = video::allocate_bytes(image.size);
    if (!bytes.empty()) std::memcpy(image.data.get(), bytes.data(), bytes.size());
    return image;
}

Codes row_of(const Codes& codes) {
    Codes row = {uint8_t(codes.size()), uint8_t(codes.size() >> 8)};
    row.insert(row.end(), codes.begin(), codes.end());
    return row;
}

TEST_F(frame_image_drawing, overlay_leaves_colour_0_transparent) {
    std::memset(screen(), 9, 64000);
    auto image = image_of(1, row_of(join({literal({0, 4, 0, 5}), fill(0, 10), fill(6, 3), skip(2), literal({7})})));
    ASSERT_TRUE(video::overlay_image(image));
    const uint8_t expected[] = {9, 4, 9, 5, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 6, 6, 6, 9, 9, 7, 9};
    for (size_t x = 0; x < sizeof expected; ++x) EXPECT_EQ(screen()[x], expected[x]) << x;

    std::memset(screen(), 9, 64000);
    ASSERT_TRUE(video::draw_image(image));
    const uint8_t drawn[] = {0, 4, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 9, 9, 7, 9};
    for (size_t x = 0; x < sizeof drawn; ++x) EXPECT_EQ(screen()[x], drawn[x]) << x;
}

TEST_F(frame_image_drawing, damaged_images_draw_nothing_and_raise_the_video_frame_error) {
    struct Case {
        const char* name;
        video::ScreenImage image;
    };
    Case cases[] = {
        {"fill past the row", image_of(1, row_of(join({fill(1, 200), fill(2, 121)})))},
        {"skip past the row", image_of(1, row_of(join({skip(255), skip(66)})))},
        {"literal past its row's codes", image_of(1, join({{3, 0}, literal({1, 2, 3})}))},
        {"odd byte at the end of a row", image_of(1, join({{3, 0}, fill(1, 2), {7}}))},
        {"row count past the data", image_of(2, row_of(fill(1, 5)))},
        {"rows past the data", image_of(1, {200, 0, 1, 2})},
        {"bytes after the last row", image_of(1, join({row_of(fill(1, 5)), {0, 0}}))},
        {"rectangle below the screen", image_of(2, join({row_of(fill(1, 5)), row_of(fill(1, 5))}), 320, 199 * 320)},
        {"rectangle past the right edge", image_of(1, row_of(fill(1, 5)), 20, 310)},
        {"narrow rectangle, fill past its width", image_of(1, row_of(fill(1, 21)), 20, 0)},
    };
    std::memset(screen(), 9, 64000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(video::check_image(c.image), video::ImageCheck::Damaged);
        EXPECT_FALSE(video::draw_image(c.image));
        EXPECT_FALSE(video::overlay_image(c.image));
    }
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(screen()[i], 9) << i;
}

TEST_F(frame_image_drawing, frame_kinds) {
    EXPECT_EQ(video::check_image(image_of(1, row_of(join({fill(1, 254), fill(1, 66)})))), video::ImageCheck::Full);
    EXPECT_EQ(video::check_image(image_of(1, row_of(join({skip(254), fill(1, 66)})))), video::ImageCheck::Partial);
    EXPECT_EQ(video::check_image(image_of(1, row_of(fill(1, 5)))), video::ImageCheck::Partial)
        << "a row that ends early leaves the rest";
    EXPECT_EQ(video::check_image(image_of(1, {0, 0})), video::ImageCheck::Partial);
}

}  // namespace

#include "video/export.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/pc.h"
#include "platform/png_file.h"
#include "tests/video/video_test_support.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;
using video_test::screen;

TEST(export_colours, gif_delays_add_up_to_the_running_time) {
    int sum = 0;
    for (int i = 0; i < 30; ++i) sum += video::gif_delay_cs(i, 30);
    EXPECT_EQ(sum, 100);
    EXPECT_EQ(video::gif_delay_cs(0, 30), 3);
    EXPECT_EQ(video::gif_delay_cs(0, 25), 4);
    EXPECT_EQ(video::gif_delay_cs(5, 100), 1);
    EXPECT_EQ(video::gif_delay_cs(0, 0), video::FastestGifDelayCs);
}

TEST(export_geometry, rows_at_four_three_are_whole_and_even) {
    for (int scale = 1; scale <= 8; ++scale) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(video::export_width(scale), 320 * scale);
        EXPECT_EQ(video::export_height(scale, video::Aspect::Square), 200 * scale);
        ASSERT_EQ(video::export_height(scale, video::Aspect::FourThree), 240 * scale);
        for (video::Aspect aspect : {video::Aspect::Square, video::Aspect::FourThree}) {
            // Every frame row shows, in order, as 1.2 x scale rows rounded
            // down or up (exactly scale rows at 1:1).
            std::vector<int> copies(200, 0);
            int previous = 0;
            for (int row = 0; row < video::export_height(scale, aspect); ++row) {
                const int source = video::export_source_row(row, scale, aspect);
                ASSERT_GE(source, previous);
                ASSERT_LT(source, 200);
                previous = source;
                ++copies[size_t(source)];
            }
            const int least = aspect == video::Aspect::Square ? scale : scale * 6 / 5;
            const int most = aspect == video::Aspect::Square ? scale : (scale * 6 + 4) / 5;
            for (int y = 0; y < 200; ++y) {
                ASSERT_GE(copies[size_t(y)], least) << y;
                ASSERT_LE(copies[size_t(y)], most) << y;
            }
        }
    }
    // At scale 5 each row becomes exactly six; at scale 1 every fifth is doubled.
    for (int row = 0; row < 1200; ++row)
        ASSERT_EQ(video::export_source_row(row, 5, video::Aspect::FourThree), row / 6);
    int doubled = 0;
    for (int row = 1; row < 240; ++row)
        doubled += video::export_source_row(row, 1, video::Aspect::FourThree) ==
                   video::export_source_row(row - 1, 1, video::Aspect::FourThree);
    EXPECT_EQ(doubled, 40);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

class video_export : public video_test::VideoTest {
protected:
    // Three frames: a full frame, a delta that moves a block, and a delta
    // that changes nothing; screens_ holds what a player shows.
    void SetUp() override {
        VideoTest::SetUp();
        std::vector<uint8_t> reference;
        for (int i = 0; i < 3; ++i) {
            if (i == 0) video_test::paint_rendered_screen(screen(), 4);
            if (i == 1)
                for (int y = 50; y < 90; ++y) std::memset(screen() + y * 320 + 100, 0xF1, 60);
            screens_.emplace_back(screen(), screen() + 64000);
            if (i == 0)
                ASSERT_GT(video::append_frame("SYN.VDO", palette_), 0u);
            else
                ASSERT_GT(video::append_delta_frame(reference.data(), "SYN.VDO"), 0u);
            reference = screens_.back();
        }
        std::memset(screen(), 0, 64000);
    }

    // The expected 8-bit palette.
    uint8_t wide(int i) const { return platform::rgb6_to_8(palette_.rgb[size_t(i)]); }

    std::vector<std::vector<uint8_t>> screens_;
};

TEST_F(video_export, gif_holds_every_frame_as_the_player_shows_it) {
    const struct {
        int scale;
        video::Aspect aspect;
    } shapes[] = {{1, video::Aspect::Square}, {2, video::Aspect::Square}, {1, video::Aspect::FourThree},
                  {5, video::Aspect::FourThree}};
    for (const auto& [scale, aspect] : shapes) {
        SCOPED_TRACE(scale);
        SCOPED_TRACE(aspect == video::Aspect::Square ? "1:1" : "4:3");
        const int height = video::export_height(scale, aspect);
        video::ExportOptions options;
        options.scale = scale;
        options.aspect = aspect;
        options.frames_per_second = 25;
        int progress_calls = 0;
        options.progress = [&](int done, int total) {
            ++progress_calls;
            EXPECT_EQ(total, 3);
            EXPECT_EQ(done, progress_calls);
        };
        auto result = video::export_gif("SYN.VDO", "out.gif", options);
        ASSERT_EQ(result.status, video::ExportStatus::Ok) << result.message;
        EXPECT_EQ(result.frames_written, 3);
        EXPECT_EQ(progress_calls, 3);

        int error = 0;
        std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName("out.gif", &error));
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif.get()), GIF_OK);
        ASSERT_EQ(gif->ImageCount, 3);
        EXPECT_EQ(gif->SWidth, 320 * scale);
        EXPECT_EQ(gif->SHeight, height);
        ASSERT_NE(gif->SColorMap, nullptr);
        ASSERT_EQ(gif->SColorMap->ColorCount, 256);
        for (int i = 0; i < 256; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            ASSERT_EQ(c.Red, wide(i * 3));
            ASSERT_EQ(c.Green, wide(i * 3 + 1));
            ASSERT_EQ(c.Blue, wide(i * 3 + 2));
        }
        // The loop extension comes before the first image.
        bool loops = false;
        const SavedImage& first = gif->SavedImages[0];
        for (int b = 0; b + 1 < first.ExtensionBlockCount; ++b) {
            const ExtensionBlock& e = first.ExtensionBlocks[b];
            if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
                std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& data = first.ExtensionBlocks[b + 1];
                loops = data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
            }
        }
        EXPECT_TRUE(loops);

        // Compose the frames as a viewer does and compare with the screens.
        const int width = 320 * scale;
        std::vector<uint8_t> canvas(size_t(width) * size_t(height), 0);
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(f);
            GraphicsControlBlock gcb;
            ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), f, &gcb), GIF_OK);
            EXPECT_EQ(gcb.DelayTime, 4);
            EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
            EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
            const SavedImage& image = gif->SavedImages[f];
            const GifImageDesc& d = image.ImageDesc;
            for (int y = 0; y < d.Height; ++y)
                std::memcpy(&canvas[size_t((d.Top + y) * width + d.Left)], image.RasterBits + y * d.Width,
                            size_t(d.Width));
            for (int y = 0; y < height; ++y) {
                const int source = video::export_source_row(y, scale, aspect);
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(canvas[size_t(y * width + x)], screens_[size_t(f)][size_t(source * 320 + x / scale)])
                        << x << "," << y;
            }
        }
        EXPECT_LT(gif->SavedImages[1].ImageDesc.Width, width) << "a delta writes only what changed";
    }
}

TEST_F(video_export, png_of_one_frame_is_indexed_with_the_video_palette) {
    video::ExportOptions options;
    options.frame = 1;
    auto result = video::export_png_frame("SYN.VDO", "frame1.png", options);
    ASSERT_EQ(result.status, video::ExportStatus::Ok) << result.message;
    platform::PngImage png;
    ASSERT_TRUE(platform::read_png("frame1.png", png));
    EXPECT_TRUE(png.indexed);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    EXPECT_EQ(png.pixels, screens_[1]) << "the delta drawn over the full frame";
    ASSERT_EQ(png.palette.size(), 768u);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(png.palette[size_t(i)], wide(i)) << i;

    options.scale = 3;
    options.frame = 0;
    ASSERT_EQ(video::export_png_frame("SYN.VDO", "big.png", options).status, video::ExportStatus::Ok);
    ASSERT_TRUE(platform::read_png("big.png", png));
    ASSERT_EQ(png.width, 960);
    ASSERT_EQ(png.height, 600);
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 960; x += 5)
            ASSERT_EQ(png.pixels[size_t(y * 960 + x)], screens_[0][size_t(y / 3 * 320 + x / 3)]);

    options.frame = 3;
    EXPECT_EQ(video::export_png_frame("SYN.VDO", "none.png", options).status, video::ExportStatus::NoSuchFrame);
    EXPECT_FALSE(fs::exists("none.png"));
}

TEST_F(video_export, png_directory_holds_a_picture_per_frame) {
    fs::create_directory("frames");
    auto result = video::export_png_frames("SYN.VDO", "frames", "SYN", {});
    ASSERT_EQ(result.status, video::ExportStatus::Ok) << result.message;
    for (int f = 0; f < 3; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/SYN_%04d.png", f);
        platform::PngImage png;
        ASSERT_TRUE(platform::read_png(name, png)) << name;
        EXPECT_EQ(png.pixels, screens_[size_t(f)]) << name;
    }
    EXPECT_FALSE(fs::exists("frames/SYN_0003.png"));
}

TEST_F(video_export, damaged_and_missing_videos_write_nothing) {
    std::string damaged = std::string(VOLIBEX_TEST_DATA) + "/video/count_past_data.VDO";  // at frame 0
    EXPECT_EQ(video::export_gif(damaged, "bad.gif", {}).status, video::ExportStatus::Damaged);
    EXPECT_EQ(video::export_png_frame(damaged, "bad.png", {}).status, video::ExportStatus::Damaged);
    EXPECT_EQ(video::export_gif("NONE.VDO", "none.gif", {}).status, video::ExportStatus::Unreadable);
    std::string version = std::string(VOLIBEX_TEST_DATA) + "/video/wrong_version.VDO";
    EXPECT_EQ(video::export_gif(version, "bad.gif", {}).status, video::ExportStatus::Damaged);
    EXPECT_FALSE(fs::exists("bad.gif"));
    EXPECT_FALSE(fs::exists("bad.png"));
    EXPECT_FALSE(fs::exists("none.gif"));

    EXPECT_EQ(video::export_gif("SYN.VDO", "nodir/out.gif", {}).status, video::ExportStatus::WriteFailed);
}

// Smooth scaling of a frame of four flat quadrants meeting at (160, 100):
// far from the edges every pixel keeps its quadrant's palette colour
// exactly, at the edges the colours blend, and nothing leaves the range of
// the four colours.
TEST_F(video_export, smooth_filter_only_blends_at_edges) {
    constexpr uint8_t Quadrants[4] = {17, 34, 51, 68};  // top left, top right, bottom left, bottom right
    std::vector<uint8_t> quad(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) quad[size_t(y * 320 + x)] = Quadrants[(y >= 100) * 2 + (x >= 160)];
    std::memcpy(screen(), quad.data(), quad.size());
    ASSERT_GT(video::append_frame("QUAD.VDO", palette_), 0u);

    const struct {
        int scale;
        video::Aspect aspect;
    } shapes[] = {{1, video::Aspect::FourThree}, {2, video::Aspect::Square}, {3, video::Aspect::FourThree}};
    for (const auto& [scale, aspect] : shapes) {
        SCOPED_TRACE(std::to_string(scale) + (aspect == video::Aspect::Square ? " 1:1" : " 4:3"));
        video::ExportOptions options;
        options.scale = scale;
        options.aspect = aspect;
        options.filter = video::Filter::Smooth;
        ASSERT_EQ(video::export_png_frame("QUAD.VDO", "soft.png", options).status, video::ExportStatus::Ok);
        platform::PngImage png;
        ASSERT_TRUE(platform::read_png("soft.png", png));
        EXPECT_FALSE(png.indexed);
        const int width = video::export_width(scale), height = video::export_height(scale, aspect);
        ASSERT_EQ(png.width, width);
        ASSERT_EQ(png.height, height);
        // Pixels off their quadrant's colour on a row across the upright
        // edge and on a column across the level one.
        int blended_on_row = 0, blended_on_column = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* rgb = &png.pixels[size_t(y * width + x) * 3];
                // The frame position of the pixel's centre, in frame pixels.
                const double fx = (x + 0.5) * 320 / width, fy = (y + 0.5) * 200 / height;
                const bool far = std::abs(fx - 160) > 1 && std::abs(fy - 100) > 1;
                bool exact = true;
                for (int c = 0; c < 3; ++c) {
                    int least = 255, most = 0;
                    for (uint8_t q : Quadrants) {
                        least = std::min<int>(least, wide(q * 3 + c));
                        most = std::max<int>(most, wide(q * 3 + c));
                    }
                    ASSERT_GE(rgb[c], least) << x << "," << y;
                    ASSERT_LE(rgb[c], most) << x << "," << y;
                    const uint8_t own = wide(Quadrants[(fy >= 100) * 2 + (fx >= 160)] * 3 + c);
                    if (far) {
                        ASSERT_EQ(rgb[c], own) << x << "," << y << " channel " << c;
                    }
                    exact = exact && rgb[c] == own;
                }
                blended_on_row += !exact && y == height / 4;
                blended_on_column += !exact && x == width / 4;
            }
        // Columns at scale 1 are the frame's own: nothing to blend across.
        EXPECT_EQ(blended_on_row > 0, scale > 1);
        EXPECT_GT(blended_on_column, 0);
    }

    // Not enlarged, there is nothing to blend: the indexed frame itself.
    video::ExportOptions same;
    same.filter = video::Filter::Smooth;
    ASSERT_EQ(video::export_png_frame("QUAD.VDO", "same.png", same).status, video::ExportStatus::Ok);
    platform::PngImage png;
    ASSERT_TRUE(platform::read_png("same.png", png));
    EXPECT_TRUE(png.indexed);
    EXPECT_EQ(png.pixels, quad);
}

}  // namespace

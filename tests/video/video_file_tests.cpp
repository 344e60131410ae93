/*
 * Tests how video files are appended to, scanned, loaded and cut back. Such a file holds a 16-byte
 * header, a 768-byte palette and then frames, each a 16-byte frame header followed by row data.
 * Tests mostly paint the headless PC's screen, append it, and then compare the file's bytes or the
 * screen drawn from the loaded frame. A full frame stands alone, while a delta records changes
 * against a reference screen and must be drawn over that screen. Appends return the size of the
 * row data without the frame header, and 0 on failure. Failure codes collect in failure_, which
 * taken() reads and clears, so a check speaks only for the calls since the last one.
 */
#include "video/video_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "tests/support/file_size_limit.h"
#include "tests/video/video_test_support.h"

namespace {

namespace fs = std::filesystem;
using video_test::read_bytes;
using video_test::screen;

class video_file : public video_test::VideoTest {
protected:
    // Appends the painted screens as one full frame and then delta frames,
    // and returns the screens in order.
    std::vector<std::vector<uint8_t>> write_clip(const std::string& name, int frames) {
        // The picture always uses seed 1, so two clips written by this helper start with the same
        // bytes as far as the shorter one goes. The torn-frame and cut-back tests compare files on
        // that basis. Keep frames at 20 or below: frame 19 paints rows 190 to 197, while frame 20
        // would start at row 200, past the end of the screen.
        std::vector<std::vector<uint8_t>> screens;
        std::vector<uint8_t> reference;
        for (int i = 0; i < frames; ++i) {
            video_test::paint_rendered_screen(screen(), 1);
            // Each frame moves a bar down the screen over the same picture.
            for (int y = i * 10; y < i * 10 + 8; ++y) std::memset(screen() + y * 320, 200 + i, 320);
            screens.emplace_back(screen(), screen() + 64000);
            // The first append has to be a full one, because it creates the file and a delta is
            // refused when there is none. Later frames are encoded against the copy of the screen
            // before them.
            uint32_t size = i == 0 ? video::append_frame(name, palette_) : video::append_delta_frame(reference.data(), name);
            EXPECT_GT(size, 0u) << "frame " << i;
            reference = screens.back();
        }
        return screens;
    }

    // The fixture makes a scratch directory current, so bare names in the tests land there; the
    // prepared files need a path that does not depend on the current directory.
    static std::string data_file(const char* name) { return std::string(VOLIBEX_TEST_DATA) + "/video/" + name; }
};

TEST_F(video_file, first_append_writes_header_palette_and_frame) {
    EXPECT_EQ(video::append_frame("CLIP.VDO", palette_), 1200u);
    auto bytes = read_bytes("CLIP.VDO");
    // 784 is the 16-byte file header plus 768 palette bytes, and 1216 is a 16-byte frame header
    // plus 1200 bytes of rows.
    ASSERT_EQ(bytes.size(), 784u + 1216u);
    EXPECT_EQ(bytes[0], 2);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(bytes[size_t(i)], 0) << i;
    EXPECT_EQ(std::memcmp(bytes.data() + 16, palette_.rgb.data(), 768), 0);
    // Little-endian fields: 64, 1 is a width of 320 (64 + 256), then a height of 200, and at
    // offset 12 the data size, 0x04B0 = 1200.
    const uint8_t frame_header[16] = {0, 0, 0, 0, 64, 1, 200, 0, 0, 0, 0, 0, 0xB0, 0x04, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 784, frame_header, 16), 0);
    // One blank row: a 16-bit length of 4, then two pairs whose counts 254 and 66 add up to the
    // 320 pixels. That makes 6 bytes a row, and 200 rows give the 1200 bytes returned above.
    const uint8_t first_row[6] = {4, 0, 0, 254, 0, 66};
    EXPECT_EQ(std::memcmp(bytes.data() + 800, first_row, 6), 0);

    video_test::paint_rendered_screen(screen(), 5);
    uint32_t second = video::append_frame("clip.vdo", palette_, nullptr, &failure_);  // the same file, other spelling
    // The second append adds only a frame header and its data; the file header and palette are not
    // written again.
    EXPECT_EQ(read_bytes("CLIP.VDO").size(), 784u + 1216u + 16u + second);
    EXPECT_FALSE(fs::exists("clip.vdo"));
    uint32_t total = 0;
    EXPECT_EQ(video::scan_video_file("CLIP.VDO", total), 2);
    // The total sums the data sizes alone, leaving out the 16-byte frame headers.
    EXPECT_EQ(total, 1200u + second);
    EXPECT_EQ(taken(failure_), 0);
}

TEST_F(video_file, full_and_delta_frames_load_back_drawn_in_order) {
    auto screens = write_clip("MOVE.VDO", 5);
    // Clearing the screen makes sure that what is compared comes from the file and not from the
    // last painted frame. From here on the screen is left alone, since each delta only completes
    // the picture drawn before it.
    std::memset(screen(), 0, 64000);
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        auto image = video::load_frame("move.VDO", n);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(video::check_image(*image), n == 0 ? video::ImageCheck::Full : video::ImageCheck::Partial);
        ASSERT_TRUE(video::draw_image(*image));
        ASSERT_EQ(std::memcmp(screen(), screens[size_t(n)].data(), 64000), 0);
    }
    EXPECT_EQ(video::load_frame("MOVE.VDO", 5, &failure_), nullptr) << "frame number equal to the frame count";
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_EQ(video::load_frame("MOVE.VDO", -1, &failure_), nullptr);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_EQ(video::load_frame("NONE.VDO", 0, &failure_), nullptr);
    EXPECT_EQ(taken(failure_), platform::SignalFileNotFound);
}

TEST_F(video_file, a_delta_of_an_unchanged_screen_is_200_empty_rows) {
    video::append_frame("SAME.VDO", palette_);
    std::vector<uint8_t> reference(screen(), screen() + 64000);
    // A row without changes still costs its 2-byte length, so 200 rows give 400 bytes.
    EXPECT_EQ(video::append_delta_frame(reference.data(), "SAME.VDO"), 400u);
    EXPECT_EQ(video::append_delta_frame(reference.data(), "OTHER.VDO", nullptr, &failure_), 0u)
        << "a delta needs an existing file";
    EXPECT_EQ(taken(failure_), platform::SignalFileNotFound);
    EXPECT_FALSE(fs::exists("OTHER.VDO"));
}

TEST_F(video_file, an_oversized_delta_frame_appends_nothing) {
    video::append_frame("BIG.VDO", palette_);
    auto before = read_bytes("BIG.VDO");
    std::vector<uint8_t> reference(64000, 0);
    // The pixels run 1, 2, 2, 1, 3, 3 and repeat, so no value occurs more than twice in a row and
    // none equals the reference's 0. Neither runs nor unchanged stretches can shrink the data, and
    // the delta and the full frame both come out too large.
    for (int i = 0; i < 64000; ++i) screen()[i] = uint8_t((i % 3 == 0) ? 1 : 2 + (i / 3) % 2);
    EXPECT_EQ(video::append_delta_frame(reference.data(), "BIG.VDO", nullptr, &failure_), 0u);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_EQ(video::append_frame("BIG.VDO", palette_, nullptr, &failure_), 0u);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_EQ(read_bytes("BIG.VDO"), before);
}

TEST_F(video_file, palette_and_scan_of_missing_and_foreign_files) {
    config::ColorChart chart;
    // A known fill, so that a failed read that touched the chart would show.
    chart.rgb.fill(1);
    EXPECT_FALSE(video::read_video_palette("NONE.VDO", chart, &failure_));
    EXPECT_EQ(taken(failure_), platform::SignalFileNotFound);
    EXPECT_FALSE(video::read_video_palette(data_file("wrong_version.VDO"), chart, &failure_));
    // A missing file sets a failure code, but a file of the wrong version only returns false, so a
    // caller has to look at both.
    EXPECT_EQ(taken(failure_), 0) << "the caller reports the version";
    EXPECT_FALSE(video::read_video_palette(data_file("short_header.VDO"), chart));
    EXPECT_EQ(chart.rgb[5], 1) << "the chart stays as it was";

    video::append_frame("CLIP.VDO", palette_);
    ASSERT_TRUE(video::read_video_palette("CLIP.VDO", chart));
    EXPECT_EQ(chart.rgb, palette_.rgb);

    // A nonzero start shows that the scan resets the total even when the file is missing. The
    // return value tells the cases apart: 0 for no file, -1 for a file that is not a valid video
    // file, otherwise the number of whole frames.
    uint32_t total = 99;
    EXPECT_EQ(video::scan_video_file("NONE.VDO", total), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(video::scan_video_file(data_file("wrong_version.VDO"), total), -1);
    EXPECT_EQ(video::scan_video_file(data_file("short_header.VDO"), total), -1);
    EXPECT_EQ(video::scan_video_file(data_file("truncated_frame.VDO"), total), 1) << "a cut frame is not counted";
    EXPECT_EQ(total, 1200u);
    EXPECT_EQ(taken(failure_), 0);
}

TEST_F(video_file, malformed_files_are_refused) {
    struct Case {
        const char* file;
        int frame;        // the frame that cannot be loaded
        int sound_frames; // frames before it that load
    };
    const Case cases[] = {
        {"truncated_frame.VDO", 1, 1},  {"truncated_header.VDO", 1, 1}, {"wrong_version.VDO", 0, 0},
        {"short_header.VDO", 0, 0},     {"codes_past_row.VDO", 1, 1},   {"count_past_data.VDO", 0, 0},
        {"start_past_screen.VDO", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = data_file(c.file);
        for (int n = 0; n < c.sound_frames; ++n) {
            EXPECT_NE(video::load_frame(path, n, &failure_), nullptr);
            EXPECT_EQ(taken(failure_), 0);
        }
        EXPECT_EQ(video::load_frame(path, c.frame, &failure_), nullptr);
        EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);

        video::FrameBlock block;
        // Loading a block stops at the damage but keeps the frames read before it: the count
        // equals sound_frames, while the return of 0 and the block's own failure code report the
        // stop.
        EXPECT_EQ(video::load_frame_block(path, 0, block), 0u);
        EXPECT_EQ(taken(block.failure), platform::SignalVideoFrame);
        EXPECT_EQ(block.count, c.sound_frames);
    }
}

TEST_F(video_file, frame_blocks_hold_200_frames_and_pass_over_empty_ones) {
    video::append_frame("LONG.VDO", palette_);
    {
        // An empty frame (size 0) between the full ones.
        auto bytes = read_bytes("LONG.VDO");
        // The eight bytes not listed are zero, among them the data size at offset 12.
        const uint8_t empty_frame[16] = {0, 0, 0, 0, 64, 1, 200, 0};
        bytes.insert(bytes.end(), empty_frame, empty_frame + 16);
        video_test::write_bytes("LONG.VDO", bytes);
    }
    for (int i = 1; i < 230; ++i) {
        screen()[i] = uint8_t(i);
        ASSERT_GT(video::append_frame("LONG.VDO", palette_), 0u);
    }
    uint32_t total = 0;
    // One first frame, the empty one and 229 more: the scan counts the empty frame, although the
    // blocks below leave it out.
    ASSERT_EQ(video::scan_video_file("LONG.VDO", total), 231);

    video::FrameBlock block;
    uint32_t next = video::load_frame_block("LONG.VDO", 0, block);
    // The block is filled with 200 frames that have data, so it reaches past 201 frames of the
    // file. The nonzero return is the offset at which the next call continues.
    EXPECT_EQ(block.count, 200);
    EXPECT_NE(next, 0u);
    // Saved now because the next load reuses the same block and replaces its total.
    uint32_t first_total = block.total;
    // Frame k of the block (k > 0) was appended with pixels 1..k set.
    std::memset(screen(), 0, 64000);
    ASSERT_TRUE(video::draw_image(*block.frames[150]));
    // This also proves that the empty frame took no slot. Had it taken one, frames[150] would be
    // the screen appended at i = 149, and pixel 150 would still be 0.
    EXPECT_EQ(screen()[150], 150);
    EXPECT_EQ(screen()[151], 0);

    EXPECT_EQ(video::load_frame_block("LONG.VDO", next, block), 0u);
    // 230 frames with data less the 200 of the first block.
    EXPECT_EQ(block.count, 30);
    EXPECT_EQ(first_total + block.total, total);
    // An offset past the end of the file gives an empty block and no failure.
    EXPECT_EQ(video::load_frame_block("LONG.VDO", next + 1000000, block), 0u);
    EXPECT_EQ(block.count, 0);
    EXPECT_EQ(taken(block.failure), 0);
}

TEST_F(video_file, a_block_that_ends_with_the_file_says_so) {
    for (int i = 0; i < 200; ++i) video::append_frame("EXACT.VDO", palette_);
    video::FrameBlock block;
    // The block is full here too, yet 0 comes back because nothing follows it. A caller that
    // continues until it gets 0 is not sent round again for an empty block.
    EXPECT_EQ(video::load_frame_block("EXACT.VDO", 0, block), 0u);
    EXPECT_EQ(block.count, 200);
}

TEST_F(video_file, files_that_cannot_be_written_are_left_alone) {
    EXPECT_EQ(video::append_frame("NODIR/CLIP.VDO", palette_, nullptr, &failure_), 0u);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_FALSE(fs::exists("NODIR"));

    // Not a video file: nothing is appended to it.
    video_test::write_bytes("NOTES.VDO", std::vector<uint8_t>(900, 'x'));
    EXPECT_EQ(video::append_frame("NOTES.VDO", palette_, nullptr, &failure_), 0u);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    // At 900 bytes the file is longer than the 784 bytes of header and palette, so it is its
    // content, not its length, that gets it refused.
    EXPECT_EQ(read_bytes("NOTES.VDO").size(), 900u);

    fs::create_directory("DIR.VDO");
    EXPECT_EQ(video::append_frame("DIR.VDO", palette_, nullptr, &failure_), 0u);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
}

using test_support::FileSizeLimit;

TEST_F(video_file, an_append_that_fails_part_way_leaves_the_earlier_frames) {
    auto screens = write_clip("PART.VDO", 2);
    auto before = read_bytes("PART.VDO");
    video_test::paint_rendered_screen(screen(), 9);
    {
        // Room for the 16-byte frame header and some of the data but not the whole frame, so the
        // write breaks off in the middle. The inner block ends the limit before the appends at the
        // end of the test, which need the space.
        FileSizeLimit limit(before.size() + 500);
        EXPECT_EQ(video::append_frame("PART.VDO", palette_), 0u);
        EXPECT_EQ(video::append_delta_frame(screens[1].data(), "PART.VDO"), 0u);
    }
    {
        // The file header and palette (784 bytes) and the frame header fit, but only 200 bytes of
        // frame data do.
        FileSizeLimit limit(1000);
        EXPECT_EQ(video::append_frame("NEW.VDO", palette_, nullptr, &failure_), 0u);
    }
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_EQ(read_bytes("PART.VDO"), before);
    EXPECT_FALSE(fs::exists("NEW.VDO")) << "a new file that failed is removed";
    uint32_t total = 0;
    EXPECT_EQ(video::scan_video_file("PART.VDO", total), 2);
    EXPECT_GT(video::append_frame("PART.VDO", palette_), 0u) << "and appending works again";
    EXPECT_EQ(video::scan_video_file("PART.VDO", total), 3);
}

// A run killed while appending leaves a frame cut short at the end of the
// file. The next append, full or delta, cuts it off first, so the file holds
// the whole frames before it and the new one, and nothing in between.
TEST_F(video_file, an_append_cuts_off_a_torn_last_frame) {
    auto screens = write_clip("TORN.VDO", 3);
    const auto three = read_bytes("TORN.VDO");
    uint32_t total = 0;
    // The same first two frames, alone, end where the third begins.
    write_clip("TWO.VDO", 2);
    const size_t two_frames = read_bytes("TWO.VDO").size();
    // Confirms that encoding the same screens gives the same bytes, without which two_frames would
    // not mark the start of the third frame.
    ASSERT_EQ(std::vector<uint8_t>(three.begin(), three.begin() + long(two_frames)), read_bytes("TWO.VDO"));

    // The cuts fall after the first byte of the frame header, one byte short of a whole header,
    // right after the header, one byte into the data, and one byte before the end of the frame.
    const size_t tears[] = {two_frames + 1, two_frames + 15, two_frames + 16, two_frames + 17, three.size() - 1};
    for (size_t tear : tears) {
        for (bool delta : {false, true}) {
            SCOPED_TRACE(std::to_string(tear - two_frames) + (delta ? " delta" : " full"));
            video_test::write_bytes("TORN.VDO", std::vector<uint8_t>(three.begin(), three.begin() + long(tear)));
            EXPECT_EQ(video::scan_video_file("TORN.VDO", total), 2);
            std::memcpy(screen(), screens[2].data(), 64000);
            const uint32_t size = delta ? video::append_delta_frame(screens[1].data(), "TORN.VDO")
                                        : video::append_frame("TORN.VDO", palette_, nullptr, &failure_);
            ASSERT_GT(size, 0u);
            EXPECT_EQ(taken(failure_), 0);
            // Had the torn bytes stayed in the file, it would be longer than this by their number.
            EXPECT_EQ(read_bytes("TORN.VDO").size(), two_frames + 16 + size);
            ASSERT_EQ(video::scan_video_file("TORN.VDO", total), 3);
            // The delta was made against the second screen, so that screen has to be in place
            // before the frame is drawn.
            std::memcpy(screen(), screens[1].data(), 64000);
            auto image = video::load_frame("TORN.VDO", 2);
            ASSERT_NE(image, nullptr);
            video::draw_image(*image);
            EXPECT_EQ(std::memcmp(screen(), screens[2].data(), 64000), 0);
        }
    }
}

// A whole frame header with a size no frame can have is damage, not a torn
// end: nothing is appended and nothing cut.
TEST_F(video_file, an_append_to_a_damaged_file_changes_nothing) {
    write_clip("BAD.VDO", 2);
    auto bytes = read_bytes("BAD.VDO");
    const uint8_t impossible[16] = {0, 0, 0, 0, 64, 1, 200, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    bytes.insert(bytes.end(), impossible, impossible + 16);
    // The header claims 0xFFFF = 65535 bytes of data and 70000 follow, so the frame is not cut
    // short. Only its size can give it away; with less data behind it, it could pass for a torn
    // end.
    bytes.resize(bytes.size() + 70000, 1);
    video_test::write_bytes("BAD.VDO", bytes);
    EXPECT_EQ(video::append_frame("BAD.VDO", palette_, nullptr, &failure_), 0u);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_EQ(read_bytes("BAD.VDO"), bytes);
    // Only two good frames come before the damage, so there are no three to keep.
    EXPECT_FALSE(video::cut_video_file("BAD.VDO", 3));
}

TEST_F(video_file, cut_back_keeps_the_first_frames) {
    write_clip("CUT.VDO", 3);
    write_clip("ONE.VDO", 1);
    EXPECT_FALSE(video::cut_video_file("CUT.VDO", 4)) << "it holds only three";
    EXPECT_FALSE(video::cut_video_file("NONE.VDO", 0));
    // Keeping exactly as many frames as the file holds succeeds and leaves all three.
    EXPECT_TRUE(video::cut_video_file("CUT.VDO", 3));
    uint32_t total = 0;
    EXPECT_EQ(video::scan_video_file("CUT.VDO", total), 3);
    EXPECT_TRUE(video::cut_video_file("CUT.VDO", 1));
    // Equal bytes show that the cut falls exactly at the end of the first frame, with the header
    // and palette untouched.
    EXPECT_EQ(read_bytes("CUT.VDO"), read_bytes("ONE.VDO"));
}

// The readers count in 32-bit offsets. A sparse file stands for the long one,
// and the run's own append position says where its last frame ended, so that
// the billions of zero bytes are not walked as frames.
TEST_F(video_file, no_append_makes_a_file_longer_than_4_gib) {
    std::memset(screen(), 0, 64000);  // a frame of 1216 bytes
    video::AppendPosition position;
    ASSERT_EQ(video::append_frame("LONG.VDO", palette_, &position), 1200u);
    EXPECT_EQ(position.length, 784u + 1216u);
    // The blank frame takes 16 + 1200 = 1216 bytes. With 1215 to spare it is one byte too long;
    // with 1216 it ends exactly at the limit.
    for (uint64_t spare : {1215u, 1216u}) {
        SCOPED_TRACE(spare);
        const uint64_t length = video::MaxVideoFileBytes - spare;
        ASSERT_EQ(::truncate("LONG.VDO", off_t(length)), 0);
        // The position must be moved along with the truncated file, because it still holds the end
        // of the last real append.
        position.length = length;
        const uint32_t size = video::append_frame("LONG.VDO", palette_, &position, &failure_);
        struct stat st;
        ASSERT_EQ(::stat("LONG.VDO", &st), 0);
        if (spare < 1216) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
            EXPECT_EQ(uint64_t(st.st_size), length);
        } else {
            EXPECT_EQ(size, 1200u) << "the last frame that fits";
            EXPECT_EQ(taken(failure_), 0);
            EXPECT_EQ(uint64_t(st.st_size), video::MaxVideoFileBytes);
            // A successful append moves the position to the new end of the file.
            EXPECT_EQ(position.length, video::MaxVideoFileBytes);
        }
    }
    fs::remove("LONG.VDO");
}

// A FIFO or a device is no video file: nothing waits on it.
TEST_F(video_file, files_that_are_not_regular_are_not_opened) {
    // Opening a FIFO in the ordinary way blocks until another process opens the other end, so a
    // mistake here would show as a test that hangs rather than one that fails.
    ASSERT_EQ(::mkfifo("PIPE.VDO", 0600), 0);
    EXPECT_EQ(video::append_frame("PIPE.VDO", palette_, nullptr, &failure_), 0u);
    EXPECT_EQ(taken(failure_), platform::SignalVideoFrame);
    EXPECT_EQ(video::load_frame("PIPE.VDO", 0, &failure_), nullptr);
    EXPECT_NE(taken(failure_), 0);
    uint32_t total = 0;
    EXPECT_EQ(video::scan_video_file("PIPE.VDO", total), -1) << "a file is there, and it is not a video file";
    // Reads from this device never reach an end, so a loader that expects one would not stop by
    // itself.
    EXPECT_EQ(video::load_frame("/dev/zero", 0, &failure_), nullptr);
    EXPECT_NE(taken(failure_), 0);
}

}  // namespace

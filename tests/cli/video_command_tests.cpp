// volibex info and volibex export, run as a user runs them: in a workspace
// made by volibex init, on videos in its VIDEO directory.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/compositor.h"
#include "platform/png_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/movie_decoder.h"
#include "tests/support/workspace.h"
#include "tests/video/video_test_support.h"
#include "video/export.h"
#include "video/video_file.h"

namespace {

namespace fs = std::filesystem;
using video_test::screen;

using test_support::CommandRun;

class video_command : public video_test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        workspace_ = directory_ / "ws";
        ASSERT_TRUE(test_support::init_workspace(workspace_));
        // CLIP: a full frame and two deltas; the last one changes nothing.
        std::string clip = (workspace_ / "VIDEO" / "CLIP.VDO").string();
        video_test::paint_rendered_screen(screen(), 2);
        first_.assign(screen(), screen() + 64000);
        ASSERT_GT(video::append_frame(clip, palette_), 0u);
        std::vector<uint8_t> reference(screen(), screen() + 64000);
        std::memset(screen() + 320 * 20, 0x33, 320 * 10);
        ASSERT_GT(video::append_delta_frame(reference.data(), clip), 0u);
        second_.assign(screen(), screen() + 64000);
        reference = second_;
        ASSERT_GT(video::append_delta_frame(reference.data(), clip), 0u);
    }

    // Runs volibex with the arguments in the scratch directory (or in dir).
    CommandRun run(const std::string& arguments, const fs::path& dir = {}) {
        return test_support::run_volibex(arguments, dir.empty() ? directory_ : dir, directory_);
    }

    void copy_data(const char* name) {
        fs::copy_file(fs::path(VOLIBEX_TEST_DATA) / "video" / name, workspace_ / "VIDEO" / name);
    }

    fs::path workspace_;
    std::vector<uint8_t> first_, second_;
};

TEST_F(video_command, info_describes_frames_and_sizes) {
    uint32_t total = 0;
    ASSERT_EQ(video::scan_video_file((workspace_ / "VIDEO" / "CLIP.VDO").string(), total), 3);
    for (const char* name : {"CLIP", "clip.vdo", "VIDEO/CLIP.VDO"}) {
        SCOPED_TRACE(name);
        CommandRun r = run(std::string("info ") + name, workspace_);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("version 2\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("3 frames\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("total size " + std::to_string(total) + " bytes"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("1 full frames\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("2 delta frames\n"), std::string::npos) << r.out;
    }
}

TEST_F(video_command, info_exit_codes) {
    copy_data("codes_past_row.VDO");
    copy_data("wrong_version.VDO");
    copy_data("truncated_frame.VDO");
    copy_data("short_header.VDO");
    struct Case {
        const char* name;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {"NONE", 2, "cannot read NONE"},
        {"codes_past_row", 1, "damaged at frame 1"},
        {"truncated_frame", 1, "damaged at frame 1"},
        {"wrong_version", 1, "not a version 2 video file"},
        {"short_header", 1, "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRun r = run(std::string("info ") + c.name, workspace_);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "a file that is not a video file gets only the error";
    }
    EXPECT_EQ(run("info CLIP").exit_code, 2) << "outside a workspace the start-up files are missing";
}

// Without a display a command line that is taken gets as far as opening the
// window (5); one that is refused stops at its usage (2).
TEST_F(video_command, play_checks_the_file_and_options_before_the_screen_opens) {
    copy_data("wrong_version.VDO");
    const struct {
        const char* arguments;
        int exit_code;
        const char* message;
    } cases[] = {
        {"play NONE", 2, "cannot read NONE"},
        {"play wrong_version", 1, "not a version 2 video file"},
        {"play CLIP --speed fast", 2, "speed"},
        // The window's shape may follow the command, and wins over the one before it.
        {"play CLIP --aspect 1:1", 5, "volibex play: "},
        {"play CLIP --step --aspect 4:3", 5, "volibex play: "},
        {"--aspect 4:3 play CLIP --aspect 1:1", 5, "volibex play: "},
        {"play CLIP --aspect 16:9", 2, "usage: volibex play FILE [--speed N] [--step] [--aspect RATIO]\n"},
        {"play CLIP --aspect", 2, "usage: volibex play FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandRun r = run(c.arguments, workspace_);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.exit_code == 5) {
            EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
        }
    }
}

TEST_F(video_command, play_runs_headless_from_a_key_script) {
    std::ofstream(workspace_ / "esc.txt") << "<Wait 500> <Esc>";
    CommandRun left = run("--headless --keys esc.txt play CLIP --speed 10", workspace_);
    EXPECT_EQ(left.exit_code, 0) << left.err;

    // With --step the first frame shows with the information line and the
    // frame line round the screen, in the object colour (31 in a new
    // workspace), whose palette entry comes from the video.
    std::ofstream(workspace_ / "none.txt") << "";
    CommandRun stepped = run("--headless --keys none.txt --dump-png step.png play CLIP --step", workspace_);
    EXPECT_EQ(stepped.exit_code, 100) << stepped.err;
    platform::PngImage png;
    ASSERT_TRUE(platform::read_png((workspace_ / "step.png").string(), png));
    ASSERT_EQ(png.width, 640);
    for (int corner : {0, 639, 399 * 640, 399 * 640 + 639}) {
        SCOPED_TRACE(corner);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(png.pixels[size_t(corner * 3 + k)], platform::rgb6_to_8(palette_.rgb[size_t(31 * 3 + k)]));
    }
}

TEST_F(video_command, export_writes_gif_png_and_frame_directories) {
    CommandRun gif_run = run("export CLIP anim.gif --fps 10 --scale 2", workspace_);
    ASSERT_EQ(gif_run.exit_code, 0) << gif_run.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName((workspace_ / "anim.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 3);
    EXPECT_EQ(gif->SWidth, 640);
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 10);
    DGifCloseFile(gif, &error);

    // Without --fps the playback speed of the configuration (18) applies.
    ASSERT_EQ(run("export CLIP.VDO anim18.gif", workspace_).exit_code, 0);
    gif = DGifOpenFileName((workspace_ / "anim18.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 6);
    DGifCloseFile(gif, &error);

    ASSERT_EQ(run("export CLIP second.png --frame 1", workspace_).exit_code, 0);
    platform::PngImage png;
    ASSERT_TRUE(platform::read_png((workspace_ / "second.png").string(), png));
    EXPECT_TRUE(png.indexed);
    EXPECT_EQ(png.pixels, second_);

    CommandRun dir_run = run("export VIDEO/CLIP.VDO ../frames/", workspace_);
    ASSERT_EQ(dir_run.exit_code, 0) << dir_run.err;
    for (const char* name : {"CLIP_0000.png", "CLIP_0001.png", "CLIP_0002.png"})
        EXPECT_TRUE(fs::exists(directory_ / "frames" / name)) << name;
    ASSERT_TRUE(platform::read_png((directory_ / "frames" / "CLIP_0002.png").string(), png));
    EXPECT_EQ(png.pixels, second_) << "an unchanged delta shows the picture before it";
}

// The exported pictures of a frame, in indices: each row of the frame
// widened to scale and repeated as the aspect wants.
std::vector<uint8_t> exported(const std::vector<uint8_t>& frame, int scale, video::Aspect aspect) {
    const int width = video::export_width(scale), height = video::export_height(scale, aspect);
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(y * width + x)] = frame[size_t(video::export_source_row(y, scale, aspect) * 320 + x / scale)];
    return out;
}

// The boxes at the top level of an MP4 file, in their order ("ftyp", "moov" ...).
std::vector<std::string> mp4_boxes(const std::string& bytes) {
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint64_t size = 0;
        for (size_t i = 0; i < 4; ++i) size = size << 8 | uint8_t(bytes[at + i]);
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size()) {  // a 64-bit size follows the type
            size = 0;
            for (size_t i = 8; i < 16; ++i) size = size << 8 | uint8_t(bytes[at + i]);
        }
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

// How far a decoded picture is from the indexed one: the largest difference
// of a channel over every pixel, over the flat pixels (those whose
// neighbours two pixels round all have their colour) and the mean of each
// pixel's largest.
struct PictureDifference {
    int largest = 0, flat_largest = 0, flat_pixels = 0;
    double mean = 0;
};

PictureDifference picture_difference(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& indices,
                                     int width, int height, const uint8_t* palette) {
    PictureDifference d;
    int64_t total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y * width + x);
            const uint8_t index = indices[at];
            int difference = 0;
            for (size_t k = 0; k < 3; ++k)
                difference = std::max(difference, std::abs(int(rgb[at * 3 + k]) - int(palette[index * 3 + k])));
            total += difference;
            d.largest = std::max(d.largest, difference);
            bool flat = true;
            for (int dy = -2; flat && dy <= 2; ++dy)
                for (int dx = -2; flat && dx <= 2; ++dx) {
                    const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
                    flat = indices[size_t(ny * width + nx)] == index;
                }
            if (!flat) continue;
            ++d.flat_pixels;
            d.flat_largest = std::max(d.flat_largest, difference);
        }
    d.mean = double(total) / (width * height);
    return d;
}

// A lossless movie (4:4:4) keeps every pixel but for the rounding of the
// colour conversion each way: LosslessTolerance. A compatible one halves
// the colour each way (4:2:0) and is encoded close to lossless. A flat
// pixel keeps the colour of its 2 x 2 block whatever block it is in, so
// only the encoding is left: FlatTolerance, the rounding with a few levels
// of the codecs' quantising (up to 7 seen, most of it ringing beside an
// edge). At edges the colour is shared by unlike pixels and can be off by a
// hundred levels (the patches of noise in CLIP), which only the mean over
// the picture bounds.
TEST_F(video_command, export_movies_decode_back_to_the_frames) {
    constexpr int LosslessTolerance = 3;
    constexpr int FlatTolerance = 8;
    constexpr double MeanTolerance = 10;
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = platform::rgb6_to_8(palette_.rgb[size_t(i)]);
    const struct {
        const char* arguments;
        const char* codec;
        const char* profile;
        const char* pixel_format;
        int scale;
        video::Aspect aspect;
    } cases[] = {
        {"export CLIP clip.mp4 --fps 10", "h264", "High 4:4:4 Predictive", "yuv444p", 1, video::Aspect::Square},
        {"export CLIP clip.webm --fps 10", "vp9", "Profile 1", "yuv444p", 1, video::Aspect::Square},
        {"export CLIP tall.MP4 --fps 10 --scale 2 --aspect 4:3", "h264", "High 4:4:4 Predictive", "yuv444p", 2,
         video::Aspect::FourThree},
        {"export CLIP tall.webm --fps 10 --aspect 4:3", "vp9", "Profile 1", "yuv444p", 1, video::Aspect::FourThree},
        {"export CLIP plays.mp4 --fps 10 --compatible", "h264", "High", "yuv420p", 1, video::Aspect::Square},
        {"export CLIP plays.webm --fps 10 --compatible", "vp9", "Profile 0", "yuv420p", 1, video::Aspect::Square},
        {"export CLIP plays_tall.mp4 --fps 10 --compatible --scale 2 --aspect 4:3", "h264", "High", "yuv420p", 2,
         video::Aspect::FourThree},
        {"export CLIP plays_tall.webm --fps 10 --compatible --aspect 4:3", "vp9", "Profile 0", "yuv420p", 1,
         video::Aspect::FourThree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandRun r = run(c.arguments, workspace_);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("Wrote 3 frames"), std::string::npos) << r.out;
        const std::string out = std::string(c.arguments).substr(std::strlen("export CLIP "));
        const fs::path file = workspace_ / out.substr(0, out.find(' '));
        test_support::DecodedMovie movie = test_support::decode_movie(file.string());
        ASSERT_EQ(movie.error, "");
        EXPECT_EQ(movie.codec, c.codec);
        EXPECT_EQ(movie.profile, c.profile);
        EXPECT_EQ(movie.pixel_format, c.pixel_format);
        const int width = video::export_width(c.scale), height = video::export_height(c.scale, c.aspect);
        EXPECT_EQ(movie.width, width);
        EXPECT_EQ(movie.height, height);
        EXPECT_DOUBLE_EQ(movie.frames_per_second, 10.0);
        ASSERT_EQ(movie.pictures.size(), 3u);
        const bool compatible = std::strstr(c.arguments, "--compatible") != nullptr;
        const std::vector<uint8_t>* frames[] = {&first_, &second_, &second_};
        for (size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE(f);
            const PictureDifference d =
                picture_difference(movie.pictures[f], exported(*frames[f], c.scale, c.aspect), width, height, palette);
            if (!compatible) {
                EXPECT_LE(d.largest, LosslessTolerance);
                continue;
            }
            ASSERT_GT(d.flat_pixels, width * height / 4) << "enough of the picture is flat to tell";
            EXPECT_LE(d.flat_largest, FlatTolerance);
            EXPECT_LE(d.mean, MeanTolerance);
        }
        // The frames differ, so a picture out of order would show.
        EXPECT_GT(test_support::largest_difference(movie.pictures[0], exported(second_, c.scale, c.aspect), palette),
                  FlatTolerance);
        // A compatible MP4 streams: its index comes before the pictures.
        if (compatible && movie.codec == "h264") {
            const std::vector<std::string> boxes = mp4_boxes(test_support::read_file(file.string()));
            const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
            EXPECT_LT(moov - boxes.begin(), std::find(boxes.begin(), boxes.end(), "mdat") - boxes.begin());
        }
    }

    // Without --fps: the configured playback speed.
    ASSERT_EQ(run("export CLIP speed.mp4", workspace_).exit_code, 0);
    EXPECT_DOUBLE_EQ(test_support::decode_movie((workspace_ / "speed.mp4").string()).frames_per_second, 18.0);
}

// Every export of a video whose tail is damaged (a compile killed while
// writing) takes the intact frames and counts the rest on standard error;
// a frame of the damaged tail cannot be had.
TEST_F(video_command, every_export_of_a_damaged_tail_keeps_the_intact_frames) {
    copy_data("truncated_frame.VDO");
    copy_data("codes_past_row.VDO");
    for (const char* name : {"truncated_frame", "codes_past_row"}) {
        SCOPED_TRACE(name);
        for (const char* out : {"tail.webm", "tail.gif", "tail.png", "tail_frames/"}) {
            SCOPED_TRACE(out);
            CommandRun r = run(std::string("export ") + name + " " + out, workspace_);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.err, std::string("volibex export: warning: ") + (workspace_ / "VIDEO").string() + "/" + name +
                                 ".VDO is damaged at frame 1; 1 frame was skipped\n");
            EXPECT_EQ(r.out, std::string("Wrote 1 frame to ") + out + "\n");
        }
        EXPECT_EQ(test_support::decode_movie((workspace_ / "tail.webm").string()).pictures.size(), 1u);
        int error = 0;
        GifFileType* gif = DGifOpenFileName((workspace_ / "tail.gif").c_str(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->ImageCount, 1);
        DGifCloseFile(gif, &error);
        platform::PngImage first, numbered;
        ASSERT_TRUE(platform::read_png((workspace_ / "tail.png").string(), first));
        ASSERT_TRUE(platform::read_png((workspace_ / "tail_frames" / (std::string(name) + "_0000.png")).string(),
                                       numbered));
        EXPECT_EQ(first.pixels, numbered.pixels);
        EXPECT_FALSE(fs::exists(workspace_ / "tail_frames" / (std::string(name) + "_0001.png")));
        fs::remove_all(workspace_ / "tail_frames");

        EXPECT_EQ(run(std::string("export ") + name + " one.png --frame 0", workspace_).exit_code, 0);
        CommandRun torn = run(std::string("export ") + name + " torn.png --frame 1", workspace_);
        EXPECT_EQ(torn.exit_code, 1);
        EXPECT_NE(torn.err.find("is damaged at frame 1: frame 1 is not intact"), std::string::npos) << torn.err;
        EXPECT_EQ(run(std::string("export ") + name + " none.png --frame 2", workspace_).exit_code, 2);
        EXPECT_FALSE(fs::exists(workspace_ / "torn.png"));
        EXPECT_FALSE(fs::exists(workspace_ / "none.png"));
    }
}

// The exports write their files beside whatever is planted where their
// temporaries might be (in a directory shared with others: links to the
// exporting user's files): none is followed or removed.
TEST_F(video_command, exports_write_beside_links_planted_where_their_temporaries_might_be) {
    const fs::path victim = workspace_ / "victim";
    std::ofstream(victim) << "the user's own";
    for (const char* out : {"share.gif", "share.png", "share.webm"}) {
        SCOPED_TRACE(out);
        std::vector<fs::path> links;
        for (const std::string& name : {std::string(out) + ".new", "." + std::string(out) + ".new",
                                        std::string(out) + ".tmp"}) {
            links.push_back(workspace_ / name);
            fs::create_symlink(victim, links.back());
        }
        ASSERT_EQ(run(std::string("export CLIP ") + out, workspace_).exit_code, 0);
        EXPECT_EQ(test_support::read_file(victim), "the user's own");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(workspace_ / out)));
        for (const fs::path& link : links) EXPECT_TRUE(fs::is_symlink(link)) << link;
    }
}

// Under a file-size limit (the signal it raises left as a user's shell
// leaves it) an export that does not fit fails like one on a full disk:
// said, exit 1, the old file kept and no temporary left.
TEST_F(video_command, an_export_past_the_file_size_limit_fails_and_keeps_the_old_file) {
    ASSERT_EQ(run("export CLIP out.gif", workspace_).exit_code, 0);
    ASSERT_EQ(run("export CLIP out.webm", workspace_).exit_code, 0);
    const std::string gif = test_support::read_file(workspace_ / "out.gif");
    const std::string webm = test_support::read_file(workspace_ / "out.webm");
    const auto names = [this] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(workspace_)) found.insert(entry.path().filename().string());
        return found;
    };
    const std::set<std::string> before = names();
    for (const char* out : {"out.gif", "out.webm"}) {
        SCOPED_TRACE(out);
        CommandRun r;
        {
            test_support::FileSizeLimit limit(4096, test_support::SizeSignal::Default);
            r = run(std::string("export CLIP --scale 4 ") + out, workspace_);
        }
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.rfind("volibex export: cannot write " + (workspace_ / out).string(), 0), 0u) << r.err;
    }
    EXPECT_EQ(test_support::read_file(workspace_ / "out.gif"), gif);
    EXPECT_EQ(test_support::read_file(workspace_ / "out.webm"), webm);
    EXPECT_EQ(names(), before);
}

TEST_F(video_command, export_exit_codes) {
    copy_data("count_past_data.VDO");
    struct Case {
        const char* arguments;
        int exit_code;
    };
    const Case cases[] = {
        {"export CLIP out.bmp", 2},
        {"export CLIP out.png --frame 3", 2},
        {"export CLIP out.gif --frame 1", 2},
        {"export CLIP out.gif --scale 0", 2},
        {"export CLIP out.gif --fps 0", 2},
        {"export CLIP out.mp4 --aspect 16:9", 2},
        {"export CLIP out.png --filter cubic", 2},
        {"export CLIP out.gif --scale 2 --filter smooth", 2},  // a GIF holds only the palette
        {"export CLIP out.gif --compatible", 2},                // a movie's option
        {"export CLIP out.png --compatible", 2},
        {"export CLIP out.avi", 2},
        {"export NONE out.gif", 2},
        {"export CLIP", 2},
        {"export count_past_data out.gif", 1},  // damaged at its first frame
        {"export count_past_data out.png", 1},
        {"export CLIP nodir/out.gif", 1},
        {"export CLIP nodir/out.webm", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandRun r = run(c.arguments, workspace_);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(workspace_ / "out.gif"));
    EXPECT_FALSE(fs::exists(workspace_ / "out.png"));
}

// --filter nearest is the default to the byte; a smooth movie is encoded
// from the same blended pictures as the smooth PNGs.
TEST_F(video_command, export_filters) {
    ASSERT_EQ(run("export CLIP plain.png --scale 2 --aspect 4:3", workspace_).exit_code, 0);
    ASSERT_EQ(run("export CLIP near.png --scale 2 --aspect 4:3 --filter nearest", workspace_).exit_code, 0);
    EXPECT_EQ(test_support::read_file((workspace_ / "plain.png").string()),
              test_support::read_file((workspace_ / "near.png").string()));

    CommandRun r = run("export CLIP soft.webm --fps 10 --scale 2 --aspect 4:3 --filter smooth", workspace_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    test_support::DecodedMovie movie = test_support::decode_movie((workspace_ / "soft.webm").string());
    ASSERT_EQ(movie.error, "");
    EXPECT_EQ(movie.width, 640);
    EXPECT_EQ(movie.height, 480);
    ASSERT_EQ(movie.pictures.size(), 3u);
    for (int frame : {0, 1}) {
        SCOPED_TRACE(frame);
        const std::string name = "soft" + std::to_string(frame) + ".png";
        r = run("export CLIP " + name + " --scale 2 --aspect 4:3 --filter smooth --frame " + std::to_string(frame),
                workspace_);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        platform::PngImage png;
        ASSERT_TRUE(platform::read_png((workspace_ / name).string(), png));
        ASSERT_FALSE(png.indexed);
        ASSERT_EQ(png.pixels.size(), movie.pictures[size_t(frame)].size());
        int largest = 0;
        for (size_t i = 0; i < png.pixels.size(); ++i)
            largest = std::max(largest, std::abs(int(png.pixels[i]) - int(movie.pictures[size_t(frame)][i])));
        EXPECT_LE(largest, 3) << "the rounding of the colour conversion each way";
    }
}

}  // namespace

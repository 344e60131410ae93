// Compiles that keep the shades of unchanged lit pixels from frame to frame
// write the video files of compiles that light every pixel of every frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cli/workspace.h"
#include "documents/document_file.h"
#include "jobs/compiler.h"
#include "render/light_reuse.h"
#include "tests/jobs/compiler_test_support.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using jobs::LitPixelReuse;

struct ReuseDialog : jobs::RunDialog {
    LitPixelReuse reuse = LitPixelReuse::On;
    int thread_count = 1;
    render::LitPixelCounts counts;
    bool broken = false;

    jobs::ExistingVideo existing_video(std::string_view, int) override { return jobs::ExistingVideo::Restart; }
    void video_file_error() override { broken = true; }
    void wait_for_key() override {}
    void report_time(int32_t, int32_t) override {}
    void report_break(int, std::string_view, const language::RunFailure&) override { broken = true; }
    int threads() override { return thread_count; }
    LitPixelReuse lit_pixel_reuse() override { return reuse; }
    void lit_pixels_counted(const render::LitPixelCounts& c) override { counts = c; }
};

class lit_pixel_reuse : public compiler_test::CompilerTest {
protected:
    struct Compiled {
        std::string video;
        render::LitPixelCounts counts;
        bool broken = false;
    };
    Compiled compile(documents::AnimationDocument animation, LitPixelReuse reuse, int threads) {
        ReuseDialog dialog;
        dialog.reuse = reuse;
        dialog.thread_count = threads;
        jobs::compile_animation(*config_, workspace_->glyphs, animation, dialog);
        return {test_support::read_file(video(documents::video_file_name(animation))), dialog.counts, dialog.broken};
    }
    // The animation compiled without reuse on one thread, and with reuse on
    // each number of threads: the same bytes every time. The counts of the
    // first compile with reuse, which the others repeat: all of them when
    // the frames are made one at a time, the lit pixels only when they are
    // made several at once (each thread keeps the last frame it made).
    render::LitPixelCounts expect_the_same_video(const documents::AnimationDocument& animation,
                                                 std::initializer_list<int> thread_counts) {
        const Compiled plain = compile(animation, LitPixelReuse::Off, 1);
        EXPECT_FALSE(plain.video.empty());
        EXPECT_EQ(plain.counts.lit, 0u) << "nothing kept, nothing counted";
        render::LitPixelCounts counts;
        bool first = true;
        for (int threads : thread_counts) {
            SCOPED_TRACE(threads);
            const Compiled reused = compile(animation, LitPixelReuse::On, threads);
            EXPECT_EQ(reused.broken, plain.broken);
            EXPECT_TRUE(reused.video == plain.video);
            if (first) counts = reused.counts;
            first = false;
            EXPECT_EQ(reused.counts.lit, counts.lit);
            if (threads == 1 || !jobs::frame_dependency(*config_, animation).empty()) {
                EXPECT_EQ(reused.counts.reused, counts.reused);
            }
        }
        return counts;
    }
};

// A still camera over a moving ball keeps most of BOUNCE's lit pixels; the
// moving cameras of SCENE and INTRO keep none. (With reuse the examples
// compile to the same bytes on any number of threads: the command line's
// tests compare them.)
TEST_F(lit_pixel_reuse, the_examples_compile_to_the_same_bytes) {
    for (const auto& entry : fs::directory_iterator(cli::examples_directory()))
        fs::copy_file(entry.path(), work(entry.path().filename().string()), fs::copy_options::overwrite_existing);
    const std::map<std::string, double> least_share = {{"BOUNCE", 0.5}, {"SCENE", 0.0}, {"INTRO", 0.0}};
    int animations = 0;
    for (const auto& entry : fs::directory_iterator(directory_ / "WORK")) {
        if (entry.path().extension() != ".WNM") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        ++animations;
        documents::AnimationDocument animation;
        ASSERT_TRUE(documents::read_animation_file(entry.path().string(), animation).ok());
        const render::LitPixelCounts counts = expect_the_same_video(animation, {4});
        EXPECT_GT(counts.lit, 0u);
        const auto share = least_share.find(name);
        if (share == least_share.end()) continue;
        if (share->second > 0.0)
            EXPECT_GT(double(counts.reused), share->second * double(counts.lit));
        else
            EXPECT_EQ(counts.reused, 0u);
    }
    EXPECT_GE(animations, 3);
}

// What may change from frame to frame in the camera, the objects and the
// light details, beside a wall that stands still.
TEST_F(lit_pixel_reuse, edge_cases_compile_to_the_same_bytes) {
    documents::ObjectDocument wall = documents::new_object_document("WALL", *config_->color_chart);
    documents::NamedSection* part = documents::add_section(wall.parts, "WALL");
    documents::add_line(part->lines, "LUSTER 2");
    documents::add_line(part->lines, "COLOR 5 * 16 + 7");
    documents::add_line(part->lines, "POLYGON -3, -2, 1.5 : 3, -2, 0.5 : 3, 2, 1 : -3, 2, 1.5");
    ASSERT_TRUE(documents::write_object_file(work("WALL.WBJ"), wall));
    // A ball that takes its colour from the action details.
    documents::ObjectDocument plain = documents::new_object_document("PLAIN", wall.color_chart);
    part = documents::add_section(plain.parts, "BALL");
    documents::add_line(part->lines, "LUSTER 1");
    documents::add_line(part->lines, "SPHERE A, B AT 0, 0, 0 SIZE 1");
    ASSERT_TRUE(documents::write_object_file(work("PLAIN.WBJ"), plain));

    using Lines = std::vector<const char*>;
    struct Case {
        const char* name;
        Lines camera, ball, light;
        bool reused;  // some lit pixels keep their shade
    };
    const Lines still = {"POSITION 0, 0, -5"}, lights = {"AMBIENCE 0.2", "SPECULAR 2", "LIGHT -2, 3, -4",
                                                           "INTENSITY 0.5", "LIGHT CAMERA"};
    const Case cases[] = {
        {"a still camera and a moving ball", still, {"SHIFT X, TIME - 0.5", "COMPILE"}, lights, true},
        {"a moving camera", {"POSITION TIME * 0.3, 0, -5"}, {"COMPILE"}, lights, false},
        {"a turning camera", {"POSITION 0, 0, -5", "DIRECTION TIME * 0.2, 0, 0"}, {"COMPILE"}, lights, false},
        {"a changing focus", {"POSITION 0, 0, -5", "FOCUS 0.6 + TIME * 0.1"}, {"COMPILE"}, lights, false},
        {"a light that moves", still, {"COMPILE"}, {"LIGHT TIME * 4 - 2, 3, -4"}, false},
        {"intensity and ambience that change", still, {"COMPILE"},
         {"AMBIENCE TIME * 0.3", "INTENSITY 1 - TIME * 0.5", "LIGHT CAMERA"}, false},
        {"a variable in the light details", still, {"COMPILE"}, {"N = 1", "LIGHT N, 3, -4", "LIGHT CAMERA"}, false},
        {"a ball that changes its shade", still, {"COLOR 2 * 16 + 6", "IF TIME > 0.3", "  COLOR 2 * 16 + 11", "COMPILE"},
         lights, true},
        {"a ball that takes the wall's group", still,
         {"COLOR 2 * 16 + 6", "IF TIME > 0.3", "  COLOR 5 * 16 + 3", "COMPILE"}, lights, true},
        {"a ball that appears before the wall", still, {"IF TIME > 0.3", "  COMPILE"}, lights, true},
        {"light details that fail at the first pixel of a later frame", still, {"COMPILE"},
         {"LIGHT CAMERA", "INTENSITY 0.5 - TIME", "LIGHT CAMERA"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        documents::AnimationDocument animation = documents::new_animation_document("EDGES", wall.color_chart);
        documents::set_text(animation.video_name, "EDGES");
        documents::set_text(animation.time_increment, "0.25");
        documents::set_text(animation.frame_count, "4");
        documents::NamedSection* ball = documents::add_section(animation.objects, "PLAIN");
        for (const char* line : c.ball) documents::add_line(ball->lines, line);
        documents::NamedSection* object = documents::add_section(animation.objects, "WALL");
        documents::add_line(object->lines, "COMPILE");
        for (const char* line : c.camera) documents::add_line(animation.camera, line);
        for (const char* line : c.light) documents::add_line(animation.light, line);
        const render::LitPixelCounts counts = expect_the_same_video(animation, {1, 4});
        EXPECT_GT(counts.lit, 0u);
        EXPECT_EQ(counts.reused > 0, c.reused) << counts.reused << " of " << counts.lit;
    }
}

}  // namespace

#pragma once
// A workspace for compiling on real files: the shipped start-up files with
// WORK and VIDEO directories in a scratch directory that is current, a ball
// object written there, an animation that rolls it, and the frames and the
// continuation file read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cli/workspace.h"
#include "documents/document.h"
#include "documents/document_file.h"
#include "jobs/compiler.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "video/frame_image.h"
#include "video/video_file.h"

namespace compiler_test {

namespace fs = std::filesystem;

class CompilerTest : public testing::Test {
protected:
    void SetUp() override {
        auto machine = std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{});
        machine->on_script_end = [] {};
        platform::install_pc(std::move(machine));
        old_directory_ = fs::current_path();
        char pattern[] = "/tmp/volibex_compiler_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        for (const char* file : {"VOLIBEX.CFG", "VOLIBEX.RGB", "VOLIBEX.FNF"})
            fs::copy_file(fs::path(cli::share_directory()) / file, directory_ / file);
        fs::create_directories(directory_ / "WORK");
        fs::create_directories(directory_ / "VIDEO");
        // The test process stays where it is: the compile finds every file
        // through the directories of the configuration.
        workspace_ = cli::open_workspace(directory_.string());
        ASSERT_TRUE(workspace_);
        config_ = workspace_->config.get();
        write_ball("BALL");
    }
    void TearDown() override {
        while (platform::pc().key_waiting()) platform::pc().read_raw_key();
        std::error_code ec;
        fs::remove_all(directory_, ec);
    }

    // A sphere of radius 1 at the origin in colour group 2 with diffuse
    // luster, and the object's own details for its preview.
    void write_ball(const std::string& name, std::initializer_list<const char*> light = {"LIGHT CAMERA"}) {
        documents::ObjectDocument ball = documents::new_object_document(name, *config_->color_chart);
        documents::NamedSection* part = documents::add_section(ball.parts, "BALL");
        documents::add_line(part->lines, "COLOR 2 * 16 + 8");
        documents::add_line(part->lines, "LUSTER 1");
        documents::add_line(part->lines, "SPHERE A, B AT 0, 0, 0 SIZE 1");
        documents::add_line(ball.action, "COMPILE");
        documents::add_line(ball.camera, "POSITION 0, 0, -5");
        for (const char* line : light) documents::add_line(ball.light, line);
        ASSERT_TRUE(documents::write_object_file(work(name + ".WBJ"), ball));
    }

    // Frames at times 0, 0.2, ...: the ball moves from x = -0.9 to the right,
    // seen from 5 units away. Its action details count the frames in a
    // global variable and keep the last RND and TIME.
    documents::AnimationDocument rolling(const char* video, int frames) {
        documents::AnimationDocument animation = documents::new_animation_document("ROLL", *config_->color_chart);
        documents::set_text(animation.video_name, video);
        documents::set_text(animation.time_increment, "0.2");
        documents::set_text(animation.frame_count, std::to_string(frames));
        documents::NamedSection* ball = documents::add_section(animation.objects, "BALL");
        for (const char* line : {"SET SEEN = 0", "SEEN = SEEN + 1", "LAST = RND", "WHEN = TIME", "SHIFT X, TIME - 0.9",
                                 "COMPILE"})
            documents::add_line(ball->lines, line);
        documents::add_line(animation.camera, "POSITION 0, 0, -5");
        documents::add_line(animation.light, "LIGHT CAMERA");
        // A mark of this animation's own chart, to find in the video file.
        animation.color_chart.rgb[767] = 42;
        return animation;
    }

    std::string work(const std::string& file) const { return (directory_ / "WORK" / file).string(); }
    std::string video(const std::string& file) const { return (directory_ / "VIDEO" / file).string(); }

    int frames_in(const std::string& file, uint32_t* total = nullptr) {
        uint32_t size = 0;
        const int frames = video::scan_video_file(video(file), size);
        if (total) *total = size;
        return frames;
    }

    // Frame n of the video file as the screen shows it.
    std::vector<uint8_t> frame(const std::string& file, int n) {
        std::unique_ptr<video::ScreenImage> image = video::load_frame(video(file), n);
        if (!image) return {};
        platform::pc().graphics.fill(0);
        video::draw_image(*image);
        return std::vector<uint8_t>(platform::pc().graphics.begin(), platform::pc().graphics.end());
    }

    language::GlobalVariableTable saved_globals(const char* key) {
        language::GlobalVariableTable table;
        char field[documents::NameBytes]{};
        std::strncpy(field, key, sizeof field - 1);
        EXPECT_TRUE(jobs::load_globals(*config_, table, field)) << key;
        return table;
    }

    static float global(const language::GlobalVariableTable& table, const char* name) {
        for (int i = 0; i < table.count; ++i)
            if (std::strcmp(table.names[i], name) == 0) return table.values[i];
        return NAN;
    }

    fs::path old_directory_, directory_;
    std::unique_ptr<cli::Workspace> workspace_;
    config::Configuration* config_ = nullptr;
};

}  // namespace compiler_test

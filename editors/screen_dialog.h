#pragma once
// The dialogs of the jobs on the text screen: the questions and reports of a
// compile or preview as message boxes, the colour chart editor and the mouse
// painting of the frame details; and the editors' runs with them.
#include <span>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "documents/document.h"
#include "jobs/compiler.h"
#include "jobs/frame_details.h"

namespace editors {

// The compile's and the preview's dialog: message boxes at offset 1.
class ScreenDialog : public jobs::RunDialog {
public:
    explicit ScreenDialog(const config::Configuration& config) : config_(config) {}
    // "Delete NAME video file ? (Y/N)": Y deletes, Esc cancels; otherwise
    // "Continue previous compile ? (Y/N)": Esc cancels, N appends, any other
    // key continues.
    jobs::ExistingVideo existing_video(std::string_view video_field, int frames) override;
    void video_file_error() override;
    void video_cut_back(int frames) override;
    void wait_for_key() override;
    void report_time(int32_t seconds, int32_t memory) override;
    // "Break in frame N", "Break in object NAME", then the failure's boxes.
    void report_break(int frame, std::string_view object, const language::RunFailure& failure) override;
    // "Please wait" over a saved region.
    void show_wait() override;
    void end_wait() override;
    // The whole text screen is saved, and put back after the text mode with
    // the configuration's environment colours.
    void leave_text_screen() override;
    void return_to_text_screen() override;

private:
    const config::Configuration& config_;
};

// The frame editor's dialog: the toolkit's colour chart editor and mouse
// painting; afterwards the text mode and the mouse as configured.
class ScreenFrameDialog : public jobs::FrameDialog {
public:
    explicit ScreenFrameDialog(const config::Configuration& config) : config_(config) {}
    int edit_color_chart(config::ColorChart& chart) override;
    bool reset_mouse() override;
    void mouse_paint(int& x, int& y, int& colour) override;
    void run_ended() override;

private:
    const config::Configuration& config_;
};

// The animation editor's compile, the object editor's preview and the frame
// editor's execute key, with the screen dialogs; the frame details' run
// gives how it ended.
void compile_animation(config::Configuration& config, const language::GlyphTable& glyphs,
                       documents::AnimationDocument& animation);
void preview_object(config::Configuration& config, const language::GlyphTable& glyphs,
                    documents::ObjectDocument& object);
language::RunFailure run_frame_details(config::Configuration& config, const language::GlyphTable& glyphs,
                                       std::span<const std::string> lines);

}  // namespace editors

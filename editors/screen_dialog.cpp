#include "editors/screen_dialog.h"

#include "textui/color_chart_editor.h"
#include "textui/keyboard.h"
#include "textui/reports.h"
#include "textui/screen.h"

namespace editors {

namespace {

constexpr uint8_t EscKey = 27;
constexpr const char* WaitText = "Please wait";

}  // namespace

// --- the compile's and the preview's dialog -------------------------------------

jobs::ExistingVideo ScreenDialog::existing_video(std::string_view video_field, int) {
    const uint8_t answer = textui::show_message(
        "Delete " + std::string(video_field) + " video file ? (Y/N)", textui::attr::Error, 1);
    if (answer == 'Y' || answer == 'y') return jobs::ExistingVideo::Restart;
    if (answer == EscKey) return jobs::ExistingVideo::Cancel;
    const uint8_t again = textui::show_message("Continue previous compile ? (Y/N)", textui::attr::Message, 1);
    if (again == EscKey) return jobs::ExistingVideo::Cancel;
    if (again == 'N' || again == 'n') return jobs::ExistingVideo::Append;
    return jobs::ExistingVideo::Continue;
}

// White on red, brighter than the other error boxes.
void ScreenDialog::video_file_error() { textui::show_message("Video file error", 0x4F, 1); }

void ScreenDialog::video_cut_back(int frames) {
    textui::show_message(jobs::cut_back_text(frames), textui::attr::Message, 1);
}

void ScreenDialog::wait_for_key() { textui::read_key(); }

void ScreenDialog::report_time(int32_t seconds, int32_t memory) { textui::report_time(seconds, memory); }

void ScreenDialog::report_break(int frame, std::string_view object, const language::RunFailure& failure) {
    if (frame >= 0) textui::show_message("Break in frame " + std::to_string(frame), textui::attr::Error, 1);
    if (!object.empty()) textui::show_message("Break in object " + std::string(object), textui::attr::Error, 1);
    textui::report_error(failure);
}

void ScreenDialog::show_wait() { textui::show_notice(WaitText, textui::attr::Message, 1); }

void ScreenDialog::end_wait() { textui::restore_region(); }

void ScreenDialog::leave_text_screen() { textui::save_region(1, 1, 80, 50); }

void ScreenDialog::return_to_text_screen() {
    textui::set_text_mode(config_);
    textui::restore_region();
}

// --- the frame editor's dialog ----------------------------------------------------

int ScreenFrameDialog::edit_color_chart(config::ColorChart& chart) {
    // The chart is the system chart; whether it is saved is SAVECHART's
    // business, so the editor's changed flag is not asked for.
    int16_t changed = 1;
    return textui::edit_color_chart(chart, changed);
}

bool ScreenFrameDialog::reset_mouse() { return textui::reset_mouse(true); }

void ScreenFrameDialog::mouse_paint(int& x, int& y, int& colour) { textui::mouse_paint(x, y, colour); }

void ScreenFrameDialog::run_ended() {
    textui::set_text_mode(config_);
    textui::reset_mouse(config_.values.mouse);
}

// --- the editors' runs --------------------------------------------------------------

void compile_animation(config::Configuration& config, const language::GlyphTable& glyphs,
                       documents::AnimationDocument& animation) {
    ScreenDialog dialog(config);
    jobs::compile_animation(config, glyphs, animation, dialog);
}

void preview_object(config::Configuration& config, const language::GlyphTable& glyphs,
                    documents::ObjectDocument& object) {
    ScreenDialog dialog(config);
    jobs::preview_object(config, glyphs, object, dialog);
}

language::RunFailure run_frame_details(config::Configuration& config, const language::GlyphTable& glyphs,
                                       std::span<const std::string> lines) {
    ScreenFrameDialog dialog(config);
    return jobs::run_frame_details(config, glyphs, lines, dialog);
}

}  // namespace editors

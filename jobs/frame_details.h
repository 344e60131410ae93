#pragma once
// Running the frame details of the video frame editor: lines of the detail
// language that work on the graphics screen as a picture — loading and
// overlaying frames of video files, drawing pixels and text, replacing
// colours, moving and filtering the picture, editing the colour chart,
// painting with the mouse — and append the result to video files as full or
// delta frames.
//
// The run reports nothing: it returns how it ended, and the caller (the
// frame editor's execute key, or volibex run) decides how to show it. What it does with the user
// — the colour chart editor, the mouse, the way back to the text screen —
// goes through a FrameDialog.
#include <span>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "language/exec_context.h"
#include "language/glyph_file.h"

namespace jobs {

// The user's side of a run of frame details.
class FrameDialog {
public:
    virtual ~FrameDialog() = default;
    // COLORCHART: edits the chart over the picture (the graphics mode with
    // this chart is on) and returns the colour chosen.
    virtual int edit_color_chart(config::ColorChart& chart) = 0;
    // MOUSE, before its expressions are read: resets the mouse driver,
    // whatever the configuration says; false when none answers.
    virtual bool reset_mouse() = 0;
    // MOUSE: painting until a key. x and y (counted from the bottom row) and
    // colour give the start and receive the end.
    virtual void mouse_paint(int& x, int& y, int& colour) = 0;
    // The run has ended, stopped or failed: the text mode comes back, with
    // the mouse as the configuration sets it.
    virtual void run_ended() = 0;
};

// Runs the lines (which the syntax check has passed) in the graphics mode
// with the Configuration's colour chart, from a cleared screen, and calls
// dialog.run_ended when they end, stop or fail; PRINT tests with glyphs.
// Returns how the run ended: code 0 when it ran to its end, else the
// failure with its report, whose line is the index of the line where the
// run stopped. Changes of the colour chart (CHART, LOADCHART, COLORCHART)
// stay in the Configuration. Links between lines are 8-bit line indexes, so
// at most 255 lines run (a frame document holds 100).
language::RunFailure run_frame_details(config::Configuration& config, const language::GlyphTable& glyphs,
                                       std::span<const std::string> lines, FrameDialog& dialog);

}  // namespace jobs

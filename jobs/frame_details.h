#pragma once
// Running the frame details of the video frame editor: lines of the detail
// language that work on the graphics screen as a picture — loading and
// overlaying frames of video files, drawing pixels and text, replacing
// colours, moving and filtering the picture, editing the colour chart,
// painting with the mouse — and append the result to video files as full or
// delta frames.
//
// The run asks nothing and reports nothing: it leaves a pending signal and
// the error fields of the Configuration behind, and the caller (the frame
// editor's execute key, or volibex run) decides how to show them.
#include <span>
#include <string>
#include <vector>

#include "config/configuration.h"

namespace jobs {

// Runs the lines (which the syntax check has passed) in the graphics mode
// with the Configuration's colour chart, from a cleared screen, and returns
// in the text mode when they end, stop or fail. Afterwards the error line
// holds the index of the line where the run stopped; a pending signal tells
// the caller that a report is due. Changes of the colour chart (CHART,
// LOADCHART, COLORCHART) stay in the Configuration. Links between lines are
// 8-bit line indexes, so at most 255 lines run (a frame document holds 100).
void run_frame_details(config::Configuration& config, std::span<const std::string> lines);

}  // namespace jobs

#pragma once
// The object driver: the action details of one object, which place it (its
// position list), set the drawing defaults and draw object parts with
// COMPILE; the DIAGNOSE display that every kind of details shares; and the
// line reallocation done before a run.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "documents/document.h"
#include "language/exec_context.h"
#include "language/glyph_file.h"
#include "language/token.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "config/configuration.h"

namespace render {

// Runs the object's action details once for the current frame: loads the
// drawing defaults from the configuration texts into the run's state
// (stopping with "Configuration error" when they are out of range), empties
// the object's position list and runs the lines, which must be tokenised;
// they are linked here. The object parts' PRINT tests with glyphs.
void run_action_details(language::GlobalVariableTable* globals, language::RunState& state, config::Configuration& config,
                        const language::GlyphTable& glyphs, DepthBuffer& depth, const CameraRecord& camera,
                        documents::ObjectDocument& object, TransformList& object_list, std::span<language::TokenLine> lines);

// COMPILE [items]: alone, the parts from the first up to the first separator;
// with items, every part whose name begins with their text (separators
// included). A text that names no part stops with "Object part not defined".
void run_compile(language::GlobalVariableTable* globals, language::RunState& state, config::Configuration& config,
                 const language::GlyphTable& glyphs, DepthBuffer& depth, const CameraRecord& camera,
                 documents::ObjectDocument& object, const TransformList& object_list, const language::TokenLine& line,
                 language::ExecContext& context);

// Moves every line to a fresh allocation of exactly its length, in order,
// so that the lines lie packed before the large blocks of a run are taken.
void reallocate_lines(std::vector<std::string>& lines);

// The forms of the DIAGNOSE display's first text.
enum DiagnoseForm : int {
    DiagnosePixel = 1,    // object parts: the last plotted point
    DiagnoseGlobals = 2,  // action details: the number of global variables
    DiagnoseSize = 3,     // frame details (and any other form): the screen's size as a video frame
};
// DIAGNOSE items: two lines of small text at the top of the graphics screen
// in the colour, then one key: Enter switches the display off (the run's
// diagnose switch) until the next enable_diagnose, Esc stops the run ("User
// interrupt"). The strip under the text is put back afterwards. Nothing is
// waited for while a failure or key is pending, so it stays for the run to
// stop on. last_plotted is the point form 1 shows.
void show_diagnose(language::RunState& state, int16_t color, int form, language::ExecContext& context,
                   const language::TokenLine& line, PlottedPosition last_plotted = {});
// Switches the DIAGNOSE display on again (the start of every run of action
// details, object part and frame details).
void enable_diagnose(language::RunState& state);
bool diagnose_enabled(const language::RunState& state);

}  // namespace render

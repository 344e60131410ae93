#pragma once
// Statements that work on single screen positions rather than surfaces:
// PIXEL and PLOT, the tests that choose whether a block runs (the
// comparisons of IF and WHILE, the region test MARK, the text test PRINT
// with the layout TEXT sets), and the shade filter of the frame details.
//
// Every test leaves its answer in the context's condition (1 true, 0 false)
// and nothing else behind; the interpreter that called it owns the block
// the answer selects. Evaluation failures are left on the context's error
// count for the interpreter's after-statement check. Nothing here allocates.
#include <cstdint>

#include "language/exec_context.h"
#include "language/glyph_file.h"
#include "language/token.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "config/configuration.h"

namespace render {

// The layout of TEXT, kept by the running interpreter (one per run) and
// read by PRINT. test_x and test_y name the letters (0..25) whose values
// are the tested point; NoTestVariable there (before any TEXT, or after a
// TEXT whose tokens 1 or 3 are not single letters) makes every PRINT false.
inline constexpr int16_t NoTestVariable = -1;
struct TextBox {
    int16_t test_x = NoTestVariable;
    int16_t test_y = NoTestVariable;
    float left = 0.0f;         // x of the text's start
    float bottom = 0.0f;       // y of the text's base
    float cell_width = 0.0f;   // width of one character cell
    float cell_height = 0.0f;  // height of a character cell
};

// PIXEL x, y, c: colour c (low 8 bits) at column x, row y counted from the
// bottom; no depth test, the DepthBuffer is left alone. A position outside
// 0..319 x 0..199 stops the run with "Pixel position out of range"
// (signal 25) before c is evaluated.
void put_pixel(language::RunState& state, const language::TokenLine& line, language::ExecContext& context);

// PLOT x, y, z: the point carried to camera space through the three lists
// and, when it lies beyond the near plane and inside the screen, one
// depth-tested pixel in the running style.
void plot_3d(const language::TokenLine& line, language::ExecContext& context, const TransformList& part_list,
             const TransformList& object_list, const TransformList& camera_list, DepthBuffer& depth,
             const ViewRecord& view, const PixelStyle& style);

// The condition of IF and WHILE (and ELSE IF): chains of comparisons
// (a < b < c) joined by AND, which binds tighter, and OR. `before` is the
// index of the token before the condition (the keyword). Sets the condition
// and returns the index of the token that ended the condition.
int test_condition(const language::TokenLine& line, language::ExecContext& context, int before);

// MARK x, y, region: whether the point (x, y) lies in the region.
void test_mark(const language::TokenLine& line, language::ExecContext& context);

// A region (groups of shapes joined by the cap, shapes joined by the square;
// a shape is a point followed by a chain of arrow edges or by an ellipse)
// tested at the point (x, y). `before` is the index of the token before the
// region's first expression. Sets the condition and returns the index after
// the region. An empty line gives false.
int test_region(const language::TokenLine& line, language::ExecContext& context, int before, float x, float y);

// TEXT a, b AT x, y SIZE w, h: replaces the whole box.
void set_text_box(const language::TokenLine& line, language::ExecContext& context, TextBox& box);

// PRINT items: whether the point in the box's test variables lies inside a
// letter of the items' text laid out in the box, each character tested with
// its glyph script from the GlyphTable.
void test_text(const language::GlyphTable& glyphs, const language::TokenLine& line, language::ExecContext& context,
               const TextBox& box);

// Whether a point in a character's unit cell (0..1 across and up) lies in
// its glyph; false for characters without a script.
bool glyph_holds(const language::GlyphTable& glyphs, unsigned char character, language::ExecContext& context,
                 float x, float y);

// FILTER: smooths single-pixel steps between shades on the graphics screen,
// for the colour group 0..15 or, with AllGroups, every group. Two passes,
// in place, column by column.
inline constexpr int AllGroups = -1;
void filter_shades(int group);

}  // namespace render

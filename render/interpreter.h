#pragma once
// The object part interpreter: the links that give blocks their extent, the
// control flow shared by object parts and action details (IF, ELSE, WHILE,
// FOR, CALL, LABEL, END with their stacks), and the statement loop of one
// object part with its four contexts.
//
// Links. Blocks are given by indentation only: the block of a heading line
// is the run of following lines indented deeper. Before a run the blank
// counts of the second and third token of heading lines are overwritten
// with line indexes (link 1 and link 2); a part has at most 100 lines, so
// an index fits the 8-bit slot. resolve_blocks fills link 1,
// number_draw_loops (render/draw_loops.h) link 2 and the link 1 of DRAW.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "documents/document.h"
#include "language/exec_context.h"
#include "language/syntax_checker.h"
#include "language/token.h"
#include "render/draw_loops.h"
#include "render/pixels.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "config/configuration.h"

namespace render {

// --- links -----------------------------------------------------------------

inline int indentation(const language::TokenLine& line) { return line[0].blanks; }
// Link 1 lives in the second token, which every TokenLine has (at least the
// heading token and the end token).
inline int link1(const language::TokenLine& line) { return line[1].blanks; }
// Link 2 lives in the third token; a line of fewer tokens has none.
inline int link2(const language::TokenLine& line) { return line.size() > 2 ? line[2].blanks : 0; }
// The first line after `index` that is not indented deeper than it, or the
// line count.
int block_end(std::span<const language::TokenLine> lines, int index);

// Fills link 1 of the lines headed by FOR, LABEL, IF, ELSE, WHILE, PRINT and
// MARK with their block end, and of CALL lines with the index of the LABEL of
// the same name (compared without regard to case up to the first character
// that is neither letter nor digit; the first such LABEL). A CALL without its
// LABEL stores "Label NAME undefined" as the error detail, its line as the
// error line and raises signal 24; the remaining lines are still resolved.
// Empty (null) TokenLines are skipped.
void resolve_blocks(std::span<language::TokenLine> lines, language::RunState& state);

// --- the shared control flow -----------------------------------------------

// What FOR and CALL save and put back: the run's TransformList state, its
// colour and luster (the part's own in object parts, the run-state fields in
// action details) and the run-state quality, draw mode, wire and fast flags.
struct SavedState {
    int16_t list_base = 0;
    int16_t list_count = 0;
    int16_t color = 0;
    int16_t luster = 0;
    float quality = 0.0f;
    int16_t draw_mode = 0;
    int16_t wire = 0;
    int16_t fast = 0;
};

struct ForLevel {
    int variable = 0;   // letter index 0..25
    int body_line = 0;  // the line after the FOR
    int end_line = 0;   // link 1 of the FOR
    SavedState saved;
    float start = 0.0f;
    float end = 0.0f;
    float step = 1.0f;
};

struct WhileLevel {
    int line = 0;  // the WHILE line, which tests its condition again
    int end_line = 0;
};

struct CallLevel {
    int return_line = 0;  // the line after the CALL
    int end_line = 0;     // link 1 of the LABEL
    SavedState saved;
};

enum class LevelKind : uint8_t { For, While, Call };

// Depths are counts of levels in use. A depth of 10 is the error that
// check_run_state reports, so each stack has room for exactly 10 levels;
// a push at a full stack is refused (the run is stopping by then anyway).
struct ControlStacks {
    std::array<ForLevel, language::NestingLimit> for_levels;
    std::array<WhileLevel, language::NestingLimit> while_levels;
    std::array<CallLevel, language::NestingLimit> call_levels;
    int for_depth = 0;
    int while_depth = 0;
    int call_depth = 0;
    // The kinds of the open levels in the order they were opened, so that the
    // innermost level closes first whatever its kind.
    std::array<LevelKind, 3 * language::NestingLimit> order;
    int order_depth = 0;
};

struct ControlRun;
// Assignment with the letter at `index` (V = e, and the LET forms of IF and
// ELSE). Object parts repeat it in their parallel contexts.
using AssignLetter = void (*)(ControlRun& run, const language::TokenLine& line, int index);

// The state of one run of a detail list that the control statements use.
struct ControlRun {
    std::span<language::TokenLine> lines;
    language::ExecContext* context = nullptr;  // the main context
    language::RunState* state = nullptr;
    config::Configuration* config = nullptr;
    // Where the saved state comes from and goes back to. A kind of details
    // without a position list or a colour leaves them null: FOR and CALL
    // then save none, and ELSE COLOR runs like a bare ELSE.
    TransformList* list = nullptr;
    int16_t* color = nullptr;
    int16_t* luster = nullptr;
    AssignLetter assign = nullptr;
    ControlStacks stacks;
    int line = 0;
    int increment = 1;  // 0 when a statement has set the line itself
    int else_flag = 0;  // 1 when the next ELSE at the right place must run
    bool for_push_failed = false;  // "Too many nested for loops" at the last FOR
    // Called after a CALL has returned; true stops the level closing.
    bool (*after_return)(ControlRun& run) = nullptr;
};

// The current state that FOR and CALL save.
SavedState save_state(const ControlRun& run);
void restore_state(ControlRun& run, const SavedState& saved);

// The statements below take the run and the line at run.line; they set
// run.line and run.increment = 0 when they jump.

// IF condition [LET assignment]
void run_if(ControlRun& run, const language::TokenLine& line);
// ELSE [IF condition | COLOR e | LET assignment]
void run_else(ControlRun& run, const language::TokenLine& line);
// WHILE condition
void run_while(ControlRun& run, const language::TokenLine& line);
// FOR V = e1 TO e2 [STEP e3]. Object parts report the tenth level at the
// statement ("Too many nested for loops", and run.for_push_failed); action
// details leave the depth to check_run_state.
enum class ForDepthReport { AtStatement, ByCheck };
void run_for(ControlRun& run, const language::TokenLine& line, ForDepthReport report);
// CALL label
void run_call(ControlRun& run, const language::TokenLine& line);
// POST: the innermost FOR level keeps the current TransformList state.
void run_post(ControlRun& run);
// After a test that came out false (PRINT, MARK): jump past the line's block
// and arm the ELSE that stands there at the line's indentation.
void skip_block(ControlRun& run, const language::TokenLine& line);

// The level closing after each statement, at run.line: the innermost open
// level closes while its end line is the line. A FOR pass ends and repeats
// while the variable lies between start and end (both included, either
// order); a WHILE goes back to its heading, which tests again, and closing
// stops; a CALL returns, then after_return (when set) may take over and stop
// the closing. Innermost first whatever the kind: a WHILE that ends on the
// same line as the FOR around it closes before that FOR. The first
// `kept_levels` levels (in opening order) are left open. True when a FOR of
// an empty block stopped going round because a key or failure is pending:
// the run breaks then, at the statement it ran.
bool close_levels(ControlRun& run, int kept_levels = 0);

// --- the statement tables ----------------------------------------------------

// One statement of a run, found by the kind of the line's first token. Every
// kind of details passes its own run (PartRun, and the runs of the action,
// camera, light and frame details) as the ControlRun.
using Statement = void (*)(ControlRun& run, const language::TokenLine& line);
using StatementTable = std::array<Statement, 256>;

// The statements that run alike in several kinds of details, through the
// ControlRun alone, each in the kinds that know it: V = e (run.assign), NAME
// = e, SET, FLOAT, CHAR, READ, WRITE, IF, ELSE, WHILE, CALL, POST, MARK,
// PIXEL, the transform statements (on *run.list), COLOR and LUSTER (into
// *run.color and *run.luster), MODE, NORMAL, WIRE, FAST and RANDOMIZE. Every
// other first token does nothing. A kind's table starts as this one and sets
// its own statements.
StatementTable shared_statements(language::DetailKind details);

// --- drawing in batches ------------------------------------------------------

// The statements that may run while the primitives drawn before them wait
// in a draw batch (render/draw_batch.h): they neither read nor change the
// screen, the depths or the last plotted position otherwise than by drawing
// (drawing, arithmetic, control flow, transformations, style). Indexed by
// the first token's kind.
using BatchedStatements = std::array<bool, 256>;
// Those of object parts or of action details.
BatchedStatements batched_statements(language::DetailKind details);

// The lines of one run before which a draw batch must be drawn: a line
// whose statement is not batched, or whose expressions read the screen
// (X = PIXEL x, y). Nothing is marked for a buffer without a batch.
class PictureReaders {
public:
    PictureReaders(std::span<const language::TokenLine> lines, const BatchedStatements& batched,
                   const DepthBuffer& depth);
    bool before(int line) const { return line >= 0 && size_t(line) < reads_.size() && reads_[size_t(line)] != 0; }

private:
    std::vector<uint8_t> reads_;
};

// --- transform statements ----------------------------------------------------

// SHIFT, ROTATE, POLAR, ALIGN, POSITION and DISPLACE on `list`, evaluated in
// `context` (the do_ operations of render/transform_list.h). Returns false
// (nothing done) for any other statement.
bool run_transform_statement(const language::TokenLine& line, language::ExecContext& context, TransformList& list);

// A value truncated toward zero to a signed 16-bit integer (COLOR, LUSTER,
// MODE and the like). A value outside the 16-bit range, or NaN, gives
// -32768, which every range check rejects.
int16_t int16_of(float value);

// --- statement arguments -----------------------------------------------------

// The expression after the token at `separator` (the keyword, a comma or
// another separator), evaluated into context.result; returns the index of
// the token that ends it. A separator that is the end token starts the
// expression there, so a short line fails with the evaluator's own message
// instead of reading past its end.
int evaluate_after(const language::TokenLine& line, language::ExecContext& context, int separator);
// values.size() expressions, the first starting at token `first`, each next
// one after the separator that ends the one before (by evaluate_after).
// Returns the index of the token that ends the last one.
int evaluate_arguments(const language::TokenLine& line, language::ExecContext& context, int first,
                       std::span<float> values);

// --- one run of an object part ----------------------------------------------

// Everything one run of an object part owns, created at its start and
// released at its end.
struct PartRun : ControlRun {
    // Context 0 is the main context; 1, 2 and 3 hold the neighbouring rows and
    // layers of draw loops and never own arrays.
    std::array<std::unique_ptr<language::ExecContext>, 4> contexts;
    // (The run's state and the Configuration are ControlRun::state and config.)
    const language::GlyphTable* glyphs = nullptr;  // of PRINT
    language::GlobalVariableTable* globals = nullptr;
    DepthBuffer* depth = nullptr;
    const CameraRecord* camera = nullptr;
    const TransformList* object_list = nullptr;
    TransformList part_list;
    PixelStyle style;
    float part_quality = 0.0f;
    ViewRecord view;
    TextBox text_box;
    LoopState loops;
    LoopPrimitives primitives;

    language::ExecContext& main() { return *contexts[0]; }
};

// Runs part number part_index of the object: sets the error message to
// "Error in object part NAME", tokenises the lines, links them and runs
// them. object_list is the object's position list; PRINT tests with glyphs;
// the draw loops draw with `primitives`.
void run_object_part(language::GlobalVariableTable* globals, language::RunState& state, config::Configuration& config,
                     const language::GlyphTable& glyphs, DepthBuffer& depth, const CameraRecord& camera,
                     int part_index, documents::ObjectDocument& object, const TransformList& object_list,
                     const LoopPrimitives& primitives = {});

// The statement loop over lines already linked by resolve_blocks and
// number_draw_loops.
void interpret_part(std::span<language::TokenLine> lines, language::GlobalVariableTable* globals,
                    language::RunState& state, config::Configuration& config, const language::GlyphTable& glyphs, DepthBuffer& depth,
                    const CameraRecord& camera, const TransformList& object_list,
                    const LoopPrimitives& primitives = {});

}  // namespace render

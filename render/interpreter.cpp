/*
 * Runs the statements of an object part and supplies the control flow that other kinds of details
 * can share. run_object_part tokenizes the lines, resolve_blocks and number_draw_loops store jump
 * targets in the tokens, and interpret_part then executes line by line through a table indexed by
 * the heading's kind. Statements steer by changing line and increment in the run, while FOR, WHILE
 * and CALL push levels that close_levels ends once the line reaches their end line. After a
 * statement the order is fixed: check the state, advance, take a due draw loop point, close
 * levels. The links must be stored before a run starts.
 */
#include "render/interpreter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "language/evaluator.h"
#include "language/lexer.h"
#include "language/variables.h"
#include "platform/signals.h"
#include "render/draw_batch.h"
#include "render/object_driver.h"
#include "render/point_statements.h"

namespace render {

using language::ExecContext;
using language::TokenLine;
using language::letter_at;
namespace kind = language::kind;

namespace {

// Tests ASCII ranges only. The terminating null fails the test too, so a scan that stops at the
// first false stays inside the string.
bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Label names end at the first character that is neither letter nor digit.
bool same_label(const char* a, const char* b) {
    // Both names must end at the same position: "Wing" matches "WING" followed by a blank, while
    // "A1" and "A12" differ because only the first has ended after two characters.
    for (;; ++a, ++b) {
        const bool a_ends = !is_letter_or_digit(*a);
        const bool b_ends = !is_letter_or_digit(*b);
        if (a_ends || b_ends) return a_ends && b_ends;
        if (upper(*a) != upper(*b)) return false;
    }
}

// A line without a label name gives a terminated string instead of a null pointer, so same_label
// and label_detail can read the result without a test.
const char* label_text(const TokenLine& line) {
    return line.size() > 1 && line.kind(1) == kind::LabelName ? line.text(1) : "";
}

// "Label NAME undefined", the name taken up to its end.
std::string label_detail(const char* name) {
    size_t length = 0;
    while (is_letter_or_digit(name[length])) ++length;
    return "Label " + std::string(name, length) + " undefined";
}

// Checks no limit itself: the caller has tested the depth of its own stack. A push to for_levels,
// while_levels or call_levels needs exactly one push here, because close_levels reads the top
// entry to decide which of the three stacks to pop. Since each of those stops at NestingLimit, up
// to three times that many entries can be open together.
void push_order(ControlStacks& stacks, LevelKind level) { stacks.order[stacks.order_depth++] = level; }

// After a condition that skips its block: the line after the block, and the
// ELSE standing there at the heading's indentation runs.
void jump_past_block(ControlRun& run, const TokenLine& line) {
    run.line = link1(line);
    run.increment = 0;
    // The link equals the line count when the block reaches the end of the text, and then there is
    // no line to look at.
    if (run.line < int(run.lines.size())) {
        const TokenLine& next = run.lines[run.line];
        if (next && next.kind(0) == kind::Else && indentation(next) == indentation(line)) run.else_flag = 1;
    }
}

// IF from the token before the condition (0 for IF, 1 for ELSE IF).
void if_from(ControlRun& run, const TokenLine& line, int before) {
    // Stays 0 when the condition holds, which is what makes run_else skip the ELSE that follows
    // the block.
    run.else_flag = 0;
    ExecContext& context = *run.context;
    const int after = test_condition(line, context, before);
    if (context.condition != 0) {
        // Without a LET on the line a true condition does nothing more: the block is simply the
        // next lines, and the usual increment enters it.
        if (after < line.size() - 1 && line.kind(after) == kind::Let) run.assign(run, line, after + 1);
    } else {
        jump_past_block(run, line);
    }
}

}  // namespace

int16_t int16_of(float value) {
    // Truncates towards zero, so 2.9 gives 2 and -2.9 gives -2. Values outside the range, such as
    // 40000, become -32768. The comparison is written negated so that NaN, which fails both tests,
    // takes that path too instead of reaching a conversion that is undefined for it.
    if (!(value > -32769.0f && value < 32768.0f)) return -32768;
    return int16_t(int(value));
}

// The separator is the token just before the expression, and the returned index is that of the
// token which ended it. Calls can therefore be chained: in FOR V = e1 TO e2 the first call gets 2,
// the index of the equals sign, and returns the index of TO, which is the separator for e2.
int evaluate_after(const TokenLine& line, ExecContext& context, int separator) {
    return language::evaluate_expression(line, context, separator + 1);
}

// The size of the span sets how many expressions are asked for. DISK passes 9 as the first token:
// its four letters stand at tokens 1, 3, 5 and 7, each followed by a separator.
int evaluate_arguments(const TokenLine& line, ExecContext& context, int first, std::span<float> values) {
    return evaluate_list(line, context, first, values.data(), int(values.size()));
}

int block_end(std::span<const TokenLine> lines, int index) {
    const int count = int(lines.size());
    const int own = lines[index] ? indentation(lines[index]) : 0;
    for (int j = index + 1; j < count; ++j) {
        // A line without tokens counts as indentation 0 and so ends the block.
        const int other = lines[j] ? indentation(lines[j]) : 0;
        if (other <= own) return j;
    }
    // One past the last line is a valid result, so users of a link compare it with the line count
    // before they index with it.
    return count;
}

void resolve_blocks(std::span<TokenLine> lines, language::RunState& state) {
    const int count = int(lines.size());
    for (int i = 0; i < count; ++i) {
        TokenLine& line = lines[i];
        if (!line) continue;
        switch (line.kind(0)) {
            case kind::For:
            case kind::Label:
            case kind::Print:
            case kind::Mark:
            case kind::If:
            case kind::Else:
            case kind::While:
                // The link reuses the blanks field of token 1 and is one byte wide, so line
                // numbers, and the line count that block_end may return, have to fit in 0 to 255.
                line[1].blanks = uint8_t(block_end(lines, i));
                break;
            case kind::Call: {
                const char* name = label_text(line);
                int found = -1;
                // Searches from the top, so a LABEL may stand before or after its CALL, and of
                // several with the same name the first one is taken.
                for (int j = 0; j < count && found < 0; ++j) {
                    const TokenLine& other = lines[j];
                    if (other && other.kind(0) == kind::Label && other.size() > 1 &&
                        other.kind(1) == kind::LabelName && same_label(name, other.text(1)))
                        found = j;
                }
                if (found >= 0) {
                    // For a CALL the link is the line of the LABEL itself, not a block end.
                    // run_call reads the end of the block from the LABEL's own link.
                    line[1].blanks = uint8_t(found);
                } else {
                    // The loop goes on after a failure, so a later CALL without a LABEL replaces
                    // the detail and line stored by an earlier one.
                    state.error_detail = label_detail(name);
                    state.error_line = int16_t(i);
                    state.raise(platform::SignalStatement);
                }
                break;
            }
            default:
                break;
        }
    }
}

// --- the shared control flow -------------------------------------------------

SavedState save_state(const ControlRun& run) {
    // Only the base and count of the transform list are kept, not its entries: going back to them
    // drops what was appended since. The list, color and luster pointers may be null in details
    // that have none, and their fields then keep their defaults.
    SavedState s;
    if (run.list) {
        s.list_base = run.list->base;
        s.list_count = run.list->count;
    }
    if (run.color) s.color = *run.color;
    if (run.luster) s.luster = *run.luster;
    s.quality = run.state->current_quality;
    s.draw_mode = run.state->current_draw_mode;
    s.wire = run.state->wire_flag;
    s.fast = run.state->fast_flag;
    return s;
}

// Variables are not part of the saved state, so what a loop body or a called block assigns to them
// survives, while its transforms, colour, luster, quality, draw mode and wire and fast flags are
// undone.
void restore_state(ControlRun& run, const SavedState& s) {
    if (run.list) {
        run.list->base = s.list_base;
        run.list->count = s.list_count;
    }
    if (run.color) *run.color = s.color;
    if (run.luster) *run.luster = s.luster;
    run.state->current_quality = s.quality;
    run.state->current_draw_mode = s.draw_mode;
    run.state->wire_flag = s.wire;
    run.state->fast_flag = s.fast;
}

// IF condition [LET V = e]
void run_if(ControlRun& run, const TokenLine& line) { if_from(run, line, 0); }

// ELSE [IF condition | COLOR e | LET V = e]
void run_else(ControlRun& run, const TokenLine& line) {
    // With the flag at 0 the line was reached without a failed condition before it, for example by
    // running through the block of a true IF, so the whole ELSE block is skipped.
    if (run.else_flag == 0) {
        run.line = link1(line);
        run.increment = 0;
        return;
    }
    // Used up before the branch runs. An ELSE IF whose condition fails sets it again through
    // jump_past_block, which is how a chain passes from one ELSE to the next and stops at the
    // first condition that holds.
    run.else_flag = 0;
    switch (line.kind(1)) {
        case kind::If:
            if_from(run, line, 1);
            break;
        case kind::Color:
            // Details without a colour run ELSE COLOR like a bare ELSE.
            if (!run.color) break;
            evaluate_after(line, *run.context, 1);
            *run.color = int16_of(run.context->result);
            break;
        case kind::Let:
            if (line.size() > 3) run.assign(run, line, 2);
            break;
        default:
            break;
    }
}

// WHILE condition
void run_while(ControlRun& run, const TokenLine& line) {
    ExecContext& context = *run.context;
    // Runs again on every pass: close_levels removes the level at the block end and sends the line
    // back here, so the condition is tested afresh and a new level is pushed if it still holds.
    test_condition(line, context, 0);
    if (context.condition == 0) {
        run.line = link1(line);
        run.increment = 0;
        return;
    }
    ControlStacks& stacks = run.stacks;
    // With the stack full no level is pushed, so the block would run through once without coming
    // back.
    if (stacks.while_depth >= language::NestingLimit) return;
    stacks.while_levels[stacks.while_depth++] = WhileLevel{run.line, link1(line)};
    push_order(stacks, LevelKind::While);
}

// FOR V = e1 TO e2 [STEP e3]
void run_for(ControlRun& run, const TokenLine& line, ForDepthReport report) {
    // Cleared on each FOR so that interpret_part, which reads it in fast mode, sees only the
    // result of the statement just run.
    run.for_push_failed = false;
    ExecContext& context = *run.context;
    const int letter = letter_at(line, 1);
    if (letter < 0) return;
    ForLevel level;
    level.variable = letter;
    level.body_line = run.line + 1;
    level.end_line = link1(line);
    // Taken before the body runs. Each pass starts from this state again, and the end of the loop
    // returns to it, unless run_post has changed the transform part in between.
    level.saved = save_state(run);
    int index = evaluate_after(line, context, 2);
    level.start = context.result;
    index = evaluate_after(line, context, index);
    level.end = context.result;
    // Without a STEP the level keeps the default step of ForLevel.
    if (index < line.size() - 1 && line.kind(index) == kind::Step) {
        evaluate_after(line, context, index);
        level.step = context.result;
    }
    // The range is not tested here but only in close_levels, so the body runs at least once,
    // whatever start and end are.
    context.variables[letter] = level.start;

    ControlStacks& stacks = run.stacks;
    if (stacks.for_depth >= language::NestingLimit) return;
    stacks.for_levels[stacks.for_depth++] = level;
    push_order(stacks, LevelKind::For);
    // The error comes with the push that fills the last place, not with the one after it, so with
    // this report mode a depth equal to NestingLimit already stops the part.
    if (stacks.for_depth == language::NestingLimit && report == ForDepthReport::AtStatement) {
        run.state->error_detail = "Too many nested for loops";
        run.state->raise(platform::SignalStatement);
        run.for_push_failed = true;
    }
}

// CALL label
void run_call(ControlRun& run, const TokenLine& line) {
    const int target = link1(line);
    if (target >= int(run.lines.size())) return;
    const TokenLine& label = run.lines[target];
    // resolve_blocks has reported a CALL without its LABEL; such a run does
    // not start, but a line that is no LABEL is never jumped to.
    if (!label || label.kind(0) != kind::Label) return;
    ControlStacks& stacks = run.stacks;
    if (stacks.call_depth >= language::NestingLimit) return;
    // The return line is the one after the CALL, and the end line is the end of the LABEL's block.
    // The state is saved here so that the called block cannot change the caller's transforms or
    // drawing settings.
    stacks.call_levels[stacks.call_depth++] = CallLevel{run.line + 1, link1(label), save_state(run)};
    push_order(stacks, LevelKind::Call);
    run.line = target;
    run.increment = 0;
}

// Writes the current transform list bounds into the innermost open FOR level. restore_state then
// brings back these instead of the bounds at the loop's start, so transforms add up from pass to
// pass and remain after the loop. Outside a FOR it does nothing. The run must have a transform
// list.
void run_post(ControlRun& run) {
    ControlStacks& stacks = run.stacks;
    if (stacks.for_depth == 0) return;
    SavedState& saved = stacks.for_levels[stacks.for_depth - 1].saved;
    saved.list_base = run.list->base;
    saved.list_count = run.list->count;
}

void skip_block(ControlRun& run, const TokenLine& line) { jump_past_block(run, line); }

// Works from the innermost level outwards and stops at the first whose end line is not the current
// line. Levels below kept_levels stay open. The result is true only when a pending stop interrupts
// an empty FOR; in all other cases the caller continues at run.line.
bool close_levels(ControlRun& run, int kept_levels) {
    ControlStacks& stacks = run.stacks;
    while (stacks.order_depth > kept_levels) {
        switch (stacks.order[stacks.order_depth - 1]) {
            case LevelKind::For: {
                const ForLevel& level = stacks.for_levels[stacks.for_depth - 1];
                if (level.end_line != run.line) return false;
                // Must come before the variable is stepped and the line moves: both the next pass
                // and the code after the loop start from the saved state.
                restore_state(run, level.saved);
                // The step is added to the variable's present value, so an assignment to it in the
                // body affects the number of passes.
                float& variable = run.context->variables[level.variable];
                variable = variable + level.step;
                // The two limits are put in order, so the sign of the step is not looked at. From
                // 1 to 5 with step 2 the body runs for 1, 3 and 5 and the variable is left at 7;
                // from 5 to 1 with step -2 it runs for 5, 3 and 1 and ends at -1.
                const float low = level.start < level.end ? level.start : level.end;
                const float high = level.start < level.end ? level.end : level.start;
                if (variable >= low && variable <= high) {
                    // The level stays on the stack unchanged for the next pass.
                    run.line = level.body_line;
                    // An empty block passes here again at once and never
                    // reaches a statement, so the keyboard is polled here:
                    // a FOR that never ends (STEP 0) stays breakable.
                    if (level.body_line == level.end_line && run.state->stop_pending()) return true;
                } else {
                    // The line stays where it is, so the surrounding while loop can close further
                    // levels that end on this same line.
                    --stacks.for_depth;
                    --stacks.order_depth;
                }
                break;
            }
            case LevelKind::While: {
                const WhileLevel& level = stacks.while_levels[stacks.while_depth - 1];
                if (level.end_line != run.line) return false;
                --stacks.while_depth;
                --stacks.order_depth;
                // The heading has to run next to test its condition, so no outer level may be
                // closed now even if it ends on the same line as this block.
                run.line = level.line;
                return false;
            }
            case LevelKind::Call: {
                const CallLevel& level = stacks.call_levels[stacks.call_depth - 1];
                if (level.end_line != run.line) return false;
                --stacks.call_depth;
                --stacks.order_depth;
                // The line moves to the caller before the hook is asked, since the hook compares
                // it with the end of a draw loop. If the hook has handled the line, closing stops
                // here; otherwise the loop goes on with levels that end on the return line.
                run.line = level.return_line;
                restore_state(run, level.saved);
                if (run.after_return && run.after_return(run)) return false;
                break;
            }
        }
    }
    return false;
}

// --- transform statements ------------------------------------------------------

bool run_transform_statement(const TokenLine& line, ExecContext& context, TransformList& list) {
    // Any other heading leaves the list untouched and returns false.
    switch (line.kind(0)) {
        case kind::Shift:
            do_shift(line, list, context);
            return true;
        case kind::Rotate:
            do_rotate(line, list, context);
            return true;
        case kind::Polar:
            do_polar(line, list, context);
            return true;
        case kind::Align:
            do_align(line, list, context);
            return true;
        case kind::Position:
            do_position(line, list, context);
            return true;
        case kind::Displace:
            do_displace(line, list, context);
            return true;
        default:
            return false;
    }
}

// --- the statements object parts and action details share ---------------------

namespace {

// The value of the expression that starts at token `start`, in the main
// context.
float value_from(ControlRun& run, const TokenLine& line, int start) {
    evaluate_after(line, *run.context, start - 1);
    return run.context->result;
}

// Fills the table places of headings that a kind of detail does not use, so dispatch needs no null
// test.
void do_nothing(ControlRun&, const TokenLine&) {}
void do_assign(ControlRun& run, const TokenLine& line) { run.assign(run, line, 0); }
void do_set(ControlRun& run, const TokenLine& line) { language::define_global(line, *run.context, 0); }
void do_array(ControlRun& run, const TokenLine& line) { language::declare_array(line, *run.context, 0, *run.state); }
void do_read(ControlRun& run, const TokenLine& line) {
    language::read_data_file(line, *run.context, *run.config, *run.state);
}
void do_write(ControlRun& run, const TokenLine& line) {
    language::write_data_file(line, *run.context, *run.config, *run.state);
}
void do_if(ControlRun& run, const TokenLine& line) { run_if(run, line); }
void do_else(ControlRun& run, const TokenLine& line) { run_else(run, line); }
void do_while(ControlRun& run, const TokenLine& line) { run_while(run, line); }
void do_call(ControlRun& run, const TokenLine& line) { run_call(run, line); }
void do_post(ControlRun& run, const TokenLine&) { run_post(run); }
void do_transform(ControlRun& run, const TokenLine& line) { run_transform_statement(line, *run.context, *run.list); }
// No range test here: a value too large for the type becomes -32768, which check_part_state then
// refuses in an object part. The pointer must be set, so the table lists this statement only for
// parts and actions.
void do_color(ControlRun& run, const TokenLine& line) { *run.color = int16_of(value_from(run, line, 1)); }
void do_luster(ControlRun& run, const TokenLine& line) { *run.luster = int16_of(value_from(run, line, 1)); }
void do_mode(ControlRun& run, const TokenLine& line) {
    run.state->current_draw_mode = int16_of(value_from(run, line, 1));
}
// Clears both flags. WIRE and FAST each set their own without touching the other, so they can be
// in force together.
void do_normal(ControlRun& run, const TokenLine&) {
    run.state->wire_flag = 0;
    run.state->fast_flag = 0;
}
void do_wire(ControlRun& run, const TokenLine&) { run.state->wire_flag = 1; }
void do_fast(ControlRun& run, const TokenLine&) { run.state->fast_flag = 1; }
void do_randomize(ControlRun& run, const TokenLine& line) {
    language::randomize(run.state->random_state, value_from(run, line, 1));
}

void do_global(ControlRun& run, const TokenLine& line) { language::assign_global(line, *run.context, 0); }
// A failed test acts like a false IF: the block is skipped and an ELSE at the same indentation is
// armed.
void do_mark(ControlRun& run, const TokenLine& line) {
    test_mark(line, *run.context);
    if (run.context->condition == 0) skip_block(run, line);
}
void do_pixel(ControlRun& run, const TokenLine& line) { put_pixel(*run.state, line, *run.context); }

// The kinds of details a shared statement runs in.
enum KindMask : uint8_t {
    // One bit for each kind, at the position of its DetailKind value. make_statements builds its
    // mask the same way, so a kind used here needs a value below 8 to fit the byte.
    Parts = 1 << int(language::DetailKind::ObjectPart),
    Action = 1 << int(language::DetailKind::Action),
    Camera = 1 << int(language::DetailKind::Camera),
    Light = 1 << int(language::DetailKind::Light),
    Frame = 1 << int(language::DetailKind::Frame),
    All = Parts | Action | Camera | Light | Frame,
};

struct SharedStatement {
    uint8_t first;
    Statement run;
    uint8_t kinds;
};

// V = e (every variable letter) runs in all kinds through run.assign.
constexpr SharedStatement SharedStatements[] = {
    {kind::Name, do_global, Parts | Action | Camera | Light},
    {kind::Set, do_set, Parts | Action | Camera | Light},
    {kind::If, do_if, All},
    {kind::Else, do_else, All},
    {kind::While, do_while, Parts | Action},
    {kind::Call, do_call, Parts | Action | Frame},
    {kind::Float, do_array, Parts | Action | Frame},
    {kind::Char, do_array, Parts | Action | Frame},
    {kind::Read, do_read, Parts | Action | Frame},
    {kind::Write, do_write, Parts | Action | Frame},
    {kind::Mark, do_mark, Parts | Frame},
    {kind::Pixel, do_pixel, Parts | Frame},
    {kind::Post, do_post, Parts | Action},
    {kind::Shift, do_transform, Parts | Action | Camera},
    {kind::Rotate, do_transform, Parts | Action | Camera},
    {kind::Polar, do_transform, Parts | Action | Camera},
    {kind::Align, do_transform, Parts | Action},
    {kind::Position, do_transform, Parts | Action | Camera},
    {kind::Displace, do_transform, Parts | Action | Camera},
    {kind::Color, do_color, Parts | Action},
    {kind::Luster, do_luster, Parts | Action},
    {kind::Mode, do_mode, Parts | Action},
    {kind::Normal, do_normal, Parts | Action},
    {kind::Wire, do_wire, Parts | Action},
    {kind::Fast, do_fast, Parts | Action},
    {kind::Randomize, do_randomize, Parts | Action},
};

// The order matters: the do_nothing default is laid down first, then the assignments and shared
// statements overwrite it. Headings not listed for this kind therefore do nothing unless the
// caller fills them in, as PartStatements does with FOR.
constexpr StatementTable make_statements(language::DetailKind details) {
    const uint8_t mask = uint8_t(1 << int(details));
    StatementTable table{};
    for (auto& f : table) f = do_nothing;
    for (int k = kind::VariableA; k <= kind::VariableZ; ++k) table[k] = do_assign;
    for (const SharedStatement& s : SharedStatements)
        if (s.kinds & mask) table[s.first] = s.run;
    return table;
}

}  // namespace

StatementTable shared_statements(language::DetailKind details) { return make_statements(details); }

// Outside them: PIXEL, DIAGNOSE, GAPFILL, ZBUFFER, DISTANCE and the
// statements of arrays and data files, which see the picture whole.
BatchedStatements batched_statements(language::DetailKind details) {
    // Starts out all false, so a heading that is not listed counts as a reader of the picture, and
    // queued drawing is flushed before it runs.
    BatchedStatements batched{};
    for (int k = kind::VariableA; k <= kind::VariableZ; ++k) batched[k] = true;
    for (const uint8_t k : {kind::EndOfLine, kind::Name, kind::Set, kind::If, kind::Else, kind::While, kind::For,
                            kind::Call, kind::Label, kind::End, kind::Post, kind::Shift, kind::Rotate,
                            kind::Position, kind::Polar, kind::Align, kind::Displace, kind::Color, kind::Luster,
                            kind::Mode, kind::Normal, kind::Wire, kind::Fast, kind::Randomize, kind::Quality})
        batched[k] = true;
    if (details == language::DetailKind::ObjectPart)
        for (const uint8_t k : {kind::Radial, kind::Polygon, kind::Plot, kind::Text, kind::Print, kind::Mark, kind::Draw,
                                kind::Disk, kind::Cylinder, kind::Sphere, kind::Convert, kind::Compass})
            batched[k] = true;
    if (details == language::DetailKind::Action) batched[kind::Compile] = true;
    return batched;
}

// Decides once for each line, before the run, whether it needs the finished picture. Without a
// batch there is nothing to flush and no marks are made.
PictureReaders::PictureReaders(std::span<const TokenLine> lines, const BatchedStatements& batched,
                               const DepthBuffer& depth) {
    if (!depth.batch) return;
    reads_.assign(lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const TokenLine& line = lines[i];
        if (!line) continue;  // does nothing
        bool reads = !batched[line.kind(0)];
        // A batched heading is not enough: an assignment or condition that uses PIXEL inside its
        // expression reads the picture as well, so the whole line is searched.
        for (int t = 0; t < line.size() && !reads; ++t) reads = line.kind(t) == kind::Pixel;
        reads_[i] = reads ? 1 : 0;
    }
}

// --- one run of an object part ----------------------------------------------------

namespace {

// Context 0 carries the current row. Conditions and statement arguments are evaluated in it alone;
// the other contexts only follow assignments for the previous row and layer.
ExecContext& main_context(PartRun& run) { return *run.contexts[0]; }

// The part's own statements take the PartRun that the table passes as its
// ControlRun.
template <void (*Run)(PartRun&, const TokenLine&)>
void part_statement(ControlRun& run, const TokenLine& line) {
    // The cast holds because this table is run only by interpret_part, which passes a PartRun.
    Run(static_cast<PartRun&>(run), line);
}

// V = e, with the parallel rows: a draw loop of position 1 or an open
// circular loop evaluates the expression again for the previous row in
// context 1, a draw loop of position 2 for the previous layer in contexts 2
// and 3. Array elements are assigned in context 0 only.
void assign_in_part(ControlRun& control, const TokenLine& line, int index) {
    PartRun& run = static_cast<PartRun&>(control);
    if (index >= line.size() - 1) return;
    // A global assignment is made once and not repeated for the parallel rows.
    if (line.kind(index) == kind::Name) {
        language::assign_global(line, main_context(run), index);
        return;
    }
    if (!language::is_variable(line.kind(index))) return;
    language::assign_variable(line, main_context(run), index);
    if (line.kind(index + 1) == kind::LeftBracket) return;
    // With two combined DRAW lines an assignment in the body is evaluated twice, in contexts 0 and
    // 1; with three, four times. Each context holds its own loop variables, so the same expression
    // gives the matching point on the neighbouring row or layer.
    const LoopState& loops = run.loops;
    if (loops.positions[1].active || loops.circular.open_count > 0)
        language::assign_variable(line, *run.contexts[1], index);
    if (loops.positions[2].active) {
        language::assign_variable(line, *run.contexts[2], index);
        language::assign_variable(line, *run.contexts[3], index);
    }
}

// After a CALL returns onto the block end of the running loop, the
// loop-end step takes over at once.
bool loop_end_after_return(ControlRun& control) {
    // Called by close_levels once the CALL level is gone and the caller's state is back. Taking
    // the point here keeps close_levels from first ending outer levels that share this end line.
    // True tells it to stop, as the step may have moved the line back to the body.
    PartRun& run = static_cast<PartRun&>(control);
    const LoopState& loops = run.loops;
    if (run.line == loops.block_end && (loops.circular.open_count == 1 || loops.draw_active)) {
        loop_end_step(run);
        return true;
    }
    return false;
}

void do_for(ControlRun& run, const TokenLine& line) { run_for(run, line, ForDepthReport::AtStatement); }

// The part's own quality, range-checked after the statement; the view's
// sampling step was fixed when the part started.
void do_quality(PartRun& run, const TokenLine& line) { run.part_quality = value_from(run, line, 1); }
void do_radial(PartRun& run, const TokenLine& line) { value_from(run, line, 1); }
void do_polygon(PartRun& run, const TokenLine& line) {
    draw_polygon(line, main_context(run), *run.depth, run.view, run.style, run.part_list, *run.object_list,
                run.camera->camera_list, run.state->wire_flag != 0 ? WireMode::Wire : WireMode::Filled);
}
void do_plot(PartRun& run, const TokenLine& line) {
    plot_3d(line, main_context(run), run.part_list, *run.object_list, run.camera->camera_list, *run.depth, run.view,
            run.style);
}
// Stores the box in the run, where later PRINT statements read it, so TEXT has to come before the
// PRINT it is meant for.
void do_text(PartRun& run, const TokenLine& line) { set_text_box(line, main_context(run), run.text_box); }
// The text test sets the condition, and a failed one skips the block just as a false IF does.
void do_print(PartRun& run, const TokenLine& line) {
    test_text(*run.glyphs, line, main_context(run), run.text_box);
    if (main_context(run).condition == 0) skip_block(run, line);
}
// Reads what was plotted last. Its heading is not among the batched ones, so queued drawing has
// been flushed by the time it runs.
void do_diagnose(PartRun& run, const TokenLine& line) {
    show_diagnose(*run.state, run.state->current_color, DiagnosePixel, main_context(run), line,
                  run.depth->last_plotted);
}

// The member initializer lays down the shared table first, and the constructor then puts the
// part's own statements over the do_nothing entries. Both arrays are indexed directly by the
// one-byte heading kind.
struct PartStatements {
    StatementTable table = make_statements(language::DetailKind::ObjectPart);
    bool ends[256]{};  // END
    constexpr PartStatements() {
        table[kind::For] = do_for;
        table[kind::Quality] = part_statement<do_quality>;
        table[kind::Radial] = part_statement<do_radial>;
        table[kind::Polygon] = part_statement<do_polygon>;
        table[kind::Plot] = part_statement<do_plot>;
        table[kind::Text] = part_statement<do_text>;
        table[kind::Print] = part_statement<do_print>;
        table[kind::Diagnose] = part_statement<do_diagnose>;
        table[kind::Draw] = part_statement<run_draw>;
        table[kind::Disk] = part_statement<run_disk>;
        table[kind::Cylinder] = part_statement<run_cylinder>;
        table[kind::Sphere] = part_statement<run_sphere>;
        table[kind::Convert] = part_statement<run_convert>;
        table[kind::Compass] = part_statement<run_compass>;
        table[kind::Zbuffer] = part_statement<run_zbuffer>;
        table[kind::Distance] = part_statement<run_distance>;
        ends[kind::End] = true;
    }
};
constexpr PartStatements part_statements;

const BatchedStatements batched_part_statements = batched_statements(language::DetailKind::ObjectPart);

// The raised signal stops a normal run, while the error count is what a fast run looks at, so both
// are needed.
void range_error(PartRun& run, const char* detail) {
    run.state->error_detail = detail;
    run.state->raise(platform::SignalStatement);
    ++main_context(run).error_count;
}

// The part's own checks after check_run_state; the first that fails reports.
bool check_part_state(PartRun& run) {
    // The limits are colour 0 to 255, luster 0 to 2 and quality from 0 up to but not including 10;
    // the negated quality test also refuses NaN. An open circular loop excludes a draw loop and a
    // second circular loop because they would share the same positions, block end and row flag.
    const CircularLoop& circular = run.loops.circular;
    if (circular.open_count > 0 && run.loops.draw_active) {
        range_error(run, "Circular loop mixed with draw loop");
    } else if (circular.open_count > 1) {
        range_error(run, "Circular loops in conflict");
    } else if (run.style.color < 0 || run.style.color > 255) {
        range_error(run, "Color 0 to 255");
    } else if (!(run.part_quality >= 0.0f && run.part_quality < 10.0f)) {
        range_error(run, "Quality 0 to 10");
    } else if (run.style.luster < 0 || run.style.luster > 2) {
        range_error(run, "Luster 0 to 2");
    } else {
        return false;
    }
    return true;
}

}  // namespace

void interpret_part(std::span<TokenLine> lines, language::GlobalVariableTable* globals, language::RunState& state,
                    config::Configuration& config,
                    const language::GlyphTable& glyphs, DepthBuffer& depth, const CameraRecord& camera,
                    const TransformList& object_list, const LoopPrimitives& primitives) {
    PartRun run;
    run.primitives = primitives;
    run.lines = lines;
    run.glyphs = &glyphs;
    run.globals = globals;
    run.state = &state;
    run.config = &config;
    // The list, color and luster pointers lead into the run itself, so it must stay in place and
    // not be copied while they are in use.
    run.list = &run.part_list;
    run.color = &run.style.color;
    run.luster = &run.style.luster;
    run.assign = assign_in_part;
    run.after_return = loop_end_after_return;
    run.depth = &depth;
    run.camera = &camera;
    run.object_list = &object_list;
    run.style.color = state.current_color;
    run.style.luster = state.current_luster;
    run.part_quality = state.current_quality;
    run.view = make_view(camera, state.current_quality);
    // The contexts are created in order and creation stops at the first failure, so a test of the
    // last one is enough to know that all four exist.
    for (auto& context : run.contexts) {
        context = language::create_exec_context(globals, state);
        if (!context) break;
    }
    const bool created = run.contexts[3] != nullptr;
    if (created) {
        run.context = run.contexts[0].get();
        enable_diagnose(state);
        state.error_line = -1;
    }

    const int count = int(lines.size());
    if (created && !state.stop_pending()) {
        ExecContext& context = main_context(run);
        // Built after the links and before the first statement; the marks stay valid because the
        // token kinds do not change during the run.
        const PictureReaders readers(lines, batched_part_statements, depth);
        while (run.line < count) {
            // Kept because a statement may change run.line, and an error has to name the line that
            // caused it.
            const int statement_line = run.line;
            const TokenLine& line = lines[run.line];
            run.increment = 1;
            const uint8_t heading = line ? line.kind(0) : kind::EndOfLine;
            if (part_statements.ends[heading]) break;
            // Has to happen before the statement runs, otherwise it would see a picture that lacks
            // the drawing still queued.
            if (readers.before(statement_line)) flush_drawing(depth);
            part_statements.table[heading](run, line);

            const ControlStacks& stacks = run.stacks;
            // The common checks come first, and the part's own are made only if those pass, so the
            // detail of the first failure is not overwritten.
            bool failed = language::check_run_state(stacks.for_depth, stacks.while_depth, stacks.call_depth,
                                                    run.part_list.count, context, state);
            if (!failed) failed = check_part_state(run);

            // Fast mode does not poll the keyboard: only what this run counted
            // itself stops it. A stop here names the statement's own line,
            // also when it had already jumped (a CALL).
            const bool stop = state.fast_flag == 0 ? state.stop_pending()
                                                    : (context.error_count != 0 || failed || run.for_push_failed);
            if (stop) {
                run.line = statement_line;
                break;
            }

            // Statements that jumped have set increment to 0 and line to their target; the others
            // move on by one.
            run.line += run.increment;
            bool broken = false;
            if (loop_end_due(run)) {
                // A FOR, WHILE or CALL opened inside the loop body that ends
                // on the body's last line finishes before the point is taken;
                // the levels around the loop close after its step.
                broken = close_levels(run, run.loops.levels_outside);
                if (!broken && loop_end_due(run)) loop_end_step(run);
            }
            // This call keeps no levels, so it also closes those around a draw loop. After a break
            // the line goes back to the statement, because close_levels has already moved it to
            // the loop body.
            if (broken || close_levels(run)) {
                run.line = statement_line;
                break;
            }
        }
    }

    // On a normal end this is the line count or the line of END; after an error it is the line of
    // the statement that stopped the run.
    state.error_line = int16_t(run.line);
    if (run.contexts[0]) language::free_exec_context(run.contexts[0]);
}

void run_object_part(language::GlobalVariableTable* globals, language::RunState& state, config::Configuration& config,
                     const language::GlyphTable& glyphs, DepthBuffer& depth, const CameraRecord& camera,
                     int part_index, documents::ObjectDocument& object, const TransformList& object_list,
                     const LoopPrimitives& primitives) {
    // An index outside the object returns before any of the error texts are changed.
    if (part_index < 0 || part_index >= int(object.parts.size())) return;
    documents::NamedSection& part = object.parts[part_index];
    const std::string_view name = documents::field_text(part.name);
    // Set before tokenizing, so a failure at any later stage is already tied to this part.
    state.error_message.assign("Error in object part ").append(name);
    state.error_part.assign(name);

    std::array<TokenLine, documents::MaxSectionLines> tokens;
    // Lines past MaxSectionLines are left out, since the token array has a fixed size.
    const int count = std::min(part.lines.count(), documents::MaxSectionLines);
    for (int i = 0; i < count; ++i) {
        tokens[i] = language::tokenize_line(part.lines.lines[i].data());
        // One line that cannot be tokenized ends the whole part before any statement has run.
        if (!tokens[i]) {
            state.raise(platform::SignalOutOfMemoryLines);
            return;
        }
    }
    const std::span<TokenLine> lines(tokens.data(), count);
    // Both passes write into the tokens that interpret_part reads, so they must come first. Either
    // can raise a signal, for a missing LABEL or a fourth combined DRAW, and the second test then
    // keeps the part from starting with incomplete links.
    if (!state.stop_pending()) {
        resolve_blocks(lines, state);
        number_draw_loops(lines, state);
    }
    if (!state.stop_pending())
        interpret_part(lines, globals, state, config, glyphs, depth, camera, object_list, primitives);
}

}  // namespace render

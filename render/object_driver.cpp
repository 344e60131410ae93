/*
 * Runs an object's action details: the drawing state is reset from the configuration, then token
 * lines are stepped through one at a time, each dispatched through a statement table on the kind
 * of its first token. COMPILE lines lead to run_compile, which runs the object's parts, either a
 * leading group or those chosen by name. The handlers share one ActionRun and the RunState behind
 * it; a failure or key is left pending in that state, and the loop polls it before each statement.
 * DIAGNOSE overlays a two-line strip on the picture, reads a key and puts the covered pixels back.
 */
#include "render/object_driver.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "language/evaluator.h"
#include "language/variables.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "render/draw_batch.h"
#include "render/interpreter.h"
#include "platform/graphics.h"
#include "video/frame_image.h"

namespace render {

using language::ExecContext;
using language::TokenLine;
namespace kind = language::kind;

namespace {

constexpr uint8_t EnterKey = 13;
constexpr uint8_t EscKey = 27;

// The drawing defaults are decimal integers whose 16-bit value is
// range-checked afterwards; one beyond 16 bits is taken as -32768, which
// every range check refuses.
int16_t integer_setting(int value) {
    // A plain cast would wrap: 65537 would become 1 and pass for a valid setting, whereas here it
    // becomes -32768 and is refused.
    return (value < -32768 || value > 32767) ? int16_t(-32768) : int16_t(value);
}

void load_defaults(language::RunState& state, const config::Configuration& config) {
    const config::SettingValues& settings = config.values;
    state.current_color = integer_setting(settings.object_color);
    state.current_luster = integer_setting(settings.object_luster);
    state.current_draw_mode = integer_setting(settings.draw_mode);
    state.current_quality = settings.object_quality;
    state.wire_flag = settings.wire ? 1 : 0;
    state.fast_flag = settings.fast ? 1 : 0;
}

// The run of one object's action details.
struct ActionRun : ControlRun {
    // The pointers are borrowed from the caller of run_action_details and set before the first
    // statement; the handlers dereference all but globals without a test.
    const language::GlyphTable* glyphs = nullptr;
    language::GlobalVariableTable* globals = nullptr;
    DepthBuffer* depth = nullptr;
    const CameraRecord* camera = nullptr;
    documents::ObjectDocument* object = nullptr;
    // Set by END. The loop leaves on it before the state check and close_levels, so neither runs
    // for that statement.
    bool ended = false;
};

// The action run's own statements take the ActionRun that the table passes
// as its ControlRun.
template <void (*Run)(ActionRun&, const TokenLine&)>
void action_statement(ControlRun& run, const TokenLine& line) {
    // The downcast holds only because this table is dispatched with an ActionRun; a run of another
    // type must not use these entries.
    Run(static_cast<ActionRun&>(run), line);
}

void assign_plain(ControlRun& run, const TokenLine& line, int index) {
    // The last token has nothing after it to assign: in a line of 4 tokens, index 3 or above is
    // ignored. Tokens that are neither names nor variables are passed over as well.
    if (index >= line.size() - 1) return;
    if (line.kind(index) == kind::Name)
        language::assign_global(line, *run.context, index);
    else if (language::is_variable(line.kind(index)))
        language::assign_variable(line, *run.context, index);
}

void do_for(ControlRun& run, const TokenLine& line) { run_for(run, line, ForDepthReport::ByCheck); }
void do_end(ActionRun& run, const TokenLine&) { run.ended = true; }
void do_quality(ActionRun& run, const TokenLine& line) {
    // The evaluation leaves its value in the context's result, which is read straight afterwards.
    evaluate_after(line, *run.context, 0);
    run.state->current_quality = run.context->result;
}
void do_compile(ActionRun& run, const TokenLine& line) {
    run_compile(run.globals, *run.state, *run.config, *run.glyphs, *run.depth, *run.camera, *run.object, *run.list, line,
                *run.context);
}
void do_diagnose(ActionRun& run, const TokenLine& line) {
    show_diagnose(*run.state, run.state->current_color, DiagnoseGlobals, *run.context, line);
}
void do_gapfill(ActionRun& run, const TokenLine&) { gap_fill_depth(*run.depth, run.state); }

struct ActionStatements {
    // Starts from the statements shared with other kinds of details; the constructor then replaces
    // only the entries that act differently here.
    StatementTable table = shared_statements(language::DetailKind::Action);
    ActionStatements() {
        table[kind::For] = do_for;
        table[kind::End] = action_statement<do_end>;
        table[kind::Quality] = action_statement<do_quality>;
        table[kind::Compile] = action_statement<do_compile>;
        table[kind::Diagnose] = action_statement<do_diagnose>;
        table[kind::Gapfill] = action_statement<do_gapfill>;
    }
};
// Made from constant tables alone: sound in whatever order the sources are
// initialised.
const ActionStatements action_statements;

const BatchedStatements batched_action_statements = batched_statements(language::DetailKind::Action);

// A case-sensitive prefix test: "WHEEL" selects both "WHEEL" and "WHEEL LEFT", but a text longer
// than the name never matches.
bool starts_with(const char* name, const char* text) {
    return std::strncmp(name, text, std::strlen(text)) == 0;
}

}  // namespace

void run_action_details(language::GlobalVariableTable* globals, language::RunState& state, config::Configuration& config,
                        const language::GlyphTable& glyphs, DepthBuffer& depth, const CameraRecord& camera,
                        documents::ObjectDocument& object, TransformList& object_list, std::span<TokenLine> lines) {
    load_defaults(state, config);
    std::unique_ptr<ExecContext> context = language::create_exec_context(globals, state);
    if (!context) return;

    ActionRun run;
    run.lines = lines;
    run.context = context.get();
    run.state = &state;
    run.config = &config;
    run.list = &object_list;
    // Colour and luster are reached through pointers into the state, so a change made through the
    // run is what later readers of the state, such as DIAGNOSE, see.
    run.color = &state.current_color;
    run.luster = &state.current_luster;
    run.assign = assign_plain;
    run.glyphs = &glyphs;
    run.globals = globals;
    run.depth = &depth;
    run.camera = &camera;
    run.object = &object;

    // Each run begins with an empty transform list, whatever the previous run left in it.
    object_list.base = 0;
    object_list.count = 0;
    // A CALL without its LABEL is reported with its own line, not as a
    // configuration error: the run does not start.
    state.error_message = "Error in action details";
    resolve_blocks(lines, state);
    enable_diagnose(state);
    // Checked before any statement has run, with all depths at 0. If resolving the blocks already
    // failed, this is skipped so that its message and line are not overwritten.
    if (!state.stop_pending()) {
        state.error_line = -1;
        state.error_message = "Configuration error";
        language::check_run_state(0, 0, 0, object_list.count, *context, state);
    }

    const int count = int(lines.size());
    const PictureReaders readers(lines, batched_action_statements, depth);
    while (run.line < count) {
        if (state.stop_pending()) break;
        // Reset for every statement: a handler that leaves it alone moves on to the next line, and
        // a jump is made by changing it.
        run.increment = 1;
        state.error_message = "Error in action details";
        state.error_line = int16_t(run.line);
        const TokenLine& line = lines[run.line];
        // Batched drawing has to reach the depth buffer before a statement that reads the picture,
        // so the flush comes ahead of the dispatch.
        if (readers.before(run.line)) flush_drawing(depth);
        action_statements.table[line ? line.kind(0) : kind::EndOfLine](run, line);
        if (run.ended) break;
        const ControlStacks& stacks = run.stacks;
        // Runs before the line advances; a failure it leaves pending ends the loop at the top of
        // the next turn, with error_line still naming this statement.
        language::check_run_state(stacks.for_depth, stacks.while_depth, stacks.call_depth, object_list.count,
                                  *context, state);
        run.line += run.increment;
        if (close_levels(run)) break;  // the report names the statement's line, set above
    }
    language::free_exec_context(context);
}

void run_compile(language::GlobalVariableTable* globals, language::RunState& state, config::Configuration& config,
                 const language::GlyphTable& glyphs, DepthBuffer& depth, const CameraRecord& camera,
                 documents::ObjectDocument& object, const TransformList& object_list, const TokenLine& line,
                 ExecContext& context) {
    const int parts = int(object.parts.size());
    if (line.size() < 2 || line.kind(1) == kind::EndOfLine) {
        // A plain COMPILE ends at the first separator.
        for (int slot = 0; slot < parts; ++slot) {
            // With parts A, B, a separator and C, a plain COMPILE runs A and B. The search by name
            // below does not stop at separators, so C can still be run by its name.
            if (documents::is_separator(object.parts[slot])) break;
            if (state.stop_pending()) break;
            run_object_part(globals, state, config, glyphs, depth, camera, slot, object, object_list);
        }
        return;
    }
    char text[32];
    // The limit of 31 leaves room in the buffer for the terminating zero that the prefix test
    // relies on.
    language::build_text(line, context, 1, text, 31);
    // A text that could not be built is reported by the check after the
    // statement, not as a name that matches no part.
    if (context.error_count != 0 || context.string_error != 0) return;
    bool matched = false;
    for (int slot = 0; slot < parts; ++slot) {
        if (!starts_with(object.parts[slot].name, text)) continue;
        // Set even when a stop is pending, so that an interrupted COMPILE is not also reported as
        // naming an undefined part.
        matched = true;
        if (!state.stop_pending())
            run_object_part(globals, state, config, glyphs, depth, camera, slot, object, object_list);
    }
    if (!matched) {
        state.error_detail = "Object part not defined";
        state.raise(platform::SignalStatement);
    }
}

// Gives each line a newly constructed string of the same bytes, embedded zeros included. The old
// string dies at the end of its turn, so pointers and views into the former text must not be kept
// across this call.
void reallocate_lines(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        std::string fresh(line.data(), line.size());
        line.swap(fresh);
    }
}

void enable_diagnose(language::RunState& state) { state.diagnose_off = false; }
bool diagnose_enabled(const language::RunState& state) { return !state.diagnose_off; }

// Once diagnosing is off this returns before building the text, so the statement's arguments are
// not evaluated either. The form picks the first line of the strip; the second is the statement's
// own text.
void show_diagnose(language::RunState& state, int16_t color, int form, ExecContext& context, const TokenLine& line,
                   PlottedPosition last_plotted) {
    if (state.diagnose_off) return;
    // Captured before anything is drawn, and it must cover both text lines, since it is what
    // restores the picture at the end.
    std::unique_ptr<video::ScreenImage> strip = video::capture_image(1, 1, 318, 17);

    char first[64];
    if (form == DiagnosePixel) {
        std::snprintf(first, sizeof(first), "PIXEL: %s, %s", language::format_number(last_plotted.sx).c_str(),
                      language::format_number(last_plotted.sy).c_str());
    } else if (form == DiagnoseGlobals) {
        const int names = context.globals ? context.globals->count : 0;
        std::snprintf(first, sizeof(first), "%d GLOBAL VARIABLES", names);
    } else {
        const uint8_t* screen = state.screen_bytes();
        long bytes = 0;
        // Sums the encoded size of each row plus 2 bytes: rows encoding to 100 and 50 bytes add
        // 102 and 52. The strip is not drawn yet, so its text does not alter the figure.
        for (int row = 0; row < video::ScreenHeight; ++row)
            bytes += video::encoded_row_size(&screen[row * video::ScreenWidth], video::ScreenWidth) + 2;
        std::snprintf(first, sizeof(first), "SIZE %ld BYTES", bytes);
    }
    char second[52];
    language::build_text(line, context, 1, second, 51);

    const uint8_t colour = uint8_t(color);
    platform::draw_small_text(1, 1, colour, first);
    platform::draw_small_text(1, 11, colour, second);

    // A failure or key already pending stays for the run to stop on:
    // reading a key here would lose it.
    if (context.error_count == 0 && !state.stop_pending()) {
        platform::Pc& pc = platform::pc();
        const uint8_t key = pc.read_raw_key();
        // Enter silences further DIAGNOSE statements until enable_diagnose is called, as at the
        // start of the next run. The remaining keys are drained before Esc is pushed back; the
        // other way round, the drain would swallow it.
        if (key == EnterKey) state.diagnose_off = true;
        while (pc.key_waiting()) pc.read_raw_key();
        // Esc stops the run as the user's key.
        if (key == EscKey) pc.push_back(EscKey);
    }
    // Reached on every path after the capture, including when no key was read because something
    // was already pending.
    video::restore_image(std::move(strip));
}

}  // namespace render

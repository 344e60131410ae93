#include "jobs/frame_details.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "language/evaluator.h"
#include "language/exec_context.h"
#include "language/lexer.h"
#include "language/token.h"
#include "language/variables.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "render/interpreter.h"
#include "render/object_driver.h"
#include "render/pixels.h"
#include "platform/host_files.h"
#include "platform/graphics.h"
#include "video/frame_image.h"
#include "video/video_file.h"

namespace jobs {

namespace {

namespace kind = language::kind;
using language::ExecContext;
using language::TokenLine;
using language::letter_at;

// Links are line indexes in 8-bit token fields, so a run links at most this
// many lines (a frame document holds 100).
constexpr size_t MaxLinkedLines = 255;

// Everything one run of frame details owns; released when the run ends.
struct FrameRun : render::ControlRun {
    std::vector<std::string> texts;  // the lexer's copies: tokens refer into them
    std::vector<TokenLine> token_lines;
    std::unique_ptr<ExecContext> owned_context;
    FrameDialog* dialog = nullptr;
    const language::GlyphTable* glyphs = nullptr;
    render::TextBox text_box;
    int fast = 0;        // 1: the keyboard is not polled between statements
    bool stop = false;   // set by a statement that ends the run
    int16_t information_color = 0;  // of DIAGNOSE
    // SAVE ... DELTA: the file the last delta frame went to and the screen
    // as it was saved there, which the next delta frame is encoded against.
    char delta_name[language::FileNameBytes] = {};
    std::unique_ptr<uint8_t[]> reference;
    // Where the run's last SAVE left its file: a run of saves to one file
    // does not walk the file's frames for every frame.
    video::AppendPosition appended;
    // COLORCHART puts the picture back from here when the editor closes.
    std::unique_ptr<uint8_t[]> chart_screen;

    ExecContext& main() { return *context; }
    config::Configuration& configuration() { return *config; }
};

uint8_t* screen() { return platform::pc().graphics.data(); }

// The expression at `start` (kept on the line so that a short line fails
// with the evaluator's message); returns the index after it.
int expression(FrameRun& run, const TokenLine& line, int start) {
    return language::evaluate_expression(line, run.main(), std::min(start, line.size() - 1));
}

int16_t integer(FrameRun& run) { return render::int16_of(run.main().result); }

// A statement that fails with a complete message of its own ends the run.
void stop_with(FrameRun& run, const char* message) {
    run.state->error_message = message;
    run.state->raise(platform::SignalPrimitive);
    run.stop = true;
}

// The file name of LOAD, OVERLAY, SAVE, DELETE and LOADCHART; false after a
// string error (the check after the statement reports it). Returns the index
// after the item list in `next`.
bool video_file_name(FrameRun& run, const TokenLine& line, char (&name)[language::FileNameBytes], int& next) {
    next = language::parse_file_name(line, run.main(), name, ".VDO");
    return run.main().string_error == 0;
}

// The host path of a video file the statements name: in the video directory.
std::string video_path(FrameRun& run, const char* name) {
    return config::path_in(run.configuration(), config::Directory::Video, name);
}

bool is_delta_file(const FrameRun& run, const char* name) {
    return run.delta_name[0] != '\0' && ::strcasecmp(run.delta_name, name) == 0;
}

// --- statements ------------------------------------------------------------------

// The frame details' own statements take the FrameRun that the table passes
// as its ControlRun. V = e, IF, ELSE, CALL, FLOAT, CHAR, READ, WRITE, MARK
// and PIXEL are the shared statements (frame details have no colour, so an
// ELSE COLOR runs its block like a bare ELSE).
template <void (*Run)(FrameRun&, const TokenLine&)>
void frame_statement(render::ControlRun& run, const TokenLine& line) {
    Run(static_cast<FrameRun&>(run), line);
}

// V = e, V[...] = e, V$ = items
void assign_letter(render::ControlRun& run, const TokenLine& line, int index) {
    language::assign_variable(line, *run.context, index);
}

// WHILE condition: the tenth open level stops the run.
void do_while(FrameRun& run, const TokenLine& line) {
    render::run_while(run, line);
    if (run.stacks.while_depth >= language::NestingLimit) stop_with(run, "Too many nested loops");
}

// FOR V = e1 TO e2 [STEP e3]: the body runs at least once, the test comes
// at the block end; the tenth open level stops the run.
void do_for(FrameRun& run, const TokenLine& line) {
    render::run_for(run, line, render::ForDepthReport::ByCheck);
    if (run.stacks.for_depth >= language::NestingLimit) stop_with(run, "Too many nested loops");
}

void do_end(FrameRun& run, const TokenLine&) { run.stop = true; }

void do_text(FrameRun& run, const TokenLine& line) { render::set_text_box(line, run.main(), run.text_box); }
void do_print(FrameRun& run, const TokenLine& line) {
    render::test_text(*run.glyphs, line, run.main(), run.text_box);
    if (run.main().condition == 0) render::skip_block(run, line);
}
void do_diagnose(FrameRun& run, const TokenLine& line) {
    render::show_diagnose(*run.state, run.information_color, render::DiagnoseSize, run.main(), line);
}

void do_normal(FrameRun& run, const TokenLine&) { run.fast = 0; }
void do_fast(FrameRun& run, const TokenLine&) { run.fast = 1; }

// SCREEN e
void do_screen(FrameRun& run, const TokenLine& line) {
    expression(run, line, 1);
    if (run.main().error_count == 0) platform::fill_graphics_screen(uint8_t(integer(run)));
}

// CHANGE e1 TO e2: every pixel of the one colour takes the other.
void do_change(FrameRun& run, const TokenLine& line) {
    const int next = expression(run, line, 1);
    const uint8_t from = uint8_t(integer(run));
    expression(run, line, next + 1);
    if (run.main().error_count != 0) return;
    const uint8_t to = uint8_t(integer(run));
    std::replace(screen(), screen() + video::ScreenBytes, from, to);
}

// LOAD list FRAME e, OVERLAY list FRAME e
void do_load(FrameRun& run, const TokenLine& line) {
    char name[language::FileNameBytes];
    int next = 0;
    if (!video_file_name(run, line, name, next)) return;
    expression(run, line, next + 1);
    if (run.main().error_count != 0) return;
    uint8_t failure = 0;
    std::unique_ptr<video::ScreenImage> image = video::load_frame(video_path(run, name), integer(run), &failure);
    if (!image) {
        run.state->raise(failure);
        run.stop = true;
        return;
    }
    const bool drawn = line.kind(0) == kind::Load ? video::draw_image(*image) : video::overlay_image(*image);
    if (!drawn) run.state->raise(platform::SignalVideoFrame);
}

// SAVE list [DELTA]
void do_save(FrameRun& run, const TokenLine& line) {
    char name[language::FileNameBytes];
    int next = 0;
    if (!video_file_name(run, line, name, next)) return;
    const config::ColorChart& chart = *run.configuration().color_chart;
    // A failed append stops the run at the check after the statement.
    uint8_t failure = 0;
    const auto raise_failure = [&] {
        if (failure != 0) run.state->raise(failure);
    };
    if (line.kind(next) != kind::Delta) {
        video::append_frame(video_path(run, name), chart, &run.appended, &failure);
        raise_failure();
        // A full frame in the delta file is what the next delta frame there
        // is drawn over, so it becomes the reference too.
        if (is_delta_file(run, name) && run.reference) std::memcpy(run.reference.get(), screen(), video::ScreenBytes);
        return;
    }
    if (is_delta_file(run, name) && run.reference) {
        video::append_delta_frame(run.reference.get(), video_path(run, name), &run.appended, &failure);
        raise_failure();
    } else {
        std::memcpy(run.delta_name, name, sizeof name);
        if (!run.reference) {
            run.reference = video::allocate_bytes(video::ScreenBytes);
            if (!run.reference) {
                run.state->raise(platform::SignalOutOfMemory);
                run.stop = true;
                return;
            }
        }
        video::append_frame(video_path(run, name), chart, &run.appended, &failure);
        raise_failure();
    }
    std::memcpy(run.reference.get(), screen(), video::ScreenBytes);
}

// DELETE list: a missing file is no error.
void do_delete(FrameRun& run, const TokenLine& line) {
    char name[language::FileNameBytes];
    int next = 0;
    if (!video_file_name(run, line, name, next)) return;
    const std::string path = video_path(run, name);
    if (platform::file_exists(path)) platform::remove_file(path);
    // The next delta frame there would have nothing to be drawn over.
    if (is_delta_file(run, name)) run.delta_name[0] = '\0';
}

// FILTER [e]
void do_filter(FrameRun& run, const TokenLine& line) {
    if (line.kind(1) == kind::EndOfLine) {
        render::filter_shades(render::AllGroups);
        return;
    }
    expression(run, line, 1);
    if (run.main().error_count != 0) return;
    const int group = integer(run);
    if (group < 0 || group > 20) {
        stop_with(run, "Filter color 0 to 20");
        return;
    }
    render::filter_shades(group);
}

// MOVE e1, e2: the screen as one run of 64000 bytes shifted by e1 - 320 e2
// (e2 counts upward), so a horizontal move carries pixels into the next
// row; what is left behind becomes colour 0.
void do_move(FrameRun& run, const TokenLine& line) {
    const int next = expression(run, line, 1);
    const int32_t across = integer(run);
    expression(run, line, next + 1);
    if (run.main().error_count != 0) return;
    const int32_t displacement = across - video::ScreenWidth * int32_t(integer(run));
    if (displacement < -(video::ScreenBytes - 1) || displacement > video::ScreenBytes - 1) {
        stop_with(run, "Move displacement too large");
        return;
    }
    uint8_t* pixels = screen();
    if (displacement > 0) {
        std::memmove(pixels + displacement, pixels, size_t(video::ScreenBytes - displacement));
        std::memset(pixels, 0, size_t(displacement));
    } else if (displacement < 0) {
        const int32_t back = -displacement;
        std::memmove(pixels, pixels + back, size_t(video::ScreenBytes - back));
        std::memset(pixels + video::ScreenBytes - back, 0, size_t(back));
    }
}

void load_whole_palette(const config::ColorChart& chart) { platform::pc().load_palette(chart.rgb.data(), 0, 256); }

// LOADCHART list: a file of another version leaves the chart as it was.
void do_loadchart(FrameRun& run, const TokenLine& line) {
    char name[language::FileNameBytes];
    int next = 0;
    if (!video_file_name(run, line, name, next)) return;
    config::ColorChart& chart = *run.configuration().color_chart;
    uint8_t failure = 0;
    if (!video::read_video_palette(video_path(run, name), chart, &failure) && failure != 0)
        run.state->raise(failure);
    load_whole_palette(chart);
}

// SAVECHART: the chart into the colour chart file of the start directory,
// without a question. A file that cannot be written stops the run with its
// message, since no box can be shown over the picture.
void do_savechart(FrameRun& run, const TokenLine&) {
    if (!config::write_color_chart_file(run.configuration())) stop_with(run, "Cannot write VOLIBEX.RGB");
}

// COLORCHART V: the editor over the picture, which comes back afterwards.
void do_colorchart(FrameRun& run, const TokenLine& line) {
    if (!run.chart_screen) {
        run.chart_screen = video::allocate_bytes(video::ScreenBytes);
        if (!run.chart_screen) {
            run.state->raise(platform::SignalOutOfMemory);
            run.stop = true;
            return;
        }
    }
    std::memcpy(run.chart_screen.get(), screen(), video::ScreenBytes);
    const int color = run.dialog->edit_color_chart(*run.configuration().color_chart);
    const int letter = letter_at(line, 1);
    if (letter >= 0) run.main().variables[size_t(letter)] = float(color);
    std::memcpy(screen(), run.chart_screen.get(), video::ScreenBytes);
}

// CHART e1 = e2, e3, e4 sets an entry (not of the first group, which the
// screens draw with); CHART e1 TO R, G, B reads one. A colour number beyond
// the chart stops the run.
void do_chart(FrameRun& run, const TokenLine& line) {
    ExecContext& context = run.main();
    int next = expression(run, line, 1);
    const int number = integer(run);
    config::ColorChart& chart = *run.configuration().color_chart;
    if (line.kind(next) == kind::Equal) {
        std::array<uint8_t, 3> rgb{};
        for (uint8_t& component : rgb) {
            next = expression(run, line, next + 1);
            component = uint8_t(integer(run));
        }
        if (context.error_count != 0) return;
        if (number > 255) {
            stop_with(run, "Color 0 to 255");
            return;
        }
        if (number <= 15) return;
        std::copy(rgb.begin(), rgb.end(), chart.rgb.begin() + 3 * number);
        load_whole_palette(chart);
    } else if (line.kind(next) == kind::To) {
        if (context.error_count != 0) return;
        if (number < 0 || number > 255) {
            stop_with(run, "Color 0 to 255");
            return;
        }
        for (int component = 0; component < 3; ++component) {
            const int letter = letter_at(line, next + 1 + 2 * component);
            if (letter >= 0) context.variables[size_t(letter)] = float(chart.rgb[size_t(3 * number + component)]);
        }
    }
}

// MOUSE X, Y COLOR K: painting until a key. X, Y and K give the start and
// receive the end; where an expression stands instead of Y or K its value is
// the start and the result is not kept.
void do_mouse(FrameRun& run, const TokenLine& line) {
    ExecContext& context = run.main();
    if (!run.dialog->reset_mouse()) {
        stop_with(run, "Mouse not detected");
        return;
    }
    const int x_letter = letter_at(line, 1);
    if (x_letter < 0) return;
    int x = render::int16_of(context.variables[size_t(x_letter)]);
    const int y_start = 3;
    const int y_end = expression(run, line, y_start);
    int y = integer(run);
    const int k_start = y_end + 1;
    const int k_end = expression(run, line, k_start);
    int colour = integer(run);
    if (context.error_count != 0) return;
    const int y_letter = y_end == y_start + 1 ? letter_at(line, y_start) : -1;
    const int k_letter = k_end == k_start + 1 ? letter_at(line, k_start) : -1;
    run.dialog->mouse_paint(x, y, colour);
    context.variables[size_t(x_letter)] = float(x);
    if (y_letter >= 0) context.variables[size_t(y_letter)] = float(y);
    if (k_letter >= 0) context.variables[size_t(k_letter)] = float(colour);
}

struct FrameStatements {
    render::StatementTable table = render::shared_statements(language::DetailKind::Frame);
    FrameStatements() {
        table[kind::While] = frame_statement<do_while>;
        table[kind::For] = frame_statement<do_for>;
        table[kind::End] = frame_statement<do_end>;
        table[kind::Text] = frame_statement<do_text>;
        table[kind::Print] = frame_statement<do_print>;
        table[kind::Diagnose] = frame_statement<do_diagnose>;
        table[kind::Normal] = frame_statement<do_normal>;
        table[kind::Fast] = frame_statement<do_fast>;
        table[kind::Screen] = frame_statement<do_screen>;
        table[kind::Change] = frame_statement<do_change>;
        table[kind::Load] = frame_statement<do_load>;
        table[kind::Overlay] = frame_statement<do_load>;
        table[kind::Save] = frame_statement<do_save>;
        table[kind::Delete] = frame_statement<do_delete>;
        table[kind::Filter] = frame_statement<do_filter>;
        table[kind::Move] = frame_statement<do_move>;
        table[kind::LoadChart] = frame_statement<do_loadchart>;
        table[kind::SaveChart] = frame_statement<do_savechart>;
        table[kind::ColorChart] = frame_statement<do_colorchart>;
        table[kind::Chart] = frame_statement<do_chart>;
        table[kind::Mouse] = frame_statement<do_mouse>;
    }
};
// Made from constant tables alone: sound in whatever order the sources are
// initialised.
const FrameStatements frame_statements;

// --- the run ------------------------------------------------------------------------

// Tokenises and links the lines; false (with the failure raised) when
// something could not be had.
bool prepare(FrameRun& run, language::RunState& state, config::Configuration& config,
             std::span<const std::string> lines) {
    run.owned_context = language::create_exec_context(nullptr, state);
    if (!run.owned_context) return false;
    const size_t count = std::min(lines.size(), MaxLinkedLines);
    run.texts.reserve(count);
    run.token_lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The lexer changes its text in place and the tokens point into it,
        // so each line gets a copy that lives as long as the run (the
        // reserve keeps the copies where they are).
        run.texts.push_back(lines[i]);
        run.token_lines.push_back(language::tokenize_line(run.texts.back().data()));
        if (!run.token_lines.back()) {
            state.raise(platform::SignalOutOfMemoryLines);
            return false;
        }
    }
    run.lines = run.token_lines;
    run.context = run.owned_context.get();
    run.state = &state;
    run.config = &config;
    run.assign = assign_letter;
    render::resolve_blocks(run.lines, state);
    render::enable_diagnose(state);
    run.information_color = int16_t(config.values.object_color);
    return true;
}

// The checks after every statement; true when the run stops.
bool stops_after_statement(FrameRun& run) {
    ExecContext& context = run.main();
    language::RunState& state = *run.state;
    if (context.error_count != 0) {
        state.error_message = "Maths error";
        state.error_detail = context.message;
        state.raise(platform::SignalStatement);
        return true;
    }
    if (context.string_error != 0) {
        state.error_message = "String error";
        state.error_detail = context.message;
        state.raise(platform::SignalStatement);
        return true;
    }
    if (run.stacks.call_depth >= language::NestingLimit) {
        state.error_message = "Too many nested calls";
        state.raise(platform::SignalPrimitive);
        return true;
    }
    // In fast mode the keyboard is not polled, but a failure that a
    // statement has raised (a pixel off the screen, a missing file) still
    // ends the run at its own line, and so does the Esc that ended the
    // colour chart editor, which it pushed back as the user's key.
    if (run.fast == 0) return state.stop_pending();
    return state.failed() || platform::pc().has_pushed_back();
}

void execute(FrameRun& run) {
    language::RunState& state = *run.state;
    // A CALL without its LABEL has been reported by the linker (with its
    // line): nothing runs then. (A key the user typed ahead is no failure;
    // it stops the run at the first poll.)
    if (state.failed()) {
        if (state.error_line >= 0) run.line = state.error_line;
        return;
    }
    const int count = int(run.lines.size());
    while (run.line < count) {
        run.increment = 1;
        state.error_line = int16_t(run.line);
        const TokenLine& line = run.lines[size_t(run.line)];
        frame_statements.table[line.kind(0)](run, line);
        if (run.stop || stops_after_statement(run)) {
            // A CALL or a block test may have moved on already; the report
            // points at the statement itself.
            run.line = state.error_line;
            return;
        }
        run.line += run.increment;
        if (render::close_levels(run)) {
            run.line = state.error_line;
            return;
        }
    }
}

}  // namespace

language::RunFailure run_frame_details(config::Configuration& config, const language::GlyphTable& glyphs,
                                       std::span<const std::string> lines, FrameDialog& dialog) {
    // Every run draws the same RND sequence: its state starts at 1.
    language::RunState state;
    platform::enter_graphics_mode(*config.color_chart);
    platform::fill_graphics_screen(0);
    state.error_message = "Error in frame editor details";
    state.error_line = -1;
    {
        auto run = std::make_unique<FrameRun>();
        run->dialog = &dialog;
        run->glyphs = &glyphs;
        if (prepare(*run, state, config, lines)) execute(*run);
        if (!video::sync_appends(run->appended)) state.raise(platform::SignalVideoFrame);
        state.error_line = int16_t(run->line);
    }
    dialog.run_ended();
    return language::take_failure(state);
}

}  // namespace jobs

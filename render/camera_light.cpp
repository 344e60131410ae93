#include "render/camera_light.h"

#include "render/interval_shading.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "language/evaluator.h"
#include "language/variables.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "render/interpreter.h"
#include "render/pixels.h"

namespace render {

using language::ExecContext;
using language::TokenLine;
using language::Pi;
namespace kind = language::kind;

namespace {

void assign_letter(ControlRun& run, const TokenLine& line, int index) {
    language::assign_variable(line, *run.context, index);
}

// Stores the detail of a statement-level error and raises its signal.
void statement_error(language::RunState& state, const char* detail) {
    state.error_detail = detail;
    state.raise(platform::SignalStatement);
}

// The evaluator's failure, if the last statement had one, as the run's
// report; true when there was one.
bool evaluation_failed(language::RunState& state, const ExecContext& context) {
    if (context.error_count == 0) return false;
    state.error_detail = context.message;
    state.raise(platform::SignalEvaluation);
    return true;
}

float expression_after_keyword(const TokenLine& line, ExecContext& context) {
    language::evaluate_expression(line, context, 1);
    return context.result;
}

// Whether the arguments from token `start` to the end of the line are
// made of numbers, operators, brackets and functions only, with `commas`
// commas between them: their values are then the same at every pixel. (The
// functions depend on their argument alone; RND, the variables, globals,
// arrays and everything a statement can change are left out.)
bool constant_arguments(const TokenLine& line, int start, int commas) {
    int seen = 0;
    for (int i = start; line.kind(i) != kind::EndOfLine; ++i) {
        const uint8_t k = line.kind(i);
        if (k == kind::Comma) {
            ++seen;
        } else if (!(k == kind::Number || k == kind::Plus || k == kind::Minus || k == kind::Multiply ||
                     k == kind::Divide || k == kind::Power || k == kind::LeftParen || k == kind::RightParen ||
                     language::is_function(k))) {
            return false;
        }
    }
    return seen == commas && line.kind(start) != kind::EndOfLine;
}

// The run of the camera details: the settings FOCUS and ASPECT give, which
// start afresh for every run, and whether a statement stopped it.
struct CameraRun : ControlRun {
    float focus = DefaultFocus;
    float aspect = DefaultAspect;
    bool failed = false;
};

template <void (*Run)(CameraRun&, const TokenLine&)>
void camera_statement(ControlRun& run, const TokenLine& line) {
    Run(static_cast<CameraRun&>(run), line);
}

// DIRECTION x, y, z
void do_direction(CameraRun& run, const TokenLine& line) { aim_camera(line, *run.context, *run.list); }
// FOCUS e: stored first, then checked; the run stops at this line.
void do_focus(CameraRun& run, const TokenLine& line) {
    run.focus = expression_after_keyword(line, *run.context);
    if (run.context->error_count == 0 && !(run.focus > 0.0f && double(run.focus) < Pi)) {
        statement_error(*run.state, "Focus 0 to 180\xf8");
        run.failed = true;
    }
}
// ASPECT e
void do_aspect(CameraRun& run, const TokenLine& line) {
    run.aspect = expression_after_keyword(line, *run.context);
    if (run.context->error_count == 0 && !(run.aspect > 0.0f)) {
        statement_error(*run.state, "Aspect ratio minimum 0");
        run.failed = true;
    }
}
// SCREEN e: the screen is filled with the value even when the expression
// failed; the failure is reported after the statement.
void do_screen(CameraRun& run, const TokenLine& line) {
    const uint8_t colour = uint8_t(int16_of(expression_after_keyword(line, *run.context)));
    std::fill_n(run.state->screen_bytes(), ScreenPixels, colour);
}

struct CameraStatements {
    StatementTable table = shared_statements(language::DetailKind::Camera);
    CameraStatements() {
        table[kind::Direction] = camera_statement<do_direction>;
        table[kind::Focus] = camera_statement<do_focus>;
        table[kind::Aspect] = camera_statement<do_aspect>;
        table[kind::Screen] = camera_statement<do_screen>;
    }
};
// Made from constant tables alone: sound in whatever order the sources are
// initialised.
const CameraStatements camera_statements;

// The light details as the lighting pass runs them: once per lit pixel,
// with one context for the whole pass, so variables carry over from pixel
// to pixel.
//
// The pass runs the same lines for up to 64000 pixels, and the arguments of
// LIGHT, INTENSITY, AMBIENCE, SPECULAR and RADIAL are most often plain
// numbers: such constant arguments are evaluated the first time their line
// runs (at the pixel and in the order the lines give, so errors surface
// where they would) and their values reused for the pixels after. The
// evaluator would give the same values every time; it cost about a sixth of
// a lit pixel with one LIGHT of three literal coordinates.
class LightDetails final : public LightProgram {
public:
    LightDetails(language::RunState& state, std::span<TokenLine> lines, ExecContext& context)
        : state_(state), lines_(lines), context_(context), cache_(lines.size()) {
        run_.lines = lines;
        run_.context = &context;
        run_.state = &state;
        run_.assign = assign_letter;
        run_.details = this;
    }

    int line_reached() const { return line_reached_; }

    bool run_pixel(LitPixel& pixel) override {
        const int count = int(lines_.size());
        run_.line = 0;
        run_.else_flag = 0;
        run_.pixel = &pixel;
        while (run_.line < count) {
            line_reached_ = run_.line;
            run_.increment = 1;
            const TokenLine& line = lines_[run_.line];
            if (line) {
                statements.table[line.kind(0)](run_, line);
                if (run_.stopped) return false;
            }
            if (evaluation_failed(state_, context_)) return false;
            run_.line += run_.increment;
        }
        return true;
    }

    // Lines of LIGHT, INTENSITY, AMBIENCE, SPECULAR and RADIAL alone (and
    // empty ones), every argument constant: a pixel runs them all, in
    // order, and after the first pixel their values are in the cache.
    bool fixed_steps(FixedLightSteps& steps) const override {
        using Kind = FixedLightStep::Kind;
        steps.clear();
        for (size_t i = 0; i < lines_.size(); ++i) {
            const TokenLine& line = lines_[i];
            if (!line) continue;
            const CachedArguments& cached = cache_[i];
            const bool constant = cached.kind == Arguments::Constant && cached.ready;
            FixedLightStep step;
            switch (line.kind(0)) {
                case kind::Light:
                    if (cached.kind == Arguments::AtCamera) {
                        step.kind = Kind::CameraLight;
                    } else if (constant) {
                        step.kind = Kind::WorldLight;
                        step.position = {cached.values[0], cached.values[1], cached.values[2]};
                    } else {
                        return false;
                    }
                    break;
                // The factors of set_property, applied as it applies them.
                case kind::Intensity:
                    step = {Kind::Intensity, {}, 1.0f * cached.values[0]};
                    break;
                case kind::Specular:
                    step = {Kind::Specular, {}, 4.0f * cached.values[0]};
                    break;
                case kind::Radial:
                    step = {Kind::Radial, {}, 1.0f * cached.values[0]};
                    break;
                case kind::Ambience:
                    step = {Kind::Ambience, {}, cached.values[0]};
                    break;
                default:
                    return false;
            }
            if (step.kind != Kind::CameraLight && step.kind != Kind::WorldLight && !constant) return false;
            steps.push_back(step);
        }
        return true;
    }

private:
    enum class Arguments : uint8_t { NotSeen, Constant, Varying, AtCamera };
    struct CachedArguments {
        Arguments kind = Arguments::NotSeen;
        bool ready = false;  // values hold the constant arguments
        float values[3] = {};
    };

    // The run of the light details' statements: the pixel they light, and
    // whether one of them stopped the pass.
    struct LightRun : ControlRun {
        LightDetails* details = nullptr;
        LitPixel* pixel = nullptr;
        bool stopped = false;
    };
    template <void (*Run)(LightDetails&, LitPixel&, const TokenLine&)>
    static void light_statement(ControlRun& run, const TokenLine& line) {
        LightRun& light = static_cast<LightRun&>(run);
        Run(*light.details, *light.pixel, line);
    }

    static void run_light_line(LightDetails& details, LitPixel& pixel, const TokenLine& line) {
        details.run_light(line, pixel);
    }
    static void do_intensity(LightDetails& details, LitPixel& pixel, const TokenLine& line) {
        details.set_property(line, pixel.state.intensity, 1.0f, "Intensity minimum 0");
    }
    static void do_specular(LightDetails& details, LitPixel& pixel, const TokenLine& line) {
        details.set_property(line, pixel.state.spec_exponent, 4.0f, "Specular minimum 0");
    }
    static void do_radial(LightDetails& details, LitPixel& pixel, const TokenLine& line) {
        details.set_property(line, pixel.state.radial, 1.0f, "Radial minimum 0");
    }
    static void do_ambience(LightDetails& details, LitPixel& pixel, const TokenLine& line) {
        const float e = details.argument(line);
        if (details.context_.error_count != 0) return;
        if (!(e >= 0.0f)) return details.fail("Ambience minimum 0");
        pixel.state.light_sum = pixel.state.light_sum + e;
    }

    struct Statements {
        StatementTable table = shared_statements(language::DetailKind::Light);
        Statements() {
            table[kind::Light] = light_statement<run_light_line>;
            table[kind::Intensity] = light_statement<do_intensity>;
            table[kind::Specular] = light_statement<do_specular>;
            table[kind::Radial] = light_statement<do_radial>;
            table[kind::Ambience] = light_statement<do_ambience>;
        }
    };
    static const Statements statements;

    // LIGHT CAMERA, LIGHT x, y, z
    void run_light(const TokenLine& line, LitPixel& pixel) {
        CachedArguments& cached = cache_[run_.line];
        if (cached.kind == Arguments::NotSeen)
            cached.kind = line.kind(1) == kind::Camera     ? Arguments::AtCamera
                          : constant_arguments(line, 1, 2) ? Arguments::Constant
                                                           : Arguments::Varying;
        if (cached.kind == Arguments::AtCamera) {
            // What do_light does for LIGHT CAMERA, whatever follows CAMERA.
            pixel.add_camera_light({0.0f, 0.0f, 0.0f});
            return;
        }
        if (cached.kind == Arguments::Varying) {
            do_light(line, context_, pixel);
            return;
        }
        if (!cached.ready) {
            evaluate_list(line, context_, 1, cached.values, 3);
            if (context_.error_count != 0) return;  // reported after the statement
            cached.ready = true;
        }
        pixel.add_world_light(Point3{cached.values[0], cached.values[1], cached.values[2]});
    }

    // The expression after the keyword.
    float argument(const TokenLine& line) {
        CachedArguments& cached = cache_[run_.line];
        if (cached.kind == Arguments::NotSeen)
            cached.kind = constant_arguments(line, 1, 0) ? Arguments::Constant : Arguments::Varying;
        if (cached.ready) return cached.values[0];
        language::evaluate_expression(line, context_, 1);
        cached.values[0] = context_.result;
        cached.ready = cached.kind == Arguments::Constant && context_.error_count == 0;
        return cached.values[0];
    }

    // INTENSITY, SPECULAR, RADIAL: property := factor x e, nothing stored
    // for a negative e.
    void set_property(const TokenLine& line, float& property, float factor, const char* detail) {
        const float e = argument(line);
        if (context_.error_count != 0) return;
        if (!(e >= 0.0f)) return fail(detail);
        property = factor * e;
    }

    // A statement-level error stops the pass.
    void fail(const char* detail) {
        statement_error(state_, detail);
        run_.stopped = true;
    }

    language::RunState& state_;
    std::span<TokenLine> lines_;
    ExecContext& context_;
    // Per line, made once for the pass.
    std::vector<CachedArguments> cache_;
    LightRun run_;
    int line_reached_ = -1;
};

// Made from constant tables alone: sound in whatever order the sources are
// initialised.
const LightDetails::Statements LightDetails::statements;

}  // namespace

// DIRECTION x, y, z
void aim_camera(const TokenLine& line, ExecContext& context, TransformList& camera_list) {
    Point3 target;
    int index = 0;
    for (float& coordinate : target) {
        if (line.kind(index) == kind::EndOfLine) {
            coordinate = 0.0f;
            continue;
        }
        index = language::evaluate_expression(line, context, index + 1);
        coordinate = context.result;
    }
    Point3 origin{0.0f, 0.0f, 0.0f};
    // Every stored entry, also those below base: the camera stands where the
    // whole list has put it.
    for (int i = camera_list.count - 1; i >= 0; --i)
        apply_step_inverse(target, StepKind(camera_list.step_kind[i]), camera_list.step_amount[i]);
    for (int i = camera_list.count - 1; i >= 0; --i)
        apply_step_inverse(origin, StepKind(camera_list.step_kind[i]), camera_list.step_amount[i]);

    const float turn_y = (target[0] == 0.0f && target[2] == 0.0f)
                             ? 0.0f
                             : float(-std::atan2(double(target[0]), double(target[2])));
    const float turn_x =
        target[1] == 0.0f
            ? 0.0f
            : float(std::atan2(double(target[1]), std::hypot(double(target[0]), double(target[2]))));
    camera_list.base = 0;
    camera_list.count = 0;
    add_step(camera_list, StepKind::TranslateX, -origin[0]);
    add_step(camera_list, StepKind::TranslateY, -origin[1]);
    add_step(camera_list, StepKind::TranslateZ, -origin[2]);
    add_step(camera_list, StepKind::RotateY, turn_y);
    add_step(camera_list, StepKind::RotateX, turn_x);
}

void run_camera_details(language::RunState& state, CameraRecord& camera, DepthBuffer& depth,
                        std::span<TokenLine> lines, language::GlobalVariableTable* globals) {
    state.error_message = "Error in camera details";
    std::unique_ptr<ExecContext> context = language::create_exec_context(globals, state);
    if (!context) return;
    TransformList& list = camera.camera_list;
    list.base = 0;
    list.count = 0;
    std::fill_n(screen_of(depth), ScreenPixels, uint8_t(0));
    resolve_blocks(lines, state);
    // A label error of the linking is an error of the details too: the
    // scales then stay as they were.
    bool failed = state.stop_pending();
    clear_depth_buffer(depth);

    // A label error keeps the line of its CALL for the report.
    if (!failed) state.error_line = -1;

    CameraRun run;
    run.lines = lines;
    run.context = context.get();
    run.state = &state;
    run.list = &list;
    run.assign = assign_letter;
    run.failed = failed;

    const int count = int(lines.size());
    while (!run.failed && run.line < count) {
        if (state.stop_pending()) break;
        state.error_line = int16_t(run.line);
        run.increment = 1;
        const TokenLine& line = lines[run.line];
        if (line) camera_statements.table[line.kind(0)](run, line);
        failed = run.failed;
        if (failed) break;
        if (evaluation_failed(state, *context)) {
            failed = true;
            break;
        }
        if (list.count >= language::TransformListLimit) {
            statement_error(state, "Position list overflow");
            failed = true;
            break;
        }
        run.line += run.increment;
    }

    if (!failed) {
        const double half_tangent = std::tan(0.5 * double(run.focus));
        camera.scale_x = float(double(ViewHalfWidth) / half_tangent);
        camera.scale_y = float((double(run.aspect) / half_tangent) * double(ViewHalfWidth));
    }
    language::free_exec_context(context);
}

void run_light_details(language::RunState& state, config::ShadingMode shading, const CameraRecord& camera,
                       const DepthBuffer& depth, std::span<TokenLine> lines, language::GlobalVariableTable* globals,
                       platform::ThreadPool* pool, LightReuse* reuse) {
    state.error_message = "Error in light details";
    std::unique_ptr<ExecContext> context = language::create_exec_context(globals, state);
    if (!context) return;
    resolve_blocks(lines, state);
    LightDetails program(state, lines, *context);
    // A key, or a label error of the linking (which keeps the line of its
    // CALL for the report), stops the pass before its first pixel.
    if (!state.stop_pending()) {
        language::RunState* polled = state.fast_flag != 0 ? nullptr : &state;
        light_pass(camera, depth, polled, program, pool, ShadingControl{shading, &state.shading_tally}, reuse);
        state.error_line = int16_t(program.line_reached());
    }
    language::free_exec_context(context);
}

}  // namespace render

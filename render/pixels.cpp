#include "render/pixels.h"

#include <cmath>
#include <cstring>

#include "language/evaluator.h"
#include "language/variables.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "render/interpreter.h"

namespace render {

using language::ExecContext;
using language::TokenLine;
namespace kind = language::kind;

namespace {

// The cursor of a statement's arguments: each expression starts one token
// after the separator that ended the previous one. A separator that is the
// end of the line starts nothing, so a line that stops early (a glyph
// script is never syntax-checked) yields zeros instead of a read past its
// end token.
struct Arguments {
    const TokenLine& line;
    ExecContext& context;
    int index;  // the token that ended the last expression

    float next() {
        if (line.kind(index) == kind::EndOfLine) return 0.0f;
        const int start = index + 1;
        // Glyph scripts and most regions are plain numbers: a literal, or a
        // negated one, that a separator ends is its own value, and taking it
        // here skips the evaluator's item list (PRINT runs a whole glyph
        // script for every tested point). Anything else, and every case the
        // evaluator would treat differently (an error already counted), goes
        // to the evaluator.
        if (context.error_count == 0) {
            if (line.kind(start) == kind::Number && ends_plain_number(line.kind(start + 1))) {
                index = start + 1;
                context.result = line.number(start);
                return context.result;
            }
            if (line.kind(start) == kind::Minus && line.kind(start + 1) == kind::Number &&
                ends_plain_number(line.kind(start + 2))) {
                index = start + 2;
                context.result = -line.number(start + 1);
                return context.result;
            }
        }
        index = language::evaluate_expression(line, context, start);
        return context.result;
    }
    // Tokens that end an expression and that the statements of this module
    // use as separators.
    static bool ends_plain_number(uint8_t k) {
        return k == kind::EndOfLine || k == kind::Comma || (k >= kind::LeftArrow && k <= kind::DownArrow) ||
               k == kind::Cap || k == kind::Square || k == kind::LeftGuillemet || k == kind::RightGuillemet ||
               (k >= kind::LessEqual && k <= kind::Greater) || language::is_keyword(k);
    }
    uint8_t separator() const { return line.kind(index); }
};

bool is_comparison(uint8_t k) {
    return k == kind::Equal || k == kind::NotEqual || k == kind::Less || k == kind::Greater ||
           k == kind::LessEqual || k == kind::GreaterEqual;
}

// Whether e1 op e2 holds; tokens that are not comparisons compare nothing.
bool comparison_holds(uint8_t op, float e1, float e2) {
    switch (op) {
    case kind::Equal: return e1 == e2;
    case kind::NotEqual: return e1 != e2;
    case kind::Less: return e1 < e2;
    case kind::Greater: return e1 > e2;
    case kind::LessEqual: return e1 <= e2;
    case kind::GreaterEqual: return e1 >= e2;
    default: return true;
    }
}

bool is_arrow(uint8_t k) { return k >= kind::LeftArrow && k <= kind::DownArrow; }

// The change one edge of a chain makes to the chain's count for the point
// (x, y). Horizontal arrows count where the edge crosses the point's row
// (its lower end included, its upper end not) and compare the crossing with
// the point's x; vertical arrows count where it crosses the point's column
// (left end excluded, right end included) and compare with y.
int edge_count(uint8_t arrow, float x0, float y0, float x1, float y1, float x, float y) {
    if (arrow == kind::LeftArrow || arrow == kind::RightArrow) {
        if (!((y0 <= y && y < y1) || (y1 <= y && y < y0))) return 0;
        const float k = (x0 - x1) / (y0 - y1);
        const float c = x0 - k * y0;
        const float xe = k * y + c;
        if (arrow == kind::LeftArrow) return xe >= x ? 1 : -1;
        return xe <= x ? 1 : -1;
    }
    if (!((x1 < x && x <= x0) || (x0 < x && x <= x1))) return 0;
    const float k = (y0 - y1) / (x0 - x1);
    const float c = y0 - k * x0;
    const float ye = k * x + c;
    if (arrow == kind::UpArrow) return ye <= y ? 1 : -1;
    return ye >= y ? 1 : -1;
}

// +1 inside (with «) or outside (with ») the ellipse of radii rx, ry about
// (x0, y0), else -1. A radius of 0 or below ignores its axis.
int ellipse_count(uint8_t mark, float x0, float y0, float rx, float ry, float x, float y) {
    const float dx = rx > 0.0f ? (x0 - x) / rx : 0.0f;
    const float dy = ry > 0.0f ? (y0 - y) / ry : 0.0f;
    const float d = float(std::hypot(double(dx), double(dy)));
    if (mark == kind::LeftGuillemet) return d <= 1.0f ? 1 : -1;
    return d >= 1.0f ? 1 : -1;
}

}  // namespace

// PIXEL x, y, c
// Values beyond the 16-bit range (and NaN) become -32768 (int16_of), the
// integer the processor's own conversion yields for them: it lies off the
// screen, and as a colour its low byte is 0.
void put_pixel(language::RunState& state, const TokenLine& line, ExecContext& context) {
    Arguments args{line, context, 0};
    const int x = int16_of(args.next());
    const int y = int16_of(args.next());
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) {
        state.error_message = "Pixel position out of range";
        state.raise(platform::SignalPrimitive);
        return;
    }
    const int c = int16_of(args.next());
    state.screen_bytes()[(ScreenHeight - 1 - y) * ScreenWidth + x] = uint8_t(c);
}

// PLOT x, y, z
void plot_3d(const TokenLine& line, ExecContext& context, const TransformList& part_list,
             const TransformList& object_list, const TransformList& camera_list, DepthBuffer& depth,
             const ViewRecord& view, const PixelStyle& style) {
    Arguments args{line, context, 0};
    Point3 point;
    point[0] = args.next();
    point[1] = args.next();
    point[2] = args.next();
    to_camera_space(point, part_list, object_list, camera_list);
    const float z = point[2];
    if (!(z >= 1.0f)) return;
    const float sx = point[0] / z * view.scale_x;
    const float sy = point[1] / z * view.scale_y;
    if (sx > -ViewHalfWidth && sx < ViewHalfWidth && sy > -ViewHalfHeight && sy < ViewHalfHeight) plot_point(sx, sy, z, depth, style);
}

// condition -> chain { (AND | OR) chain }
// chain     -> e { comparison e }
int test_condition(const TokenLine& line, ExecContext& context, int before) {
    Arguments args{line, context, before};
    bool result = false;
    for (;;) {
        bool chain = true;
        for (;;) {
            float e1 = args.next();
            do {
                const uint8_t op = args.separator();
                if (op == kind::EndOfLine) break;  // a lone value compares nothing
                const float e2 = args.next();
                if (!comparison_holds(op, e1, e2)) chain = false;
                e1 = e2;
            } while (is_comparison(args.separator()));
            if (args.separator() != kind::And) break;
        }
        if (chain) result = true;
        if (args.separator() != kind::Or) break;
    }
    context.condition = result ? 1 : 0;
    return args.index;
}

// MARK x, y, region
void test_mark(const TokenLine& line, ExecContext& context) {
    Arguments args{line, context, 0};
    const float x = args.next();
    const float y = args.next();
    test_region(line, context, args.index, x, y);
}

// region -> group { ∩ group }
// group  -> shape { ■ shape }
// shape  -> x0, y0 ( { arrow x, y }  |  («|») rx [, ry] )
// Every expression of the region is evaluated, whatever the groups before
// have decided: expressions may draw on RND, whose sequence must not depend
// on where a point lies.
int test_region(const TokenLine& line, ExecContext& context, int before, float x, float y) {
    context.condition = 0;
    if (!line || line.kind(before) == kind::EndOfLine) return before;
    Arguments args{line, context, before};
    bool holds = false;
    do {
        int state = 0;
        do {
            float x0 = args.next();
            float y0 = args.next();
            int n = 0;
            const uint8_t mark = args.separator();
            if (mark == kind::LeftGuillemet || mark == kind::RightGuillemet) {
                const float rx = args.next();
                const float ry = args.separator() == kind::Comma ? args.next() : rx;
                n = ellipse_count(mark, x0, y0, rx, ry, x, y);
            } else {
                while (is_arrow(args.separator())) {
                    const uint8_t arrow = args.separator();
                    const float x1 = args.next();
                    const float y1 = args.next();
                    n += edge_count(arrow, x0, y0, x1, y1, x, y);
                    x0 = x1;
                    y0 = y1;
                }
            }
            if (n < 0)
                state = -1;
            else if (n > 0 && state == 0)
                state = 1;
        } while (args.separator() == kind::Square);
        if (state == 1) holds = true;
    } while (args.separator() == kind::Cap);
    context.condition = holds ? 1 : 0;
    return args.index;
}

// TEXT a, b AT x, y SIZE w, h
void set_text_box(const TokenLine& line, ExecContext& context, TextBox& box) {
    // The letters stand at tokens 1 and 3 and the first expression at 5. A
    // line that ends before those gives no test variables, so PRINT then
    // tests false rather than reading a variable that does not exist.
    int end = 0;
    while (end < 5 && line.kind(end) != kind::EndOfLine) ++end;
    const auto letter = [&](int i) -> int16_t {
        return i < end && language::is_variable(line.kind(i)) ? int16_t(language::variable_index(line.kind(i)))
                                                               : NoTestVariable;
    };
    box.test_x = letter(1);
    box.test_y = letter(3);
    Arguments args{line, context, end < 5 ? end : 4};
    box.left = args.next();
    box.bottom = args.next();
    box.cell_width = args.next();
    box.cell_height = args.next();
}

bool glyph_holds(const language::GlyphTable& glyphs, unsigned char character, ExecContext& context, float x,
                 float y) {
    if (character < 33 || character > 95) return false;
    const TokenLine* glyph = glyphs.glyph(character);
    if (!glyph) return false;
    test_region(*glyph, context, 0, x, y);
    return context.condition != 0;
}

// PRINT items
void test_text(const language::GlyphTable& glyphs, const TokenLine& line, ExecContext& context,
               const TextBox& box) {
    context.condition = 0;
    constexpr int MaxLength = 63;
    char text[MaxLength + 1];
    language::build_text(line, context, 1, text, MaxLength);
    const int n = int(std::strlen(text));
    if (box.test_x < 0 || box.test_x > 25 || box.test_y < 0 || box.test_y > 25) return;
    const float px = context.variables[box.test_x];
    const float py = context.variables[box.test_y];

    const float right = box.left + float(n) * box.cell_width;
    const float top = box.bottom + box.cell_height;
    const bool across = (box.left <= px && px <= right) || (right <= px && px <= box.left);
    const bool up = (box.bottom <= py && py <= top) || (top <= py && py <= box.bottom);
    if (!across || !up) return;

    const float u = (px - box.left) / box.cell_width;
    // The right end of the text (u = n) lies past its last character; a box
    // of no width gives no index at all.
    if (!(u >= 0.0f && u < float(n))) return;
    const int i = int(u);
    const float f = float(double(u - std::floor(u)) * 1.08);
    const float v = (py - box.bottom) / box.cell_height;
    // The last 0.08 / 1.08 of every cell lies outside every glyph.
    if (f <= 1.0f && glyph_holds(glyphs, static_cast<unsigned char>(text[i]), context, f, v)) context.condition = 1;
}

// Two passes over the screen, column by column, each pixel looking at its
// neighbours as the pass has left them.
void filter_shades(int group) {
    uint8_t* screen = platform::pc().graphics.data();
    const auto at = [screen](int index) -> int {
        return index >= 0 && index < ScreenPixels ? screen[index] : 0;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int column = 0; column < ScreenWidth - 1; ++column) {
            for (int row = 0; row < ScreenHeight - 1; ++row) {
                const int p = row * ScreenWidth + column;
                const int c = screen[p];
                if (c == 0 || (group != AllGroups && (c >> 4) != group)) continue;
                // Column 0's left neighbour is the pixel before it in screen
                // order, the last of the row above.
                const int l = at(p - 1), r = at(p + 1), u = at(p - ScreenWidth), d = at(p + ScreenWidth);
                if (l == r && l != c && l != 0) {
                    screen[p] = uint8_t(l);
                } else if (l != 0 && r != 0 && (l >> 4) == (c >> 4) && (r >> 4) == (c >> 4) && u != c && d != c) {
                    const int to_left = std::abs(c - l), to_right = std::abs(c - r);
                    if (to_left < to_right)
                        screen[p] = uint8_t(l);
                    else if (to_right < to_left)
                        screen[p] = uint8_t(r);
                }
            }
        }
    }
}

}  // namespace render

#include "language/syntax_checker.h"

#include <array>
#include <cstring>

#include "language/check_reasons.h"
#include "language/expression_items.h"
#include "language/lexer.h"

namespace language {

namespace {

// ---------------------------------------------------------------------------
// Expressions, without values: the evaluator's items and passes
// (language/expression_items.h) with an arithmetic that computes nothing.
// Every token of kinds 1..9 counts as a value, strings and label names too,
// so that the item lists of statements pass through the same check.

struct NoValues {
    TokenValue value(const TokenLine&, int, uint8_t, float&) { return TokenValue::Value; }
    float element(int, float) { return 0.0f; }
    float element(int, float, float) { return 0.0f; }
    float power(float, float) { return 0.0f; }
    float function(uint8_t, float) { return 0.0f; }
    float arithmetic(uint8_t, float, float) { return 0.0f; }
    bool failed() const { return false; }
};

// Adds one fault; the first one of a line that is being explained is noted
// with its reason, which is only then put into words.
template <class Reason>
void add_fault(CheckContext& context, int token, Reason&& reason) {
    if (++context.faults == 1 && context.notes) note_fault(*context.notes, token, reason());
}

int expression_check(const TokenLine& line, CheckContext& context, int start, Wanted wanted) {
    auto empty = [&] { return wanted_reason(*context.notes, start, wanted); };
    if (line.kind(start) == kind::EndOfLine) {
        add_fault(context, start, empty);
        return start;
    }
    ItemList items;
    NoValues none;
    const Collection collected = collect_items(line, start, items, none);
    if (collected.end == Collected::TooLong) {
        add_fault(context, collected.next, [] { return std::string("more than 99 items in one expression"); });
    } else if (items.count == 0) {
        add_fault(context, start, empty);
    } else if (reduce_items(items, none) == Reduced::Stuck || !items.is_value(0)) {
        if (++context.faults == 1 && context.notes) {
            TokenReason why = stuck_expression(*context.notes, items, collected.next);
            note_fault(*context.notes, why.token, std::move(why.reason));
        }
    }
    return collected.next;
}

// ---------------------------------------------------------------------------
// Statement shapes.
//
// A Shape walks the line from the token after the statement's first token.
// Each part of the shape that does not fit adds one fault; a token that does
// not fit is not consumed, so the cursor never passes the end token. The
// reason of a fault, "expected , after A", is written where the fault is
// found and put into words only for the first fault of a line that is being
// explained.

constexpr bool is_axis(uint8_t k) { return k == 'X' || k == 'Y' || k == 'Z'; }
constexpr bool is_arrow(uint8_t k) {
    return k == kind::LeftArrow || k == kind::RightArrow || k == kind::UpArrow || k == kind::DownArrow;
}
constexpr bool is_relation(uint8_t k) {
    return (k >= kind::LessEqual && k <= kind::Greater) || k == kind::And || k == kind::Or;
}

class Shape {
public:
    Shape(const TokenLine& line, CheckContext& context, DetailKind details)
        : line_(line), context_(context), details_(details) {}

    uint8_t at() const { return line_.kind(index_); }
    bool at(uint8_t k) const { return at() == k; }
    bool at_end() const { return at(kind::EndOfLine); }
    int index() const { return index_; }
    DetailKind details() const { return details_; }
    // A fault at the cursor, or at a token of its own.
    template <class Reason>
    void fault(Reason&& reason) {
        add_fault(context_, index_, reason);
    }
    template <class Reason>
    void fault_at(int token, Reason&& reason) {
        add_fault(context_, token, reason);
    }
    // A fault whose place is found with its reason (a TokenReason).
    template <class Note>
    void fault_where(Note&& note) {
        if (++context_.faults == 1 && context_.notes) {
            TokenReason why = note();
            note_fault(*context_.notes, why.token, std::move(why.reason));
        }
    }
    const FaultNotes& notes() const { return *context_.notes; }
    // Assignments start with their variable, so their checker starts there.
    void back_to_first() { index_ = 0; }
    void next() {
        if (!at_end()) ++index_;
    }

    // The words of reasons; only called while explaining.
    std::string text(int token) const { return token_text(*context_.notes, token); }
    // "expected , after A"
    std::string expected(std::string_view what) const {
        return "expected " + std::string(what) + " after " + text(index_ - 1);
    }
    // "LET takes a letter variable, not SPEED", "LET needs a letter
    // variable": the keyword before the cursor wants it, or else the
    // statement's own.
    std::string takes(std::string_view what) const {
        const uint8_t before = line_.kind(index_ - 1);
        const std::string who = is_keyword(before) && before != kind::Error ? text(index_ - 1) : text(0);
        if (at_end()) return who + " needs " + std::string(what);
        return who + " takes " + std::string(what) + ", not " + text(index_);
    }

    // Consumes the token when it is k; otherwise a fault. A hint, where
    // given, says what the shape is.
    void expect(uint8_t k, const char* hint = nullptr) {
        if (at(k))
            ++index_;
        else
            fault([&] { return expected(token_spelling(k)) + (hint ? hint : ""); });
    }
    // Consumes the token when it is one of a or b; otherwise a fault.
    void expect_either(uint8_t a, uint8_t b) {
        if (at(a) || at(b))
            ++index_;
        else
            fault([&] { return expected(token_spelling(a) + " or " + token_spelling(b)); });
    }
    // Any single token, stepped over without looking at it (MARK's commas).
    void any_token() {
        if (at_end())
            fault([&] { return expected(","); });
        else
            ++index_;
    }
    // V: a single-letter variable.
    void variable() {
        if (is_variable(at()))
            ++index_;
        else
            fault([&] { return takes("a letter variable"); });
    }
    void axis() {
        if (is_axis(at()))
            ++index_;
        else
            fault([&] { return takes("the axis X, Y or Z"); });
    }
    void expression(Wanted wanted = Wanted::Number) { index_ = expression_check(line_, context_, index_, wanted); }
    // e , e , ... (count expressions)
    void expressions(int count, const char* hint = nullptr) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) expect(kind::Comma, hint);
            expression();
        }
    }
    void point(const char* hint = nullptr) { expressions(2, hint); }
    // V , V , ... (count variables)
    void variables(int count) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) expect(kind::Comma);
            variable();
        }
    }
    // A: V [ e ] or V [ e ] [ e ].
    void array_reference() {
        variable();
        index_part(": an array is A[N] or A[N][M]");
        if (at(kind::LeftBracket)) index_part();
    }
    // L: items separated by commas, ended by the end of the line or a
    // keyword; an item is a string, a letter followed by $, or an expression.
    void item_list() {
        for (;;) {
            if (at(kind::String)) {
                ++index_;
            } else if (is_variable(at()) && line_.kind(index_ + 1) == kind::Dollar) {
                index_ += 2;
            } else {
                expression(Wanted::Item);
            }
            if (at(kind::Comma)) {
                ++index_;
                continue;
            }
            if (!at_end() && !is_keyword(at())) fault([&] { return expected(","); });
            return;
        }
    }
    // cond: e, then any number of (op e) with op a comparison, AND or OR.
    void condition() {
        expression(Wanted::Condition);
        while (is_relation(at())) {
            ++index_;
            expression();
        }
    }
    // The assignments of parts, action and frame details:
    // V = e | V = PIXEL P | A = e | A = PIXEL P | V$ = L
    void assignment() {
        variable();
        if (at(kind::Dollar)) {
            ++index_;
            expect(kind::Equal);
            item_list();
            return;
        }
        if (at(kind::LeftBracket)) {
            index_part();
            if (at(kind::LeftBracket)) index_part();
        }
        expect(kind::Equal);
        if (at(kind::Pixel)) {
            ++index_;
            point();
        } else {
            expression();
        }
    }
    // The only assignment of camera and light details: V = e
    void simple_assignment() {
        variable();
        if (at(kind::Equal)) {
            ++index_;
        } else {
            fault([&] {
                const std::string kinds = details_name(details_);
                if (at(kind::LeftBracket)) return kinds + " know no arrays: only V = e";
                if (at(kind::Dollar)) return kinds + " know no text variables: only V = e";
                return expected("=");
            });
        }
        if (at(kind::Pixel))
            fault([&] { return std::string(details_name(details_)) + " know no PIXEL: only V = e"; });
        else
            expression();
    }
    // The assignment after LET, in the form the kind of details allows.
    void assignment_of_kind() {
        if (details_ == DetailKind::Camera || details_ == DetailKind::Light)
            simple_assignment();
        else
            assignment();
    }
    // Every shape ends the line.
    void finish() {
        if (!at_end()) fault([&] { return "expected the end of the line after " + text(index_ - 1); });
    }

private:
    // [ e ]
    void index_part(const char* hint = nullptr) {
        expect(kind::LeftBracket, hint);
        expression();
        expect(kind::RightBracket);
    }

    const TokenLine& line_;
    CheckContext& context_;
    DetailKind details_;
    int index_ = 1;
};

// Each statement checker starts with the cursor on the second token; the
// grammar of its shape stands above it. The counts of a checker shared by
// several statements say how many expressions or variables each part holds.

struct Counts {
    int first = 0;
    int second = 0;
    int third = 0;
};
using StatementCheck = void (*)(Shape&, Counts);

// "COLUR is not a statement of object parts; did you mean COLOR?" for a
// first word close to a statement of the kind; empty when none is.
std::string misspelt_statement(const FaultNotes& notes);

// V = e ... (the first token is the variable; the cursor goes back to it)
void assignment_statement(Shape& s, Counts) { s.assignment(); s.finish(); }
void simple_assignment_statement(Shape& s, Counts) { s.simple_assignment(); s.finish(); }
// G = e
void global_assignment(Shape& s, Counts) {
    if (s.at(kind::Equal)) {
        s.next();
    } else {
        // A misspelt statement reads as a global variable without its =.
        s.fault_where([&]() -> TokenReason {
            std::string misspelt = misspelt_statement(s.notes());
            if (!misspelt.empty()) return {0, std::move(misspelt)};
            return {s.index(), s.expected("=")};
        });
    }
    s.expression();
    s.finish();
}
// SET G = e
void set_statement(Shape& s, Counts) {
    if (s.at(kind::Name))
        s.next();
    else
        s.fault([&] { return s.takes("the name of a global variable"); });
    s.expect(kind::Equal);
    s.expression();
    s.finish();
}
// IF cond [LET assignment]
void if_body(Shape& s) {
    s.condition();
    if (s.at(kind::Let)) {
        s.next();
        s.assignment_of_kind();
    }
    s.finish();
}
void if_statement(Shape& s, Counts) { if_body(s); }
// ELSE | ELSE IF cond [LET assignment] | ELSE LET assignment
void else_statement(Shape& s, Counts) {
    if (s.at(kind::If)) {
        s.next();
        if_body(s);
    } else if (s.at(kind::Let)) {
        s.next();
        s.assignment_of_kind();
        s.finish();
    } else if (!s.at_end()) {
        s.fault([&] { return "ELSE takes IF, LET or nothing after it, not " + s.text(s.index()); });
    }
}
// WHILE cond
void while_statement(Shape& s, Counts) { s.condition(); s.finish(); }
// FOR V = e TO e [STEP e]
void for_statement(Shape& s, Counts) {
    s.variable();
    s.expect(kind::Equal);
    s.expression();
    s.expect(kind::To);
    s.expression();
    if (s.at(kind::Step)) {
        s.next();
        s.expression();
    }
    s.finish();
}
// CALL N | LABEL N
void label_statement(Shape& s, Counts) {
    if (s.at(kind::LabelName))
        s.next();
    else
        s.fault([&] { return s.takes("a label name"); });
    s.finish();
}
// END, POST, NORMAL, FAST, WIRE, GAPFILL, SAVECHART: the keyword alone
void keyword_alone(Shape& s, Counts) {
    if (!s.at_end()) s.fault([&] { return s.text(0) + " stands alone: nothing may follow it"; });
}
// FLOAT A | CHAR A
void array_declaration(Shape& s, Counts) {
    s.array_reference();
    if (s.at(kind::LeftBracket))
        s.fault([&] { return std::string("an array has one or two dimensions"); });
    else
        s.finish();
}
// READ L FLOAT A | READ L CHAR A
void read_statement(Shape& s, Counts) {
    s.item_list();
    s.expect_either(kind::Float, kind::Char);
    s.array_reference();
    s.finish();
}
// WRITE L FLOAT V | WRITE L CHAR V
void write_statement(Shape& s, Counts) {
    s.item_list();
    s.expect_either(kind::Float, kind::Char);
    s.variable();
    s.finish();
}
// DIAGNOSE L, PRINT L, DELETE L, LOADCHART L
void list_statement(Shape& s, Counts) { s.item_list(); s.finish(); }
// SHIFT X|Y|Z , e | ROTATE X|Y|Z , e
// POLAR X|Y|Z , e , e
// ALIGN X|Y|Z , e , e , e
void axis_statement(Shape& s, Counts counts) {
    s.axis();
    for (int i = 0; i < counts.first; ++i) {
        s.expect(kind::Comma);
        s.expression();
    }
    s.finish();
}
// The keyword followed by e, e , e or e , e , e: POSITION, DISPLACE,
// DIRECTION, PLOT (3); MOVE (2); RADIAL, COLOR, FOCUS, SCREEN ... (1)
void expressions_statement(Shape& s, Counts counts) {
    s.expressions(counts.first);
    s.finish();
}
// COMPILE | COMPILE L
void compile_statement(Shape& s, Counts) {
    if (!s.at_end()) s.item_list();
    s.finish();
}
// FILTER | FILTER e
void filter_statement(Shape& s, Counts) {
    if (!s.at_end()) s.expression();
    s.finish();
}
// DRAW V = e TO e
void draw_statement(Shape& s, Counts) {
    s.variable();
    s.expect(kind::Equal);
    s.expression();
    s.expect(kind::To);
    s.expression();
    s.finish();
}
// POLYGON e , e , e : e , e , e [ : ... ] with 2 to 16 vertices
void polygon_statement(Shape& s, Counts) {
    constexpr int MostVertices = 16;
    int vertices = 0;
    int beyond = -1;  // the colon before the vertex past the last allowed
    for (;;) {
        s.expressions(3);
        ++vertices;
        if (!s.at(kind::Colon)) break;
        if (vertices == MostVertices) beyond = s.index();
        s.next();
    }
    if (vertices < 2)
        s.fault([&] { return std::string("POLYGON needs at least 2 vertices x, y, z separated by :"); });
    else if (vertices > MostVertices)
        s.fault_at(beyond, [&] { return "POLYGON takes at most 16 vertices, not " + std::to_string(vertices); });
    s.finish();
}
// DISTANCE e , e = e | PIXEL e , e = e
void point_value_statement(Shape& s, Counts) {
    s.point();
    s.expect(kind::Equal);
    s.expression();
    s.finish();
}
// COMPASS e , e TO V , V       (2 expressions, 2 variables)
// CONVERT e , e , e TO V , V   (3, 2)
// ZBUFFER e , e TO V , V , V   (2, 3)
void conversion_statement(Shape& s, Counts counts) {
    s.expressions(counts.first);
    s.expect(kind::To);
    s.variables(counts.second);
    s.finish();
}
// CHANGE e TO e
void change_statement(Shape& s, Counts) {
    s.expression();
    s.expect(kind::To);
    s.expression();
    s.finish();
}
// DISK V , V , V , V AT e , e SIZE e , e                (4 variables, 2 and 2 expressions)
// CYLINDER V , V , V , V AT e , e , e SIZE e , e , e    (4, 3, 3)
// SPHERE V , V AT e , e , e SIZE e                      (2, 3, 1)
// TEXT V , V AT e , e SIZE e , e                        (2, 2, 2)
void surface_statement(Shape& s, Counts counts) {
    s.variables(counts.first);
    s.expect(kind::At);
    s.expressions(counts.second);
    s.expect(kind::Size);
    s.expressions(counts.third);
    s.finish();
}
// MARK e t e t P region
//   region = group { ∩ P group }, group = shape { ■ P shape },
//   shape = (arrow P) { arrow P } | («|») e [ , e ]
void mark_statement(Shape& s, Counts) {
    constexpr const char* ArrowPoint = " (each arrow takes a point x, y)";
    s.expression();
    s.any_token();
    s.expression();
    s.any_token();
    s.point();
    for (;;) {
        if (is_arrow(s.at())) {
            while (is_arrow(s.at())) {
                s.next();
                s.point(ArrowPoint);
            }
        } else if (s.at(kind::LeftGuillemet) || s.at(kind::RightGuillemet)) {
            s.next();
            s.expression();
            if (s.at(kind::Comma)) {
                s.next();
                s.expression();
            }
        } else {
            s.fault([&] { return s.expected("an arrow \x11 \x10 \x1E \x1F, \xAE or \xAF"); });
            break;
        }
        if (!s.at(kind::Square) && !s.at(kind::Cap)) break;
        s.next();
        s.point();
    }
    s.finish();
}
// LIGHT CAMERA | LIGHT e , e , e
void light_statement(Shape& s, Counts) {
    if (s.at(kind::Camera))
        s.next();
    else
        s.expressions(3);
    s.finish();
}
// LOAD L FRAME e | OVERLAY L FRAME e
void load_statement(Shape& s, Counts) {
    s.item_list();
    s.expect(kind::Frame);
    s.expression();
    s.finish();
}
// SAVE L [DELTA]
void save_statement(Shape& s, Counts) {
    s.item_list();
    if (s.at(kind::Delta)) s.next();
    s.finish();
}
// MOUSE V , e COLOR e
void mouse_statement(Shape& s, Counts) {
    s.variable();
    s.expect(kind::Comma);
    s.expression();
    s.expect(kind::Color);
    s.expression();
    s.finish();
}
// COLORCHART V
void colorchart_statement(Shape& s, Counts) { s.variable(); s.finish(); }
// CHART e = e , e , e | CHART e TO V , V , V
void chart_statement(Shape& s, Counts) {
    s.expression();
    if (s.at(kind::Equal)) {
        s.next();
        s.expressions(3);
    } else if (s.at(kind::To)) {
        s.next();
        s.variables(3);
    } else {
        s.fault([&] { return s.expected("= or TO"); });
    }
    s.finish();
}

// ---------------------------------------------------------------------------
// The statement table: first token, checker, its argument, and the kinds
// of details that accept the statement.


enum KindMask : uint8_t {
    Parts = 1 << 0,
    Action = 1 << 1,
    Camera = 1 << 2,
    Light = 1 << 3,
    Frame = 1 << 4,
    All = Parts | Action | Camera | Light | Frame,
};

struct Statement {
    uint8_t first;
    StatementCheck check;
    Counts counts;
    uint8_t kinds;
};

constexpr Statement Statements[] = {
    {kind::Name, global_assignment, {}, Parts | Action | Camera | Light},
    {kind::Set, set_statement, {}, Parts | Action | Camera | Light},
    {kind::If, if_statement, {}, All},
    {kind::Else, else_statement, {}, All},
    {kind::While, while_statement, {}, Parts | Action | Frame},
    {kind::For, for_statement, {}, Parts | Action | Frame},
    {kind::Call, label_statement, {}, Parts | Action | Frame},
    {kind::Label, label_statement, {}, Parts | Action | Frame},
    {kind::End, keyword_alone, {}, Parts | Action | Frame},
    {kind::Float, array_declaration, {}, Parts | Action | Frame},
    {kind::Char, array_declaration, {}, Parts | Action | Frame},
    {kind::Read, read_statement, {}, Parts | Action | Frame},
    {kind::Write, write_statement, {}, Parts | Action | Frame},
    {kind::Diagnose, list_statement, {}, Parts | Action | Frame},
    {kind::Shift, axis_statement, {1}, Parts | Action | Camera},
    {kind::Rotate, axis_statement, {1}, Parts | Action | Camera},
    {kind::Polar, axis_statement, {2}, Parts | Action | Camera},
    {kind::Align, axis_statement, {3}, Parts | Action},
    {kind::Position, expressions_statement, {3}, Parts | Action | Camera},
    {kind::Displace, expressions_statement, {3}, Parts | Action | Camera},
    {kind::Direction, expressions_statement, {3}, Camera},
    {kind::Post, keyword_alone, {}, Parts | Action},
    {kind::Radial, expressions_statement, {1}, Parts | Action | Light},
    {kind::Quality, expressions_statement, {1}, Parts | Action},
    {kind::Color, expressions_statement, {1}, Parts | Action},
    {kind::Luster, expressions_statement, {1}, Parts | Action},
    {kind::Randomize, expressions_statement, {1}, Parts | Action},
    {kind::Mode, expressions_statement, {1}, Parts | Action},
    {kind::Normal, keyword_alone, {}, Parts | Action | Frame},
    {kind::Fast, keyword_alone, {}, Parts | Action | Frame},
    {kind::Wire, keyword_alone, {}, Parts | Action},
    {kind::Gapfill, keyword_alone, {}, Action},
    {kind::Compile, compile_statement, {}, Action},
    {kind::Draw, draw_statement, {}, Parts},
    {kind::Polygon, polygon_statement, {}, Parts},
    {kind::Plot, expressions_statement, {3}, Parts},
    {kind::Distance, point_value_statement, {}, Parts},
    {kind::Pixel, point_value_statement, {}, Parts | Frame},
    {kind::Compass, conversion_statement, {2, 2}, Parts},
    {kind::Convert, conversion_statement, {3, 2}, Parts},
    {kind::Zbuffer, conversion_statement, {2, 3}, Parts},
    {kind::Disk, surface_statement, {4, 2, 2}, Parts},
    {kind::Cylinder, surface_statement, {4, 3, 3}, Parts},
    {kind::Sphere, surface_statement, {2, 3, 1}, Parts},
    {kind::Text, surface_statement, {2, 2, 2}, Parts | Frame},
    {kind::Print, list_statement, {}, Parts | Frame},
    {kind::Mark, mark_statement, {}, Parts | Frame},
    {kind::Focus, expressions_statement, {1}, Camera},
    {kind::Aspect, expressions_statement, {1}, Camera},
    {kind::Screen, expressions_statement, {1}, Camera | Frame},
    {kind::Light, light_statement, {}, Light},
    {kind::Intensity, expressions_statement, {1}, Light},
    {kind::Ambience, expressions_statement, {1}, Light},
    {kind::Specular, expressions_statement, {1}, Light},
    {kind::Load, load_statement, {}, Frame},
    {kind::Overlay, load_statement, {}, Frame},
    {kind::Save, save_statement, {}, Frame},
    {kind::Delete, list_statement, {}, Frame},
    {kind::LoadChart, list_statement, {}, Frame},
    {kind::SaveChart, keyword_alone, {}, Frame},
    {kind::Mouse, mouse_statement, {}, Frame},
    {kind::Change, change_statement, {}, Frame},
    {kind::Filter, filter_statement, {}, Frame},
    {kind::Move, expressions_statement, {2}, Frame},
    {kind::ColorChart, colorchart_statement, {}, Frame},
    {kind::Chart, chart_statement, {}, Frame},
};

struct Dispatch {
    StatementCheck check = nullptr;
    Counts counts;
};
using DispatchTable = std::array<Dispatch, 256>;

constexpr DispatchTable make_table(uint8_t mask) {
    DispatchTable table{};
    for (const Statement& s : Statements)
        if (s.kinds & mask) table[s.first] = {s.check, s.counts};
    // An assignment starts with its variable; camera and light details
    // know only V = e.
    StatementCheck assign = (mask & (Camera | Light)) ? simple_assignment_statement : assignment_statement;
    for (int v = kind::VariableA; v <= kind::VariableZ; ++v) table[v] = {assign, {}};
    return table;
}

constexpr DispatchTable Tables[] = {make_table(Parts), make_table(Action), make_table(Camera),
                                    make_table(Light), make_table(Frame)};

// The kinds of details (as a KindMask) whose statements start with token
// kind `first`.
uint8_t kinds_of(uint8_t first) {
    uint8_t kinds = 0;
    for (const Statement& s : Statements)
        if (s.first == first) kinds |= s.kinds;
    return kinds;
}

std::string misspelt_statement(const FaultNotes& notes) {
    if (notes.line.kind(0) != kind::Name) return "";
    std::vector<uint8_t> starts = statement_starts(notes.details);
    std::erase(starts, kind::Name);
    const std::string near = closest_word(token_text(notes, 0), starts);
    if (near.empty()) return "";
    return token_text(notes, 0) + " is not a statement of " + details_name(notes.details) + "; did you mean " + near +
           "?";
}

// The account of a first word that starts no statement of the kind: which
// statement it may misspell, or where it belongs.
std::string not_a_statement(const FaultNotes& notes) {
    std::string misspelt = misspelt_statement(notes);
    if (!misspelt.empty()) return misspelt;
    const uint8_t first = notes.line.kind(0);
    std::string reason = token_text(notes, 0) + " is not a statement of " + details_name(notes.details);
    if (first == kind::Name) return reason + ", which set no global variables";
    if (const uint8_t elsewhere = kinds_of(first); elsewhere != 0)
        return reason + "; it belongs in " + details_list(elsewhere);
    return reason;
}

int check_tokens(DetailKind details, const TokenLine& line, FaultNotes* notes) {
    CheckContext context;
    context.notes = notes;
    const uint8_t first = line.kind(0);
    if (first == kind::EndOfLine) {
        ++context.recognised;
    } else if (const Dispatch& d = Tables[static_cast<int>(details)][first]; d.check) {
        ++context.recognised;
        Shape shape(line, context, details);
        if (is_variable(first)) shape.back_to_first();
        d.check(shape, d.counts);
    }
    if (context.recognised == 0) add_fault(context, 0, [&] { return not_a_statement(*notes); });
    return context.faults;
}

// The lexer upper-cases variables and strings in place, so the check works
// on a copy: checking a document's lines leaves them as the user typed them.
class LineCopy {
public:
    explicit LineCopy(std::string_view text) {
        if (text.size() <= documents::MaxLineChars) {
            std::memcpy(buffer_, text.data(), text.size());
            buffer_[text.size()] = 0;
        } else {
            longer_.assign(text);
            line_ = longer_.data();
        }
    }
    char* get() { return line_; }

private:
    char buffer_[documents::MaxLineChars + 1];
    std::string longer_;
    char* line_ = buffer_;
};

}  // namespace

std::vector<uint8_t> statement_starts(DetailKind kind) {
    const uint8_t mask = uint8_t(1 << static_cast<int>(kind));
    std::vector<uint8_t> starts;
    for (const Statement& s : Statements)
        if (s.kinds & mask) starts.push_back(s.first);
    return starts;
}

int check_expression(const TokenLine& line, CheckContext& context, int start) {
    return expression_check(line, context, start, Wanted::Number);
}

int check_line(DetailKind details, std::string_view text) {
    LineCopy line(text);
    TokenLine tokens = tokenize_line(line.get());
    if (!tokens) return CheckFailed;
    return check_tokens(details, tokens, nullptr);
}

LineCheck explain_line(DetailKind details, std::string_view text) {
    LineCopy line(text);
    std::vector<TokenSpan> spans;
    TokenLine tokens = tokenize_line(line.get(), spans);
    if (!tokens) return {CheckFailed, 1, "out of memory while checking the line"};
    FaultNotes notes{details, tokens, spans, -1, {}};
    LineCheck check;
    check.faults = check_tokens(details, tokens, &notes);
    if (check.faults != 0) {
        check.column = token_column(notes, notes.token);
        check.reason = std::move(notes.reason);
    }
    return check;
}

int check_object_part_line(std::string_view line) { return check_line(DetailKind::ObjectPart, line); }
int check_action_line(std::string_view line) { return check_line(DetailKind::Action, line); }
int check_camera_line(std::string_view line) { return check_line(DetailKind::Camera, line); }
int check_light_line(std::string_view line) { return check_line(DetailKind::Light, line); }
int check_frame_line(std::string_view line) { return check_line(DetailKind::Frame, line); }

}  // namespace language

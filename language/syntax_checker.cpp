#include "language/syntax_checker.h"

#include <array>
#include <cstring>

#include "language/lexer.h"

namespace language {

namespace {

// ---------------------------------------------------------------------------
// Expressions, without values.
//
// Items are held as small codes: the operator and bracket items keep their
// token kinds, everything that will be a value is ValueItem, function words
// are FunctionItem. The list lives in fixed local storage, as the
// evaluator's does; an expression of 100 items is refused while collecting.

constexpr int MaxItems = 99;
constexpr uint8_t ValueItem = 1;
constexpr uint8_t ArrayItem = 2;
constexpr uint8_t FunctionItem = 10;

bool is_opening(uint8_t item) { return item == kind::LeftParen || item == kind::LeftBracket; }
bool is_closing(uint8_t item) { return item == kind::RightParen || item == kind::RightBracket; }

class ItemList {
public:
    int size() const { return size_; }
    bool push(uint8_t item) {
        if (size_ == MaxItems) return false;
        items_[size_++] = item;
        return true;
    }
    uint8_t operator[](int i) const { return items_[i]; }
    void set(int i, uint8_t item) { items_[i] = item; }
    // Removes count items starting at i.
    void erase(int i, int count) {
        std::memmove(items_ + i, items_ + i + count, size_ - i - count);
        size_ -= count;
    }

private:
    uint8_t items_[MaxItems];
    int size_ = 0;
};

// One reduction pass of the evaluator, on item kinds instead of values.
// The range is the innermost bracket pair that closes first (or the whole
// list); every step scans it left to right and looks at the same position
// again after a reduction.
void reduce_pass(ItemList& items) {
    int end = 0;
    while (end < items.size() && !is_closing(items[end])) ++end;
    int open = end - 1;
    while (open >= 0 && !is_opening(items[open])) --open;
    const int start = open + 1;

    auto value = [&](int i) { return i < end && items[i] == ValueItem; };

    // Array elements: one index, or two for a two-dimensional access.
    for (int i = start; i < end; ++i) {
        if (items[i] != ArrayItem || !value(i + 1)) continue;
        int consumed = value(i + 2) ? 2 : 1;
        items.set(i, ValueItem);
        items.erase(i + 1, consumed);
        end -= consumed;
    }
    // Unary minus: first in the whole list or after an item that is no value.
    for (int i = start; i < end;) {
        if (items[i] == kind::Minus && value(i + 1) && (i == 0 || items[i - 1] != ValueItem)) {
            items.erase(i, 1);
            --end;
        } else {
            ++i;
        }
    }
    auto binary = [&](uint8_t op_a, uint8_t op_b) {
        for (int i = start; i < end;) {
            if (value(i) && i + 1 < end && (items[i + 1] == op_a || items[i + 1] == op_b) && value(i + 2)) {
                items.erase(i + 1, 2);
                end -= 2;
            } else {
                ++i;
            }
        }
    };
    binary(kind::Power, kind::Power);
    for (int i = start; i < end; ++i) {
        if (items[i] == FunctionItem && value(i + 1)) {
            items.set(i, ValueItem);
            items.erase(i + 1, 1);
            --end;
        }
    }
    binary(kind::Multiply, kind::Divide);
    binary(kind::Plus, kind::Minus);
    // ( value ) and [ value ] lose their brackets.
    if (open >= 0 && end == open + 2 && end < items.size() && items[open + 1] == ValueItem) {
        bool matching = (items[open] == kind::LeftParen && items[end] == kind::RightParen) ||
                        (items[open] == kind::LeftBracket && items[end] == kind::RightBracket);
        if (matching) {
            items.erase(end, 1);
            items.erase(open, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Statement shapes.
//
// A Shape walks the line from the token after the statement's first token.
// Each part of the shape that does not fit adds one fault; a token that does
// not fit is not consumed, so the cursor never passes the end token.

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
    DetailKind details() const { return details_; }
    void fault() { ++context_.faults; }
    // Assignments start with their variable, so their checker starts there.
    void back_to_first() { index_ = 0; }
    void next() {
        if (!at_end()) ++index_;
    }

    // Consumes the token when it is k; otherwise a fault.
    void expect(uint8_t k) {
        if (at(k))
            ++index_;
        else
            fault();
    }
    // Consumes the token when it is one of a or b; otherwise a fault.
    void expect_either(uint8_t a, uint8_t b) {
        if (at(a) || at(b))
            ++index_;
        else
            fault();
    }
    // Any single token, stepped over without looking at it (MARK's commas).
    void any_token() {
        if (at_end())
            fault();
        else
            ++index_;
    }
    // V: a single-letter variable.
    void variable() {
        if (is_variable(at()))
            ++index_;
        else
            fault();
    }
    void axis() {
        if (is_axis(at()))
            ++index_;
        else
            fault();
    }
    void expression() { index_ = check_expression(line_, context_, index_); }
    // e , e , ... (count expressions)
    void expressions(int count) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) expect(kind::Comma);
            expression();
        }
    }
    void point() { expressions(2); }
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
        index_part();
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
                expression();
            }
            if (at(kind::Comma)) {
                ++index_;
                continue;
            }
            if (!at_end() && !is_keyword(at())) fault();
            return;
        }
    }
    // cond: e, then any number of (op e) with op a comparison, AND or OR.
    void condition() {
        expression();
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
        expect(kind::Equal);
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
        if (!at_end()) fault();
    }

private:
    // [ e ]
    void index_part() {
        expect(kind::LeftBracket);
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

// V = e ... (the first token is the variable; the cursor goes back to it)
void assignment_statement(Shape& s, Counts) { s.assignment(); s.finish(); }
void simple_assignment_statement(Shape& s, Counts) { s.simple_assignment(); s.finish(); }
// G = e
void global_assignment(Shape& s, Counts) { s.expect(kind::Equal); s.expression(); s.finish(); }
// SET G = e
void set_statement(Shape& s, Counts) {
    s.expect(kind::Name);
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
    } else {
        s.finish();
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
void label_statement(Shape& s, Counts) { s.expect(kind::LabelName); s.finish(); }
// END, POST, NORMAL, FAST, WIRE, GAPFILL, SAVECHART: the keyword alone
void keyword_alone(Shape& s, Counts) { s.finish(); }
// FLOAT A | CHAR A
void array_declaration(Shape& s, Counts) { s.array_reference(); s.finish(); }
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
    int vertices = 0;
    for (;;) {
        s.expressions(3);
        ++vertices;
        if (!s.at(kind::Colon)) break;
        s.next();
    }
    if (vertices < 2 || vertices > 16) s.fault();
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
    s.expression();
    s.any_token();
    s.expression();
    s.any_token();
    s.point();
    for (;;) {
        if (is_arrow(s.at())) {
            while (is_arrow(s.at())) {
                s.next();
                s.point();
            }
        } else if (s.at(kind::LeftGuillemet) || s.at(kind::RightGuillemet)) {
            s.next();
            s.expression();
            if (s.at(kind::Comma)) {
                s.next();
                s.expression();
            }
        } else {
            s.fault();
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
        s.fault();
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

int check_tokens(DetailKind details, const TokenLine& line) {
    CheckContext context;
    const uint8_t first = line.kind(0);
    if (first == kind::EndOfLine) {
        ++context.recognised;
    } else if (const Dispatch& d = Tables[static_cast<int>(details)][first]; d.check) {
        ++context.recognised;
        Shape shape(line, context, details);
        if (is_variable(first)) shape.back_to_first();
        d.check(shape, d.counts);
    }
    if (context.recognised == 0) ++context.faults;
    return context.faults;
}

}  // namespace

std::vector<uint8_t> statement_starts(DetailKind kind) {
    const uint8_t mask = uint8_t(1 << static_cast<int>(kind));
    std::vector<uint8_t> starts;
    for (const Statement& s : Statements)
        if (s.kinds & mask) starts.push_back(s.first);
    return starts;
}

int check_expression(const TokenLine& line, CheckContext& context, int start) {
    if (line.kind(start) == kind::EndOfLine) {
        ++context.faults;
        return start;
    }
    ItemList items;
    int index = start;
    int depth = 0;
    bool overflow = false;
    for (;; ++index) {
        const uint8_t k = line.kind(index);
        uint8_t item;
        if (k >= kind::Number && k <= kind::Inc) {
            item = ValueItem;
        } else if (is_variable(k)) {
            item = line.kind(index + 1) == kind::LeftBracket ? ArrayItem : ValueItem;
        } else if (is_function(k)) {
            item = FunctionItem;
        } else if (k == kind::Power || k == kind::Dollar || k == kind::LeftParen || k == kind::RightParen ||
                   k == kind::Multiply || k == kind::Plus || k == kind::Minus || k == kind::Divide) {
            item = k;
        } else if (k == kind::LeftBracket) {
            item = k;
            ++depth;
        } else if (k == kind::RightBracket && depth > 0) {
            item = k;
            --depth;
        } else {
            break;
        }
        if (!items.push(item)) {
            overflow = true;
            break;
        }
    }
    int faults = 0;
    if (items.size() == 0 || overflow) ++faults;
    while (faults == 0 && items.size() > 1) {
        const int before = items.size();
        reduce_pass(items);
        if (items.size() == before) ++faults;
    }
    if (faults == 0 && items[0] != ValueItem) ++faults;
    context.faults += faults;
    return index;
}

int check_line(DetailKind details, std::string_view text) {
    // The lexer upper-cases variables and strings in place, so it works on a
    // copy: checking a document's lines leaves them as the user typed them.
    char buffer[documents::MaxLineChars + 1];
    std::string longer;
    char* line = buffer;
    if (text.size() <= documents::MaxLineChars) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = 0;
    } else {
        longer.assign(text);
        line = longer.data();
    }
    TokenLine tokens = tokenize_line(line);
    if (!tokens) return CheckFailed;
    return check_tokens(details, tokens);
}

int check_object_part_line(std::string_view line) { return check_line(DetailKind::ObjectPart, line); }
int check_action_line(std::string_view line) { return check_line(DetailKind::Action, line); }
int check_camera_line(std::string_view line) { return check_line(DetailKind::Camera, line); }
int check_light_line(std::string_view line) { return check_line(DetailKind::Light, line); }
int check_frame_line(std::string_view line) { return check_line(DetailKind::Frame, line); }

}  // namespace language

#include "language/evaluator.h"

#include <cmath>

#include "platform/signals.h"

namespace language {

namespace {

// ---------------------------------------------------------------------------
// Items: the expression's tokens turned into values, operators, functions
// and array references, reduced in passes until one value remains.

enum ItemType : uint8_t { ValueItem, OperatorItem, FunctionItem, ArrayItem };

struct Item {
    ItemType type;
    uint8_t code;  // operator character, function code or variable index
    float value;
};

constexpr int MaxItems = 99;

struct ItemList {
    Item items[MaxItems];
    int count = 0;

    bool is_value(int p) const { return items[p].type == ValueItem; }
    bool is_operator(int p, uint8_t op) const { return items[p].type == OperatorItem && items[p].code == op; }
    bool is_opening(int p) const { return is_operator(p, '(') || is_operator(p, '['); }
    bool is_closing(int p) const { return is_operator(p, ')') || is_operator(p, ']'); }
    void set_value(int p, float v) { items[p] = Item{ValueItem, 0, v}; }
    // Lists are short (a statement's expression rarely passes 20 items), so
    // a plain loop beats a call to memmove for every merge.
    void erase(int p, int n) {
        for (int i = p; i + n < count; ++i) items[i] = items[i + n];
        count -= n;
    }
};

constexpr double TanLimit = HalfPi;
// The mathematical library gives up on sines and cosines beyond this size:
// no precision is left.
constexpr double TrigonometryLimit = 9223372036854775808.0;  // 2^63

void fail(ExecContext& context, const char* message) {
    ++context.error_count;
    context.message = message;
}

// A result rounded to single precision. One that does not fit (or no
// number at all) is a failure of the mathematical library: it becomes 0 and
// raises the mathematics-error signal, and evaluation goes on.
float single(double r) {
    float f = float(r);
    if (!std::isfinite(f)) {
        platform::raise_signal(platform::SignalMathLibrary);
        return 0.0f;
    }
    return f;
}

bool upper_alnum_equal(char line_char, char entry_char) {
    char c = (line_char >= 'a' && line_char <= 'z') ? char(line_char - 'a' + 'A') : line_char;
    return c == entry_char;
}

bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The global named at `name` in the line; upper-cases the name in the line
// when found. False with the message set when it cannot be used.
bool global_value(ExecContext& context, char* name, float& value) {
    const GlobalVariableTable* table = context.globals;
    if (!table) {
        fail(context, "Cannot use global variable");
        return false;
    }
    for (int e = 0; e < table->count; ++e) {
        const char* entry = table->names[e];
        int j = 0;
        while (entry[j] && upper_alnum_equal(name[j], entry[j])) ++j;
        if (entry[j] == '\0' && !is_alnum(name[j])) {
            for (int k = 0; k < j; ++k) name[k] = entry[k];
            value = table->values[e];
            return true;
        }
    }
    size_t length = 0;
    while (is_alnum(name[length])) ++length;
    ++context.error_count;
    context.message.assign("Variable ").append(name, length).append(" undefined");
    return false;
}

// Step 1: tokens to items. Returns the index of the token that ended the
// expression.
int collect(const TokenLine& line, ExecContext& context, int start, ItemList& list) {
    int depth = 0;
    int i = start;
    auto push = [&](ItemType type, uint8_t code, float value) {
        if (list.count == MaxItems) {
            fail(context, "Expression too long");
            return false;
        }
        list.items[list.count++] = Item{type, code, value};
        return true;
    };
    for (;; ++i) {
        const Token& t = line[i];
        uint8_t k = t.kind;
        bool stored = true;
        if (k == kind::Number) {
            stored = push(ValueItem, 0, t.number());
        } else if (is_variable(k)) {
            int letter = variable_index(k);
            if (line[i + 1].kind == kind::LeftBracket) stored = push(ArrayItem, uint8_t(letter), 0);
            else stored = push(ValueItem, 0, context.variables[letter]);
        } else if (k == kind::Time) {
            stored = push(ValueItem, 0, context.time);
        } else if (k == kind::Inc) {
            stored = push(ValueItem, 0, context.time_step);
        } else if (k == kind::Count) {
            stored = push(ValueItem, 0, float(context.frame_number));
        } else if (k == kind::Rnd) {
            stored = push(ValueItem, 0, next_random(*context.random_state));
        } else if (k == kind::Name) {
            float value = 0;
            if (!global_value(context, line.text(t), value)) return i + 1;
            stored = push(ValueItem, 0, value);
        } else if (k == kind::Power || k == kind::LeftParen || k == kind::RightParen || k == kind::Multiply ||
                   k == kind::Plus || k == kind::Minus || k == kind::Divide || k == kind::Dollar) {
            stored = push(OperatorItem, k, 0);
        } else if (is_function(k)) {
            stored = push(FunctionItem, k, 0);
        } else if (k == kind::LeftBracket) {
            ++depth;
            stored = push(OperatorItem, k, 0);
        } else if (k == kind::RightBracket && depth > 0) {
            --depth;
            stored = push(OperatorItem, k, 0);
        } else {
            return i;
        }
        if (!stored) return i;
    }
}

float element(ExecContext& context, int letter, uint32_t index) {
    const ArrayDescriptor& array = context.arrays[letter];
    if (array.kind == ArrayNone) {
        fail(context, "Array not dimensioned");
        return 0.0f;
    }
    if (index >= array.count) {
        fail(context, "Array index out of range");
        return 0.0f;
    }
    return array.kind == ArrayFloat ? array.floats()[index] : float(array.bytes()[index]);
}

float apply_function(ExecContext& context, uint8_t code, float value) {
    double x = value;
    switch (code) {
    case kind::Sin:
    case kind::Cos:
        if (std::fabs(x) >= TrigonometryLimit) return single(HUGE_VAL);
        return single(code == kind::Sin ? std::sin(x) : std::cos(x));
    case kind::Tan:
        if (!(x > -TanLimit && x < TanLimit)) {
            fail(context, "-90\xf8 < tan < 90\xf8");
            return 0.0f;
        }
        return single(std::tan(x));
    case kind::Asin:
    case kind::Acos:
        if (!(x >= -1.0 && x <= 1.0)) {
            fail(context, code == kind::Asin ? "-1 < asin < 1" : "-1 < acos < 1");
            return 0.0f;
        }
        return single(code == kind::Asin ? std::asin(x) : std::acos(x));
    case kind::Atan: return single(std::atan(x));
    case kind::Hsin: return single(std::sinh(x));
    case kind::Hcos: return single(std::cosh(x));
    case kind::Htan: return single(std::tanh(x));
    case kind::Sqrt:
        if (!(x >= 0.0)) {
            fail(context, "Square root negative");
            return 0.0f;
        }
        return single(std::sqrt(x));
    case kind::Loge:
    case kind::Log:
        if (!(x > 0.0)) {
            fail(context, "Log zero or negative");
            return 0.0f;
        }
        return single(code == kind::Loge ? std::log(x) : std::log10(x));
    case kind::Abs: return single(std::fabs(x));
    case kind::Int: return single(std::floor(x));
    case kind::Group: return single(std::floor(x * 0.0625));
    case kind::Shade: return single(std::floor(x) - 16.0 * std::floor(x * 0.0625));
    case kind::Frac: return single(x - std::floor(x));
    case kind::Mod: return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f;
    default: return 0.0f;
    }
}

float power(ExecContext& context, float base, float exponent) {
    if (base == 0.0f && !(exponent > 0.0f)) {
        fail(context, "zero or negative ^ zero");
        return 0.0f;
    }
    if (base < 0.0f && exponent != std::floor(exponent)) {
        fail(context, "negative ^ fractional");
        return 0.0f;
    }
    return single(std::pow(double(base), double(exponent)));
}

float arithmetic(ExecContext& context, uint8_t op, float a, float b) {
    switch (op) {
    case '*': return single(double(a) * double(b));
    case '/':
        if (b == 0.0f) {
            fail(context, "Divide by zero");
            return 0.0f;
        }
        return single(double(a) / double(b));
    case '+': return single(double(a) + double(b));
    default: return single(double(a) - double(b));
    }
}

// One reduction pass (step 2). The range is the items between the first
// closing bracket and the opening bracket before it, brackets excluded.
void reduce_pass(ItemList& list, ExecContext& context) {
    int closing = 0;
    while (closing < list.count && !list.is_closing(closing)) ++closing;
    int opening = closing - 1;
    while (opening >= 0 && !list.is_opening(opening)) --opening;
    int lo = opening + 1;
    int hi = closing;  // exclusive; shrinks as items merge
    Item* it = list.items;
    // Steps with nothing to do in the range are skipped: every statement of
    // every frame evaluates, and most ranges hold only one or two kinds.
    bool arrays = false, minus = false, powers = false, functions = false, products = false, sums = false;
    for (int p = lo; p < hi; ++p) {
        if (it[p].type == ArrayItem) arrays = true;
        else if (it[p].type == FunctionItem) functions = true;
        else if (it[p].type == OperatorItem) {
            uint8_t op = it[p].code;
            if (op == kind::Power) powers = true;
            else if (op == '*' || op == '/') products = true;
            else if (op == '+') sums = true;
            else if (op == '-') minus = sums = true;
        }
    }

    // Array elements: one index, or two side by side.
    for (int p = lo; arrays && p + 1 < hi;) {
        if (it[p].type == ArrayItem && list.is_value(p + 1)) {
            int letter = it[p].code;
            uint32_t index;
            int consumed = 1;
            if (p + 2 < hi && list.is_value(p + 2)) {
                index = element_index(it[p + 1].value, it[p + 2].value, context.arrays[letter].second);
                consumed = 2;
            } else {
                index = index16(it[p + 1].value);
            }
            list.set_value(p, element(context, letter, index));
            list.erase(p + 1, consumed);
            hi -= consumed;
        } else {
            ++p;
        }
    }
    // Unary minus: first in the whole list or after an item that is no value.
    for (int p = lo; minus && p + 1 < hi;) {
        if (list.is_operator(p, '-') && list.is_value(p + 1) && (p == 0 || !list.is_value(p - 1))) {
            list.set_value(p, -it[p + 1].value);
            list.erase(p + 1, 1);
            --hi;
        } else {
            ++p;
        }
    }
    auto binary = [&](bool present, auto matches, auto apply) {
        for (int p = lo; present && p + 2 < hi;) {
            if (list.is_value(p) && it[p + 1].type == OperatorItem && matches(it[p + 1].code) && list.is_value(p + 2)) {
                list.set_value(p, apply(it[p + 1].code, it[p].value, it[p + 2].value));
                list.erase(p + 1, 2);
                hi -= 2;
            } else {
                ++p;
            }
        }
    };
    binary(powers, [](uint8_t op) { return op == kind::Power; },
           [&](uint8_t, float a, float b) { return power(context, a, b); });
    for (int p = lo; functions && p + 1 < hi;) {
        if (it[p].type == FunctionItem && list.is_value(p + 1)) {
            list.set_value(p, apply_function(context, it[p].code, it[p + 1].value));
            list.erase(p + 1, 1);
            --hi;
        } else {
            ++p;
        }
    }
    binary(products, [](uint8_t op) { return op == '*' || op == '/'; },
           [&](uint8_t op, float a, float b) { return arithmetic(context, op, a, b); });
    binary(sums, [](uint8_t op) { return op == '+' || op == '-'; },
           [&](uint8_t op, float a, float b) { return arithmetic(context, op, a, b); });
    // ( value ) and [ value ] lose their brackets.
    if (opening >= 0 && hi == lo + 1 && hi < list.count && list.is_value(lo)) {
        bool round = list.is_operator(opening, '(') && list.is_operator(hi, ')');
        bool square = list.is_operator(opening, '[') && list.is_operator(hi, ']');
        if (round || square) {
            list.erase(hi, 1);
            list.erase(opening, 1);
        }
    }
}

}  // namespace

uint32_t index16(float value) {
    double t = std::trunc(double(value));
    if (!(t > -32769.0 && t < 65536.0)) return IndexOutOfRange;
    return uint16_t(int32_t(t));
}

uint32_t element_index(float first, float second_index, uint16_t second) {
    uint32_t row = index16(first);
    uint32_t column = index16(second_index);
    if (row == IndexOutOfRange || column == IndexOutOfRange) return IndexOutOfRange;
    return uint16_t(column + uint32_t(second) * row);
}

float next_random(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return float((state >> 16) & 32767u) * (1.0f / 32768.0f);
}

void randomize(uint32_t& state, float e) {
    double t = std::trunc(double(e));
    // Beyond the range of an integer the conversion keeps the low bits of
    // nothing meaningful; such seeds all become 0.
    state = (t > -2147483648.0 && t < 2147483648.0) ? uint16_t(int32_t(t)) : 0u;
}

int evaluate_expression(const TokenLine& line, ExecContext& context, int start) {
    // Statements step over separators by position; on a line cut short that
    // position can lie past the end token. Reading from the end token instead
    // makes it an empty expression, with its error, and never reads beyond;
    // the position returned never lies past the end token either.
    if (start >= line.size()) start = line.size() - 1;
    if (start < 0) {
        fail(context, "Expression syntax error");
        return 0;
    }
    if (context.error_count != 0) return start;
    ItemList list;
    int next = collect(line, context, start, list);
    while (list.count > 1 && context.error_count == 0) {
        int before = list.count;
        reduce_pass(list, context);
        if (list.count == before && context.error_count == 0) fail(context, "Expression syntax error");
    }
    if (context.error_count == 0 && (list.count == 0 || !list.is_value(0))) fail(context, "Expression syntax error");
    context.result = list.count > 0 ? list.items[0].value : 0.0f;
    return next;
}

}  // namespace language

#include "language/evaluator.h"

#include <cmath>

#include "language/expression_items.h"
#include "platform/signals.h"

namespace language {

namespace {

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
// raises the mathematics-error failure in the context's run, and evaluation
// goes on.
float single(ExecContext& context, double r) {
    float f = float(r);
    if (!std::isfinite(f)) {
        if (context.state) context.state->raise(platform::SignalMathLibrary);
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
        if (std::fabs(x) >= TrigonometryLimit) return single(context, HUGE_VAL);
        return single(context, code == kind::Sin ? std::sin(x) : std::cos(x));
    case kind::Tan:
        if (!(x > -TanLimit && x < TanLimit)) {
            fail(context, "-90\xf8 < tan < 90\xf8");
            return 0.0f;
        }
        return single(context, std::tan(x));
    case kind::Asin:
    case kind::Acos:
        if (!(x >= -1.0 && x <= 1.0)) {
            fail(context, code == kind::Asin ? "-1 < asin < 1" : "-1 < acos < 1");
            return 0.0f;
        }
        return single(context, code == kind::Asin ? std::asin(x) : std::acos(x));
    case kind::Atan: return single(context, std::atan(x));
    case kind::Hsin: return single(context, std::sinh(x));
    case kind::Hcos: return single(context, std::cosh(x));
    case kind::Htan: return single(context, std::tanh(x));
    case kind::Sqrt:
        if (!(x >= 0.0)) {
            fail(context, "Square root negative");
            return 0.0f;
        }
        return single(context, std::sqrt(x));
    case kind::Loge:
    case kind::Log:
        if (!(x > 0.0)) {
            fail(context, "Log zero or negative");
            return 0.0f;
        }
        return single(context, code == kind::Loge ? std::log(x) : std::log10(x));
    case kind::Abs: return single(context, std::fabs(x));
    case kind::Int: return single(context, std::floor(x));
    case kind::Group: return single(context, std::floor(x * 0.0625));
    case kind::Shade: return single(context, std::floor(x) - 16.0 * std::floor(x * 0.0625));
    case kind::Frac: return single(context, x - std::floor(x));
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
    return single(context, std::pow(double(base), double(exponent)));
}

float arithmetic(ExecContext& context, uint8_t op, float a, float b) {
    switch (op) {
    case '*': return single(context, double(a) * double(b));
    case '/':
        if (b == 0.0f) {
            fail(context, "Divide by zero");
            return 0.0f;
        }
        return single(context, double(a) / double(b));
    case '+': return single(context, double(a) + double(b));
    default: return single(context, double(a) - double(b));
    }
}

// The evaluator's arithmetic for the items and passes it shares with the
// checker (language/expression_items.h): the values of the context, every
// operation checked and rounded to single precision.
struct Values {
    ExecContext& context;

    TokenValue value(const TokenLine& line, int i, uint8_t k, float& v) {
        if (k == kind::Number) v = line.number(i);
        else if (is_variable(k)) v = context.variables[variable_index(k)];
        else if (k == kind::Time) v = context.time;
        else if (k == kind::Inc) v = context.time_step;
        else if (k == kind::Count) v = float(context.frame_number);
        else if (k == kind::Rnd) v = next_random(*context.random_state);
        else if (k == kind::Name) return global_value(context, line.text(i), v) ? TokenValue::Value : TokenValue::Failed;
        else return TokenValue::Ends;  // strings and label names are no values here
        return TokenValue::Value;
    }
    float element(int letter, float index) { return language::element(context, letter, index16(index)); }
    float element(int letter, float first, float second) {
        return language::element(context, letter, element_index(first, second, context.arrays[letter].second));
    }
    float power(float base, float exponent) { return language::power(context, base, exponent); }
    float function(uint8_t code, float x) { return apply_function(context, code, x); }
    float arithmetic(uint8_t op, float a, float b) { return language::arithmetic(context, op, a, b); }
    bool failed() const { return context.error_count != 0; }
};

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
    Values values{context};
    const Collection collected = collect_items(line, start, list, values);
    if (collected.end == Collected::TooLong) fail(context, "Expression too long");
    if (reduce_items(list, values) == Reduced::Stuck) fail(context, "Expression syntax error");
    if (context.error_count == 0 && (list.count == 0 || !list.is_value(0))) fail(context, "Expression syntax error");
    context.result = list.count > 0 ? list.items[0].value : 0.0f;
    return collected.next;
}

}  // namespace language

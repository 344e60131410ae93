#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "language/evaluator.h"
#include "language/lexer.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace language;

class evaluator : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ensure_headless_pc();
    }
    // The code of the failure the run's state holds, taken; 0 for none.
    int failure() { return take_failure(state).code; }

    struct Outcome {
        float value;
        int next;
        int errors;
        std::string message;
    };

    // Evaluates the text from token `start` in the fixture's context.
    Outcome run(const char* text, int start = 0) {
        source = text;
        line = tokenize_line(source.data());
        context.error_count = 0;
        context.message.clear();
        int next = evaluate_expression(line, context, start);
        return {context.result, next, context.error_count, context.message};
    }

    void declare(int letter, ArrayKind kind, uint16_t first, uint16_t second) {
        ArrayDescriptor& a = context.arrays[letter];
        a.kind = kind;
        a.first = first;
        a.second = second;
        a.count = uint16_t(first * second);
        size_t bytes = size_t(a.count) * (kind == ArrayFloat ? 4 : 1);
        a.storage.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    }

    std::string source;
    TokenLine line;
    GlobalVariableTable globals;
    RunState state;
    ExecContext context{&globals, &state};
};

struct ValueCase {
    const char* text;
    float value;
};

TEST_F(evaluator, precedence_and_grouping) {
    const ValueCase cases[] = {
        {"7", 7},          {"1+2*3", 7},       {"(1+2)*3", 9},     {"-(2)", -2},       {"2*-3", -6},
        {"2--3", 5},       {"-2^2", 4},        {"2^-1", 0.5f},     {"2^3^2", 64},      {"8/4/2", 1},
        {"5-2-1", 2},      {"SQRT 4^2", 4},    {"2*SIN 0+1", 1},   {"-8^3", -512},     {"0^2", 0},
        {"((3))", 3},      {"2*(3+(4-1))", 12}, {"--3", 3},        {"1/3", 1.0f / 3},  {"2\xfd", 4},
        {"\xfb" "9", 3},   {"2\xe3", 6.2831855f}, {"-3*-3", 9},    {"10-2*3-1", 3},    {"1+2^2*3", 13},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        Outcome o = run(c.text);
        EXPECT_EQ(o.errors, 0) << o.message;
        EXPECT_FLOAT_EQ(o.value, c.value);
    }
    // Power binds tighter than a function; brackets around the argument go first.
    context.variables[23] = 0.5f;  // X
    EXPECT_FLOAT_EQ(run("SIN(X)^2").value, float(std::sin(0.25)));
    EXPECT_FLOAT_EQ(run("(SIN X)^2").value, float(std::sin(0.5) * std::sin(0.5)));
    EXPECT_FLOAT_EQ(run("2*SIN X+1").value, float(2 * std::sin(0.5) + 1));
}

TEST_F(evaluator, stops_at_the_first_token_of_no_expression) {
    struct Case {
        const char* text;
        int start;
        int next;
        float value;
    } cases[] = {
        {"X = 3 , 4", 2, 3, 3},   {"5", 0, 1, 5},          {"X", 0, 1, 0},        {"FOR I = 1 TO 10", 3, 4, 1},
        {"2 < 3", 0, 1, 2},       {"1+1 AT 5", 0, 3, 2},   {"4 : 5", 0, 1, 4},    {"A[1]] 2", 0, 4, 0},
        {"3 \"s\"", 0, 1, 3},     {"7 \x10", 0, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Outcome o = run(c.text, c.start);
        EXPECT_EQ(o.next, c.next);
        if (c.value != 0) {
            EXPECT_EQ(o.errors, 0) << o.message;
            EXPECT_FLOAT_EQ(o.value, c.value);
        }
    }
}

TEST_F(evaluator, a_start_past_the_end_of_a_cut_short_line_is_an_empty_expression) {
    // "SHIFT X" stops before its comma and value; the statement still asks
    // for the value at token 3, beyond the end token.
    for (int start : {2, 3, 7}) {
        SCOPED_TRACE(start);
        Outcome o = run("SHIFT X", start);
        EXPECT_EQ(o.errors, 1);
        EXPECT_EQ(o.message, "Expression syntax error");
        EXPECT_EQ(o.next, 2);
    }
    // After a failure the position handed back still lies on the line.
    EXPECT_EQ(evaluate_expression(line, context, 9), 2);
}

TEST_F(evaluator, functions) {
    const ValueCase cases[] = {
        {"SIN 30\xf8", 0.5f},   {"COS 0", 1},          {"TAN 45\xf8", 1},       {"ASIN 1", 1.5707964f},
        {"ACOS 1", 0},          {"ATAN 1", 0.7853982f}, {"HSIN 1", 1.1752012f}, {"HCOS 0", 1},
        {"HTAN 1", 0.7615942f}, {"SQRT 2", 1.4142135f}, {"LOGE 1", 0},          {"LOG 1000", 3},
        {"ABS -2.5", 2.5f},     {"INT -1.5", -2},       {"INT 1.5", 1},         {"GROUP 37", 2},
        {"SHADE 37", 5},        {"SHADE -1", 15},       {"GROUP -1", -1},       {"FRAC -1.25", 0.75f},
        {"FRAC 2.5", 0.5f},     {"MOD -7", -1},         {"MOD 3", 1},           {"MOD 0", 0},
        {"ASIN -1", -1.5707964f}, {"SIN COS 0", float(std::sin(1.0))},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        Outcome o = run(c.text);
        EXPECT_EQ(o.errors, 0) << o.message;
        EXPECT_NEAR(o.value, c.value, 1e-6);
    }
}

struct ErrorCase {
    const char* text;
    const char* message;
};

TEST_F(evaluator, failures_record_their_message) {
    const ErrorCase cases[] = {
        {"TAN 90\xf8", "-90\xf8 < tan < 90\xf8"},
        {"TAN -90\xf8", "-90\xf8 < tan < 90\xf8"},
        {"ASIN 1.01", "-1 < asin < 1"},
        {"ACOS -2", "-1 < acos < 1"},
        {"SQRT -1", "Square root negative"},
        {"LOGE 0", "Log zero or negative"},
        {"LOG -1", "Log zero or negative"},
        {"0^0", "zero or negative ^ zero"},
        {"0^-1", "zero or negative ^ zero"},
        {"-8^(1/3)", "negative ^ fractional"},
        {"1/0", "Divide by zero"},
        {"SQRT -1 + 1/0", "Divide by zero"},
        {"B[0]", "Array not dimensioned"},
        {"SPEED", "Variable SPEED undefined"},
        {"1 + \"s\"", "Expression syntax error"},
        {"(2", "Expression syntax error"},
        {"2)", "Expression syntax error"},
        {"(2]", "Expression syntax error"},
        {"-", "Expression syntax error"},
        {",", "Expression syntax error"},
        {"X$", "Expression syntax error"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        Outcome o = run(c.text);
        EXPECT_NE(o.errors, 0);
        EXPECT_EQ(o.message, c.message);
    }
}

TEST_F(evaluator, does_nothing_once_an_error_is_counted) {
    source = "1+2";
    line = tokenize_line(source.data());
    context.error_count = 1;
    context.result = 42;
    EXPECT_EQ(evaluate_expression(line, context, 0), 0);
    EXPECT_EQ(context.result, 42);
}

TEST_F(evaluator, more_than_99_items_fail_without_overrun) {
    std::string text = "1";
    for (int i = 0; i < 60; ++i) text += "+1";
    Outcome o = run(text.c_str());
    EXPECT_EQ(o.message, "Expression too long");
    std::string ok = "1";
    for (int i = 0; i < 49; ++i) ok += "+1";  // 99 items
    Outcome fits = run(ok.c_str());
    EXPECT_EQ(fits.errors, 0) << fits.message;
    EXPECT_EQ(fits.value, 50);
}

TEST_F(evaluator, array_elements) {
    declare(0, ArrayFloat, 10, 1);  // A[10]
    for (int i = 0; i < 10; ++i) context.arrays[0].floats()[i] = float(i * 10);
    declare(1, ArrayFloat, 4, 5);  // B[4][5]
    for (int i = 0; i < 20; ++i) context.arrays[1].floats()[i] = float(i);
    declare(2, ArrayChar, 3, 1);  // C[3]
    context.arrays[2].bytes()[2] = 200;
    context.variables[8] = 2;  // I
    context.variables[9] = 3;  // J
    const ValueCase cases[] = {
        {"A[1.9]", 10},  {"A[-0.5]", 0},      {"A[9]", 90},       {"B[2][3]", 13},   {"B[0][7]", 7},
        {"B[I][J]", 13}, {"B[I][J] + A[1]", 23}, {"C[2]", 200},   {"-A[2]", -20},    {"A[A[1]/10]", 10},
        {"A[1]^2", 100}, {"SQRT A[4]", 6.3245554f}, {"B[1][-1]", 4}, {"2*A[3]+1", 61},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        Outcome o = run(c.text);
        EXPECT_EQ(o.errors, 0) << o.message;
        EXPECT_FLOAT_EQ(o.value, c.value);
    }
    const ErrorCase errors[] = {
        {"A[-1]", "Array index out of range"},  {"A[10]", "Array index out of range"},
        {"B[4][0]", "Array index out of range"}, {"A[100000]", "Array index out of range"},
        {"B[100000][0]", "Array index out of range"}, {"Z[1]", "Array not dimensioned"},
    };
    for (const ErrorCase& c : errors) {
        SCOPED_TRACE(c.text);
        Outcome o = run(c.text);
        EXPECT_NE(o.errors, 0);
        EXPECT_EQ(o.message, c.message);
    }
}

TEST_F(evaluator, run_values_and_variables) {
    context.time = 1.5f;
    context.time_step = 0.25f;
    context.frame_number = 12;
    context.variables[25] = 3;  // Z
    EXPECT_EQ(run("TIME").value, 1.5f);
    EXPECT_EQ(run("INC").value, 0.25f);
    EXPECT_EQ(run("COUNT").value, 12);
    EXPECT_EQ(run("z*2").value, 6);
}

TEST_F(evaluator, global_names) {
    std::strcpy(globals.names[0], "SPEED");
    globals.values[0] = 4;
    std::strcpy(globals.names[1], "SP");
    globals.values[1] = 2;
    globals.count = 2;
    Outcome o = run("speed * 2 + sp");
    EXPECT_EQ(o.errors, 0) << o.message;
    EXPECT_EQ(o.value, 10);
    EXPECT_EQ(source, "SPEED * 2 + SP");  // found names are upper-cased in the line
    EXPECT_EQ(run("SPEEDY").message, "Variable SPEEDY undefined");
    // A name past 12 characters never matches and is reported whole.
    std::strcpy(globals.names[2], "ABCDEFGHIJKL");
    globals.count = 3;
    EXPECT_EQ(run("abcdefghijklmn").message, "Variable abcdefghijklmn undefined");
    // Collecting stops right after the failing name.
    EXPECT_EQ(run("1 + nope + 2").next, 3);

    ExecContext alone;
    source = "SPEED";
    line = tokenize_line(source.data());
    evaluate_expression(line, alone, 0);
    EXPECT_EQ(alone.message, "Cannot use global variable");
}

TEST_F(evaluator, rnd_follows_its_generator) {
    // RND draws from the state of the run the context was given.
    RunState run_state;
    ExecContext drawing(nullptr, &run_state);
    source = "RND";
    line = tokenize_line(source.data());
    evaluate_expression(line, drawing, 0);
    EXPECT_EQ(drawing.result, 0.001251220703125f);
    EXPECT_EQ(run_state.random_state, 2745024u);
    // A context without a run starts a sequence of its own at 1.
    ExecContext alone;
    evaluate_expression(line, alone, 0);
    EXPECT_EQ(alone.result, 0.001251220703125f);

    uint32_t state = 1;
    EXPECT_EQ(next_random(state), 0.001251220703125f);
    // The largest value comes when bits 16..30 of the new state are all set:
    // seed with the state before 0x7fff0000 (214013 is odd, so invertible).
    uint32_t inverse = 214013u;
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    state = (0x7fff0000u - 2531011u) * inverse;
    EXPECT_EQ(next_random(state), 0.999969482421875f);
    randomize(state, 70000.7f);  // int 70000 as unsigned 16 bits is 4464
    EXPECT_EQ(state, 4464u);
    randomize(state, -1);
    EXPECT_EQ(state, 65535u);
}

TEST_F(evaluator, library_failures_give_zero_and_signal_18) {
    Outcome o = run("HSIN 1000");
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(o.value, 0);
    EXPECT_EQ(failure(), platform::SignalMathLibrary);
    o = run("10^40 + 1");
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(o.value, 1);
    EXPECT_EQ(failure(), platform::SignalMathLibrary);
    o = run("SIN (1E15*1E15)");
    EXPECT_EQ(o.value, 0);
    EXPECT_EQ(failure(), platform::SignalMathLibrary);
    // A context outside a run keeps the failure to itself.
    ExecContext alone;
    source = "HSIN 1000";
    line = tokenize_line(source.data());
    evaluate_expression(line, alone, 0);
    EXPECT_EQ(alone.result, 0);
    EXPECT_EQ(failure(), 0);
}

}  // namespace

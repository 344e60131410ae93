// The language front end on its hot paths: lexing a detail line (once per
// line before a run) and evaluating expressions (every statement execution,
// every frame). Evaluation allocates nothing; lexing allocates the token
// array once and shrinks it once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "language/evaluator.h"
#include "language/lexer.h"
#include "language/syntax_checker.h"

namespace {

using namespace language;

void tokenize_typical_line(benchmark::State& state) {
    const char* text = "    POSITION 10*COS(A), 20*SIN 30\xf8, Z+5.25   // place the wheel";
    char line[128];
    for (auto _ : state) {
        std::strcpy(line, text);
        TokenLine tokens = tokenize_line(line);
        benchmark::DoNotOptimize(tokens.size());
    }
}
BENCHMARK(tokenize_typical_line);

// Evaluates one expression over and over in a context with variables and a
// two-dimensional array.
void evaluate(benchmark::State& state, const char* text) {
    std::string source = text;
    TokenLine line = tokenize_line(source.data());
    ExecContext context;
    for (int i = 0; i < 26; ++i) context.variables[i] = 0.25f * float(i + 1);
    context.variables['I' - 'A'] = 2;
    context.variables['J' - 'A'] = 3;
    ArrayDescriptor& a = context.arrays[0];
    a.kind = ArrayFloat;
    a.first = 4;
    a.second = 5;
    a.count = 20;
    a.storage.reset(static_cast<uint8_t*>(std::calloc(20, sizeof(float))));
    for (auto _ : state) {
        evaluate_expression(line, context, 0);
        benchmark::DoNotOptimize(context.result);
    }
    if (context.error_count != 0) state.SkipWithError(context.message.c_str());
}
BENCHMARK_CAPTURE(evaluate, function, "2*SIN X+1");
BENCHMARK_CAPTURE(evaluate, array, "A[I][J] + B");
BENCHMARK_CAPTURE(evaluate, twenty_items, "(X+1)*(Y-2)/3+SIN Z^2-W");

}  // namespace

namespace {

// The detail editor checks a line at every line it leaves and the document
// checks every line before a preview or a compile: the check of a line must
// stay as cheap as its lexing.
void check(benchmark::State& state, const char* text) {
    for (auto _ : state) benchmark::DoNotOptimize(language::check_line(language::DetailKind::ObjectPart, text));
}
BENCHMARK_CAPTURE(check, sphere, "SPHERE A, B AT 0.45 * SIN(T), 0, 0 SIZE 1 + 0.45 * COS(U)");
BENCHMARK_CAPTURE(check, for_loop, "  FOR K = 0 TO 23 STEP 2");
BENCHMARK_CAPTURE(check, faulty, "SPHERE A B AT 0, 0, 0 SIZE 1");

}  // namespace

// Arbitrary bytes as a detail line: lexed, then evaluated from every token,
// built as a text and run as the storage statement it starts with. Nothing
// may read or write outside the line, the tokens or the arrays, and every
// evaluation must end inside the line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "language/evaluator.h"
#include "language/lexer.h"
#include "language/variables.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace language;

void declare(ExecContext& context, int letter, ArrayKind kind, uint16_t first, uint16_t second) {
    ArrayDescriptor& a = context.arrays[letter];
    a.kind = kind;
    a.first = first;
    a.second = second;
    a.count = uint16_t(first * second);
    a.storage.reset(static_cast<uint8_t*>(std::calloc(a.count, kind == ArrayFloat ? 4 : 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_support::ensure_headless_pc();

    std::string text(reinterpret_cast<const char*>(data), size);
    TokenLine line = tokenize_line(text.data());
    if (!line) return 0;
    if (line[line.size() - 1].kind != kind::EndOfLine) std::abort();

    GlobalVariableTable globals;
    std::strcpy(globals.names[0], "SPEED");
    globals.values[0] = 2;
    globals.count = 1;
    RunState state;

    for (int start = 0; start < line.size(); ++start) {
        ExecContext context(&globals);
        declare(context, 0, ArrayFloat, 4, 5);
        declare(context, 2, ArrayChar, 8, 1);
        int next = evaluate_expression(line, context, start);
        if (next < start || next >= line.size()) std::abort();
        char out[64];
        int after = build_text(line, context, start, out, 63);
        if (after < start || after >= line.size() || std::strlen(out) > 63) std::abort();
    }

    // The statement the line starts with, when it is one of the storage
    // statements (the data files are left out: they touch the disk).
    ExecContext context(&globals, &state);
    declare(context, 2, ArrayChar, 8, 1);
    uint8_t first = line.kind(0);
    if (is_variable(first)) assign_variable(line, context, 0);
    else if (first == kind::Float || first == kind::Char) declare_array(line, context, 0, state);
    else if (first == kind::Set) define_global(line, context, 0);
    else if (first == kind::Name) assign_global(line, context, 0);
    return 0;
}

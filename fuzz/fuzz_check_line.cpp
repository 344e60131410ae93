// The line checkers and the expression check on arbitrary lines: they must
// never read past the end token, their accounts of faulty lines must agree
// with them, and an expression check started anywhere
// before it must stop at or before it. Where the check passes an
// expression, the evaluator must take the same tokens and finish its
// reduction: the checker exists so that runs never meet an expression the
// evaluator cannot reduce.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "language/evaluator.h"
#include "language/lexer.h"
#include "language/syntax_checker.h"
#include "tests/support/headless_fixture.h"

namespace {

// Strings and label names count as values for the checker but are no items
// for the evaluator, and names need a global table: leave those out of the
// comparison.
bool evaluator_takes_the_same_items(const language::TokenLine& tokens, int start, int after) {
    for (int i = start; i < after; ++i) {
        uint8_t k = tokens.kind(i);
        if (k == language::kind::String || k == language::kind::LabelName || k == language::kind::Name) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_support::ensure_headless_pc();

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string line(text.substr(0, text.find('\0')));
    // The account of a line is the same check: the same count, and for a
    // faulty line a reason and a column within the line or just after it.
    for (language::DetailKind kind : {language::DetailKind::ObjectPart, language::DetailKind::Action,
                                      language::DetailKind::Camera, language::DetailKind::Light,
                                      language::DetailKind::Frame}) {
        const int faults = language::check_line(kind, text);
        const language::LineCheck explained = language::explain_line(kind, text);
        if (explained.faults != faults) std::abort();
        if (faults != 0 && (explained.reason.empty() || explained.column < 1 ||
                            explained.column > int(line.size()) + 1))
            std::abort();
    }

    language::TokenLine tokens = language::tokenize_line(line.data());
    if (!tokens) return 0;
    int end = 0;
    while (tokens.kind(end) != language::kind::EndOfLine) ++end;
    for (int start = 0; start <= end; ++start) {
        language::CheckContext check;
        int after = language::check_expression(tokens, check, start);
        if (after < start || after > end) std::abort();
        if (start == end && check.faults == 0) std::abort();
        if (check.faults != 0 || !evaluator_takes_the_same_items(tokens, start, after)) continue;

        language::ExecContext context;
        int evaluated = language::evaluate_expression(tokens, context, start);
        if (evaluated != after) std::abort();
        if (context.error_count != 0 &&
            (context.message == "Expression syntax error" || context.message == "Expression too long"))
            std::abort();
    }
    return 0;
}

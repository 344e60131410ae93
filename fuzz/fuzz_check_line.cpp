// The line checkers and the expression check on arbitrary lines: they must
// never read past the end token, and an expression check started anywhere
// before it must stop at or before it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "language/lexer.h"
#include "language/syntax_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (language::DetailKind kind : {language::DetailKind::ObjectPart, language::DetailKind::Action,
                                      language::DetailKind::Camera, language::DetailKind::Light,
                                      language::DetailKind::Frame})
        language::check_line(kind, text);

    std::string line(text.substr(0, text.find('\0')));
    language::TokenLine tokens = language::tokenize_line(line.data());
    if (!tokens) return 0;
    int end = 0;
    while (tokens.kind(end) != language::kind::EndOfLine) ++end;
    for (int start = 0; start <= end; ++start) {
        language::CheckContext context;
        int after = language::check_expression(tokens, context, start);
        if (after < start || after > end) std::abort();
        if (start == end && context.faults == 0) std::abort();
    }
    return 0;
}

#pragma once
// Detail lines made from texts, for tests and benchmarks that hand
// TokenLines to a statement or a run. The tokens point into the text, so
// each keeps its text alive. Header-only: the benchmarks use it too.
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "language/lexer.h"
#include "language/token.h"

namespace test_support {

// One detail line with the text it was made from.
struct DetailLine {
    explicit DetailLine(const std::string& text) : source(text.begin(), text.end()) {
        source.push_back('\0');
        tokens = language::tokenize_line(source.data());
    }
    std::vector<char> source;
    language::TokenLine tokens;
};

// A list of detail lines with their texts (a moved vector keeps its buffer,
// so the list may be moved).
struct DetailLines {
    DetailLines(std::initializer_list<const char*> texts) : DetailLines(std::vector<const char*>(texts)) {}
    explicit DetailLines(const std::vector<const char*>& texts) {
        for (const char* text : texts) {
            std::string s(text);
            sources.emplace_back(s.begin(), s.end());
            sources.back().push_back('\0');
        }
        for (auto& source : sources) lines.push_back(language::tokenize_line(source.data()));
    }
    std::span<language::TokenLine> span() { return lines; }
    std::vector<std::vector<char>> sources;
    std::vector<language::TokenLine> lines;
};

}  // namespace test_support

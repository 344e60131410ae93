#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

// The folders of the source tree are layers: a file includes headers of its own folder and of the
// folders below it, never of one above. The order here is the one the README's layout states.
// platform/backends/ belongs to platform/ for the order, and only app/ and cli/ (and the backends
// themselves) may include it: everything else reaches the PC through platform/pc.h.

namespace {

namespace fs = std::filesystem;

// Bottom to top.
const std::vector<std::string> Layers = {
    "platform", "config", "video",  "documents", "language", "render",
    "jobs",     "textui", "editors", "shell",    "cli",      "app",
};

const std::string BackendsFolder = "platform/backends/";

struct Include {
    std::string file;    // relative to the source directory, with forward slashes
    std::string target;  // as written between the quotes
    int line;
};

int layer_rank(const std::string& path) {
    const std::string folder = path.substr(0, path.find('/'));
    const auto it = std::find(Layers.begin(), Layers.end(), folder);
    return it == Layers.end() ? -1 : static_cast<int>(it - Layers.begin());
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Every quoted include of every header and source under the layer folders.
std::vector<Include> source_includes(const fs::path& source_dir) {
    static const std::regex IncludeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> includes;
    for (const std::string& layer : Layers) {
        const fs::path folder = source_dir / layer;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            const std::string file = entry.path().lexically_relative(source_dir).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            std::smatch match;
            for (int line = 1; std::getline(in, text); ++line) {
                if (std::regex_search(text, match, IncludeLine)) includes.push_back({file, match[1], line});
            }
        }
    }
    return includes;
}

// Why the include breaks a rule, or empty when it keeps them.
std::string violation(const Include& include) {
    const int from = layer_rank(include.file);
    const int to = layer_rank(include.target);
    if (starts_with(include.target, BackendsFolder) && !starts_with(include.file, BackendsFolder) &&
        !starts_with(include.file, "app/") && !starts_with(include.file, "cli/")) {
        return "only app/ and cli/ may include platform/backends/";
    }
    if (to > from) return "includes a layer above its own";
    return {};
}

TEST(layers, includes_follow_the_layer_order) {
    const std::vector<Include> includes = source_includes(VOLIBEX_SOURCE_DIR);
    ASSERT_GT(includes.size(), 100u) << "no sources found under " << VOLIBEX_SOURCE_DIR;

    for (const Include& include : includes) {
        const std::string why = violation(include);
        if (why.empty()) continue;
        ADD_FAILURE() << include.file << ":" << include.line << ": #include \"" << include.target
                      << "\": " << why;
    }
}

// The rules themselves, on made-up includes, so that a scan that finds nothing cannot pass by
// accident.
TEST(layers, rules_tell_upward_and_backend_includes) {
    struct Case {
        Include include;
        bool breaks;
    };
    const Case cases[] = {
        {{"render/rasteriser.cpp", "language/evaluator.h", 1}, false},
        {{"render/rasteriser.cpp", "render/geometry.h", 1}, false},
        {{"language/evaluator.cpp", "render/geometry.h", 1}, true},
        {{"platform/pc.cpp", "config/configuration.h", 1}, true},
        {{"jobs/compiler.cpp", "textui/screen.h", 1}, true},
        {{"cli/commands.cpp", "app/main.h", 1}, true},
        {{"app/main.cpp", "platform/backends/headless.h", 1}, false},
        {{"cli/commands.cpp", "platform/backends/headless.h", 1}, false},
        {{"platform/backends/headless.h", "platform/backends/key_script.h", 1}, false},
        {{"platform/backends/headless.cpp", "config/configuration.h", 1}, true},
        {{"shell/program.cpp", "platform/backends/headless.h", 1}, true},
        {{"platform/pc.cpp", "platform/backends/headless.h", 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include.file + " -> " + c.include.target);
        EXPECT_EQ(!violation(c.include).empty(), c.breaks);
    }
}

}  // namespace

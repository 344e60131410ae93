#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The folders of the source tree are layers: a file includes headers of its own folder and of the
// folders below it, never of one above. The order here is the one the README's layout states.
// platform/backends/ belongs to platform/ for the order, and only app/ and cli/ (and the backends
// themselves) may include it: everything else reaches the PC through platform/pc.h. The tests,
// benchmarks, fuzz targets and build tools may include any layer, and no layer includes them.
// The commit hook checks a looser form of the same rules (no cycle between folders, the screens
// only from the screen and entry folders, the backends only from app/ and cli/, no chdir); what
// it refuses, this refuses too.

namespace {

namespace fs = std::filesystem;

// Bottom to top.
const std::vector<std::string> Layers = {
    "platform", "config", "video",  "documents", "language", "render",
    "jobs",     "textui", "editors", "shell",    "cli",      "app",
};

// Folders outside the product that may include any layer.
const std::vector<std::string> FreeFolders = {"tests", "bench", "fuzz", "tools"};

// Folders that hold no sources of the program: its data, documentation and scripts.
const std::vector<std::string> OtherFolders = {"data", "docs", "scripts"};

const std::string BackendsFolder = "platform/backends/";

struct Include {
    std::string file;     // the including file, relative to the source directory, with forward slashes
    std::string written;  // the name as written, with its quotes or angle brackets
    std::string target;   // the file of the tree it names; empty for a system or dependency header
    int line;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string top_folder(const std::string& path) { return path.substr(0, path.find('/')); }

int layer_rank(const std::string& path) {
    const auto it = std::find(Layers.begin(), Layers.end(), top_folder(path));
    return it == Layers.end() ? -1 : static_cast<int>(it - Layers.begin());
}

bool is_source(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc";
}

// The file of the tree an include names, found as the compiler finds it with the source directory
// on the include path: a quoted name beside the including file first, then from the source
// directory (a quoted "../" name that would leave the tree from there can only mean the first).
// Empty when the name leads to no folder of the tree (<vector>, <SDL.h>, <CLI/CLI.hpp>).
std::string resolve(const fs::path& source_dir, const std::string& file, char open, const std::string& name) {
    fs::path named = fs::path(name).lexically_normal();
    if (open == '"') {
        const fs::path beside = (fs::path(file).parent_path() / name).lexically_normal();
        if (fs::is_regular_file(source_dir / beside) || starts_with(named.generic_string(), "..")) named = beside;
    }
    const std::string target = named.generic_string();
    if (named.is_absolute() || starts_with(target, "..") || target.find('/') == std::string::npos) return {};
    const std::string folder = top_folder(target);
    return contains(Layers, folder) || contains(FreeFolders, folder) ? target : std::string();
}

// Every include of one file, in every spelling the preprocessor takes: blanks around the '#' and
// before the name, quotes or angle brackets, a directive continued over a backslash line end.
std::vector<Include> includes_of(const fs::path& source_dir, const std::string& file, const std::string& text) {
    static const std::regex IncludeLine(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
    std::vector<Include> includes;
    std::istringstream in(text);
    std::string physical;
    for (int line = 1; std::getline(in, physical); ++line) {
        const int first_line = line;
        std::string logical = physical;
        while (!logical.empty() && logical.back() == '\\' && std::getline(in, physical)) {
            logical.pop_back();
            logical += physical;
            ++line;
        }
        std::smatch match;
        if (!std::regex_search(logical, match, IncludeLine)) continue;
        const bool quoted = match[1].matched;
        const std::string name = quoted ? match[1] : match[2];
        includes.push_back({file, quoted ? '"' + name + '"' : '<' + name + '>',
                            resolve(source_dir, file, quoted ? '"' : '<', name), first_line});
    }
    return includes;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sources of the product: every header and source under the layer folders, relative to the
// source directory.
std::vector<std::string> product_files(const fs::path& source_dir) {
    std::vector<std::string> files;
    for (const std::string& layer : Layers) {
        const fs::path folder = source_dir / layer;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && is_source(entry.path()))
                files.push_back(entry.path().lexically_relative(source_dir).generic_string());
        }
    }
    return files;
}

// Why the include of a product file breaks a rule, or empty when it keeps them.
std::string violation(const Include& include) {
    if (include.target.empty()) return {};
    const std::string folder = top_folder(include.target);
    if (contains(FreeFolders, folder)) return "the product includes nothing of " + folder + "/";
    if (starts_with(include.target, BackendsFolder) && !starts_with(include.file, BackendsFolder) &&
        !starts_with(include.file, "app/") && !starts_with(include.file, "cli/")) {
        return "only app/ and cli/ may include platform/backends/";
    }
    if (layer_rank(include.target) > layer_rank(include.file)) return "includes a layer above its own";
    return {};
}

TEST(layers, includes_follow_the_layer_order) {
    const fs::path source_dir = VOLIBEX_SOURCE_DIR;
    std::vector<Include> includes;
    for (const std::string& file : product_files(source_dir)) {
        std::vector<Include> more = includes_of(source_dir, file, read_text(source_dir / file));
        includes.insert(includes.end(), more.begin(), more.end());
    }
    ASSERT_GT(std::count_if(includes.begin(), includes.end(), [](const Include& i) { return !i.target.empty(); }),
              100)
        << "no sources found under " << VOLIBEX_SOURCE_DIR;

    for (const Include& include : includes) {
        const std::string why = violation(include);
        if (why.empty()) continue;
        ADD_FAILURE() << include.file << ":" << include.line << ": #include " << include.written << ": " << why;
    }
}

// A folder of sources that is not in the list of layers would escape every rule above. Build
// trees (a CMakeCache.txt at their top) and hidden folders hold no sources of ours.
TEST(layers, every_folder_of_sources_is_a_layer) {
    const fs::path source_dir = VOLIBEX_SOURCE_DIR;
    for (const auto& entry : fs::directory_iterator(source_dir)) {
        const std::string folder = entry.path().filename().string();
        if (!entry.is_directory() || folder[0] == '.' || fs::exists(entry.path() / "CMakeCache.txt") ||
            contains(Layers, folder) || contains(FreeFolders, folder) || contains(OtherFolders, folder))
            continue;
        for (const auto& inner : fs::recursive_directory_iterator(entry.path())) {
            if (inner.is_regular_file() && is_source(inner.path())) {
                ADD_FAILURE() << folder << "/ holds sources (" << inner.path().filename().string()
                              << ") but is no layer";
                break;
            }
        }
    }
}

// The program's directories are values handed to what uses them: a chdir would move them for
// every thread of the process at once.
TEST(layers, the_product_never_changes_the_current_directory) {
    static const std::regex Chdir(R"re(\bchdir\s*\()re");
    const fs::path source_dir = VOLIBEX_SOURCE_DIR;
    for (const std::string& file : product_files(source_dir)) {
        if (std::regex_search(read_text(source_dir / file), Chdir)) ADD_FAILURE() << file << " calls chdir";
    }
}

// The rules and the reading of includes on made-up files, so that a scan that finds nothing
// cannot pass by accident. Quoted names beside the including file are looked up in the real tree
// (textui/screen.h, render/pixels.h, platform/backends/headless.h).
TEST(layers, rules_tell_every_spelling_of_an_include) {
    struct Case {
        const char* file;
        const char* text;
        bool breaks;
    };
    const Case cases[] = {
        {"render/rasteriser.cpp", "#include \"language/evaluator.h\"", false},
        {"render/rasteriser.cpp", "#include \"render/pixels.h\"", false},
        {"language/evaluator.cpp", "#include \"render/pixels.h\"", true},
        {"platform/pc.cpp", "#include \"config/configuration.h\"", true},
        {"jobs/compiler.cpp", "#include \"textui/screen.h\"", true},
        {"cli/commands.cpp", "#include \"app/main.h\"", true},
        {"app/main.cpp", "#include \"platform/backends/headless.h\"", false},
        {"cli/commands.cpp", "#include \"platform/backends/headless.h\"", false},
        {"platform/backends/headless.h", "#include \"platform/backends/key_script.h\"", false},
        {"platform/backends/headless.cpp", "#include \"config/configuration.h\"", true},
        {"shell/program.cpp", "#include \"platform/backends/headless.h\"", true},
        {"platform/pc.cpp", "#include \"platform/backends/headless.h\"", true},
        // Every spelling of an include is held to the same order.
        {"render/rasteriser.cpp", "#include <textui/screen.h>", true},
        {"render/rasteriser.cpp", "  #  include<textui/screen.h>", true},
        {"render/rasteriser.cpp", "#\tinclude \t\"textui/screen.h\" // the screen", true},
        {"render/rasteriser.cpp", "#include \\\n  \"textui/screen.h\"", true},
        {"render/rasteriser.cpp", "#include \"../textui/screen.h\"", true},
        {"render/rasteriser.cpp", "#include \"./../render/../textui//screen.h\"", true},
        {"render/rasteriser.cpp", "#include <render/pixels.h>", false},
        {"textui/legend.cpp", "#include \"screen.h\"", false},
        {"render/rasteriser.cpp", "#include \"pixels.h\"", false},
        {"render/rasteriser.cpp", "#include \"../platform/backends/headless.h\"", true},
        {"platform/pc.cpp", "#include \"backends/headless.h\"", true},
        // Headers of the system and the dependencies are no layer.
        {"render/rasteriser.cpp", "#include <vector>", false},
        {"platform/backends/sdl_window.cpp", "#include <SDL.h>", false},
        {"cli/commands.h", "#include <CLI/CLI.hpp>", false},
        {"platform/host_files.cpp", "#include <sys/stat.h>", false},
        // The product includes nothing of the tests, benchmarks, fuzz targets and tools.
        {"app/main.cpp", "#include \"tests/support/workspace.h\"", true},
        {"render/rasteriser.cpp", "#include <tools/datagen.h>", true},
        {"cli/commands.cpp", "#include \"../bench/common.h\"", true},
        {"video/export.cpp", "#include \"fuzz/corpus.h\"", true},
        // A directive that is no include, and one commented out.
        {"render/rasteriser.cpp", "#define X \"textui/screen.h\"", false},
        {"render/rasteriser.cpp", "// #include \"textui/screen.h\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        const std::vector<Include> includes = includes_of(VOLIBEX_SOURCE_DIR, c.file, c.text);
        const bool breaks =
            std::any_of(includes.begin(), includes.end(), [](const Include& i) { return !violation(i).empty(); });
        EXPECT_EQ(breaks, c.breaks);
    }
}

}  // namespace

// The Debian package as a user gets it: written by cpack from this build,
// its contents held to what the install writes, unpacked into a scratch
// root and used from there alone; lintian, the manual page and the shell
// completion on what it carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit code, with standard output and error in output.
int shell(const std::string& command, const fs::path& scratch, std::string& output) {
    const fs::path log = scratch / "shell.txt";
    const int status = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
    output = test_support::read_file(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The regular files below root, as paths from it.
std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

class package : public testing::Test {
protected:
    // One package for all the tests of the suite: cpack takes a few seconds.
    static void SetUpTestSuite() {
        scratch_ = new test_support::ScratchDirectory("volibex_package_");
        std::string output;
        const std::string cpack = "cd '" + scratch_->path().string() + "' && cpack --config '" +
                                  std::string(VOLIBEX_BUILD_DIR) + "/CPackConfig.cmake' -B '" +
                                  scratch_->path().string() + "/out'";
        cpack_code_ = shell(cpack, scratch_->path(), cpack_output_);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(scratch_->path() / "out", error))
            if (entry.path().extension() == ".deb") deb_ = entry.path();
        if (!deb_.empty())
            unpack_code_ = shell("dpkg-deb -x '" + deb_.string() + "' '" + root().string() + "'", scratch_->path(),
                                 output);
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(cpack_code_, 0) << cpack_output_;
        ASSERT_FALSE(deb_.empty()) << cpack_output_;
        ASSERT_EQ(unpack_code_, 0);
    }
    static fs::path root() { return scratch_->path() / "root"; }
    static fs::path scratch() { return scratch_->path(); }

    static inline test_support::ScratchDirectory* scratch_ = nullptr;
    static inline int cpack_code_ = -1, unpack_code_ = -1;
    static inline std::string cpack_output_;
    static inline fs::path deb_;
};

TEST_F(package, is_named_for_its_version_and_carries_what_the_install_writes) {
    EXPECT_EQ(deb_.filename().string(), std::string("volibex_") + VOLIBEX_VERSION + "_amd64.deb");
    std::string output;
    ASSERT_EQ(shell(std::string("'") + CMAKE_COMMAND + "' --install '" + VOLIBEX_BUILD_DIR + "' --prefix '" +
                        (scratch() / "installed").string() + "'",
                    scratch(), output),
              0)
        << output;
    EXPECT_EQ(files_below(root() / "usr"), files_below(scratch() / "installed"));
    for (const char* file : {"bin/volibex", "lib/volibex/libvolibex_movie.so", "share/man/man1/volibex.1.gz",
                             "share/bash-completion/completions/volibex", "share/applications/volibex.desktop",
                             "share/icons/hicolor/192x192/apps/volibex.png", "share/doc/volibex/copyright",
                             "share/volibex/VOLIBEX.CFG", "share/volibex/examples/SCENE.WNM"})
        EXPECT_TRUE(fs::is_regular_file(root() / "usr" / file)) << file;

    // The movie and window libraries are recommended, not required: every
    // command but movies and the window runs without them.
    ASSERT_EQ(shell("dpkg-deb -f '" + deb_.string() + "' Depends Recommends", scratch(), output), 0);
    const std::string depends = output.substr(0, output.find("Recommends:"));
    const std::string recommends = output.substr(output.find("Recommends:"));
    EXPECT_NE(depends.find("libpng16-16"), std::string::npos) << output;
    EXPECT_EQ(depends.find("libavcodec"), std::string::npos) << output;
    EXPECT_EQ(depends.find("libsdl2"), std::string::npos) << output;
    EXPECT_NE(recommends.find("libavcodec"), std::string::npos) << output;
}

TEST_F(package, unpacked_alone_it_makes_compiles_and_exports_the_first_animation) {
    const fs::path program = root() / "usr" / "bin" / "volibex";
    const fs::path home = scratch() / "home";
    fs::create_directories(home);
    test_support::CommandRun version = test_support::run_program(program, "--version", home, scratch());
    EXPECT_EQ(version.out, std::string("volibex ") + VOLIBEX_VERSION + "\n");
    for (const auto& [command, dir] : std::vector<std::pair<std::string, fs::path>>{
             {"init ws", home},
             {"compile SCENE --quiet", home / "ws"},
             {"export VIDEO/SCENE.VDO s.mp4", home / "ws"},
             {"help SPHERE", home / "ws"}}) {
        SCOPED_TRACE(command);
        test_support::CommandRun run = test_support::run_program(program, command, dir, scratch());
        EXPECT_EQ(run.exit_code, 0) << run.err;
    }
    EXPECT_GT(fs::file_size(home / "ws" / "s.mp4"), 0u);
}

// The player of export --web is made by the web build (emscripten), which
// scripts/package runs before it packages: the package carries the player
// exactly when the web build has made it, and then export --web from the
// unpacked package writes a page with it; without it the export says
// what is missing.
TEST_F(package, carries_the_player_of_export_web_when_the_web_build_made_it) {
    const bool built = fs::exists(fs::path(VOLIBEX_SOURCE_DIR) / "build-web" / "volibex_player.wasm");
    for (const char* file : {"player.html", "volibex_player.js", "volibex_player.wasm"})
        EXPECT_EQ(fs::is_regular_file(root() / "usr/share/volibex/web" / file), built) << file;
    const fs::path program = root() / "usr" / "bin" / "volibex";
    const fs::path ws = scratch() / "web-ws";
    ASSERT_EQ(test_support::run_program(program, "init '" + ws.string() + "'", scratch(), scratch()).exit_code, 0);
    ASSERT_EQ(test_support::run_program(program, "compile BOUNCE --quiet", ws, scratch()).exit_code, 0);
    test_support::CommandRun page = test_support::run_program(program, "export BOUNCE page/ --web", ws, scratch());
    if (built) {
        EXPECT_EQ(page.exit_code, 0) << page.err;
        EXPECT_EQ(test_support::read_file(ws / "page" / "volibex_player.wasm"),
                  test_support::read_file(root() / "usr/share/volibex/web/volibex_player.wasm"));
    } else {
        EXPECT_EQ(page.exit_code, 1);
        EXPECT_NE(page.err.find("--web needs the player's files"), std::string::npos) << page.err;
    }
}

TEST_F(package, lintian_finds_no_error_warning_or_missing_hardening) {
    std::string output;
    shell("lintian --tag-display-limit 0 --display-info '" + deb_.string() + "'", scratch(), output);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.rfind("E:", 0) == 0 || line.rfind("W:", 0) == 0) << line;
        // A Debug build (the sanitizers') is made without the checked
        // copies, which need the optimiser; the rest of the hardening holds.
        if (!VOLIBEX_FORTIFIED && line.find(": hardening-no-fortify-functions") != std::string::npos) continue;
        EXPECT_EQ(line.find(": hardening-"), std::string::npos) << line;
    }
}

TEST_F(package, the_manual_page_renders_without_warnings) {
    std::string output;
    const fs::path page = root() / "usr/share/man/man1/volibex.1.gz";
    // man's warnings go to standard error; the page itself is dropped.
    ASSERT_EQ(shell("sh -c \"MANWIDTH=80 man --warnings -l '" + page.string() + "' >/dev/null\"", scratch(), output), 0);
    EXPECT_EQ(output, "");
    ASSERT_EQ(shell("MANWIDTH=80 man -l '" + page.string() + "' | col -b", scratch(), output), 0);
    EXPECT_NE(output.find(std::string("volibex ") + VOLIBEX_VERSION), std::string::npos);
    for (const char* command : {"compile", "export", "import", "play", "help"})
        EXPECT_NE(output.find(command), std::string::npos) << command;
}

// The completion script in bash, with the unpacked program first on the
// PATH, in a workspace: what it offers after the words typed so far.
std::string complete(const fs::path& root, const fs::path& dir, const std::string& words, int current) {
    const std::string script = "PATH='" + (root / "usr/bin").string() + "':$PATH; cd '" + dir.string() +
                               "'; source '" + (root / "usr/share/bash-completion/completions/volibex").string() +
                               "'; COMP_WORDS=(" + words + "); COMP_CWORD=" + std::to_string(current) +
                               "; _volibex; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const fs::path file = dir / "complete.sh";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::string output;
    shell("bash '" + file.string() + "'", dir, output);
    fs::remove(file);
    return output;
}

TEST_F(package, the_completion_offers_commands_options_and_the_workspace_documents) {
    const fs::path program = root() / "usr" / "bin" / "volibex";
    const fs::path home = scratch() / "completion";
    fs::create_directories(home);
    ASSERT_EQ(test_support::run_program(program, "init ws", home, scratch()).exit_code, 0);
    ASSERT_TRUE(test_support::run_program(program, "compile BOUNCE --quiet", home / "ws", scratch()).exit_code == 0);
    struct Case {
        const char* words;
        int current;
        const char* expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"volibex co", 1, "compile\n"},
             {"volibex compile --re", 2, "--restart\n"},
             {"volibex compile SC", 2, "SCENE.WNM\n"},
             {"volibex preview TO", 2, "TORUS.WBJ\n"},
             {"volibex info BO", 2, "BOUNCE.VDO\n"},
             {"volibex export BOUNCE.VDO out.gif --filter ''", 5, "nearest\nsmooth\n"},
         }) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(complete(root(), home / "ws", c.words, c.current), c.expected);
    }
}

// The code blocks of a Markdown file: runs of lines indented by four
// blanks after a blank line, without the indentation.
std::vector<std::vector<std::string>> code_blocks(const fs::path& file) {
    std::istringstream lines(test_support::read_file(file));
    std::vector<std::vector<std::string>> blocks;
    bool after_blank = true, in_block = false;
    for (std::string line; std::getline(lines, line);) {
        const bool code = line.rfind("    ", 0) == 0;
        if (code && (in_block || after_blank)) {
            if (!in_block) blocks.emplace_back();
            blocks.back().push_back(line.substr(4));
            in_block = true;
        } else {
            in_block = false;
        }
        after_blank = line.empty();
    }
    return blocks;
}

// The block that begins with `first`; empty when there is none.
std::vector<std::string> block_beginning(const fs::path& file, const std::string& first) {
    for (const auto& block : code_blocks(file))
        if (!block.empty() && block.front() == first) return block;
    return {};
}

// Runs the lines of a block with bash in dir, the unpacked program first on
// the PATH. Its window commands (play, and volibex alone) run headless, an
// Esc ending them: a test has no one to look at a window.
int run_block(const std::vector<std::string>& block, const fs::path& dir, const fs::path& root, std::string& output) {
    const fs::path wrapper = dir / ".bin";
    fs::create_directories(wrapper);
    {
        std::FILE* keys = std::fopen((wrapper / "esc.keys").c_str(), "w");
        std::fputs("<Esc> <Esc> \"Y\"\n", keys);
        std::fclose(keys);
        std::FILE* f = std::fopen((wrapper / "volibex").c_str(), "w");
        std::fprintf(f,
                     "#!/bin/sh\nreal='%s'\nif [ $# -eq 0 ] || [ \"$1\" = play ]; then\n"
                     "  \"$real\" --headless --keys '%s' \"$@\"; code=$?\n"
                     "  [ $code -eq 100 ] && exit 0; exit $code\nfi\nexec \"$real\" \"$@\"\n",
                     (root / "usr/bin/volibex").c_str(), (wrapper / "esc.keys").c_str());
        std::fclose(f);
        fs::permissions(wrapper / "volibex", fs::perms::owner_all);
    }
    std::string script = "set -e\nexport PATH='" + wrapper.string() + "':$PATH\ncd '" + dir.string() + "'\n";
    for (const std::string& line : block) script += line + "\n";
    const fs::path file = dir / ".block.sh";
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    return shell("bash '" + file.string() + "'", dir, output);
}

TEST_F(package, the_readme_installs_it_and_makes_the_first_animation) {
    const fs::path readme = fs::path(VOLIBEX_SOURCE_DIR) / "README.md";
    const std::vector<std::string> install = block_beginning(readme, "./scripts/package");
    ASSERT_EQ(install.size(), 2u);
    EXPECT_EQ(install[1], "sudo apt install ./build/" + deb_.filename().string());
    // The package's dependencies resolve on this system (apt's simulation
    // of the install the README shows; the test does not change the system).
    std::string output;
    EXPECT_EQ(shell("apt-get install -s '" + deb_.string() + "'", scratch(), output), 0) << output;

    const std::vector<std::string> first = block_beginning(readme, "volibex init ws && cd ws");
    ASSERT_FALSE(first.empty());
    const fs::path dir = scratch() / "readme";
    fs::create_directories(dir);
    ASSERT_EQ(run_block(first, dir, root(), output), 0) << output;
    EXPECT_GT(fs::file_size(dir / "ws" / "scene.gif"), 0u);
}

TEST_F(package, the_manual_pages_examples_run) {
    const fs::path manual = fs::path(VOLIBEX_SOURCE_DIR) / "docs" / "volibex.1.md";
    const fs::path program = root() / "usr/bin/volibex";
    // The first example makes its own workspace; the second stands in one.
    const fs::path fresh = scratch() / "manual", workspace = scratch() / "manual_ws";
    fs::create_directories(fresh);
    ASSERT_EQ(test_support::run_program(program, "init '" + workspace.string() + "'", scratch(), scratch()).exit_code, 0);
    for (const auto& [first, dir] : std::vector<std::pair<std::string, fs::path>>{
             {"volibex init ws && cd ws", fresh}, {"volibex help SPHERE", workspace}}) {
        SCOPED_TRACE(first);
        const std::vector<std::string> block = block_beginning(manual, first);
        ASSERT_FALSE(block.empty());
        std::string output;
        EXPECT_EQ(run_block(block, dir, root(), output), 0) << output;
    }
    EXPECT_GT(fs::file_size(fresh / "ws" / "scene.mp4"), 0u);
    EXPECT_GT(fs::file_size(fresh / "ws" / "scene.gif"), 0u);
}

}  // namespace

namespace {

// The README's pictures are the ones the build makes from the examples
// (cmake/pictures.cmake): a change to the drawing or the examples that
// changes them must bring them along.
TEST(readme_pictures, are_the_pictures_the_build_makes) {
    for (const char* name : {"scene.png", "bounce.png", "torus.png"}) {
        SCOPED_TRACE(name);
        const std::string made =
            test_support::read_file(std::filesystem::path(VOLIBEX_BUILD_DIR) / "generated" / "pictures" / name);
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(made == test_support::read_file(std::filesystem::path(VOLIBEX_SOURCE_DIR) / "docs" / "images" / name))
            << "copy build/generated/pictures/" << name << " to docs/images/";
    }
}

}  // namespace

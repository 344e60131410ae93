#include "tests/support/workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string manual_block(const std::string& indent, const std::string& first) {
    const std::string page = read_file(fs::path(VOLIBEX_SOURCE_DIR) / "docs" / "volibex.1.md");
    size_t at = page.find("\n" + indent + first + "\n");
    if (at == std::string::npos) return "";
    std::string block;
    for (++at; page.compare(at, indent.size(), indent) == 0;) {
        const size_t end = page.find('\n', at);
        block += page.substr(at + indent.size(), end - at - indent.size()) + "\n";
        at = end + 1;
    }
    return block;
}

fs::path make_scratch_directory(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!::mkdtemp(name.data())) return {};
    return fs::path(name.data());
}

ScratchDirectory::ScratchDirectory(const std::string& prefix)
    : path_(make_scratch_directory(prefix)), previous_(fs::current_path()) {}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    if (!path_.empty()) fs::remove_all(path_, ec);
}

void ScratchDirectory::enter() const { fs::current_path(path_); }

bool init_workspace(const fs::path& workspace) {
    const std::string command = std::string("'") + VOLIBEX_BINARY + "' init '" + workspace.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0;
}

CommandRun run_volibex(const std::string& arguments, const fs::path& dir, const fs::path& scratch) {
    return run_program(VOLIBEX_BINARY, arguments, dir, scratch);
}

namespace {

CommandRun run_with(const std::string& environment, const fs::path& program, const std::string& arguments,
                    const fs::path& dir, const fs::path& scratch) {
    const std::string command = "cd '" + dir.string() + "' && " + environment + "'" + program.string() + "' " +
                                arguments + " >'" + (scratch / "out.txt").string() + "' 2>'" +
                                (scratch / "err.txt").string() + "' </dev/null";
    CommandRun result;
    const int status = std::system(command.c_str());
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(scratch / "out.txt");
    result.err = read_file(scratch / "err.txt");
    return result;
}

}  // namespace

CommandRun run_program(const fs::path& program, const std::string& arguments, const fs::path& dir,
                       const fs::path& scratch, const std::string& environment) {
    return run_with(environment, program, arguments, dir, scratch);
}

CommandRun run_volibex_without_display(const std::string& arguments, const fs::path& dir, const fs::path& scratch) {
    return run_with("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ", VOLIBEX_BINARY, arguments, dir, scratch);
}

pid_t start_volibex(const std::vector<std::string>& arguments, const fs::path& dir, const fs::path& err_file,
                    const fs::path& out_file) {
    std::vector<std::string> words{VOLIBEX_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(99);
        if (!std::freopen(err_file.c_str(), "w", stderr) || !std::freopen(out_file.c_str(), "w", stdout)) ::_exit(98);
        ::execv(VOLIBEX_BINARY, argv.data());
        ::_exit(97);
    }
    return child;
}

int wait_volibex(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support

#pragma once
// The built volibex run as a user runs it: in scratch directories and in
// workspaces made by "volibex init", with what it printed and its exit code.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace test_support {

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The block of the manual page's source (docs/volibex.1.md) indented by
// `indent` that begins with the line `first`, without the indentation;
// empty when there is none. Tests run what the page shows.
std::string manual_block(const std::string& indent, const std::string& first);

// A new empty directory under the system's temporary directory, its name
// made from prefix; empty when it cannot be made. The caller removes it.
std::filesystem::path make_scratch_directory(const std::string& prefix);

// A scratch directory for one test (made by make_scratch_directory). When
// the object goes, the directory that was current at its making is current
// again and the scratch directory is removed with all it holds, so the test,
// or the code it drives, may change into it.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Empty when the directory could not be made.
    const std::filesystem::path& path() const { return path_; }
    // Makes it the current directory.
    void enter() const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// "volibex init" into the directory `workspace` (made by it); true when it
// exits with 0.
bool init_workspace(const std::filesystem::path& workspace);

// What one run of the command left.
struct CommandRun {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out, err;
};

// Runs "volibex ARGUMENTS" (shell words) in dir with empty standard input;
// standard output and error pass through out.txt and err.txt in scratch.
CommandRun run_volibex(const std::string& arguments, const std::filesystem::path& dir,
                       const std::filesystem::path& scratch);
// The same where no window can open (SDL's X11 driver without DISPLAY, on
// any machine).
CommandRun run_volibex_without_display(const std::string& arguments, const std::filesystem::path& dir,
                                       const std::filesystem::path& scratch);
// The same with another volibex program (an installed one), its command
// line after environment ("NAME=VALUE " words), when given.
CommandRun run_program(const std::filesystem::path& program, const std::string& arguments,
                       const std::filesystem::path& dir, const std::filesystem::path& scratch,
                       const std::string& environment = "");

// Starts "volibex ARGUMENTS" in dir, its standard error going to err_file
// and its standard output to out_file (nowhere by default), and returns at
// once with the child's process id (negative when it cannot be started).
pid_t start_volibex(const std::vector<std::string>& arguments, const std::filesystem::path& dir,
                    const std::filesystem::path& err_file, const std::filesystem::path& out_file = "/dev/null");
// Waits for the child to end; its exit code, -1 when a signal ended it.
int wait_volibex(pid_t child);

}  // namespace test_support

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/signals.h"
#include "tests/shell/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The environment in its window, on SDL's dummy driver so that no display
// (and no graphics driver of the system) is needed, in the workspace dir.
class WindowProcess {
public:
    explicit WindowProcess(const fs::path& dir) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::execl(VOLIBEX_BINARY, VOLIBEX_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~WindowProcess() {
        if (pid_ > 0 && !exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // True once the program has put its own handlers of SIGINT, SIGTERM and
    // SIGHUP in place: a signal before that would end it the default way.
    bool wait_for_handlers() const {
        const unsigned long wanted = (1ul << (SIGHUP - 1)) | (1ul << (SIGINT - 1)) | (1ul << (SIGTERM - 1));
        for (auto waited = 0ms; waited < 10s; waited += 10ms) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigCgt:", 0) == 0 && (std::stoul(line.substr(7), nullptr, 16) & wanted) == wanted)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    void send(int number) const { ::kill(pid_, number); }

    // The exit code once it ended within the time; -1 when it did not end,
    // -2 when a signal ended it.
    int wait_for_exit(std::chrono::milliseconds limit) {
        for (auto waited = 0ms; waited <= limit; waited += 10ms) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
                return *exit_code_;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

#ifdef VOLIBEX_HAVE_WINDOW

// Ctrl-C in the terminal and SIGTERM close the window: with the exit
// question switched off, that leaves the program as the user would.
TEST(outside_signals, interrupt_and_terminate_close_the_window) {
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        program_test::Workspace ws;
        ws.set_configuration_byte(64, 'N');  // prompt_on_exit
        WindowProcess window(ws.dir());
        ASSERT_TRUE(window.wait_for_handlers());
        window.send(number);
        EXPECT_EQ(window.wait_for_exit(10s), 0);
    }
}

// With the exit question on, a close waits for the user's answer; a hang-up
// then ends the program, with its own exit code, since nobody is left to
// answer.
TEST(outside_signals, a_close_asks_and_a_hang_up_ends_the_program) {
    program_test::Workspace ws;
    WindowProcess window(ws.dir());
    ASSERT_TRUE(window.wait_for_handlers());
    window.send(SIGTERM);
    EXPECT_EQ(window.wait_for_exit(500ms), -1);
    window.send(SIGHUP);
    EXPECT_EQ(window.wait_for_exit(10s), platform::HangUpExitCode);
}

#endif

// A second break signal ends a command-line tool, but not in the middle of
// a write another thread holds it off for: the process receives it on its
// main thread while the write goes on elsewhere, as a compile's frame
// writer appends while the next frame draws.
TEST(outside_signals, a_second_break_waits_for_a_write_held_on_another_thread) {
    const fs::path marker = fs::temp_directory_path() / ("volibex_held_write_" + std::to_string(::getpid()));
    fs::remove(marker);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        platform::break_on_outside_signals();
        std::thread writer([&] {
            const platform::HeldOutsideSignals held;
            (void)!::write(ready[1], "w", 1);
            std::this_thread::sleep_for(400ms);
            std::ofstream(marker) << "written";
        });
        writer.join();
        std::this_thread::sleep_for(5s);  // the deferred signal ends it here
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGINT);
    std::this_thread::sleep_for(50ms);
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(fs::exists(marker)) << "the second signal cut the held write short";
    fs::remove(marker);
}

// A hang-up of the environment with a changed document open: the rescue
// goes beside the document without replacing an earlier one, and the exit
// code says whether it could be written. The key script opens the video
// frame editor on CLIP, changes its description and then dumps the screen
// again and again (real time for the hang-up to come in), READY first.
TEST(outside_signals, a_hang_up_rescues_beside_earlier_rescues_and_says_when_it_could_not) {
    struct Case {
        const char* what;
        bool full;  // every write fails from the hang-up on, as on a full disk
        int exit_code;
    };
    const Case cases[] = {
        {"rescued", false, platform::HangUpExitCode},
        {"a full disk", true, platform::HangUpUnsavedExitCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program_test::Workspace ws;
        const fs::path work = ws.dir() / "WORK";
        std::ofstream(work / "CLIP.WVF.SAV") << "an earlier rescue";
        const auto names = [&work] {
            std::set<std::string> found;
            for (const auto& entry : fs::directory_iterator(work)) found.insert(entry.path().filename().string());
            return found;
        };
        std::set<std::string> expected = names();
        if (!c.full) expected.insert("CLIP.WVF.SAV2");
        std::string keys = "\"3\" \"CLIP\" <Enter> <Up> \"x\" <Dump ready.txt>";
        for (int tick = 0; tick < 100000; ++tick) keys += " <Dump tick.txt>";
        std::ofstream(ws.dir() / "keys.txt") << keys;
        const pid_t child =
            test_support::start_volibex({"--headless", "--keys", "keys.txt"}, ws.dir(), ws.dir() / "err.txt");
        ASSERT_GT(child, 0);
        for (auto waited = 0ms; !fs::exists(ws.dir() / "ready.txt") && waited < 20s; waited += 1ms)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(fs::exists(ws.dir() / "ready.txt"));
        if (c.full) {
            const rlimit limit{1, 1};
            ASSERT_EQ(::prlimit(child, RLIMIT_FSIZE, &limit, nullptr), 0);
        }
        ::kill(child, SIGHUP);
        EXPECT_EQ(test_support::wait_volibex(child), c.exit_code) << test_support::read_file(ws.dir() / "err.txt");
        EXPECT_EQ(test_support::read_file(work / "CLIP.WVF.SAV"), "an earlier rescue");
        EXPECT_EQ(fs::exists(work / "CLIP.WVF.SAV2"), !c.full);
        if (!c.full) {
            EXPECT_NE(test_support::read_file(work / "CLIP.WVF.SAV2").find('x'), std::string::npos);
        }
        EXPECT_EQ(names(), expected) << "nothing else is left in WORK";
    }
}

}  // namespace

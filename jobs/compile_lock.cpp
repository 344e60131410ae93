#include "jobs/compile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "jobs/compiler.h"
#include "platform/host_files.h"
#include "platform/signals.h"

namespace jobs {

namespace {

// The first line of every lock file: what makes a file of that name this
// program's, to be taken over and removed.
constexpr std::string_view RecordMark = "volibex compile lock\n";
// The holder's command as the record keeps it, cut to what one line of a
// report box shows beside the rest of the report (71 characters).
constexpr size_t CommandBytes = 32;
// How often a compile that waits looks at the lock and the keyboard.
constexpr auto WaitStep = std::chrono::milliseconds(100);

// This process's command line, the program by its file name ("volibex
// compile SCENE").
std::string command_line() {
    platform::File file = platform::open_for_reading("/proc/self/cmdline");
    std::string words;
    char buffer[256];
    size_t n;
    while (file && words.size() < 4 * CommandBytes && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        words.append(buffer, n);
    while (!words.empty() && words.back() == '\0') words.pop_back();
    const size_t program_end = words.find('\0');
    const size_t slash = words.rfind('/', program_end);
    if (slash != std::string::npos) words.erase(0, slash + 1);
    for (char& c : words)
        if (c == '\0' || c == '\n') c = ' ';
    if (words.size() > CommandBytes) words = words.substr(0, CommandBytes - 3) + "...";
    return words.empty() ? "volibex" : words;
}

std::string lock_record() {
    return std::string(RecordMark) + std::to_string(::getpid()) + "\n" + command_line() + "\n";
}

std::string file_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The start of the file: a record is far shorter.
std::string read_record(int fd) {
    char buffer[256];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

bool is_record(std::string_view text) { return text.substr(0, RecordMark.size()) == RecordMark; }

// "process 1234 (volibex compile SCENE)".
std::string holder_of(std::string_view record) {
    record.remove_prefix(RecordMark.size());
    const size_t pid_end = record.find('\n');
    const size_t command_end = pid_end == std::string_view::npos ? pid_end : record.find('\n', pid_end + 1);
    if (command_end == std::string_view::npos) return "another process";
    return "process " + std::string(record.substr(0, pid_end)) + " (" +
           std::string(record.substr(pid_end + 1, command_end - pid_end - 1)) + ")";
}

bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// A new lock file at path, locked and holding its record: made whole under
// a name of its own and linked into place, which fails with EEXIST when
// another is there already, so that no lock file is ever seen without its
// record. Where the file system refuses hard links it is made in place, and
// a compile that opens it in the moment before its record is written
// refuses it (nothing is damaged, the compile is only refused). -1 with
// errno on failure.
int make_lock_file(const std::string& path) {
    const std::string record = lock_record();
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    int error = 0;
    errno = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !write_all(fd, record) || ::fchmod(fd, 0644) != 0)
        error = errno ? errno : EIO;
    else if (::link(temp.c_str(), path.c_str()) != 0)
        error = errno;
    ::unlink(temp.c_str());
    if (error == 0) return fd;
    ::close(fd);
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        errno = 0;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && write_all(fd, record)) return fd;
        error = errno ? errno : EIO;
        ::unlink(path.c_str());
        ::close(fd);
    }
    errno = error;
    return -1;
}

LockAttempt refused(std::string message) {
    LockAttempt attempt;
    attempt.message = std::move(message);
    return attempt;
}

}  // namespace

LockFile::~LockFile() {
    // Removed while it is still held, so that a compile that opens it
    // meanwhile finds, once it has the lock, that the name is gone.
    if (same_file(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
}

LockAttempt try_lock_file(const std::string& path) {
    const std::string name = file_name(path);
    // Each round ends with the lock, or finds the file gone or replaced
    // since it was opened (its holder let it go) and looks again.
    for (int round = 0; round < 100; ++round) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            const int made = make_lock_file(path);
            if (made >= 0) {
                LockAttempt attempt;
                attempt.outcome = LockAttempt::Outcome::Taken;
                attempt.lock = std::make_unique<LockFile>(path, made);
                return attempt;
            }
            if (errno == EEXIST) continue;
            return refused("Cannot write " + name);
        }
        if (fd < 0) return refused(name + (errno == ELOOP ? " is a link" : " cannot be read"));
        struct stat st {};
        const std::string record = read_record(fd);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !is_record(record)) {
            ::close(fd);
            return refused(name + " is not a lock file of volibex");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const bool still_there = same_file(fd, path);
            ::close(fd);
            if (error != EWOULDBLOCK) return refused(name + " cannot be locked");
            if (!still_there) continue;
            LockAttempt attempt;
            attempt.outcome = LockAttempt::Outcome::Held;
            attempt.holder = holder_of(record);
            return attempt;
        }
        // Nobody holds it: a compile was killed with it, or let it go just
        // now. A file of this program's is removed, under the lock, and a
        // fresh one made, so that only files this run made are written.
        const bool still_there = same_file(fd, path);
        const bool removed = still_there && ::unlink(path.c_str()) == 0;
        ::close(fd);
        if (still_there && !removed) return refused("Cannot remove the old " + name);
    }
    return refused(name + " cannot be locked");
}

bool lock_compile(language::RunState& state, const config::Configuration& config, const std::string& video_path,
                  RunDialog& dialog, CompileLocks& locks, StartLock start_lock) {
    const std::string start_path = config::path_in(config, config::Directory::Start, CompileLockFileName);
    const std::string video_lock_path = platform::path_for_writing(video_path + ".lck");
    for (auto [path, lock] : {std::pair{&start_path, &locks.start}, std::pair{&video_lock_path, &locks.video}}) {
        if (lock == &locks.start && start_lock == StartLock::Skip) continue;
        bool waiting = false;
        for (;;) {
            LockAttempt attempt = try_lock_file(*path);
            if (attempt.outcome == LockAttempt::Outcome::Taken) {
                *lock = std::move(attempt.lock);
                break;
            }
            const bool held = attempt.outcome == LockAttempt::Outcome::Held;
            const std::string failure = held ? "Compile in progress: " + attempt.holder : attempt.message;
            if (held && !waiting) waiting = dialog.wait_for_compile(failure);
            if (!held || !waiting) {
                state.error_message = failure;
                state.error_detail.clear();
                state.error_line = -1;  // no line of the details failed
                state.raise(platform::SignalPrimitive);
                return false;
            }
            if (state.stop_pending()) return false;
            std::this_thread::sleep_for(WaitStep);
        }
    }
    return true;
}

}  // namespace jobs

#pragma once
// Two compiles at once in one start directory share its one continuation
// file, and two of one video file append to one file: each damages what
// the other writes. A compile therefore holds, for its whole run, a lock
// on both: an flock on the lock file beside the continuation file
// ("volibex.lck" in the start directory) and on the one beside the video
// file (NAME.VDO.lck). A lock file records the process that holds it, so a
// second compile can say which one it waits for, and it is removed when
// its holder is done; one left by a killed compile holds nothing and is
// taken over.
#include <cstdint>
#include <memory>
#include <string>

#include "config/configuration.h"
#include "language/exec_context.h"

namespace jobs {

class RunDialog;

inline constexpr const char* CompileLockFileName = "volibex.lck";

// One lock file held: it is removed and let go with the object.
class LockFile {
public:
    LockFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    std::string path_;
    int fd_;
};

// How taking a lock file went: Held by another process (holder says which:
// "process 1234 (volibex compile SCENE)"), or Refused (message says why:
// a file of that name that is not a lock file of this program, a
// directory where it cannot be made).
struct LockAttempt {
    enum class Outcome { Taken, Held, Refused } outcome = Outcome::Refused;
    std::unique_ptr<LockFile> lock;  // when Taken
    std::string holder;
    std::string message;
};

// Takes the lock file at path without waiting. The file is made with
// O_CREAT|O_EXCL|O_NOFOLLOW under a name of its own and linked into place
// whole, so that it always holds its record; an existing one is used only
// when it is a regular file (not a link) that holds such a record.
LockAttempt try_lock_file(const std::string& path);

// The locks of one compile, held while it lives.
struct CompileLocks {
    std::unique_ptr<LockFile> start, video;
};

// Takes the locks for a compile into video_path, the start directory's
// first. While another process holds one, the dialog says whether to wait
// (RunDialog::wait_for_compile); a wait looks at the keyboard every 100 ms
// and ends with the lock or at a key or failure. False, with the failure
// raised in the run's state as the compile's report (25 with its message)
// unless a key or failure is pending, when the compile cannot have them.
// A compile that keeps no continuation file (a range of frames) takes only
// the video file's lock.
enum class StartLock : uint8_t { Take, Skip };
bool lock_compile(language::RunState& state, const config::Configuration& config, const std::string& video_path,
                  RunDialog& dialog, CompileLocks& locks, StartLock start_lock = StartLock::Take);

}  // namespace jobs

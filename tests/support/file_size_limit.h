#pragma once
// A file-size limit for the process while the object lives: a write past it
// fails part-way, as it does on a full disk, without filling one. The
// commands the test runs inherit it.
#include <sys/resource.h>

#include <csignal>

namespace test_support {

// What SIGXFSZ does meanwhile. Ignored: the write past the limit fails with
// EFBIG. Default: the signal ends the process that writes, as it would in a
// user's shell, so that a command run under the limit shows whether it
// ignores the signal itself (the test process must then write nothing past
// the limit).
enum class SizeSignal : uint8_t { Ignored, Default };

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes, SizeSignal signal = SizeSignal::Ignored) {
        old_handler_ = std::signal(SIGXFSZ, signal == SizeSignal::Ignored ? SIG_IGN : SIG_DFL);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace test_support

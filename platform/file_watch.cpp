#include "platform/file_watch.h"

#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

namespace fs = std::filesystem;

// What a save does to a name: a file written in place is closed after
// writing; a new one renamed over the old moves in; one deleted and made
// again is deleted and created. The rename of the old file away (a backup)
// and the creation come first in such saves and are waited out.
constexpr uint32_t SaveDoneEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t SaveUnderWayEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MODIFY;

std::string directory_of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string name_of(const std::string& path) { return fs::path(path).filename().string(); }

// Waits for one of the descriptors to become readable, timeout_ms at most
// (negative: no limit); the index of the first readable one, -1 on timeout.
int wait_readable(int first, int second, int timeout_ms) {
    pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeout_ms);
        if (n < 0 && errno == EINTR) continue;  // a signal the program notes for itself
        if (n <= 0) return -1;
        return (fds[1].revents & POLLIN) ? 1 : 0;
    }
}

}  // namespace

FileWatch::FileWatch()
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), stop_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FileWatch::~FileWatch() {
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_ >= 0) ::close(stop_);
}

bool FileWatch::watch(const std::vector<std::string>& paths, std::string& error) {
    if (inotify_ < 0 || stop_ < 0) {
        error = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    std::vector<Directory> wanted;
    for (const std::string& path : paths) {
        const std::string directory = directory_of(path);
        auto it = std::find_if(wanted.begin(), wanted.end(), [&](const Directory& d) { return d.path == directory; });
        if (it == wanted.end()) it = wanted.insert(wanted.end(), Directory{-1, directory, {}});
        it->names.push_back(name_of(path));
    }
    bool all = true;
    for (Directory& directory : wanted) {
        // The same directory gives the same descriptor again.
        directory.descriptor = ::inotify_add_watch(inotify_, directory.path.c_str(),
                                                   SaveDoneEvents | SaveUnderWayEvents | IN_ONLYDIR);
        if (directory.descriptor < 0 && all) {
            error = "cannot watch " + directory.path + ": " + std::strerror(errno);
            all = false;
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Directory& old : directories_) {
        const bool kept = std::any_of(wanted.begin(), wanted.end(),
                                      [&](const Directory& d) { return d.descriptor == old.descriptor; });
        if (!kept && old.descriptor >= 0) ::inotify_rm_watch(inotify_, old.descriptor);
    }
    directories_ = std::move(wanted);
    return all;
}

FileWatch::Seen FileWatch::read_events() {
    // Aligned as the kernel writes the records.
    alignas(inotify_event) char buffer[16 * 1024];
    Seen seen = Seen::Nothing;
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) return seen;
        const std::lock_guard<std::mutex> lock(mutex_);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0) continue;  // the directory itself
            const auto directory = std::find_if(directories_.begin(), directories_.end(),
                                                [&](const Directory& d) { return d.descriptor == event->wd; });
            if (directory == directories_.end()) continue;
            const bool ours = std::any_of(directory->names.begin(), directory->names.end(), [&](const std::string& name) {
                return ::strcasecmp(name.c_str(), event->name) == 0;
            });
            if (!ours) continue;
            if (event->mask & SaveDoneEvents)
                seen = Seen::SaveDone;
            else if (seen == Seen::Nothing)
                seen = Seen::SaveUnderWay;
        }
    }
}

bool FileWatch::wait_for_save(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    bool under_way = false;
    for (;;) {
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait_ms = int(std::max<long long>(left, 0));
        }
        if (under_way) wait_ms = wait_ms < 0 ? SettleMs : std::min(wait_ms, SettleMs);
        const int ready = wait_readable(inotify_, stop_, wait_ms);
        if (ready == 1) return false;
        if (ready < 0) {
            // Quiet for SettleMs after a save began: it is as whole as it gets.
            if (under_way) return true;
            return false;
        }
        switch (read_events()) {
            case Seen::SaveDone: return true;
            case Seen::SaveUnderWay: under_way = true; break;
            case Seen::Nothing: break;
        }
    }
}

void FileWatch::stop() {
    const uint64_t one = 1;
    if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
}

}  // namespace platform

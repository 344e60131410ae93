#pragma once
// Saves of files, seen through Linux inotify. The directories are watched,
// not the files: an editor that writes a new file and renames it over the
// old one (vim, many IDEs) leaves the old inode behind, and a watch on it
// would see nothing more, while the name in the directory is what the user
// saved. A save is told once it is whole, however many events it made.
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FileWatch {
public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches the files at these paths in place of those watched before;
    // names are compared without case, as the program looks documents up.
    // False, said in error, when a directory cannot be watched (the others
    // are); safe beside wait_for_save on another thread.
    bool watch(const std::vector<std::string>& paths, std::string& error);

    // Waits until a watched file has been saved: written and closed, or
    // renamed into place; or removed, or made, or written without being
    // closed, and nothing more has come for SettleMs (a rename away is
    // most often the first step of a save, which ends with the new file).
    // True then; false when timeout_ms (negative: none) has passed or
    // stop() was called.
    bool wait_for_save(int timeout_ms);
    // Ends every wait_for_save, now and later: for the thread that waits.
    void stop();

    // How long a save that is not seen to end is waited for.
    static constexpr int SettleMs = 150;

private:
    struct Directory {
        int descriptor = -1;
        std::string path;
        std::vector<std::string> names;
    };
    enum class Seen { Nothing, SaveUnderWay, SaveDone };
    // Reads the events that wait and says the most telling of them.
    Seen read_events();

    int inotify_ = -1;
    int stop_ = -1;  // an eventfd that stop() makes readable
    std::mutex mutex_;  // the directories, which watch() changes
    std::vector<Directory> directories_;
};

}  // namespace platform

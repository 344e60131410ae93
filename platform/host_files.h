#pragma once
// The host file system as the program sees it: names are matched without
// regard to case (documents name "CLIP.VDO", the disk may hold "clip.vdo"),
// and new files get the spelling the program gives unless a file of another
// spelling exists, which is then replaced.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The path of an existing file or directory matching name (a bare name or a
// relative/absolute path whose last component is matched without case);
// empty when none exists.
std::string find_path(const std::string& name);
bool file_exists(const std::string& name);
bool is_directory(const std::string& path);
// What changes when a file is rewritten or replaced: its identity, size and
// times (to the nanosecond where the file system keeps them).
struct FileStamp {
    uint64_t device = 0, inode = 0, size_bytes = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the existing file matching name (as find_path); nothing
// when there is none.
std::optional<FileStamp> file_stamp(const std::string& name);
// Opens an existing regular file for reading ("rb" or "r"); null when
// missing or not a regular file (a directory, FIFO or device).
File open_for_reading(const std::string& name, const char* mode = "rb");
// Opens an existing regular file for reading and writing ("r+b"); null as
// open_for_reading.
File open_for_update(const std::string& name);
// Flushes the stream's buffer and the file's data to the disk, so that
// what was written survives a power loss. False when either fails.
bool flush_to_disk(std::FILE* file);
// The path a new file of this name is written to: an existing file of
// another spelling, or the name as given.
std::string path_for_writing(const std::string& name);
File open_for_writing(const std::string& name, const char* mode = "wb");
bool remove_file(const std::string& name);
// Names (as stored on disk) of the regular files of the directory matching
// a DOS pattern such as "*.WBJ", without regard to case, sorted without
// regard to case. Hidden files (a leading ".") are left out.
std::vector<std::string> list_files(const std::string& directory, const std::string& pattern);

// How far a write goes before it counts as done. Disk: it survives a power
// loss. System: it survives the program being killed, and a power loss
// leaves the old file or a file the readers refuse; a run that writes the
// same file frame after frame takes this and flushes the file to the disk
// once, at its end, with sync_file (a flush per frame costs more than the
// frame's drawing on a slow disk).
enum class Durability { Disk, System };

// Writes a file safely: the content goes to a new file beside the old one,
// which replaces the old one only when complete (and, with Disk, on the
// disk: the file and then its directory are flushed). False on failure, and
// the old file is untouched then.
bool write_file_atomically(const std::string& name, const std::vector<uint8_t>& content,
                           Durability durability = Durability::Disk);
// Replaces one file's content again and again (a compile's continuation
// file, once a frame) as write_file_atomically does, without freeing the
// old content's disk blocks each time: on a file system mounted with
// online discard, freeing them waits for the device (about 2 ms a frame
// here). The replaced version is kept under a second name by a hard link
// and becomes the next new file, written over in place; where hard links
// are refused it writes a fresh file, as write_file_atomically does. The
// spare version (NAME.new) is removed when the replacer goes.
class FileReplacer {
public:
    explicit FileReplacer(std::string name);
    ~FileReplacer();
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    // False on failure, and the old file is untouched then.
    bool replace(const std::vector<uint8_t>& content, Durability durability);
    // The file it replaces.
    const std::string& path() const { return target_; }

private:
    std::string target_, temp_, kept_;
    bool spare_ = false;  // temp_ holds the previous version, which is ours to write over
};

// Flushes an existing file and its directory's entry to the disk; false
// when the file cannot be opened or flushed.
bool sync_file(const std::string& path);

// The process's current directory. Only the entry points read it, once, as
// the start directory of the run; nothing changes it.
std::string current_directory();
// The directory of the running program's file, so that an installed program
// finds the data installed beside it; empty when the system does not say.
std::string executable_directory();

}  // namespace platform

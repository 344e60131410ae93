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
// open_for_reading, and when the name is a symbolic link: a file is never
// written through a link.
File open_for_update(const std::string& name);
// Flushes the stream's buffer and the file's data to the disk, so that
// what was written survives a power loss. False when either fails.
bool flush_to_disk(std::FILE* file);
// Starts writing the stream's file to the disk without waiting for it, so
// that a flush to the disk later has less left to wait for. The stream's
// buffer is flushed first; where the system has no such call it does nothing.
void start_writeback(std::FILE* file);
// The path a new file of this name is written to: an existing file of
// another spelling, or the name as given.
std::string path_for_writing(const std::string& name);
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

// What a new file does to a file that has its name already.
enum class Existing : uint8_t {
    Replace,  // takes its place (a link there is replaced itself, not followed)
    Keep,     // leaves it, and the new file is not placed
};
enum class Placed : uint8_t { Done, NameTaken, Failed };

// Every file the program writes is made through this: the content goes to
// a temporary of its own beside the target (the name as path_for_writing
// gives it), a hidden name no user would pick, ".NAME.PID-RANDOM.tmp",
// created with O_CREAT|O_EXCL|O_NOFOLLOW, so that nothing planted in its
// place (a link, a file of another user, a leftover) is ever written
// through or into. The temporary becomes the target by a rename only when
// complete (place); until then the target is untouched, and a NewFile that
// goes unplaced removes its temporary, and nothing else.
class NewFile {
public:
    explicit NewFile(const std::string& name);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // False when the temporary could not be made.
    bool is_open() const { return descriptor_ >= 0; }
    // The temporary's descriptor, for a library that writes to one (or to a
    // duplicate it closes itself); -1 when not open.
    int descriptor() const { return descriptor_; }
    // A stream over the descriptor, made on the first call; null when not
    // open or when it cannot be made. place closes it.
    std::FILE* stream();
    // Writes all of the bytes; false on failure.
    bool write(const void* data, size_t size_bytes);
    // The file it becomes.
    const std::string& target() const { return target_; }

    // Flushes (to the disk with Disk: the file, then after the rename its
    // directory), closes and renames the temporary to the target. Anything
    // but Done leaves the target as it was and removes the temporary.
    [[nodiscard]] Placed place(Durability durability, Existing existing = Existing::Replace);

private:
    void discard();

    std::string target_, temp_;
    // Open until the temporary is placed or removed, so that only the file
    // made as temp_ is ever removed under that name.
    int descriptor_ = -1;
    std::FILE* stream_ = nullptr;  // over a duplicate of descriptor_
};

// Writes a file safely through a NewFile: false on failure, and the old
// file is untouched then.
bool write_file_atomically(const std::string& name, const std::vector<uint8_t>& content,
                           Durability durability = Durability::Disk);
// Writes a file only where no file of the name exists (any spelling): a
// file that is there is never replaced, even one made between the check
// and the write. NameTaken then.
Placed write_new_file(const std::string& name, const std::vector<uint8_t>& content,
                      Durability durability = Durability::Disk);

// Replaces one file's content again and again (a compile's continuation
// file, once a frame) as write_file_atomically does, without freeing the
// old content's disk blocks each time: on a file system mounted with
// online discard, freeing them waits for the device (about 2 ms a frame
// here). A version this run renamed into place is kept alive, when it is
// replaced, by a hard link under a hidden name of the replacer's own, and
// becomes the next new file, written over in place, but only while it is
// still that file, a regular one with no other link (a link the user made
// to the continuation file, say, is never written into); otherwise, and
// where hard links are refused, the new version is a fresh file of a new
// hidden name, as write_file_atomically makes. The replacer removes only
// names it made in this run; its spare goes when it goes. A spare left by a
// killed run is left alone.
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
    void drop_spare();

    std::string target_;
    // The version this run renamed into place last, held open so that it is
    // known by what it is, not by a name; -1 before the first.
    int current_ = -1;
    // The version before it, under a name of ours, held open alike; -1
    // when there is none.
    std::string spare_;
    int spare_descriptor_ = -1;
};

// Told of every file the program has put on the disk, once its directory
// is flushed: the browser build stores the workspace then (its disk is the
// browser's storage); elsewhere it does nothing.
void file_written(const std::string& path);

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

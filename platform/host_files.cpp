#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <strings.h>

namespace platform {

namespace {

void split(const std::string& name, std::string& dir, std::string& base) {
    auto slash = name.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = name;
    } else {
        dir = slash == 0 ? "/" : name.substr(0, slash);
        base = name.substr(slash + 1);
    }
}

std::string join(const std::string& dir, const std::string& base) {
    if (dir == ".") return base;
    if (!dir.empty() && dir.back() == '/') return dir + base;
    return dir + "/" + base;
}

bool exists_exactly(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool pattern_matches(const char* pattern, const char* name) {
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (pattern_matches(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name) return false;
        if (*pattern != '?' && std::toupper(static_cast<unsigned char>(*pattern)) !=
                                   std::toupper(static_cast<unsigned char>(*name)))
            return false;
    }
    return *name == 0;
}

}  // namespace

std::string find_path(const std::string& name) {
    if (name.empty()) return {};
    if (exists_exactly(name)) return name;
    std::string dir, base;
    split(name, dir, base);
    if (base.empty()) return {};
    std::string found_dir = dir;
    if (dir != "." && dir != "/" && !exists_exactly(dir)) {
        found_dir = find_path(dir);
        if (found_dir.empty()) return {};
    }
    DIR* d = ::opendir(found_dir.c_str());
    if (!d) return {};
    std::string result;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, base.c_str()) == 0) {
            result = join(found_dir, e->d_name);
            break;
        }
    }
    ::closedir(d);
    return result;
}

bool file_exists(const std::string& name) { return !find_path(name).empty(); }

std::optional<FileStamp> file_stamp(const std::string& name) {
    const std::string path = find_path(name);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    constexpr int64_t NsPerSecond = 1000000000;
    FileStamp stamp;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size_bytes = uint64_t(st.st_size);
    stamp.modified_ns = int64_t(st.st_mtim.tv_sec) * NsPerSecond + st.st_mtim.tv_nsec;
    stamp.changed_ns = int64_t(st.st_ctim.tv_sec) * NsPerSecond + st.st_ctim.tv_nsec;
    return stamp;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Opens an existing regular file. The open does not wait (a FIFO or a
// device could block it forever), and the kind is tested on the opened
// descriptor, so nothing can be swapped in between.
File open_regular(const std::string& name, int flags, const char* mode) {
    std::string path = find_path(name);
    if (path.empty()) return File();
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return File();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return File();
    }
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return File(f);
}

// Flushes the directory's entry of a file just renamed into it, so that the
// new name survives a power loss. Only as well as the file system allows:
// some refuse to flush a directory, and the rename has happened by then.
void flush_directory_of(const std::string& path) {
    auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
    file_written(path);
}

}  // namespace

File open_for_reading(const std::string& name, const char* mode) { return open_regular(name, O_RDONLY, mode); }

File open_for_update(const std::string& name) { return open_regular(name, O_RDWR | O_NOFOLLOW, "r+b"); }

bool flush_to_disk(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

void start_writeback(std::FILE* file) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (std::fflush(file) == 0) (void)::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

std::string path_for_writing(const std::string& name) {
    std::string path = find_path(name);
    return path.empty() ? name : path;
}

bool remove_file(const std::string& name) {
    std::string path = find_path(name);
    return !path.empty() && std::remove(path.c_str()) == 0;
}

std::vector<std::string> list_files(const std::string& directory, const std::string& pattern) {
    std::vector<std::string> names;
    const std::string dir = directory.empty() ? "." : directory;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        if (::stat(join(dir, e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (pattern_matches(pattern.c_str(), e->d_name)) names.push_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

bool sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    flush_directory_of(path);
    return ok;
}

namespace {

bool write_all(int fd, const void* data, size_t size_bytes) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < size_bytes;) {
        const ssize_t n = ::write(fd, bytes + done, size_bytes - done);
        if (n > 0) done += size_t(n);
        else if (n == 0 || errno != EINTR) return false;
    }
    return true;
}

// The longest part of the target's name a temporary's name repeats: the
// rest of it (about 25 characters) must fit the system's 255.
constexpr size_t TemporaryBaseBytes = 200;

// A name for a temporary beside target, hidden, with the process and 32
// random bits in it, so that nobody can plant a file of that name before
// it is made (the make refuses one anyway; the randomness keeps the retries
// few).
std::string temporary_name_beside(const std::string& target) {
    std::string dir, base;
    split(target, dir, base);
    if (base.size() > TemporaryBaseBytes) base.resize(TemporaryBaseBytes);
    static thread_local std::mt19937 random{std::random_device{}()};
    char unique[32];
    std::snprintf(unique, sizeof unique, ".%ld-%08x.tmp", long(::getpid()), unsigned(random()));
    return join(dir, "." + base + unique);
}

// Makes a new empty file of a temporary name beside target; its descriptor
// (for reading and writing: a movie is read back as it is written) and
// its name, or -1 when it cannot be made.
int create_beside(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = temporary_name_beside(target);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

// True while name is the file open as fd. The descriptor keeps the file
// alive, so its inode number cannot have passed to a file put in its place.
bool names_file(const std::string& name, int fd) {
    struct stat open_st, named_st;
    return ::fstat(fd, &open_st) == 0 && ::lstat(name.c_str(), &named_st) == 0 &&
           open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

// Removes name only while it is still the file made under it (a name in a
// shared directory may have been taken over since).
void remove_if_names(const std::string& name, int fd) {
    if (names_file(name, fd)) ::unlink(name.c_str());
}

// Renames temp to target unless something has that name: in one step where
// the file system can, else by a hard link (which refuses an existing name
// as well) and the temporary's removal.
Placed rename_without_replacing(const std::string& temp, const std::string& target) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return Placed::Done;
    if (errno == EEXIST) return Placed::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Placed::Failed;
    if (::link(temp.c_str(), target.c_str()) != 0) return errno == EEXIST ? Placed::NameTaken : Placed::Failed;
    ::unlink(temp.c_str());
    return Placed::Done;
}

}  // namespace

NewFile::NewFile(const std::string& name) : target_(path_for_writing(name)) {
    descriptor_ = create_beside(target_, temp_);
}

NewFile::~NewFile() { discard(); }

void NewFile::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (descriptor_ >= 0) {
        if (!temp_.empty()) remove_if_names(temp_, descriptor_);
        ::close(descriptor_);
    }
    descriptor_ = -1;
    temp_.clear();
}

std::FILE* NewFile::stream() {
    if (stream_ || descriptor_ < 0) return stream_;
    // Over a duplicate: the descriptor stays open until the temporary is
    // placed or removed.
    const int fd = ::dup(descriptor_);
    if (fd >= 0 && !(stream_ = ::fdopen(fd, "wb"))) ::close(fd);
    return stream_;
}

bool NewFile::write(const void* data, size_t size_bytes) {
    if (descriptor_ < 0) return false;
    if (stream_) return std::fwrite(data, 1, size_bytes, stream_) == size_bytes;
    return write_all(descriptor_, data, size_bytes);
}

Placed NewFile::place(Durability durability, Existing existing) {
    if (descriptor_ < 0) return Placed::Failed;
    bool ok = !stream_ || std::fclose(stream_) == 0;
    stream_ = nullptr;
    ok = ok && (durability != Durability::Disk || ::fsync(descriptor_) == 0);
    Placed placed = ok ? Placed::Done : Placed::Failed;
    if (placed == Placed::Done) {
        if (existing == Existing::Keep)
            placed = rename_without_replacing(temp_, target_);
        else if (::rename(temp_.c_str(), target_.c_str()) != 0)
            placed = Placed::Failed;
    }
    if (placed != Placed::Done) {
        discard();
        return placed;
    }
    temp_.clear();
    ::close(descriptor_);
    descriptor_ = -1;
    if (durability == Durability::Disk) flush_directory_of(target_);
    return Placed::Done;
}

bool write_file_atomically(const std::string& name, const std::vector<uint8_t>& content, Durability durability) {
    NewFile file(name);
    return file.write(content.data(), content.size()) && file.place(durability) == Placed::Done;
}

Placed write_new_file(const std::string& name, const std::vector<uint8_t>& content, Durability durability) {
    if (file_exists(name)) return Placed::NameTaken;
    NewFile file(name);
    if (!file.write(content.data(), content.size())) return Placed::Failed;
    return file.place(durability, Existing::Keep);
}

FileReplacer::FileReplacer(std::string name) : target_(path_for_writing(name)) {}

FileReplacer::~FileReplacer() {
    drop_spare();
    if (current_ >= 0) ::close(current_);
}

void FileReplacer::drop_spare() {
    if (spare_descriptor_ < 0) return;
    remove_if_names(spare_, spare_descriptor_);
    ::close(spare_descriptor_);
    spare_descriptor_ = -1;
    spare_.clear();
}

bool FileReplacer::replace(const std::vector<uint8_t>& content, Durability durability) {
    // The spare is written over only while nothing but its name of ours
    // holds it and the name still leads to it; otherwise its name goes
    // and the new version is a fresh file.
    std::string temp;
    int fd = -1;
    if (spare_descriptor_ >= 0) {
        struct stat st;
        if (::fstat(spare_descriptor_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            names_file(spare_, spare_descriptor_)) {
            fd = spare_descriptor_;
            temp = spare_;
            spare_descriptor_ = -1;
            spare_.clear();
        } else {
            drop_spare();
        }
    }
    if (fd < 0) fd = create_beside(target_, temp);
    if (fd < 0) return false;
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, content.data(), content.size());
    struct stat st;
    ok = ok && ::fstat(fd, &st) == 0 &&
         (st.st_size == off_t(content.size()) || ::ftruncate(fd, off_t(content.size())) == 0);
    ok = ok && (durability != Durability::Disk || ::fsync(fd) == 0);
    if (!ok) {
        remove_if_names(temp, fd);
        ::close(fd);
        return false;
    }
    // The version being replaced, when this run made it, stays alive under
    // a name of ours, so the rename below frees no blocks; a version found
    // at the start (another run's, or a file the user made) is not kept.
    std::string kept;
    if (current_ >= 0) {
        for (int attempt = 0; attempt < 16 && kept.empty(); ++attempt) {
            std::string name = temporary_name_beside(target_);
            if (::link(target_.c_str(), name.c_str()) == 0) kept = name;
            else if (errno != EEXIST) break;
        }
        // Our own link to whatever was put in the target's place is given up.
        if (!kept.empty() && !names_file(kept, current_)) {
            ::unlink(kept.c_str());
            kept.clear();
        }
    }
    if (::rename(temp.c_str(), target_.c_str()) != 0) {
        remove_if_names(temp, fd);
        ::close(fd);
        if (!kept.empty()) ::unlink(kept.c_str());
        return false;
    }
    if (!kept.empty()) {
        spare_ = kept;
        spare_descriptor_ = current_;
    } else if (current_ >= 0) {
        ::close(current_);
    }
    current_ = fd;
    if (durability == Durability::Disk) flush_directory_of(target_);
    return true;
}

#ifndef __EMSCRIPTEN__
void file_written(const std::string&) {}
#endif

std::string current_directory() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return ".";
    return buffer;
}

std::string executable_directory() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform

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
}

}  // namespace

File open_for_reading(const std::string& name, const char* mode) { return open_regular(name, O_RDONLY, mode); }

File open_for_update(const std::string& name) { return open_regular(name, O_RDWR, "r+b"); }

bool flush_to_disk(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

std::string path_for_writing(const std::string& name) {
    std::string path = find_path(name);
    return path.empty() ? name : path;
}

File open_for_writing(const std::string& name, const char* mode) {
    return File(std::fopen(path_for_writing(name).c_str(), mode));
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

bool write_file_atomically(const std::string& name, const std::vector<uint8_t>& content, Durability durability) {
    std::string target = path_for_writing(name);
    std::string temp = target + ".new";
    {
        File f(std::fopen(temp.c_str(), "wb"));
        if (!f) return false;
        bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), f.get()) == content.size();
        ok = ok && (durability == Durability::Disk ? flush_to_disk(f.get()) : std::fflush(f.get()) == 0);
        ok = std::fclose(f.release()) == 0 && ok;
        if (!ok) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    if (durability == Durability::Disk) flush_directory_of(target);
    return true;
}

FileReplacer::FileReplacer(std::string name)
    : target_(path_for_writing(name)), temp_(target_ + ".new"), kept_(target_ + ".old") {}

FileReplacer::~FileReplacer() {
    if (spare_) ::unlink(temp_.c_str());
}

bool FileReplacer::replace(const std::vector<uint8_t>& content, Durability durability) {
    // Never through a link someone put in the spare's place.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (spare_ ? 0 : O_TRUNC);
    const int fd = ::open(temp_.c_str(), flags, 0666);
    spare_ = false;
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n > 0) done += size_t(n);
        else ok = n < 0 && errno == EINTR;
    }
    struct stat st;
    ok = ok && ::fstat(fd, &st) == 0 &&
         (st.st_size == off_t(content.size()) || ::ftruncate(fd, off_t(content.size())) == 0);
    ok = ok && (durability != Durability::Disk || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp_.c_str());
        return false;
    }
    // The version being replaced stays alive under kept_ (a stale one from
    // a killed run goes first), so the rename below frees no blocks.
    ::unlink(kept_.c_str());
    const bool kept = ::link(target_.c_str(), kept_.c_str()) == 0;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        if (kept) ::unlink(kept_.c_str());
        return false;
    }
    if (kept) spare_ = ::rename(kept_.c_str(), temp_.c_str()) == 0;
    if (durability == Durability::Disk) flush_directory_of(target_);
    return true;
}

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

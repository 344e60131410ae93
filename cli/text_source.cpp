#include "cli/text_source.h"

#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <iostream>

#include "cli/document_lines.h"
#include "cli/workspace.h"
#include "documents/document_file.h"
#include "language/syntax_checker.h"
#include "platform/cp437.h"
#include "platform/host_files.h"
#include "platform/signals.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr int ExitClean = 0;
constexpr int ExitFaulty = 1;
constexpr int ExitUnreadable = 2;

const char* kind_word(documents::DocumentKind kind) {
    switch (kind) {
        case documents::DocumentKind::Object: return "an object";
        case documents::DocumentKind::Animation: return "an animation";
        case documents::DocumentKind::Frame: break;
    }
    return "a frame editor document";
}

// The text beside `text` whose name is stem.txt in any case; empty when none.
std::string text_beside(const fs::path& text, std::string_view stem) {
    const std::string directory = text.parent_path().empty() ? "." : text.parent_path().string();
    for (const std::string& file : platform::list_files(directory, "*.TXT")) {
        const std::string file_stem = file.substr(0, file.size() - 4);
        if (::strcasecmp(file_stem.c_str(), std::string(stem).c_str()) == 0) return directory + "/" + file;
    }
    return "";
}

// The directories of the text documents are named
// volibex-text-PID-XXXXXX in the temporary directory, and their process
// holds a lock on each while it lives: one whose process is gone is left
// over from a run that could not remove it (a SIGKILL), and is removed.
constexpr std::string_view TextDirectoryPrefix = "volibex-text-";

std::string temporary_directory() {
    std::error_code ec;
    const std::string base = fs::temp_directory_path(ec).string();
    return ec ? "/tmp" : base;
}

// The pid in a name of the pattern, 0 when the name is not of it.
pid_t text_directory_pid(std::string_view name) {
    if (name.substr(0, TextDirectoryPrefix.size()) != TextDirectoryPrefix) return 0;
    name.remove_prefix(TextDirectoryPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;
    pid_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 99999999) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Only what is surely a leftover of this user's: a directory (not a link)
// of the pattern, owned by this user, whose process no longer exists and
// whose lock nobody holds (a pid may mean another process in another pid
// namespace that shares the temporary directory).
void remove_left_over_directories(const std::string& base) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = text_directory_pid(name);
        struct stat st {};
        if (pid <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(entry.path(), ec);
        ::close(fd);
    }
}

}  // namespace

bool is_text_source(const std::string& typed) {
    return typed.size() > 4 && ::strcasecmp(typed.c_str() + typed.size() - 4, ".txt") == 0;
}

TextSource::~TextSource() {
    if (config_) config_->text_documents = {};
    // Removed while a second Ctrl-C would still remove it too: one that
    // came between letting the paths go and removing them would end the
    // process with the directory left.
    std::error_code ec;
    if (!directory_.empty()) fs::remove_all(directory_, ec);
    removed_at_forced_end_.reset();
    if (directory_lock_ >= 0) ::close(directory_lock_);
}

TextRead TextSource::open(std::string_view command, config::Configuration& config, const std::string& typed,
                          std::optional<documents::DocumentKind> kind) {
    const std::string prefix = "volibex " + std::string(command) + ": ";
    const TextRead read = read_text_document(command, config, typed, document_);
    if (read != TextRead::Read) return read;
    if (kind && document_.kind != *kind) {
        std::cerr << prefix << typed << " holds " << kind_word(document_.kind) << ", not " << kind_word(*kind) << "\n";
        return TextRead::Unreadable;
    }
    // The objects an animation names, from their texts beside it.
    std::vector<ObjectText> objects;
    if (document_.kind == documents::DocumentKind::Animation) {
        const fs::path text_path = config::path_in(config, config::Directory::Start, typed);
        for (const documents::NamedSection& object : document_.animation.objects) {
            if (documents::is_separator(object)) break;
            const std::string_view entry = documents::field_text(object.name);
            const std::string beside = text_beside(text_path, entry);
            if (beside.empty()) continue;
            bool named_before = false;
            for (const ObjectText& text : objects) named_before = named_before || text.entry == entry;
            if (named_before) continue;
            // Named from the start directory, as the animation's text is.
            ObjectText text{std::string(entry), (fs::path(typed).parent_path() / fs::path(beside).filename()).string(), {}};
            const TextRead object_read = read_text_document(command, config, beside, text.document);
            if (object_read != TextRead::Read) return object_read;
            if (text.document.kind == documents::DocumentKind::Object) objects.push_back(std::move(text));
        }
    }

    const std::string base = temporary_directory();
    remove_left_over_directories(base);
    std::string pattern = base + "/" + std::string(TextDirectoryPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    // A second Ctrl-C waits until the directory is made, known to its
    // handler and filled: before that the handler could not remove it, nor
    // it with a writer's temporary file in it.
    const platform::HeldOutsideSignals held;
    if (::mkdtemp(pattern.data())) {
        directory_ = pattern;
        directory_lock_ = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (directory_lock_ < 0 || ::flock(directory_lock_, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << prefix << "cannot make a temporary directory in " << base << "\n";
        return TextRead::Unreadable;
    }
    // Every document is written before the configuration names any, and a
    // second Ctrl-C removes them with their directory from here on.
    std::vector<const documents::TextDocument*> documents;
    for (const ObjectText& object : objects) documents.push_back(&object.document);
    documents.push_back(&document_);
    std::vector<std::string> files, paths;
    for (const documents::TextDocument* doc : documents) {
        files.push_back(doc->name + documents::document_extension(doc->kind));
        paths.push_back(directory_ + "/" + files.back());
    }
    paths.push_back(directory_);
    removed_at_forced_end_ = std::make_unique<platform::RemovedAtForcedEnd>(paths);
    for (size_t i = 0; i < documents.size(); ++i)
        if (!write_text_document(paths[i], *documents[i])) {
            std::cerr << prefix << "cannot write " << files[i] << " into " << directory_ << "\n";
            return TextRead::Unreadable;
        }
    objects_ = std::move(objects);
    config_ = &config;
    config.text_documents = {directory_, std::move(files)};
    return TextRead::Read;
}

const TextSource::ObjectText* TextSource::object_text(std::string_view name) const {
    for (const ObjectText& object : objects_)
        if (object.entry == name) return &object;
    return nullptr;
}

int open_document(std::string_view command, config::Configuration& config, const std::string& typed,
                  const char* extension, documents::DocumentKind kind, TextSource& source, std::string& name) {
    if (!is_text_source(typed)) {
        name = document_name(command, typed, extension);
        return name.empty() ? ExitUnreadable : ExitClean;
    }
    const TextRead read = source.open(command, config, typed, kind);
    if (read != TextRead::Read) return read == TextRead::Faulty ? ExitFaulty : ExitUnreadable;
    name = source.document().name;
    return ExitClean;
}

TextRead read_text_document(std::string_view command, const config::Configuration& config, const std::string& file,
                            documents::TextDocument& document) {
    std::string text;
    if (!documents::read_text_file(config::path_in(config, config::Directory::Start, file), text)) {
        std::cerr << "volibex " << command << ": " << file << ": cannot read the file\n";
        return TextRead::Unreadable;
    }
    const documents::TextError error = documents::parse_document_text(text, *config.color_chart, document);
    if (!error.ok()) std::cerr << "volibex " << command << ": " << file << ":" << error.place() << ": error: " << error.message
                               << "\n";
    return error.ok() ? TextRead::Read : TextRead::Faulty;
}

language::DocumentCheck check_text_document(const config::Configuration& config, const documents::TextDocument& doc) {
    switch (doc.kind) {
        case documents::DocumentKind::Object: return language::check_object_document(doc.object);
        case documents::DocumentKind::Animation: return language::check_animation_document(doc.animation, config);
        case documents::DocumentKind::Frame: break;
    }
    return language::check_frame_document(doc.frames);
}

int report_text_check(const config::Configuration& config, const std::string& source,
                      const documents::TextDocument& doc) {
    return print_check(std::cout, "", DocumentLines(source, doc), check_text_document(config, doc));
}

bool write_text_document(const std::string& path, const documents::TextDocument& doc) {
    switch (doc.kind) {
        case documents::DocumentKind::Object: return documents::write_object_file(path, doc.object);
        case documents::DocumentKind::Animation: return documents::write_animation_file(path, doc.animation);
        case documents::DocumentKind::Frame: break;
    }
    return documents::write_frame_file(path, doc.frames);
}

}  // namespace cli

#include "cli/text_source.h"

#include <stdlib.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/workspace.h"
#include "documents/document_file.h"
#include "language/syntax_checker.h"
#include "platform/cp437.h"
#include "platform/host_files.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr int ExitClean = 0;
constexpr int ExitFaulty = 1;
constexpr int ExitUnreadable = 2;

bool read_text_file(const std::string& path, std::string& text) {
    platform::File file = platform::open_for_reading(path);
    if (!file) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    return !std::ferror(file.get());
}

// The text line of a finding of the check.
int text_line(const documents::TextLines& lines, const language::FaultyLine& line) {
    switch (line.place) {
        case language::DetailPlace::Part:
        case language::DetailPlace::Object: return lines.named[line.section][line.line];
        case language::DetailPlace::Action: return lines.action[line.line];
        case language::DetailPlace::Camera: return lines.camera[line.line];
        case language::DetailPlace::Light: return lines.light[line.line];
        case language::DetailPlace::Frame: break;
    }
    return lines.frame[line.line];
}

const documents::DetailSection& detail_section(const documents::TextDocument& doc, const language::FaultyLine& line) {
    const bool object = doc.kind == documents::DocumentKind::Object;
    switch (line.place) {
        case language::DetailPlace::Part: return doc.object.parts[line.section].lines;
        case language::DetailPlace::Object: return doc.animation.objects[line.section].lines;
        case language::DetailPlace::Action: return doc.object.action;
        case language::DetailPlace::Camera: return object ? doc.object.camera : doc.animation.camera;
        case language::DetailPlace::Light: return object ? doc.object.light : doc.animation.light;
        case language::DetailPlace::Frame: break;
    }
    return doc.frames.frame;
}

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

// A new directory for the copy whose path fits the work directory setting.
std::string make_copy_directory() {
    std::error_code ec;
    std::string base = fs::temp_directory_path(ec).string();
    if (ec || base.size() + 16 >= sizeof(config::Configuration{}.work_directory)) base = "/tmp";
    std::string pattern = base + "/volibex_XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

bool is_text_source(const std::string& typed) {
    return typed.size() > 4 && ::strcasecmp(typed.c_str() + typed.size() - 4, ".txt") == 0;
}

TextSource::~TextSource() {
    if (config_) documents::set_text(config_->work_directory, old_work_directory_);
    std::error_code ec;
    if (!directory_.empty()) fs::remove_all(directory_, ec);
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
    std::vector<documents::TextDocument> objects;
    if (document_.kind == documents::DocumentKind::Animation) {
        const fs::path text_path = config::path_in(config, config::Directory::Start, typed);
        for (const documents::NamedSection& object : document_.animation.objects) {
            if (documents::is_separator(object)) break;
            const std::string beside = text_beside(text_path, documents::field_text(object.name));
            if (beside.empty()) continue;
            documents::TextDocument doc;
            const TextRead object_read = read_text_document(command, config, beside, doc);
            if (object_read != TextRead::Read) return object_read;
            if (doc.kind == documents::DocumentKind::Object) objects.push_back(std::move(doc));
        }
    }

    directory_ = make_copy_directory();
    if (directory_.empty()) {
        std::cerr << prefix << "cannot make a temporary directory\n";
        return TextRead::Unreadable;
    }
    std::error_code ec;
    const std::string work = config::directory_path(config, config::Directory::Work);
    for (const auto& entry : fs::directory_iterator(work, ec))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), directory_ / entry.path().filename(), ec);
    const auto write = [&](const documents::TextDocument& doc) {
        const std::string name = doc.name + documents::document_extension(doc.kind);
        // A file of the copy in another spelling is the one replaced.
        if (write_text_document(platform::path_for_writing(directory_ + "/" + name), doc)) return true;
        std::cerr << prefix << "cannot write " << name << " into " << directory_ << "\n";
        return false;
    };
    for (const documents::TextDocument& object : objects)
        if (!write(object)) return TextRead::Unreadable;
    if (!write(document_)) return TextRead::Unreadable;
    config_ = &config;
    old_work_directory_ = std::string(documents::field_text(config.work_directory));
    documents::set_text(config.work_directory, directory_);
    return TextRead::Read;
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
    if (!read_text_file(config::path_in(config, config::Directory::Start, file), text)) {
        std::cerr << "volibex " << command << ": " << file << ": cannot read the file\n";
        return TextRead::Unreadable;
    }
    const documents::TextError error = documents::parse_document_text(text, *config.color_chart, document);
    if (!error.ok()) std::cerr << "volibex " << command << ": " << file << ":" << error.line << ": " << error.message << "\n";
    return error.ok() ? TextRead::Read : TextRead::Faulty;
}

int report_text_check(const config::Configuration& config, const std::string& source,
                      const documents::TextDocument& doc) {
    language::DocumentCheck check;
    switch (doc.kind) {
        case documents::DocumentKind::Object: check = language::check_object_document(doc.object); break;
        case documents::DocumentKind::Animation: check = language::check_animation_document(doc.animation, config); break;
        case documents::DocumentKind::Frame: check = language::check_frame_document(doc.frames); break;
    }
    for (const language::FaultyLine& line : check.faulty_lines)
        std::cout << source << ":" << text_line(doc.lines, line) << ": "
                  << platform::cp437_to_utf8(detail_section(doc, line).lines[line.line]) << "\n";
    std::cout << source << ": " << (check.code == 0 ? "No problems" : platform::cp437_to_utf8(check.message)) << "\n";
    return check.code == 0 ? ExitClean : ExitFaulty;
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

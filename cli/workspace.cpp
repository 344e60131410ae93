#include "cli/workspace.h"

#include <strings.h>

#include <cstdio>
#include <iostream>

#include "documents/document.h"
#include "documents/document_file.h"
#include "language/glyph_file.h"
#include "platform/backends/headless.h"
#include "platform/host_files.h"
#include "platform/pc.h"

namespace cli {

namespace {

void warn_if_missing(const config::Configuration& config, config::Directory which, const char* what,
                     const char* setting) {
    if (config::directory_exists(config, which)) return;
    std::fprintf(stderr, "volibex: warning: %s directory %s does not exist; using the start directory\n", what,
                 setting);
}

// A command never works on a new, empty document: the file must be there,
// and a refused one is said with the reader's message.
template <typename Document, typename Load>
bool load_existing(std::string_view command, const config::Configuration& config, const std::string& name,
                   documents::DocumentKind kind, Document& document, Load load) {
    const std::string file = name + documents::document_extension(kind);
    if (!platform::file_exists(config::path_in(config, config::Directory::Work, file))) {
        std::cerr << "volibex " << command << ": " << file << " not found in the work directory\n";
        return false;
    }
    const documents::ReadResult read = load(config, name, document);
    if (!read.ok()) {
        std::cerr << "volibex " << command << ": " << file << ": " << read.message << "\n";
        return false;
    }
    return true;
}

}  // namespace

std::string document_name(std::string_view command, const std::string& typed, const char* extension) {
    std::string name = typed;
    if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, extension) == 0) name.resize(name.size() - 4);
    if (documents::is_file_name(name)) return name;
    std::cerr << "volibex " << command << ": " << typed << ": a document name is 1 to 8 letters and digits\n";
    return {};
}

bool load_work_document(std::string_view command, const config::Configuration& config, const std::string& name,
                        documents::ObjectDocument& document) {
    return load_existing(command, config, name, documents::DocumentKind::Object, document,
                         documents::load_object_document);
}

bool load_work_document(std::string_view command, const config::Configuration& config, const std::string& name,
                        documents::AnimationDocument& document) {
    return load_existing(command, config, name, documents::DocumentKind::Animation, document,
                         documents::load_animation_document);
}

bool load_work_document(std::string_view command, const config::Configuration& config, const std::string& name,
                        documents::FrameDocument& document) {
    return load_existing(command, config, name, documents::DocumentKind::Frame, document,
                         documents::load_frame_document);
}

std::unique_ptr<Workspace> open_workspace(const std::string& start_directory, int* failure_code) {
    if (!platform::pc_installed()) platform::install_pc(std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{}));
    auto workspace = std::make_unique<Workspace>();
    std::unique_ptr<config::Configuration>& config = workspace->config;
    // The start-up message of the environment, then where it looked: a
    // command run outside a workspace is the usual cause.
    const auto missing = [&](const char* file, int code) {
        std::fprintf(stderr, "volibex: * Error - File %s not found\n", file);
        say_where_start_files_were_sought(start_directory, code, "the commands run");
        if (failure_code) *failure_code = code;
    };
    if (!config::load_configuration(config, start_directory)) {
        missing("VOLIBEX.CFG", 2);
        return nullptr;
    }
    if (!config::load_color_chart(*config)) {
        missing("VOLIBEX.RGB", 3);
        return nullptr;
    }
    if (!language::load_glyphs(workspace->glyphs, start_directory)) {
        missing("VOLIBEX.FNF", 4);
        return nullptr;
    }
    warn_if_missing(*config, config::Directory::Work, "work", config->work_directory);
    warn_if_missing(*config, config::Directory::Video, "video", config->video_directory);
    return workspace;
}

void say_where_start_files_were_sought(const std::string& start_directory, int code, const char* who) {
    std::fprintf(stderr, "volibex: searched in %s\n", start_directory.c_str());
    if (code == 2)
        std::fprintf(stderr,
                     "volibex: %s in a workspace (VOLIBEX.CFG, VOLIBEX.RGB, VOLIBEX.FNF, WORK, VIDEO); "
                     "`volibex init DIR` makes one\n",
                     who);
}

std::unique_ptr<Workspace> open_workspace(int& failure_code) {
    return open_workspace(platform::current_directory(), &failure_code);
}

std::string resolve_document(const config::Configuration& config, const std::string& name) {
    const bool has_directory = name.find('/') != std::string::npos;
    return config::path_in(config, has_directory ? config::Directory::Start : config::Directory::Work, name);
}

std::string resolve_video(const config::Configuration& config, const std::string& name) {
    if (name.find('/') != std::string::npos) return config::path_in(config, config::Directory::Start, name);
    const std::string with_extension = config::path_in(config, config::Directory::Video, name + ".VDO");
    const bool has_extension = name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".VDO") == 0;
    if (!has_extension && platform::file_exists(with_extension)) return with_extension;
    return config::path_in(config, config::Directory::Video, name);
}

std::string stem_of(const std::string& name) {
    size_t slash = name.rfind('/');
    std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
    size_t dot = stem.rfind('.');
    return dot == std::string::npos ? stem : stem.substr(0, dot);
}

namespace {

// The data installed beside the program; empty when the program runs from
// the build tree (or a copy of it), which has none there.
std::string installed_data() {
    const std::string program = platform::executable_directory();
    if (program.empty()) return {};
    const std::string data = program + "/" VOLIBEX_INSTALLED_DATA;
    return platform::file_exists(data + "/VOLIBEX.CFG") ? data : std::string();
}

}  // namespace

std::string share_directory() {
    const std::string installed = installed_data();
    return installed.empty() ? VOLIBEX_SHARE_DIR : installed;
}

std::string examples_directory() {
    const std::string installed = installed_data();
    return installed.empty() ? VOLIBEX_EXAMPLES_DIR : installed + "/examples";
}

std::string web_player_directory() {
    const std::string installed = installed_data();
    return installed.empty() ? VOLIBEX_WEB_PLAYER_DIR : installed + "/web";
}

}  // namespace cli

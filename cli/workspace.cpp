#include "cli/workspace.h"

#include <cstdio>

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

}  // namespace

std::unique_ptr<Workspace> open_workspace(const std::string& start_directory) {
    if (!platform::pc_installed()) platform::install_pc(std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{}));
    auto workspace = std::make_unique<Workspace>();
    std::unique_ptr<config::Configuration>& config = workspace->config;
    if (!config::load_configuration(config, start_directory)) {
        std::fprintf(stderr, "* Error - File VOLIBEX.CFG not found\n");
        return nullptr;
    }
    if (!config::load_color_chart(*config)) {
        std::fprintf(stderr, "* Error - File VOLIBEX.RGB not found\n");
        return nullptr;
    }
    if (!language::load_glyphs(workspace->glyphs, start_directory)) {
        std::fprintf(stderr, "* Error - File VOLIBEX.FNF not found\n");
        return nullptr;
    }
    warn_if_missing(*config, config::Directory::Work, "work", config->work_directory);
    warn_if_missing(*config, config::Directory::Video, "video", config->video_directory);
    return workspace;
}

std::unique_ptr<Workspace> open_workspace() { return open_workspace(platform::current_directory()); }

std::string share_directory() { return VOLIBEX_SHARE_DIR; }

}  // namespace cli

#include "cli/workspace.h"

#include <cstdio>

#include "language/glyph_file.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"

namespace cli {

std::unique_ptr<Workspace> open_workspace() {
    if (!platform::pc_installed()) platform::install_pc(std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{}));
    auto workspace = std::make_unique<Workspace>();
    std::unique_ptr<config::Configuration>& config = workspace->config;
    if (!config::load_configuration(config)) {
        std::fprintf(stderr, "* Error - File VOLIBEX.CFG not found\n");
        return nullptr;
    }
    if (!config::load_color_chart(*config)) {
        std::fprintf(stderr, "* Error - File VOLIBEX.RGB not found\n");
        return nullptr;
    }
    if (!language::load_glyphs(workspace->glyphs)) {
        std::fprintf(stderr, "* Error - File VOLIBEX.FNF not found\n");
        return nullptr;
    }
    return workspace;
}

std::string share_directory() { return VOLIBEX_SHARE_DIR; }

}  // namespace cli

#pragma once
// What every command-line tool does first, as the program itself does at
// start-up: the current directory is the start directory, and the
// configuration, the colour chart and the glyph file are read from it.
#include <memory>
#include <string>

#include "config/configuration.h"
#include "language/glyph_file.h"

namespace cli {

// What a command works with: the Configuration and the glyph scripts of
// TEXT, which the command owns for its whole run.
struct Workspace {
    std::unique_ptr<config::Configuration> config;
    language::GlyphTable glyphs;
};

// Installs a headless PC (no key script) when none is installed, then loads
// the start-up files. On failure prints the start-up message to standard
// error and returns null.
std::unique_ptr<Workspace> open_workspace();

// The directory the shipped start-up files, glyph file and examples come from.
std::string share_directory();

}  // namespace cli

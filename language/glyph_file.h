#pragma once
// The glyph file "VOLIBEX.FNF": one detail line per character "!".."_",
// tokenised at start-up into the Configuration's GlyphTable.
#include "shell/configuration.h"

namespace language {

// Reads "VOLIBEX.FNF" from the current directory into config.glyphs;
// false when the file cannot be opened.
bool load_glyphs(shell::Configuration& config);

}  // namespace language

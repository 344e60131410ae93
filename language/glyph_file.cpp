#include "language/glyph_file.h"

#include "shell/host_files.h"

namespace language {

// Until the lexer exists only the file's presence is checked.
bool load_glyphs(shell::Configuration&) { return shell::file_exists("VOLIBEX.FNF"); }

}  // namespace language

#pragma once
// The three editors of the main menu: the Object Editor, the Animation
// Editor and the Video Frame Editor. Each opens one document, shows its
// name, description and sections on a page, opens the sections in the
// section list or the detail editor, and offers the function keys of its
// legend: save, check, execute (object preview, animation compile, frame
// details run) and, for objects and animations, the colour chart keys.
#include "config/configuration.h"
#include "language/glyph_file.h"
#include "textui/help_viewer.h"

namespace editors {

// Each returns when the user has left the screen (at once when the file
// selection was left with Esc). The runs the screens start draw TEXT with
// the glyphs.
void object_editor(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help);
void animation_editor(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help);
void frame_editor(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help);

}  // namespace editors

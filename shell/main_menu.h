#pragma once
// The title area, the main menu with its six items and the exit procedure.
#include <cstdint>
#include <memory>

#include "config/configuration.h"
#include "language/glyph_file.h"

namespace shell {

// The title frames with the program's name; the clock of the key reader
// runs inside the right-hand frame.
void draw_title();
// The six items at rows 13, 17, .. 33 of the main page; selected is the
// highlighted item 1..6, 7 (the legend line has the focus) highlights none.
void draw_menu(int selected);

// Runs the menu until the user leaves through the exit procedure; the record
// is released on the way out. The tools' runs draw TEXT with glyphs.
void run_main_menu(std::unique_ptr<config::Configuration>& config, const language::GlyphTable& glyphs);

// exit_program's result once the program has been left.
inline constexpr int ProgramLeft = -1;
// The exit procedure: asks "Exit VOLIBEX 3D ? (Y/N)" unless prompt_on_exit
// is "N"; "y", "Y" and Enter leave: the screen is cleared, the record
// released and the standard 80 x 25 text
// mode set last, and the result is ProgramLeft. Otherwise returns the key
// that declined.
int exit_program(std::unique_ptr<config::Configuration>& config);

}  // namespace shell

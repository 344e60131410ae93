#pragma once
// The configuration screen of the main menu: the fixed facts of the system,
// every setting edited in place, the editor of the 16 environment colours
// (with immediate effect on the screen), the colour chart editor on the
// system colour chart, and saving or reloading the configuration file.
#include <cstdint>

#include "config/configuration.h"
#include "textui/help_viewer.h"

namespace shell {

// Runs the screen on a level 1 page until the user leaves; the page is gone
// again on return. Changed settings are in effect in memory at once; they
// reach VOLIBEX.CFG only through F2 or the save offered when leaving.
void configuration_screen(config::Configuration& config, textui::HelpMark& help);

// The environment colour editor on a level 2 page: "+" and "-" change the
// selected component of the selected colour and load the colour into its
// DAC register at once. Every "+" or "-" sets saved to 0, also at a limit.
void edit_environment_colors(config::Configuration& config, textui::HelpMark& help, int16_t& saved);

}  // namespace shell

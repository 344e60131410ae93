#pragma once
// Saving the configuration and the system colour chart from the screens:
// the question (when prompt_on_save is "Y") and then the file in the start
// directory.
#include <cstdint>

#include "config/configuration.h"

namespace shell {

// Asks "Save configuration ? (Y/N)" when prompt_on_save is "Y" (otherwise
// the answer is Enter); every answer but "N", "n" and Esc writes
// "VOLIBEX.CFG" and sets saved to 1. Returns the answer. A file that cannot
// be written is reported in an error box and leaves saved as it was.
uint8_t save_configuration(config::Configuration& config, int16_t& saved);

// The same for "VOLIBEX.RGB" with "Save color chart ? (Y/N)" in the box
// of the given offset; offset -1 writes without a question. True when the
// file was written.
bool save_color_chart(config::Configuration& config, int offset);

}  // namespace shell

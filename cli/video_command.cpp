#include "cli/commands.h"

namespace cli {

// Filled in by the issue that builds this tool.
void add_video_commands(CLI::App&, int&) {}

}  // namespace cli

#include "cli/commands.h"

namespace cli {

// Filled in by the issue that builds this tool.
void add_run_command(CLI::App&, int&) {}

}  // namespace cli

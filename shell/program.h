#pragma once
// The environment: start-up checks and files, the title, the main menu and
// the exit procedure, on the installed PC.
#include <string>

namespace shell {

// Runs the program from the start directory (the host directory the
// start-up files are read from and the work and video settings are resolved
// against) until the user leaves; returns the process exit code (0 after the
// exit question, 1 to 4 for the start-up failures).
int run_program(const std::string& start_directory);

}  // namespace shell

#pragma once
// The environment: start-up checks and files, the title, the main menu and
// the exit procedure, on the installed PC.

namespace shell {

// Runs the program until the user leaves; returns the process exit code
// (0 after the exit question, 1 to 4 for the start-up failures).
int run_program();

}  // namespace shell

#pragma once
// Asking for the file a tool works on: a box over the dimmed page with the
// directory and a field for a name of up to 8 letters and digits; an empty
// name and Enter open the list of the files of the extension, where the user
// jumps by initial letter, deletes files and chooses one.
#include <string>
#include <string_view>

namespace editors {

// The file selection in the host directory (which the box shows, its last 31
// characters). Returns the chosen name without extension, upper case as
// typed or as listed; empty when the user left with Esc.
std::string select_file(std::string_view title, std::string_view extension, const std::string& directory);

// The file list of every file "*.EXT" of the directory (names matched
// without regard to case, at most 500, sorted by the byte value of their
// upper-case spelling; a name longer than 8 characters, which no field could
// take, is left out). Del deletes a file (for an extension starting with "V"
// the ".VAR" companion of the same name with it, matched without case).
// Returns the chosen name without extension, or empty.
std::string list_files(std::string_view extension, const std::string& directory);

}  // namespace editors

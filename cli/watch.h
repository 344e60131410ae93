#pragma once
// volibex watch's refresh, apart from the command (cli/commands.h), for the
// benchmark of the path from a save to the picture.
#include <string>

namespace cli {

// One refresh as a save makes it: the text file (a path from
// start_directory, which holds the workspace) read and imported, checked,
// its picture made (frame `frame` of an animation, the frames before it
// run) and shown on the installed PC as on the display, on a machine of its
// own beside it; nothing printed. True when a picture came without a fault.
bool refresh_watch_once(const std::string& start_directory, const std::string& file, int frame);

}  // namespace cli

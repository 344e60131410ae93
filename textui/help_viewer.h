#pragma once
// The help viewer: a page over the screen that offers it (F1) showing the
// help text of "volibex.lex" and "volibex.hlp" in the start directory, 37
// lines at a time; the user pages, jumps to the index, to a section by its
// letter and to a subsection by its digit.
#include <string>

#include "config/configuration.h"
#include "textui/help_format.h"

namespace textui {

// The mark help opens on: the section or subsection last chosen, or the
// index. Its owner keeps it for the whole run of the program, so that help
// reopens where the user left it, whichever screen opens it.
struct HelpMark {
    std::string bytes = help::index_mark();
};

// Draws a page of page_level titled "Help information", runs the viewer
// until Enter or Esc and removes the page; the caller draws its legends
// again. page_level is one more than the level of the calling screen.
// Files that cannot be read show "Help not available" instead.
void show_help(const config::Configuration& config, HelpMark& mark, int page_level);

}  // namespace textui

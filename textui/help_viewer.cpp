#include "textui/help_viewer.h"

#include "textui/screen.h"

namespace textui {

// Until the help files are built, F1 answers with a notice in the box of
// the page it was pressed on.
void show_help(const config::Configuration&, int page_level) {
    show_message("Help is not available yet", attr::Message, page_level < 0 ? 0 : page_level > 4 ? 4 : page_level);
}

}  // namespace textui

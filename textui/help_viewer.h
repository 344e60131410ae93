#pragma once
// The help viewer on a page of the given level, over the screen that offers
// it (F1).
#include "config/configuration.h"

namespace textui {

void show_help(const config::Configuration& config, int page_level);

}  // namespace textui

#pragma once
// The list window of the object parts of an object and the objects of an
// animation: names with their line counts, where the user adds, reorders,
// copies, deletes and opens items (in the detail editor).
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "documents/document.h"
#include "textui/help_viewer.h"

namespace textui {

enum class ListKind : uint8_t {
    ObjectParts = 1,  // names of up to 31 characters (upper case and symbols)
    Objects = 2,      // object file names of up to 8 letters and digits
};

// Runs the list on a level 2 page of its own with the title ("Object part
// index" or "Object index") until Esc; items are edited in place (at most
// documents::MaxSections). Every change clears saved. Returns the new count,
// which is items.size().
int edit_section_list(const config::Configuration& config, HelpMark& help, std::string_view title,
                      std::vector<documents::NamedSection>& items, ListKind kind, int16_t& saved);

}  // namespace textui

#pragma once
// The search of the guide's whole text, for a topic that is no section,
// subsection, statement or heading's word.
#include <cstddef>
#include <string>
#include <vector>

#include "textui/help_format.h"

namespace textui::help {

// One place of the guide that holds every word searched for: the heading of
// a subsection, or of a section for the text before its first subsection
// (all of it when it has none); the hits in its title and in its lines.
struct HelpMatch {
    size_t heading = 0;  // index into the outline
    int title_hits = 0, body_hits = 0;
};

// The places that hold every one of words (code page 437; each matched
// without regard to case where a word of the text begins with it, so IMPORT
// finds "imported" and GIF finds "roll.gif"), best first: more hits in the
// title before fewer, then more hits in the lines, then in the guide's
// order. Nothing for no words.
std::vector<HelpMatch> search_help(const std::vector<std::string>& lines, const std::vector<HelpHeading>& outline,
                                   const std::vector<std::string>& words);

}  // namespace textui::help

#pragma once
// The detail editor: the full-screen line editor of every detail section.
// It shows 36 lines at a time in a 72-column window that scrolls sideways,
// edits the current line with the field editor, splits and joins lines,
// moves, copies and deletes lines and marked blocks, searches and replaces,
// checks lines with the checker of the section's kind, and stores lines to
// or recalls them from "VOLIBEX.TXT" in the start directory (written
// whole or not at all; recalled lines lose their line end where they have
// one and are cut at 255 characters).
#include <cstdint>

#include "config/configuration.h"
#include "documents/document.h"
#include "textui/help_viewer.h"

namespace textui {

// The kinds of sections, which choose the checker and the header row.
enum class SectionKind : uint8_t {
    ObjectPart = 1,       // lines of an object part; header "Part: " and the part name
    AnimationObject = 2,  // action lines of an object of an animation; header "Object: " and its file name
    Action = 3,           // action details of an object document
    Camera = 4,
    Light = 5,
    Frame = 6,            // frame details of a video frame editor document
};

// Edits the section in place on the page the caller has drawn and titled
// (level 3 for the first two kinds, level 2 for the others; page_level is
// also the offset of every box and question). owner is the NamedSection
// whose name the header row shows and edits (the first two kinds; null for
// the others). Every change clears saved. Returns the new line count, which
// is section.count(): empty lines at the end are removed when the user
// leaves with Esc. F1 opens help one level up, where help last was.
int edit_details(const config::Configuration& config, HelpMark& help, documents::NamedSection* owner,
                 documents::DetailSection& section, SectionKind kind, int page_level, int16_t& saved);

}  // namespace textui

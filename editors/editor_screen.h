#pragma once
// The one pattern of the three editor screens: a level 1 page of items (name
// and description fields, section boxes and the function-key legend) that
// the user walks with the arrows, with the screen's function keys acting on
// the open document, and leaving through the exit and save questions. Each
// screen describes its items and keys; the loop here is shared.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "documents/document.h"
#include "language/syntax_checker.h"
#include "textui/detail_editor.h"
#include "textui/field_editor.h"
#include "textui/help_viewer.h"

namespace editors {

enum class ItemKind { Field, Section, Legend };

// One item of a screen. A field edits the document's text in place; a
// section shows a box of three rows at column 8 and opens on Enter.
struct ScreenItem {
    ItemKind kind = ItemKind::Legend;
    // Field: its label (written at label_column of the field's row; may be
    // empty) and the text it edits.
    std::string_view label;
    int label_column = 0;
    char* text = nullptr;
    int column = 0, row = 0, length = 0;
    textui::FieldKind field_kind = textui::FieldKind::Text;
    // Section: the box's top row and title; count gives the number shown in
    // the box (null for a box without one); open runs on Enter.
    int box_row = 0;
    std::string_view title;
    std::function<int()> count;
    std::function<void()> open;
};

ScreenItem field_item(std::string_view label, int label_column, char* text, int column, int row, int length,
                      textui::FieldKind kind);
ScreenItem section_item(int box_row, std::string_view title, std::function<int()> count, std::function<void()> open);
ScreenItem legend_item();

struct EditorScreen {
    std::string_view title;          // at column 11, row 6
    std::string_view navigation;     // the legends
    std::string_view functions;
    std::vector<ScreenItem> items;   // the legend item last
    int focus = 0;                   // the item the screen starts on
    int16_t* saved = nullptr;        // the document's saved flag
    std::string_view exit_question;  // "Exit ... editor ? (Y/N)"
    // The document's save operation; returns the key that answered.
    std::function<uint8_t()> save;
    // The screen's own function keys (every key the items hand back).
    std::function<void(uint8_t key)> act;
};

// Draws the screen over the level 1 page that opening the document left and
// runs it until the user leaves. The caller closes the document and removes
// the page afterwards.
void run_editor_screen(const config::Configuration& config, textui::HelpMark& help, EditorScreen& screen);

// Draws a level 2 page titled at column 12, row 7 and runs the detail editor
// on the section there; the legends of the screen are drawn again afterwards
// by the screen loop.
void open_detail_section(const config::Configuration& config, textui::HelpMark& help, std::string_view title,
                         documents::DetailSection& section, textui::SectionKind kind, int16_t& saved);

// The check before a preview, a compile or F5: "Please wait" while it runs,
// then its message in an error box. True when the document is free of errors.
bool document_passes(const std::function<language::DocumentCheck()>& check);

// The colour chart keys of the object and animation editors: F10 edits the
// document's chart in the graphics mode, F11 copies it over the system chart
// (in memory only), F12 copies the system chart into the document. False for
// any other key.
bool act_on_chart_key(config::Configuration& config, uint8_t key, config::ColorChart& chart, int16_t& saved);

}  // namespace editors

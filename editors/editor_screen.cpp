/*
 * Runs one loop for an editor screen described by a list of items. Each pass redraws boxes and
 * field values, lets the item with the focus read a key, moves the focus by that key, and then
 * answers F1 and Esc itself or hands the key to the screen's act function. Editing and leaving
 * meet in the document's saved flag, reached through a pointer: 0 means there are changes to offer
 * for saving. The other public functions help the screens with detail pages, the error check and
 * the colour chart keys.
 */
#include "editors/editor_screen.h"

#include <cstring>
#include <string>

#include "platform/graphics.h"
#include "platform/keys.h"
#include "textui/color_chart_editor.h"
#include "textui/help_viewer.h"
#include "textui/keyboard.h"
#include "textui/legend.h"
#include "textui/screen.h"

namespace editors {

namespace {

namespace key = platform::key;
using textui::attr::Page;
using textui::attr::PageHighlight;

// The screens are pages of level 1: their boxes sit one step in, and the
// pages they open (sections, help) are of level 2.
constexpr int BoxOffset = 1;
constexpr int SectionPageLevel = 2;

constexpr int BoxColumn = 8;
constexpr uint8_t Horizontal = 196, Vertical = 179, TopLeft = 218, TopRight = 191, BottomLeft = 192,
                  BottomRight = 217, TeeRight = 195;

void put_run(uint8_t code, size_t count) {
    for (size_t i = 0; i < count; ++i) textui::put_char(code);
}

// ┌──────┐
// │Title ├─ 12
// └──────┘      a box without count closes its middle row with │.
void draw_section_box(const ScreenItem& item) {
    // The title takes one cell a byte, so "Action" (6) stands in columns 9 to 14, between corners
    // at columns 8 and 15.
    const size_t width = item.title.size();
    textui::set_cursor(BoxColumn, item.box_row, Page);
    textui::put_char(TopLeft);
    put_run(Horizontal, width);
    textui::put_char(TopRight);
    textui::set_cursor(BoxColumn, item.box_row + 1, Page);
    textui::put_char(Vertical);
    textui::put_text(item.title);
    if (item.count) {
        textui::put_char(TeeRight);
        textui::put_char(Horizontal);
        textui::put_char(' ');
        textui::put_number(int16_t(item.count()));
        // Two blanks wipe the digits of a larger count drawn before.
        textui::put_text("  ");
    } else {
        textui::put_char(Vertical);
    }
    textui::set_cursor(BoxColumn, item.box_row + 2, Page);
    textui::put_char(BottomLeft);
    put_run(Horizontal, width);
    textui::put_char(BottomRight);
}

void draw_field_value(const ScreenItem& item) {
    textui::set_cursor(item.column, item.row, Page);
    // A value that fills the field has no NUL within its length, so the search for one stops
    // there.
    textui::put_field(std::string_view(item.text, strnlen(item.text, size_t(item.length))), item.length);
}

void draw_items(const EditorScreen& screen) {
    for (const ScreenItem& item : screen.items) {
        if (item.kind == ItemKind::Section) draw_section_box(item);
        // Every pass, so that a name a save changed (NONAME) shows at once.
        if (item.kind == ItemKind::Field) draw_field_value(item);
    }
}

void draw_labels(const EditorScreen& screen) {
    textui::set_cursor(11, 6, PageHighlight);
    textui::put_text(screen.title);
    for (const ScreenItem& item : screen.items) {
        if (item.kind != ItemKind::Field || item.label.empty()) continue;
        textui::set_cursor(item.label_column, item.row, Page);
        textui::put_text(item.label);
    }
}

// The key the item with the focus hands back; 0 when it handled the key
// itself (Enter on a section opens it).
uint8_t item_key(EditorScreen& screen) {
    // The focus indexes the list unchecked, so the list must not be empty and the starting focus
    // must lie within it.
    ScreenItem& item = screen.items[size_t(screen.focus)];
    switch (item.kind) {
        case ItemKind::Field:
            return textui::edit_field(item.text, item.column, item.row, item.length, item.field_kind, *screen.saved);
        case ItemKind::Section: {
            // Writes the title over itself in the highlight colour. Nothing takes the highlight
            // off here; the next draw_items draws the box plain again.
            textui::set_cursor(BoxColumn + 1, item.box_row + 1, PageHighlight);
            textui::put_text(item.title);
            const uint8_t k = textui::read_key();
            if (k != key::Enter) return k;
            item.open();
            textui::draw_legend(screen.navigation, screen.functions, 0);
            // Zero keeps the Enter that opened the section from also moving the focus down or
            // reaching act.
            return 0;
        }
        case ItemKind::Legend: break;
    }
    return textui::choose_from_legend(screen.navigation, screen.functions);
}

// The focus stops at both ends instead of wrapping: with 5 items, Down goes from 3 to 4 and then
// stays at 4.
void move_focus(EditorScreen& screen, uint8_t k) {
    const int last = int(screen.items.size()) - 1;
    if ((k == key::Down || k == key::Enter) && screen.focus < last) ++screen.focus;
    if (k == key::Up && screen.focus > 0) --screen.focus;
    if (k == key::Home || k == key::PgUp) screen.focus = 0;
    if (k == key::End || k == key::PgDn) screen.focus = last;
}

bool is_yes(uint8_t answer) { return answer == 'y' || answer == 'Y'; }

// True when the screen may close. A changed document is offered for saving;
// "N" leaves it unsaved, Esc stays, and so does a save that could not write
// the file (it has said so), so that leaving never drops changed work
// without the user's word.
bool confirm_leaving(const config::Configuration& config, EditorScreen& screen) {
    if (config.values.prompt_on_exit) {
        const uint8_t answer = textui::show_message(screen.exit_question, textui::attr::Error, BoxOffset);
        if (!is_yes(answer) && answer != key::Enter) return false;
    }
    if (*screen.saved != 0) return true;
    const uint8_t answer = screen.save();
    if (answer == 'N' || answer == 'n') return true;
    // Esc at the save question writes nothing, so the flag is still 0 here and the screen stays
    // open, just as after a failed write.
    return *screen.saved != 0;
}

}  // namespace

// The item keeps the text pointer and a view of the label, not copies, so both must outlive the
// screen.
ScreenItem field_item(std::string_view label, int label_column, char* text, int column, int row, int length,
                      textui::FieldKind kind) {
    ScreenItem item;
    item.kind = ItemKind::Field;
    item.label = label;
    item.label_column = label_column;
    item.text = text;
    item.column = column;
    item.row = row;
    item.length = length;
    item.field_kind = kind;
    return item;
}

ScreenItem section_item(int box_row, std::string_view title, std::function<int()> count, std::function<void()> open) {
    ScreenItem item;
    item.kind = ItemKind::Section;
    item.box_row = box_row;
    item.title = title;
    item.count = std::move(count);
    item.open = std::move(open);
    return item;
}

ScreenItem legend_item() { return ScreenItem{}; }

// The saved pointer and the save and act functions must be set before the call, as they are used
// without a test.
void run_editor_screen(const config::Configuration& config, textui::HelpMark& help, EditorScreen& screen) {
    textui::draw_legend(screen.navigation, screen.functions, 0);
    draw_labels(screen);
    for (;;) {
        draw_items(screen);
        const uint8_t k = item_key(screen);
        move_focus(screen, k);
        if (k == key::F1) {
            textui::show_help(config, help, SectionPageLevel);
            textui::draw_legend(screen.navigation, screen.functions, 0);
        } else if (k == key::Esc) {
            if (confirm_leaving(config, screen)) return;
        } else if (k != 0) {
            // Keys that moved the focus arrive here too, so act must ignore the arrows and
            // whatever else it has no use for.
            screen.act(k);
        }
    }
}

void open_detail_section(const config::Configuration& config, textui::HelpMark& help, std::string_view title,
                         documents::DetailSection& section, textui::SectionKind kind, int16_t& saved) {
    textui::draw_page(SectionPageLevel);
    textui::set_cursor(12, 7, PageHighlight);
    textui::put_text(title);
    textui::edit_details(config, help, nullptr, section, kind, SectionPageLevel, saved);
    textui::restore_region();
}

bool document_passes(const std::function<language::DocumentCheck()>& check) {
    textui::show_notice("Please wait", textui::attr::Message, BoxOffset);
    const language::DocumentCheck result = check();
    // The notice is taken off before an error box comes up, so the box does not lie on top of it.
    textui::restore_region();
    if (result.code != 0) textui::show_message(result.message, textui::attr::Error, BoxOffset);
    return result.code == 0;
}

namespace {

void edit_document_chart(const config::Configuration& config, config::ColorChart& chart, int16_t& saved) {
    // The text screen is saved before the switch to graphics and put back only once the text mode
    // is set again, so these calls must keep their order.
    textui::save_region(1, 1, 80, 50);
    platform::enter_graphics_mode(chart);
    textui::edit_color_chart(chart, saved);
    textui::set_text_mode(config);
    textui::restore_region();
}

// Leaves the saved flag alone, since the document itself does not change. Unlike at leaving, Enter
// is no yes here: only "y" or "Y" copies the chart.
void save_chart_to_system(config::Configuration& config, const config::ColorChart& chart) {
    if (!is_yes(textui::show_message("Save color chart to system ? (Y/N)", textui::attr::Error, BoxOffset))) return;
    *config.color_chart = chart;
    textui::show_message("Saved", textui::attr::Message, BoxOffset);
}

void load_system_chart(const config::Configuration& config, config::ColorChart& chart, int16_t& saved) {
    if (!is_yes(textui::show_message("Load system color chart ? (Y/N)", textui::attr::Error, BoxOffset))) return;
    saved = 0;
    chart = *config.color_chart;
    textui::show_message("Loaded", textui::attr::Message, BoxOffset);
}

}  // namespace

// True means that the key was one of the three, not that a chart was copied: it also comes back
// after a question answered with no.
bool act_on_chart_key(config::Configuration& config, uint8_t k, config::ColorChart& chart, int16_t& saved) {
    switch (k) {
        case key::F10: edit_document_chart(config, chart, saved); return true;
        case key::F11: save_chart_to_system(config, chart); return true;
        case key::F12: load_system_chart(config, chart, saved); return true;
        default: return false;
    }
}

}  // namespace editors

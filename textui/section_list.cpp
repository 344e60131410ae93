/*
 * Runs a list page on which named sections are added, renamed by no key, reordered, copied,
 * deleted and opened in the detail editor. The cursor is either on an item or on the empty row
 * after the last one, where a new name is typed. Both cases end in one key press that a common
 * switch handles. The caller's vector is changed in place, and each change to the list sets the
 * caller's saved flag to 0.
 */
#include "textui/section_list.h"

#include <string>
#include <utility>

#include "platform/keys.h"
#include "platform/pc.h"
#include "textui/detail_editor.h"
#include "textui/field_editor.h"
#include "textui/keyboard.h"
#include "textui/legend.h"
#include "textui/screen.h"

namespace textui {

namespace {

namespace key = platform::key;

// These serve as page levels and, for the list, as the offset of its message boxes.
constexpr int ListLevel = 2, DetailLevel = 3;
constexpr int MarkColumn = 7, ArrowColumn = 10, NameColumn = 12, FirstRow = 10;
constexpr int TitleColumn = 12, TitleRow = 7;
constexpr int DetailTitleColumn = 13, DetailTitleRow = 8;
constexpr int LastSlot = documents::MaxSections - 1;
constexpr char Legend[] = "02345X";

constexpr uint8_t LineArrow = 196, Pointer = 16;

int name_cells(ListKind kind) { return kind == ListKind::ObjectParts ? 32 : 8; }
// Object parts leave one byte of the name buffer for the closing zero.
int name_chars(ListKind kind) { return kind == ListKind::ObjectParts ? documents::SectionNameBytes - 1 : 8; }

void draw_items(const std::vector<documents::NamedSection>& items, ListKind kind) {
    const int n = int(items.size());
    for (int i = 0; i < n; ++i) {
        set_cursor(MarkColumn, FirstRow + i, attr::Page);
        // Clears the count, arrow and pointer of the earlier cursor row: columns 7 to 11, so the
        // name starts at 12.
        put_field("", ArrowColumn - MarkColumn + 2);
        put_field(documents::field_text(items[size_t(i)].name), name_cells(kind));
    }
    // A row that a deletion left behind.
    set_cursor(MarkColumn, FirstRow + n, attr::Page);
    put_field("", 42);
}

// The line count and the mark before the item under the cursor.
void draw_mark(const documents::NamedSection& item, int row, bool ctrl) {
    set_cursor(MarkColumn, row, ctrl ? attr::PageHighlight : attr::Page);
    // Three cells for the count bring the arrow to column 10 and the pointer to 11, where the
    // entry row has them too.
    put_field(std::to_string(item.lines.count()), 3);
    put_char(LineArrow);
    put_char(Pointer);
}

// The item's lines in the detail editor on a page of its own, the item's
// name in the editor's header row.
void open_item(const config::Configuration& config, HelpMark& help, documents::NamedSection& item, ListKind kind,
               int16_t& saved) {
    draw_page(DetailLevel);
    set_cursor(DetailTitleColumn, DetailTitleRow, attr::PageHighlight);
    put_text(kind == ListKind::ObjectParts ? "Object part details" : "Action details");
    edit_details(config, help, &item, item.lines,
                 kind == ListKind::ObjectParts ? SectionKind::ObjectPart : SectionKind::AnimationObject,
                 DetailLevel, saved);
    restore_region();
    // The page's saved region ends at row 46, so restoring it does not bring back the legend in
    // rows 48 to 50.
    draw_legend(Legend, "", 0);
}

// Any key other than Y in either case means no, Esc included.
bool asked_yes(const std::string& question, uint8_t attribute) {
    const uint8_t answer = show_message(question, attribute, ListLevel);
    return answer == 'y' || answer == 'Y';
}

}  // namespace

int edit_section_list(const config::Configuration& config, HelpMark& help, std::string_view title,
                      std::vector<documents::NamedSection>& items, ListKind kind, int16_t& saved) {
    platform::Pc& pc = platform::pc();
    draw_page(ListLevel);
    draw_legend(Legend, "", 0);
    set_cursor(TitleColumn, TitleRow, attr::PageHighlight);
    put_text(title);

    // k stays between 0 and n and never passes LastSlot. k equal to n is the entry row, which
    // exists only while the list has room.
    int k = 0;
    bool ctrl = pc.ctrl_held();
    for (;;) {
        // Read again on each pass, because the last key may have changed the size.
        const int n = int(items.size());
        draw_items(items, kind);
        const int row = FirstRow + k;
        key::KeyPress press{};
        if (k >= n && n < documents::MaxSections) {
            set_cursor(ArrowColumn, row, attr::Page);
            put_char(LineArrow);
            put_char(Pointer);
            char name[documents::SectionNameBytes] = {};
            // Typing alone changes nothing: only an item added below does.
            int16_t unchanged = 1;
            const uint8_t ending = edit_field(name, NameColumn, row, name_chars(kind),
                                              kind == ListKind::ObjectParts ? FieldKind::UpperText : FieldKind::Name,
                                              unchanged);
            if (ending == key::Enter) {
                // Enter on an empty field adds a separator, an item named with three separator
                // characters that has no details to open.
                if (name[0] == 0) {
                    items.emplace_back(std::string(3, char(documents::SeparatorChar)));
                } else {
                    items.emplace_back(name);
                    // The new item is opened at once. The editor works on a reference into the
                    // vector, so the vector must not grow or shrink until it returns.
                    open_item(config, help, items.back(), kind, saved);
                }
                saved = 0;
                // k is left alone: it was the entry row and is now the index of the new item.
                continue;
            }
            // The field hands back cursor and function keys only (it takes
            // every letter itself); Esc is the one character among them.
            press = {ending, ending != key::Esc};
        } else {
            draw_mark(items[size_t(k)], row, ctrl);
            for (;;) {
                // A Ctrl change only recolours the mark and waits on; the loop is left when a key
                // is there to read.
                const int change = wait_key_or_ctrl();
                if (change == CtrlPressed || change == CtrlReleased) {
                    ctrl = change == CtrlPressed;
                    draw_mark(items[size_t(k)], row, ctrl);
                    continue;
                }
                if (change == CtrlHeldKey) ctrl = true;
                if (pc.key_waiting()) break;
            }
            press = read_key_press();
            if (press.code == key::Enter && !press.extended) {
                // Separators cannot be opened.
                if (!documents::is_separator(items[size_t(k)])) open_item(config, help, items[size_t(k)], kind, saved);
                continue;
            }
        }

        if (!press.extended) {
            if (press.code != key::Esc) continue;  // letters and digits do nothing here
            restore_region();
            return int(items.size());
        }
        switch (press.code) {
            case key::CtrlUp:
            case key::CtrlLeft:
                // On the entry row there is no item to move. Otherwise the cursor follows its
                // item, so repeated presses carry it further.
                if (k > 0 && k < n) {
                    std::swap(items[size_t(k)], items[size_t(k - 1)]);
                    saved = 0;
                    --k;
                }
                break;
            case key::CtrlDown:
            case key::CtrlRight:
                if (k < n - 1) {
                    std::swap(items[size_t(k)], items[size_t(k + 1)]);
                    saved = 0;
                    ++k;
                }
                break;
            case key::Home:
            case key::PgUp: k = 0; break;
            case key::Up:
                if (k > 0) --k;
                break;
            case key::End:
            // Goes to the entry row, or to the last item when the list is full.
            case key::PgDn: k = n < documents::MaxSections ? n : LastSlot; break;
            case key::Down:
                if (k < n && k < LastSlot) ++k;
                break;
            case key::Ins:
                if (k < n && n < documents::MaxSections) {
                    const std::string name(documents::field_text(items[size_t(k)].name));
                    if (asked_yes("Copy " + name + " ? (Y/N)", attr::Message)) {
                        documents::NamedSection copy = items[size_t(k)];
                        // The copy goes in at k and pushes the original to k + 1, so the cursor
                        // ends on the copy.
                        items.insert(items.begin() + k, std::move(copy));
                        saved = 0;
                    }
                    // The question's own wait swallows Ctrl changes, so the earlier state may be
                    // stale; a key pressed with Ctrl held sets it again.
                    ctrl = false;
                }
                break;
            case key::Del:
                if (k < n) {
                    const std::string name(documents::field_text(items[size_t(k)].name));
                    if (asked_yes("Delete " + name + " ? (Y/N)", attr::Error)) {
                        // k now points to the item that followed. Deleting the last of three
                        // leaves k at 2 with two items, which is the entry row.
                        items.erase(items.begin() + k);
                        saved = 0;
                    }
                    ctrl = false;
                }
                break;
            default: break;
        }
    }
}

}  // namespace textui

/*
 * Checks the list editor for objects and object parts, including the detail editor it opens on an
 * item. A helper runs one whole session on a simulated PC: it plays a script, keeps a copy of the
 * screen each time the script has run out, and types follow-up keys until Esc ends the list. Tests
 * then compare the resulting items, the count, the saved flag and the kept screens. The list shows
 * items from row 10 down, followed by an open slot for a new one while there is room.
 */
#include "textui/section_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "documents/document.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "textui/screen.h"

namespace {

using documents::NamedSection;
using textui::ListKind;

// A separator is an item whose name is three of these characters, so tests can compare it like an
// ordinary name.
const std::string Separator(3, char(documents::SeparatorChar));

// The text screen at one moment.
struct Snapshot {
    // A copy of the text memory, because the screen changes as soon as the session goes on.
    std::array<uint8_t, platform::TextCells * 2> cells;

    std::string text(int column, int row, int count) const {
        std::string s;
        // Columns and rows count from 1 and a cell takes two bytes: column 12 in row 7 is cell 6 *
        // 80 + 11 = 491, so byte 982.
        for (int i = 0; i < count; ++i) s += char(cells[size_t(((row - 1) * 80 + column - 1 + i) * 2)]);
        return s;
    }
    uint8_t attribute(int column, int row) const { return cells[size_t(((row - 1) * 80 + column - 1) * 2 + 1)]; }
    // The row of the list's cursor mark ("─►" at column 10), -1 for none.
    int mark_row() const {
        // The list has 30 places, rows 10 to 39, so the item with index i stands on row 10 + i.
        for (int row = 10; row <= 40; ++row)
            if (text(10, row, 2) == "\xC4\x10") return row;
        return -1;
    }
};

// One run of the list: each time the script has run out the screen is kept
// and the next of the keys is typed (Esc once they are used up).
struct Session {
    // -1 is no possible count, so a value that was not filled in cannot pass for an empty list.
    int count = -1;
    std::vector<NamedSection> items;
    // Starts as saved; the editor sets it to 0 when it changes something and leaves it alone
    // otherwise.
    int16_t saved = 1;
    std::vector<Snapshot> views;
    int regions_left = -1;
};

Session run(std::vector<NamedSection> items, ListKind kind, const std::string& script,
            std::vector<uint8_t> keys = {}) {
    Session s;
    s.items = std::move(items);
    size_t next = 0;
    // The callback refers to locals of this function, which is sound because the whole session
    // ends before the function returns.
    textui_test::install(script, [&] {
        // The screen is kept before the next key is typed, so view n shows the state that key n is
        // about to act on.
        s.views.push_back({platform::pc().text});
        if (next < keys.size()) platform::pc().queue_key(keys[next++]);
    });
    textui::clear_screen();
    auto config = std::make_unique<config::Configuration>();
    textui::HelpMark help;
    s.count = textui::edit_section_list(*config, help, kind == ListKind::ObjectParts ? "Object part index" : "Object index",
                                        s.items, kind, s.saved);
    // Zero means that every page and question the session opened has put back what it covered.
    s.regions_left = textui::saved_region_count();
    return s;
}

std::vector<NamedSection> named(const std::vector<std::string>& names) {
    std::vector<NamedSection> items;
    for (const std::string& name : names) {
        items.emplace_back(name);
        // One line of its own per item gives a count of 1 in the list and shows whether lines
        // travel with their item.
        documents::add_line(items.back().lines, "LINE OF " + name);
    }
    return items;
}

std::vector<std::string> names_of(const std::vector<NamedSection>& items) {
    std::vector<std::string> names;
    for (const NamedSection& item : items) names.emplace_back(documents::field_text(item.name));
    return names;
}

// A change is judged by what was done, not by the result: moving C up and down again restores the
// order but still clears the saved flag. Moves that have nowhere to go leave the flag alone, and a
// name typed on the open slot is dropped when the cursor leaves without Enter.
TEST(section_list, keys_that_add_move_and_keep_items) {
    struct Case {
        const char* script;
        std::vector<std::string> before, after;
        bool changed;
    } cases[] = {
        {"<Enter>", {}, {Separator}, true},  // an empty name adds a separator
        {"<End> <Enter>", {"A"}, {"A", Separator}, true},
        {"\"ball\" <Down>", {"A"}, {"A"}, false},  // the cursor starts on A: nothing typed there
        {"<End> \"ball\" <Down>", {"A"}, {"A"}, false},
        {"<End> \"ball\" <Up>", {"A"}, {"A"}, false},
        {"<Ctrl-Up>", {"A", "B", "C"}, {"A", "B", "C"}, false},
        {"<Ctrl-Left>", {"A", "B", "C"}, {"A", "B", "C"}, false},
        {"<Ctrl-Down> <Ctrl-Down>", {"A", "B", "C"}, {"B", "C", "A"}, true},  // the cursor goes with the item
        {"<Ctrl-Down> <Ctrl-Down> <Ctrl-Down>", {"A", "B", "C"}, {"B", "C", "A"}, true},
        {"<End> <Up> <Ctrl-Up> <Ctrl-Right>", {"A", "B", "C"}, {"A", "B", "C"}, true},
        {"<End> <Ctrl-Up>", {"A", "B"}, {"A", "B"}, false},  // the open slot does not move
        {"\"s\" \"t\" \"R\" \"S\" \"G\"", {"A", "B"}, {"A", "B"}, false},  // letters are not keys
        {"<Del> \"n\"", {"A", "B"}, {"A", "B"}, false},
        {"<Down> <Del> \"y\"", {"A", "B", "C"}, {"A", "C"}, true},
        {"<Ins> <Esc>", {"A"}, {"A"}, false},
        {"<End> <Ins> <Del>", {"A"}, {"A"}, false},  // nothing to copy or delete on the open slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session s = run(named(c.before), ListKind::Objects, c.script);
        EXPECT_EQ(names_of(s.items), c.after);
        EXPECT_EQ(s.count, int(c.after.size()));
        EXPECT_EQ(s.saved, c.changed ? 0 : 1);
        EXPECT_EQ(s.regions_left, 0);
    }
}

TEST(section_list, shows_names_counts_and_the_cursor_mark) {
    std::vector<NamedSection> items = named({"WHEEL", "AXLE"});
    documents::add_line(items[1].lines, "SECOND");
    Session s = run(items, ListKind::ObjectParts, "<Down>");
    ASSERT_EQ(s.views.size(), 1u);
    const Snapshot& v = s.views[0];
    EXPECT_EQ(v.text(12, 7, 17), "Object part index");
    EXPECT_EQ(v.attribute(12, 7), textui::attr::PageHighlight);
    // The line count appears just on the cursor's row, so WHEEL has five blanks where the count
    // and the mark would be.
    EXPECT_EQ(v.text(7, 10, 37), "     WHEEL" + std::string(27, ' '));
    // AXLE got a second line above, hence the 2 in column 7, with the mark in columns 10 and 11
    // and the name from column 12.
    EXPECT_EQ(v.text(7, 11, 9), "2  \xC4\x10" "AXLE");
    EXPECT_EQ(v.attribute(7, 11), textui::attr::Page);
    EXPECT_EQ(v.text(7, 12, 42), std::string(42, ' '));
    EXPECT_EQ(textui_test::trimmed_row(50), "\x18\x19 <Enter>-Select <Ctrl \x18\x19>-Move <Ins>-Copy <Del>-Delete <Esc>-Exit");

    // Held Ctrl highlights the mark.
    Session held = run(items, ListKind::ObjectParts, "<Ctrl>");
    ASSERT_EQ(held.views.size(), 1u);
    EXPECT_EQ(held.views[0].attribute(7, 10), textui::attr::PageHighlight);
}

// With 29 items the open slot is the thirtieth place, on row 39; with 30 the last item stands
// there and no slot is left. Down at the end stays put in both cases.
TEST(section_list, thirty_items_offer_no_open_slot) {
    std::vector<std::string> names;
    for (int i = 1; i <= 30; ++i) names.push_back("P" + std::to_string(i));
    struct Case {
        int items;
        const char* script;
        int mark_row;
    } cases[] = {
        {30, "<End>", 39},
        {30, "<End> <Down>", 39},
        {30, "<PgDn> <PgUp>", 10},
        {29, "<End>", 39},  // the open slot after the last
        {29, "<End> <Down>", 39},
        {29, "<PgDn> <Up>", 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " " + c.script);
        std::vector<std::string> some(names.begin(), names.begin() + c.items);
        Session s = run(named(some), ListKind::Objects, c.script);
        ASSERT_EQ(s.views.size(), 1u);
        EXPECT_EQ(s.views[0].mark_row(), c.mark_row);
        // Row 39 is index 29, which is an item in a list of 30 but the open slot in a list of 29,
        // where no line count is shown.
        const bool on_item = c.mark_row - 10 < c.items;
        EXPECT_EQ(s.views[0].text(7, c.mark_row, 3), on_item ? "1  " : "   ");
        EXPECT_EQ(s.count, c.items);
    }
    // Ins on a full list asks nothing.
    Session full = run(named(names), ListKind::Objects, "<Ins>", {'y'});
    EXPECT_EQ(full.count, 30);
    EXPECT_EQ(full.saved, 1);
}

TEST(section_list, ins_copies_the_item_with_its_lines) {
    std::vector<NamedSection> items = named({"A", "B", "C", "D", "E"});
    // The leading blanks make sure that the copy takes lines as they are, without trimming them.
    documents::add_line(items[2].lines, "  SECOND LINE");
    Session s = run(items, ListKind::ObjectParts, "<Down> <Down> <Ins>", {'y'});
    // Checked with an assertion that stops the test, because indexing an empty list of views would
    // be undefined.
    ASSERT_GE(s.views.size(), 1u);
    EXPECT_EQ(textui_test::trimmed_row(42), "");  // the question has gone
    // The question ends at column 74 whatever its length, so its start is found by subtracting: 75
    // - 14 = 61.
    EXPECT_EQ(s.views[0].text(75 - 14, 42, 14), "Copy C ? (Y/N)");
    EXPECT_EQ(s.views[0].attribute(60, 42), textui::attr::Message);
    EXPECT_EQ(names_of(s.items), (std::vector<std::string>{"A", "B", "C", "C", "D", "E"}));
    EXPECT_EQ(s.items[2].lines.lines, s.items[3].lines.lines);
    EXPECT_EQ(s.items[2].lines.lines, items[2].lines.lines);
    EXPECT_EQ(s.saved, 0);
    // The cursor stays on the copy, the third.
    ASSERT_GE(s.views.size(), 2u);
    // C has index 2, so the mark belongs on row 10 + 2 = 12.
    EXPECT_EQ(s.views[1].mark_row(), 12);
}

TEST(section_list, del_asks_and_removes_the_item) {
    // End goes to the open slot and Up to C. The capital 'Y' must be accepted like the small one,
    // and the 'n' is typed after the item has gone and adds nothing.
    Session s = run(named({"A", "B", "C"}), ListKind::Objects, "<End> <Up> <Del>", {'Y', 'n'});
    ASSERT_GE(s.views.size(), 2u);
    EXPECT_EQ(s.views[0].text(75 - 16, 42, 16), "Delete C ? (Y/N)");
    EXPECT_EQ(s.views[0].attribute(60, 42), textui::attr::Error);
    EXPECT_EQ(names_of(s.items), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(s.views[1].mark_row(), 12);                          // the open slot after B
    EXPECT_EQ(s.views[1].text(7, 13, 42), std::string(42, ' '));  // C's row is cleared
    EXPECT_EQ(s.saved, 0);
}

TEST(section_list, a_separator_cannot_be_opened_but_can_be_deleted) {
    // The first Enter adds a separator and leaves the cursor on it; the second would open its
    // details if it were an ordinary item.
    Session s = run({}, ListKind::Objects, "<Enter> <Enter>");
    ASSERT_GE(s.views.size(), 1u);
    EXPECT_EQ(s.views[0].text(7, 10, 8), "0  \xC4\x10" + Separator);
    EXPECT_EQ(s.views[0].text(12, 7, 12), "Object index");  // no detail page
    EXPECT_EQ(s.count, 1);

    Session deleted = run({}, ListKind::Objects, "<Enter> <Enter> <Del> \"y\"");
    EXPECT_TRUE(deleted.items.empty());
    EXPECT_EQ(deleted.count, 0);
}

}  // namespace

namespace {

TEST(section_list, opening_an_item_runs_the_detail_editor_on_its_lines) {
    // A name typed on the open slot and Enter: the new item opens at once.
    Session typed = run({}, ListKind::ObjectParts, "\"ball\" <Enter> <Down> \"SPHERE 1\" <Esc>");
    ASSERT_EQ(typed.items.size(), 1u);
    EXPECT_EQ(names_of(typed.items), (std::vector<std::string>{"BALL"}));
    EXPECT_EQ(typed.items[0].lines.lines, (std::vector<std::string>{"SPHERE 1"}));
    EXPECT_EQ(typed.saved, 0);
    ASSERT_EQ(typed.views.size(), 1u);
    EXPECT_EQ(typed.views[0].text(7, 10, 10), "1  \xC4\x10" "BALL ");  // back in the list
    EXPECT_EQ(typed.regions_left, 0);

    // Enter on an item: its page, title and header; the name is edited there.
    struct Case {
        ListKind kind;
        const char* title;
        const char* header;
    } cases[] = {
        {ListKind::ObjectParts, "Object part details", "Part: "},
        {ListKind::Objects, "Action details", "Object: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The script ends inside the details, so the first view is the detail page. The Esc typed
        // there closes it, and the second view is the list.
        Session s = run(named({"A", "B"}), c.kind, "<Down> <Enter> \"X\"", {platform::key::Esc});
        ASSERT_GE(s.views.size(), 2u);
        const Snapshot& open = s.views[0];
        EXPECT_EQ(open.text(13, 8, int(std::string(c.title).size())), c.title);
        // The 'X' lands after the 'B', so the name field opens with its cursor at the end of the
        // name.
        EXPECT_EQ(open.text(6, 10, int(std::string(c.header).size()) + 2), std::string(c.header) + "BX");
        EXPECT_EQ(names_of(s.items), (std::vector<std::string>{"A", "BX"}));
        // Editing the name must leave the lines of the item untouched.
        EXPECT_EQ(s.items[1].lines.lines, (std::vector<std::string>{"LINE OF B"}));
        EXPECT_EQ(s.saved, 0);
        // Back in the list with its legend, the cursor still on the item.
        EXPECT_EQ(s.views[1].mark_row(), 11);
        const std::string list_title = c.kind == ListKind::ObjectParts ? "Object part index" : "Object index";
        // The list's title and legend were covered or replaced by the detail page, so both are
        // checked again after the return.
        EXPECT_EQ(s.views[1].text(12, 7, int(list_title.size())), list_title);
        EXPECT_EQ(s.views[1].text(1, 50, 17), "\x18\x19 <Enter>-Select");
        EXPECT_EQ(s.regions_left, 0);
    }
}

}  // namespace

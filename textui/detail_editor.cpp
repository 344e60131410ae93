#include "textui/detail_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "language/syntax_checker.h"
#include "platform/host_files.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "textui/field_editor.h"
#include "textui/help_viewer.h"
#include "textui/legend.h"
#include "textui/screen.h"

namespace textui {

namespace {

namespace key = platform::key;
using documents::MaxLineChars;

constexpr int WindowRows = 36;
constexpr int LastWindowRow = WindowRows - 1;
// Search and check land the found line on this row, so that the lines
// above it give some context.
constexpr int FoundRow = 30;
constexpr int SearchChars = 15;
constexpr uint8_t BorderChar = 196;  // "─": the label ends on the page's top edge
constexpr const char* StoreFile = "VOLIBEX.TXT";
constexpr uint8_t SearchBox = 0x5F;  // the search and replace boxes and "Not found"

enum class BlockState : uint8_t { None = 0, GrowingUp = 1, GrowingDown = 2, Fixed = 3 };

bool has_header(SectionKind kind) { return kind == SectionKind::ObjectPart || kind == SectionKind::AnimationObject; }

int check(SectionKind kind, const std::string& line) {
    switch (kind) {
        case SectionKind::ObjectPart: return language::check_object_part_line(line);
        case SectionKind::AnimationObject:
        case SectionKind::Action: return language::check_action_line(line);
        case SectionKind::Camera: return language::check_camera_line(line);
        case SectionKind::Light: return language::check_light_line(line);
        case SectionKind::Frame: return language::check_frame_line(line);
    }
    return 0;
}

uint8_t fold_case(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Whether needle occurs in text, letters compared without regard to case.
bool contains_folded(const std::string& text, const std::string& needle) {
    auto equal = [](char a, char b) { return fold_case(uint8_t(a)) == fold_case(uint8_t(b)); };
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), equal) != text.end();
}

// The text with every exact occurrence of from replaced, left to right, cut
// at 255 characters; false when nothing was replaced.
bool replace_all(const std::string& text, const std::string& from, const std::string& to, std::string& out) {
    out.clear();
    bool replaced = false;
    size_t i = 0;
    while (i < text.size() && out.size() < size_t(MaxLineChars)) {
        if (text.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
            replaced = true;
        } else {
            out += text[i++];
        }
    }
    if (out.size() > size_t(MaxLineChars)) out.resize(size_t(MaxLineChars));
    return replaced;
}

struct Editor {
    const config::Configuration& config;
    HelpMark& help;
    documents::NamedSection* owner;
    std::vector<std::string>& lines;
    const int capacity;
    const SectionKind kind;
    const int level;
    int16_t& saved;

    // Geometry of the page: a level 3 page for the sections with a header
    // row, a level 2 page for the others.
    const bool header;
    const int first_row, text_column, label_column, label_row;

    int top = 0;  // -1 shows the header row on the first row
    int row = 0;
    // The key just handled ended the editing of the open row and nothing
    // was typed there: the empty line it left is no line to check, copy,
    // mark or recall at. A typed text is a line at once, for every key.
    bool opened = false;
    BlockState block = BlockState::None;
    // The marked lines [block_start, block_end); they always lie within the
    // section while a block is marked.
    int block_start = 0, block_end = 0;
    char search_text[SearchChars + 1]{};

    Editor(const config::Configuration& c, HelpMark& h, documents::NamedSection* o, documents::DetailSection& s,
           SectionKind k, int b, int16_t& sv)
        : config(c), help(h), owner(o), lines(s.lines), capacity(s.capacity), kind(k), level(b), saved(sv),
          header(has_header(k) && o != nullptr), first_row(has_header(k) ? 10 : 9), text_column(has_header(k) ? 6 : 5),
          label_column(has_header(k) ? 65 : 64), label_row(has_header(k) ? 8 : 7) {
        top = lowest_top();
    }

    int count() const { return int(lines.size()); }
    int index() const { return top + row; }
    int lowest_top() const { return header ? -1 : 0; }
    bool on_line() const { return !opened && index() >= 0 && index() < count(); }
    bool marked() const { return block != BlockState::None; }
    bool in_block(int i) const { return marked() && i >= block_start && i < block_end; }
    void unmark() { block = BlockState::None; }

    void changed() { saved = 0; }

    // --- lines, with the block following them --------------------------------

    // A block that ends just above the new line either takes it in (a split
    // of its last line, an empty line opened just below it) or leaves it out
    // (copies and recalled lines, which go in before the cursor line).
    enum class EndAbove : uint8_t { TakesIn, LeavesOut };

    void insert_line(int at, std::string text, EndAbove end_above) {
        lines.insert(lines.begin() + at, std::move(text));
        if (block_start >= at) ++block_start;
        if (block_end > at || (block_end == at && end_above == EndAbove::TakesIn)) ++block_end;
        changed();
    }

    void remove_line(int at) {
        lines.erase(lines.begin() + at);
        if (block_start > at) --block_start;
        if (block_end > at) --block_end;
        if (block_start >= block_end) unmark();
        changed();
    }

    // Empty lines at the end that lie after the line at keep go, so that
    // copies and recalled lines are not lost to a full section of blanks.
    void trim_end_after(int keep) {
        while (count() - 1 > keep && lines.back().empty()) remove_line(count() - 1);
    }

    // --- navigation -----------------------------------------------------------

    void step_down() {
        if (row < LastWindowRow)
            ++row;
        else
            ++top;
    }

    void move_up() {
        if (row > 0)
            --row;
        else if (top > lowest_top())
            --top;
    }

    // Down stops on the open row after the last line, which exists only
    // while the section has room.
    void move_down() {
        if (index() < count() && index() < capacity - 1) step_down();
    }

    void page_up() {
        if (row > 0)
            row = 0;
        else if (top > LastWindowRow - 1)
            top -= LastWindowRow;
        else
            top = lowest_top();
    }

    // To the last line when the section fits the window (the header row
    // when it has none), as PgDn and Ctrl-End do alike.
    void to_end_of_short_section() {
        const int n = count();
        if (header) {
            top = -1;
            row = n;
        } else {
            top = 0;
            row = n > 0 ? n - 1 : 0;
        }
    }

    void page_down() {
        const int n = count();
        if (n < WindowRows)
            to_end_of_short_section();
        else if (row < LastWindowRow && top < n - LastWindowRow)
            row = LastWindowRow;
        else if (row < LastWindowRow)
            row = n - top - 1;
        else if (top < n - 2 * LastWindowRow)
            top += LastWindowRow;
        else
            top = n - WindowRows;
    }

    void to_end() {
        const int n = count();
        if (n < WindowRows) {
            to_end_of_short_section();
        } else {
            top = n - WindowRows;
            row = LastWindowRow;
        }
    }

    // Shows the line at i on the found row (or on its own row near the top)
    // with the cursor in its first column.
    void show_found(int i) {
        if (i < FoundRow) {
            top = 0;
            row = i;
        } else {
            top = i - FoundRow;
            row = FoundRow;
        }
        detail_line_position() = {0, 0};
    }

    // A deletion or a move can leave the cursor below the open row, or on
    // the open row of a full section; it then goes to the last place the
    // keys could reach.
    void keep_cursor_in_section() {
        const int last = count() < capacity ? count() : count() - 1;
        while (index() > last && index() > lowest_top()) move_up();
        while (index() < lowest_top()) step_down();
    }

    // --- drawing -----------------------------------------------------------------

    void draw_label() {
        set_cursor(label_column, label_row, attr::Page);
        put_text("line ");
        put_number(int16_t(index() + 1));
        put_char(BorderChar);
    }

    void draw_header_row(int screen_row) {
        set_cursor(text_column, screen_row, attr::PageHighlight);
        if (kind == SectionKind::ObjectPart) {
            put_text("Part: ");
            set_attribute(attr::Page);
            put_field(documents::field_text(owner->name), 66);
        } else {
            put_text("Object: ");
            set_attribute(attr::Page);
            put_field(documents::field_text(owner->name), 64);
        }
    }

    void draw_rows() {
        const int offset = detail_line_position().offset;
        for (int r = 0; r < WindowRows; ++r) {
            const int i = top + r;
            if (i < 0) {
                draw_header_row(first_row + r);
                continue;
            }
            set_cursor(text_column, first_row + r, in_block(i) ? attr::PageHighlight : attr::Page);
            put_scrolled_line(i < count() ? std::string_view(lines[size_t(i)]) : std::string_view(), offset);
        }
    }

    // --- editing the cursor row ------------------------------------------------

    uint8_t edit_header(int screen_row) {
        uint8_t ending = kind == SectionKind::ObjectPart
                             ? edit_field(owner->name, text_column + 6, screen_row, documents::SectionNameBytes - 1,
                                          FieldKind::UpperText, saved)
                             : edit_field(owner->name, text_column + 8, screen_row, 8, FieldKind::Name, saved);
        detail_line_position() = {0, 0};
        return ending;
    }

    // Edits the line at the cursor and applies the keys that act on it
    // alone: Enter splits, Del at the end joins, Ctrl-Del deletes.
    uint8_t edit_line(int screen_row) {
        const int i = index();
        char buffer[MaxLineChars + 1]{};
        std::memcpy(buffer, lines[size_t(i)].data(), std::min(lines[size_t(i)].size(), size_t(MaxLineChars)));
        const uint8_t ending = edit_field(buffer, text_column, screen_row, MaxLineChars, FieldKind::DetailLine, saved);
        std::string text(buffer);

        if (ending == key::Enter && count() < capacity) {
            const size_t cursor = size_t(detail_line_position().cursor);
            std::string rest = cursor < text.size() ? text.substr(cursor) : std::string();
            lines[size_t(i)] = text.substr(0, std::min(cursor, text.size()));
            insert_line(i + 1, std::move(rest), EndAbove::TakesIn);
            detail_line_position() = {0, 0};
        } else if (ending == key::Del && i + 1 < count()) {
            text += lines[size_t(i) + 1];
            if (text.size() > size_t(MaxLineChars)) text.resize(size_t(MaxLineChars));
            lines[size_t(i)] = std::move(text);
            remove_line(i + 1);
        } else if (ending == key::CtrlDel && !marked()) {
            remove_line(i);
        } else {
            lines[size_t(i)] = std::move(text);
        }
        return ending;
    }

    // The open row after the last line: whatever ends the editing, its text
    // (even none) becomes a new last line.
    uint8_t edit_open_row(int screen_row) {
        char buffer[MaxLineChars + 1]{};
        const uint8_t ending = edit_field(buffer, text_column, screen_row, MaxLineChars, FieldKind::DetailLine, saved);
        lines.emplace_back(buffer);
        changed();
        opened = buffer[0] == 0;
        if (ending == key::Enter) detail_line_position().cursor = 0;
        return ending;
    }

    uint8_t edit_cursor_row() {
        const int screen_row = first_row + row;
        opened = false;
        if (index() < 0) return edit_header(screen_row);
        if (index() < count()) return edit_line(screen_row);
        return edit_open_row(screen_row);
    }

    // --- the editor keys ------------------------------------------------------

    void check_line() {
        if (marked()) {
            unmark();
            return;
        }
        if (on_line() && check(kind, lines[size_t(index())]) == 0) move_down();
    }

    void move_line_up() {
        const int i = index();
        if (!on_line() || i == 0) return;
        std::swap(lines[size_t(i)], lines[size_t(i) - 1]);
        move_up();
        unmark();
        changed();
    }

    void move_line_down() {
        const int i = index();
        if (!on_line() || i == count() - 1) return;
        std::swap(lines[size_t(i)], lines[size_t(i) + 1]);
        move_down();
        unmark();
        changed();
    }

    // Inserts a line before the cursor line; the cursor stays on the line it
    // was on.
    void insert_before_cursor(std::string text) {
        insert_line(index(), std::move(text), EndAbove::LeavesOut);
        step_down();
    }

    void copy_lines() {
        if (!on_line()) return;
        trim_end_after(index());
        int from = index(), to = index() + 1;
        if (marked()) {
            from = block_start;
            to = block_end;
            if (in_block(index())) return;
        }
        // Copies go in before the cursor line, so a source at or after it
        // moves down with every copy.
        for (int k = 0; from + k < to && count() < capacity; ++k) {
            const bool source_below = from >= index();
            insert_before_cursor(lines[size_t(from + k)]);
            if (source_below) {
                ++from;
                ++to;
            }
        }
    }

    // The cursor keeps its line when it stood below the block, and goes to
    // the line after it when it stood inside.
    void delete_block() {
        const uint8_t answer = show_message("Delete block ? (Y/N)", attr::Error, level);
        if (answer != 'y' && answer != 'Y') return;
        const int from = block_start, to = block_end;
        const int above = std::max(0, std::min(to, index()) - from);
        unmark();
        lines.erase(lines.begin() + from, lines.begin() + to);
        changed();
        for (int k = 0; k < above; ++k) move_up();
    }

    void mark_up() {
        if (on_line()) {
            const int i = index();
            if (block == BlockState::GrowingUp && i < block_end) {
                block_start = i;
            } else {
                block = BlockState::GrowingUp;
                block_start = i;
                block_end = i + 1;
            }
        }
        if (index() > 0) move_up();
    }

    void mark_down() {
        if (on_line()) {
            const int i = index();
            if (block == BlockState::GrowingDown && i >= block_start) {
                block_end = i + 1;
            } else {
                block = BlockState::GrowingDown;
                block_start = i;
                block_end = i + 1;
            }
        }
        if (index() < count()) move_down();
    }

    void insert_empty_line() {
        if (index() >= 0 && count() < capacity) insert_line(index(), std::string(), EndAbove::TakesIn);
    }

    void search() {
        if (ask_text("Search for ", search_text, SearchChars, SearchBox, level) != key::Enter ||
            search_text[0] == 0)
            return;
        unmark();
        const std::string needle(search_text);
        for (int i = index() + 1; i < count(); ++i) {
            if (contains_folded(lines[size_t(i)], needle)) {
                show_found(i);
                return;
            }
        }
        show_message("Not found", SearchBox, level);
    }

    void replace() {
        char from[SearchChars + 1]{};
        char to[SearchChars + 1]{};
        if (ask_text(marked() ? "Block search for " : "Search for ", from, SearchChars, SearchBox, level) !=
                key::Enter ||
            from[0] == 0)
            return;
        if (ask_text("Replace with ", to, SearchChars, SearchBox, level) != key::Enter) return;
        const int first = marked() ? block_start : 0;
        const int last = marked() ? block_end : count();
        std::string result;
        for (int i = first; i < last; ++i) {
            if (replace_all(lines[size_t(i)], from, to, result)) {
                lines[size_t(i)] = result;
                changed();
            }
        }
    }

    void check_all() {
        unmark();
        for (int i = 0; i < count(); ++i) {
            if (check(kind, lines[size_t(i)]) != 0) {
                show_found(i);
                // The user sees the faulty line behind the message.
                draw_label();
                draw_rows();
                show_message("Errors", attr::Error, level);
                return;
            }
        }
        show_message("Correct", attr::Message, level);
    }

    void store() {
        const uint8_t answer =
            show_message(marked() ? "Store block ? (Y/N)" : "Store editor ? (Y/N)", attr::Message, level);
        if (answer != 'y' && answer != 'Y') return;
        const int first = marked() ? block_start : 0;
        const int last = marked() ? block_end : count();
        std::vector<uint8_t> content;
        for (int i = first; i < last; ++i) {
            content.insert(content.end(), lines[size_t(i)].begin(), lines[size_t(i)].end());
            content.push_back('\n');
        }
        if (!platform::write_file_atomically(config::path_in(config, config::Directory::Start, StoreFile), content))
            show_message("VOLIBEX.TXT cannot be written", attr::Error, level);
    }

    // Reads the next line of the store file: false at its end. A line end
    // ("\n", or "\r\n" from a file written elsewhere) is dropped where there
    // is one; characters past the 255th of a line and from a NUL on are
    // skipped, so that no recalled line breaks the section's rules.
    static bool read_stored_line(std::FILE* file, std::string& line) {
        line.clear();
        int c = std::getc(file);
        if (c == EOF) return false;
        bool cut = false;
        for (; c != EOF && c != '\n'; c = std::getc(file)) {
            if (c == 0) cut = true;
            if (!cut && line.size() <= size_t(MaxLineChars)) line += char(c);
        }
        if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > size_t(MaxLineChars)) line.resize(size_t(MaxLineChars));
        return true;
    }

    void recall() {
        if (!on_line()) return;
        const uint8_t answer = show_message("Recall block ? (Y/N)", attr::Message, level);
        if (answer != 'y' && answer != 'Y') return;
        trim_end_after(index());
        platform::File file =
            platform::open_for_reading(config::path_in(config, config::Directory::Start, StoreFile), "rb");
        if (!file) return;
        std::string line;
        while (count() < capacity && read_stored_line(file.get(), line)) insert_before_cursor(line);
    }

    // Applies the key that ended the editing of the cursor row; false for Esc.
    bool act(uint8_t ending) {
        switch (ending) {
            case key::CtrlEnter: check_line(); return true;
            case key::CtrlUp: move_line_up(); return true;
            case key::CtrlDown: move_line_down(); return true;
            case key::CtrlIns: copy_lines(); return true;
            case key::CtrlDel:
                if (marked()) delete_block();
                return true;
            case key::CtrlPgUp:
            case key::AltPgUp: mark_up(); return true;
            case key::CtrlPgDn:
            case key::AltPgDn: mark_down(); return true;
            default: break;
        }
        if (block == BlockState::GrowingUp || block == BlockState::GrowingDown) block = BlockState::Fixed;
        switch (ending) {
            case key::Enter:
            case key::Down: move_down(); break;
            case key::Up: move_up(); break;
            case key::PgUp: page_up(); break;
            case key::PgDn: page_down(); break;
            case key::CtrlHome:
                top = lowest_top();
                row = 0;
                break;
            case key::CtrlEnd: to_end(); break;
            case key::Ins: insert_empty_line(); break;
            case key::F1:
                show_help(config, help, level + 1);
                draw_legend("13786X", "1357", 0);
                break;
            case key::F3: search(); break;
            case key::F4: replace(); break;
            case key::F5: check_all(); break;
            case key::F7: store(); break;
            case key::F8: recall(); break;
            case key::Esc: return false;
            default: break;
        }
        return true;
    }

    int run() {
        draw_legend("13786X", "1357", 0);
        detail_line_position() = {0, 0};
        for (;;) {
            platform::pc().discard_keys();
            keep_cursor_in_section();
            draw_label();
            draw_rows();
            if (!act(edit_cursor_row())) break;
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return count();
    }
};

}  // namespace

int edit_details(const config::Configuration& config, HelpMark& help, documents::NamedSection* owner,
                 documents::DetailSection& section, SectionKind kind, int page_level, int16_t& saved) {
    Editor editor(config, help, owner, section, kind, page_level, saved);
    return editor.run();
}

}  // namespace textui

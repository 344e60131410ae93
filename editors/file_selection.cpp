#include "editors/file_selection.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/host_files.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "textui/field_editor.h"
#include "textui/keyboard.h"
#include "textui/legend.h"
#include "textui/screen.h"

namespace editors {

namespace {

namespace key = platform::key;

constexpr int NameChars = 8;
constexpr int ShownDirectoryChars = 31;
constexpr int MaxListedFiles = 500;

// The selection box and its rows.
constexpr int BoxLeft = 16, BoxTop = 8, BoxRight = 58, BoxBottom = 14;
constexpr int TitleRow = 10, NameRow = 12;
constexpr int BoxCentre = 37;   // the title is centred on this column
constexpr int FieldCentre = 33; // the directory ends just before it, the field starts after it

// The list window: 34 rows of names and a row for the delete question.
constexpr int ListLeft = 62, ListTop = 6, ListRight = 72, ListBottom = 42;
constexpr int ListColumn = 63, FirstListRow = 7, QuestionRow = 41;
constexpr int ListRows = 34;
constexpr int LastRow = ListRows - 1;

// One listed file: the name the user sees and chooses (upper case, without
// extension) and the file's name on disk, which Del removes exactly.
struct Entry {
    std::string name;
    std::string file;
};

std::string upper_case(std::string_view text) {
    std::string s(text);
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

std::string in_directory(const std::string& directory, const std::string& file) {
    if (directory.empty()) return file;
    return directory.back() == '/' ? directory + file : directory + "/" + file;
}

// The files of the extension, sorted by the byte value of the upper-case
// names. A name longer than the name field cannot be typed, stored in a
// document or opened by the editors, so it is not offered either.
std::vector<Entry> find_entries(std::string_view extension, const std::string& directory) {
    std::vector<Entry> entries;
    for (const std::string& file : platform::list_files(directory, "*." + std::string(extension))) {
        const size_t base_chars = file.size() - extension.size() - 1;
        if (base_chars == 0 || base_chars > size_t(NameChars)) continue;
        entries.push_back({upper_case(std::string_view(file).substr(0, base_chars)), file});
    }
    // std::string compares its characters as unsigned bytes.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
    if (entries.size() > size_t(MaxListedFiles)) entries.resize(MaxListedFiles);
    return entries;
}

// The list window: t is the entry on the first row, c the cursor row.
struct ListWindow {
    int top = 0;
    int row = 0;
};

void draw_list(const std::vector<Entry>& entries, const ListWindow& w) {
    const int n = int(entries.size());
    for (int r = 0; r < ListRows; ++r) {
        const int i = w.top + r;
        textui::set_cursor(ListColumn, FirstListRow + r, r == w.row ? textui::attr::PageHighlight : textui::attr::Page);
        textui::put_field(i < n ? std::string_view(entries[size_t(i)].name) : std::string_view(), NameChars);
    }
    textui::set_cursor(ListColumn, QuestionRow, textui::attr::Page);
    textui::put_field("", NameChars + 1);
}

// The cursor keys of the list, n entries (n > 0).
void move_cursor(ListWindow& w, uint8_t code, int n) {
    int& t = w.top;
    int& c = w.row;
    switch (code) {
        case key::Home: t = 0, c = 0; break;
        case key::Up:
            if (c > 0) --c;
            else if (t > 0) --t;
            break;
        case key::PgUp:
            if (c > 0) c = 0;
            else t = t > LastRow ? t - LastRow : 0;
            break;
        case key::End:
            if (n > LastRow) t = n - ListRows, c = LastRow;
            else t = 0, c = n - 1;
            break;
        case key::Down:
            if (t + c < n - 1) {
                if (c < LastRow) ++c;
                else ++t;
            }
            break;
        case key::PgDn:
            if (c < LastRow) c = t < n - LastRow ? LastRow : n - t - 1;
            else if (t <= n - 2 * LastRow - 1) t += LastRow;
            else t = n - ListRows;
            break;
        default: break;
    }
}

// Deletes the file of the entry (and a video file's ".VAR" companion).
// The entry leaves the list even when the file cannot be removed.
void delete_entry(std::vector<Entry>& entries, ListWindow& w, std::string_view extension,
                  const std::string& directory) {
    const size_t index = size_t(w.top + w.row);
    const Entry& entry = entries[index];
    std::remove(in_directory(directory, entry.file).c_str());
    if (!extension.empty() && std::toupper(static_cast<unsigned char>(extension[0])) == 'V')
        platform::remove_file(in_directory(directory, entry.name + ".VAR"));
    entries.erase(entries.begin() + std::ptrdiff_t(index));
    const int n = int(entries.size());
    if (n == 0) {
        w = {};
    } else if (int(index) == n) {
        // The last entry went: the cursor moves to the new last one.
        if (w.row > 0) --w.row;
        else --w.top;
    } else if (w.top > 0) {
        --w.top;
    }
}

}  // namespace

std::string list_files(std::string_view extension, const std::string& directory) {
    std::vector<Entry> entries = find_entries(extension, directory);
    if (entries.empty()) return {};

    textui::fill_region(ListLeft, ListTop, ListRight, ListBottom, textui::attr::Page);
    textui::draw_frame(ListLeft, ListTop, ListRight, ListBottom, textui::attr::Page);
    textui::draw_legend("02ABX", "", 0);
    ListWindow w;
    platform::Pc& pc = platform::pc();
    for (;;) {
        pc.discard_keys();
        draw_list(entries, w);
        const key::KeyPress press = textui::read_key_press();
        if (entries.empty() || (press.code == key::Esc && !press.extended)) return {};
        const int n = int(entries.size());
        if (!press.extended) {
            if (press.code == key::Enter) {
                pc.discard_keys();
                return entries[size_t(w.top + w.row)].name;
            }
            if ((press.code >= 'A' && press.code <= 'Z') || (press.code >= 'a' && press.code <= 'z')) {
                const char letter = char(std::toupper(press.code));
                auto found = std::find_if(entries.begin(), entries.end(),
                                          [letter](const Entry& e) { return e.name[0] == letter; });
                if (found != entries.end()) w = {int(found - entries.begin()), 0};
            }
            continue;
        }
        if (press.code == key::Del) {
            textui::set_cursor(ListColumn, QuestionRow, textui::attr::Error);
            textui::put_text(" Delete ?");
            const key::KeyPress answer = textui::read_key_press();
            if (!answer.extended && (answer.code == 'Y' || answer.code == 'y'))
                delete_entry(entries, w, extension, directory);
            continue;
        }
        move_cursor(w, press.code, n);
    }
}

std::string select_file(std::string_view title, std::string_view extension, const std::string& directory) {
    textui::save_region(1, 5, 76, 43);
    for (int row = 5; row <= 43; ++row)
        for (int column = 1; column <= 76; ++column) textui::set_cell_attribute(column, row, textui::attr::Shadow);
    textui::fill_region(BoxLeft, BoxTop, BoxRight, BoxBottom, textui::attr::Page);
    textui::draw_frame(BoxLeft, BoxTop, BoxRight, BoxBottom, textui::attr::Page);
    textui::set_cursor(BoxCentre - int(title.size()) / 2, TitleRow, textui::attr::PageHighlight);
    textui::put_text(title);

    std::string shown = directory.size() > size_t(ShownDirectoryChars)
                            ? directory.substr(directory.size() - ShownDirectoryChars)
                            : directory;
    if (shown.empty() || shown.back() != '/') shown += '/';
    const int shown_chars = int(shown.size());
    const int name_column = FieldCentre + shown_chars / 2;
    textui::set_cursor(name_column - shown_chars, NameRow, textui::attr::Page);
    textui::put_text(shown);
    textui::draw_legend("LX", "", 0);

    char name[NameChars + 1] = {};
    uint8_t ending = 0;
    for (;;) {
        // The field's own saved flag: typing a name changes no document.
        int16_t unchanged = 1;
        ending = textui::edit_field(name, name_column, NameRow, NameChars, textui::FieldKind::Name, unchanged);
        if (ending == key::Enter && name[0] == 0) {
            textui::save_region(ListLeft, ListTop, ListRight, ListBottom);
            const std::string chosen = list_files(extension, directory);
            textui::restore_region();
            textui::draw_legend("LX", "", 0);
            std::snprintf(name, sizeof name, "%s", chosen.c_str());
        }
        if (name[0] != 0 || ending == key::Esc) break;
    }
    textui::restore_region();
    return ending == key::Esc ? std::string() : std::string(name);
}

}  // namespace editors

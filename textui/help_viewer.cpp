#include "textui/help_viewer.h"

#include <cctype>
#include <optional>

#include "platform/keys.h"
#include "textui/keyboard.h"
#include "textui/legend.h"
#include "textui/screen.h"

namespace textui {

namespace {

namespace key = platform::key;
using help::HelpFiles;

constexpr int PageLines = 37;
// PgUp and PgDn keep one line of the old page on the new one.
constexpr int PageStep = PageLines - 1;

// The viewer's place in the text: p is the line end before the page's first
// line (or the start of the text, 0); the section chosen in this run of the
// viewer, if any, with its position.
struct Place {
    size_t p = 0;
    char section_letter = 0;
    size_t section_at = 0;
};

void draw_lines(const HelpFiles& files, size_t p, int level) {
    const std::vector<uint8_t>& t = files.text;
    size_t pos = p < t.size() && t[p] == help::LineEnd ? p + 1 : p;
    bool ended = false;
    for (int row = 0; row < PageLines; ++row) {
        set_cursor(level + 2, level + 6 + row, attr::Page);
        if (ended) {
            put_field("", help::LineCells);
            continue;
        }
        size_t next = 0;
        // Lines are at most a page wide in the help the build makes; a wider
        // one from elsewhere is cut at the page's edge.
        put_field(help::decode_line(files, pos, &next), help::LineCells);
        if (next >= t.size() || t[next] == help::TextEnd) ended = true;
        else pos = next + 1;
    }
}

size_t line_up(const std::vector<uint8_t>& t, size_t p) {
    if (p == 0) return 0;
    size_t q = p - 1;
    while (q > 0 && t[q] != help::LineEnd) --q;
    return q;
}

size_t line_down(const std::vector<uint8_t>& t, size_t p) {
    if (t[p] == help::TextEnd) return p;
    size_t q = p + 1;
    while (t[q] != help::LineEnd && t[q] != help::TextEnd) ++q;
    return q;
}

void run_viewer(const HelpFiles& files, HelpMark& mark, int level) {
    const std::vector<uint8_t>& t = files.text;
    Place at;
    at.p = help::find_mark(t, mark.bytes, 0).value_or(0);
    for (;;) {
        draw_lines(files, at.p, level);
        const key::KeyPress k = read_key_press();
        if (!k.extended && (k.code == key::Enter || k.code == key::Esc)) return;
        if (k.extended) {
            switch (k.code) {
                case key::Home:
                case key::F1:
                    at = Place{};
                    mark.bytes = help::index_mark();
                    break;
                case key::Up: at.p = line_up(t, at.p); break;
                case key::PgUp:
                    for (int i = 0; i < PageStep && at.p > 0; ++i) at.p = line_up(t, at.p);
                    break;
                case key::Down: at.p = line_down(t, at.p); break;
                case key::PgDn:
                    for (int i = 0; i < PageStep; ++i) at.p = line_down(t, at.p);
                    break;
                default: break;
            }
        } else if (std::isalpha(k.code)) {
            const char letter = char(std::toupper(k.code));
            mark.bytes = help::section_mark(letter);
            if (auto found = help::find_mark(t, mark.bytes, 0)) {
                at = Place{*found, letter, *found};
            } else {
                at = Place{};
            }
        } else if (std::isdigit(k.code) && at.section_letter) {
            mark.bytes = help::subsection_mark(at.section_letter, char(k.code));
            at.p = help::find_mark(t, mark.bytes, at.section_at).value_or(at.section_at);
        }
    }
}

}  // namespace

void show_help(const config::Configuration& config, HelpMark& mark, int page_level) {
    draw_page(page_level);
    set_cursor(page_level + 10, page_level + 5, attr::PageHighlight);
    put_text("Help information");
    draw_legend("0PHFGX", "", 0);
    const auto files = help::load_help_files(config::path_in(config, config::Directory::Start, "volibex.lex"),
                                             config::path_in(config, config::Directory::Start, "volibex.hlp"));
    if (files) {
        run_viewer(*files, mark, page_level);
    } else {
        show_message("Help not available", attr::MemoryError, page_level);
    }
    restore_region();
}

}  // namespace textui

#include "textui/field_editor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/keys.h"
#include "platform/pc.h"
#include "textui/keyboard.h"
#include "textui/screen.h"
#include "textui/text_state.h"

namespace textui {

namespace {

namespace key = platform::key;

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// The field being edited: positions 0..length - 1 hold the text, position
// length is always a blank (the cell the cursor shows after a full field).
struct Field {
    uint8_t* text;
    int length;
    FieldKind kind;
    int16_t& saved;
    int cursor = 0;
    int offset = 0;

    uint8_t at(int position) const { return position >= 0 && position <= length ? text[position] : uint8_t(' '); }

    bool blank_from(int position) const {
        for (int i = position; i < length; ++i)
            if (text[i] != ' ') return false;
        return true;
    }

    // Removes the character at position; a blank enters at the end.
    void remove(int position) {
        for (int i = position; i + 1 < length; ++i) text[i] = text[i + 1];
        text[length - 1] = ' ';
        saved = 0;
    }

    // Inserts at position; the last character falls off.
    void insert(int position, uint8_t ch) {
        for (int i = length - 1; i > position; --i) text[i] = text[i - 1];
        text[position] = ch;
        saved = 0;
    }

    int visible_cells() const { return kind == FieldKind::DetailLine ? DetailLineCells : length; }

    void paint(int column, int row, uint8_t attribute) const {
        set_cursor(column, row, attribute);
        for (int i = 0; i < visible_cells(); ++i) put_char(at(offset + i));
    }

    void paint_cursor(int column, int row, uint8_t attribute) const {
        set_cursor(column + cursor - offset, row, attribute);
        put_char(at(cursor));
    }
};

// What a key did: 0 to go on editing, otherwise the key that ends it.
uint8_t act(Field& f, uint8_t code, bool extended) {
    const bool detail = f.kind == FieldKind::DetailLine;
    if (extended) {
        switch (code) {
            case key::Ins: return key::Ins;
            case key::Home: {
                int first = 0;
                while (first < f.length && f.text[first] == ' ') ++first;
                f.cursor = first < f.length ? first : 0;
                f.offset = 0;
                return detail ? FieldScrolled : 0;
            }
            case key::Left: f.cursor = std::max(0, f.cursor - 1); return 0;
            case key::Right: f.cursor = std::min(f.length, f.cursor + 1); return 0;
            case key::CtrlLeft: f.cursor = std::max(0, f.cursor - 4); return 0;
            case key::CtrlRight: f.cursor = std::min(f.length, f.cursor + 4); return 0;
            case key::End: {
                int last = f.length - 1;
                while (last >= 0 && f.text[last] == ' ') --last;
                f.cursor = std::max(0, std::min(last + 1, f.length - 1));
                return 0;
            }
            case key::Del: {
                if (f.blank_from(f.cursor)) return key::Del;  // the caller may join lines
                // One press removes one step of indentation: up to four
                // deletions while a blank is followed by a blank.
                for (int deleted = 1;; ++deleted) {
                    uint8_t removed = f.text[f.cursor];
                    f.remove(f.cursor);
                    if (deleted == 4 || removed != ' ' || f.at(f.cursor) != ' ') break;
                }
                return 0;
            }
            default: return code >= key::F1 ? code : 0;
        }
    }
    if (code >= 32) {
        uint8_t ch = accept_character(f.kind, code, f.cursor);
        if (ch != 0 && f.cursor < f.length) {
            f.insert(f.cursor, ch);
            ++f.cursor;
        }
        return 0;
    }
    switch (code) {
        case key::Backspace:
            for (int deleted = 1; deleted <= 4 && f.cursor > 0; ++deleted) {
                --f.cursor;
                uint8_t removed = f.text[f.cursor];
                f.remove(f.cursor);
                if (f.cursor == 0 || removed != ' ' || f.text[f.cursor - 1] != ' ') break;
            }
            return 0;
        case key::Tab:
            if (detail)
                for (int i = 0; i < 4 && f.cursor < f.length; ++i) f.insert(f.cursor++, ' ');
            return 0;
        case key::Enter:
        case key::Esc:
        case key::CtrlEnter: return code;
        case 5: return detail ? key::F1 : key::Enter;  // the left mouse button
        // Ctrl-O, Ctrl-L, Ctrl-K and Ctrl-Y stand for Ctrl-Up, Ctrl-Down,
        // Ctrl-Ins and Ctrl-Del on keyboards that do not deliver those.
        case 15: return key::CtrlUp;
        case 12: return key::CtrlDown;
        case 11: return key::CtrlIns;
        case 25: return key::CtrlDel;
        default: return 0;
    }
}

}  // namespace

FieldPosition& detail_line_position() { return text_state().detail_line; }

uint8_t substitute_symbol(uint8_t typed) {
    switch (typed) {
        case '!': return 174;
        case '%': return 239;
        case '&': return 254;
        case '\'': return 248;
        case ';': return 227;
        case '@': return 175;
        case '\\': return 30;
        case '`': return 251;
        case '{': return 17;
        case '|': return 31;
        case '}': return 16;
        case '~': return 253;
        default: return typed;
    }
}

uint8_t accept_character(FieldKind kind, uint8_t typed, int position) {
    if (typed < 32) return 0;
    switch (kind) {
        case FieldKind::Name:
            if (is_letter(typed) || (position > 0 && is_digit(typed))) return upper(typed);
            return 0;
        case FieldKind::Digits: return is_digit(typed) ? typed : 0;
        case FieldKind::Text: return typed;
        case FieldKind::UpperText: return substitute_symbol(upper(typed));
        case FieldKind::DetailLine:
        case FieldKind::SymbolText: return substitute_symbol(typed);
        case FieldKind::Number:
            return is_digit(typed) || std::strchr(".+-eE", typed) != nullptr ? typed : 0;
        case FieldKind::Directory:
            if (is_letter(typed)) return upper(typed);
            if (position > 0 && (is_digit(typed) || typed == '\\' || typed == ':')) return typed;
            return 0;
        case FieldKind::YesNo: {
            uint8_t u = upper(typed);
            return u == 'Y' || u == 'N' ? u : 0;
        }
    }
    return 0;
}

uint8_t edit_field(char* buffer, int column, int row, int length, FieldKind kind, int16_t& saved) {
    platform::Pc& pc = platform::pc();
    if (length < 1) return key::Enter;  // nothing to edit
    auto* text = reinterpret_cast<uint8_t*>(buffer);
    int text_length = int(strnlen(buffer, size_t(length)));
    for (int i = text_length; i <= length; ++i) text[i] = ' ';

    Field f{text, length, kind, saved};
    const bool detail = kind == FieldKind::DetailLine;
    if (detail) {
        // The position of the previous line may lie beyond this one.
        f.cursor = std::clamp(detail_line_position().cursor, 0, length);
        f.offset = std::clamp(detail_line_position().offset, 0, f.cursor);
    } else {
        f.cursor = text_length;
    }

    bool ctrl = pc.ctrl_held();
    uint8_t ending = 0;
    while (ending == 0) {
        f.paint(column, row, ctrl ? attr::EditLineCtrl : attr::EditLine);
        f.paint_cursor(column, row, attr::CursorCell);
        int change = wait_key_or_ctrl();
        f.paint_cursor(column, row, attr::CursorLineKey);
        if (change == CtrlPressed || change == CtrlReleased) {
            ctrl = change == CtrlPressed;
            continue;
        }
        uint8_t code = pc.read_raw_key();
        bool extended = false;
        if (code == 0) {
            code = pc.read_raw_key();
            extended = true;
        } else if (code >= 1 && code <= 4) {
            static const uint8_t Mouse[4] = {key::Up, key::Left, key::Right, key::Down};
            code = Mouse[code - 1];
            extended = true;
        }
        ending = act(f, code, extended);
        if (ending == 0 && detail) {
            // Keep the cursor in view; the caller repaints its other lines.
            if (f.cursor < f.offset) {
                f.offset = f.cursor;
                ending = FieldScrolled;
            } else if (f.cursor > f.offset + DetailLineCells - 1) {
                f.offset = f.cursor - (DetailLineCells - 1);
                ending = FieldScrolled;
            }
        }
    }
    if (detail) detail_line_position() = {f.cursor, f.offset};

    if (ending == key::CtrlDel && !detail) {
        for (int i = 0; i < length; ++i) text[i] = ' ';
        saved = 0;
    }
    f.paint(column, row, attr::Page);
    int end = length;
    while (end > 0 && text[end - 1] == ' ') --end;
    // NULs, not the blanks of the editing, after the text: the fixed fields
    // of the documents are stored byte for byte, and must not carry the
    // padding (or the tail of an earlier, longer text) into their files.
    for (int i = end; i <= length; ++i) text[i] = 0;
    return ending;
}

uint8_t ask_text(std::string_view prompt, char* buffer, int length, uint8_t attribute, int offset) {
    // The box of a message whose text is the prompt and the field's cells;
    // the field ends at column offset + 72, two cells from the right edge.
    std::string box_text(prompt);
    box_text.append(size_t(std::max(length, 0)), ' ');
    show_notice(box_text, attribute, offset);
    int16_t saved = 1;
    uint8_t key = edit_field(buffer, offset + 73 - length, offset + 40, length, FieldKind::SymbolText, saved);
    restore_region();
    return key;
}

}  // namespace textui

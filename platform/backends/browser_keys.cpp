#include "platform/backends/browser_keys.h"

#include "platform/cp437.h"

namespace platform {

namespace {

using namespace browser_mod;

constexpr key::KeyPress extended(uint8_t scan) { return {scan, true}; }
constexpr key::KeyPress plain(uint8_t code) { return {code, false}; }

// A cursor key by its KeyboardEvent.key, its keypad twin by .code (which
// types a digit, as .key says, while Num Lock is on), and the scan codes it
// sends alone, with Ctrl and with Alt, as the window's table has them.
struct CursorKey {
    std::string_view key, keypad;
    uint8_t plain, ctrl, alt;
};

constexpr CursorKey CursorKeys[] = {
    {"Home", "Numpad7", key::Home, key::CtrlHome, 151},
    {"ArrowUp", "Numpad8", key::Up, key::CtrlUp, 152},
    {"PageUp", "Numpad9", key::PgUp, key::CtrlPgUp, key::AltPgUp},
    {"ArrowLeft", "Numpad4", key::Left, key::CtrlLeft, 155},
    {"ArrowRight", "Numpad6", key::Right, key::CtrlRight, 157},
    {"End", "Numpad1", key::End, key::CtrlEnd, 159},
    {"ArrowDown", "Numpad2", key::Down, key::CtrlDown, 160},
    {"PageDown", "Numpad3", key::PgDn, key::CtrlPgDn, key::AltPgDn},
    {"Insert", "Numpad0", key::Ins, key::CtrlIns, 162},
    {"Delete", "NumpadDecimal", key::Del, key::CtrlDel, 163},
};

// Left Alt alone, as in the window: right Alt may be AltGr, which types.
bool letter_alt(unsigned mods) { return (mods & LeftAlt) && !(mods & (Ctrl | AltGraph)); }

// "KeyA".."KeyZ", "Digit0".."Digit9": the key itself, whatever the layout
// or a held Alt makes of its character; 0 for other keys.
char key_letter(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return char(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5];
    return 0;
}

// F1..F12 as their number, else 0.
int function_number(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
    int n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 ? n : 0;
}

// The function keys: F1..F10 alone 59..68, with Shift 84.., Ctrl 94..,
// Alt 104..; F11 and F12 alone 133, 134, with Shift 135, Ctrl 137, Alt 139.
key::KeyPress function_key(int index, unsigned mods) {
    const bool ctrl = mods & Ctrl, alt = mods & Alt, shift = mods & Shift;
    if (index < 10) return extended(uint8_t((alt ? 104 : ctrl ? 94 : shift ? 84 : key::F1) + index));
    return extended(uint8_t((alt ? 139 : ctrl ? 137 : shift ? 135 : key::F11) + index - 10));
}

}  // namespace

PageCommand page_command(std::string_view key, std::string_view code, unsigned mods) {
    if (key == "Enter" && (mods & Alt)) return PageCommand::FullScreen;
    if (key_letter(code) == 'a' && letter_alt(mods)) return PageCommand::Aspect;
    return PageCommand::None;
}

std::optional<key::KeyPress> map_browser_key(std::string_view key, std::string_view code, unsigned mods) {
    if (page_command(key, code, mods) != PageCommand::None) return std::nullopt;
    const bool ctrl = mods & Ctrl, alt = mods & Alt, shift = mods & Shift;
    if (int f = function_number(key)) return function_key(f - 1, mods);
    for (const auto& k : CursorKeys) {
        if (key == k.key || (code == k.keypad && !(mods & NumLock))) return extended(ctrl ? k.ctrl : alt ? k.alt : k.plain);
    }
    if (key == "Enter") return plain(ctrl ? key::CtrlEnter : key::Enter);
    if (key == "Escape") return plain(key::Esc);
    if (key == "Backspace") return plain(key::Backspace);
    if (key == "Tab") {
        if (ctrl) return extended(148);
        if (alt) return extended(165);
        return shift ? extended(15) : plain(key::Tab);
    }
    const char letter = key_letter(code);
    if (letter >= 'a' && ctrl && !alt) return plain(uint8_t(letter - 'a' + 1));
    if (letter && letter_alt(mods)) return extended(key::scan_code_of(letter));
    // A typed character: one code point, not a key name such as "Shift".
    // With Ctrl or left Alt held it types nothing, as in the window.
    if (letter_alt(mods) || (ctrl && !(mods & AltGraph))) return std::nullopt;
    const std::u32string chars = decode_utf8(key);
    if (chars.size() != 1) return std::nullopt;
    const int cp = unicode_to_cp437(chars[0]);
    if (cp <= 0) return std::nullopt;
    return plain(uint8_t(cp));
}

}  // namespace platform

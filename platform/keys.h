#pragma once
// The unified key codes: an ordinary key gives its character code, an
// extended key its scan code alone, so both share one 8-bit range.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::key {

inline constexpr uint8_t Backspace = 8, Tab = 9, CtrlEnter = 10, Enter = 13, Esc = 27;
inline constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66,
                         F9 = 67, F10 = 68, F11 = 133, F12 = 134;
inline constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                         PgDn = 81, Ins = 82, Del = 83;
inline constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118,
                         CtrlHome = 119, CtrlPgUp = 132, CtrlUp = 141, CtrlDown = 145,
                         CtrlIns = 146, CtrlDel = 147, AltPgUp = 153, AltPgDn = 161;

// A key as the keyboard delivers it: extended keys arrive as 0 and the code.
struct KeyPress {
    uint8_t code;
    bool extended;
};

// The key of a script or legend name such as "Enter", "F10", "Ctrl-Left",
// "Ctrl-A", "Alt-X" or "PgDn"; nothing for an unknown name.
std::optional<KeyPress> key_by_name(std::string_view name);

// The scan code of a letter or digit key (Alt+letter sends it as an
// extended key, so the letter itself is never typed); 0 for other characters.
uint8_t scan_code_of(char ch);

}  // namespace platform::key

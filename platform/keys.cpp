#include "platform/keys.h"

#include <cctype>
#include <string>

namespace platform::key {

namespace {

struct Named {
    std::string_view name;
    KeyPress key;
};

constexpr Named Names[] = {
    {"Enter", {Enter, false}},      {"Esc", {Esc, false}},          {"Tab", {Tab, false}},
    {"Backspace", {Backspace, false}}, {"Up", {Up, true}},          {"Down", {Down, true}},
    {"Left", {Left, true}},         {"Right", {Right, true}},       {"Home", {Home, true}},
    {"End", {End, true}},           {"PgUp", {PgUp, true}},         {"PgDn", {PgDn, true}},
    {"Ins", {Ins, true}},           {"Del", {Del, true}},           {"F1", {F1, true}},
    {"F2", {F2, true}},             {"F3", {F3, true}},             {"F4", {F4, true}},
    {"F5", {F5, true}},             {"F6", {F6, true}},             {"F7", {F7, true}},
    {"F8", {F8, true}},             {"F9", {F9, true}},             {"F10", {F10, true}},
    {"F11", {F11, true}},           {"F12", {F12, true}},           {"Ctrl-Left", {CtrlLeft, true}},
    {"Ctrl-Right", {CtrlRight, true}}, {"Ctrl-End", {CtrlEnd, true}}, {"Ctrl-PgDn", {CtrlPgDn, true}},
    {"Ctrl-Home", {CtrlHome, true}}, {"Ctrl-PgUp", {CtrlPgUp, true}}, {"Ctrl-Up", {CtrlUp, true}},
    {"Ctrl-Down", {CtrlDown, true}}, {"Ctrl-Ins", {CtrlIns, true}}, {"Ctrl-Del", {CtrlDel, true}},
    {"Ctrl-Enter", {CtrlEnter, false}}, {"Alt-PgUp", {AltPgUp, true}}, {"Alt-PgDn", {AltPgDn, true}},
};

}  // namespace

uint8_t scan_code_of(char ch) {
    static constexpr std::string_view Rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr uint8_t RowStart[] = {16, 30, 44};
    char up = char(std::toupper(static_cast<unsigned char>(ch)));
    for (int r = 0; r < 3; ++r) {
        auto pos = Rows[r].find(up);
        if (pos != std::string_view::npos) return uint8_t(RowStart[r] + pos);
    }
    if (up >= '1' && up <= '9') return uint8_t(120 + (up - '1'));  // Alt-1..Alt-9
    if (up == '0') return 129;
    return 0;
}

std::optional<KeyPress> key_by_name(std::string_view name) {
    for (const auto& n : Names)
        if (n.name == name) return n.key;
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl-" && std::isalpha(static_cast<unsigned char>(name[5])))
        return KeyPress{uint8_t(std::toupper(static_cast<unsigned char>(name[5])) - 'A' + 1), false};
    if (name.size() == 5 && name.substr(0, 4) == "Alt-") {
        uint8_t scan = scan_code_of(name[4]);
        if (scan) return KeyPress{scan, true};
    }
    return std::nullopt;
}

}  // namespace platform::key

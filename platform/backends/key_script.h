#pragma once
// Key scripts drive the headless backend: whitespace-separated tokens;
// "text" types its characters, <Name> presses a named key, and a few
// tokens move the mouse, hold Ctrl, let the clock run or dump the screen,
// <Sleep MS> lets real time pass while the program goes on (a watch
// refreshes meanwhile), and <Polls N> plays the token after it while the
// program runs, at its Nth keyboard poll, as a key pressed during a compile
// or a run of details.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct KeyStep {
    enum class Kind : uint8_t { Key, ExtendedKey, CtrlDown, CtrlUp, Mouse, Click, Wait, Dump, Sleep, Polls };
    Kind kind = Kind::Key;
    int a = 0, b = 0;      // key code, mouse dx/dy, button, wait or sleep in ms, polls
    std::string file;      // Dump
};

struct KeyScript {
    std::vector<KeyStep> steps;
    std::string error;     // empty when the script parsed
};

// Parses a script; on a bad token, error names it and its position.
KeyScript parse_key_script(const std::string& text);
// Reads and parses the script in the file; error says "cannot read the key
// script PATH", or "PATH: " and the parse error.
KeyScript read_key_script(const std::string& path);

}  // namespace platform

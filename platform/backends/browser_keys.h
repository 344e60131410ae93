#pragma once
// The page's keyboard: what a PC keyboard delivers for a browser key press,
// the same codes as the window's (sdl_window.h map_sdl_key). Plain code, so
// that it is tested natively beside the window's mapping.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keys.h"

namespace platform {

// The modifier state of a key press as the page reads it. LeftAlt is the
// left Alt key held (the page follows its own presses, since a browser tells
// only "some Alt"); AltGraph is the key that types "@" on many layouts.
namespace browser_mod {
inline constexpr unsigned Shift = 1, Ctrl = 2, Alt = 4, LeftAlt = 8, AltGraph = 16, NumLock = 32;
}

// What the page does itself with a key press, as the window does with its
// own keys: Alt-Enter switches full screen, left Alt-A the 4:3 and the
// square pixels. Neither reaches the program.
enum class PageCommand : uint8_t { None, FullScreen, Aspect };
PageCommand page_command(std::string_view key, std::string_view code, unsigned mods);

// The key for a keydown with KeyboardEvent.key, .code and the modifiers:
// function and cursor keys with their Ctrl, Alt and Shift codes, Enter, Esc,
// Tab, Backspace, Ctrl-letters as 1..26, left Alt with a letter or digit as
// its extended scan code, and any other character the layout types in code
// page 437. Nothing for lone modifiers, characters code page 437 lacks and
// the page's own keys.
std::optional<key::KeyPress> map_browser_key(std::string_view key, std::string_view code, unsigned mods);

}  // namespace platform

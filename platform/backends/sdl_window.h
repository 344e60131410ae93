#pragma once
// The window backend: SDL2, a 640 x 400 canvas scaled by whole steps.
#include <SDL_keycode.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/keys.h"
#include "platform/pc.h"

namespace platform {

// Opens the window; null with a reason when no display is available.
std::unique_ptr<Pc> create_window_pc(std::string& error);

// The key a PC keyboard delivers for an SDL key press with the modifier
// state mod (SDL_Keymod bits): Enter, Esc, Tab, Backspace, the function and
// cursor keys with their Ctrl, Alt and Shift codes, Ctrl-letters as 1..26
// and left Alt with a letter or digit as its extended scan code. Nothing
// for keys whose character arrives as text input, for lone modifiers and
// for Alt-Enter, which switches full screen.
std::optional<key::KeyPress> map_sdl_key(SDL_Keycode key, uint16_t mod);

}  // namespace platform

#pragma once
// The window backend: SDL2, a 640 x 400 canvas shown as a 4:3 screen or
// pixel for pixel, scaled by whole steps (platform/window_layout.h).
#include <SDL_keycode.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/backends/window_module.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/window_layout.h"

namespace platform {

// Opens the window; null with a reason when no display is available. The
// program reaches it through the window module (window_module.h).
std::unique_ptr<Pc> create_window_pc(const WindowOptions& options, std::string& error);

// What the window does itself with a key press, before the program sees it.
enum class WindowCommand : uint8_t {
    None,
    FullScreen,  // Alt-Enter (either Alt)
    Aspect,      // Alt-A (left Alt): 4:3 or square pixels
};
WindowCommand window_command(SDL_Keycode key, uint16_t mod);

// The key a PC keyboard delivers for an SDL key press with the modifier
// state mod (SDL_Keymod bits): Enter, Esc, Tab, Backspace, the function and
// cursor keys with their Ctrl, Alt and Shift codes, Ctrl-letters as 1..26
// and left Alt with a letter or digit as its extended scan code. Nothing
// for keys whose character arrives as text input, for lone modifiers and
// for the window's own keys (window_command).
std::optional<key::KeyPress> map_sdl_key(SDL_Keycode key, uint16_t mod);

// Which pointer motions are the user's moving the mouse. A resize, a
// full-screen switch or a move of the window shifts the canvas under a
// pointer that stays still; the pointer entering the window jumps in from
// wherever it left; a warp by the program lands where the program put it.
// None of these is the user's, and counted as mickeys they would walk the
// menus: such a motion only tells where the pointer now is.
class MotionFilter {
public:
    enum class Verdict {
        Counts,   // the user's: its distance counts as mickeys
        Anchors,  // not the user's: the pointer is here, the next motion counts from here
        Dropped,  // from before a warp: the pointer is no longer there
    };
    // How long after a change of the window, or a warp, motions are taken as
    // its consequence: the window system may report them a few frames late.
    static constexpr uint64_t SettleMs = 250;

    // The window changed its size, position or full-screen state.
    void window_changed(uint64_t now_ms);
    // The pointer came into the window, or the window got the focus back.
    void pointer_entered() { anchor_next_ = true; }
    // The program put the pointer at canvas position (x, y).
    void warped(int x, int y, uint64_t now_ms);
    // The verdict on a motion to canvas position (x, y) at now_ms.
    Verdict judge(int x, int y, uint64_t now_ms);

private:
    uint64_t settle_until_ms_ = 0;
    bool anchor_next_ = true;  // the first motion has nothing to count from
    bool warp_pending_ = false;
    uint64_t warp_until_ms_ = 0;
    int warp_x_ = 0, warp_y_ = 0;
};

}  // namespace platform

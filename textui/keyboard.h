#pragma once
// The one key reader every screen waits in. While it waits it keeps the
// clock line of the title area current and turns mouse motion and buttons
// into arrow keys, Enter and Esc through the keyboard's one-key push-back.
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/keys.h"

namespace textui {

// Waits for a key and returns its unified code: the character code of an
// ordinary key, the scan code alone of an extended key; the mouse codes
// 1, 2, 3, 4, 5 become Up, Left, Right, Down and Enter. Keys typed ahead
// of the read are discarded.
uint8_t read_key();
// read_key for screens that take letters as well as cursor keys: the
// unified code makes "H" the same as Up and "S" the same as Del, so the key
// comes with whether it was an extended one. The mouse codes 1..4 give the
// extended arrows, 5 gives Enter.
platform::key::KeyPress read_key_press();

enum CtrlChange : int {
    CtrlNone = 0,        // a key waits; Ctrl was not held at the start
    CtrlPressed = 1,     // Ctrl went down while waiting
    CtrlReleased = 2,    // Ctrl went up while waiting
    CtrlHeldKey = 3,     // Ctrl held from the start and a key waits
};
// The idle loop: keeps the clock and the mouse going until a key waits or
// the Ctrl state changes; gives the platform its idle time on every pass.
int wait_key_or_ctrl();

// Adds the mouse driver's motion since the last read to the totals and
// pushes back 1 (up), 2 (left), 3 (right) or 4 (down) once a total passes
// 16 mickeys, 5 for a left press and 27 (Esc) for a right press; the last
// condition that holds wins.
void poll_mouse(int& x_total, int& y_total);
// Resets the mouse driver when the mouse is wanted (the mouse setting, or a
// statement that needs it); the mouse is used only when the driver
// answered. Returns that flag.
bool reset_mouse(bool wanted);
// The setting's text must not pass for a wish: a pointer would convert to
// true, so reset_mouse("N") would switch the mouse on. Pass the converted
// setting instead.
bool reset_mouse(const char*) = delete;
bool mouse_enabled();

// The clock line at column 51, row 2 in attribute 0x03, for example
// " 9:05:00 am Sat  3 Jan 2026": hour and day without a leading zero, the
// morning/afternoon marker in lower case.
std::string clock_text(std::time_t when);
void draw_clock();

}  // namespace textui

/*
 * Waits for input while keeping the clock line current, and turns mouse activity into keystrokes.
 * Mouse motion and buttons are pushed back into the platform's key input as small codes, so the
 * reading side meets a single stream of keys and translates those codes afterwards. Waiting also
 * ends on a Ctrl change, so a reader that needs a key has to wait again.
 */
#include "textui/keyboard.h"

#include <cctype>

#include "platform/keys.h"
#include "platform/pc.h"
#include "textui/screen.h"
#include "textui/text_state.h"

namespace textui {

namespace {

bool& mouse_flag() { return text_state().mouse_enabled; }

// Mouse motion of more than this many mickeys gives one arrow key.
constexpr int MickeysPerKey = 16;

}  // namespace

std::string clock_text(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[40] = {};
    std::strftime(text, sizeof text, "%I:%M:%S %p %a %d %b %Y", &local);
    std::string s(text);
    // "09:05:00 AM Sat 03 Jan 2026": the hour at 0, the marker at 9, the
    // day of the month at 16.
    if (s.size() > 16) {
        // A leading zero is overwritten, not removed, so that the indexes used below still fit.
        if (s[0] == '0') s[0] = ' ';
        if (s[16] == '0') s[16] = ' ';
        s[9] = char(std::tolower(static_cast<unsigned char>(s[9])));
        s[10] = char(std::tolower(static_cast<unsigned char>(s[10])));
    }
    if (s.size() > 28) s.resize(28);
    return s;
}

void draw_clock() {
    // The clock is drawn while a screen waits, so the screen's own write position and attribute
    // must survive it.
    TextCursor saved = text_cursor();
    set_cursor(51, 2, attr::TitleText);
    put_text(clock_text(platform::pc().calendar_time()));
    text_cursor() = saved;
}

int wait_key_or_ctrl() {
    platform::Pc& pc = platform::pc();
    bool ctrl_at_start = pc.ctrl_held();
    // The totals live for one wait: slow motion adds up over the passes, and what is left does not
    // leak into the next key.
    int x_total = 0, y_total = 0;
    for (;;) {
        draw_clock();
        bool ctrl_now = pc.ctrl_held();
        int result = CtrlNone;
        if (ctrl_now && !ctrl_at_start) result = CtrlPressed;
        else if (ctrl_at_start && !ctrl_now) result = CtrlReleased;
        else if (ctrl_at_start && ctrl_now) result = CtrlHeldKey;
        if (mouse_flag()) poll_mouse(x_total, y_total);
        // A waiting key is only noticed here, not read; it stays for the caller.
        if (pc.key_waiting() || result == CtrlPressed || result == CtrlReleased) return result;
        pc.idle();
    }
}

platform::key::KeyPress read_key_press() {
    platform::Pc& pc = platform::pc();
    while (!pc.key_waiting()) wait_key_or_ctrl();
    platform::key::KeyPress press{pc.read_raw_key(), false};
    // Code 0 announces an extended key, whose scan code follows as a second raw read.
    if (press.code == 0) {
        press = {pc.read_raw_key(), true};
    } else if (press.code >= 1 && press.code <= 4) {
        static const uint8_t Arrows[4] = {platform::key::Up, platform::key::Left, platform::key::Right,
                                          platform::key::Down};
        press = {Arrows[press.code - 1], true};
    } else if (press.code == 5) {
        press.code = platform::key::Enter;
    }
    pc.discard_keys();
    return press;
}

uint8_t read_key() { return read_key_press().code; }

void poll_mouse(int& x_total, int& y_total) {
    platform::Pc& pc = platform::pc();
    int dx = 0, dy = 0;
    pc.mouse_motion(dx, dy);
    x_total += dx;
    y_total += dy;
    bool left = pc.mouse_presses(0) > 0;
    bool right = pc.mouse_presses(1) > 0;
    // The limit itself gives nothing: a total of 16 is ignored, 17 gives a key.
    if (y_total < -MickeysPerKey) pc.push_back(1);
    if (x_total < -MickeysPerKey) pc.push_back(2);
    if (x_total > MickeysPerKey) pc.push_back(3);
    if (y_total > MickeysPerKey) pc.push_back(4);
    if (left) pc.push_back(5);
    if (right) pc.push_back(platform::key::Esc);
}

bool reset_mouse(bool wanted) {
    // When the mouse is not wanted, the driver is not called at all.
    mouse_flag() = wanted && platform::pc().mouse_reset();
    return mouse_flag();
}

bool mouse_enabled() { return mouse_flag(); }

}  // namespace textui

/*
 * Checks how waiting for a key turns typed keys, mouse motion, buttons and Ctrl into single codes,
 * and how the clock line is kept current meanwhile. A test installs a simulated PC with a script,
 * adds mouse or Ctrl state to it where needed, and then reads keys. Install comes first because
 * the later steps act on the machine it sets up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "textui/keyboard.h"
#include "textui/screen.h"

namespace {

using textui_test::screen_attribute;
using textui_test::screen_text;

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime decide whether daylight saving applies, so the hour given is
    // the hour shown in any time zone.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(keyboard, clock_line_has_no_leading_zeros_and_a_lower_case_marker) {
    struct Case {
        std::time_t when;
        const char* text;
    } cases[] = {
        {local_time(2026, 1, 3, 9, 5, 0), " 9:05:00 am Sat  3 Jan 2026"},
        {local_time(2026, 1, 13, 21, 30, 7), " 9:30:07 pm Tue 13 Jan 2026"},
        {local_time(2025, 12, 10, 12, 0, 0), "12:00:00 pm Wed 10 Dec 2025"},
        {local_time(2025, 12, 1, 0, 0, 59), "12:00:59 am Mon  1 Dec 2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textui::clock_text(c.when), c.text);
    }
}

TEST(keyboard, waiting_keeps_the_clock_line_current) {
    // The script waits 61000 ms before typing, so the calendar, which starts at 0, must stand at
    // 61 seconds when the read returns.
    textui_test::install("<Wait 61000> \"a\"");
    EXPECT_EQ(textui::read_key(), 'a');
    std::string line = screen_text(51, 2, 27);
    // The clock moved by the script's wait before the key came.
    EXPECT_EQ(line, textui::clock_text(platform::pc().calendar_time()));
    EXPECT_EQ(platform::pc().calendar_time(), std::time_t(61));
    EXPECT_EQ(screen_attribute(51, 2), 0x03);
}

TEST(keyboard, read_key_unifies_codes_and_discards_keys_typed_ahead) {
    auto& pc = textui_test::install("");
    pc.queue_key('a');
    pc.queue_key('b');
    pc.queue_key('c');
    EXPECT_EQ(textui::read_key(), 'a');
    // The first read returns 'a' and drops 'b' and 'c', so keys typed ahead cannot answer a later
    // question.
    EXPECT_FALSE(pc.key_waiting());

    const uint8_t mouse_codes[] = {1, 2, 3, 4, 5};
    const uint8_t keys[] = {72, 75, 77, 80, 13};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        pc.queue_key(mouse_codes[i]);
        EXPECT_EQ(textui::read_key(), keys[i]);
    }
    pc.queue_extended_key(platform::key::F12);
    EXPECT_EQ(textui::read_key(), 134);
    pc.push_back(23);  // a signal code handed to the next read
    EXPECT_EQ(textui::read_key(), 23);
}

// Motion adds up during one wait and must exceed 16 to count: -10 and -7 make -17 and give 72
// (up), while -16 falls through to the typed 'a'.
TEST(keyboard, mouse_motion_and_buttons_become_keys) {
    struct Case {
        const char* script;
        std::vector<uint8_t> keys;  // what successive reads return; Esc ends the script
    } cases[] = {
        {"<Mouse 0 -10> <Mouse 0 -7>", {72}},
        {"<Mouse 0 -16> \"a\"", {'a'}},  // exactly 16 gives nothing
        {"<Mouse -17 0>", {75}},
        {"<Mouse 20 0>", {77}},
        {"<Mouse 0 40>", {80}},
        {"<Click L>", {13}},
        {"<Click R>", {27}},
        // The next wait starts from 0: the third motion alone is too small.
        {"<Mouse 0 -10> <Mouse 0 -10> <Mouse 0 -10>", {72, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        textui_test::install(c.script);
        ASSERT_TRUE(textui::reset_mouse(true));
        for (uint8_t k : c.keys) EXPECT_EQ(textui::read_key(), k);
    }
}

TEST(keyboard, both_mouse_buttons_together_give_esc) {
    auto& pc = textui_test::install("\"a\"");
    textui::reset_mouse(true);
    // A left click alone gives 13, so 27 here shows that the pair is tested before the single
    // button.
    pc.mouse.presses[0] = pc.mouse.presses[1] = 1;
    EXPECT_EQ(textui::read_key(), 27);
}

// A motion of -40 is well past the threshold, so getting 'a' proves that the mouse was not
// consulted.
TEST(keyboard, mouse_is_ignored_unless_the_setting_says_yes_and_a_driver_answers) {
    textui_test::install("<Mouse 0 -40> <Click L> \"a\"");
    EXPECT_FALSE(textui::reset_mouse(false));
    EXPECT_EQ(textui::read_key(), 'a');

    textui_test::install("<Mouse 0 -40> \"a\"");
    platform::pc().mouse.present = false;
    EXPECT_FALSE(textui::reset_mouse(true));
    EXPECT_EQ(textui::read_key(), 'a');
}

TEST(keyboard, wait_reports_changes_of_ctrl) {
    struct Case {
        bool ctrl_at_start;
        const char* script;
        int result;
    } cases[] = {
        {false, "\"a\"", textui::CtrlNone},
        {false, "<Ctrl>", textui::CtrlPressed},
        {true, "</Ctrl>", textui::CtrlReleased},
        {true, "\"a\"", textui::CtrlHeldKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto& pc = textui_test::install(c.script);
        textui::reset_mouse(false);
        // Ctrl is set before the wait begins, because the result depends on the change from this
        // starting state.
        pc.set_ctrl_held(c.ctrl_at_start);
        EXPECT_EQ(textui::wait_key_or_ctrl(), c.result);
    }
}

}  // namespace

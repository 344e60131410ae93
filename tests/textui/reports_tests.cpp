/*
 * Checks the texts and boxes with which a run's time, memory use and errors are reported. A report
 * waits for a key at each box, so a hook on the headless PC reads the box from the screen while it
 * waits, notes it and queues the key that lets the report go on. The tests then compare the noted
 * boxes, in order, with the expected ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "tests/textui/textui_test_support.h"
#include "textui/reports.h"
#include "textui/screen.h"

namespace {

// A box as it was shown: its text and the attribute under its first letter.
struct Box {
    std::string text;
    uint8_t attribute;
    bool operator==(const Box&) const = default;
};

// Lets a failed EXPECT_EQ print a box readably; without the cast to int the attribute would come
// out as a character.
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "{\"" << b.text << "\", " << int(b.attribute) << "}";
}

// Installs a PC that answers every box with a key and notes what it showed
// (offset 1: the text sits on row 41).
std::vector<Box>& record_boxes() {
    // Static because the hook outlives this call and keeps writing here. Callers share the one
    // vector, so a new call also empties the list that an earlier reference names.
    static std::vector<Box> boxes;
    boxes.clear();
    textui_test::install("", [] {
        std::string text = textui_test::trimmed_row(41);
        int column = 1;
        while (column < 80 && textui_test::screen_text(column, 41, 1) == " ") ++column;
        boxes.push_back({text, textui_test::screen_attribute(column, 41)});
        // With this key waiting, the support code's own hook does not add its Esc.
        platform::pc().queue_key('x');
    });
    textui::clear_screen();
    return boxes;
}

// 3725 s is 1 h 2 min 5 s and shows as 1:02, the seconds dropped. The unit is singular when the
// leading number is 1, whatever follows it, and a negative time counts as 0.
TEST(reports, processing_time_texts) {
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {3725, "Processing time 1:02 hour"},  {7200, "Processing time 2:00 hours"},
        {61, "Processing time 1:01 minute"},  {600, "Processing time 10:00 minutes"},
        {1, "Processing time 1 second"},      {0, "Processing time 0 seconds"},
        {59, "Processing time 59 seconds"},   {-3, "Processing time 0 seconds"},
    };
    for (const Case& c : cases) EXPECT_EQ(textui::processing_time_text(c.seconds), c.text) << c.seconds;
}

TEST(reports, time_report_boxes) {
    auto& boxes = record_boxes();
    textui::report_time(3725, 0);
    EXPECT_EQ(boxes, (std::vector<Box>{{"Processing time 1:02 hour", 0x1E}}));
    boxes.clear();
    textui::report_time(61, 5000);
    EXPECT_EQ(boxes, (std::vector<Box>{{"Processing time 1:01 minute", 0x1E}, {"Memory size 5000 bytes", 0x1E}}));
    // No box may leave its saved screen region behind.
    EXPECT_EQ(textui::saved_region_count(), 0);
}

TEST(reports, error_report_boxes_by_signal_code) {
    language::RunFailure failure;
    failure.message = "Value out of range";
    failure.detail = "ROTATE";
    struct Case {
        int code;
        int16_t line;
        std::vector<Box> boxes;
    } cases[] = {
        {16, 7, {{"Cannot be continued", 0x4E}}},
        {18, 7, {{"Mathematical error", 0x4E}}},
        {19, 7, {{"Out of memory", 0x6E}}},
        {20, 7, {{"File not found", 0x4E}}},
        {21, 7, {{"Out of memory", 0x6E}}},
        {22, 7, {{"Video frame error", 0x4E}}},
        {23, 7, {{"Value out of range", 0x4E}, {"Mathematical error", 0x4E}, {"ROTATE", 0x4E}, {"Line 8", 0x4E}}},
        {24, 7, {{"Value out of range", 0x4E}, {"ROTATE", 0x4E}, {"Line 8", 0x4E}}},
        {24, -1, {{"Value out of range", 0x4E}, {"ROTATE", 0x4E}}},
        {24, 0, {{"Value out of range", 0x4E}, {"ROTATE", 0x4E}, {"Line 1", 0x4E}}},
        {25, 7, {{"Value out of range", 0x4E}}},
        {26, 7, {{"Syntax error in object details", 0x4E}}},
        {28, 7, {{"Value out of range", 0x4E}, {"String error", 0x4E}, {"ROTATE", 0x4E}, {"Line 8", 0x4E}}},
        {27, 7, {{"User interrupt", 0x4E}}},
        {'a', 7, {{"User interrupt", 0x4E}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto& boxes = record_boxes();
        failure.code = c.code;
        failure.line = c.line;
        textui::report_error(failure);
        EXPECT_EQ(boxes, c.boxes);
    }
}

}  // namespace

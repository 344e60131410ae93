/*
 * Checks the text form of documents in both directions and the faults its parser reports. The
 * round-trip tests build a document in memory, write it as text against a colour chart, parse that
 * text against the same chart and compare the encoded binary files, so a lost field shows as
 * differing bytes. The other tests parse hand-written text and check the line numbers kept for
 * detail lines, or the line and message of a fault.
 */
#include "documents/document_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/document_file.h"

namespace {

config::ColorChart system_chart() {
    config::ColorChart chart;
    // The formula keeps the components within 0 to 63 and gives neighbours different values: bytes
    // 0, 1 and 2 are 0, 7 and 14, and byte 10 wraps to 70 % 64 = 6. A swapped component or shifted
    // entry therefore shows.
    for (size_t i = 0; i < chart.rgb.size(); ++i) chart.rgb[i] = static_cast<uint8_t>(i * 7 % 64);
    return chart;
}

// Every byte a detail line can hold, 1 to 255 (NUL ends a line): the text
// carries each as its code page 437 character and back.
std::string every_character() {
    std::string line;
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    // The result has 255 characters, the longest line the parser takes.
    for (int c = 1; c < 256; ++c) line += static_cast<char>(c);
    return line;
}

std::vector<uint8_t> object_bytes(const documents::ObjectDocument& doc) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(documents::encode_object_file(doc, bytes));
    return bytes;
}

std::vector<uint8_t> animation_bytes(const documents::AnimationDocument& doc) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(documents::encode_animation_file(doc, bytes));
    return bytes;
}

TEST(document_text, object_goes_to_text_and_back_byte_for_byte) {
    const config::ColorChart chart = system_chart();
    documents::ObjectDocument doc = documents::new_object_document("ODD", chart);
    // An empty description keeps the place of the one after it; leading
    // blanks of descriptions and names are kept.
    documents::set_text(doc.description[1], "  indented \xE3 text");
    documents::add_line(documents::add_section(doc.parts, "")->lines, "");
    documents::add_line(documents::add_section(doc.parts, " SPACED NAME")->lines, every_character());
    documents::add_line(doc.parts[1].lines, "    DISK A, B");
    documents::add_line(doc.light, "  LIGHT 1, 2, 3  ");
    doc.color_chart.rgb[0] = 63;
    // Entry 255 is the last colour and + 2 its third component, byte 767. The chart has 767 * 7 %
    // 64 = 57 there; 200 also lies above the range system_chart produces.
    doc.color_chart.rgb[255 * 3 + 2] = 200;

    const std::string text = documents::object_text(doc, chart);
    EXPECT_NE(text.find("colour 0 63 "), std::string::npos) << text;
    EXPECT_EQ(text.find("action"), std::string::npos) << "an empty section has no heading";
    documents::TextDocument back;
    documents::TextError error = documents::parse_document_text(text, chart, back);
    ASSERT_TRUE(error.ok()) << error.line << ": " << error.message << "\n" << text;
    EXPECT_EQ(back.kind, documents::DocumentKind::Object);
    EXPECT_EQ(back.name, "ODD");
    EXPECT_EQ(object_bytes(back.object), object_bytes(doc));
    // Writing the parsed document again must give the same text, so the text form is stable as
    // well as complete.
    EXPECT_EQ(documents::object_text(back.object, chart), text);
}

TEST(document_text, animation_fields_and_separator_go_to_text_and_back) {
    const config::ColorChart chart = system_chart();
    documents::AnimationDocument doc = documents::new_animation_document("ANIM", chart);
    documents::set_text(doc.video_name, "");
    documents::set_text(doc.starting_time, "");
    // The blank inside this value must survive, although the time line holds three values in a row
    // (START INCREMENT FRAMES).
    documents::set_text(doc.time_increment, "0 5");
    documents::set_text(doc.frame_count, "12");
    documents::add_line(documents::add_section(doc.objects, "BALL")->lines, "COMPILE");
    documents::add_section(doc.objects, "\xC4\xC4\xC4");  // the separator item
    documents::add_line(documents::add_section(doc.objects, "SPARE")->lines, "SHIFT X, 1");
    documents::add_line(doc.camera, "FOCUS 2");
    doc.color_chart.rgb[100] = 1;

    const std::string text = documents::animation_text(doc, chart);
    documents::TextDocument back;
    documents::TextError error = documents::parse_document_text(text, chart, back);
    ASSERT_TRUE(error.ok()) << error.line << ": " << error.message << "\n" << text;
    EXPECT_EQ(animation_bytes(back.animation), animation_bytes(doc)) << text;
    // The separator has no detail lines but still takes a place, so indexes in named match those
    // of the sections.
    EXPECT_EQ(back.lines.named.size(), 3u);
}

TEST(document_text, detail_lines_remember_their_text_lines) {
    const std::string text =
        "# a comment\n"
        "object BALL\r\n"
        "part SKIN\n"
        "  SPHERE 1\n"
        "\n"
        "  COLOR 3\n"
        "action\n"
        "  COMPILE\n"
        "part CORE\n"
        "  DISK 1\n";
    documents::TextDocument doc;
    ASSERT_TRUE(documents::parse_document_text(text, config::ColorChart{}, doc).ok());
    EXPECT_EQ(doc.lines.named, (std::vector<std::vector<int>>{{4, 6}, {10}}));
    EXPECT_EQ(doc.lines.action, std::vector<int>{8});
    ASSERT_EQ(doc.object.parts.size(), 2u);
    EXPECT_EQ(documents::field_text(doc.object.parts[1].name), "CORE");
}

TEST(document_text, faults_name_their_line) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    // Two blanks of indentation and 256 letters, one over the limit. The string must outlive the
    // table, which keeps only its c_str() pointer.
    const std::string long_line = "object X\npart P\n  " + std::string(256, 'A') + "\n";
    // Several cases sit just past a limit: 8 characters of time, colour 256, a fifth description,
    // 47 characters of description, a part name of 32.
    const Case cases[] = {
        {"", 0, "the first line names the document"},
        {"\n# only a comment\n", 2, "the first line names the document"},
        {"picture X\n", 1, "unknown document kind picture"},
        {"object TOO_LONG_NAME\n", 1, "the first line names the document"},
        {"object X\n  COMPILE\n", 2, "a detail line outside a section"},
        {"object X\ndescription a\n  COMPILE\n", 3, "a detail line outside a section"},
        {"object X\n COMPILE\n", 2, "a detail line begins with two blanks"},
        {"object X\ndetails\n", 2, "unknown line: details"},
        {"frames X\ncamera\n", 2, "unknown line: camera"},
        {"frames X\ncolour 1 2 3 4\n", 2, "unknown line: colour"},
        {"animation X\ntime 0 1\n", 2, "time START INCREMENT FRAMES"},
        {"animation X\ntime 0 12345678 1\n", 2, "a time detail has at most 7 characters"},
        {"animation X\ncolour 256 0 0 0\n", 2, "colour N R G B"},
        {"object X\ncolour 1 2 3\n", 2, "colour N R G B"},
        {"object X\ndescription 1\ndescription 2\ndescription 3\ndescription 4\ndescription 5\n", 6,
         "at most four description lines"},
        {"object X\ndescription " "12345678901234567890123456789012345678901234567\n", 2, "at most 46 characters"},
        {"object X\npart 12345678901234567890123456789012\n", 2, "part name longer than 31 characters"},
        {long_line.c_str(), 3, "line longer than 255 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        documents::TextDocument doc;
        documents::TextError error = documents::parse_document_text(c.text, config::ColorChart{}, doc);
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

}  // namespace

/*
 * Holds the text form of object, animation and frames documents to two promises: a document
 * written as text and parsed again is the same document, and a text that cannot be read is refused
 * at an exact place with an exact message. Round trips build a document, write it, parse it back
 * and compare the encoded file bytes as well as a second writing of the text. The writer and the
 * parser are given the same colour chart in each of them. The remaining tests feed the parser
 * hand-made texts and check the lines, columns and messages it reports, and the last one covers
 * reading an oversized file from disk.
 */
#include "documents/document_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "documents/document_file.h"

namespace {

// Gives a chart with values from 0 to 63 that differ between neighbours, so that a shifted or
// swapped component shows. The round trips change entries to values the pattern does not have
// there: entry 0 is 0 by the formula and becomes 63, entry 100 is 700 % 64 = 60 and becomes 1.
config::ColorChart system_chart() {
    config::ColorChart chart;
    for (size_t i = 0; i < chart.rgb.size(); ++i) chart.rgb[i] = static_cast<uint8_t>(i * 7 % 64);
    return chart;
}

// Every byte a detail line can hold, 1 to 255 (NUL ends a line): the text
// carries each as its code page 437 character and back.
std::string every_character() {
    std::string line;
    // The loop gives 255 characters, which is also the longest detail line the parser accepts.
    // Written as UTF-8 they take at most three bytes each, so with the two leading blanks the line
    // stays within 255 * 3 + 2 = 767 bytes, under the limit of 768.
    for (int c = 1; c < 256; ++c) line += static_cast<char>(c);
    return line;
}

// Encodes a document so that two can be compared as the files they would become. A failed encoding
// is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and the
// caller's comparison still runs.
std::vector<uint8_t> object_bytes(const documents::ObjectDocument& doc) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(documents::encode_object_file(doc, bytes));
    return bytes;
}

// The counterpart of object_bytes for animations, with the same handling of a failed encoding.
std::vector<uint8_t> animation_bytes(const documents::AnimationDocument& doc) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(documents::encode_animation_file(doc, bytes));
    return bytes;
}

// Fills an object with what a careless writer would lose: an empty part name, an empty line,
// blanks at both ends of a line, each character from 1 to 255, and changed colours at both ends of
// the chart.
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
    // The blue component of the last colour. 200 lies above the 63 that system_chart reaches, so
    // it also shows that components are not held to that range.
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
    // Writing the parsed document again must give the same text, so repeated trips cannot drift.
    EXPECT_EQ(documents::object_text(back.object, chart), text);
}

// Covers the fields only an animation has. The empty starting time and the increment with a blank
// in it must be quoted, or the time line would no longer split into its three words.
TEST(document_text, animation_fields_and_separator_go_to_text_and_back) {
    const config::ColorChart chart = system_chart();
    documents::AnimationDocument doc = documents::new_animation_document("ANIM", chart);
    documents::set_text(doc.video_name, "");
    documents::set_text(doc.starting_time, "");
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
    // The separator has no detail lines of its own but still takes an entry, so the entries stay
    // in step with the objects.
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

// Checks the line number and a characteristic piece of each message; the full wording and the
// columns are checked further down.
TEST(document_text, faults_name_their_line) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    // One character over the limit of 255. Both long texts live in named strings because the table
    // keeps only the pointers from c_str(), which must stay valid through the loop.
    const std::string long_line = "object X\npart P\n  " + std::string(256, 'A') + "\n";
    // Two blanks and 767 letters make 769 bytes, one over the limit. The line also has too many
    // characters, so the expected message shows that the byte limit is checked first.
    const std::string too_long = "object X\npart P\n  " + std::string(767, 'A') + "\n";
    const Case cases[] = {
        {"", 1, "the text is empty"},
        {"\xEF\xBB\xBF", 1, "the text is empty"},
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
        {too_long.c_str(), 3, "the line is longer than 768 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        documents::TextDocument doc;
        documents::TextError error = documents::parse_document_text(c.text, config::ColorChart{}, doc);
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

// What an editor of another system leaves in a text: a byte order mark,
// CR LF line ends, indentation by tabs (a tab is two blanks, the form's
// unit of indentation, so a tab makes a detail line and another indents a
// block in it), blanks after the first line's name and after headings, and
// lines of blanks between the sections. It reads as its plain form.
TEST(document_text, a_text_from_another_editor_reads_as_its_plain_form) {
    const std::string plain =
        "object BALL\n"
        "part BODY\n"
        "  COLOR 4\n"
        "  FOR K = 0 TO 1\n"
        "    SHIFT X, K\n"
        "\n"
        "action\n"
        "  COMPILE\n";
    const std::string other =
        "\xEF\xBB\xBFobject BALL  \r\n"
        "   \r\n"
        "part BODY\r\n"
        "\tCOLOR 4\r\n"
        "\tFOR K = 0 TO 1\r\n"
        "\t\tSHIFT X, K\r\n"
        " \r\n"
        "action \r\n"
        "  \tCOMPILE\r\n";
    documents::TextDocument want, got;
    ASSERT_TRUE(documents::parse_document_text(plain, config::ColorChart{}, want).ok());
    const documents::TextError error = documents::parse_document_text(other, config::ColorChart{}, got);
    ASSERT_TRUE(error.ok()) << error.place() << ": " << error.message;
    EXPECT_EQ(got.name, "BALL");
    ASSERT_EQ(got.object.parts.size(), 1u);
    // The first tab of the SHIFT line makes it a detail line and is dropped; the second stays as
    // two blanks of indentation. In the same way COMPILE keeps two blanks from the tab after its
    // leading pair.
    EXPECT_EQ(got.object.parts[0].lines.lines, (std::vector<std::string>{"COLOR 4", "FOR K = 0 TO 1", "  SHIFT X, K"}));
    EXPECT_EQ(got.object.action.lines, std::vector<std::string>{"  COMPILE"});
    EXPECT_EQ(got.lines.named, (std::vector<std::vector<int>>{{4, 5, 6}}));
    // Blanks after a detail line are part of it, as the detail editor keeps them.
    ASSERT_TRUE(documents::parse_document_text("frames F\ndetails\n  FILTER   \r\n", config::ColorChart{}, got).ok());
    EXPECT_EQ(got.frames.frame.lines, std::vector<std::string>{"FILTER   "});
}

// A line that cannot be read says where (line and column, a tab of the
// indentation counted as its two blanks) and what was expected there.
TEST(document_text, a_line_that_cannot_be_read_says_where_and_what_was_expected) {
    struct Case {
        std::string text;
        const char* place;
        const char* message;
    };
    // For a field that is too long the column is that of the first character past the limit. The
    // description starts at column 13, so its 47th character stands at 13 + 46 = 59; after a tab
    // counted as two blanks, the 256th character of a detail line stands at 3 + 255 = 258. For a
    // missing name it is where the name would begin: column 8 after frames and one blank.
    const Case cases[] = {
        {"picture X\n", "1:1", "unknown document kind picture; expected object, animation or frames NAME"},
        {"object TOO_LONG_NAME\n", "1:8",
         "the first line names the document: expected a name of 1 to 8 letters and digits after object, not "
         "TOO_LONG_NAME"},
        {"frames\n", "1:8", "the first line names the document: expected a name of 1 to 8 letters and digits after frames"},
        {"object X\n COMPILE\n", "2:2", "a detail line begins with two blanks; expected a second blank"},
        {"object X\n  COMPILE\n", "2:3",
         "a detail line outside a section; expected part NAME, action, camera or light before it"},
        {"animation X\n\tCOMPILE\n", "2:3", "a detail line outside a section; expected object NAME, camera or light before it"},
        {"frames X\ncamera\n", "2:1",
         "unknown line: camera; expected description, details, a detail line (two blanks) or a comment (#)"},
        {"object X\nvideo V\n", "2:1",
         "unknown line: video V; expected description, part NAME, action, camera, light, colour N R G B, a detail "
         "line (two blanks) or a comment (#)"},
        {"animation X\ntime 0 1\n", "2:6", "expected time START INCREMENT FRAMES: three words, \"\" for an empty one"},
        {"object X\ncolour 1 2 3\n", "2:8", "expected colour N R G B, each a number 0 to 255"},
        {"object X\ndescription " + std::string(47, 'd') + "\n", "2:59", "a description line holds at most 46 characters"},
        {"object X\npart " + std::string(32, 'P') + "\n", "2:37", "part name longer than 31 characters"},
        {"animation X\nvideo " + std::string(16, 'V') + "\n", "2:22", "a video file name has at most 15 characters"},
        {"object X\npart P\n\t" + std::string(256, 'A') + "\n", "3:258", "detail line longer than 255 characters"},
        {"# nothing but a comment\n", "1:1", "the first line names the document: object, animation or frames NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        documents::TextDocument doc;
        const documents::TextError error = documents::parse_document_text(c.text, config::ColorChart{}, doc);
        EXPECT_EQ(error.place(), c.place);
        EXPECT_EQ(error.message, c.message);
    }
}

// The text is UTF-8 and holds only what a document can: every other byte
// or character is refused where it stands (the column counts characters).
TEST(document_text, what_no_document_holds_is_refused_at_its_line_and_column) {
    using namespace std::string_literals;
    struct Case {
        // A std::string, because some cases hold a NUL and a plain pointer would end the text
        // there; their literals need the s suffix for the same reason.
        std::string text;
        const char* place;  // empty: the text is read
        const char* message;
    };
    // Columns count characters, not bytes: in the third case the two bytes of the first character
    // fill column 6, so the stray byte is at 7. Of two carriage returns before a line feed only
    // the last belongs to the line end, so the other is refused at column 11. A comment may hold a
    // tab or a character without a code, as the last case shows, but must still be valid UTF-8.
    const Case cases[] = {
        {"object X\ndescription caf\xE9 au lait\n", "2:16", "not UTF-8: a sequence cut short"},
        {"object X\npart \xC0\xAF\n", "2:6", "not UTF-8: an overlong form"},
        {"object X\npart \xC3\xA9\x80\n", "2:7", "not UTF-8: a continuation byte without a first byte"},
        {"object X\npart A\n  X = \xED\xA0\x80\n", "3:7", "not UTF-8: a surrogate (U+D800 to U+DFFF)"},
        {"object X\npart A\n  \xF4\x90\x80\x80\n", "3:3", "not UTF-8: a code past U+10FFFF"},
        {"object X\npart A\n  \xE2\x88", "3:3", "not UTF-8: a sequence cut short"},
        {"# caf\xE9\nobject X\n", "1:6", "not UTF-8: a sequence cut short"},
        {"animation X\ntime 0 1 5\r\r\n", "2:11", "the control character U+000D cannot stand in a document"},
        {"animation X\ntime 0\r 1 5\n", "2:7", "the control character U+000D cannot stand in a document"},
        {"animation X\ntime a\0 1 1\n"s, "2:7", "the control character U+0000 cannot stand in a document"},
        {"object X\ndescription a\0b\n"s, "2:14", "the control character U+0000 cannot stand in a document"},
        // A tab of the indentation is two blanks; any other is refused.
        {"frames X\ndetails\n  X =\t1\n", "3:6", "the control character U+0009 cannot stand in a document"},
        {"frames X\ndetails\n\t X =\t1\n", "3:7", "the control character U+0009 cannot stand in a document"},
        {"object X\ndescription 5 \xE2\x82\xAC\n", "2:15", "the character U+20AC has no code in code page 437"},
        {"\xEF\xBB\xBFobject X\r\n# \t\xE2\x82\xAC is no code\r\ndescription \xCF\x80r\xC2\xB2", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        documents::TextDocument doc;
        const documents::TextError error = documents::parse_document_text(c.text, config::ColorChart{}, doc);
        // A text that reads has no place to report, so its case expects an empty place along with
        // an empty message.
        EXPECT_EQ(error.ok() ? "" : error.place(), c.place);
        EXPECT_EQ(error.message, c.message);
    }
}

// Fields that hold what the form must quote or cannot hold: each document
// is written as a text that reads back to the document (or to what the
// form keeps of it), and that document gives the same text.
TEST(document_text, every_document_goes_to_a_text_that_reads_back_to_it) {
    const config::ColorChart chart = system_chart();
    struct TimeCase {
        const char* field;
        const char* word;  // as the time line writes it
    };
    // A word is quoted when it is empty, holds a blank or begins with a quote, and quotes inside
    // it are then doubled: \"5 becomes \"\"\"5\". A quote further on, as in 5\", and a leading #
    // need nothing. Control characters are written as their code page 437 glyphs, and the byte FF
    // becomes a no-break space, which does not count as a blank.
    const TimeCase times[] = {
        {"\"5", "\"\"\"5\""}, {"5\"", "5\""},      {"", "\"\""},   {"\"", "\"\"\"\""},     {" ", "\" \""},
        {"a b", "\"a b\""},   {"a\"\"b", "a\"\"b"}, {"#1", "#1"}, {"\r\n", "\xE2\x99\xAA\xE2\x97\x99"},
        {"\xFF\xE3", "\xC2\xA0\xCF\x80"},
    };
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.field);
        documents::AnimationDocument doc = documents::new_animation_document("ANIM", chart);
        documents::set_text(doc.starting_time, c.field);
        documents::set_text(doc.frame_count, c.field);
        const std::string text = documents::animation_text(doc, chart);
        // The field stands first and last on the line, so its quoting is tried both before another
        // word and at the line end. The 0 between is the increment a new animation starts with.
        EXPECT_NE(text.find(std::string("\ntime ") + c.word + " 0 " + c.word + "\n"), std::string::npos) << text;
        documents::TextDocument back;
        const documents::TextError error = documents::parse_document_text(text, chart, back);
        ASSERT_TRUE(error.ok()) << error.place() << ": " << error.message << "\n" << text;
        EXPECT_EQ(animation_bytes(back.animation), animation_bytes(doc));
        EXPECT_EQ(documents::animation_text(back.animation, chart), text);
    }

    // What only a file from elsewhere holds: a description past its 46th
    // character, a NUL inside a line, a name that names no document.
    documents::ObjectDocument doc = documents::new_object_document("MY-BALL", chart);
    // doc holds what the text form cannot carry, and kept is what should come back from it: the
    // hyphen dropped from the name, the description cut to 46 characters and the NUL turned into a
    // blank.
    documents::ObjectDocument kept = documents::new_object_document("MYBALL", chart);
    const std::string long_description(47, 'd');
    documents::set_text(doc.description[0], long_description);
    documents::set_text(kept.description[0], long_description.substr(0, 46));
    // These go into both documents, since the form carries them unchanged: a # after a keyword
    // starts no comment, and a part may be named by a single blank.
    for (documents::ObjectDocument* d : {&doc, &kept}) {
        documents::set_text(d->description[1], "#not a comment");
        documents::add_section(d->parts, "#");
        documents::add_section(d->parts, " ");
    }
    // The explicit length keeps the NUL and the B after it; without it the string would end at A.
    documents::add_line(doc.parts[0].lines, std::string("A\0B", 3));
    documents::add_line(kept.parts[0].lines, "A B");
    const std::string text = documents::object_text(doc, chart);
    EXPECT_EQ(text.substr(0, text.find('\n')), "object MYBALL");
    documents::TextDocument back;
    const documents::TextError error = documents::parse_document_text(text, chart, back);
    ASSERT_TRUE(error.ok()) << error.place() << ": " << error.message << "\n" << text;
    EXPECT_EQ(back.name, "MYBALL");
    EXPECT_EQ(object_bytes(back.object), object_bytes(kept));
    // The text was written from doc, yet the document read back gives it again, so what is lost
    // goes in the first writing and nothing more after it.
    EXPECT_EQ(documents::object_text(back.object, chart), text);
}

// A file of one endless line is read no further than a line too long for
// any document, and refused at it.
TEST(document_text, a_huge_line_is_refused_after_the_longest_a_document_holds) {
    const std::string path = ::testing::TempDir() + "document_text_huge_line.txt";
    {
        // The inner scope closes the stream before the file is read, so that all 16 MiB of the
        // unfinished third line are on disk by then.
        std::ofstream out(path, std::ios::binary);
        out << "object X\r\npart P\n  ";
        const std::string block(1 << 20, 'A');
        for (int i = 0; i < 16; ++i) out << block;
    }
    std::string text;
    ASSERT_TRUE(documents::read_text_file(path, text));
    // The two whole lines are kept with their line ends, carriage return included. Of the third,
    // just one byte more than the limit is read, enough for the parser to see that it is too long
    // without holding the rest in memory.
    EXPECT_EQ(text.size(), std::string("object X\r\npart P\n").size() + documents::MaxTextLineBytes + 1);
    documents::TextDocument doc;
    const documents::TextError error = documents::parse_document_text(text, config::ColorChart{}, doc);
    // Column 769 is the first one past the 768 bytes a line may have, counted with its two leading
    // blanks.
    EXPECT_EQ(error.place(), "3:769");
    EXPECT_EQ(error.message, "the line is longer than 768 bytes, which no line of a document is");
    std::remove(path.c_str());

    EXPECT_FALSE(documents::read_text_file(::testing::TempDir(), text)) << "a directory";
}

}  // namespace

// volibex check, run as a user runs it: in a workspace made by volibex init,
// on documents written into its WORK directory.
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "cli/document_lines.h"
#include "documents/document_file.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandRun;

// JSON as check writes it, read back by a parser of the grammar's values
// (no number exponents needed), so that the output is proved to be JSON and
// its strings come back as they were.
struct Json {
    enum Kind { Null, Number, String, Array, Object } kind = Null;
    double number = 0;
    std::string string;
    std::vector<Json> items;
    std::map<std::string, Json> fields;
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}
    // The one value of the text, with nothing but blanks around it.
    bool read(Json& value) {
        if (!parse(value)) return false;
        blanks();
        return at_ == text_.size();
    }

private:
    void blanks() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_])) ++at_;
    }
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (text_.compare(at_, n, word) != 0) return false;
        at_ += n;
        return true;
    }
    bool parse(Json& value) {
        blanks();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') {
            value.kind = Json::String;
            return string(value.string);
        }
        if (c == '[') {
            value.kind = Json::Array;
            ++at_;
            blanks();
            if (literal("]")) return true;
            do {
                value.items.emplace_back();
                if (!parse(value.items.back())) return false;
                blanks();
            } while (literal(","));
            return literal("]");
        }
        if (c == '{') {
            value.kind = Json::Object;
            ++at_;
            blanks();
            if (literal("}")) return true;
            do {
                blanks();
                std::string key;
                if (!string(key)) return false;
                blanks();
                if (!literal(":") || !parse(value.fields[key])) return false;
                blanks();
            } while (literal(","));
            return literal("}");
        }
        if (literal("null")) return true;
        size_t used = 0;
        value.kind = Json::Number;
        value.number = std::stod(text_.substr(at_), &used);
        at_ += used;
        return used > 0;
    }
    bool string(std::string& out) {
        if (!literal("\"")) return false;
        while (at_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;  // control characters are escaped
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) return false;
                    const unsigned code = unsigned(std::stoul(text_.substr(at_, 4), nullptr, 16));
                    at_ += 4;
                    if (code < 0x80) {
                        out += char(code);
                    } else if (code < 0x800) {
                        out += char(0xC0 | (code >> 6));
                        out += char(0x80 | (code & 0x3F));
                    } else {
                        out += char(0xE0 | (code >> 12));
                        out += char(0x80 | ((code >> 6) & 0x3F));
                        out += char(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    const std::string& text_;
    size_t at_ = 0;
};

class check_command : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        directory_ = scratch_.path();
        workspace_ = directory_ / "ws";
        ASSERT_TRUE(test_support::init_workspace(workspace_));
        work_ = workspace_ / "WORK";

        documents::ObjectDocument wheel = documents::new_object_document("WHEEL", config::ColorChart{});
        documents::add_line(documents::add_section(wheel.parts, "RIM")->lines, "DISK A, B, C, D AT 0, 0 SIZE 1, 1");
        documents::add_line(wheel.action, "COMPILE");
        documents::add_line(wheel.camera, "POSITION 0, 0, -5");
        ASSERT_TRUE(documents::write_object_file((work_ / "WHEEL.WBJ").string(), wheel));

        documents::AnimationDocument roll = documents::new_animation_document("ROLL", config::ColorChart{});
        documents::add_line(documents::add_section(roll.objects, "WHEEL")->lines, "ROTATE Z, TIME");
        documents::add_line(roll.camera, "FOCUS 2");
        ASSERT_TRUE(documents::write_animation_file((work_ / "ROLL.WNM").string(), roll));

        documents::FrameDocument edit = documents::new_frame_document("EDIT");
        documents::add_line(edit.frame, "FILTER");
        ASSERT_TRUE(documents::write_frame_file((work_ / "EDIT.WVF").string(), edit));
    }
    CommandRun run(const std::string& arguments, const fs::path& dir) {
        return test_support::run_volibex(arguments, dir, directory_);
    }
    CommandRun check(const std::string& files) { return run("check " + files, workspace_); }

    test_support::ScratchDirectory scratch_{"volibex_check_"};
    fs::path directory_, workspace_, work_;
};

TEST_F(check_command, clean_documents_pass_with_exit_code_0) {
    CommandRun r = check("WHEEL.WBJ roll.wnm EDIT.WVF");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The animation's object file is checked under its own name.
    EXPECT_EQ(r.out,
              "WHEEL.WBJ: No problems\nroll.wnm: No problems\nWHEEL.WBJ: No problems\nEDIT.WVF: No problems\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(check_command, faulty_lines_are_listed_then_the_editor_message) {
    documents::ObjectDocument doc;
    ASSERT_TRUE(documents::read_object_file((work_ / "WHEEL.WBJ").string(), doc).ok());
    documents::add_line(documents::add_section(doc.parts, "HUB")->lines, "");
    documents::add_line(doc.parts[1].lines, "SHIFT W, 2\xE3");  // 2π: printed in UTF-8
    documents::add_line(doc.action, "POLYGON 0, 0, 0 : 1, 0, 0");
    documents::add_line(doc.light, "FOCUS 1");
    ASSERT_TRUE(documents::write_object_file((work_ / "BROKEN.WBJ").string(), doc));
    CommandRun r = check("BROKEN.WBJ");
    EXPECT_EQ(r.exit_code, 1);
    // Each line with its column, its reason, a caret under the column; the
    // summary names every faulty section, where the editor's message names
    // the action details, the last it looks at.
    EXPECT_EQ(r.out,
              "BROKEN.WBJ: part HUB line 2:7: error: SHIFT takes the axis X, Y or Z, not W\n"
              "SHIFT W, 2\xCF\x80\n"
              "      ^\n"
              "BROKEN.WBJ: action line 2:1: error: POLYGON is not a statement of action details; it belongs in "
              "object parts\n"
              "POLYGON 0, 0, 0 : 1, 0, 0\n"
              "^\n"
              "BROKEN.WBJ: light line 1:1: error: FOCUS is not a statement of light details; it belongs in camera "
              "details\n"
              "FOCUS 1\n"
              "^\n"
              "BROKEN.WBJ: Syntax error in HUB, action details and light details\n");
}

TEST_F(check_command, animation_objects_are_looked_up_and_checked_in_the_work_directory) {
    documents::AnimationDocument doc;
    ASSERT_TRUE(documents::read_animation_file((work_ / "ROLL.WNM").string(), doc).ok());
    documents::add_line(documents::add_section(doc.objects, "CART")->lines, "SHIFT X, 1");
    documents::add_line(doc.objects[1].lines, "DRAW T = 0 TO 1");
    documents::add_line(doc.camera, "LIGHT CAMERA");
    // The document lies outside the work directory; its objects are still
    // looked up there.
    ASSERT_TRUE(documents::write_animation_file((workspace_ / "TRAIN.WNM").string(), doc));
    CommandRun r = check("./TRAIN.WNM");
    EXPECT_EQ(r.exit_code, 1);
    // A missing object file is among the animation's findings, whatever
    // finding names the message.
    EXPECT_EQ(r.out,
              "./TRAIN.WNM: object CART line 2:1: error: DRAW is not a statement of action details; it belongs in "
              "object parts\n"
              "DRAW T = 0 TO 1\n"
              "^\n"
              "./TRAIN.WNM: camera line 2:1: error: LIGHT is not a statement of camera details; it belongs in light "
              "details\n"
              "LIGHT CAMERA\n"
              "^\n"
              "./TRAIN.WNM: object CART: CART.WBJ not found in the work directory\n"
              "./TRAIN.WNM: Syntax error in CART action details and camera details\n"
              "WHEEL.WBJ: No problems\n");

    // A message of another finding keeps its place, and the faulty
    // sections follow it.
    doc.camera.lines.resize(1);
    ASSERT_TRUE(documents::write_animation_file((workspace_ / "TRAIN.WNM").string(), doc));
    r = check("./TRAIN.WNM");
    EXPECT_TRUE(r.out.ends_with("./TRAIN.WNM: CART file not found; syntax error in CART action details\n"
                                "WHEEL.WBJ: No problems\n"))
        << r.out;

    doc.objects[1].lines.lines.resize(1);
    documents::add_section(doc.objects, "WHEEL");  // named twice, checked once
    ASSERT_TRUE(documents::write_animation_file((work_ / "TRAIN.WNM").string(), doc));
    r = check("TRAIN.WNM");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out,
              "TRAIN.WNM: object CART: CART.WBJ not found in the work directory\n"
              "TRAIN.WNM: CART file not found\n"
              "WHEEL.WBJ: No problems\n");
    doc.objects.pop_back();
    ASSERT_TRUE(documents::write_animation_file((work_ / "TRAIN.WNM").string(), doc));

    // An object file is checked as the compile reads it: its parts' lines;
    // its own action and camera details belong to its preview.
    documents::ObjectDocument cart = documents::new_object_document("CART", config::ColorChart{});
    documents::NamedSection* body = documents::add_section(cart.parts, "BODY");
    documents::add_line(body->lines, "COLOR 40");
    documents::add_line(body->lines, "SPHERE A AT 0");
    ASSERT_TRUE(documents::write_object_file((work_ / "cart.wbj").string(), cart));
    r = check("TRAIN.WNM");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out,
              "TRAIN.WNM: No problems\n"
              "WHEEL.WBJ: No problems\n"
              "CART.WBJ: part BODY line 2:10: error: expected , after A\n"
              "SPHERE A AT 0\n"
              "         ^\n"
              "CART.WBJ: Syntax error in object details\n");

    // One that cannot be read is the worst result.
    fs::copy_file(fs::path(VOLIBEX_TEST_DATA) / "documents" / "object_too_many_parts.WBJ", work_ / "cart.wbj",
                  fs::copy_options::overwrite_existing);
    r = check("TRAIN.WNM");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TRAIN.WNM: No problems\nWHEEL.WBJ: No problems\n");
    EXPECT_EQ(r.err, "volibex check: CART.WBJ: Too many object parts: 31 (at most 30)\n");

    fs::copy_file(work_ / "WHEEL.WBJ", work_ / "cart.wbj", fs::copy_options::overwrite_existing);
    r = check("TRAIN.WNM");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "TRAIN.WNM: No problems\nWHEEL.WBJ: No problems\nCART.WBJ: No problems\n");
}

TEST_F(check_command, exit_codes_over_several_files) {
    documents::FrameDocument empty = documents::new_frame_document("EMPTY");
    ASSERT_TRUE(documents::write_frame_file((work_ / "EMPTY.WVF").string(), empty));
    fs::copy_file(fs::path(VOLIBEX_TEST_DATA) / "documents" / "object_too_many_parts.WBJ", work_ / "BAD.WBJ");

    CommandRun r = check("EDIT.WVF EMPTY.WVF");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "EDIT.WVF: No problems\nEMPTY.WVF: Nothing to execute\n");

    r = check("BAD.WBJ EMPTY.WVF MISSING.WNM NOTES.TXT");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "EMPTY.WVF: Nothing to execute\n");
    EXPECT_NE(r.err.find("BAD.WBJ: Too many object parts: 31 (at most 30)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MISSING.WNM: File not found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("NOTES.TXT: cannot read the file"), std::string::npos) << r.err;
    EXPECT_NE(run("check NOTES.DOC", workspace_).err.find("NOTES.DOC: not a document"), std::string::npos);

    // Without the start-up files there is no workspace to check in.
    r = run("check EDIT.WVF", work_);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("VOLIBEX.CFG"), std::string::npos) << r.err;
}

TEST(json_string, escapes_what_json_wants_and_keeps_utf8) {
    const struct {
        std::string text, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {"a\tb\nc\x01\x1f\x7f", "\"a\\tb\\nc\\u0001\\u001f\\u007f\""},
        {"2\xCF\x80 \xE2\x96\xBA \xF0\x9F\x99\x82", "\"2\xCF\x80 \xE2\x96\xBA \xF0\x9F\x99\x82\""},
        // Bytes that are no UTF-8: a lone continuation, an overlong form, a
        // cut sequence, a surrogate.
        {"\x80|\xC0\xAF|\xE2\x96|\xED\xA0\x80", "\"\\ufffd|\\ufffd\\ufffd|\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli::json_string(c.text), c.json);
        Json back;
        ASSERT_TRUE(JsonReader(c.json).read(back));
    }
}

// --format json: the same findings, one JSON array for editor plugins, with
// the strings escaped so that quotes, backslashes, tabs and the symbols of
// the language come back as they were.
TEST_F(check_command, json_findings_read_back_as_they_were) {
    documents::ObjectDocument doc;
    ASSERT_TRUE(documents::read_object_file((work_ / "WHEEL.WBJ").string(), doc).ok());
    documents::NamedSection* part = documents::add_section(doc.parts, "SAY \"HI\" \\");
    documents::add_line(part->lines, "X = 1\t+ 2");
    documents::add_line(part->lines, "X = 1 \\ 2");
    documents::add_line(part->lines, "PRINT \"\xE3");  // π
    ASSERT_TRUE(documents::write_object_file((work_ / "ODD.WBJ").string(), doc));
    documents::AnimationDocument roll;
    ASSERT_TRUE(documents::read_animation_file((work_ / "ROLL.WNM").string(), roll).ok());
    documents::add_line(documents::add_section(roll.objects, "CART")->lines, "SHIFT X, 1");
    ASSERT_TRUE(documents::write_animation_file((work_ / "CARTS.WNM").string(), roll));
    documents::FrameDocument empty = documents::new_frame_document("EMPTY");
    ASSERT_TRUE(documents::write_frame_file((work_ / "EMPTY.WVF").string(), empty));
    std::ofstream(workspace_ / "ball.txt") << "object BALL\npart BODY\n  COLOR 4\n  SPHERE A B AT 0, 0, 0 SIZE 1\n";

    CommandRun r = check("--format json ODD.WBJ WHEEL.WBJ CARTS.WNM EMPTY.WVF ball.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "");
    Json findings;
    ASSERT_TRUE(JsonReader(r.out).read(findings)) << r.out;
    ASSERT_EQ(findings.kind, Json::Array);
    struct Expected {
        const char* file;
        const char* section;  // null: the whole document
        int line, column;     // 0: null
        const char* reason;
        const char* text;
    };
    const Expected expected[] = {
        {"ODD.WBJ", "part SAY \"HI\" \\", 1, 6, "a tab cannot stand in a detail line; indent with blanks", "X = 1\xE2\x97\x8B+ 2"},  // the tab as its glyph
        {"ODD.WBJ", "part SAY \"HI\" \\", 2, 7, "\\ is not a character of the language", "X = 1 \\ 2"},
        {"ODD.WBJ", "part SAY \"HI\" \\", 3, 7, "a text in quotes needs its closing \"", "PRINT \"\xCF\x80"},
        {"CARTS.WNM", "object CART", 0, 0, "CART.WBJ not found in the work directory", nullptr},
        {"CARTS.WNM", nullptr, 0, 0, "CART file not found", nullptr},
        {"EMPTY.WVF", nullptr, 0, 0, "Nothing to execute", nullptr},
        {"ball.txt", "part BODY", 4, 12, "expected , after A", "  SPHERE A B AT 0, 0, 0 SIZE 1"},
    };
    ASSERT_EQ(findings.items.size(), std::size(expected)) << r.out;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        std::map<std::string, Json>& f = findings.items[i].fields;
        EXPECT_EQ(f.size(), 6u);
        EXPECT_EQ(f["file"].string, e.file);
        EXPECT_EQ(f["section"].kind, e.section ? Json::String : Json::Null);
        if (e.section) {
            EXPECT_EQ(f["section"].string, e.section);
        }
        EXPECT_EQ(f["line"].kind, e.line ? Json::Number : Json::Null);
        EXPECT_EQ(f["line"].number, e.line);
        EXPECT_EQ(f["column"].number, e.column);
        EXPECT_EQ(f["reason"].string, e.reason);
        EXPECT_EQ(f["text"].kind, e.text ? Json::String : Json::Null);
        if (e.text) {
            EXPECT_EQ(f["text"].string, e.text);
        }
    }

    // Clean documents give an empty array and exit code 0.
    r = check("--format json WHEEL.WBJ");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[]\n");
    EXPECT_EQ(check("--format xml WHEEL.WBJ").exit_code, 2);
}

// The manual page's example, as it stands there.
TEST_F(check_command, the_manual_example_says_why_and_where) {
    const std::string text = test_support::manual_block("    ", "object BALL");
    const std::string told = test_support::manual_block("    ", "ball.txt:4:12: error: expected , after A");
    ASSERT_NE(text, "");
    ASSERT_NE(told, "");
    std::ofstream(workspace_ / "ball.txt") << text;
    CommandRun r = check("ball.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, told);
}

}  // namespace

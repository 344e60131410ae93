// The examples of the shipped guide against the program: a new user learns
// the language from them alone, so every one must be what the program
// takes. The guide marks them (data/help/README.md): a line that begins
// with "Example" or with a kind of details ("Action details, ..:") and
// ends with a colon introduces the lines after it that stand further in,
// "Example: LINE" is a one-line example, a line ending in "NAME.txt:"
// introduces a document in its text form and one beginning "Command line"
// a list of commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "language/syntax_checker.h"
#include "platform/cp437.h"
#include "platform/png_file.h"
#include "tests/support/workspace.h"
#include "textui/help_format.h"

namespace {

namespace fs = std::filesystem;
namespace help = textui::help;
using language::DetailKind;
using test_support::CommandRun;

constexpr const char* EntryMark = "\xFE ";  // "■ " begins a statement's entry

const std::pair<const char*, DetailKind> KindNames[] = {{"object parts", DetailKind::ObjectPart},
                                                        {"action", DetailKind::Action},
                                                        {"camera", DetailKind::Camera},
                                                        {"light", DetailKind::Light},
                                                        {"frame", DetailKind::Frame}};

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

size_t indentation(const std::string& line) { return std::min(line.find_first_not_of(' '), line.size()); }

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

struct Example {
    enum Form { Details, Document, Commands } form = Details;
    char section = 0;
    size_t line = 0;      // from 1, in the decoded guide
    std::string entry;    // the statement whose entry holds it, or empty
    std::set<DetailKind> kinds;
    std::string file;     // of a document
    std::vector<std::string> lines;  // code page 437, the marker's indentation taken off
};

std::string where(const Example& e) { return std::string("section ") + e.section + ", guide line " + std::to_string(e.line); }

// The kinds of details a marker names: "object parts" or "KIND details".
std::set<DetailKind> kinds_named(const std::string& head) {
    std::set<DetailKind> kinds;
    const std::string text = lower(head);
    for (const auto& [name, kind] : KindNames) {
        const std::string phrase = kind == DetailKind::ObjectPart ? name : std::string(name) + " details";
        if (text.find(phrase) != std::string::npos) kinds.insert(kind);
    }
    return kinds;
}

bool names_a_kind_first(const std::string& text) {
    const std::string head = lower(text);
    for (const auto& [name, kind] : KindNames) {
        const std::string phrase = kind == DetailKind::ObjectPart ? name : std::string(name) + " details";
        if (starts_with(head, phrase)) return true;
    }
    return false;
}

struct Guide {
    std::vector<Example> examples;
    std::map<std::string, std::set<DetailKind>> entries;  // keyword -> the kinds of its in: line
    std::vector<std::string> faults;                       // markers the convention does not allow
};

Guide read_guide() {
    const std::string share = VOLIBEX_SHARE_DIR;
    const auto files = help::load_help_files(share + "/volibex.lex", share + "/volibex.hlp");
    EXPECT_TRUE(files);
    const std::vector<std::string> lines = files ? help::decode_text(*files) : std::vector<std::string>{};
    Guide guide;
    char section = 0;
    std::string entry;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string text = trimmed(line);
        const size_t mark = line.find("\xB3");  // "│L╞" or "│L├┤d": a heading
        if (mark != std::string::npos && mark + 1 < line.size()) {
            section = line[mark + 1];
            entry.clear();
            continue;
        }
        if (text.empty()) {
            entry.clear();
            continue;
        }
        if (starts_with(line, EntryMark)) {
            std::istringstream head(line.substr(2));
            head >> entry;
            std::set<DetailKind>& kinds = guide.entries[entry];
            if (i + 1 < lines.size() && starts_with(lines[i + 1], "  in: ")) {
                std::istringstream names(lines[i + 1].substr(6));
                for (std::string name; std::getline(names, name, ',');)
                    for (const auto& [kind_name, kind] : KindNames)
                        if (trimmed(name) == kind_name) kinds.insert(kind);
            }
            continue;
        }

        Example example;
        example.section = section;
        example.line = i + 1;
        example.entry = entry;
        const size_t colon = text.find(':');
        const bool ends_with_colon = !text.empty() && text.back() == ':';
        if (ends_with_colon && text.size() > 5 && lower(text).rfind(".txt:") == text.size() - 5) {
            example.form = Example::Document;
            const size_t blank = text.find_last_of(' ');
            example.file = text.substr(blank == std::string::npos ? 0 : blank + 1);
            example.file.pop_back();
        } else if (ends_with_colon && starts_with(text, "Command line")) {
            example.form = Example::Commands;
        } else if (starts_with(text, "Example") || names_a_kind_first(text)) {
            if (colon == std::string::npos) continue;  // prose that begins with the same words
            const std::string rest = trimmed(text.substr(colon + 1));
            example.kinds = kinds_named(text.substr(0, colon));
            if (example.kinds.empty() && !entry.empty()) example.kinds = guide.entries[entry];
            if (example.kinds.empty()) guide.faults.push_back(where(example) + ": an example that names no kind of details");
            if (!rest.empty()) {
                if (!starts_with(text, "Example")) guide.faults.push_back(where(example) + ": text after the marker's colon");
                example.lines.push_back(rest);
                guide.examples.push_back(example);
                continue;
            }
        } else {
            continue;
        }
        // The block: the lines that stand at least two further in.
        const size_t in = indentation(line) + 2;
        while (i + 1 < lines.size() && !trimmed(lines[i + 1]).empty() && indentation(lines[i + 1]) >= in) {
            ++i;
            example.lines.push_back(lines[i].substr(in));
            while (!example.lines.back().empty() && example.lines.back().back() == ' ') example.lines.back().pop_back();
        }
        if (example.lines.empty()) guide.faults.push_back(where(example) + ": a marker with no lines after it");
        guide.examples.push_back(example);
    }
    return guide;
}

const Guide& guide() {
    static const Guide g = read_guide();
    return g;
}

std::string kind_name(DetailKind kind) {
    for (const auto& [name, k] : KindNames)
        if (k == kind) return name;
    return "";
}

// Every example line passes the checker in every kind it is shown for, and
// every statement has at least one example.
TEST(help_examples, every_example_line_passes_the_checker_in_the_kinds_it_is_shown_for) {
    const Guide& g = guide();
    EXPECT_TRUE(g.faults.empty()) << ::testing::PrintToString(g.faults);
    std::set<std::string> shown;
    for (const Example& example : g.examples) {
        if (example.form != Example::Details) continue;
        SCOPED_TRACE(where(example));
        for (DetailKind kind : example.kinds)
            for (const std::string& line : example.lines)
                EXPECT_EQ(language::check_line(kind, line), 0)
                    << "in " << kind_name(kind) << ": " << platform::cp437_to_utf8(line);
        if (!example.entry.empty()) shown.insert(example.entry);
    }
    ASSERT_GT(g.entries.size(), 60u);
    for (const auto& [keyword, kinds] : g.entries) EXPECT_EQ(shown.count(keyword), 1u) << keyword << " has no example";
}

// A scratch workspace made by volibex init, removed afterwards.
class GuideWorkspace {
public:
    GuideWorkspace() : scratch_("help_examples") {
        workspace_ = scratch_.path() / "ws";
        ready_ = test_support::init_workspace(workspace_);
    }
    bool ready() const { return ready_; }
    const fs::path& path() const { return workspace_; }
    CommandRun run(const std::string& arguments) const {
        return test_support::run_volibex(arguments, workspace_, scratch_.path());
    }
    // Writes lines (code page 437) as a UTF-8 text file of the start directory.
    void write(const std::string& file, const std::vector<std::string>& lines) const {
        std::ofstream out(workspace_ / file, std::ios::binary);
        for (const std::string& line : lines) out << platform::cp437_to_utf8(line) << "\n";
    }

private:
    test_support::ScratchDirectory scratch_;
    fs::path workspace_;
    bool ready_ = false;
};

// The picture a run left: whether any pixel is not colour 0, and one pixel
// (x from the left, y from the bottom).
struct Picture {
    bool read = false;
    platform::PngImage image;
    bool drawn() const {
        return std::any_of(image.pixels.begin(), image.pixels.end(), [](uint8_t p) { return p != 0; });
    }
    uint8_t at(int x, int y) const { return image.pixels[size_t((image.height - 1 - y) * image.width + x)]; }
};

Picture read_picture(const fs::path& png) {
    Picture picture;
    picture.read = platform::read_png(png.string(), picture.image) && picture.image.indexed;
    return picture;
}

// Runs an example as the one part of an object previewed from in front, or
// as frame details; the picture it left.
Picture run_example(const GuideWorkspace& ws, const Example& example, DetailKind kind) {
    std::vector<std::string> text;
    std::string command;
    if (kind == DetailKind::ObjectPart) {
        text = {"object EXAMPLE", "part SHOWN"};
        for (const std::string& line : example.lines) text.push_back("  " + line);
        for (const char* line : {"action", "  COMPILE", "camera", "  POSITION 0, 0, -5"}) text.push_back(line);
        command = "preview example.txt -o example.png";
    } else {
        text = {"frames EXAMPLE", "details"};
        for (const std::string& line : example.lines) text.push_back("  " + line);
        command = "run example.txt -o example.png";
    }
    fs::remove(ws.path() / "example.png");
    ws.write("example.txt", text);
    const CommandRun r = ws.run(command);
    EXPECT_EQ(r.exit_code, 0) << "in " << kind_name(kind) << ":\n" << r.out << r.err;
    return read_picture(ws.path() / "example.png");
}

// The statements that put colour on the screen, themselves or through the
// lines of their block.
const std::set<std::string> DrawingStatements = {"PLOT",     "PIXEL",  "POLYGON", "DRAW",  "DISK",  "CYLINDER",
                                                 "SPHERE",   "PRINT",  "MARK",    "SCREEN", "CHANGE"};

// Each example of a drawing statement runs without failure wherever it can
// run (object parts through a preview, frame details through a run), and one
// of them at least draws in each.
TEST(help_examples, the_examples_of_drawing_statements_run_and_draw) {
    GuideWorkspace ws;
    ASSERT_TRUE(ws.ready());
    std::map<std::string, std::set<DetailKind>> drew;
    for (const Example& example : guide().examples) {
        if (example.form != Example::Details || DrawingStatements.count(example.entry) == 0) continue;
        SCOPED_TRACE(where(example));
        for (DetailKind kind : example.kinds) {
            if (kind != DetailKind::ObjectPart && kind != DetailKind::Frame) continue;
            const Picture picture = run_example(ws, example, kind);
            EXPECT_TRUE(picture.read);
            if (picture.drawn()) drew[example.entry].insert(kind);
        }
    }
    for (const std::string& keyword : DrawingStatements) {
        SCOPED_TRACE(keyword);
        ASSERT_EQ(guide().entries.count(keyword), 1u);
        for (DetailKind kind : guide().entries.at(keyword)) {
            if (kind != DetailKind::ObjectPart && kind != DetailKind::Frame) continue;
            EXPECT_EQ(drew[keyword].count(kind), 1u) << "no example draws in " << kind_name(kind);
        }
    }
}

// The guide's CONVERT then ZBUFFER: the pixel it marks is the one the point
// converted lands on, so the depth it read was found there.
TEST(help_examples, the_zbuffer_example_reads_the_depth_where_convert_put_the_point) {
    GuideWorkspace ws;
    ASSERT_TRUE(ws.ready());
    const Example* found = nullptr;
    for (const Example& example : guide().examples)
        if (example.entry == "ZBUFFER" && example.lines.size() > 1) found = &example;
    ASSERT_NE(found, nullptr);
    // The example converts the sphere's nearest point, straight ahead of the
    // camera: it lands on the middle pixel.
    const Picture picture = run_example(ws, *found, DetailKind::ObjectPart);
    ASSERT_TRUE(picture.read);
    EXPECT_EQ(picture.at(160, 100), 15);
}

std::vector<const Example*> examples_of(Example::Form form) {
    std::vector<const Example*> found;
    for (const Example& example : guide().examples)
        if (example.form == form) found.push_back(&example);
    return found;
}

// The documents of the text form, written beside the workspace's start
// directory as the files they are named, then imported.
void write_documents(const GuideWorkspace& ws) {
    for (const Example* document : examples_of(Example::Document)) ws.write(document->file, document->lines);
}

// The first line of a document in its text form: its kind and name.
std::pair<std::string, std::string> document_head(const Example& document) {
    for (const std::string& line : document.lines) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        return {kind, name};
    }
    return {};
}

// The documents in full import without a finding, and each runs: an object's
// preview, an animation's compile, frame details' run.
TEST(help_examples, the_documents_in_full_import_and_run) {
    const std::vector<const Example*> documents = examples_of(Example::Document);
    ASSERT_FALSE(documents.empty());
    GuideWorkspace ws;
    ASSERT_TRUE(ws.ready());
    write_documents(ws);
    std::string files;
    for (const Example* document : documents) files += " " + document->file;
    const CommandRun imported = ws.run("import" + files);
    EXPECT_EQ(imported.exit_code, 0) << imported.out << imported.err;
    for (const Example* document : documents) {
        SCOPED_TRACE(where(*document));
        const auto [kind, name] = document_head(*document);
        const std::string command = kind == "object" ? "preview " + name : kind == "animation" ? "compile " + name : "run " + name;
        const CommandRun r = ws.run(command);
        EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.out << r.err;
    }
}

// The tutorial's lines are those of the documents in full, so that running
// these runs the tutorial.
TEST(help_examples, the_tutorial_shows_the_lines_of_the_documents_in_full) {
    std::string texts;
    for (const Example* document : examples_of(Example::Document))
        for (const std::string& line : document->lines) texts += line + "\n";
    for (const Example& example : guide().examples) {
        if (example.section != 'B' || example.form != Example::Details) continue;
        SCOPED_TRACE(where(example));
        std::string lines;
        for (const std::string& line : example.lines) lines += "  " + line + "\n";
        EXPECT_NE(texts.find(lines), std::string::npos) << platform::cp437_to_utf8(lines);
    }
}

// Every list of commands runs, in a workspace that holds the documents in
// full as text files (and, where the list does not import them itself, in
// WORK as well).
TEST(help_examples, every_command_of_the_guide_runs) {
    const std::vector<const Example*> lists = examples_of(Example::Commands);
    ASSERT_FALSE(lists.empty());
    for (const Example* list : lists) {
        SCOPED_TRACE(where(*list));
        GuideWorkspace ws;
        ASSERT_TRUE(ws.ready());
        write_documents(ws);
        const bool imports = std::any_of(list->lines.begin(), list->lines.end(),
                                         [](const std::string& c) { return starts_with(c, "volibex import "); });
        if (!imports) {
            std::string files;
            for (const Example* document : examples_of(Example::Document)) files += " " + document->file;
            ASSERT_EQ(ws.run("import" + files).exit_code, 0);
        }
        for (const std::string& command : list->lines) {
            ASSERT_TRUE(starts_with(command, "volibex ")) << command;
            const CommandRun r = ws.run(command.substr(8));
            EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.out << r.err;
        }
    }
}

// The tutorial's ball stays inside the picture from the first frame to the
// last: the border rows and columns hold only the background, and every
// frame shows the ball.
TEST(help_examples, the_tutorial_ball_stays_within_the_frame) {
    GuideWorkspace ws;
    ASSERT_TRUE(ws.ready());
    write_documents(ws);
    ASSERT_EQ(ws.run("import ball.txt roll.txt").exit_code, 0);
    ASSERT_EQ(ws.run("compile ROLL --quiet").exit_code, 0);
    const CommandRun exported = ws.run("export ROLL.VDO frames/");
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    const uint8_t background = 9 * 16 + 2;  // the SCREEN of the animation's camera
    int frames = 0;
    for (int frame = 0;; ++frame) {
        char name[32];
        std::snprintf(name, sizeof(name), "ROLL_%04d.png", frame);
        if (!fs::exists(ws.path() / "frames" / name)) break;
        SCOPED_TRACE(name);
        const Picture picture = read_picture(ws.path() / "frames" / name);
        ASSERT_TRUE(picture.read);
        const int w = picture.image.width, h = picture.image.height;
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(picture.at(x, 0), background) << "x " << x;
            EXPECT_EQ(picture.at(x, h - 1), background) << "x " << x;
        }
        for (int y = 0; y < h; ++y) {
            EXPECT_EQ(picture.at(0, y), background) << "y " << y;
            EXPECT_EQ(picture.at(w - 1, y), background) << "y " << y;
        }
        EXPECT_TRUE(std::any_of(picture.image.pixels.begin(), picture.image.pixels.end(),
                                [&](uint8_t p) { return p != background; }));
        ++frames;
    }
    EXPECT_EQ(frames, 20);
}

}  // namespace

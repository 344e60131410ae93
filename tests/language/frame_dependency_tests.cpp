/*
 * Checks the function that decides whether the frames of an animation can be made independently of
 * one another. It returns an empty string when they can, and otherwise a sentence naming the
 * place, the line and the statement that carries state between frames. An animation only names its
 * objects, so each test passes a lookup that turns a name into an object document, or into null
 * when there is none. The cases go from single lines in built documents, through separators and
 * missing objects, to the example files on disk.
 */
#include "language/frame_dependency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "documents/document_text.h"

namespace {

namespace fs = std::filesystem;

// Where a case puts its one line: the camera, the light, the action
// details of object BALL, or its part SKIN (after harmless lines, so that
// the number counts).
enum class Place { Camera, Light, Action, Part };

struct DependencyCase {
    Place place;
    const char* line;
    const char* reason;  // empty: the frames stay independent
};

// Each row builds fresh documents with one line under test, so the reason can come from that line
// alone. The rows with an empty reason are near misses, such as a comparison with SPEED, which
// must not be taken for an assignment.
TEST(frame_dependency, each_statement_that_carries_state_is_refused_with_its_reason) {
    const DependencyCase cases[] = {
        {Place::Action, "WRITE \"OUT\" FLOAT A", "object BALL action line 3: WRITE writes a data file"},
        {Place::Part, "READ \"IN\" FLOAT A[4]", "object BALL part SKIN line 3: READ reads a data file"},
        {Place::Part, "DIAGNOSE A", "object BALL part SKIN line 3: DIAGNOSE waits for a key"},
        {Place::Action, "RANDOMIZE 7", "object BALL action line 3: RANDOMIZE sets the sequence RND draws from in the frames after"},
        {Place::Part, "A = 2 * RND", "object BALL part SKIN line 3: RND draws from one sequence over the whole compile"},
        {Place::Light, "INTENSITY RND", "light details line 3: RND draws from one sequence over the whole compile"},
        {Place::Camera, "SET ZOOM = 2", "camera details line 3: SET writes a global variable"},
        {Place::Action, "SPEED = SPEED + 1", "object BALL action line 3: SPEED = writes a global variable"},
        {Place::Light, "G1 = TIME", "light details line 3: G1 = writes a global variable"},
        {Place::Part, "IF A > 1 LET HEIGHT = 2", "object BALL part SKIN line 3: HEIGHT = writes a global variable"},
        {Place::Action, "ELSE LET HEIGHT = 2", "object BALL action line 3: HEIGHT = writes a global variable"},
        // Frame details' file statements, wherever they stand.
        {Place::Action, "SAVE \"PIC\"", "object BALL action line 3: SAVE writes a file"},
        // Reading a global, a letter's assignment, a comparison with a name
        // and the word in a text carry nothing.
        {Place::Action, "A = SPEED * 2", ""},
        {Place::Part, "IF SPEED = 2 LET A = 1", ""},
        {Place::Part, "TEXT 1, 2, 3, 4, 5, 6 \"RND WRITE SET\"", ""},
        {Place::Part, "A = TIME * COUNT + INC", ""},
        {Place::Action, "// WRITE RND", ""},
    };
    for (const DependencyCase& c : cases) {
        SCOPED_TRACE(c.line);
        documents::AnimationDocument animation;
        documents::ObjectDocument ball;
        ball.parts.emplace_back("SKIN");
        animation.objects.emplace_back("BALL");
        // The order must match the enumerators of Place, whose value is the index used below. The
        // pointers are taken after the object and the part are added, because growing a container
        // can move its elements.
        documents::DetailSection* sections[] = {&animation.camera, &animation.light, &animation.objects[0].lines,
                                                &ball.parts[0].lines};
        for (documents::DetailSection* section : sections) {
            ASSERT_TRUE(documents::add_line(*section, "A = 1"));
            ASSERT_TRUE(documents::add_line(*section, ""));
        }
        ASSERT_TRUE(documents::add_line(*sections[int(c.place)], c.line));
        const std::string reason = language::frame_dependency(
            animation, [&](std::string_view name) { return name == "BALL" ? &ball : nullptr; });
        EXPECT_EQ(reason, c.reason);
    }
}

// The same missing object is tried on both sides of the rule: behind a separator it is ignored,
// and without the separator it makes the animation dependent.
TEST(frame_dependency, objects_after_a_separator_are_not_drawn_and_a_missing_file_is_dependent) {
    documents::AnimationDocument animation;
    documents::ObjectDocument ball;
    animation.objects.emplace_back("BALL");
    ASSERT_TRUE(documents::add_line(animation.objects[0].lines, "COMPILE"));
    const auto lookup = [&](std::string_view name) { return name == "BALL" ? &ball : nullptr; };
    EXPECT_EQ(language::frame_dependency(animation, lookup), "");
    documents::NamedSection separator;
    // The first character of the name is what marks an entry as a separator.
    separator.name[0] = char(documents::SeparatorChar);
    animation.objects.push_back(separator);
    animation.objects.emplace_back("GONE");
    EXPECT_EQ(language::frame_dependency(animation, lookup), "");
    // Removing entry 1, the separator, leaves BALL followed by GONE. The lookup now gets asked for
    // GONE, returns null, and that becomes the reason.
    animation.objects.erase(animation.objects.begin() + 1);
    EXPECT_EQ(language::frame_dependency(animation, lookup), "object GONE: the object file cannot be read");
}

TEST(frame_dependency, shipped_examples_are_classified) {
    std::map<std::string, documents::TextDocument> objects;
    std::map<std::string, documents::TextDocument> animations;
    for (const auto& entry : fs::directory_iterator(fs::path(VOLIBEX_SOURCE_DIR) / "data" / "examples")) {
        if (entry.path().extension() != ".txt") continue;
        // Binary mode keeps line ends and bytes above 127 as they are in the file, leaving their
        // handling to the parser.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        documents::TextDocument doc;
        ASSERT_TRUE(documents::parse_document_text(text, config::ColorChart{}, doc).ok()) << entry.path();
        // Using doc.name as the key is fine beside the move: std::move is only a cast, and the
        // contents leave when the assignment runs, after the key has been used. A second document
        // with the same name would replace the first.
        if (doc.kind == documents::DocumentKind::Object) objects[doc.name] = std::move(doc);
        else if (doc.kind == documents::DocumentKind::Animation) animations[doc.name] = std::move(doc);
    }
    // The returned pointer refers into the objects map, which is no longer changed from here on.
    // The name is copied to a std::string because this map cannot be searched with a string_view.
    const auto lookup = [&](std::string_view name) -> const documents::ObjectDocument* {
        const auto found = objects.find(std::string(name));
        return found == objects.end() ? nullptr : &found->second.object;
    };
    const std::map<std::string, std::string> expected = {
        {"BENCH", ""},
        {"INTRO", ""},
        {"SCENE", ""},
        {"BOUNCE", "object GLOBE action line 1: SET writes a global variable"},
    };
    // Comparing the sizes makes an added example animation fail the test until it gets a row here.
    ASSERT_EQ(animations.size(), expected.size());
    for (const auto& [name, reason] : expected) {
        SCOPED_TRACE(name);
        // Checked before the lookup below, since operator[] would insert an empty document for a
        // missing name.
        ASSERT_EQ(animations.count(name), 1u);
        EXPECT_EQ(language::frame_dependency(animations[name].animation, lookup), reason);
    }
}

}  // namespace

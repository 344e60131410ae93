#pragma once
// The syntax checker: decides from a detail line alone whether it is a
// statement of its kind of details with the right shape, before anything
// runs. It never evaluates: expressions are checked with the evaluator's
// own item-and-pass scheme, without values, so every expression it passes
// is one on which the evaluator makes progress.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document.h"
#include "language/token.h"
#include "config/configuration.h"

namespace language {

// The five kinds of details, each with its own statements.
enum class DetailKind { ObjectPart, Action, Camera, Light, Frame };

struct FaultNotes;

// What one line check counts: the statements that recognised the line and
// the faults found in it. With notes (explain_line's), the first fault is
// also noted with its place and its reason.
struct CheckContext {
    int recognised = 0;
    int faults = 0;
    FaultNotes* notes = nullptr;
};

// The result of a line that could not be checked for lack of memory (the
// lexer gave no tokens); it counts as faulty.
inline constexpr int CheckFailed = -1;

// Fault count of one line: 0 when the line is a valid statement of its kind
// (an empty line or a comment always is), CheckFailed when it could not be
// tokenised. The text is not changed (the check works on a copy).
int check_line(DetailKind kind, std::string_view line);
int check_object_part_line(std::string_view line);
int check_action_line(std::string_view line);
int check_camera_line(std::string_view line);
int check_light_line(std::string_view line);
int check_frame_line(std::string_view line);

// A line's check with an account of its first fault: the column (from 1, in
// characters of the line) where the line stopped fitting its shape and the
// reason, in code page 437: what the shape wanted there and what was found
// ("expected , after A", "SIZE needs a number", "LET takes a letter
// variable, not HEIGHT"). The fault count is check_line's; a valid line has
// column 0 and no reason. It is the same check as check_line, only slower
// (the reason is put into words), so that an account is asked for only
// where it is shown.
struct LineCheck {
    int faults = 0;
    int column = 0;
    std::string reason;
};
LineCheck explain_line(DetailKind kind, std::string_view line);

// The statements of a kind of details, each by the token kind it starts
// with: a keyword, or kind::Name for the assignment of a global variable.
// (The assignment to a variable A..Z is allowed in every kind.)
std::vector<uint8_t> statement_starts(DetailKind kind);

// Checks the expression that starts at token index start, adds its faults
// to the context and returns the index of the first token after it.
int check_expression(const TokenLine& line, CheckContext& context, int start);

// Where a faulty line of a document stands.
enum class DetailPlace {
    Part,    // lines of object part `section`
    Action,  // action details of an object document
    Camera,
    Light,
    Object,  // action details of object `section` of an animation
    Frame,
};

struct FaultyLine {
    DetailPlace place;
    int section;  // index of the part or object; -1 for the other places
    int line;     // index from 0
};

// The outcome of a whole-document check. The code and the message are those
// the editor shows after the check (the screen shows "Please wait" while it
// runs and the message with the error attribute); code 0 and an empty
// message mean the document is free of errors.
struct DocumentCheck {
    int code = 0;
    std::string message;
    std::vector<FaultyLine> faulty_lines;  // every faulty line, in document order
};

// Object document: code 1 "Syntax error in " + the first faulty part's
// name, 2 "Syntax error in camera details", 3 "Syntax error in light
// details", 5 "Syntax error in action details", 4 "No object parts",
// 7 "No camera details", 8 "No action details". The later tests of the
// check override the earlier ones, so an error in the action details wins
// over one in a part.
DocumentCheck check_object_document(const documents::ObjectDocument& document);

// Animation document, with the object files looked up in the work
// directory: 1 "Syntax error in " + object +
// " action details", 2 object + " file not found", 3 "No objects to
// compile", 4 "Syntax error in camera details", 5 "Syntax error in light
// details", 7 "No camera details", 8 "No action details in " + object,
// 9 "Frame count in time details", 10 "Object " + object + ": 1 to 8
// letters and digits", 11 "Video file name: 1 to 8 letters and digits"
// (the names are file names, and no other is looked up or written). Objects
// after a separator item are not part of the animation and are not checked.
// With ObjectFiles::Unchecked no file is looked up: an import writes an
// animation whose objects may come later, and says itself which are not
// there yet; an empty name is still 2, since no file can ever have it.
enum class ObjectFiles : uint8_t { LookedUp, Unchecked };
DocumentCheck check_animation_document(const documents::AnimationDocument& document,
                                       const config::Configuration& config,
                                       ObjectFiles object_files = ObjectFiles::LookedUp);

// Video frame editor document, as its execute key checks it: 1 "Syntax
// Error" when a line is faulty, 2 "Nothing to execute" when there are no
// lines.
DocumentCheck check_frame_document(const documents::FrameDocument& document);

}  // namespace language

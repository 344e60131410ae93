/*
 * Checks that a small drawing language accepts and refuses the right lines, first line by line and
 * then for whole documents. The line tests run tables of text through check_line and explain_line
 * for five kinds of details, using Kinds and KindLetters as parallel tables, and require both
 * functions to agree. Further tests compare the verdict on expressions with the evaluator, break
 * the lines of the example files on purpose, and probe the limits on items, vertices and line
 * length. The document tests build a faultless document, spoil a fresh copy per case, and compare
 * the code, the message and the listed lines with what is expected.
 */
#include "language/syntax_checker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "documents/document_text.h"
#include "language/evaluator.h"
#include "language/lexer.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using language::DetailKind;
using language::DetailPlace;

// The order matters: entry k belongs to the letter at KindLetters[k] and to position k of every
// valid_in string. A kind moved or added here has to move in those too, and the loops that count
// to 5 have to follow.
constexpr DetailKind Kinds[] = {DetailKind::ObjectPart, DetailKind::Action, DetailKind::Camera,
                                DetailKind::Light, DetailKind::Frame};
// Being a string literal it ends in a zero byte, which the strchr lookup in a later test relies
// on.
constexpr char KindLetters[] = "PACLF";

// A row pairs a line with its verdict for all five kinds. valid_in is read by position up to index
// 4, so it must be written out to five characters: "PA--F" accepts at 0, 1 and 4 and refuses at 2
// and 3.
struct ShapeCase {
    const char* line;
    // The kinds of details that accept the line: P parts, A action,
    // C camera, L light, F frame; "-" where the line is faulty.
    const char* valid_in;
};

// Walks the half-open range from begin to end and checks each line once per kind, so a table of 10
// rows makes 50 rounds.
void expect_cases(const ShapeCase* begin, const ShapeCase* end) {
    for (const ShapeCase* c = begin; c != end; ++c) {
        for (int k = 0; k < 5; ++k) {
            // The trace lives for one round of the loop and is printed with a failure in it.
            // Without it a failed expectation would show only this shared function, not the row or
            // the kind that caused it.
            SCOPED_TRACE(std::string("line '") + c->line + "' in " + KindLetters[k]);
            // A kind accepts the line when its own letter stands at its own position. For "PAC--"
            // and k = 3 this compares '-' with 'L', so light details must refuse the line. A
            // letter in the wrong place also reads as a refusal.
            const bool valid = c->valid_in[k] == KindLetters[k];
            // Only zero or not zero is compared with the table. How many faults a bad line yields
            // is left open, so the checker may count several for one mistake.
            int faults = language::check_line(Kinds[k], c->line);
            if (valid)
                EXPECT_EQ(faults, 0);
            else
                EXPECT_NE(faults, 0);
            // The account of a line is the same check: the same count, and
            // a place and a reason exactly when the line is faulty.
            const language::LineCheck explained = language::explain_line(Kinds[k], c->line);
            // The two functions have to count alike, so that a caller may use the plain count for
            // a verdict and the explanation for display without the two contradicting each other.
            EXPECT_EQ(explained.faults, faults);
            // Columns count from 1, which leaves values of 0 or less to mean that there is nothing
            // to point at.
            EXPECT_EQ(explained.column > 0, faults != 0);
            EXPECT_EQ(!explained.reason.empty(), faults != 0);
            // One past the last character is allowed, because a line can fail by ending too early.
            // "X =" has 3 characters and its fault lies at column 4, where the number should have
            // begun.
            EXPECT_LE(explained.column, int(std::strlen(c->line)) + 1);
        }
    }
}

// The rows follow a pattern: a plain assignment to a letter, IF and ELSE pass in all five kinds;
// arrays, text variables, PIXEL values, loops, labels and array declarations pass in parts,
// actions and frames; setting a global passes everywhere but in frames. A LET inherits the limits
// of its assignment, so "IF A = 1 LET B[2] = 3" is "PA--F" although the IF alone is "PACLF".
TEST(syntax_checker, control_statements_and_assignments_per_kind) {
    const ShapeCase cases[] = {
        {"", "PACLF"},
        {"    ", "PACLF"},
        {"// only a comment, x = (", "PACLF"},
        {"X = 1 // a comment after a statement", "PACLF"},
        {"x = 1 + 2 * 3", "PACLF"},
        {"X = \"TEXT\"", "PACLF"},  // a string counts as a value
        {"X = 1 2", "-----"},
        {"X = (1", "-----"},
        {"X = 1)", "-----"},
        {"X =", "-----"},
        {"X 1", "-----"},
        {"X = PIXEL 1, 2", "PA--F"},
        {"X = PIXEL 1", "-----"},
        {"A[1] = 2", "PA--F"},
        {"A[I][J + 1] = PIXEL 3, 4", "PA--F"},
        {"A[1 = 2", "-----"},
        {"S$ = \"A\", 1, T$", "PA--F"},
        {"S$ = \"A\" 1", "-----"},
        {"S$ = \"A\",", "-----"},
        {"GLOBAL1 = 5", "PACL-"},
        {"GLOBAL1 5", "-----"},
        {"SET G1 = 5", "PACL-"},
        {"SET 5 = 5", "-----"},
        {"IF A = 1", "PACLF"},
        {"IF A < 1 AND B >= 2 OR C <> 3", "PACLF"},
        {"IF A = 1 LET B = 2", "PACLF"},
        {"IF A = 1 B = 2", "-----"},
        {"IF A = 1 LET B[2] = 3", "PA--F"},
        {"IF A = 1 LET GG = 3", "-----"},
        {"IF", "-----"},
        {"ELSE", "PACLF"},
        {"ELSE IF A = 1", "PACLF"},
        {"ELSE IF A = 1 LET B = PIXEL 1, 2", "PA--F"},
        {"ELSE LET A = 1", "PACLF"},
        {"ELSE B", "-----"},
        {"WHILE A < 10", "PA--F"},
        {"FOR I = 1 TO 10", "PA--F"},
        {"FOR I = 1 TO 10 STEP -2", "PA--F"},
        {"FOR I = 1, 10", "-----"},
        {"FOR 1 = 1 TO 10", "-----"},
        {"CALL spin", "PA--F"},
        {"LABEL spin", "PA--F"},
        {"CALL 5", "-----"},
        {"CALL spin 5", "-----"},
        {"END", "PA--F"},
        {"END 1", "-----"},
        {"FLOAT A[10]", "PA--F"},
        {"CHAR B[4][5]", "PA--F"},
        {"FLOAT A", "-----"},
        {"FLOAT A[2][3][4]", "-----"},
        {"READ \"DATA\" FLOAT A[10]", "PA--F"},
        {"READ \"DATA\", N CHAR A[2][3]", "PA--F"},
        {"READ \"DATA\" A[10]", "-----"},
        {"WRITE \"OUT\" FLOAT A", "PA--F"},
        {"WRITE \"OUT\" CHAR A[1]", "-----"},
        {"DIAGNOSE \"X=\", X", "PA--F"},
        {"DIAGNOSE", "-----"},
        {"?", "-----"},
        {"5", "-----"},
    };
    // The bounds come from the array itself, so a row added to the table is checked without a
    // count to adjust.
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(syntax_checker, placing_and_drawing_statements_per_kind) {
    // The escapes are single bytes, not UTF-8 sequences. A hex escape in C++ swallows every hex
    // digit that follows it, so the blank in "\x10 30" is needed: without it the compiler would
    // read one escape made of all four digits.
    const ShapeCase cases[] = {
        {"SHIFT X, 5", "PAC--"},
        {"ROTATE Z, 90\xF8", "PAC--"},  // 90°
        {"SHIFT W, 5", "-----"},
        {"SHIFT X 5", "-----"},
        {"SHIFT X, 5, 6", "-----"},
        {"POLAR Y, 1, 2", "PAC--"},
        {"ALIGN X, 1, 2, 3", "PA---"},
        {"ALIGN X, 1, 2", "-----"},
        {"POSITION 1, 2, 3", "PAC--"},
        {"DISPLACE 1, -2, 3", "PAC--"},
        {"POSITION 1, 2", "-----"},
        {"DIRECTION 0, 0, 1", "--C--"},
        {"POST", "PA---"},
        {"RADIAL 2", "PA-L-"},
        {"QUALITY 5", "PA---"},
        {"COLOR 31", "PA---"},
        {"LUSTER 1", "PA---"},
        {"RANDOMIZE 7", "PA---"},
        {"MODE 2", "PA---"},
        {"COLOR", "-----"},
        {"NORMAL", "PA--F"},
        {"FAST", "PA--F"},
        {"WIRE", "PA---"},
        {"GAPFILL", "-A---"},
        {"COMPILE", "-A---"},
        {"COMPILE \"WHEEL\", \"AXLE\"", "-A---"},
        {"DRAW T = 0 TO 1", "P----"},
        {"DRAW T = 0", "-----"},
        {"POLYGON 0, 0, 0 : 1, 0, 0", "P----"},
        {"POLYGON 0, 0, 0", "-----"},
        {"POLYGON 0, 0, 0 : 1, 0", "-----"},
        {"POLYGON 0, 0, 0 : 1, 0, 0 :", "-----"},
        {"PLOT 1, 2, 3", "P----"},
        {"DISTANCE 1, 2 = 3", "P----"},
        {"PIXEL 1, 2 = 3", "P---F"},
        {"PIXEL 1, 2", "-----"},
        {"COMPASS 1, 2 TO A, B", "P----"},
        {"CONVERT 1, 2, 3 TO A, B", "P----"},
        {"ZBUFFER 1, 2 TO A, B, C", "P----"},
        {"ZBUFFER 1, 2 TO A, B, 3", "-----"},
        {"DISK A, B, C, D AT 1, 2 SIZE 3, 4", "P----"},
        {"CYLINDER A, B, C, D AT 1, 2, 3 SIZE 4, 5, 6", "P----"},
        {"SPHERE A, B AT 1, 2, 3 SIZE 4", "P----"},
        {"SPHERE A, B AT 1, 2, 3 SIZE 4, 5", "-----"},
        {"TEXT A, B AT 1, 2 SIZE 3, 4", "P---F"},
        {"PRINT \"HELLO\", X", "P---F"},
        {"PRINT", "-----"},
        // MARK: ► 16, ◄ 17, ▲ 30, ▼ 31, « 174, » 175, ■ 254, ∩ 239
        {"MARK 1, 2, 10, 20 \x10 30, 20 \x1E 30, 40", "P---F"},
        {"MARK 1, 2, 10, 20 \xAE 5", "P---F"},
        {"MARK 1, 2, 10, 20 \xAF 5, 6 \xFE 40, 40 \x11 50, 50 \xEF 60, 60 \x1F 70, 70", "P---F"},
        {"MARK 1, 2, 10, 20", "-----"},
        {"MARK 1, 2, 10, 20 \x10 30, 20 5", "-----"},
        {"MARK 1, 2, 10, 20 \xFE", "-----"},
        {"MARK 1", "-----"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

// Some statements have two shapes, and both need a row: LIGHT takes either CAMERA or three
// numbers, and CHART either assigns three values with = or reads three variables with TO. Rows
// that mix the shapes, such as "LIGHT CAMERA, 1", must fail in every kind.
TEST(syntax_checker, camera_light_and_frame_statements_per_kind) {
    const ShapeCase cases[] = {
        {"FOCUS 2", "--C--"},
        {"ASPECT 1.2", "--C--"},
        {"SCREEN 0", "--C-F"},
        {"LIGHT CAMERA", "---L-"},
        {"LIGHT 1, 2, 3", "---L-"},
        {"LIGHT CAMERA, 1", "-----"},
        {"LIGHT 1, 2", "-----"},
        {"INTENSITY 1", "---L-"},
        {"AMBIENCE 0.2", "---L-"},
        {"SPECULAR 5", "---L-"},
        {"LOAD \"CLIP\" FRAME 0", "----F"},
        {"OVERLAY \"CLIP\", N FRAME N + 1", "----F"},
        {"LOAD \"CLIP\"", "-----"},
        {"SAVE \"OUT\"", "----F"},
        {"SAVE \"OUT\" DELTA", "----F"},
        {"SAVE \"OUT\" DELTA 1", "-----"},
        {"DELETE \"OUT\"", "----F"},
        {"LOADCHART \"CLIP\"", "----F"},
        {"SAVECHART", "----F"},
        {"MOUSE A, 5 COLOR 7", "----F"},
        {"MOUSE A, 5", "-----"},
        {"CHANGE 1 TO 2", "----F"},
        {"FILTER", "----F"},
        {"FILTER 3", "----F"},
        {"MOVE 1, 2", "----F"},
        {"COLORCHART C", "----F"},
        {"COLORCHART 1", "-----"},
        {"CHART 20 = 1, 2, 3", "----F"},
        {"CHART 20 TO R, G, B", "----F"},
        {"CHART 20", "-----"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

// Expressions through the one statement every kind accepts.
TEST(syntax_checker, expressions_pass_exactly_when_the_evaluator_makes_progress) {
    // One flag serves all five kinds, since an expression is judged alike wherever it stands. The
    // refused rows include spellings that other languages allow, such as ".5" and "1E+3".
    struct Case {
        const char* expression;
        bool valid;
    } cases[] = {
        {"-2^2", true},
        {"2^-1", true},
        {"SIN(X)^2", true},
        {"SQRT 4^2", true},
        {"(SIN X)^2", true},
        {"2*SIN X+1", true},
        {"2--3", true},
        {"-(2)", true},
        {"((1))", true},
        {"A[2][3] + B[C[1]]", true},
        {"SIN COS X", true},
        {"\xFB X", true},  // √X
        {"X\xFD", true},   // X²
        {"2\xE3", true},   // 2π
        {"TIME * INC + COUNT + RND", true},
        {"GLOBAL + 1", true},
        {"()", false},
        {"(1]", false},
        {"1 +", false},
        {"* 2", false},
        {"SIN", false},
        {"A$", false},
        {"1 $ 2", false},
        {".5", false},
        {"1E+3", false},
        {"-", false},
        {"A[1", false},
        {"SIN X Y", false},
    };
    for (const Case& c : cases) {
        // The prefix puts X at token 0 and = at token 1, so the expression itself begins at token
        // 2. That is the index handed to the evaluator below; a different prefix would need a
        // different index.
        std::string line = std::string("X = ") + c.expression;
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(line + " in " + KindLetters[k]);
            EXPECT_EQ(language::check_line(Kinds[k], line) == 0, c.valid);
        }
        // The evaluator agrees: what passes reduces (arrays without storage
        // and unknown globals fail later, on their own messages), what is
        // refused fails.
        language::TokenLine tokens = language::tokenize_line(line.data());
        // An assertion rather than an expectation, because the evaluator is about to read these
        // tokens. A failure here leaves the test and skips the remaining expressions.
        ASSERT_TRUE(tokens);
        // A new context for each expression keeps the error count and the message of one row from
        // being taken for those of the next.
        language::ExecContext context;
        language::evaluate_expression(tokens, context, 2);
        const std::string& message = context.message;
        // The two directions are not equally strict. An accepted expression may still fail while
        // running, as "A[2][3] + B[C[1]]" can without storage, as long as the message is not the
        // one for syntax. A refused one must produce an error, whatever its message.
        if (c.valid)
            EXPECT_TRUE(context.error_count == 0 || message != "Expression syntax error") << line << ": " << message;
        else
            EXPECT_NE(context.error_count, 0) << line;
    }
}

// Every faulty line says why and where: the column (from 1) of the token
// where the shape stopped fitting and what it wanted there. One line or more
// for each statement's shape and for each kind of failure.
TEST(syntax_checker, a_faulty_line_says_why_and_where) {
    // Here a row names a single kind by its letter, since both the wording and the verdict can
    // depend on the kind: the same statement may be unknown in one and valid in another.
    struct Case {
        char kind;  // P parts, A action, C camera, L light, F frame
        const char* line;
        int column;
        const char* reason;
    };
    // Columns count bytes from 1 and point at the token that did not fit, while the reason names
    // the token before it. In "SHIFT X 5" the X is at 7 and the 5 at 9, so the fault is at 9,
    // "after X". Where the line just stops, the column is its length plus one: "POLAR Y, 1" has 10
    // characters and fails at 11. A special character such as \x10 is one byte and so one column.
    const Case cases[] = {
        // A missing separator or keyword of the shape.
        {'P', "SPHERE A B AT 0, 0, 0 SIZE 1", 10, "expected , after A"},
        {'P', "SHIFT X 5", 9, "expected , after X"},
        {'P', "POLAR Y, 1", 11, "expected , after 1"},
        {'P', "ALIGN X, 1, 2", 14, "expected , after 2"},
        {'P', "POSITION 1, 2", 14, "expected , after 2"},
        {'C', "DIRECTION 0, 0", 15, "expected , after 0"},
        {'P', "PLOT 1, 2", 10, "expected , after 2"},
        {'P', "X 1", 3, "expected = after X"},
        {'P', "GLOBAL1 5", 9, "expected = after GLOBAL1"},
        {'P', "A[1 = 2", 5, "expected ] after 1"},
        {'P', "X = PIXEL 1", 12, "expected , after 1"},
        {'P', "S$ = \"A\" 1", 10, "expected , after \"A\""},
        {'A', "COMPILE \"WHEEL\" \"AXLE\"", 17, "expected , after \"WHEEL\""},
        {'P', "FOR I = 1, 10", 10, "expected TO after 1"},
        {'P', "DRAW T = 0", 11, "expected TO after 0"},
        {'P', "PIXEL 1, 2", 11, "expected = after 2"},
        {'P', "DISTANCE 1, 2", 14, "expected = after 2"},
        {'P', "COMPASS 1, 2 TO A", 18, "expected , after A"},
        {'P', "CONVERT 1, 2 TO A, B", 14, "expected , after 2"},
        {'P', "DISK A, B, C AT 1, 2 SIZE 3, 4", 14, "expected , after C"},
        {'P', "CYLINDER A, B, C, D AT 1, 2, 3 SIZE 4, 5", 41, "expected , after 5"},
        {'P', "TEXT A, B AT 1, 2 SIZE 3", 25, "expected , after 3"},
        {'F', "TEXT A, B 1, 2 SIZE 3, 4", 11, "expected AT after B"},
        {'P', "READ \"DATA\" A[10]", 13, "expected , after \"DATA\""},
        {'P', "READ \"DATA\", 1 A[10]", 16, "expected an operator after 1"},
        {'A', "WRITE \"DATA\", 1 TO A", 17, "expected FLOAT or CHAR after 1"},
        {'F', "LOAD \"CLIP\"", 12, "expected FRAME after \"CLIP\""},
        {'F', "MOUSE A, 5", 11, "expected COLOR after 5"},
        {'F', "MOUSE A 5 COLOR 7", 9, "expected , after A"},
        {'F', "MOVE 1", 7, "expected , after 1"},
        {'F', "CHART 20", 9, "expected = or TO after 20"},
        {'F', "CHART 20 = 1, 2", 16, "expected , after 2"},
        {'F', "CHANGE 1", 9, "expected TO after 1"},
        {'P', "MARK 1", 7, "expected , after 1"},
        {'P', "MARK 1, 2, 10, 20", 18, "expected an arrow \x11 \x10 \x1E \x1F, \xAE or \xAF after 20"},
        {'P', "MARK X, Y, 0, 0 \x10 2 \x1E 1", 21, "expected , after 2 (each arrow takes a point x, y)"},
        {'P', "MARK 1, 2, 10, 20 \xFE", 19, "expected an arrow \x11 \x10 \x1E \x1F, \xAE or \xAF after 20"},
        // A wrong kind of argument.
        {'P', "SPHERE A, B AT 0, 0, 0 SIZE", 28, "SIZE needs a number"},
        {'P', "COLOR", 6, "COLOR needs a number"},
        {'P', "LUSTER ,", 8, "LUSTER needs a number"},
        {'A', "RANDOMIZE", 10, "RANDOMIZE needs a number"},
        {'L', "RADIAL", 7, "RADIAL needs a number"},
        {'C', "FOCUS", 6, "FOCUS needs a number"},
        {'L', "SPECULAR SPECULAR", 10, "SPECULAR needs a number"},
        {'F', "OVERLAY \"CLIP\" FRAME", 21, "FRAME needs a number"},
        {'P', "X =", 4, "expected a number after ="},
        {'P', "IF HEIGHT < 0 LET SPEED = -SPEED", 19, "LET takes a letter variable, not SPEED"},
        {'P', "IF A = 1 LET GG = 3", 14, "LET takes a letter variable, not GG"},
        {'P', "ELSE LET 5", 10, "LET takes a letter variable, not 5"},
        {'P', "FOR 1 = 1 TO 10", 5, "FOR takes a letter variable, not 1"},
        {'P', "ZBUFFER 1, 2 TO A, B, 3", 23, "ZBUFFER takes a letter variable, not 3"},
        {'F', "COLORCHART 1", 12, "COLORCHART takes a letter variable, not 1"},
        {'F', "CHART 20 TO R, G, 4", 19, "CHART takes a letter variable, not 4"},
        {'A', "WRITE \"OUT\" FLOAT 1", 19, "FLOAT takes a letter variable, not 1"},
        {'P', "SHIFT W, 5", 7, "SHIFT takes the axis X, Y or Z, not W"},
        {'A', "ROTATE", 7, "ROTATE needs the axis X, Y or Z"},
        {'P', "SET 5 = 5", 5, "SET takes the name of a global variable, not 5"},
        {'P', "CALL 5", 6, "CALL takes a label name, not 5"},
        {'P', "LABEL 5", 7, "LABEL takes a label name, not 5"},
        {'P', "FLOAT A", 8, "expected [ after A: an array is A[N] or A[N][M]"},
        {'A', "READ \"DATA\" FLOAT A", 20, "expected [ after A: an array is A[N] or A[N][M]"},
        {'P', "FLOAT A[2][3][4]", 14, "an array has one or two dimensions"},
        {'P', "IF", 3, "IF needs a condition"},
        {'A', "ELSE IF", 8, "IF needs a condition"},
        {'P', "WHILE", 6, "WHILE needs a condition"},
        {'P', "DIAGNOSE", 9, "DIAGNOSE needs a text, a text variable (A$) or a number"},
        {'P', "PRINT", 6, "PRINT needs a text, a text variable (A$) or a number"},
        {'F', "DELETE", 7, "DELETE needs a text, a text variable (A$) or a number"},
        {'F', "LOADCHART \"A\",", 15, "expected a text, a text variable (A$) or a number after ,"},
        {'C', "A[1] = 2", 2, "camera details know no arrays: only V = e"},
        {'L', "X$ = \"A\"", 2, "light details know no text variables: only V = e"},
        {'L', "X = PIXEL 1, 2", 5, "light details know no PIXEL: only V = e"},
        {'P', "ELSE B", 6, "ELSE takes IF, LET or nothing after it, not B"},
        // More than the shape holds: a token after a complete shape.
        {'P', "SHIFT X, 5, 6", 11, "expected the end of the line after 5"},
        {'P', "SPHERE A, B AT 1, 2, 3 SIZE 4, 5", 30, "expected the end of the line after 4"},
        {'P', "CALL spin 5", 11, "expected the end of the line after spin"},
        {'L', "LIGHT CAMERA, 1", 13, "expected the end of the line after CAMERA"},
        {'F', "SAVE \"OUT\" DELTA 1", 18, "expected the end of the line after DELTA"},
        {'F', "SCREEN 0, 1", 9, "expected the end of the line after 0"},
        {'P', "DRAW T = 0 TO 1 STEP 2", 17, "expected the end of the line after 1"},
        {'P', "END 1", 5, "END stands alone: nothing may follow it"},
        {'P', "POST 1", 6, "POST stands alone: nothing may follow it"},
        {'F', "FAST FAST", 6, "FAST stands alone: nothing may follow it"},
        {'P', "NORMAL 2", 8, "NORMAL stands alone: nothing may follow it"},
        {'P', "WIRE 1", 6, "WIRE stands alone: nothing may follow it"},
        {'A', "GAPFILL X", 9, "GAPFILL stands alone: nothing may follow it"},
        {'F', "SAVECHART 1", 11, "SAVECHART stands alone: nothing may follow it"},
        // Too many items.
        {'P', "POLYGON 0, 0, 0", 16, "POLYGON needs at least 2 vertices x, y, z separated by :"},
        {'P', "POLYGON 0,0,0:1,0,0:2,0,0:3,0,0:4,0,0:5,0,0:6,0,0:7,0,0:8,0,0:9,0,0:1,1,0:2,1,0:3,1,0:4,1,0:"
              "5,1,0:6,1,0:7,1,0",
         104, "POLYGON takes at most 16 vertices, not 17"},
        {'A', "X = -1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1", 104,
         "more than 99 items in one expression"},
        // A name too long.
        {'P', "SET VERYLONGNAME1 = 5", 5, "a name has at most 12 letters and digits; VERYLONGNAME1 has 13"},
        {'P', "CALL VERYLONGLABELNAME", 6, "a name has at most 12 letters and digits; VERYLONGLABELNAME has 17"},
        // A wrong keyword, and a statement not of this kind of details.
        {'P', "COLUR 31", 1, "COLUR is not a statement of object parts; did you mean COLOR?"},
        {'A', "ROTATR Z, 1", 1, "ROTATR is not a statement of action details; did you mean ROTATE?"},
        {'P', "SPHERE A, B AT 1, 2, 3 SIZ 4", 24, "expected an operator after 3; did you mean SIZE?"},
        {'C', "FOR I = 1 TO 10", 1, "FOR is not a statement of camera details; it belongs in object parts, action details and frame details"},
        {'A', "POLYGON 0, 0, 0 : 1, 0, 0", 1, "POLYGON is not a statement of action details; it belongs in object parts"},
        {'F', "SET G1 = 5", 1, "SET is not a statement of frame details; it belongs in object parts, action details, camera details and light details"},
        {'F', "GLOBAL1 = 5", 1, "GLOBAL1 is not a statement of frame details, which set no global variables"},
        {'P', "TO 5", 1, "TO is not a statement of object parts"},
        {'P', "5", 1, "5 is not a statement of object parts"},
        // Expressions that do not reduce.
        {'P', "X = 1 2", 7, "expected an operator after 1"},
        {'A', "X = SIN(X)COS(X)", 11, "expected an operator after )"},
        {'P', "X = (1", 7, "expected ) after 1"},
        {'P', "X = (1]", 7, "expected ) after 1"},
        {'A', "Y = A[1][2", 11, "expected ] after 2"},
        {'P', "X = 1)", 6, ") closes no ("},
        {'P', "X = ()", 6, "expected a number after ("},
        {'P', "X = 1 +", 8, "expected a number after +"},
        {'P', "X = 2 * (3 + )", 14, "expected a number after +"},
        {'P', "X = * 2", 5, "expected a number before *"},
        {'P', "X = SIN", 8, "expected a number after SIN"},
        {'P', "X = -", 6, "expected a number after -"},
        {'P', "X = A$", 6, "$ stands only after a letter, in a list (A$)"},
        // Tokens the lexer refused.
        {'P', "?", 1, "? is not a character of the language"},
        {'P', "X = .5", 5, "a number does not begin with a point: write 0.5 for .5"},
        {'P', "X = 1E+3", 5, "1E is not a number: digits follow the E (1E3, 1E-3; no + in the exponent)"},
        {'P', "X = 5.", 5, "5. is not a number: digits follow the point (0.5, 5.0)"},
        {'P', "X = 2000000000000000", 5, "2000000000000000 is larger than a number may be (at most 10^15)"},
        {'P', "X = \"abc", 5, "a text in quotes needs its closing \""},
        {'A', "ROTATE Z, X\xF8", 12, "\xF8 follows the number of degrees (90\xF8)"},
        {'A', "X = 1\t+ 2", 6, "a tab cannot stand in a detail line; indent with blanks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " " + c.line);
        // Turns the letter into an index by its distance from the start of the string: 'F' is
        // found at offset 4 and gives DetailKind::Frame. The letter of a row must be one of the
        // five, as strchr returns null for others and the subtraction would then mean nothing.
        const DetailKind kind = Kinds[std::strchr(KindLetters, c.kind) - KindLetters];
        const language::LineCheck check = language::explain_line(kind, c.line);
        // Repeats the agreement between the two functions that expect_cases demands, because these
        // rows do not pass through it.
        EXPECT_EQ(check.faults, language::check_line(kind, c.line));
        EXPECT_NE(check.faults, 0);
        // For limits, the column is that of the first token too many. In the POLYGON row a vertex
        // and its colon take 6 columns from column 9 on, so the 17th vertex would start at 105 and
        // the colon before it, at 104, is reported. In the long sum item n stands at column 4 + n,
        // so item 100 is at 104 as well.
        EXPECT_EQ(check.column, c.column);
        // The whole sentence is compared, so a change to the wording in the checker needs the same
        // change in the rows above.
        EXPECT_EQ(check.reason, c.reason);
    }
}

// Broken copies of every detail line of the shipped examples, as a user
// breaks lines while typing: a token left out, the line cut after a token,
// a stray comma put in. Each copy that is faulty says where, within the
// line or just after it, and why, in words of its own.
TEST(syntax_checker, every_broken_copy_of_the_examples_says_why_and_where) {
    // Counts the copies that were really refused. The expectations inside the loops run only for
    // those, so without this count the test would pass even if no line had been read.
    int faulty = 0;
    // The order in which the directory yields its files is unspecified, but nothing here depends
    // on it. A missing directory throws, which the test framework reports as a failure.
    for (const auto& entry : fs::directory_iterator(fs::path(VOLIBEX_SOURCE_DIR) / "data" / "examples")) {
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode hands the parser the bytes as they are stored, without translating line ends
        // on platforms that would do so.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named text instead of reading the file.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        documents::TextDocument doc;
        ASSERT_TRUE(documents::parse_document_text(text, config::ColorChart{}, doc).ok());
        // Pairs each section with the kind whose rules apply to it. Camera and light appear twice
        // because an object and an animation have their own. The pointers refer into doc, so doc
        // must stay alive and unchanged until the loops below are done.
        std::vector<std::pair<DetailKind, const documents::DetailSection*>> sections = {
            {DetailKind::Action, &doc.object.action},   {DetailKind::Camera, &doc.object.camera},
            {DetailKind::Light, &doc.object.light},     {DetailKind::Camera, &doc.animation.camera},
            {DetailKind::Light, &doc.animation.light},  {DetailKind::Frame, &doc.frames.frame}};
        // The number of parts varies by file, so they are appended one by one. The lines under
        // each object of an animation follow below and are checked by the rules for action
        // details, like the action section of an object.
        for (const documents::NamedSection& part : doc.object.parts) sections.push_back({DetailKind::ObjectPart, &part.lines});
        for (const documents::NamedSection& object : doc.animation.objects) sections.push_back({DetailKind::Action, &object.lines});
        for (const auto& [kind, section] : sections) {
            for (const std::string& line : section->lines) {
                // tokenize_line is given a writable pointer, so it works on a copy. The pieces
                // below are cut from line, which must still hold the text as it was read.
                std::string copy = line;
                std::vector<language::TokenSpan> spans;
                ASSERT_TRUE(language::tokenize_line(copy.data(), spans));
                // The last span is left alone. Adding on the left instead of subtracting on the
                // right matters for an empty list, where size() - 1 would wrap round to a huge
                // number and the loop would read past the end.
                for (size_t i = 0; i + 1 < spans.size(); ++i) {
                    const size_t start = size_t(spans[i].start), end = size_t(spans[i].end);
                    // Three copies per token, with end being the offset just past it. For "SHIFT
                    // X, 5" and the token X, from 6 to 7, they are "SHIFT , 5" with the token
                    // gone, "SHIFT X" cut after it, and "SHIFT X ,, 5" with a comma put in. The
                    // list holds its own strings, which last as long as the loop.
                    for (const std::string& broken : {line.substr(0, start) + line.substr(end), line.substr(0, end),
                                                      line.substr(0, end) + " ," + line.substr(end)}) {
                        const int faults = language::check_line(kind, broken);
                        const language::LineCheck check = language::explain_line(kind, broken);
                        ASSERT_EQ(check.faults, faults) << broken;
                        // Breaking a line does not always make it faulty: COMPILE with a list of
                        // names, cut after its first word, is still a valid action line. Such
                        // copies are skipped, but only after both functions have agreed on them.
                        if (faults == 0) continue;
                        ++faulty;
                        EXPECT_GE(check.column, 1) << broken;
                        EXPECT_LE(check.column, int(broken.size()) + 1) << broken;
                        EXPECT_FALSE(check.reason.empty()) << broken;
                        // A reason with this phrase in it fails the test even though it is not
                        // empty, so a general excuse cannot stand in for an explanation of the
                        // particular fault.
                        EXPECT_EQ(check.reason.find("cannot be worked out"), std::string::npos) << broken;
                    }
                }
            }
        }
    }
    // The bound depends on the example files as well as on the checker: removing or shortening
    // examples can bring the count below it without any change in the language.
    EXPECT_GT(faulty, 1000);
}

// Builds a sum of ones with no blanks: sum_of(3) is "1+1+1". For n values there are n - 1
// operators, hence 2n - 1 items. The first value is put in before the loop, so a count of 1 or
// less still gives "1".
std::string sum_of(int values) {
    std::string text = "1";
    for (int i = 1; i < values; ++i) text += "+1";
    return text;
}

TEST(syntax_checker, expression_of_100_items_is_refused) {
    // 50 values and 49 operators are 99 items; a unary minus makes 100.
    EXPECT_EQ(language::check_action_line("X = " + sum_of(50)), 0);
    EXPECT_NE(language::check_action_line("X = -" + sum_of(50)), 0);
    // 49 values and 48 operators are 97 items, and the minus makes 98. It passes, which shows that
    // the line before fails by its length and not by its leading minus.
    EXPECT_EQ(language::check_action_line("X = -" + sum_of(49)), 0);
}

TEST(syntax_checker, polygon_takes_2_to_16_vertices) {
    // Runs from one below the lower limit to one above the upper, so both edges are tested from
    // both sides.
    for (int vertices = 1; vertices <= 17; ++vertices) {
        std::string line = "POLYGON 0, 0, 0";
        // Adds the vertices after the first. With vertices = 3 the line becomes "POLYGON 0, 0, 0 :
        // 1, 1, 0 : 2, 1, 0"; with 1 the loop does not run and the lone vertex must be refused.
        for (int v = 1; v < vertices; ++v) line += " : " + std::to_string(v) + ", 1, 0";
        SCOPED_TRACE(line);
        EXPECT_EQ(language::check_object_part_line(line) == 0, vertices >= 2 && vertices <= 16);
    }
}

TEST(syntax_checker, check_expression_returns_the_token_that_ends_it) {
    // An array and not a pointer to a literal, since the tokenizer takes writable text. The tokens
    // are X at 0, = at 1, 3 at 2, the comma at 3 and 4 at 4, which makes 5 the index of the end of
    // the line.
    char text[] = "X = 3 , 4";
    language::TokenLine line = language::tokenize_line(text);
    ASSERT_TRUE(line);
    language::CheckContext context;
    // The expression is the single number at token 2, and the comma that stops it is returned
    // unconsumed. A comma is no fault at this level: whether one may follow is for the statement
    // around the expression to decide.
    EXPECT_EQ(language::check_expression(line, context, 2), 3);
    EXPECT_EQ(line.kind(3), language::kind::Comma);
    EXPECT_EQ(context.faults, 0);
    EXPECT_EQ(language::check_expression(line, context, 4), 5);  // the end of the line
    EXPECT_EQ(context.faults, 0);
    // Starting at the end leaves nothing to read. That is a fault, and the index comes back
    // unmoved, so a caller must not count on the result being larger than what it passed in.
    EXPECT_EQ(language::check_expression(line, context, 5), 5);
    // The context adds up faults over all the calls made with it. It was still 0 after the two
    // calls before, so this 1 comes from the empty expression alone.
    EXPECT_EQ(context.faults, 1);
}

TEST(syntax_checker, checking_leaves_the_text_as_typed_and_takes_long_lines) {
    std::string line = "x = \"abc\"";
    EXPECT_EQ(language::check_frame_line(line), 0);
    // The lower-case letter and the quotes are still there, so any folding or splitting that the
    // check needs must not reach the string of the caller.
    EXPECT_EQ(line, "x = \"abc\"");
    std::string longest = "X = 1" + std::string(250, ' ');
    // 5 characters and 250 blanks make 255. The assertion guards the two checks below, which are
    // meant to put their last characters beyond that length.
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_EQ(language::check_camera_line(longest), 0);
    EXPECT_EQ(language::check_camera_line(longest + "+ 1"), 0);
    // Proves that the text after character 255 is really read. If the line were cut there, only "X
    // = 1" and blanks would be left and the check would pass; the stray numbers at 256 and 258
    // have to be noticed.
    EXPECT_NE(language::check_camera_line(longest + "1 1"), 0);
}

// ---------------------------------------------------------------------------
// Whole documents.

documents::ObjectDocument good_object() {
    // The starting point of the object tests: nothing in it is faulty or absent, so whatever a
    // check reports comes from the change a test made. SHELL is the first section added and is
    // reached as parts[0].
    documents::ObjectDocument doc = documents::new_object_document("BALL", config::ColorChart{});
    documents::add_line(documents::add_section(doc.parts, "SHELL")->lines, "SPHERE A, B AT 0, 0, 0 SIZE 1");
    documents::add_line(doc.action, "COMPILE");
    documents::add_line(doc.camera, "POSITION 0, 0, -5");
    documents::add_line(doc.light, "LIGHT CAMERA");
    return doc;
}

TEST(document_check, object_document_messages) {
    // Change is a plain function pointer, so the lambdas may not capture anything and work on the
    // document alone. Several rows contain more than one problem on purpose: they fix which
    // message wins. The empty document, for instance, lacks action and camera too, yet reports the
    // absent parts.
    struct Case {
        const char* what;
        void (*change)(documents::ObjectDocument&);
        int code;
        const char* message;
    } cases[] = {
        {"clean", [](documents::ObjectDocument&) {}, 0, ""},
        {"empty", [](documents::ObjectDocument& d) { d = documents::ObjectDocument{}; }, 4, "No object parts"},
        {"no action", [](documents::ObjectDocument& d) { d.action.lines.clear(); }, 8, "No action details"},
        {"no camera", [](documents::ObjectDocument& d) { d.camera.lines.clear(); }, 7, "No camera details"},
        {"faulty parts",
         [](documents::ObjectDocument& d) {
             // Both new parts carry the same bad axis, and the message has to name RIM, the
             // earlier of the two.
             documents::add_line(documents::add_section(d.parts, "RIM")->lines, "SHIFT W, 1");
             documents::add_line(documents::add_section(d.parts, "HUB")->lines, "SHIFT W, 1");
         },
         1, "Syntax error in RIM"},
        {"part error and no camera",
         [](documents::ObjectDocument& d) {
             // The cleared camera alone would give code 7. The syntax error in the part takes
             // precedence over it.
             d.camera.lines.clear();
             documents::add_line(d.parts[0].lines, "END 1");
         },
         1, "Syntax error in SHELL"},
        {"camera", [](documents::ObjectDocument& d) { documents::add_line(d.camera, "FOR I = 1 TO 2"); }, 2,
         "Syntax error in camera details"},
        {"camera and light",
         [](documents::ObjectDocument& d) {
             // FOR does not belong in camera details and the light line has a number too many. The
             // light is reported, so of these two the later section wins, unlike among parts,
             // where the first is named.
             documents::add_line(d.camera, "FOR I = 1 TO 2");
             documents::add_line(d.light, "LIGHT CAMERA, 1");
         },
         3, "Syntax error in light details"},
        {"part and action",
         [](documents::ObjectDocument& d) {
             // Faults in a part, in the action and in the light at once: the action is reported,
             // ahead of the light as well as of the part. The order of precedence is thus not
             // simply the order of the sections.
             documents::add_line(d.parts[0].lines, "END 1");
             documents::add_line(d.action, "POLYGON 0, 0, 0 : 1, 0, 0");
             documents::add_line(d.light, "LIGHT 1");
         },
         5, "Syntax error in action details"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, because the changes are not undone and would otherwise pile up.
        documents::ObjectDocument doc = good_object();
        c.change(doc);
        language::DocumentCheck check = language::check_object_document(doc);
        EXPECT_EQ(check.code, c.code);
        EXPECT_EQ(check.message, c.message);
        // Codes 4, 7 and 8 report that something is absent, so there is no line to list. For the
        // syntax codes the list must not be empty, or a caller would have a message but no place
        // to show.
        EXPECT_EQ(check.faulty_lines.empty(), c.code == 0 || c.code == 4 || c.code == 7 || c.code == 8);
    }
}

// The lines are added in the order parts, light, camera, action, and must come back as part,
// action, camera, light. The list is therefore ordered by section and not by time of entry.
TEST(document_check, faulty_lines_are_listed_in_document_order) {
    documents::ObjectDocument doc = good_object();
    documents::add_line(documents::add_section(doc.parts, "RIM")->lines, "OK = 1");
    documents::add_line(doc.parts[1].lines, "RIM = ");
    documents::add_line(doc.light, "FOCUS 1");
    documents::add_line(doc.camera, "FOCUS");
    documents::add_line(doc.action, "GAPFILL 1");
    language::DocumentCheck check = language::check_object_document(doc);
    // An assertion, since the lines below index the list up to 3. "OK = 1" is a valid line and
    // must not be among the four.
    ASSERT_EQ(check.faulty_lines.size(), 4u);
    EXPECT_EQ(check.faulty_lines[0].place, DetailPlace::Part);
    // Sections and lines count from 0 here, unlike columns. SHELL is section 0 and RIM section 1,
    // and within RIM the line "OK = 1" is 0 and "RIM = " is 1.
    EXPECT_EQ(check.faulty_lines[0].section, 1);
    EXPECT_EQ(check.faulty_lines[0].line, 1);
    EXPECT_EQ(check.faulty_lines[1].place, DetailPlace::Action);
    EXPECT_EQ(check.faulty_lines[1].line, 1);
    EXPECT_EQ(check.faulty_lines[2].place, DetailPlace::Camera);
    EXPECT_EQ(check.faulty_lines[3].place, DetailPlace::Light);
    // All faults are listed, but there is one code for the document, and the action decides it as
    // in the table of the test before.
    EXPECT_EQ(check.code, 5);
}

// Gives each animation test a directory of its own with a work directory inside, because checking
// an animation also looks for the files of the objects it names.
class animation_check : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to create
        // files under an empty path.
        ASSERT_FALSE(scratch_.path().empty());
        root_ = scratch_.path();
        // Has to come before the files, since opening a stream for writing does not create the
        // directories on the way.
        fs::create_directories(root_ / "WORK");
        // One name is in lower case and the other in upper case, while the document says WHEEL and
        // CART. The unchanged document must pass, so the search has to ignore case even where the
        // file system does not. Each stream is a temporary and is closed by the end of its
        // statement.
        std::ofstream(root_ / "WORK" / "wheel.wbj") << "x";  // only its existence matters
        std::ofstream(root_ / "WORK" / "CART.WBJ") << "x";
        config_.start_directory = root_.string();
        documents::set_text(config_.work_directory, "WORK");
    }
    test_support::ScratchDirectory scratch_{"volibex_anim_check_"};
    fs::path root_;
    config::Configuration config_;
};

// The starting point of the animation tests. Its two object names match the files the fixture
// creates, so changing either name or the fixture affects the other. WHEEL is objects[0] and CART
// objects[1], and no light line is added, so light details are not required.
documents::AnimationDocument good_animation() {
    documents::AnimationDocument doc = documents::new_animation_document("ROLL", config::ColorChart{});
    documents::add_line(documents::add_section(doc.objects, "WHEEL")->lines, "COMPILE");
    documents::add_line(documents::add_section(doc.objects, "CART")->lines, "SHIFT X, TIME");
    documents::add_line(doc.camera, "POSITION 0, 0, -5");
    return doc;
}

TEST_F(animation_check, animation_document_messages) {
    // As with objects, rows with several problems settle which one is reported. The codes here are
    // a separate set: 1 means a faulty action line of an object, and 4 is the camera, not absent
    // parts.
    struct Case {
        const char* what;
        void (*change)(documents::AnimationDocument&);
        int code;
        const char* message;
    } cases[] = {
        {"clean", [](documents::AnimationDocument&) {}, 0, ""},
        {"no objects", [](documents::AnimationDocument& d) { d.objects.clear(); }, 3, "No objects to compile"},
        {"no frames",
         [](documents::AnimationDocument& d) {
             // With no objects and no frames, the frame count is reported with code 9 and not the
             // absent objects with code 3.
             d.objects.clear();
             documents::set_text(d.frame_count, "0");
         },
         9, "Frame count in time details"},
        {"frame count not a number", [](documents::AnimationDocument& d) { documents::set_text(d.frame_count, "x"); },
         9, "Frame count in time details"},
        {"object without lines", [](documents::AnimationDocument& d) { d.objects[1].lines.lines.clear(); }, 8,
         "No action details in CART"},
        {"faulty action lines",
         [](documents::AnimationDocument& d) {
             // WHEEL without lines would give code 8 on its own. The faulty line in CART, a later
             // object, still wins with code 1.
             d.objects[0].lines.lines.clear();
             documents::add_line(d.objects[1].lines, "POLYGON 1, 2, 3 : 4, 5, 6");
         },
         1, "Syntax error in CART action details"},
        {"missing object file",
         [](documents::AnimationDocument& d) { documents::add_line(documents::add_section(d.objects, "TRAIN")->lines, "COMPILE"); },
         2, "TRAIN file not found"},
        {"objects after a separator are not drawn",
         [](documents::AnimationDocument& d) {
             // The section named by three \xC4 bytes acts as a separator. TRAIN after it has a
             // faulty line and no file, and neither is reported; nor is the separator itself
             // faulted for a name that is not letters and digits.
             documents::add_section(d.objects, "\xC4\xC4\xC4");
             documents::add_line(documents::add_section(d.objects, "TRAIN")->lines, "END 1");
         },
         0, ""},
        {"no camera", [](documents::AnimationDocument& d) { d.camera.lines.clear(); }, 7, "No camera details"},
        {"camera", [](documents::AnimationDocument& d) { documents::add_line(d.camera, "COMPILE"); }, 4,
         "Syntax error in camera details"},
        {"light over missing file",
         [](documents::AnimationDocument& d) {
             // TRAIN has neither a file nor lines, but the bare LIGHT, which lacks its position,
             // is what gets reported.
             documents::add_section(d.objects, "TRAIN");
             documents::add_line(d.light, "LIGHT");
         },
         5, "Syntax error in light details"},
        // The names are file names in the work and video directories: a path
        // in them would reach outside, so it is a fault of its field.
        {"object name that climbs out",
         [](documents::AnimationDocument& d) { documents::set_text(d.objects[1].name, "../X"); }, 10,
         "Object ../X: 1 to 8 letters and digits"},
        {"object name that is a path",
         [](documents::AnimationDocument& d) { documents::set_text(d.objects[0].name, "/X"); }, 10,
         "Object /X: 1 to 8 letters and digits"},
        {"object name of nine", [](documents::AnimationDocument& d) { documents::set_text(d.objects[0].name, "WHEEL1234"); },
         10, "Object WHEEL1234: 1 to 8 letters and digits"},
        {"video name that is a path", [](documents::AnimationDocument& d) { documents::set_text(d.video_name, "/X"); },
         11, "Video file name: 1 to 8 letters and digits"},
        {"video name that climbs out",
         [](documents::AnimationDocument& d) { documents::set_text(d.video_name, "../../X"); }, 11,
         "Video file name: 1 to 8 letters and digits"},
        {"video name with a dot", [](documents::AnimationDocument& d) { documents::set_text(d.video_name, "CLIP.X"); },
         11, "Video file name: 1 to 8 letters and digits"},
        {"empty video name is NAMELESS", [](documents::AnimationDocument& d) { documents::set_text(d.video_name, ""); },
         0, ""},
        {"lower case and digits are a file name",
         [](documents::AnimationDocument& d) { documents::set_text(d.video_name, "clip2"); }, 0, ""},
    };
    // A file where "../X" leads, so that a lookup through it would find one.
    std::ofstream(root_ / "X.WBJ") << "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        documents::AnimationDocument doc = good_animation();
        c.change(doc);
        // Set again for each row, so that the comparison below starts from a known directory and a
        // row that moved it could not disturb the rows after.
        fs::current_path(root_);
        language::DocumentCheck check = language::check_animation_document(doc, config_);
        EXPECT_EQ(check.code, c.code);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(fs::current_path(), root_) << "the work directory is looked into, not changed into";
    }
}

TEST(document_check, frame_document_messages) {
    // One document grows through the whole test, so the steps depend on their order: empty, then
    // one valid line, then a faulty one after it.
    documents::FrameDocument doc = documents::new_frame_document("EDIT");
    EXPECT_EQ(language::check_frame_document(doc).message, "Nothing to execute");
    documents::add_line(doc.frame, "FILTER");
    EXPECT_EQ(language::check_frame_document(doc).code, 0);
    documents::add_line(doc.frame, "COMPILE");
    language::DocumentCheck check = language::check_frame_document(doc);
    EXPECT_EQ(check.message, "Syntax Error");
    ASSERT_EQ(check.faulty_lines.size(), 1u);
    EXPECT_EQ(check.faulty_lines[0].place, DetailPlace::Frame);
    EXPECT_EQ(check.faulty_lines[0].line, 1);
}

}  // namespace

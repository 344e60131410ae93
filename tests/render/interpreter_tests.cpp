#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/pc.h"
#include "render/interpreter.h"
#include "tests/render/part_test_support.h"

namespace {

using part_test::PartWorld;

class interpreter : public PartWorld {};

struct FlowCase {
    const char* what;
    std::vector<const char*> lines;
    float log;  // the global TRACE at the end
};

// Every case records what ran in TRACE, a digit per step.
const FlowCase flow_cases[] = {
    {"false IF runs the ELSE at its indentation",
     {"TRACE = 0", "IF 1 = 2", "  TRACE = TRACE * 10 + 1", "ELSE", "  TRACE = TRACE * 10 + 2", "TRACE = TRACE * 10 + 3"},
     23},
    {"true IF skips the ELSE",
     {"TRACE = 0", "IF 1 = 1", "  TRACE = TRACE * 10 + 1", "ELSE", "  TRACE = TRACE * 10 + 2", "TRACE = TRACE * 10 + 3"},
     13},
    {"an ELSE indented deeper belongs to the IF block",
     {"TRACE = 0", "IF 1 = 2", "  TRACE = TRACE * 10 + 1", "  ELSE", "    TRACE = TRACE * 10 + 2", "TRACE = TRACE * 10 + 3"},
     3},
    {"ELSE IF chain passes the flag on",
     {"TRACE = 0", "IF 1 = 2", "  TRACE = TRACE * 10 + 1", "ELSE IF 1 = 3", "  TRACE = TRACE * 10 + 2", "ELSE IF 1 = 1",
      "  TRACE = TRACE * 10 + 3", "ELSE", "  TRACE = TRACE * 10 + 4", "TRACE = TRACE * 10 + 5"},
     35},
    {"ELSE IF chain ends in its ELSE",
     {"TRACE = 0", "IF 1 = 2", "  TRACE = 1", "ELSE IF 1 = 3", "  TRACE = 2", "ELSE", "  TRACE = 4"},
     4},
    {"IF with LET assigns only when true",
     {"TRACE = 0", "IF 1 < 2 LET TRACE = TRACE + 5", "IF 1 > 2 LET TRACE = TRACE + 50"},
     5},
    {"ELSE LET",
     {"TRACE = 0", "IF 1 > 2 LET TRACE = 9", "ELSE LET TRACE = 7"},
     7},
    {"FOR with a negative STEP above the range runs once",
     {"TRACE = 0", "FOR I = 1 TO 10 STEP -1", "  TRACE = TRACE + 1", "TRACE = TRACE * 100 + I"},
     100},
    {"FOR 10 TO 1 STEP -1 runs ten times", {"TRACE = 0", "FOR I = 10 TO 1 STEP -1", "  TRACE = TRACE + 1"}, 10},
    {"FOR 1 TO 1 runs once", {"TRACE = 0", "FOR I = 1 TO 1", "  TRACE = TRACE + 1"}, 1},
    {"FOR 3 TO 1 without STEP runs once (the range is either order)",
     {"TRACE = 0", "FOR I = 3 TO 1", "  TRACE = TRACE * 10 + I"},
     3},
    {"FOR with a fractional STEP includes the end",
     {"TRACE = 0", "FOR I = 0 TO 1 STEP 0.25", "  TRACE = TRACE + 1"},
     5},
    {"nested FOR loops",
     {"TRACE = 0", "FOR I = 1 TO 2", "  FOR J = 1 TO 3", "    TRACE = TRACE * 10 + J", "  TRACE = TRACE * 10"},
     12301230},
    {"CALL runs the label block and returns",
     {"TRACE = 0", "CALL twice", "CALL TWICE", "END", "LABEL Twice", "  TRACE = TRACE * 10 + 2"},
     22},
    {"a LABEL reached in sequence runs its block",
     {"TRACE = 1", "LABEL ON", "  TRACE = TRACE * 10 + 2", "TRACE = TRACE * 10 + 3"},
     123},
    {"END stops the part", {"TRACE = 1", "END", "TRACE = 2"}, 1},
    {"WHILE repeats until false", {"TRACE = 0", "WHILE TRACE < 5", "  TRACE = TRACE + 2"}, 6},
    {"a false WHILE skips its block", {"TRACE = 7", "WHILE TRACE < 5", "  TRACE = 0"}, 7},
    {"a WHILE ending on the FOR's block end closes first",
     {"TRACE = 0", "FOR I = 1 TO 12", "  N = 0", "  WHILE N < 2", "    N = N + 1", "    TRACE = TRACE + 1"},
     24},
    {"a WHILE in a called label block",
     {"TRACE = 0", "CALL COUNT3", "TRACE = TRACE * 10", "END", "LABEL COUNT3", "  N = 0", "  WHILE N < 3", "    N = N + 1",
      "    TRACE = TRACE + 1"},
     30},
    {"a CALL inside a FOR body returns into it",
     {"TRACE = 0", "FOR I = 1 TO 12", "  CALL ADD", "END", "LABEL ADD", "  TRACE = TRACE + 1"},
     12},
    {"FOR variable changes only in context 0 and the loop variable keeps its last value",
     {"TRACE = 0", "FOR I = 1 TO 3", "  J = I", "TRACE = I * 10 + J"},
     43},
};

TEST_F(interpreter, control_flow) {
    for (const FlowCase& c : flow_cases) {
        SCOPED_TRACE(c.what);
        globals = {};
        object.parts.clear();
        add_part("FLOW", {});
        for (const char* line : c.lines) ASSERT_TRUE(documents::add_line(object.parts[0].lines, line));
        EXPECT_EQ(run_part(), 0) << detail();
        EXPECT_EQ(global("TRACE"), c.log);
    }
}

TEST_F(interpreter, print_and_mark_choose_their_blocks) {
    EXPECT_EQ(run_lines({"TRACE = 0", "X = 0", "Y = 0", "MARK X, Y, 0, 0 \xAE 10", "  TRACE = TRACE * 10 + 1",
                         "ELSE", "  TRACE = TRACE * 10 + 2", "MARK X, Y, 50, 50 \xAE 10", "  TRACE = TRACE * 10 + 3",
                         "ELSE", "  TRACE = TRACE * 10 + 4", "TEXT X, Y AT 10, 10 SIZE 1, 1", "PRINT \"A\"",
                         "  TRACE = TRACE * 10 + 5", "ELSE", "  TRACE = TRACE * 10 + 6"}),
              0)
        << detail();
    EXPECT_EQ(global("TRACE"), 146.0f);
}

TEST_F(interpreter, statements_naming_no_letter_stay_inside_the_variables) {
    // DISPLACE and TEXT take letters from fixed tokens; other tokens there
    // are left alone (and a PRINT after such a TEXT is false).
    EXPECT_EQ(run_lines({"A = 7", "C = 7", "SHIFT X, 2", "DISPLACE A, 5, C", "RA = A", "RC = C",
                         "TEXT 5, B AT 0, 0 SIZE 1, 1", "PRINT \"A\"", "  RA = 0"}),
              0)
        << detail();
    EXPECT_EQ(global("RA"), 2.0f);
    EXPECT_EQ(global("RC"), 0.0f);
}

TEST_F(interpreter, post_keeps_the_steps_of_a_pass) {
    // Without POST every pass starts from the same transform state, and the
    // state after the loop is the one before it.
    EXPECT_EQ(run_lines({"FOR I = 1 TO 3", "  SHIFT X, 1", "  DISPLACE A, B, C", "  TRACE = A", "DISPLACE A, B, C",
                         "AFTER = A"}),
              0);
    EXPECT_EQ(global("TRACE"), 1.0f);
    EXPECT_EQ(global("AFTER"), 0.0f);
    globals = {};
    EXPECT_EQ(run_lines({"FOR I = 1 TO 3", "  SHIFT X, 1", "  POST", "  DISPLACE A, B, C", "  TRACE = A",
                         "DISPLACE A, B, C", "AFTER = A"}),
              0);
    EXPECT_EQ(global("TRACE"), 3.0f);
    EXPECT_EQ(global("AFTER"), 3.0f);
    // A CALL undoes the steps of its label block on return.
    globals = {};
    EXPECT_EQ(run_lines({"CALL SLIDE", "DISPLACE A, B, C", "AFTER = A", "END", "LABEL SLIDE", "  SHIFT X, 5"}), 0);
    EXPECT_EQ(global("AFTER"), 0.0f);
}

TEST_F(interpreter, for_and_call_restore_the_drawing_settings) {
    // MODE and WIRE inside a pass are undone at its end; outside a loop they
    // stay in the run-state fields for the rest of the object.
    EXPECT_EQ(run_lines({"FOR I = 1 TO 2", "  MODE 9", "  WIRE", "  QUALITY 5"}), 0);
    EXPECT_EQ(state.current_draw_mode, 4);
    EXPECT_EQ(state.wire_flag, 0);
    EXPECT_EQ(run_lines({"MODE 7", "FAST"}), 0);
    EXPECT_EQ(state.current_draw_mode, 7);
    EXPECT_EQ(state.fast_flag, 1);
    EXPECT_EQ(run_lines({"NORMAL"}), 0);
    EXPECT_EQ(state.fast_flag, 0);
}

TEST_F(interpreter, colour_of_a_pass_is_undone_at_its_end) {
    // PLOT draws in the part colour: 5 inside the pass, 15 again after it.
    EXPECT_EQ(run_lines({"FOR I = 1 TO 1", "  COLOR 5", "  PLOT 0, 0, 10", "PLOT 1, 0, 10"}), 0);
    const auto& screen = platform::pc().graphics;
    EXPECT_EQ(screen[100 * 320 + 160], 5);
    EXPECT_EQ(screen[100 * 320 + 160 + 51], 15);  // x = 1 at z = 10 lies 51.72 units right
}

struct ErrorCase {
    const char* what;
    std::vector<const char*> lines;
    int signal;
    const char* detail;
    int line;
    bool first_line_ran;  // TRACE = 1 on line 0 ran
};

const ErrorCase error_cases[] = {
    {"undefined label stops before the first line",
     {"TRACE = 1", "CALL nowhere", "LABEL SOMEWHERE"},
     24,
     "Label nowhere undefined",
     1,
     false},
    {"tenth nested FOR",
     {"TRACE = 1", "FOR A = 1 TO 2", " FOR B = 1 TO 2", "  FOR C = 1 TO 2", "   FOR D = 1 TO 2", "    FOR E = 1 TO 2",
      "     FOR F = 1 TO 2", "      FOR G = 1 TO 2", "       FOR H = 1 TO 2", "        FOR I = 1 TO 2",
      "         FOR J = 1 TO 2", "          K = 1"},
     24,
     "Too many nested for loops",
     10,
     true},
    {"COLOR 300", {"TRACE = 1", "COLOR 300", "TRACE = 2"}, 24, "Color 0 to 255", 1, true},
    {"COLOR beyond 16 bits is not wrapped into range", {"TRACE = 1", "COLOR 65551"}, 24, "Color 0 to 255", 1, true},
    {"QUALITY 10", {"TRACE = 1", "QUALITY 10"}, 24, "Quality 0 to 10", 1, true},
    {"LUSTER 3", {"TRACE = 1", "LUSTER 3"}, 24, "Luster 0 to 2", 1, true},
    {"MODE 100", {"TRACE = 1", "MODE 100"}, 24, "Drawing mode 1 to 99", 1, true},
    {"recursive CALL", {"TRACE = 1", "LABEL AGAIN", "  CALL AGAIN"}, 24, "Too many nested calls", 2, true},
    {"tenth nested WHILE",
     {"TRACE = 1", "LABEL AGAIN", "  WHILE 1 = 1", "    CALL AGAIN"},
     24,
     "Too many nested while loops",
     2,
     true},
    {"position list overflow",
     {"TRACE = 1", "FOR I = 1 TO 40", "  SHIFT X, 1", "  POST"},
     24,
     "Position list overflow",
     2,
     true},
    {"an evaluation error", {"TRACE = 1", "A = 1 / 0 +"}, 23, nullptr, 1, true},
    {"second circular loop",
     {"TRACE = 1", "DISK A, B, C, D, 0, 0, 0, 1", "  DISK E, F, G, H, 0, 0, 0, 1", "    Z = 5"},
     24,
     "Circular loops in conflict",
     2,
     true},
    {"circular loop inside a draw loop",
     {"TRACE = 1", "DRAW U = 0 TO 1", "  DISK E, F, G, H, 0, 0, 0, 1", "    Z = 5"},
     24,
     "Circular loop mixed with draw loop",
     2,
     true},
    {"four combined draw loops",
     {"TRACE = 1", "DRAW A = 0 TO 1", " DRAW B = 0 TO 1", "  DRAW C = 0 TO 1", "   DRAW D = 0 TO 1", "    Z = 1"},
     24,
     "More than three combined draw loops",
     1,
     false},
};

TEST_F(interpreter, errors_stop_at_the_failing_line) {
    for (const bool fast : {false, true}) {
        for (const ErrorCase& c : error_cases) {
            SCOPED_TRACE(testing::Message() << c.what << (fast ? " (fast)" : ""));
            globals = {};
            state.fast_flag = fast ? 1 : 0;
            state.current_draw_mode = 4;
            object.parts.clear();
            add_part("BROKEN", {});
            for (const char* line : c.lines) ASSERT_TRUE(documents::add_line(object.parts[0].lines, line));
            EXPECT_EQ(run_part(), c.signal);
            if (c.detail) {
                EXPECT_EQ(detail(), c.detail);
            }
            EXPECT_EQ(message(), "Error in object part BROKEN");
            EXPECT_EQ(state.error_line, c.line);
            EXPECT_EQ(global("TRACE") == 1.0f, c.first_line_ran);
            EXPECT_NE(global("TRACE"), 2.0f);
        }
    }
}

TEST_F(interpreter, fast_mode_stops_only_for_its_own_errors) {
    // A primitive's signal does not count in the part's context: a normal
    // part stops at it, a fast part does not poll and runs to its end.
    EXPECT_EQ(run_lines({"TRACE = 1", "PIXEL 400, 0, 1", "TRACE = 2"}), 25);
    EXPECT_EQ(global("TRACE"), 1.0f);
    EXPECT_EQ(state.error_line, 1);
    globals = {};
    state.fast_flag = 1;
    EXPECT_EQ(run_lines({"TRACE = 1", "PIXEL 400, 0, 1", "TRACE = 2"}), 25);
    EXPECT_EQ(global("TRACE"), 2.0f);
    // A key already pending stops even a fast part before its first line.
    globals = {};
    platform::pc().queue_key('q');
    EXPECT_EQ(run_lines({"TRACE = 1"}), platform::SignalUserInterrupt);
    EXPECT_TRUE(std::isnan(global("TRACE")));
}

// A FOR whose block is empty goes round in the level closing alone and never
// reaches a statement. A key pressed while it goes round still breaks the
// object part and the action details, at the FOR's line, also in fast mode.
TEST_F(interpreter, a_never_ending_empty_for_is_broken_by_a_key) {
    struct Case {
        std::initializer_list<const char*> lines;
        int line;  // of the empty FOR
    };
    const Case cases[] = {
        {{"FOR U = 0 TO 1 STEP 0"}, 0},
        {{"FOR U = 0 TO 1 STEP 1E-9"}, 0},
        {{"FOR U = 0 TO 1 STEP 0", "TRACE = 1"}, 0},
        {{"FOR I = 1 TO 2", "  FOR U = 0 TO 1 STEP 0", "TRACE = 1"}, 1},
    };
    for (const bool action : {false, true}) {
        for (const bool fast : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.lines.begin()[c.line] << " of " << c.lines.size() << " lines"
                                                << (action ? " in action details" : " in a part")
                                                << (fast ? " (fast)" : ""));
                test_support::install_key_after_polls(1000, 'q');
                globals = {};
                object = {};
                state.fast_flag = fast ? 1 : 0;
                EXPECT_EQ(action ? run_action(c.lines) : run_lines(c.lines), platform::SignalUserInterrupt);
                EXPECT_EQ(state.error_line, c.line);
                EXPECT_TRUE(std::isnan(global("TRACE")));
            }
        }
    }
}

TEST_F(interpreter, resolve_blocks_links_headings) {
    std::vector<std::string> texts = {"FOR I = 1 TO 2", "  IF I = 1", "    A = 1", "  ELSE", "    A = 2",
                                      "CALL fin", "LABEL FIN", "  B = 1", "WHILE 0", "C = 1"};
    std::vector<language::TokenLine> lines;
    for (std::string& t : texts) lines.push_back(language::tokenize_line(t.data()));
    render::resolve_blocks(lines, state);
    EXPECT_EQ(take(), 0);
    const int expected[][2] = {{0, 5}, {1, 3}, {3, 5}, {5, 6}, {6, 8}, {8, 9}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e[0]);
        EXPECT_EQ(render::link1(lines[e[0]]), e[1]);
    }
}

TEST_F(interpreter, truncated_statements_stop_without_harm) {
    // Lines the syntax check would refuse: statements cut short after their
    // keyword or part way through. They end the part with an error or do
    // nothing; none reads past its tokens.
    const char* const lines[] = {
        "DRAW",         "DRAW U",          "DRAW U = 1",      "DISK",           "DISK A, B",
        "CYLINDER A",   "SPHERE",          "SPHERE A, B, 1",  "CONVERT",        "CONVERT 1, 2, 3",
        "COMPASS 1",    "ZBUFFER",         "ZBUFFER 1, 2, A", "DISTANCE",       "DISTANCE 1",
        "FOR",          "FOR I",           "FOR I = 1",       "FOR I = 1 TO",   "FOR I = 1 TO 2 STEP",
        "CALL",         "IF",              "IF 1 <",          "IF 1 = 1 LET",   "ELSE",
        "ELSE IF",      "ELSE LET",        "ELSE COLOR",      "WHILE",          "COLOR",
        "PLOT",         "TEXT",            "PRINT",           "MARK",           "MARK 1",
        "LET",          "SET",             "FLOAT",           "A =",            "A[",
        "MODE",         "QUALITY",         "RANDOMIZE",       "LABEL",          "POST",
    };
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        object.parts.clear();
        run_lines({"IF 1 = 2", text, "DRAW V = 0 TO 1", " " });
        run_lines({text, "  X = 1"});
        take();
    }
}

TEST(interpreter_values, int16_of_truncates_and_marks_overflow) {
    const struct {
        float in;
        int out;
    } cases[] = {{2.9f, 2},         {-2.9f, -2},        {32767.5f, 32767}, {-32768.9f, -32768},
                 {32768.0f, -32768}, {65551.0f, -32768}, {std::nanf(""), -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(render::int16_of(c.in), c.out);
    }
}

}  // namespace

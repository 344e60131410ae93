/*
 * Runs source lines of the language's variable statements and checks what they leave behind. A
 * line is tokenised, handed to the statement function that its first token selects, and judged by
 * the variables, arrays, global table or data files it changed. Errors come back by two routes:
 * counters and a message in the execution context, or a failure code and detail in the run state.
 * Tests that share one context over several cases reset these between cases. Tests that use data
 * files must first call work(), which sets the directories in the configuration.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "language/evaluator.h"
#include "language/lexer.h"
#include "language/variables.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/workspace.h"

namespace {

namespace fs = std::filesystem;
using namespace language;

// Runs statements the way the interpreters dispatch them, in one context
// with a global table, and keeps each line alive while its tokens are used.
class variables : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ensure_headless_pc();
    }
    void TearDown() override { scratch.reset(); }
    // array_declarations expects 0 straight after refused statements, so a code must not linger
    // from one case to the next.
    int pending_signal() { return take_failure(state).code; }

    // A start directory with a work directory "WORK" below it.
    fs::path work() {
        // Emplacing again would destroy the previous directory object, so a path returned earlier
        // is good for one call of work() per test.
        scratch.emplace("volibex_data_");
        const fs::path& directory = scratch->path();
        // This has to be an EXPECT: the ASSERT macros return without a value, which does not
        // compile in a function that returns a path.
        EXPECT_FALSE(directory.empty());
        fs::create_directories(directory / "WORK");
        config.start_directory = directory.string();
        std::strcpy(config.work_directory, "WORK");
        return directory / "WORK";
    }

    // Eight slots are used in turn, so a returned line stays valid through seven further calls;
    // the eighth reuses its slot. With used at 8, for example, the ninth line goes to slot 0
    // again.
    const TokenLine& lex(const char* text) {
        int slot = used++ % 8;
        sources[slot] = text;
        // The tokeniser gets a writable pointer into the stored copy and changes it in place:
        // global_variables finds "speed = 2" upper-cased there afterwards.
        lines[slot] = tokenize_line(sources[slot].data());
        return lines[slot];
    }

    // Dispatches one statement by its first token.
    void run(const char* text) {
        const TokenLine& line = lex(text);
        // The order of the tests follows the kind of the first token alone; the rest of the line
        // is left to the statement function, which must cope with missing tokens.
        uint8_t first = line.kind(0);
        if (is_variable(first)) assign_variable(line, context, 0);
        else if (first == kind::Float || first == kind::Char) declare_array(line, context, 0, state);
        else if (first == kind::Set) define_global(line, context, 0);
        else if (first == kind::Name) assign_global(line, context, 0);
        else if (first == kind::Read) read_data_file(line, context, config, state);
        else if (first == kind::Write) write_data_file(line, context, config, state);
        else FAIL() << "no statement: " << text;
    }

    // The result sits in the shared context, so the next evaluation overwrites it. An error shows
    // up in the context and not in the return value.
    float value(const char* expression) {
        const TokenLine& line = lex(expression);
        evaluate_expression(line, context, 0);
        return context.result;
    }

    // Needs at least one earlier lex(), since used counts one past the latest line: after nine
    // calls the index is (9 - 1) % 8 = 0.
    const std::string& last_source() const { return sources[(used - 1) % 8]; }
    std::string message() const { return context.message; }
    // Resets the context only. The failure code and error_detail live in the run state, so tests
    // that look at those clear or take them separately.
    void clear_errors() {
        context.error_count = 0;
        context.string_error = 0;
        context.message.clear();
    }

    std::string sources[8];
    TokenLine lines[8];
    int used = 0;
    config::Configuration config;
    GlobalVariableTable globals;
    RunState state;
    // Holds the addresses of globals and state, so it is declared after them: members are built in
    // order of declaration and destroyed in reverse.
    ExecContext context{&globals, &state};
    std::optional<test_support::ScratchDirectory> scratch;
};

TEST_F(variables, assignments_to_variables_and_elements) {
    run("x = 2*3");
    // Variables are indexed by letter from A = 0, which makes X 23; a lower-case x reaches the
    // same slot.
    EXPECT_EQ(context.variables[23], 6);
    run("FLOAT A[10]");
    run("A[9] = 4");
    // A fractional subscript is cut, not rounded: 1.9 selects element 1.
    run("A[1.9] = 7");
    EXPECT_EQ(context.arrays[0].floats()[9], 4);
    EXPECT_EQ(context.arrays[0].floats()[1], 7);
    run("FLOAT B[4][5]");
    run("B[2][3] = 13");
    // Two-dimensional arrays are stored row by row: B[2][3] with rows of 5 is element 2 * 5 + 3 =
    // 13.
    EXPECT_EQ(context.arrays[1].floats()[13], 13);
    EXPECT_EQ(value("B[2][3]"), 13);
    run("CHAR C[4]");
    // CHAR elements keep the low byte of the whole part: 256 becomes 0, -1 becomes 255 and 65.9
    // becomes 65.
    run("C[0] = 256");
    run("C[1] = -1");
    run("C[2] = 65.9");
    EXPECT_EQ(context.arrays[2].bytes()[0], 0);
    EXPECT_EQ(context.arrays[2].bytes()[1], 255);
    EXPECT_EQ(context.arrays[2].bytes()[2], 65);
    EXPECT_EQ(context.error_count, 0) << message();
    // A letter's array and its plain variable are independent.
    run("A = 5");
    EXPECT_EQ(context.variables[0], 5);
    EXPECT_EQ(context.arrays[0].floats()[9], 4);
}

// The subscript of the division case is valid, so it shows that a failing right-hand side also
// leaves its element alone. D is never declared.
TEST_F(variables, element_assignment_errors_store_nothing) {
    run("FLOAT A[10]");
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"A[10] = 1", "Array index out of range"},
        {"A[-1] = 1", "Array index out of range"},
        {"D[0] = 1", "Array not dimensioned"},
        {"A[1] = 1/0", "Divide by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clear_errors();
        run(c.text);
        EXPECT_EQ(context.error_count, 1);
        EXPECT_EQ(message(), c.message);
    }
    // The zeros come from the declaration itself, as nothing else has written to the array.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(context.arrays[0].floats()[i], 0);
}

TEST_F(variables, pixel_reads_the_screen_from_the_bottom_line) {
    auto& screen = platform::pc().graphics;
    screen.fill(0);
    // The buffer starts with the top line while PIXEL counts from the bottom, so position x, y is
    // at (199 - y) * 320 + x: 0, 0 is byte 63680 and 319, 199 is byte 319.
    screen[199 * 320 + 0] = 17;    // bottom left
    screen[0 * 320 + 319] = 200;   // top right
    run("X = PIXEL 0, 0");
    run("Y = PIXEL 319.7, 199");
    run("FLOAT P[2]");
    run("P[1] = PIXEL 0, 0");
    EXPECT_EQ(context.error_count, 0) << message();
    EXPECT_EQ(context.variables[23], 17);
    EXPECT_EQ(context.variables[24], 200);
    EXPECT_EQ(context.arrays[15].floats()[1], 17);
    for (const char* bad : {"X = PIXEL 320, 0", "X = PIXEL 0, 200", "X = PIXEL -1, 0"}) {
        SCOPED_TRACE(bad);
        clear_errors();
        run(bad);
        EXPECT_EQ(message(), "Pixel position");
        // A refused position leaves the 17 stored by the first statement in X.
        EXPECT_EQ(context.variables[23], 17);
    }
}

// The cases share one context, so their order counts: the last FLOAT C[5] is refused because
// C[16000] was accepted before it. The limits apply to the product of both sizes: 300 * 300 =
// 90000 is too many, 250 * 256 = 64000 just fits.
TEST_F(variables, array_declarations) {
    struct Case {
        const char* text;
        const char* detail;  // null: accepted
    } cases[] = {
        {"FLOAT A[300][300]", "Float 1 to 16000 elements"},
        {"FLOAT A[16001]", "Float 1 to 16000 elements"},
        {"FLOAT A[0]", "Float 1 to 16000 elements"},
        {"FLOAT A[-1]", "Float 1 to 16000 elements"},
        {"CHAR B[0]", "Char 1 to 64000 elements"},
        {"CHAR B[64001]", "Char 1 to 64000 elements"},
        {"CHAR B[2][-1]", "Char 1 to 64000 elements"},
        {"FLOAT C[16000]", nullptr},
        {"CHAR D[250][256]", nullptr},
        {"FLOAT E[2.9][3]", nullptr},
        {"FLOAT C[5]", "Variable array cannot be allocated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An accepted declaration need not touch the detail, so the text of an earlier refusal is
        // removed first.
        state.error_detail = "";
        run(c.text);
        if (c.detail) {
            EXPECT_EQ(state.error_detail, c.detail);
            EXPECT_EQ(pending_signal(), platform::SignalStatement);
        } else {
            EXPECT_EQ(pending_signal(), 0);
        }
    }
    EXPECT_EQ(context.arrays[0].kind, ArrayNone);  // a refused declaration leaves no array
    EXPECT_EQ(context.arrays[3].count, 64000);
    EXPECT_EQ(context.arrays[3].kind, ArrayChar);
    EXPECT_EQ(context.arrays[4].first, 2);
    EXPECT_EQ(context.arrays[4].second, 3);
    // The sizes are cut before they are multiplied: [2.9][3] gives 2 * 3 = 6 elements, not 8.
    EXPECT_EQ(context.arrays[4].count, 6);
    run("FLOAT G[3]");
    // An array with one subscript has a second size of 1, so count stays first times second.
    EXPECT_EQ(context.arrays[6].second, 1);
}

TEST_F(variables, texts_in_char_arrays) {
    run("CHAR S[6]");
    run("S$ = \"HELLO WORLD\"");
    // Text is cut to leave room for the closing zero: six bytes hold five characters.
    EXPECT_STREQ(reinterpret_cast<char*>(context.arrays[18].bytes()), "HELLO");
    run("CHAR T[20]");
    run("T$ = \"x=\", 1.5");
    EXPECT_STREQ(reinterpret_cast<char*>(context.arrays[19].bytes()), "X=1.5");
    // A list may read the array it is assigned to.
    run("T$ = \"<\" T$ \">\"");
    EXPECT_STREQ(reinterpret_cast<char*>(context.arrays[19].bytes()), "<X=1.5>");
    EXPECT_EQ(context.string_error, 0);
    run("U$ = \"A\"");
    EXPECT_EQ(context.string_error, 1);
    EXPECT_EQ(message(), "String has not been allocated");
    clear_errors();
    run("FLOAT F[3]");
    run("F$ = \"A\"");
    // A FLOAT array cannot hold text, and is reported just like a letter without an array.
    EXPECT_EQ(message(), "String has not been allocated");
}

// The last column is the index of the token where the list ended. In the first case AT is token 3
// and stops it; S$ counts as two tokens. When the limit is reached, a following comma is still
// passed: "ab", "cd" fill four characters and the result is 4, the index of "ef".
TEST_F(variables, build_text_items_and_limits) {
    run("CHAR S[10]");
    run("S$ = \"AB\"");
    context.variables[23] = 12.5f;
    struct Case {
        const char* text;
        int max;
        const char* expected;
        int next;
    } cases[] = {
        {"\"n=\", X AT 1", 63, "N=12.5", 3},
        {"\"a\" \"b\" X+1", 63, "AB13.5", 5},
        {"S$, \"!\"", 63, "AB!", 4},
        {"\"abcdef\", 2", 4, "ABCD", 2},
        {"\"ab\", \"cd\", \"ef\"", 4, "ABCD", 4},
        {"", 63, "", 0},
        {"1/3", 63, "0.3333333", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TokenLine& line = lex(c.text);
        char out[64];
        // Filling the buffer with a non-zero byte proves that the closing zero is written, even
        // for an empty list. The limit excludes that zero, hence 63 for 64 bytes.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(build_text(line, context, 0, out, c.max), c.next);
        EXPECT_STREQ(out, c.expected);
    }
    // A failed expression ends the list instead of being met again.
    const TokenLine& line = lex("\"A\" 1/0 2");
    char out[64];
    build_text(line, context, 0, out, 63);
    EXPECT_EQ(message(), "Divide by zero");
}

TEST_F(variables, format_number_gives_seven_significant_digits) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {12.5f, "12.5"},        {100, "100"},          {0.5f, "0.5"},          {3.1415927f, "3.141593"},
        {-2, "-2"},             {0.05f, "5e-2"},       {0.0123f, "1.23e-2"},   {12345678, "1.234568e7"},
        {0, "0"},               {-0.0f, "0"},          {-0.001f, "-1e-3"},     {0.1f, "0.1"},
        {9999999, "9999999"},   {999999.96875f, "1000000"},   {0.99999999f, "1"},     {1e15f, "1e15"},
        {1234567, "1234567"},   {123456.7f, "123456.7"}, {-0.25f, "-0.25"},    {1.5e-30f, "1.5e-30"},
        {0.099999994f, "9.999999e-2"}, {2.5f, "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_number(c.value), c.text);
    }
}

TEST_F(variables, global_variables) {
    run("SET G1 = 5");
    run("SET g1 = 7");
    // The second SET finds the name, whatever its case, and keeps 5; a plain assignment is what
    // changes the value to 7.
    EXPECT_EQ(value("G1"), 5);
    run("g1 = 7");
    EXPECT_EQ(value("G1"), 7);
    run("speed = 2");
    EXPECT_EQ(last_source(), "SPEED = 2");  // upper-cased in the line too
    // Assigning to an unknown name adds it to the table, so SPEED joins G1 without a SET.
    EXPECT_EQ(globals.count, 2);
    EXPECT_STREQ(globals.names[1], "SPEED");
    EXPECT_EQ(context.error_count, 0) << message();
    // SET evaluates nothing for a name it already holds.
    run("SET SPEED = 1/0");
    EXPECT_EQ(context.error_count, 0);

    // This context is built without a global table, so SET has nowhere to store the name and must
    // report that.
    ExecContext alone;
    std::string text = "SET H = 1";
    TokenLine line = tokenize_line(text.data());
    define_global(line, alone, 0);
    EXPECT_EQ(alone.message, "Cannot use global variable");
}

TEST_F(variables, global_table_overflows_at_100) {
    // V0 to V98 make 99 entries without an error. The next new name is stored as number 100 but
    // already reports the overflow; names after it are refused.
    for (int i = 0; i < 99; ++i) {
        std::string text = "SET V" + std::to_string(i) + " = " + std::to_string(i);
        run(text.c_str());
    }
    EXPECT_EQ(context.error_count, 0);
    run("SET LAST = 1");
    EXPECT_EQ(globals.count, 100);
    EXPECT_EQ(message(), "Global variable overflow");
    EXPECT_EQ(value("LAST"), 1);  // the entry that reached 100 stays
    clear_errors();
    run("MORE = 2");
    EXPECT_EQ(message(), "Global variable overflow");
    EXPECT_EQ(globals.count, 100);
    clear_errors();
    run("V5 = 50");  // existing names still take values
    EXPECT_EQ(context.error_count, 0);
    EXPECT_EQ(value("V5"), 50);
}

// A base name has 1 to 8 characters and an extension exactly 3; without a dot the default
// extension is added. Items are joined before the check, so "ab", 1 gives AB1.DAT. In "ab.cde!"
// the bad character is reported rather than the length.
TEST_F(variables, file_names) {
    struct Case {
        const char* text;
        const char* name;     // expected name, or the message
        bool good;
    } cases[] = {
        {"READ \"data\" FLOAT A[3]", "DATA.DAT", true},
        {"READ \"ab.txt\" FLOAT A[3]", "AB.TXT", true},
        {"READ \"ab\", 1 FLOAT A[3]", "AB1.DAT", true},
        {"READ \"abcdefgh\" FLOAT A[3]", "ABCDEFGH.DAT", true},
        {"READ \"abcdefghi\" FLOAT A[3]", "File name 8 character maximum", false},
        {"READ \"\" FLOAT A[3]", "File name 8 character maximum", false},
        {"READ \"ab.c\" FLOAT A[3]", "File extension 3 characters", false},
        {"READ \"ab.cdef\" FLOAT A[3]", "File extension 3 characters", false},
        {"READ \"ab.cde!\" FLOAT A[3]", "File name syntax error", false},
        {"READ \"ab c\" FLOAT A[3]", "File name syntax error", false},
        {"READ \"abcdefghijklmnopq\" FLOAT A[3]", "File name 8 character maximum", false},
        {"READ \"abcdefghijklmn\", \"op\" FLOAT A[3]", "File name 8 character maximum", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clear_errors();
        const TokenLine& line = lex(c.text);
        char name[FileNameBytes];
        int next = parse_file_name(line, context, name, ".DAT");
        // The returned index must point behind the name for refused names too.
        EXPECT_EQ(line.kind(next), kind::Float);
        if (c.good) {
            EXPECT_EQ(context.string_error, 0) << message();
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_NE(context.string_error, 0);
            EXPECT_EQ(message(), c.name);
        }
    }
}

// Reads in binary so that line ends can be compared exactly. A file that cannot be opened gives an
// empty string.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(variables, write_and_read_float_arrays) {
    fs::path dir = work();
    run("FLOAT A[3]");
    run("A[0] = 1");
    run("A[1] = 2.5");
    run("A[2] = -0.001");
    run("WRITE \"values\" FLOAT A");
    EXPECT_EQ(context.string_error, 0) << message();
    // CR LF stands between values and not after the last one. The file name is upper-case because
    // the statement's line is upper-cased.
    EXPECT_EQ(file_text(dir / "VALUES.DAT"), "1\r\n2.5\r\n-1e-3");
    run("READ \"values\" FLOAT B[5]");
    EXPECT_EQ(context.string_error, 0) << message();
    const float* b = context.arrays[1].floats();
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2.5f);
    EXPECT_EQ(b[2], -0.001f);
    // The file holds three values for five elements; the remaining elements are 0.
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 0);
}

TEST_F(variables, read_float_lines) {
    fs::path dir = work();
    // The names on disk are lower-case while the statement asks for TWO.DAT, so READ has to match
    // regardless of case. The temporary stream closes at the end of the statement, which puts the
    // data on disk before the READ.
    std::ofstream(dir / "two.dat", std::ios::binary) << "3\r\n4\r\n";
    std::ofstream(dir / "mixed.dat", std::ios::binary)
        << "  -1.5e2\nword\n.25\n+7\n" << std::string(30, '1') << "\n" << std::string(30, '2') << "3\n9";
    run("READ \"two\" FLOAT A[5]");
    EXPECT_EQ(context.string_error, 0) << message();
    const float* a = context.arrays[0].floats();
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], 4);
    EXPECT_EQ(a[2], 0);
    run("READ \"MIXED\" FLOAT M[10]");
    const float* m = context.arrays[12].floats();
    // A line without a number gives 0. A line is read in pieces of 30 characters, so the 31
    // characters of twos and a 3 fill two elements, with 3 in the second. The final 9 counts
    // without a line end.
    float expected[] = {-150, 0, 0.25f, 7, 111111111111111111111111111111.0f, 222222222222222222222222222222.0f, 3, 9, 0, 0};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(m[i], expected[i]);
    }
}

TEST_F(variables, write_and_read_char_arrays) {
    fs::path dir = work();
    run("CHAR S[8]");
    run("S$ = \"AB\"");
    run("S[5] = 200");
    run("WRITE \"raw\" CHAR S");
    EXPECT_EQ(context.string_error, 0) << message();
    // CHAR data is written as raw bytes, all eight of them. The explicit length is needed because
    // the text contains zeros; 0xc8 is 200.
    EXPECT_EQ(file_text(dir / "RAW.DAT"), std::string("AB\0\0\0\xc8\0\0", 8));
    run("READ \"raw\" CHAR T[3]");
    // A shorter array takes the start of the file and ignores the rest.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(context.arrays[19].bytes()), 3), std::string("AB\0", 3));
    run("READ \"raw\" CHAR U[10]");
    EXPECT_EQ(context.arrays[20].bytes()[5], 200);
    EXPECT_EQ(context.arrays[20].bytes()[9], 0);
    EXPECT_EQ(context.string_error, 0) << message();
}

// WRITE replaces its file only when the new one is whole: a write that
// fails part-way (the disk full) leaves the old data and no stray file.
TEST_F(variables, a_failed_write_keeps_the_old_data_file) {
    fs::path dir = work();
    run("FLOAT A[2]");
    run("A[0] = 5");
    run("WRITE \"keep\" FLOAT A");
    const std::string old_text = file_text(dir / "KEEP.DAT");
    ASSERT_EQ(old_text, "5\r\n0");
    run("FLOAT B[16000]");
    run("CHAR C[64000]");
    for (const char* write : {"WRITE \"keep\" FLOAT B", "WRITE \"keep\" CHAR C"}) {
        SCOPED_TRACE(write);
        clear_errors();
        {
            // Both writes exceed the limit: 16000 zeros with their separators take 16000 * 3 - 2 =
            // 47998 bytes, and C takes 64000. The block ends the limit object's life before the
            // checks.
            test_support::FileSizeLimit limit(4096);
            run(write);
        }
        EXPECT_EQ(message(), "Data write error");
        EXPECT_EQ(file_text(dir / "KEEP.DAT"), old_text);
        // One directory entry means KEEP.DAT alone, with no partial file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
}

TEST_F(variables, data_file_failures) {
    fs::path dir = work();
    run("FLOAT A[2]");
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"WRITE \"x\" CHAR A", "Data write error"},
        {"WRITE \"x\" FLOAT B", "Data write error"},
        {"READ \"missing\" FLOAT C[2]", "Data file not found"},
        {"WRITE \"bad.name\" FLOAT A", "File extension 3 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clear_errors();
        run(c.text);
        EXPECT_EQ(context.string_error, 1);
        EXPECT_EQ(message(), c.message);
    }
    EXPECT_FALSE(fs::exists(dir / "X.DAT"));
    // A READ that finds no file must not leave its array declared, or a later READ into C would be
    // refused.
    EXPECT_EQ(context.arrays[2].kind, ArrayNone);
    // READ declares its array, so a letter that has one is refused.
    clear_errors();
    // Creates the file first, so that the READ can fail only over the array that A already has.
    run("WRITE \"a\" FLOAT A");
    run("READ \"a\" FLOAT A[2]");
    EXPECT_EQ(state.error_detail, "Variable array cannot be allocated");
    EXPECT_EQ(pending_signal(), platform::SignalStatement);
}

}  // namespace

namespace {

// Lines the syntax checker refuses still must not make a statement read past
// the end of its tokens (the fuzz target runs these under AddressSanitizer).
TEST_F(variables, cut_short_statements_fail_inside_the_line) {
    // With S allocated, the S$ lines cannot fail merely for want of an array.
    run("CHAR S[4]");
    const char* lines_[] = {"SET G", "SET", "SET G 5", "G", "G 5", "S$", "S$ \"A\"", "X = PIXEL 1", "X = PIXEL",
                            "FLOAT", "FLOAT X", "CHAR X[", "X[1]", "X[1][2", "X", "X 5"};
    for (const char* text : lines_) {
        SCOPED_TRACE(text);
        clear_errors();
        state.error_detail = "";
        run(text);
        // Which route reports the error depends on the statement, so a sign on one of the three is
        // enough.
        bool failed = context.error_count != 0 || context.string_error != 0 || pending_signal() != 0;
        EXPECT_TRUE(failed);
    }
    fs::path dir = work();
    // The file exists, so the READ below fails for its missing array declaration and not for a
    // missing file.
    std::ofstream(dir / "A.DAT") << "1\n";
    clear_errors();
    run("WRITE \"a\"");
    EXPECT_EQ(message(), "Data write error");
    clear_errors();
    run("READ \"a\"");
    EXPECT_EQ(pending_signal(), platform::SignalStatement);
}

}  // namespace

#pragma once
// Storage statements of the detail language: assignments to variables,
// array elements and texts, array declarations, global variables, and the
// data files of READ and WRITE; plus the two text services every
// text-producing statement uses, build_text and format_number.
//
// Failures go three ways: evaluation errors on the context's error count,
// text and file errors on its string error count (reported as "String
// error"), and declaration errors as the statement failure (24) with the
// detail in the run's state.
#include <string>

#include "language/exec_context.h"
#include "language/token.h"
#include "config/configuration.h"

namespace language {

// X = e, X = PIXEL e1, e2, X[e1] = ..., X[e1][e2] = ..., X$ = item list, with
// the letter at `index`. Returns the index after the statement.
int assign_variable(const TokenLine& line, ExecContext& context, int index);

// FLOAT X[e1], FLOAT X[e1][e2], CHAR X[e1], CHAR X[e1][e2], with the FLOAT or
// CHAR keyword at `index`. Returns true when the array was made.
bool declare_array(const TokenLine& line, ExecContext& context, int index, RunState& state);

// SET name = e with SET at `index`: gives a global its first value only.
// Returns the index after the statement.
int define_global(const TokenLine& line, ExecContext& context, int index);
// name = e with the name at `index`. Returns the index after the statement.
int assign_global(const TokenLine& line, ExecContext& context, int index);

// Builds a text of at most max_length characters (plus the NUL, so the
// destination holds max_length + 1) from the item list at `start`: strings,
// X$ texts and expressions, separated by commas or side by side, ended by
// the end of the line or a keyword. Returns the index of the first token
// not used.
int build_text(const TokenLine& line, ExecContext& context, int start, char* destination, int max_length);

// The number with 7 significant digits, as "12.5", "100", "0.5", "5e-2",
// "1.234568e7".
std::string format_number(float value);

// Room for a file name of parse_file_name: the 15 characters of the item
// list, or a name of 8 with a point and 3 for the extension, and a NUL.
inline constexpr int FileNameBytes = 16;
// Builds the file name from the item list that starts at token 1 and checks
// it: 1 to 8 letters and digits, then either nothing (default_extension,
// such as ".DAT", is appended) or a point and exactly 3 letters or digits.
// Failures go on the string error count. Returns the index of the token
// after the item list.
int parse_file_name(const TokenLine& line, ExecContext& context, char* destination, const char* default_extension);

// READ list FLOAT X[e1] (or [e1][e2]), READ list CHAR X[e1] (or [e1][e2]):
// declares the array and fills it from the data file in the work
// directory (text, one value a line, for FLOAT; raw bytes for CHAR).
void read_data_file(const TokenLine& line, ExecContext& context, const config::Configuration& config,
                    RunState& state);
// WRITE list FLOAT X, WRITE list CHAR X: writes the letter's array to the
// data file in the work directory, FLOAT as text lines separated by CR LF,
// CHAR as its raw bytes.
void write_data_file(const TokenLine& line, ExecContext& context, const config::Configuration& config,
                     RunState& state);

}  // namespace language

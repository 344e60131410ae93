#pragma once
// The state of one run of a detail list (ExecContext), the global variables
// shared by all runs of one animation compile (GlobalVariableTable), and
// the check that runs after every statement of object parts and action
// details. Failures travel as the signals of platform/signals.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "language/token.h"
#include "config/configuration.h"

namespace language {

// The global variables of one animation compile. This record is also the
// 1712-byte block of the continuation file, so its layout is a file format:
// the offsets below are fixed (the file is little-endian, and so is every
// host we build for; global_table_bytes converts explicitly anyway).
inline constexpr int GlobalCapacity = 100;
inline constexpr int GlobalNameBytes = 13;  // at most 12 letters and digits, NUL-terminated
inline constexpr int GlobalTableBytes = 1712;

struct GlobalVariableTable {
    float current_time = 0;   // offset 0: the TIME of the frame being compiled
    float time_step = 0;      // offset 4: the INC
    int16_t frame_number = 0; // offset 8: the COUNT
    int16_t count = 0;        // offset 10: entries in use, 0..100
    char names[GlobalCapacity][GlobalNameBytes]{};  // offset 12: upper case
    float values[GlobalCapacity]{};                 // offset 1312
};
static_assert(sizeof(GlobalVariableTable) == GlobalTableBytes);
static_assert(offsetof(GlobalVariableTable, count) == 10);
static_assert(offsetof(GlobalVariableTable, names) == 12);
static_assert(offsetof(GlobalVariableTable, values) == 1312);

// The 1712 bytes of the table as the continuation file holds them.
std::array<uint8_t, GlobalTableBytes> global_table_bytes(const GlobalVariableTable& table);
// Fills the table from the 1712 bytes of a continuation file. Names are
// forced to end in a NUL and the count is clamped to 0..100, so a damaged
// file cannot make a lookup run past the table.
void set_global_table_bytes(GlobalVariableTable& table, const uint8_t* bytes);

enum ArrayKind : uint8_t {
    ArrayNone = 0,
    ArrayFloat = 2,
    ArrayChar = 3,
};

// One letter's array: FLOAT storage holds `count` floats, CHAR storage
// `count` bytes, both zero-filled when created. The storage belongs to the
// context and goes with it.
struct ArrayDescriptor {
    ArrayKind kind = ArrayNone;
    uint16_t first = 0;   // first dimension
    uint16_t second = 0;  // second dimension, 1 for a one-dimensional array
    uint16_t count = 0;   // first * second
    std::unique_ptr<uint8_t[], FreeDeleter> storage;

    float* floats() const { return reinterpret_cast<float*>(storage.get()); }
    uint8_t* bytes() const { return storage.get(); }
};

// The state of one run of one detail list.
struct ExecContext {
    // The contexts of a run share the run's RND state (random_state of the
    // Configuration); a context made without one has a sequence of its own,
    // starting at 1.
    explicit ExecContext(GlobalVariableTable* globals = nullptr, uint32_t* random_state = nullptr);
    // random_state may point into the context itself, so it stays where it is.
    ExecContext(const ExecContext&) = delete;
    ExecContext& operator=(const ExecContext&) = delete;

    // 1 when the last condition was true. The syntax checker uses it as its
    // count of statements that recognised a line.
    int16_t condition = 0;
    float result = 0;                       // left by evaluate_expression
    GlobalVariableTable* globals = nullptr; // not owned; none outside compiles and previews
    // Raised by every evaluation failure; non-zero stops evaluation.
    int16_t error_count = 0;
    // Raised by failed text and file operations.
    int16_t string_error = 0;
    // Text of the last failure; empty before one. The run copies it into
    // its report.
    std::string message;
    float time = 0;       // TIME
    float time_step = 0;  // INC
    int16_t frame_number = 0;  // COUNT
    std::array<float, 26> variables{};       // A..Z
    std::array<ArrayDescriptor, 26> arrays;  // per letter
    uint32_t own_random_state = 1;
    uint32_t* random_state = &own_random_state;  // never null
};

// A new context for a run, its run values copied from the table when there
// is one, drawing RND from random_state; null after raising the
// allocation-failure signal.
std::unique_ptr<ExecContext> create_exec_context(GlobalVariableTable* globals, uint32_t& random_state);
// Releases the context and the arrays of all its letters.
void free_exec_context(std::unique_ptr<ExecContext>& context);

// Nesting limits: a depth of 10 of FOR, WHILE or CALL is an error, and a
// TransformList may hold at most 29 steps after a statement.
inline constexpr int NestingLimit = 10;
inline constexpr int TransformListLimit = 30;

// The check after every statement of action details and object parts. Tests
// in a fixed order and stops at the first failure, which stores its detail in
// the Configuration and raises a signal (23, 28 or 24). The drawing-setting
// checks also raise the context's error count so that a run that does not
// poll the keyboard stops too. transform_count is the number of steps in the
// running TransformList. Returns true when a check failed.
bool check_run_state(int for_depth, int while_depth, int call_depth, int transform_count, ExecContext& context,
                     config::Configuration& config);

}  // namespace language

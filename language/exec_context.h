#pragma once
// The state of one run of a detail list (ExecContext), the state of a whole
// run with its failure (RunState), the global variables shared by all runs
// of one animation compile (GlobalVariableTable), and the check that runs
// after every statement of object parts and action details.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "language/token.h"
#include "config/configuration.h"
#include "platform/pc.h"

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

// What one run changes as it goes, beside its contexts: the drawing
// settings of running details, the DIAGNOSE switch, the RND generator, the
// WRITEs of data files, the report slots, the lighting's tally and the
// run's failure. A run (an animation compile, an object preview, a run of
// frame details) has one, made by the tool that runs it and handed to every
// runner; the Configuration keeps the settings, which no run changes.
//
// The failure is a value of this state, a code of platform/signals.h,
// never a key: the keyboard only tells that the user pressed something,
// and every key is a user interrupt. Whatever fails deep inside a run
// stores its texts in the report slots and raises its code; every running
// loop polls stop_pending() at its own rhythm and returns, and the tool at
// the top takes the failure (take_failure) and reports it.
// Whether a run's poll between statements gives the keyboard's backend its
// turn when it is due (on the main flow), or never (a run on another thread).
enum class KeyboardPoll { WhenDue, Never };

struct RunFailure;
struct RunState {
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // Drawing settings: loaded from the configuration's texts at the start
    // of each object, changed by COLOR, LUSTER, QUALITY, WIRE, FAST, NORMAL
    // and MODE, saved and restored around FOR loops and CALLs.
    int16_t current_color = 0;
    int16_t current_luster = 0;
    float current_quality = 0;
    int16_t wire_flag = 0;
    int16_t fast_flag = 0;
    int16_t current_draw_mode = 1;
    // Off after the user answered a DIAGNOSE display with Enter; every run
    // of action details, object part and frame details switches it on.
    bool diagnose_off = false;
    // The RND generator's state: 1 when the run starts, RANDOMIZE sets it.
    // The contexts of the run draw from it.
    uint32_t random_state = 1;
    // Counts the WRITEs of data files. A WRITE may name any file of the work
    // directory, an object file too ("BALL.WBJ"), and a file rewritten within
    // one tick of the file system's clock keeps its times: a compile that
    // keeps the object files it has read reads them again after a WRITE.
    uint32_t data_files_written = 0;

    // The report slots: the box's first line (the context that failed, or a
    // complete message of its own), its detail line and the line where the
    // run stopped (-1 for none). A runner stores its context text before it
    // runs and the line index before each statement; the slots keep their
    // last texts, and only the failure's code decides whether they are
    // reported.
    std::string error_message;
    std::string error_detail;
    int16_t error_line = -1;
    // The object part whose run stored its context in the error message
    // last: a statement of a part with a message of its own (PIXEL) replaces
    // that context, and the command line still names the part's line.
    std::string error_part;

    // What the lighting passes found about their estimate (the command
    // line's --shading check reports it).
    config::ShadingTally shading_tally;

    // The picture the run draws into and PIXEL reads: null for the graphics
    // memory of the installed PC, which the display shows; a frame made on a
    // thread of its own has a screen of its own, which its DepthBuffer names
    // too (render::DepthBuffer::screen).
    uint8_t* screen = nullptr;
    uint8_t* screen_bytes() const { return screen ? screen : platform::pc().graphics.data(); }

    // Records the failure unless one is recorded or a key waits, so that the
    // first thing that stops the run is the one reported (a key pressed
    // before a failure came is a user interrupt). Stops nothing by itself.
    void raise(uint8_t code);
    // Records the failure in place of one recorded: for a failure known to
    // have come before whatever else stopped the run (a frame whose writing
    // failed, before the frame drawn meanwhile). A waiting key stays unread.
    void replace(uint8_t code) { failure_ = code; }
    // Safe from any thread (the frame writer beside the main flow): the main
    // flow's next poll raises the code. cancel_from_thread forgets one that
    // no poll has raised yet.
    void raise_from_thread(uint8_t code) { requested_.store(code, std::memory_order_release); }
    void cancel_from_thread() { requested_.store(0, std::memory_order_relaxed); }
    // The poll of every running loop between its statements: true while a
    // failure is recorded or a key waits. When the keyboard's poll is due
    // (platform::Pc::poll_due) and this run polls, the backend gets its turn
    // here: this is the one place a running loop reaches it.
    bool stop_pending() {
        platform::Pc& pc = platform::pc();
        if (!polls_keyboard_)
            pc.count_poll_elsewhere();
        else if (pc.poll_due())
            pc.key_waiting();
        if (requested_.load(std::memory_order_relaxed) != 0) take_request();
        return failure_ != 0 || pc.key_flagged();
    }
    // What stops a run, read without polling: a failure recorded or asked
    // for, or a key flagged. A few loads, no call into the backend: for the
    // per-pixel tests of the lighting and gap filling, the drawing and
    // raise, and safe on the threads of a run that does not poll.
    bool stop_flagged() const {
        return failure_ != 0 || requested_.load(std::memory_order_relaxed) != 0 || platform::pc().key_flagged();
    }
    // True while a failure is recorded, keys aside: what stops a run in fast
    // mode, which does not poll the keyboard.
    bool failed();
    // A run on a thread beside the main flow (a frame of a compile that
    // makes several at once) never polls the keyboard: it stops on what the
    // main flow's polls flag.
    void poll_keyboard(KeyboardPoll poll) { polls_keyboard_ = poll == KeyboardPoll::WhenDue; }
    // Takes over the end of a run made beside this one (a frame made on a
    // thread of its own): its failure, unless this run has one, and its
    // report slots. The keyboard is left alone.
    void take_over(RunState& frame);

private:
    friend RunFailure take_failure(RunState& state);
    void take_request();

    uint8_t failure_ = 0;  // the code recorded; 0 for none
    std::atomic<uint8_t> requested_{0};
    bool polls_keyboard_ = true;
};

// How a run ended, as its report gives it: the code (0 when it ran to its
// end, platform::SignalUserInterrupt for a key) and the report slots as the
// run left them. Owned, so that the report outlives the run.
struct RunFailure {
    RunFailure() = default;
    // A failure without texts: of a code whose report has none.
    explicit RunFailure(int failure_code) : code(failure_code) {}

    int code = 0;
    std::string message;
    std::string detail;
    int16_t line = -1;
    std::string part;
};

// Takes what ended the run: the failure recorded, else a waiting key (read,
// an extended key's two bytes too) as a user interrupt; code 0 when
// neither, the run having gone to its end (the line is where it ended).
// The run's failure is cleared.
RunFailure take_failure(RunState& state);

// The state of one run of one detail list.
struct ExecContext {
    // The contexts of a run share the run's state: they draw RND from its
    // random_state and raise their failures in it. A context made without
    // one (the checker's) has an RND sequence of its own, starting at 1, and
    // its failures go no further than its error count.
    explicit ExecContext(GlobalVariableTable* globals = nullptr, RunState* run_state = nullptr);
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
    RunState* state = nullptr;                   // not owned; none outside runs
};

// A new context for a run, its run values copied from the table when there
// is one, sharing the run's state; null after raising the allocation
// failure there.
std::unique_ptr<ExecContext> create_exec_context(GlobalVariableTable* globals, RunState& state);
// Releases the context and the arrays of all its letters.
void free_exec_context(std::unique_ptr<ExecContext>& context);

// Nesting limits: a depth of 10 of FOR, WHILE or CALL is an error, and a
// TransformList may hold at most 29 steps after a statement.
inline constexpr int NestingLimit = 10;
inline constexpr int TransformListLimit = 30;

// The check after every statement of action details and object parts. Tests
// in a fixed order and stops at the first failure, which stores its detail in
// the run's state and raises its code there (23, 28 or 24). The
// drawing-setting checks also raise the context's error count so that a run
// that does not poll the keyboard stops too. transform_count is the number of steps in the
// running TransformList. Returns true when a check failed.
bool check_run_state(int for_depth, int while_depth, int call_depth, int transform_count, ExecContext& context,
                     RunState& state);

}  // namespace language

#pragma once
// Run-time failures travel as one key code pushed back into the keyboard:
// every running loop polls the keyboard, so a pending code ends them all on
// the way out like a key press, and the tool at the top reports it.
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum SignalCode : uint8_t {
    SignalCannotContinue = 16,   // the continuation file could not be read
    SignalMathLibrary = 18,      // the mathematical library failed inside a function
    SignalOutOfMemoryLines = 19, // a TokenLine, ExecContext or array
    SignalFileNotFound = 20,
    SignalOutOfMemory = 21,
    SignalVideoFrame = 22,
    SignalEvaluation = 23,       // the context's error count was raised
    SignalStatement = 24,        // limits, ranges, labels, object parts
    SignalPrimitive = 25,        // a primitive with a complete message of its own
    SignalObjectSyntax = 26,
    SignalString = 28,
};

// Pushes the code unless a code (or a real key) is already pending, so the
// first signal of a run is the one reported.
void raise_signal(uint8_t code);
// Pushes the code in place of a pushed one (real keys stay queued behind
// it): for a failure known to have come before whatever else is pending.
void replace_signal(uint8_t code);
// Safe from a thread beside the main flow: the main flow's next poll
// raises the code. cancel_signal_from_thread forgets one not raised yet.
void raise_signal_from_thread(uint8_t code);
void cancel_signal_from_thread();
// True while a pushed code or a real key waits.
bool signal_pending();
// Reads the pending code; an extended key's 0 is followed by its scan code.
uint8_t take_signal();

// Signals from outside the process, for the environment. The handlers only
// note which signal came (all a handler may safely do); the main flow takes
// the note where it waits for keys and pumps events (Pc::act_on_outside_signal).
enum class OutsideSignal : uint8_t {
    None,
    Close,   // SIGINT (Ctrl-C in the terminal) or SIGTERM: as closing the window
    HangUp,  // SIGHUP: the terminal is gone, nobody will answer a question
};
// The exit code after a hang-up: 128 + SIGHUP, what a shell reports for a
// process that the signal ended. It promises that every changed document
// was rescued; when one could not be written the code is
// HangUpUnsavedExitCode, which no shell gives a process a signal ended.
inline constexpr int HangUpExitCode = 129;
inline constexpr int HangUpUnsavedExitCode = 6;

// A write past the process's file-size limit (RLIMIT_FSIZE) fails with
// EFBIG as a write to a full disk fails, instead of ending the process with
// SIGXFSZ: the program reports it and keeps the old file. Every entry point
// calls this first.
void ignore_file_size_signal();

// Installs the handlers of SIGINT, SIGTERM and SIGHUP.
void catch_outside_signals();
// For the command-line tools, where each of them breaks the run as a key
// does: the first is noted as a Close, and a second one ends the process
// the default way, at once or, while a write holds it off on any thread
// (HeldOutsideSignals), when the last such write ends.
void break_on_outside_signals();
// The signal noted since the last call, a hang-up before a close request;
// None when nothing came.
OutsideSignal take_outside_signal();

// While alive, a break signal that ends a command-line tool the default way
// (the second Ctrl-C, above) first removes these paths, in order: the
// tool's temporary files and then their directory, which its destructors
// remove on every other way out. The handler may only unlink and rmdir, so
// a file it was not told of keeps the directory (the tool's next run
// removes what is left). One set at a time.
class RemovedAtForcedEnd {
public:
    explicit RemovedAtForcedEnd(std::vector<std::string> paths);
    ~RemovedAtForcedEnd();
    RemovedAtForcedEnd(const RemovedAtForcedEnd&) = delete;
    RemovedAtForcedEnd& operator=(const RemovedAtForcedEnd&) = delete;

private:
    std::vector<std::string> paths_;
    std::vector<const char*> handler_paths_;  // paths_ as the handler reads them, null at the end
};

// While alive, SIGINT, SIGTERM and SIGHUP wait: around a write that a
// signal's default action must not cut short (a video frame being
// appended). On this thread they are blocked and arrive when it ends; a
// second break signal taken by another thread ends the process only when
// every held write has ended.
class HeldOutsideSignals {
public:
    HeldOutsideSignals();
    ~HeldOutsideSignals();
    HeldOutsideSignals(const HeldOutsideSignals&) = delete;
    HeldOutsideSignals& operator=(const HeldOutsideSignals&) = delete;

private:
    sigset_t old_;
};

}  // namespace platform

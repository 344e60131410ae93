#pragma once
// The codes of run-time failures, which the run reports choose their boxes
// by, and the signals that come from outside the process. A run keeps its
// failure in its own state (language::RunState), never in the keyboard: a
// key and a failure are not the same thing.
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
    SignalUserInterrupt = 27,    // a key the user pressed (Esc or any other)
    SignalString = 28,
};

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

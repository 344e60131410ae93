#include "platform/signals.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>


namespace platform {

namespace {

// The one state a signal handler may share with the program: a lock-free
// atomic, per process by nature, as the signals are. A hang-up is kept over
// a close request that came with it, since it is the one that ends the run.
std::atomic<int> noted_signal{int(OutsideSignal::None)};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_outside_signal(int number) {
    const int kind = int(number == SIGHUP ? OutsideSignal::HangUp : OutsideSignal::Close);
    int seen = noted_signal.load();
    while (seen < kind && !noted_signal.compare_exchange_weak(seen, kind)) {
    }
}

// The break signals the command-line tools have seen, the writes under way
// that a second one must not cut short (HeldOutsideSignals, on any thread),
// and the signal that came during such a write: it ends the process when
// the last write ends. A signal mask alone cannot hold them: it is the
// thread's, and a signal for the process goes to any thread that does not
// block it (the frame writer or a lighting thread while the main flow
// writes, the main flow while the frame writer writes).
std::atomic<int> break_signals{0};
std::atomic<int> held_writes{0};
std::atomic<int> deferred_signal{0};

// The paths of the live RemovedAtForcedEnd, and how many handlers are
// removing them: the owner waits for them before it lets the paths go.
std::atomic<const char* const*> forced_end_paths{nullptr};
std::atomic<int> forced_end_removers{0};

// Async-signal-safe.
void remove_forced_end_paths() {
    forced_end_removers.fetch_add(1);
    if (const char* const* paths = forced_end_paths.load())
        for (; *paths; ++paths)
            if (::unlink(*paths) != 0) ::rmdir(*paths);
    forced_end_removers.fetch_sub(1);
}

// Async-signal-safe: the default action for the signal, then the signal to
// the process, to whichever thread does not hold it.
void end_process_by(int number) {
    remove_forced_end_paths();
    std::signal(number, SIG_DFL);
    ::kill(::getpid(), number);
}

extern "C" void note_break_signal(int number) {
    noted_signal.store(int(OutsideSignal::Close));
    if (break_signals.fetch_add(1) == 0) return;
    // Set before the count is read, and the count dropped before the
    // holder reads this: one of the two sees the other.
    deferred_signal.store(number);
    if (held_writes.load() == 0) end_process_by(number);
}

sigset_t outside_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, number);
    return set;
}

void handle_outside_signals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

}  // namespace

void break_on_outside_signals() { handle_outside_signals(note_break_signal); }

HeldOutsideSignals::HeldOutsideSignals() {
    held_writes.fetch_add(1);
    const sigset_t set = outside_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

HeldOutsideSignals::~HeldOutsideSignals() {
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    if (held_writes.fetch_sub(1) == 1) {
        const int number = deferred_signal.load();
        if (number != 0) end_process_by(number);
    }
}

RemovedAtForcedEnd::RemovedAtForcedEnd(std::vector<std::string> paths) : paths_(std::move(paths)) {
    for (const std::string& path : paths_) handler_paths_.push_back(path.c_str());
    handler_paths_.push_back(nullptr);
    forced_end_paths.store(handler_paths_.data());
}

RemovedAtForcedEnd::~RemovedAtForcedEnd() {
    forced_end_paths.store(nullptr);
    while (forced_end_removers.load() != 0) ::sched_yield();
}

void catch_outside_signals() { handle_outside_signals(note_outside_signal); }

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

OutsideSignal take_outside_signal() {
    // The tools look between statements: a plain load while nothing came.
    if (noted_signal.load(std::memory_order_relaxed) == int(OutsideSignal::None)) return OutsideSignal::None;
    return OutsideSignal(noted_signal.exchange(int(OutsideSignal::None)));
}

}  // namespace platform

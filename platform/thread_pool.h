#pragma once
// A fixed set of threads that runs one job on all of them at once. It is
// made once for a run (a compile or a preview) and lives as long as the
// run does, so a frame pays for waking its threads, not for starting them.
// A worker that has finished a job watches for the next one (watch_for)
// before it sleeps: the jobs of a compile come every few milliseconds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// How long a thread of a run watches for what it waits for before it
// sleeps, and the watching itself: true once ready() holds, false when the
// time ran out. It yields between looks, so that a thread it waits for
// that shares its core (one core, or more threads than cores) still runs.
//
// A watch saves the waiter a wake-up and costs the core while it lasts, so
// it lasts as long as a wake-up costs and no longer: whatever the gap
// before the thing waited for, the core spent and the time lost together
// are then at most twice what the better choice for that gap would have
// cost. The cost is measured as the run goes (note_wake_up: the time from
// the notice to the woken thread running), from FirstWatchTime: on this
// virtual machine a wake-up took a median 27 us on two busy cores (5 us on
// one), and 1-2 ms when its host was loaded, as long as lighting a whole
// frame on two threads; a watch of 5 ms, as there was, kept a second core
// busy through INTRO's frames for nothing.
inline constexpr std::chrono::microseconds MinWatchTime{20};
inline constexpr std::chrono::microseconds FirstWatchTime{100};
inline constexpr std::chrono::microseconds MaxWatchTime{5000};
// The current watch: the wake-ups measured lately, between the two bounds.
std::chrono::nanoseconds watch_time();
// A thread that slept reports how long its wake-up took: from the waker's
// steady_now_ns() before its notice to the sleeper's after it.
void note_wake_up(std::chrono::nanoseconds took);
int64_t steady_now_ns();
// The processor's hint that this thread spins, `pauses` times: a waiter
// that looks again at once only takes the core's resources from the thread
// it waits for.
inline void pause_briefly(int pauses) {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < pauses; ++i) __builtin_ia32_pause();
#else
    (void)pauses;
#endif
}
template <class Ready>
bool watch_for(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + watch_time();
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        pause_briefly(32);
        std::this_thread::yield();
    }
    return true;
}

// Threads beyond this many do not make a compile faster: the drawing uses
// at most four bands, and the lighting's chunks of a frame share out over
// more threads for less than waking them costs (BENCH on 15 cores took
// 0.109 s against 0.091 s on 8).
inline constexpr int DefaultThreadCap = 8;
// The number of threads a run uses when it is not told otherwise: the
// cores it may run on (platform/cores.h), at most DefaultThreadCap.
int default_thread_count();

class ThreadPool {
public:
    // threads - 1 worker threads; the thread that calls run is the last.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return int(workers_.size()) + 1; }
    // Calls job(index) once on every thread, index 0 on the caller, and
    // returns when every call has returned. The job shares its data between
    // the calls itself.
    void run(const std::function<void(int)>& job) { run(job, threads()); }
    // The same on the first `threads` threads only (at least the caller):
    // the others are not waited for, which on a busy machine, where a
    // woken thread may wait long for a core, is what a run of few threads'
    // work costs most.
    void run(const std::function<void(int)>& job, int threads);

private:
    void work(int index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(int)>* job_ = nullptr;
    uint64_t generation_ = 0;  // counts the runs; a worker waits for the next one
    int taking_part_ = 0;      // the threads of the current run
    std::atomic<int> running_{0};  // workers still inside the current job (changed under the lock)
    bool stopping_ = false;
    // generation_ as the workers may read it without the lock while they
    // watch for the next job (also moved on by stopping).
    std::atomic<uint64_t> published_{0};
    // When the current run was published (steady clock), for the wake-ups.
    std::atomic<int64_t> published_at_ns_{0};
};

}  // namespace platform

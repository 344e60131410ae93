#pragma once
// A fixed set of threads that runs one job on all of them at once. It is
// made once for a run (a compile or a preview) and lives as long as the
// run does, so a frame pays for waking its threads, not for starting them.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The number of threads a run uses when it is not told otherwise: the
// processor's hardware threads, at least 1.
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
    void run(const std::function<void(int)>& job);

private:
    void work(int index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(int)>* job_ = nullptr;
    uint64_t generation_ = 0;  // counts the runs; a worker waits for the next one
    int running_ = 0;          // workers still inside the current job
    bool stopping_ = false;
};

}  // namespace platform

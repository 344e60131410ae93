#include "platform/thread_pool.h"

#include <algorithm>

#include "platform/cores.h"

namespace platform {

int default_thread_count() {
#ifdef VOLIBEX_ONE_THREAD
    return 1;  // a build without threads (the web page's)
#else
    return std::min(allowed_cores(), DefaultThreadCap);
#endif
}

namespace {

// The wake-ups measured lately, as a running average of the last eight or
// so; every run of the process shares it, as they share the machine.
std::atomic<int64_t> wake_up_ns{std::chrono::nanoseconds(FirstWatchTime).count()};

}  // namespace

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::chrono::nanoseconds watch_time() {
    const std::chrono::nanoseconds cost{wake_up_ns.load(std::memory_order_relaxed)};
    return std::clamp<std::chrono::nanoseconds>(cost, MinWatchTime, MaxWatchTime);
}

void note_wake_up(std::chrono::nanoseconds took) {
    // Races between threads lose a sample now and then, which an average
    // can spare.
    const int64_t sample = std::min<int64_t>(took.count(), std::chrono::nanoseconds(MaxWatchTime).count());
    const int64_t cost = wake_up_ns.load(std::memory_order_relaxed);
    wake_up_ns.store(cost + (std::max<int64_t>(sample, 0) - cost) / 8, std::memory_order_relaxed);
}

ThreadPool::ThreadPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        published_.fetch_add(1, std::memory_order_release);
    }
    start_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::run(const std::function<void(int)>& job, int threads) {
    threads = std::clamp(threads, 1, this->threads());
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        taking_part_ = threads;
        running_ = threads - 1;
        ++generation_;
        published_at_ns_.store(steady_now_ns(), std::memory_order_relaxed);
        published_.store(generation_, std::memory_order_release);
    }
    start_.notify_all();
    job(0);
    // The workers end their parts about when this thread does: watching
    // spares it the wake-up too.
    watch_for([this] { return running_.load(std::memory_order_acquire) == 0; });
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void ThreadPool::work(int index) {
    uint64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        const bool watched = watch_for([&] { return published_.load(std::memory_order_acquire) != seen; });
        {
            std::unique_lock lock(mutex_);
            const bool slept = !watched && !stopping_ && generation_ == seen;
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            if (slept) note_wake_up(std::chrono::nanoseconds(steady_now_ns() - published_at_ns_.load(std::memory_order_relaxed)));
            seen = generation_;
            job = index < taking_part_ ? job_ : nullptr;
        }
        if (!job) continue;
        (*job)(index);
        bool last;
        {
            std::lock_guard lock(mutex_);
            last = --running_ == 0;
        }
        if (last) done_.notify_one();
    }
}

}  // namespace platform

#include "platform/thread_pool.h"

#include <algorithm>

#include "platform/cores.h"

namespace platform {

int default_thread_count() { return std::min(allowed_cores(), DefaultThreadCap); }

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
        watch_for([&] { return published_.load(std::memory_order_acquire) != seen; });
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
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

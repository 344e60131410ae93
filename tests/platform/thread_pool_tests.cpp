#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/thread_pool.h"

namespace {

// A run on some of the pool's threads calls the job on those alone, each
// once, and the pool runs on all of them again afterwards.
TEST(thread_pool, a_run_on_fewer_threads_leaves_the_others_out) {
    platform::ThreadPool pool(4);
    for (const int threads : {1, 2, 3, 4, 9, 0}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> calls(4);
        pool.run([&](int index) { ++calls[size_t(index)]; }, threads);
        const int expected = threads < 1 ? 1 : threads > 4 ? 4 : threads;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(calls[size_t(i)].load(), i < expected ? 1 : 0) << i;
    }
    std::atomic<int> all{0};
    pool.run([&](int) { ++all; });
    EXPECT_EQ(all.load(), 4);
}

}  // namespace

// The frame slots of a compile that makes several frames at once: the main
// flow takes every frame in its order, from a ring of slots that the frames
// reuse, and a frame thread that is slow does not hold the others up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "jobs/frame_slots.h"

namespace {

// Frames first..end-1 on `threads` frame threads; each frame's screen is
// stamped with its number. Gives the frames in the order taken.
std::vector<int> take_all(jobs::FrameSlots& slots, int first, int end, int threads) {
    std::vector<std::thread> workers;
    for (int t = 1; t <= threads; ++t) workers.emplace_back([&slots, t] { slots.work(t); });
    std::vector<int> taken;
    for (int frame = first; frame < end; ++frame) {
        jobs::FrameSlots::Slot* slot = slots.take(frame, [] {});
        if (!slot) break;
        EXPECT_EQ(slot->frame, frame);
        EXPECT_EQ(slot->screen[0], uint8_t(frame));
        taken.push_back(frame);
        slots.release(*slot);
    }
    slots.stop();
    for (std::thread& worker : workers) worker.join();
    return taken;
}

TEST(frame_slots, every_frame_is_taken_in_order_through_the_ring) {
    // 3 threads and 4 slots a thread: 50 frames go round the ring four times.
    constexpr int First = 7, End = 57;
    jobs::FrameSlots slots(First, End, 3, [](jobs::FrameSlots::Slot& slot, int frame, int) {
        slot.screen[0] = uint8_t(frame);
    });
    std::vector<int> expected;
    for (int frame = First; frame < End; ++frame) expected.push_back(frame);
    EXPECT_EQ(take_all(slots, First, End, 3), expected);
}

TEST(frame_slots, a_slow_thread_leaves_the_other_frames_to_the_others) {
    // The thread that begins frame 0 holds it until every other frame is
    // made: dealt out in turn, its later frames would wait behind it for
    // good. The wait gives up after a while, so the fault fails the test
    // instead of hanging it.
    constexpr int Frames = 6;
    std::mutex mutex;
    std::condition_variable changed;
    int made = 0;
    bool others_made = false;
    jobs::FrameSlots slots(0, Frames, 2, [&](jobs::FrameSlots::Slot& slot, int frame, int) {
        slot.screen[0] = uint8_t(frame);
        std::unique_lock lock(mutex);
        if (frame == 0) {
            others_made = changed.wait_for(lock, std::chrono::seconds(5), [&] { return made == Frames - 1; });
        } else {
            ++made;
            changed.notify_all();
        }
    });
    std::vector<int> expected;
    for (int frame = 0; frame < Frames; ++frame) expected.push_back(frame);
    EXPECT_EQ(take_all(slots, 0, Frames, 2), expected);
    EXPECT_TRUE(others_made);
}

}  // namespace

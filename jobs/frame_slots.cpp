#include "jobs/frame_slots.h"

#include <chrono>

#include "platform/pc.h"
#include "platform/signals.h"

namespace jobs {

FrameSlots::FrameSlots(int first, int end, int threads, Make make)
    : first_(first), end_(end), make_(std::move(make)), slots_(size_t(SlotsPerThread * threads)), next_(first) {}

FrameSlots::Slot* FrameSlots::take(int frame, const std::function<void()>& poll) {
    Slot& slot = slot_of(frame);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto made = [&] { return slot.frame == frame && slot.made; };
    while (!made()) {
        if (stopping_) return nullptr;
        if (!made_.wait_for(lock, std::chrono::milliseconds(1), made)) {
            lock.unlock();
            poll();
            lock.lock();
        }
    }
    return &slot;
}

void FrameSlots::release(Slot& slot) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        slot.frame = -1;
    }
    // Every waiting thread waits for the same slot, that of the next frame.
    freed_.notify_one();
}

void FrameSlots::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (Slot& slot : slots_)
        if (slot.frame >= 0 && !slot.made) slot.state->raise_from_thread(platform::SignalUserInterrupt);
    made_.notify_all();
    freed_.notify_all();
}

void FrameSlots::work(int thread) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        freed_.wait(lock, [&] { return stopping_ || next_ >= end_ || slot_of(next_).frame < 0; });
        if (stopping_ || next_ >= end_) break;
        const int frame = next_++;
        Slot& slot = slot_of(frame);
        slot.frame = frame;
        slot.made = false;
        slot.object_index = 0;
        slot.state = std::make_unique<language::RunState>();
        slot.state->poll_keyboard(language::KeyboardPoll::Never);
        lock.unlock();
        // The screens are made as the frames first need them, by the frame
        // threads at once rather than by the main flow before any begins.
        if (slot.screen.empty()) slot.screen.resize(platform::GraphicsBytes);
        slot.state->screen = slot.screen.data();
        make_(slot, frame, thread);
        lock.lock();
        slot.made = true;
        made_.notify_one();
    }
    // The next frame's slot may have come free while this thread took the
    // last one: a thread still waiting for it would wait for good.
    freed_.notify_all();
}

}  // namespace jobs

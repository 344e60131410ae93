#include "jobs/frame_slots.h"

#include <chrono>

#include "platform/pc.h"
#include "platform/signals.h"

namespace jobs {

FrameSlots::FrameSlots(int first, int end, int threads, Make make)
    : first_(first), end_(end), threads_(threads), make_(std::move(make)), slots_(size_t(SlotsPerThread * threads)) {
    for (Slot& slot : slots_) slot.screen.resize(platform::GraphicsBytes);
}

FrameSlots::Slot* FrameSlots::take(int frame, const std::function<void()>& poll) {
    Slot& slot = slot_of(frame);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto made = [&] { return slot.frame == frame && slot.made; };
    while (!made()) {
        if (stopping_) return nullptr;
        if (!changed_.wait_for(lock, std::chrono::milliseconds(1), made)) {
            lock.unlock();
            poll();
            lock.lock();
        }
    }
    return &slot;
}

void FrameSlots::release(Slot& slot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    slot.frame = -1;
    changed_.notify_all();
}

void FrameSlots::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (Slot& slot : slots_)
        if (slot.frame >= 0 && !slot.made) slot.state->raise_from_thread(platform::SignalUserInterrupt);
    changed_.notify_all();
}

void FrameSlots::work(int thread) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (int frame = first_ + thread - 1; frame < end_; frame += threads_) {
        Slot& slot = slot_of(frame);
        changed_.wait(lock, [&] { return stopping_ || slot.frame < 0; });
        if (stopping_) return;
        slot.frame = frame;
        slot.made = false;
        slot.object_index = 0;
        slot.state = std::make_unique<language::RunState>();
        slot.state->screen = slot.screen.data();
        slot.state->poll_keyboard(language::KeyboardPoll::Never);
        lock.unlock();
        make_(slot, frame, thread);
        lock.lock();
        slot.made = true;
        changed_.notify_all();
    }
}

}  // namespace jobs

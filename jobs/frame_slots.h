#pragma once
// Frames of an animation made several at once, for a compile whose frames
// do not depend on one another: each of the frame threads makes whole
// frames, one at a time, into slots (a screen and a run state each), and
// the main flow takes the frames in their order, one after the other, as a
// sequential compile would have drawn them. A thread that is done with a
// frame begins the next frame no thread has begun, so that a thread whose
// core is slower (shared with another process, or throttled) makes fewer
// frames instead of holding the others up: dealt out in turn, BENCH on four
// pinned cores of a loaded machine took as long as its slowest thread's
// quarter of the frames, 60 ms of CPU where the others' took 43. There are
// a few slots a thread: a frame made before the frames ahead of it are
// taken waits in its slot, and a thread finds no free slot only when the
// main flow is that many frames behind.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "language/exec_context.h"
#include "video/video_file.h"

namespace jobs {

class FrameSlots {
public:
    struct Slot {
        std::vector<uint8_t> screen;  // 320 x 200, the frame's own (made with the slot's first frame)
        // Made afresh for every frame: the frame's failure and report
        // slots; its screen is the slot's, and it never polls the keyboard.
        std::unique_ptr<language::RunState> state;
        int frame = -1;
        int object_index = 0;  // where the frame's objects stopped, as Compile counts it
        video::EncodedFrame encoded;  // the frame for the writer, encoded where it was made
        bool made = false;
    };
    // Makes `frame` into the slot on frame thread `thread`, the slot's
    // state and screen set up.
    using Make = std::function<void(Slot& slot, int frame, int thread)>;

    // Frames first..end-1 on `threads` frame threads.
    FrameSlots(int first, int end, int threads, Make make);

    // On the main flow: the slot of `frame`, the next frame not yet taken,
    // once it is made. Calls poll about once a millisecond while it waits.
    // Null when the frames were stopped before it was made.
    Slot* take(int frame, const std::function<void()>& poll);
    // The main flow is done with the frame taken last: its slot is free.
    void release(Slot& slot);
    // No frame is begun after this, and the frames being made are broken
    // (they are not wanted); the frame threads return from work.
    void stop();
    // The loop of frame thread `thread` (1..threads): its frames until stop
    // or the last.
    void work(int thread);

private:
    // The slots are a ring in the order of the frames: the main flow frees
    // them in that order, so the slot of a frame is free once the frame
    // that many before it was taken.
    Slot& slot_of(int frame) { return slots_[size_t(frame - first_) % slots_.size()]; }

    // A thread may run this many frames ahead of the main flow, which it
    // then waits for: with two, a thread of BENCH on four cores waited
    // about a millisecond every few frames for the main flow's wake-up,
    // and the compile took 0.061 s (median of eight) against 0.057 s with
    // four.
    static constexpr int SlotsPerThread = 4;
    const int first_, end_;
    const Make make_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    // Two conditions, so that a frame made wakes only the main flow and a
    // slot freed only a frame thread.
    std::condition_variable made_, freed_;
    int next_;  // the first frame no thread has begun
    bool stopping_ = false;
};

}  // namespace jobs

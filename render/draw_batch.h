#pragma once
// Drawing a frame on several threads, pixel for pixel as on one.
//
// A pixel's result depends only on the sequence of samples that reach it
// (the depth test lets a later sample of equal depth win, and the colour
// and luster go with the sample that passed last). So while a DrawBatch is
// attached to a DepthBuffer, the primitives (plot_point, draw_edge,
// fill_triangle) record themselves instead of drawing, and the pool's other
// threads draw the recorded primitives in recording order as the batch
// grows, over bands of rows: a band for every thread up to MaxBands, each
// band interleaved stripes of StripeRows rows, so that a frame's surface shares out about
// evenly. No byte of the screen, the depths or the lusters belongs to two
// rows. A band is drawn by one thread at a time, a chunk of primitives at a
// time, whichever thread is
// free, so a thread the system does not run holds nothing up. The calling
// thread meanwhile goes on interpreting and recording, and joins in the
// drawing when it flushes.
//
// Each primitive is prepared (cut at the near plane, projected, clipped)
// as it is recorded; what draws nothing is not recorded.
//
// The last plotted position ends as drawing in turn leaves it: each band
// keeps the last sample it attempted, by primitive and by the sample's
// place in the primitive, and a flush takes the latest of them. Every
// sample belongs to one row, also those just off the screen.
//
// From the first primitive recorded after a flush to the end of the next
// flush the PC is told that the graphics screen is drawn elsewhere, so that
// the window, whose keyboard poll may show the screen while the calling
// thread records, shows it only between batches.
//
// The calling thread flushes before anything reads or changes the screen,
// the depths or the last plotted position otherwise than through the
// primitives (the statements that may run while primitives wait are those
// of render::batched_statements), and at the end of the drawing, before
// the frame is lit or goes out. A full batch flushes itself.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/thread_pool.h"
#include "render/rasteriser.h"

namespace platform {
class Pc;
}

namespace render {

// The height of one stripe of rows; stripes go to the bands in turn.
inline constexpr int StripeRows = 4;

class DrawBatch {
public:
    // Primitives a batch holds before it flushes itself (about 2 MB): a
    // frame of the benchmark animation records about 2 300 (those that
    // draw anything), one of SCENE about 14 000, most of them the torus's
    // triangles of a pixel or two, one of INTRO 16 000 points.
    static constexpr int Capacity = 16384;
    // Bands drawn apart walk every primitive each (edges whole), so more
    // bands than a few cost more than they share out.
    static constexpr int MaxBands = 4;

    // A batch for drawing on the pool's threads, or nothing when the pool
    // has only one thread or memory runs out: the primitives then draw at
    // once, as they do without a batch.
    static std::unique_ptr<DrawBatch> create(platform::ThreadPool& pool);
    ~DrawBatch();
    DrawBatch(const DrawBatch&) = delete;
    DrawBatch& operator=(const DrawBatch&) = delete;

    // The primitives recorded; a full batch is flushed first. Only while
    // draw_batched has the batch attached to a buffer.
    void add_point(float sx, float sy, float z, const PixelStyle& style);
    void add_edge(const Point3& p1, const Point3& p2, const ViewRecord& view, const PixelStyle& style);
    void add_triangle(const Point3& p0, const Point3& p1, const Point3& p2, const ViewRecord& view,
                      const PixelStyle& style);

    // Draws every recorded primitive into the graphics screen and the
    // buffer the batch is attached to, the same pixels, depths, lusters and
    // last plotted position as drawing them in turn, and empties the batch.
    // On the calling thread only.
    void flush();
    int size() const { return count_; }

private:
    struct Primitive;
    struct Band;
    struct Group;

    DrawBatch(platform::ThreadPool& pool, std::unique_ptr<Primitive[]> primitives, std::unique_ptr<Band[]> bands,
              int band_count);
    friend void draw_batched(DepthBuffer& depth, DrawBatch* batch, const std::function<void()>& draw);
    void draw_on_pool(DepthBuffer& depth, const std::function<void()>& draw);
    Primitive& next(const PixelStyle& style);
    // The other threads see the recorded primitives a chunk at a time: a
    // store they watch for costs the recording thread a cache miss.
    void publish_chunk() {
        if (count_ % PublishedChunk == 0) publish();
    }
    void publish() {
        published_.store(count_, std::memory_order_seq_cst);
        wake_sleepers();
    }
    // A drawing thread that found nothing to draw for as long as waking it
    // costs (platform::watch_time) sleeps until more is published or the
    // drawing ends: the calling thread may wait for a key (DIAGNOSE,
    // COLORCHART, MOUSE, a question) while primitives are drawn, and the
    // waiting takes no core then. Whoever publishes or ends the drawing
    // wakes the sleepers; the counter of sleepers, read after the store
    // (and written before the sleeper looks again), makes sure none sleeps
    // through it.
    void wake_sleepers() {
        if (sleeping_.load(std::memory_order_seq_cst) == 0) return;
        woken_at_ns_.store(platform::steady_now_ns(), std::memory_order_relaxed);
        wake_.fetch_add(1, std::memory_order_seq_cst);
        wake_.notify_all();
    }
    void sleep_until_more(int thread);
    // Draws primitives start .. end - 1 into the bands of the group.
    void draw_group(Group& group, int start, int end);
    // Draws the next primitives into the bands (from first_band on) that
    // lack some before `end` and that no other thread holds, all it can
    // hold that stand furthest back or only the first; false when there
    // were none.
    enum class Bands { AllHeld, One };
    bool draw_chunk(int first_band, int end, Bands taking);
    // A thread other than the calling one, while the drawing lasts.
    void keep_drawing(int thread);

    static constexpr int PublishedChunk = 32;
    // What the drawing threads read all along, changed only by a flush (or
    // before the drawing), apart from what the calling thread writes for
    // every primitive: sharing a cache line with the count cost every
    // recorded primitive a cache miss while three threads watched.
    platform::ThreadPool& pool_;
    std::unique_ptr<Primitive[]> primitives_;
    std::unique_ptr<Band[]> bands_;
    int band_count_;
    uint64_t first_number_ = 0;  // the number of primitive 0 since the batch was made
    std::array<uint8_t, ScreenHeight> band_of_row_{};
    uint8_t* screen_ = nullptr;
    platform::Pc* pc_ = nullptr;  // whose graphics memory screen_ is
    DepthBuffer* depth_ = nullptr;
    alignas(64) int count_ = 0;  // recorded, on the calling thread
    // What the threads watch, each on a cache line of its own.
    alignas(64) std::atomic<int> published_{0};  // recorded and visible to the other threads
    alignas(64) std::atomic<bool> drawing_{false};  // the other threads keep drawing
    std::atomic<bool> flushing_{false};
    std::atomic<int> drawing_threads_{0};  // the other threads inside the drawing, awake
    alignas(64) std::atomic<int> sleeping_{0};  // the other threads asleep in the drawing
    std::atomic<uint32_t> wake_{0};             // moved on to wake them
    std::atomic<int64_t> woken_at_ns_{0};       // when they were woken last
};

// Draws what the buffer's batch holds, if it has one.
void flush_drawing(DepthBuffer& depth);

// Runs `draw` on the calling thread with `batch` attached to `depth`, the
// pool's other threads drawing what it records meanwhile, and returns once
// everything is drawn, the batch detached. Without a batch, runs `draw` with
// the primitives drawing at once. The pool runs nothing else meanwhile.
void draw_batched(DepthBuffer& depth, DrawBatch* batch, const std::function<void()>& draw);

}  // namespace render

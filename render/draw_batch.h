#pragma once
// Drawing a frame on several threads, pixel for pixel as on one.
//
// A pixel's result depends only on the sequence of samples that reach it
// (the depth test lets a later sample of equal depth win, and the colour
// and luster go with the sample that passed last). So while a DrawBatch is
// attached to a DepthBuffer, the primitives (plot_point, draw_edge,
// fill_triangle) record themselves instead of drawing, and a flush replays
// the recorded primitives in recording order on every thread of the pool,
// each thread plotting only the samples of its own rows: interleaved bands
// of BandRows rows, so that a frame's surface shares out about evenly. No
// byte of the screen, the depths or the luster map (four pixels a byte, 80
// bytes a row) belongs to two rows.
//
// The last plotted position ends as drawing in turn leaves it: each thread
// keeps the last sample it attempted, by primitive and by the sample's
// place in the primitive, and the flush takes the latest of them. Every
// sample belongs to one row, also those just off the screen.
//
// The owner of the batch flushes it before anything reads or changes the
// screen, the depths or the last plotted position otherwise than through
// the primitives (the statements that may wait in a batch are listed in
// render/interpreter.cpp and render/object_driver.cpp), and before the
// frame goes on to its lighting or out. A full batch flushes itself.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/thread_pool.h"
#include "render/rasteriser.h"

namespace render {

// The height of one band of rows; bands go to the threads in turn.
inline constexpr int BandRows = 4;

class DrawBatch {
public:
    // Primitives a batch holds before it flushes itself (about 2 MB): a
    // frame of the benchmark animation draws 1 700, one of SCENE about
    // 170 000, most of them the torus's triangles of a pixel or less, and
    // every flush waits for the slowest thread twice.
    static constexpr int Capacity = 16384;

    // A batch for drawing on the pool's threads, or nothing when the pool
    // has only one thread or memory runs out: the primitives then draw at
    // once, as they do without a batch.
    static std::unique_ptr<DrawBatch> create(platform::ThreadPool& pool);
    ~DrawBatch();
    DrawBatch(const DrawBatch&) = delete;
    DrawBatch& operator=(const DrawBatch&) = delete;

    // The primitives recorded, cut at the near plane and projected already
// (what draws nothing is left out); a full batch is flushed into `depth`
// first.
    void add_point(DepthBuffer& depth, float sx, float sy, float z, const PixelStyle& style);
    void add_edge(DepthBuffer& depth, const Point3& p1, const Point3& p2, const ViewRecord& view,
                  const PixelStyle& style);
    void add_triangle(DepthBuffer& depth, const Point3& p0, const Point3& p1, const Point3& p2,
                      const ViewRecord& view, const PixelStyle& style);

    // Draws every recorded primitive into the graphics screen and `depth`,
    // the same pixels, depths, lusters and last plotted position as drawing
    // them in turn, and empties the batch.
    void flush(DepthBuffer& depth);
    int size() const { return count_; }
    int threads() const { return threads_; }

private:
    struct Primitive;
    struct Band;
    struct Latest;

    DrawBatch(platform::ThreadPool& pool, std::unique_ptr<Primitive[]> primitives, std::unique_ptr<Band[]> bands,
              std::unique_ptr<Latest[]> latest);
    Primitive& next(DepthBuffer& depth, const PixelStyle& style);
    void prepare(int thread);
    void replay(int thread, uint8_t* screen, DepthBuffer& depth);

    platform::ThreadPool& pool_;
    int threads_;
    std::unique_ptr<Primitive[]> primitives_;
    int count_ = 0;
    std::unique_ptr<Band[]> bands_;     // one a thread
    std::unique_ptr<Latest[]> latest_;  // one a thread
};

// Draws what the buffer's batch holds, if it has one.
void flush_drawing(DepthBuffer& depth);

// While it lives, the primitives drawn on `depth` wait in `batch` (none: they
// draw at once); when it ends they are drawn and the buffer draws at once
// again.
class BatchedDrawing {
public:
    BatchedDrawing(DepthBuffer& depth, DrawBatch* batch);
    ~BatchedDrawing();
    BatchedDrawing(const BatchedDrawing&) = delete;
    BatchedDrawing& operator=(const BatchedDrawing&) = delete;

private:
    DepthBuffer& depth_;
};

}  // namespace render

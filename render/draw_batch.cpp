#include "render/draw_batch.h"

#include <algorithm>
#include <array>
#include <new>
#include <thread>

#include "platform/pc.h"
#include "render/raster_walks.h"

namespace render {

namespace {

// How many primitives a thread draws into a band before it lets go of it:
// the calling thread, when it flushes, waits for at most that many.
constexpr int ChunkPrimitives = 64;

constexpr int MaxBands = 4;

inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
#endif
}

// Waiting on a thread that the system may not be running: spin a little,
// then leave the core to others now and then.
inline void wait_briefly(int& rounds) {
    pause_briefly();
    if (++rounds % 16 == 0) std::this_thread::yield();
}

}  // namespace

// A primitive as it was recorded and, once prepared, ready for its walk,
// in the same place.
struct DrawBatch::Primitive {
    enum class Kind : uint8_t { Point, Edge, Triangle, Nothing };
    struct Recorded {
        ViewRecord view;
        Point3 points[3];
    };
    struct PointSample {
        float sx, sy, z;
    };

    Primitive() : point{} {}

    Kind kind = Kind::Nothing;
    PixelStyle style;
    union {
        Recorded recorded;  // edges and triangles until they are prepared
        PointSample point;
        EdgeWalk edge;
        TriangleWalk triangle;
    };
};

// The rows one thread draws at a time: stripe s (rows 4s .. 4s + 3) goes to
// band s mod bands. A band is drawn by whichever thread holds it; its
// progress and its last sample change only while it is held.
struct alignas(64) DrawBatch::Band {
    std::array<uint8_t, ScreenHeight> owned{};
    std::array<uint16_t, ScreenHeight + 1> owned_before{};  // owned rows above each row
    std::atomic<bool> held{false};
    std::atomic<int> progress{0};  // primitives drawn into the band
    // The last sample the band's primitives attempted: the primitive's
    // number since the batch was made and the sample's order within it.
    bool any = false;
    uint64_t number = 0;
    uint64_t order = 0;
    PlottedPosition position;

    bool owns(int row) const { return owned[size_t(row)] != 0; }
    bool owns_any(int first, int last) const {
        return first <= last && owned_before[size_t(last) + 1] > owned_before[size_t(first)];
    }
    bool try_hold() { return !held.exchange(true, std::memory_order_acquire); }
    void hold() {
        int rounds = 0;
        while (!try_hold()) wait_briefly(rounds);
    }
    void release() { held.store(false, std::memory_order_release); }
};

std::unique_ptr<DrawBatch> DrawBatch::create(platform::ThreadPool& pool) {
    const int threads = pool.threads();
    if (threads < 2) return nullptr;
    // A band for every thread: while the calling thread interprets, the
    // others draw every band between them, and when it flushes all draw.
    // Every band walks every primitive (its edges whole), so more bands
    // than a few cost more than they share out.
    const int bands = std::min(threads, MaxBands);
    std::unique_ptr<Primitive[]> primitives(new (std::nothrow) Primitive[Capacity]);
    std::unique_ptr<std::atomic<uint8_t>[]> prepared(new (std::nothrow) std::atomic<uint8_t>[Capacity]);
    std::unique_ptr<Band[]> band(new (std::nothrow) Band[size_t(bands)]);
    if (!primitives || !prepared || !band) return nullptr;
    for (int i = 0; i < Capacity; ++i) prepared[size_t(i)].store(0, std::memory_order_relaxed);
    for (int b = 0; b < bands; ++b) {
        Band& into = band[size_t(b)];
        for (int row = 0; row < ScreenHeight; ++row) {
            into.owned[size_t(row)] = (row / StripeRows) % bands == b ? 1 : 0;
            into.owned_before[size_t(row) + 1] = uint16_t(into.owned_before[size_t(row)] + into.owned[size_t(row)]);
        }
    }
    return std::unique_ptr<DrawBatch>(
        new (std::nothrow) DrawBatch(pool, std::move(primitives), std::move(prepared), std::move(band), bands));
}

DrawBatch::DrawBatch(platform::ThreadPool& pool, std::unique_ptr<Primitive[]> primitives,
                     std::unique_ptr<std::atomic<uint8_t>[]> prepared, std::unique_ptr<Band[]> bands, int band_count)
    : pool_(pool), primitives_(std::move(primitives)), prepared_(std::move(prepared)), bands_(std::move(bands)),
      band_count_(band_count) {}

DrawBatch::~DrawBatch() = default;

DrawBatch::Primitive& DrawBatch::next(DepthBuffer& depth, const PixelStyle& style) {
    if (count_ == Capacity) flush(depth);
    Primitive& p = primitives_[size_t(count_++)];
    p.style = style;
    return p;
}

void DrawBatch::add_point(DepthBuffer& depth, float sx, float sy, float z, const PixelStyle& style) {
    Primitive& p = next(depth, style);
    p.kind = Primitive::Kind::Point;
    p.point = {sx, sy, z};
    publish();
}

void DrawBatch::add_edge(DepthBuffer& depth, const Point3& p1, const Point3& p2, const ViewRecord& view,
                         const PixelStyle& style) {
    Primitive& p = next(depth, style);
    p.kind = Primitive::Kind::Edge;
    p.recorded.view = view;
    p.recorded.points[0] = p1;
    p.recorded.points[1] = p2;
    publish();
}

void DrawBatch::add_triangle(DepthBuffer& depth, const Point3& p0, const Point3& p1, const Point3& p2,
                             const ViewRecord& view, const PixelStyle& style) {
    Primitive& p = next(depth, style);
    p.kind = Primitive::Kind::Triangle;
    p.recorded.view = view;
    p.recorded.points[0] = p0;
    p.recorded.points[1] = p1;
    p.recorded.points[2] = p2;
    publish();
}

const DrawBatch::Primitive& DrawBatch::prepared(int index) {
    std::atomic<uint8_t>& state = prepared_[size_t(index)];
    Primitive& p = primitives_[size_t(index)];
    if (state.load(std::memory_order_acquire) == 2) return p;
    uint8_t expected = 0;
    if (!state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        // Another band's thread prepares it: a matter of a few divisions.
        int rounds = 0;
        while (state.load(std::memory_order_acquire) != 2) wait_briefly(rounds);
        return p;
    }
    // Preparing reads nothing but the primitive; the prepared walk takes
    // the place of the recorded points.
    if (p.kind == Primitive::Kind::Edge) {
        const Primitive::Recorded recorded = p.recorded;
        EdgeWalk walk;
        if (prepare_edge(recorded.points[0], recorded.points[1], recorded.view, walk))
            p.edge = walk;
        else
            p.kind = Primitive::Kind::Nothing;
    } else if (p.kind == Primitive::Kind::Triangle) {
        const Primitive::Recorded recorded = p.recorded;
        TriangleWalk walk;
        if (prepare_triangle(recorded.points[0], recorded.points[1], recorded.points[2], recorded.view, walk))
            p.triangle = walk;
        else
            p.kind = Primitive::Kind::Nothing;
    }
    state.store(2, std::memory_order_release);
    return p;
}

void DrawBatch::draw_band(Band& band, int end) {
    for (int i = band.progress.load(std::memory_order_relaxed); i < end; ++i) {
        const Primitive& p = prepared(i);
        if (p.kind == Primitive::Kind::Nothing) continue;
        Canvas canvas(screen_, *depth_, p.style);
        LastSample last;
        switch (p.kind) {
        case Primitive::Kind::Point: walk_point(canvas, band, last, p.point.sx, p.point.sy, p.point.z); break;
        case Primitive::Kind::Edge: walk_edge(canvas, band, last, p.edge); break;
        case Primitive::Kind::Triangle: walk_triangle(canvas, band, last, p.triangle); break;
        case Primitive::Kind::Nothing: break;
        }
        if (last.any) {
            band.any = true;
            band.number = first_number_ + uint64_t(i);
            band.order = last.order;
            band.position = {last.sx, last.sy};
        }
    }
    band.progress.store(end, std::memory_order_relaxed);
}

bool DrawBatch::draw_chunk(int first_band, int end) {
    for (int k = 0; k < band_count_; ++k) {
        Band& band = bands_[size_t((first_band + k) % band_count_)];
        if (band.progress.load(std::memory_order_relaxed) >= end || !band.try_hold()) continue;
        // What is published counts only once the band is held: a flush may
        // have emptied the batch in between.
        const int published = published_.load(std::memory_order_acquire);
        const int start = band.progress.load(std::memory_order_relaxed);
        const bool drew = start < published;
        if (drew) draw_band(band, std::min(published, start + ChunkPrimitives));
        band.release();
        if (drew) return true;
    }
    return false;
}

void DrawBatch::keep_drawing(int thread) {
    int rounds = 0;
    while (drawing_.load(std::memory_order_acquire)) {
        if (draw_chunk(thread, published_.load(std::memory_order_relaxed)))
            rounds = 0;
        else
            wait_briefly(rounds);
    }
}

void DrawBatch::flush(DepthBuffer& depth) {
    publish();
    if (count_ == 0) return;
    screen_ = platform::pc().graphics.data();
    depth_ = &depth;
    // Every band drawn up to the end, this thread taking its share, then
    // all held until the batch is emptied.
    int rounds = 0;
    for (;;) {
        bool done = true;
        for (int b = 0; b < band_count_; ++b) done = done && bands_[size_t(b)].progress.load(std::memory_order_relaxed) >= count_;
        if (done) break;
        if (!draw_chunk(0, count_)) wait_briefly(rounds);
    }
    for (int b = 0; b < band_count_; ++b) bands_[size_t(b)].hold();

    const Band* newest = nullptr;
    for (int b = 0; b < band_count_; ++b) {
        Band& band = bands_[size_t(b)];
        if (band.any && (!newest || band.number > newest->number ||
                         (band.number == newest->number && band.order > newest->order)))
            newest = &band;
    }
    if (newest) depth.last_plotted = newest->position;

    for (int i = 0; i < count_; ++i) prepared_[size_t(i)].store(0, std::memory_order_relaxed);
    first_number_ += uint64_t(count_);
    count_ = 0;
    published_.store(0, std::memory_order_relaxed);
    for (int b = 0; b < band_count_; ++b) {
        Band& band = bands_[size_t(b)];
        band.any = false;
        band.progress.store(0, std::memory_order_relaxed);
        band.release();
    }
}

void DrawBatch::draw_on_pool(DepthBuffer& depth, const std::function<void()>& draw) {
    screen_ = platform::pc().graphics.data();
    depth_ = &depth;
    depth.batch = this;
    drawing_.store(true, std::memory_order_release);
    pool_.run([&](int thread) {
        if (thread == 0) {
            draw();
            flush(depth);
            drawing_.store(false, std::memory_order_release);
        } else {
            keep_drawing(thread);
        }
    }, band_count_);
    depth.batch = nullptr;
}

void flush_drawing(DepthBuffer& depth) {
    if (depth.batch) depth.batch->flush(depth);
}

void draw_batched(DepthBuffer& depth, DrawBatch* batch, const std::function<void()>& draw) {
    if (batch)
        batch->draw_on_pool(depth, draw);
    else
        draw();
}

}  // namespace render

#include "render/draw_batch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <new>
#include <thread>

#include "platform/pc.h"
#include "render/raster_walks.h"

namespace render {

namespace {

// How many primitives a thread draws into a band before it lets go of it:
// the calling thread, when it flushes, waits for at most that many.
constexpr int ChunkPrimitives = 64;

// Waiting on a thread that the system may not be running: spin a little,
// then leave the core to others now and then.
inline void wait_briefly(int& rounds) {
    platform::pause_briefly(16);
    if (++rounds % 16 == 0) std::this_thread::yield();
}

}  // namespace

// A primitive prepared for its walk.
struct DrawBatch::Primitive {
    enum class Kind : uint8_t { Point, Edge, Triangle };
    struct PointSample {
        float sx, sy, z;
    };

    Primitive() : point{} {}

    Kind kind = Kind::Point;
    PixelStyle style;
    union {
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
    // What the holder writes, apart from what every walk reads.
    alignas(64) std::atomic<bool> held{false};
    std::atomic<int> progress{0};  // primitives drawn into the band
    // The last sample the band's primitives attempted: the primitive's
    // number since the batch was made and the sample's order within it.
    bool any = false;
    uint64_t number = 0;
    uint64_t order = 0;
    PlottedPosition position;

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

// The bands one thread draws together, at the same progress: the rows of
// the walks.
struct DrawBatch::Group {
    const uint8_t* band_of_row;
    Band* bands[MaxBands];
    int count = 0;
    uint32_t mask = 0;

    bool owns(int row) const { return (mask >> band_of_row[size_t(row)]) & 1; }
    bool owns_any(int first, int last) const {
        for (int g = 0; g < count; ++g)
            if (bands[g]->owns_any(first, last)) return true;
        return false;
    }
};

namespace {

// The last sample of one primitive in each band of a group.
struct GroupSamples {
    const uint8_t* band_of_row;
    std::array<LastSample, DrawBatch::MaxBands> band{};

    void attempted(int row, uint64_t order, float x, float y) {
        band[band_of_row[size_t(row)]].attempted(row, order, x, y);
    }
};

}  // namespace

std::unique_ptr<DrawBatch> DrawBatch::create(platform::ThreadPool& pool) {
    const int threads = pool.threads();
    if (threads < 2) return nullptr;
    // A band for every thread (up to MaxBands): while the calling thread
    // interprets, the others draw every band between them, a thread that
    // holds several walking each primitive once for all of them; when it
    // flushes, each thread takes a band.
    const int bands = std::min(threads, MaxBands);
    std::unique_ptr<Primitive[]> primitives(new (std::nothrow) Primitive[Capacity]);
    std::unique_ptr<Band[]> band(new (std::nothrow) Band[size_t(bands)]);
    if (!primitives || !band) return nullptr;
    std::unique_ptr<DrawBatch> batch(
        new (std::nothrow) DrawBatch(pool, std::move(primitives), std::move(band), bands));
    if (!batch) return nullptr;
    for (int row = 0; row < ScreenHeight; ++row) batch->band_of_row_[size_t(row)] = uint8_t((row / StripeRows) % bands);
    for (int b = 0; b < bands; ++b) {
        Band& into = batch->bands_[size_t(b)];
        for (int row = 0; row < ScreenHeight; ++row) {
            into.owned[size_t(row)] = batch->band_of_row_[size_t(row)] == b ? 1 : 0;
            into.owned_before[size_t(row) + 1] = uint16_t(into.owned_before[size_t(row)] + into.owned[size_t(row)]);
        }
    }
    return batch;
}

DrawBatch::DrawBatch(platform::ThreadPool& pool, std::unique_ptr<Primitive[]> primitives,
                     std::unique_ptr<Band[]> bands, int band_count)
    : pool_(pool), primitives_(std::move(primitives)), bands_(std::move(bands)), band_count_(band_count) {}

DrawBatch::~DrawBatch() = default;

DrawBatch::Primitive& DrawBatch::next(const PixelStyle& style) {
    if (count_ == Capacity) flush();
    if (count_ == 0) pc_->set_graphics_drawn_elsewhere(true);
    Primitive& p = primitives_[size_t(count_++)];
    p.style = style;
    return p;
}

void DrawBatch::add_point(float sx, float sy, float z, const PixelStyle& style) {
    Primitive& p = next(style);
    p.kind = Primitive::Kind::Point;
    p.point = {sx, sy, z};
    publish_chunk();
}

// Edges and triangles are prepared where they are recorded: preparing on
// the drawing threads (each primitive once, by whichever came first) took
// the threads more in passing the primitives' state between them than the
// preparing saved the recording thread. What draws nothing is left out.
void DrawBatch::add_edge(const Point3& p1, const Point3& p2, const ViewRecord& view, const PixelStyle& style) {
    EdgeWalk walk;
    if (!prepare_edge(p1, p2, view, walk)) return;
    Primitive& p = next(style);
    p.kind = Primitive::Kind::Edge;
    p.edge = walk;
    publish_chunk();
}

void DrawBatch::add_triangle(const Point3& p0, const Point3& p1, const Point3& p2, const ViewRecord& view,
                             const PixelStyle& style) {
    TriangleWalk walk;
    if (!prepare_triangle(p0, p1, p2, view, walk)) return;
    Primitive& p = next(style);
    p.kind = Primitive::Kind::Triangle;
    p.triangle = walk;
    publish_chunk();
}

void DrawBatch::draw_group(Group& group, int start, int end) {
    for (int i = start; i < end; ++i) {
        const Primitive& p = primitives_[size_t(i)];
        Canvas canvas(screen_, *depth_, p.style);
        GroupSamples last{band_of_row_.data()};
        switch (p.kind) {
        case Primitive::Kind::Point: walk_point(canvas, group, last, p.point.sx, p.point.sy, p.point.z); break;
        case Primitive::Kind::Edge: walk_edge(canvas, group, last, p.edge); break;
        case Primitive::Kind::Triangle: walk_triangle(canvas, group, last, p.triangle); break;
        }
        for (int g = 0; g < group.count; ++g) {
            const int b = int(group.bands[g] - bands_.get());
            const LastSample& sample = last.band[size_t(b)];
            if (!sample.any) continue;
            Band& band = *group.bands[g];
            band.any = true;
            band.number = first_number_ + uint64_t(i);
            band.order = sample.order;
            band.position = {sample.sx, sample.sy};
        }
    }
    for (int g = 0; g < group.count; ++g) group.bands[g]->progress.store(end, std::memory_order_relaxed);
}

bool DrawBatch::draw_chunk(int first_band, int end, Bands taking) {
    const bool one = taking == Bands::One;
    Band* held[MaxBands];
    int count = 0;
    for (int k = 0; k < band_count_ && !(one && count > 0); ++k) {
        Band& band = bands_[size_t((first_band + k) % band_count_)];
        if (band.progress.load(std::memory_order_relaxed) >= end || !band.try_hold()) continue;
        held[count++] = &band;
    }
    if (count == 0) return false;
    // What is published counts only once the bands are held: a flush may
    // have emptied the batch in between.
    const int published = published_.load(std::memory_order_acquire);
    int start = published;
    for (int h = 0; h < count; ++h) start = std::min(start, held[h]->progress.load(std::memory_order_relaxed));
    // The bands that stand furthest back are drawn together; the others
    // wait for the next chunk.
    Group group{band_of_row_.data(), {}, 0, 0};
    for (int h = 0; h < count; ++h) {
        if (held[h]->progress.load(std::memory_order_relaxed) != start) {
            held[h]->release();
            continue;
        }
        group.bands[group.count++] = held[h];
        group.mask |= 1u << uint32_t(held[h] - bands_.get());
    }
    const bool drew = start < published;
    if (drew) draw_group(group, start, std::min(published, start + ChunkPrimitives));
    for (int g = 0; g < group.count; ++g) group.bands[g]->release();
    return drew;
}

void DrawBatch::keep_drawing(int thread) {
    drawing_threads_.fetch_add(1, std::memory_order_relaxed);
    int rounds = 0;
    auto idle_since = std::chrono::steady_clock::time_point{};
    while (drawing_.load(std::memory_order_acquire)) {
        // While the calling thread flushes, every thread takes one band at
        // a time, so that the bands share out; before, one thread draws all
        // the bands it can hold in one walk.
        const Bands taking = flushing_.load(std::memory_order_relaxed) ? Bands::One : Bands::AllHeld;
        if (draw_chunk(thread, published_.load(std::memory_order_relaxed), taking)) {
            rounds = 0;
            continue;
        }
        wait_briefly(rounds);
        // The clock is read only every 16 rounds of waiting, with the yield.
        if (rounds % 16 != 0) continue;
        const auto now = std::chrono::steady_clock::now();
        if (rounds == 16) {
            idle_since = now;
        } else if (now - idle_since >= platform::watch_time()) {
            sleep_until_more(thread);
            rounds = 0;
        }
    }
    drawing_threads_.fetch_sub(1, std::memory_order_relaxed);
}

void DrawBatch::sleep_until_more(int thread) {
    const uint32_t seen = wake_.load(std::memory_order_seq_cst);
    drawing_threads_.fetch_sub(1, std::memory_order_relaxed);
    sleeping_.fetch_add(1, std::memory_order_seq_cst);
    // Looked at again after the count: what was published before it is
    // seen here, what comes after it wakes this thread.
    bool work = !drawing_.load(std::memory_order_seq_cst);
    const int published = published_.load(std::memory_order_seq_cst);
    for (int b = 0; b < band_count_ && !work; ++b) {
        const Band& band = bands_[size_t((thread + b) % band_count_)];
        work = band.progress.load(std::memory_order_relaxed) < published;
    }
    if (!work) {
        wake_.wait(seen, std::memory_order_seq_cst);
        platform::note_wake_up(
            std::chrono::nanoseconds(platform::steady_now_ns() - woken_at_ns_.load(std::memory_order_relaxed)));
    }
    sleeping_.fetch_sub(1, std::memory_order_seq_cst);
    drawing_threads_.fetch_add(1, std::memory_order_relaxed);
}

void DrawBatch::flush() {
    publish();
    if (count_ == 0) return;
    // Every band drawn up to the end, this thread taking its share, then
    // all held until the batch is emptied.
    flushing_.store(true, std::memory_order_relaxed);
    int rounds = 0;
    for (;;) {
        bool done = true;
        for (int b = 0; b < band_count_; ++b)
            done = done && bands_[size_t(b)].progress.load(std::memory_order_relaxed) >= count_;
        if (done) break;
        // Alone (the other threads not started yet, or the system not
        // running them) this thread walks all the bands at once.
        const Bands taking = drawing_threads_.load(std::memory_order_relaxed) > 0 ? Bands::One : Bands::AllHeld;
        if (!draw_chunk(0, count_, taking)) wait_briefly(rounds);
    }
    flushing_.store(false, std::memory_order_relaxed);
    for (int b = 0; b < band_count_; ++b) bands_[size_t(b)].hold();

    const Band* newest = nullptr;
    for (int b = 0; b < band_count_; ++b) {
        Band& band = bands_[size_t(b)];
        if (band.any && (!newest || band.number > newest->number ||
                         (band.number == newest->number && band.order > newest->order)))
            newest = &band;
    }
    if (newest) depth_->last_plotted = newest->position;

    first_number_ += uint64_t(count_);
    count_ = 0;
    published_.store(0, std::memory_order_relaxed);
    for (int b = 0; b < band_count_; ++b) {
        Band& band = bands_[size_t(b)];
        band.any = false;
        band.progress.store(0, std::memory_order_relaxed);
        band.release();
    }
    // No thread draws until the next primitive is recorded.
    pc_->set_graphics_drawn_elsewhere(false);
}

void DrawBatch::draw_on_pool(DepthBuffer& depth, const std::function<void()>& draw) {
    pc_ = &platform::pc();
    screen_ = screen_of(depth);
    depth_ = &depth;
    depth.batch = this;
    drawing_.store(true, std::memory_order_release);
    pool_.run([&](int thread) {
        if (thread == 0) {
            draw();
            flush();
            drawing_.store(false, std::memory_order_seq_cst);
            wake_sleepers();
        } else {
            keep_drawing(thread);
        }
    }, band_count_);
    depth.batch = nullptr;
}

void flush_drawing(DepthBuffer& depth) {
    if (depth.batch) depth.batch->flush();
}

void draw_batched(DepthBuffer& depth, DrawBatch* batch, const std::function<void()>& draw) {
    if (batch)
        batch->draw_on_pool(depth, draw);
    else
        draw();
}

}  // namespace render

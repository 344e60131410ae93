#include "render/draw_batch.h"

#include <new>

#include "platform/pc.h"
#include "render/raster_walks.h"

namespace render {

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

// The rows of one thread: band b (rows 4b .. 4b + 3) goes to thread
// b mod threads.
struct DrawBatch::Band {
    std::array<uint8_t, ScreenHeight> owned{};
    std::array<uint16_t, ScreenHeight + 1> owned_before{};  // owned rows above each row

    bool owns(int row) const { return owned[size_t(row)] != 0; }
    bool owns_any(int first, int last) const {
        return first <= last && owned_before[size_t(last) + 1] > owned_before[size_t(first)];
    }
};

// The last sample a thread attempted in a flush, kept on a cache line of
// its own as every thread writes its own.
struct alignas(64) DrawBatch::Latest {
    bool any = false;
    int primitive = 0;
    uint64_t order = 0;
    PlottedPosition position;
};

std::unique_ptr<DrawBatch> DrawBatch::create(platform::ThreadPool& pool) {
    const int threads = pool.threads();
    if (threads < 2) return nullptr;
    std::unique_ptr<Primitive[]> primitives(new (std::nothrow) Primitive[Capacity]);
    std::unique_ptr<Band[]> bands(new (std::nothrow) Band[size_t(threads)]);
    std::unique_ptr<Latest[]> latest(new (std::nothrow) Latest[size_t(threads)]);
    if (!primitives || !bands || !latest) return nullptr;
    for (int t = 0; t < threads; ++t) {
        Band& band = bands[size_t(t)];
        for (int row = 0; row < ScreenHeight; ++row) {
            band.owned[size_t(row)] = (row / BandRows) % threads == t ? 1 : 0;
            band.owned_before[size_t(row) + 1] = uint16_t(band.owned_before[size_t(row)] + band.owned[size_t(row)]);
        }
    }
    return std::unique_ptr<DrawBatch>(
        new (std::nothrow) DrawBatch(pool, std::move(primitives), std::move(bands), std::move(latest)));
}

DrawBatch::DrawBatch(platform::ThreadPool& pool, std::unique_ptr<Primitive[]> primitives,
                     std::unique_ptr<Band[]> bands, std::unique_ptr<Latest[]> latest)
    : pool_(pool), threads_(pool.threads()), primitives_(std::move(primitives)), bands_(std::move(bands)),
      latest_(std::move(latest)) {}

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
}

void DrawBatch::add_edge(DepthBuffer& depth, const Point3& p1, const Point3& p2, const ViewRecord& view,
                         const PixelStyle& style) {
    Primitive& p = next(depth, style);
    p.kind = Primitive::Kind::Edge;
    p.recorded.view = view;
    p.recorded.points[0] = p1;
    p.recorded.points[1] = p2;
}

void DrawBatch::add_triangle(DepthBuffer& depth, const Point3& p0, const Point3& p1, const Point3& p2,
                             const ViewRecord& view, const PixelStyle& style) {
    Primitive& p = next(depth, style);
    p.kind = Primitive::Kind::Triangle;
    p.recorded.view = view;
    p.recorded.points[0] = p0;
    p.recorded.points[1] = p1;
    p.recorded.points[2] = p2;
}

void DrawBatch::prepare(int thread) {
    const int first = int(int64_t(count_) * thread / threads_), end = int(int64_t(count_) * (thread + 1) / threads_);
    for (int i = first; i < end; ++i) {
        Primitive& p = primitives_[size_t(i)];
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
    }
}

void DrawBatch::replay(int thread, uint8_t* screen, DepthBuffer& depth) {
    const Band& band = bands_[size_t(thread)];
    Latest latest;
    for (int i = 0; i < count_; ++i) {
        const Primitive& p = primitives_[size_t(i)];
        if (p.kind == Primitive::Kind::Nothing) continue;
        Canvas canvas(screen, depth, p.style);
        LastSample last;
        switch (p.kind) {
        case Primitive::Kind::Point: walk_point(canvas, band, last, p.point.sx, p.point.sy, p.point.z); break;
        case Primitive::Kind::Edge: walk_edge(canvas, band, last, p.edge); break;
        case Primitive::Kind::Triangle: walk_triangle(canvas, band, last, p.triangle); break;
        case Primitive::Kind::Nothing: break;
        }
        if (last.any) latest = {true, i, last.order, {last.sx, last.sy}};
    }
    latest_[size_t(thread)] = latest;
}

void DrawBatch::flush(DepthBuffer& depth) {
    if (count_ == 0) return;
    // The workers take the screen from here: only the calling thread asks
    // the machine for it.
    uint8_t* screen = platform::pc().graphics.data();
    // Preparing a primitive reads nothing but the primitive, so the threads
    // share that out in any order; the walks then go in recording order.
    pool_.run([&](int thread) { prepare(thread); });
    pool_.run([&](int thread) { replay(thread, screen, depth); });
    const Latest* newest = nullptr;
    for (int t = 0; t < threads_; ++t) {
        const Latest& l = latest_[size_t(t)];
        if (!l.any) continue;
        if (!newest || l.primitive > newest->primitive ||
            (l.primitive == newest->primitive && l.order > newest->order))
            newest = &l;
    }
    if (newest) depth.last_plotted = newest->position;
    count_ = 0;
}

void flush_drawing(DepthBuffer& depth) {
    if (depth.batch) depth.batch->flush(depth);
}

BatchedDrawing::BatchedDrawing(DepthBuffer& depth, DrawBatch* batch) : depth_(depth) { depth.batch = batch; }

BatchedDrawing::~BatchedDrawing() {
    flush_drawing(depth_);
    depth_.batch = nullptr;
}

}  // namespace render

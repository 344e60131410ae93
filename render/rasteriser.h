#pragma once
// The drawing primitives: a depth-tested pixel, an edge, a filled triangle
// and POLYGON built on them, and GAPFILL. They write the screen of their
// DepthBuffer (the graphics memory of platform::pc() unless the buffer has
// a screen of its own) directly and keep the depth and the 2-bit luster of
// every pixel in the buffer, which the lighting pass reads.
//
// Projection: a camera-space point (x, y, z) with z >= 1 lies at screen
// units sx = scale_x x / z, sy = scale_y y / z from the screen centre, sy
// upward; the visible rectangle is the open -160 < sx < 160, -100 < sy <
// 100; column = floor(sx) + 160, row = 100 - ceil(sy). The plane z = 1 is
// the near plane. None of the primitives fails or allocates: what lies
// behind the near plane or off the screen, and degenerate input, simply
// draws less or nothing.
#include <array>
#include <cstdint>
#include <memory>

#include "language/exec_context.h"
#include "platform/pc.h"
#include "render/transform_list.h"

namespace render {

class DrawBatch;

inline constexpr int ScreenWidth = platform::GraphicsWidth;
inline constexpr int ScreenHeight = platform::GraphicsHeight;
inline constexpr int ScreenPixels = platform::GraphicsBytes;
inline constexpr int CentreColumn = platform::GraphicsCentreColumn;
inline constexpr int CentreRow = platform::GraphicsCentreRow;
inline constexpr int LastColumn = platform::GraphicsLastColumn;
inline constexpr int LastRow = platform::GraphicsLastRow;
// The visible rectangle in screen units about the centre: the open
// -ViewHalfWidth < sx < ViewHalfWidth, -ViewHalfHeight < sy < ViewHalfHeight.
inline constexpr float ViewHalfWidth = float(CentreColumn);
inline constexpr float ViewHalfHeight = float(CentreRow);
// The depth of a pixel nothing has been drawn on (1e15 as a single).
inline constexpr float ClearedDepth = 1e15f;

// Screen units of a plotted point.
struct PlottedPosition {
    float sx = 0.0f;
    float sy = 0.0f;
};

// Depth and luster of every pixel. Pixel p (row r, column c: p = 320 r + c)
// has depth[p] and lusters[p] (0 to 3). The depths are one block here;
// addressing entry p mod 4000 of block p div 4000 of a blocked store is the
// same entry. A luster takes a byte, not two bits: drawing stores it with
// every pixel it plots, and the read-modify-write of a packed entry cost
// the drawing about 5 % of its time.
//
// The buffer also keeps the position of the last point a primitive drew on
// it, which DIAGNOSE shows after "PIXEL: ": it lives as long as the picture
// (the whole compile or preview) and clearing the buffer leaves it.
//
// While a batch is attached (render/draw_batch.h) the primitives record
// themselves into it instead of drawing: the screen, the depths and the
// last plotted position are then only whole once the batch is flushed. The
// rows start on cache lines of their own, as threads drawing in bands of
// rows write them side by side.
//
// The screen is the picture the buffer stands beside: null for the graphics
// memory of the installed PC (what the display shows, and what a run on the
// main flow draws into); a frame made on a thread of its own has a screen of
// its own, and its run's state names the same one (RunState::screen).
struct DepthBuffer {
    alignas(64) std::array<float, ScreenPixels> depth;
    alignas(64) std::array<uint8_t, ScreenPixels> lusters;
    PlottedPosition last_plotted;
    DrawBatch* batch = nullptr;
    uint8_t* screen = nullptr;
};

// The 320 x 200 bytes the primitives and the lighting write for the buffer.
inline uint8_t* screen_of(const DepthBuffer& buffer) {
    return buffer.screen ? buffer.screen : platform::pc().graphics.data();
}

// A cleared DepthBuffer, or nothing when memory runs out (the caller raises
// the out-of-memory failure).
std::unique_ptr<DepthBuffer> create_depth_buffer();
// Leaves a buffer as create_depth_buffer leaves a new one, for a buffer
// kept from frame to frame: a new one costs its pages' first touch again
// (on four frame threads, four in ten of a compile's page faults).
void reset_depth_buffer(DepthBuffer& buffer);
// Every depth := 1e15, every luster := 0.
void clear_depth_buffer(DepthBuffer& buffer);
inline int luster_at(const DepthBuffer& buffer, int pixel) { return buffer.lusters[size_t(pixel)]; }
// Only the low two bits of luster are stored.
inline void set_luster(DepthBuffer& buffer, int pixel, int luster) {
    buffer.lusters[size_t(pixel)] = uint8_t(luster & 3);
}

// What a primitive writes: the low 8 bits of color (0 draws nothing) and
// the luster (0 unlit, 1 diffuse, 2 diffuse and specular).
struct PixelStyle {
    int16_t color = 0;
    int16_t luster = 0;
};

// One per compile or preview; the camera details set the scales and the list.
struct CameraRecord {
    float scale_x = 0.0f;
    float scale_y = 0.0f;
    TransformList camera_list;
};

// Projection and sampling of one object part run.
struct ViewRecord {
    float scale_x = 0.0f;
    float scale_y = 0.0f;
    float step = 1.0f;  // sampling distance in pixels along edges and between scanlines
};

// Valid qualities give steps from 1 down toward 0.25. The primitives draw
// nothing with a step below this (or not a number), which would otherwise
// never finish their walks.
inline constexpr float MinimumViewStep = 1.0f / 1024.0f;

// The view of an object part that starts at quality q (0 <= q < 10): the
// camera's scales and step = 1 - 0.075 q (1 at quality 0, toward 0.25).
ViewRecord make_view(const CameraRecord& camera, float quality);

// One pixel at screen units (sx, sy) and depth z: drawn unless it lies off
// the screen, the style's colour is 0 or a nearer depth is stored (equal
// depths pass, so the later of two surfaces wins). Records (sx, sy) as the
// buffer's last plotted position.
void plot_point(float sx, float sy, float z, DepthBuffer& depth, const PixelStyle& style);
// A straight edge between two camera-space points, cut at the near plane,
// sampled every view.step pixels with 1/z linear along the projection.
void draw_edge(const Point3& p1, const Point3& p2, DepthBuffer& depth, const ViewRecord& view,
               const PixelStyle& style);
// A filled triangle given in camera space, cut at the near plane, filled
// along scanlines view.step apart with 1/z linear along each span.
void fill_triangle(const Point3& p0, const Point3& p1, const Point3& p2, DepthBuffer& depth,
                   const ViewRecord& view, const PixelStyle& style);

// Whether POLYGON fills or only outlines (the run's wire flag).
enum class WireMode { Filled, Wire };
inline constexpr int PolygonCapacity = 18;
// The drawing of POLYGON for points already in camera space: the edge from
// the last point back to the first, the edges between consecutive points
// (from three points on), then, unless wire, the fan of triangles from the
// first point. One point draws nothing. In wire mode the style's luster
// becomes 0 and stays so for the part's later drawings.
void draw_polygon_points(const Point3* points, int count, DepthBuffer& depth, const ViewRecord& view,
                         PixelStyle& style, WireMode wire);

// POLYGON x1, y1, z1 : x2, y2, z2 : ...: reads the points from token 1
// (coordinates between commas, points between colons), carries each to
// camera space through the part, object and camera lists and draws them
// with draw_polygon_points. Points after the eighteenth are evaluated and
// left out.
void draw_polygon(const language::TokenLine& line, language::ExecContext& context, DepthBuffer& depth,
                  const ViewRecord& view, PixelStyle& style, const TransformList& part_list,
                  const TransformList& object_list, const TransformList& camera_list, WireMode wire);

// GAPFILL: closes holes one pixel wide, first along rows, then along
// columns. Given a run to poll, stops as soon as a key or failure is
// pending there (it stays pending for the caller); it polls once per
// column of the first pass and once per row of the second.
void gap_fill_depth(DepthBuffer& depth, language::RunState* polled = nullptr);

}  // namespace render

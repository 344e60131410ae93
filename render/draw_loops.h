#pragma once
// Draw loops (DRAW, up to three combined into a sweep over two or three
// parameters) and circular loops (DISK, CYLINDER, SPHERE). The body of a
// loop is ordinary lines; the points are taken when its block ends, and the
// surface between neighbouring points is filled while it is swept. Only two
// rows (or two layers) of points ever exist: the object part runs every
// assignment of the body in up to four contexts at once — context 0 the
// current row, 1 the previous row, 2 and 3 the same for the previous layer.
#include <array>
#include <cstdint>
#include <span>

#include "language/exec_context.h"
#include "language/token.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "config/configuration.h"

namespace render {

struct PartRun;

// One loop of a combination: position 0 is the innermost (the last DRAW of
// the combination in the text), 2 the outermost.
struct DrawPosition {
    bool active = false;
    int body_line = 0;  // the line after its DRAW
    int variable = 0;   // letter index
    int16_t steps_left = 0;
    float step = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
    int16_t saved_color = 0;
    int16_t saved_luster = 0;
};

enum class CircularKind : uint8_t { None, Disk, Cylinder, Sphere };

// The one circular loop that may be open. The angle steps use position 0's
// step and steps left, the rings position 1's.
struct CircularLoop {
    int open_count = 0;  // circular loop statements started and not finished
    bool active = false;
    CircularKind kind = CircularKind::None;
    int body_line = 0;
    int16_t saved_color = 0;
    std::array<int, 4> variables{};  // the statement's letters (SPHERE: longitude, latitude)
    float centre1 = 0.0f;
    float centre2 = 0.0f;
    float radius = 0.0f;           // r
    float previous_radius = 0.0f;  // r'
    float first_radius = 0.0f;     // r0
    float radius_change = 0.0f;    // d
    float axis_start = 0.0f;       // CYLINDER
    float length = 0.0f;           // CYLINDER
    float sphere_x = 0.0f;         // SPHERE centre (e1, e2, e3) and radius R
    float sphere_y = 0.0f;
    float sphere_z = 0.0f;
    float sphere_radius = 0.0f;
    float angle = 0.0f;
    float ring = 0.0f;           // t
    float previous_ring = 0.0f;  // t'
    float latitude = 0.0f;
    float previous_latitude = 0.0f;
    // The cosine and sine of the angle at each point of a ring: every ring
    // of a loop starts at -pi and takes the same steps, so the second ring
    // on finds its angles here, by their bits, instead of calling the
    // library twice for each of its two contexts.
    struct AngleTrig {
        bool known = false;
        float angle = 0.0f;
        double cos = 0.0, sin = 0.0;
    };
    static constexpr int KeptAngles = 128;
    int point = 0;  // the angle's step within its ring
    std::array<AngleTrig, KeptAngles> trig{};
};

// The draw loop and circular loop state of one object part run.
inline constexpr int NoBlockEnd = -1;
struct LoopState {
    std::array<DrawPosition, 3> positions;
    bool draw_active = false;
    bool row_flag = false;    // context 1 holds a complete earlier row
    bool layer_flag = false;  // contexts 2 and 3 hold a complete earlier layer
    bool point_flag = false;  // the current row already has a point
    int block_end = NoBlockEnd;  // where the body of the loop started last ends
    // The FOR, WHILE and CALL levels already open when the running loop
    // started; the levels opened after them lie inside its body.
    int levels_outside = 0;
    CircularLoop circular;
    // Pk and Pk' of context k, in camera space.
    std::array<Point3, 4> points{};
    std::array<Point3, 4> previous{};
};

// Before the run, from the last line to the first: link 2 of DRAW, DISK,
// CYLINDER and SPHERE lines := their block end; link 1 of DRAW := its
// position in its combination (DRAW lines ending their blocks on the same
// line combine). A fourth combined DRAW stores "More than three combined
// draw loops" with its line and raises signal 24.
void number_draw_loops(std::span<language::TokenLine> lines, language::RunState& state);

// DRAW V = e1 TO e2
void run_draw(PartRun& run, const language::TokenLine& line);
// DISK V1, V2, V3, V4, e1, e2, e3, e4
void run_disk(PartRun& run, const language::TokenLine& line);
// CYLINDER V1, V2, V3, V4, e1, e2, e3, e4, e5, e6
void run_cylinder(PartRun& run, const language::TokenLine& line);
// SPHERE V1, V2, e1, e2, e3, e4
void run_sphere(PartRun& run, const language::TokenLine& line);

// Whether the loop-end step is due: a circular loop is open or a draw loop
// is active and the line is the current loop block end.
bool loop_end_due(const PartRun& run);
// The loop-end step: takes the points of the finished body, joins them to
// their neighbours and either sends the line back to a loop body or
// finishes the loop.
void loop_end_step(PartRun& run);

// The primitives the loop-end step of a part run draws with: fill_triangle
// and draw_edge, unless the run was given others (tests count with them
// which triangles and edges a sweep makes).
struct LoopPrimitives {
    void (*triangle)(const Point3& a, const Point3& b, const Point3& c, DepthBuffer& depth, const ViewRecord& view,
                     const PixelStyle& style) = fill_triangle;
    void (*edge)(const Point3& a, const Point3& b, DepthBuffer& depth, const ViewRecord& view,
                 const PixelStyle& style) = draw_edge;
};

}  // namespace render

#pragma once
// The point and depth statements of object parts: CONVERT and COMPASS
// translate between space and screen, ZBUFFER turns the depth found at a
// pixel back into a camera-space point, DISTANCE writes a depth. They run in
// the part's main context with the part's, the object's and the camera's
// TransformLists.
//
// Screen positions count x from the left (0..319) and y from the bottom
// (0..199); the centred coordinates are x - 160 and y - 100. A ZBUFFER
// outside the screen finds nothing drawn there (depth 1e15), a DISTANCE
// outside it changes nothing: neither reaches outside the DepthBuffer.
#include "language/exec_context.h"
#include "language/token.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"

namespace render {

struct PartRun;

// The DepthBuffer entry of screen position (x, y), y from the bottom, or -1
// when the position lies off the screen.
int depth_entry(int x, int y);

// CONVERT e1, e2, e3, V1, V2: V1, V2 := the centred screen position of the
// point, without a visibility test.
void run_convert(PartRun& run, const language::TokenLine& line);
// COMPASS e1, e2, V1, V2: the direction (around the vertical axis, then the
// elevation, radians) of the view ray through screen position (e1, e2).
void run_compass(PartRun& run, const language::TokenLine& line);
// ZBUFFER e1, e2, V1, V2, V3: the camera-space point that projects to the
// pixel at the depth stored there.
void run_zbuffer(PartRun& run, const language::TokenLine& line);
// DISTANCE e1, e2, e3: the depth of the pixel := e3; its colour stays.
void run_distance(PartRun& run, const language::TokenLine& line);

}  // namespace render

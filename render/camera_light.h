#pragma once
// The camera details, which open every frame, and the light details, which
// close it. The camera details clear the screen and the DepthBuffer, place
// and aim the camera and set the projection factors; the light details are
// the small program the lighting pass runs once for every lit pixel, whose
// LIGHT statements add the light of point lights.
//
// Both runners make their own ExecContext on the global table, link the
// lines and report failures through the report slots of the run's state,
// raising there the failure that ends the frame.
#include <span>

#include "language/exec_context.h"
#include "language/token.h"
#include "render/lighting.h"
#include "render/rasteriser.h"
#include "render/transform_list.h"
#include "config/configuration.h"

namespace render {

// Camera settings before any FOCUS or ASPECT: an opening angle of 0.6 and an
// aspect ratio of 0.8, which give scale_x ~ 517.2 and scale_y ~ 413.8.
inline constexpr float DefaultFocus = 0.6f;
inline constexpr float DefaultAspect = 0.8f;

// Runs the camera details once for a frame: fills the screen with colour 0,
// clears the DepthBuffer and the camera list, runs the lines, and sets the
// camera's scales from FOCUS and ASPECT. After an error the scales keep
// their previous values.
void run_camera_details(language::RunState& state, CameraRecord& camera, DepthBuffer& depth,
                        std::span<language::TokenLine> lines, language::GlobalVariableTable* globals);

// The lighting pass with these light details: every lit pixel runs the
// lines once with a fresh light state, then takes its shade from the light
// sum. An error ends the pass at that pixel. Leaves the line reached in the
// error line of the run's state. Details that only light with constant
// arguments share the pixels out over the pool's threads and, with reuse,
// keep the shades of pixels that did not change since the frame reuse kept
// (light_pass).
// shading is how the pass shades pixels of fixed light steps; what it finds
// goes to the state's tally.
void run_light_details(language::RunState& state, config::ShadingMode shading, const CameraRecord& camera,
                       const DepthBuffer& depth, std::span<language::TokenLine> lines,
                       language::GlobalVariableTable* globals, platform::ThreadPool* pool = nullptr,
                       LightReuse* reuse = nullptr);

// DIRECTION x, y, z: rewrites the camera list so that the camera stands
// where the list put it and looks at (x, y, z) without roll (five entries:
// three translations, a turn about y and one about x).
void aim_camera(const language::TokenLine& line, language::ExecContext& context, TransformList& camera_list);

}  // namespace render

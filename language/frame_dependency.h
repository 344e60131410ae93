#pragma once
// Whether the frames of an animation can be made apart from one another:
// each frame from the starting time, the increment and its number alone,
// in any order, in another process. A frame normally starts from fresh
// variables, a fresh camera, a cleared screen and DepthBuffer and the
// drawing settings of the configuration; what can still reach it from the
// frames before is listed here, each statement by what it carries:
//   - a global variable written (SET G = e, G = e): the table runs on from
//     frame to frame (and SET gives it a value only once);
//   - RND and RANDOMIZE: one sequence is drawn from over the whole compile;
//   - READ and WRITE, and any other statement that reads or writes a file:
//     a frame may read what an earlier one wrote, and a WRITE may replace
//     an object file the next frame reads;
//   - DIAGNOSE: it waits for a key, and Enter switches it off for the rest
//     of the compile.
// Anything the analysis does not recognise counts as carrying state too:
// a line the lexer cannot take, an object file that cannot be read.
#include <functional>
#include <string>
#include <string_view>

#include "documents/document.h"

namespace language {

// The object file an animation's object entry names, read with its parts;
// null when there is none or it cannot be read.
using ObjectLookup = std::function<const documents::ObjectDocument*(std::string_view name)>;

// The first reason, in the order a frame runs its details (camera, each
// drawn object's action details and then its parts, lights), why a frame of
// the animation may depend on the frames before it: "object BALL action
// line 3: WRITE writes a data file" (lines from 1). Empty when its frames
// are independent.
std::string frame_dependency(const documents::AnimationDocument& animation, const ObjectLookup& objects);

}  // namespace language

#pragma once
// Where a compile of an animation broke, said in the lines check uses for
// faulty lines: for volibex compile on standard error, for volibex watch
// over the picture as well.
#include <ostream>
#include <string_view>

#include "cli/document_lines.h"
#include "cli/text_source.h"
#include "config/configuration.h"
#include "documents/document.h"

namespace cli {

// Prints, each line under prefix, the faulty lines of an object file that
// failed its check, a missing object file, or the line of the animation
// (animation_lines, of the animation as it was read) or of an object's part
// that the run stopped at. failure is how the run broke and entry the
// object entry that was running (-1: none). The object files are read as
// the compile read them: from their texts beside the animation's text
// (source), else from the work directory.
void locate_compile_break(std::ostream& out, std::string_view prefix, const config::Configuration& config,
                          const TextSource& source, const DocumentLines& animation_lines,
                          const documents::AnimationDocument& animation, const language::RunFailure& failure,
                          int entry);

}  // namespace cli

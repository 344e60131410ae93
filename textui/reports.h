#pragma once
// The standard reports after a run of details: the error report chosen by
// the code of the failure that ended the run, and the processing-time
// report. Each box is a show_message at offset 1 that waits for a key.
#include <cstdint>
#include <string>
#include <vector>

#include "language/exec_context.h"

namespace textui {

// Shows the boxes of the failure's code, with its message, detail and line;
// an unknown code is a user interrupt.
void report_error(const language::RunFailure& failure);

// The texts of those boxes, in order: for tools that print their reports
// instead of showing boxes.
std::vector<std::string> report_texts(const language::RunFailure& failure);

// "Processing time " with the hours, minutes or seconds, then (when memory
// is positive) "Memory size " with the bytes.
void report_time(int32_t seconds, int32_t memory);
std::string processing_time_text(int32_t seconds);

}  // namespace textui

/*
 * Words the outcome of a run and shows it in message boxes. report_error takes its texts from
 * report_texts and adds only the colour, so printed and boxed reports read the same; report_time
 * does likewise with processing_time_text.
 */
#include "textui/reports.h"

#include "platform/signals.h"
#include "textui/screen.h"

namespace textui {

namespace {

// Meant for 0 to 99: 5 gives "05". The callers pass remainders of 60 from a time already raised to
// at least 0.
std::string two_digits(int32_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::vector<std::string> report_texts(const language::RunFailure& failure) {
    const std::string& message = failure.message;
    const std::string& detail = failure.detail;
    // Lines are counted from 0 in the failure and from 1 in the report.
    const std::string line = "Line " + std::to_string(failure.line + 1);
    switch (failure.code) {
        case platform::SignalCannotContinue: return {"Cannot be continued"};
        case platform::SignalMathLibrary: return {"Mathematical error"};
        case platform::SignalOutOfMemoryLines:
        case platform::SignalOutOfMemory: return {"Out of memory"};
        case platform::SignalFileNotFound: return {"File not found"};
        case platform::SignalVideoFrame: return {"Video frame error"};
        // Message and detail keep their places in the list even when they are empty.
        case platform::SignalEvaluation: return {message, "Mathematical error", detail, line};
        case platform::SignalStatement:
            if (failure.line >= 0) return {message, detail, line};
            return {message, detail};
        case platform::SignalPrimitive: return {message};
        case platform::SignalObjectSyntax: return {"Syntax error in object details"};
        case platform::SignalString: return {message, "String error", detail, line};
        default: return {"User interrupt"};
    }
}

void report_error(const language::RunFailure& failure) {
    // Running out of memory has its own colours; every other report is an error box.
    const bool memory =
        failure.code == platform::SignalOutOfMemoryLines || failure.code == platform::SignalOutOfMemory;
    // show_message waits for a key and removes its box, so the texts appear one after another.
    for (const std::string& text : report_texts(failure))
        show_message(text, memory ? attr::MemoryError : attr::Error, 1);
}

std::string processing_time_text(int32_t seconds) {
    if (seconds < 0) seconds = 0;  // a clock set back during the run
    int32_t h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    std::string text = "Processing time ";
    // Only the two largest units are shown: 7325 seconds give "2:02 hours" and the last 5 seconds
    // are dropped. The singular follows the leading number alone, so 90 seconds read "1:30
    // minute".
    if (h > 0) {
        text += std::to_string(h) + ":" + two_digits(m) + (h == 1 ? " hour" : " hours");
    } else if (m > 0) {
        text += std::to_string(m) + ":" + two_digits(s) + (m == 1 ? " minute" : " minutes");
    } else {
        text += std::to_string(s) + (s == 1 ? " second" : " seconds");
    }
    return text;
}

void report_time(int32_t seconds, int32_t memory) {
    show_message(processing_time_text(seconds), attr::Message, 1);
    // A memory of 0 or less leaves this second box out.
    if (memory > 0) show_message("Memory size " + std::to_string(memory) + " bytes", attr::Message, 1);
}

}  // namespace textui

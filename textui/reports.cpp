#include "textui/reports.h"

#include "platform/signals.h"
#include "textui/screen.h"

namespace textui {

namespace {

void box(const char* text, uint8_t attribute = attr::Error) { show_message(text ? text : "", attribute, 1); }

void line_box(const shell::Configuration& config) {
    std::string text = "Line " + std::to_string(config.error_line + 1);
    box(text.c_str());
}

std::string two_digits(int32_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

void report_error(const shell::Configuration& config, int code) {
    switch (code) {
        case platform::SignalCannotContinue: box("Cannot be continued"); break;
        case platform::SignalMathLibrary: box("Mathematical error"); break;
        case platform::SignalOutOfMemoryLines:
        case platform::SignalOutOfMemory: box("Out of memory", attr::MemoryError); break;
        case platform::SignalFileNotFound: box("File not found"); break;
        case platform::SignalVideoFrame: box("Video frame error"); break;
        case platform::SignalEvaluation:
            box(config.error_message);
            box("Mathematical error");
            box(config.error_detail);
            line_box(config);
            break;
        case platform::SignalStatement:
            box(config.error_message);
            box(config.error_detail);
            if (config.error_line >= 0) line_box(config);
            break;
        case platform::SignalPrimitive: box(config.error_message); break;
        case platform::SignalObjectSyntax: box("Syntax error in object details"); break;
        case platform::SignalString:
            box(config.error_message);
            box("String error");
            box(config.error_detail);
            line_box(config);
            break;
        default: box("User interrupt"); break;
    }
}

std::string processing_time_text(int32_t seconds) {
    if (seconds < 0) seconds = 0;  // a clock set back during the run
    int32_t h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    std::string text = "Processing time ";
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
    if (memory > 0) show_message("Memory size " + std::to_string(memory) + " bytes", attr::Message, 1);
}

}  // namespace textui

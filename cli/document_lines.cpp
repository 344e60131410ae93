#include "cli/document_lines.h"

#include <algorithm>
#include <iostream>

#include "documents/document_file.h"
#include "platform/cp437.h"
#include "platform/host_files.h"
#include "platform/signals.h"
#include "textui/reports.h"

namespace cli {

namespace {

using language::DetailPlace;
using language::FaultyLine;

std::string utf8(std::string_view cp437) { return platform::cp437_to_utf8(std::string(cp437)); }

// The context texts the runners store in the error message before they run
// (render/object_driver.cpp, render/camera_light.cpp, render/interpreter.cpp).
constexpr std::string_view ActionContext = "Error in action details";
constexpr std::string_view CameraContext = "Error in camera details";
constexpr std::string_view LightContext = "Error in light details";
constexpr std::string_view PartContext = "Error in object part ";

// The two blanks that begin a detail line of the text form
// (documents/document_text.h).
constexpr std::string_view TextFormIndent = "  ";

language::DetailKind details_of(DetailPlace place) {
    switch (place) {
        case DetailPlace::Part: return language::DetailKind::ObjectPart;
        case DetailPlace::Action:
        case DetailPlace::Object: return language::DetailKind::Action;
        case DetailPlace::Camera: return language::DetailKind::Camera;
        case DetailPlace::Light: return language::DetailKind::Light;
        case DetailPlace::Frame: break;
    }
    return language::DetailKind::Frame;
}

// The caret line under a shown line: a blank for each character before the
// column (the shown line holds no tabs: a tab of a detail line shows as its
// code page 437 glyph).
std::string caret_under(int column) { return std::string(size_t(std::max(column - 1, 0)), ' ') + "^"; }

// The length of the well-formed UTF-8 sequence that text begins with (no
// overlong form, no surrogate, nothing past U+10FFFF); 0 when it is none.
size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(0); };
    const uint8_t first = byte(0);
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) length = 2;
    else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// "A", "A and B", "A, B and C".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// The editors' messages of faulty lines: "Syntax error in BODY", "Syntax
// Error" of the frame editor, the compile's "Syntax error in object details".
bool is_syntax_message(std::string_view message) {
    return message.starts_with("Syntax error in ") || message == "Syntax Error";
}

}  // namespace

DocumentLines::DocumentLines(std::string file, const documents::ObjectDocument& document)
    : file_(std::move(file)),
      named_(&document.parts),
      action_(&document.action),
      camera_(&document.camera),
      light_(&document.light) {}

DocumentLines::DocumentLines(std::string file, const documents::AnimationDocument& document)
    : file_(std::move(file)), named_(&document.objects), camera_(&document.camera), light_(&document.light) {}

DocumentLines::DocumentLines(std::string file, const documents::FrameDocument& document)
    : file_(std::move(file)), frame_(&document.frame) {}

DocumentLines::DocumentLines(std::string source, const documents::TextDocument& document)
    : file_(std::move(source)), text_lines_(&document.lines) {
    switch (document.kind) {
        case documents::DocumentKind::Object:
            named_ = &document.object.parts;
            action_ = &document.object.action;
            camera_ = &document.object.camera;
            light_ = &document.object.light;
            break;
        case documents::DocumentKind::Animation:
            named_ = &document.animation.objects;
            camera_ = &document.animation.camera;
            light_ = &document.animation.light;
            break;
        case documents::DocumentKind::Frame: frame_ = &document.frames.frame; break;
    }
}

const documents::DetailSection* DocumentLines::section(const FaultyLine& line) const {
    switch (line.place) {
        case DetailPlace::Part:
        case DetailPlace::Object:
            if (!named_ || line.section < 0 || line.section >= int(named_->size())) return nullptr;
            return &(*named_)[size_t(line.section)].lines;
        case DetailPlace::Action: return action_;
        case DetailPlace::Camera: return camera_;
        case DetailPlace::Light: return light_;
        case DetailPlace::Frame: break;
    }
    return frame_;
}

bool DocumentLines::holds(const FaultyLine& line) const {
    const documents::DetailSection* lines = section(line);
    return lines && line.line >= 0 && line.line < lines->count();
}

int DocumentLines::number(const FaultyLine& line) const {
    if (!text_lines_) return line.line + 1;
    const documents::TextLines& text = *text_lines_;
    const auto at = [&](const std::vector<int>& numbers) {
        return size_t(line.line) < numbers.size() ? numbers[size_t(line.line)] : 0;
    };
    switch (line.place) {
        case DetailPlace::Part:
        case DetailPlace::Object:
            return size_t(line.section) < text.named.size() ? at(text.named[size_t(line.section)]) : 0;
        case DetailPlace::Action: return at(text.action);
        case DetailPlace::Camera: return at(text.camera);
        case DetailPlace::Light: return at(text.light);
        case DetailPlace::Frame: break;
    }
    return at(text.frame);
}

std::string DocumentLines::section_label(const FaultyLine& line) const {
    switch (line.place) {
        case DetailPlace::Part: return "part " + section_name(line);
        case DetailPlace::Object: return "object " + section_name(line);
        case DetailPlace::Action: return "action";
        case DetailPlace::Camera: return "camera";
        case DetailPlace::Light: return "light";
        case DetailPlace::Frame: break;
    }
    return "frame";
}

std::string DocumentLines::section_title(const FaultyLine& line) const {
    switch (line.place) {
        case DetailPlace::Part: return section_name(line);
        case DetailPlace::Object: return section_name(line) + " action details";
        case DetailPlace::Action: return "action details";
        case DetailPlace::Camera: return "camera details";
        case DetailPlace::Light: return "light details";
        case DetailPlace::Frame: break;
    }
    return "frame details";
}

std::string DocumentLines::section_name(const FaultyLine& line) const {
    if (!named_ || line.section < 0 || line.section >= int(named_->size())) return "";
    return utf8(documents::field_text((*named_)[size_t(line.section)].name));
}

std::string DocumentLines::where(const FaultyLine& line) const {
    if (text_lines_) return file_ + ":" + std::to_string(number(line));
    return file_ + ": " + section_label(line) + " line " + std::to_string(line.line + 1);
}

DocumentLines::Account DocumentLines::account(const FaultyLine& line) const {
    const std::string& raw = section(line)->lines[size_t(line.line)];
    const language::LineCheck check = language::explain_line(details_of(line.place), raw);
    // A line of a text stands after the two blanks that make it a detail
    // line, and its column counts them, as an editor of the text does.
    const std::string_view form = text_lines_ ? TextFormIndent : "";
    Account account{std::string(form) + utf8(raw), 0, utf8(check.reason)};
    if (check.faults != 0) account.column = check.column + int(form.size());
    return account;
}

std::string DocumentLines::text(const FaultyLine& line) const {
    return utf8(section(line)->lines[size_t(line.line)]);
}

int DocumentLines::section_named(std::string_view name) const {
    if (!named_) return -1;
    for (size_t i = 0; i < named_->size(); ++i)
        if (documents::field_text((*named_)[i].name) == name) return int(i);
    return -1;
}

Findings::Findings(std::ostream& out, std::string prefix, FindingsFormat format)
    : out_(out), prefix_(std::move(prefix)), format_(format) {}

void Findings::faulty_lines(const DocumentLines& lines, const language::DocumentCheck& check) {
    for (const FaultyLine& line : check.faulty_lines) {
        if (!lines.holds(line)) continue;
        const DocumentLines::Account account = lines.account(line);
        if (format_ == FindingsFormat::Json) {
            gathered_.push_back(
                {lines.file(), lines.section_label(line), lines.number(line), account.column, account.reason, account.shown});
            continue;
        }
        out_ << prefix_ << lines.where(line) << ":" << account.column << ": error: " << account.reason << "\n"
             << prefix_ << account.shown << "\n"
             << prefix_ << caret_under(account.column) << "\n";
    }
}

void Findings::section_finding(const std::string& file, const std::string& section, const std::string& what) {
    if (format_ == FindingsFormat::Json)
        gathered_.push_back({file, section, 0, 0, what, ""});
    else
        out_ << prefix_ << file << ": " << section << ": " << what << "\n";
}

int Findings::verdict(const DocumentLines& lines, const language::DocumentCheck& check) {
    if (check.code == 0) {
        if (format_ == FindingsFormat::Text) out_ << prefix_ << lines.file() << ": No problems\n";
        return 0;
    }
    // The editor's message names one section, the one its order of tests
    // left last; the command line names every faulty one.
    std::vector<std::string> faulty;
    for (const FaultyLine& line : check.faulty_lines) {
        if (!lines.holds(line)) continue;
        std::string title = lines.section_title(line);
        if (std::find(faulty.begin(), faulty.end(), title) == faulty.end()) faulty.push_back(std::move(title));
    }
    const std::string message = utf8(check.message);
    const bool syntax = is_syntax_message(check.message);
    if (format_ == FindingsFormat::Json) {
        // The faulty lines say the syntax errors; anything else is a
        // finding of the whole document.
        if (!syntax || faulty.empty()) gathered_.push_back({lines.file(), "", 0, 0, message, ""});
        return 1;
    }
    std::string summary = message;
    if (syntax && faulty.size() > 1) summary = "Syntax error in " + joined(faulty);
    if (!syntax && !faulty.empty()) summary += "; syntax error in " + joined(faulty);
    out_ << prefix_ << lines.file() << ": " << summary << "\n";
    return 1;
}

int Findings::document(const DocumentLines& lines, const language::DocumentCheck& check) {
    faulty_lines(lines, check);
    return verdict(lines, check);
}

void Findings::finish() {
    if (format_ != FindingsFormat::Json) return;
    const auto number = [](int n) { return n > 0 ? std::to_string(n) : std::string("null"); };
    const auto text = [](const std::string& t) { return t.empty() ? std::string("null") : json_string(t); };
    out_ << "[";
    for (size_t i = 0; i < gathered_.size(); ++i) {
        const Finding& f = gathered_[i];
        out_ << (i == 0 ? "\n" : ",\n") << "{\"file\": " << json_string(f.file) << ", \"section\": " << text(f.section)
             << ", \"line\": " << number(f.line) << ", \"column\": " << number(f.column)
             << ", \"reason\": " << json_string(f.reason) << ", \"text\": " << (f.line > 0 ? json_string(f.text) : "null")
             << "}";
    }
    out_ << (gathered_.empty() ? "]\n" : "\n]\n");
}

void print_faulty_lines(std::ostream& out, std::string_view prefix, const DocumentLines& lines,
                        const language::DocumentCheck& check) {
    Findings(out, std::string(prefix)).faulty_lines(lines, check);
}

int print_check(std::ostream& out, std::string_view prefix, const DocumentLines& lines,
                const language::DocumentCheck& check) {
    return Findings(out, std::string(prefix)).document(lines, check);
}

int print_verdict(std::ostream& out, std::string_view prefix, const DocumentLines& lines,
                  const language::DocumentCheck& check) {
    return Findings(out, std::string(prefix)).verdict(lines, check);
}

std::string json_string(std::string_view text) {
    std::string json = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\t') {
            json += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            json += "\\u00";
            json += hex[c >> 4];
            json += hex[c & 15];
        } else if (c >= 0x80) {
            const size_t length = utf8_sequence_length(text.substr(i));
            if (length == 0) {
                json += "\\ufffd";
                ++i;
                continue;
            }
            json.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            json += char(c);
        }
        ++i;
    }
    return json + "\"";
}

language::DocumentCheck check_object_parts(const documents::ObjectDocument& object) {
    language::DocumentCheck check;
    for (size_t part = 0; part < object.parts.size(); ++part) {
        const std::vector<std::string>& lines = object.parts[part].lines.lines;
        for (size_t i = 0; i < lines.size(); ++i)
            if (language::check_object_part_line(lines[i]) != 0)
                check.faulty_lines.push_back({DetailPlace::Part, int(part), int(i)});
    }
    if (!check.faulty_lines.empty()) {
        check.code = platform::SignalObjectSyntax;
        check.message = textui::report_texts(language::RunFailure(platform::SignalObjectSyntax)).front();
    }
    return check;
}

std::vector<std::string_view> animation_object_names(const documents::AnimationDocument& animation) {
    std::vector<std::string_view> names;
    for (const documents::NamedSection& entry : animation.objects) {
        if (documents::is_separator(entry)) break;
        const std::string_view name = documents::field_text(entry.name);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::string object_file_name(std::string_view name) { return utf8(name) + ".WBJ"; }

bool object_in_work_directory(const config::Configuration& config, std::string_view name) {
    return documents::is_file_name(name) &&
           platform::file_exists(config::path_in(config, config::Directory::Work, std::string(name) + ".WBJ"));
}

int check_work_object(Findings& findings, std::string_view command, const config::Configuration& config,
                      std::string_view name) {
    documents::ObjectDocument doc;
    documents::set_text(doc.name, name);
    const documents::ReadResult read =
        documents::read_object_file(config::path_in(config, config::Directory::Work, std::string(name) + ".WBJ"),
                                    doc, documents::ObjectReadScope::HeaderAndParts);
    if (!read.ok()) {
        std::cerr << "volibex " << command << ": " << object_file_name(name) << ": " << read.message << "\n";
        return 2;
    }
    return findings.document(DocumentLines(object_file_name(name), doc), check_object_parts(doc));
}

int check_work_object(std::ostream& out, std::string_view command, const config::Configuration& config,
                      std::string_view name) {
    Findings findings(out);
    return check_work_object(findings, command, config, name);
}

bool break_names_line(int code) {
    switch (code) {
        case platform::SignalMathLibrary:
        case platform::SignalEvaluation:
        case platform::SignalStatement:
        case platform::SignalPrimitive:
        case platform::SignalString: return true;
        default: return false;
    }
}

bool break_is_fault(int code) {
    switch (code) {
        case platform::SignalCannotContinue:
        case platform::SignalMathLibrary:
        case platform::SignalOutOfMemoryLines:
        case platform::SignalFileNotFound:
        case platform::SignalOutOfMemory:
        case platform::SignalVideoFrame:
        case platform::SignalEvaluation:
        case platform::SignalStatement:
        case platform::SignalPrimitive:
        case platform::SignalObjectSyntax:
        case platform::SignalString: return true;
        default: return false;
    }
}

std::optional<FaultyLine> broken_line(const language::RunFailure& failure, const DocumentLines& lines,
                                      int object_index, std::string& part) {
    part.clear();
    if (!break_names_line(failure.code) || failure.line < 0) return std::nullopt;
    const std::string& context = failure.message;
    const int line = failure.line;
    std::optional<FaultyLine> found;
    if (context == CameraContext) {
        found = FaultyLine{DetailPlace::Camera, -1, line};
    } else if (context == LightContext) {
        found = FaultyLine{DetailPlace::Light, -1, line};
    } else if (context == ActionContext) {
        found = object_index >= 0 ? FaultyLine{DetailPlace::Object, object_index, line}
                                  : FaultyLine{DetailPlace::Action, -1, line};
    } else {
        // A statement of a part with a message of its own (PIXEL) replaces
        // the part's context text; the part it ran in is kept beside it.
        part = context.starts_with(PartContext) ? context.substr(PartContext.size()) : failure.part;
        if (part.empty()) return std::nullopt;
        if (object_index >= 0) return FaultyLine{DetailPlace::Part, -1, line};
        const int index = lines.section_named(part);
        part.clear();
        if (index >= 0) found = FaultyLine{DetailPlace::Part, index, line};
    }
    if (found && !lines.holds(*found)) return std::nullopt;
    return found;
}

void print_broken_line(std::ostream& out, std::string_view prefix, const language::RunFailure& failure,
                       const DocumentLines& lines, const FaultyLine& line) {
    out << prefix << lines.where(line) << ": " << lines.text(line);
    std::string what;
    switch (failure.code) {
        case platform::SignalEvaluation:
        case platform::SignalStatement:
        case platform::SignalString: what = failure.detail; break;
        case platform::SignalPrimitive: what = failure.message; break;
        default: what = textui::report_texts(failure).front(); break;
    }
    if (!what.empty()) out << " : " << utf8(what);
    out << "\n";
}

}  // namespace cli

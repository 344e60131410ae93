/*
 * Converts documents to and from an editable text of keyword lines and indented detail lines.
 * parse_document_text cuts the text into lines and feeds them to one TextReader, which fills the
 * caller's document and remembers which section is open. The first meaningful line fixes kind and
 * name, and with them which keywords are accepted afterwards. The three text functions write the
 * same keywords back. The text is UTF-8 and the document fields are code page 437, so strings are
 * converted on the way in and out.
 */
#include "documents/document_text.h"

#include <cctype>
#include <charconv>

#include "platform/cp437.h"

namespace documents {

namespace {

bool valid_document_name(std::string_view name) {
    if (name.empty() || name.size() > 8) return false;
    // The cast is needed because isalnum is undefined for negative char values. WHEEL1 passes;
    // MY-CAR and a name of nine letters do not.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The words of a time line: blank-separated, "" for an empty field and
// "A B" for a field that holds a blank.
bool split_words(std::string_view text, std::vector<std::string>& words) {
    size_t at = 0;
    while (true) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) return true;
        if (text[at] == '"') {
            size_t end = text.find('"', at + 1);
            if (end == std::string_view::npos) return false;
            words.emplace_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            size_t end = text.find(' ', at);
            if (end == std::string_view::npos) end = text.size();
            words.emplace_back(text.substr(at, end - at));
            at = end;
        }
    }
}

// An empty field would leave no word for split_words to find, and one with a blank would be split
// in two, so both go out in quotes.
std::string quoted_if_needed(std::string_view word) {
    if (!word.empty() && word.find(' ') == std::string_view::npos && word.front() != '"') return std::string(word);
    return "\"" + std::string(word) + "\"";
}

bool parse_byte(const std::string& word, int& value) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be used up: 12x stops from_chars at the x and is refused, as are -1
    // and 256 by their range.
    return ec == std::errc() && end == word.data() + word.size() && value >= 0 && value <= 255;
}

// One reading of a text: the document under construction and the section
// that detail lines go to.
struct TextReader {
    // The methods return an error message, or an empty string when the line was accepted. The
    // pointers below lead into out, so out must stay in place while the reader is used.
    const config::ColorChart& system_chart;
    TextDocument& out;
    int line_no = 0;
    int descriptions = 0;
    // Null while no section is open, which makes a detail line an error. open sets it together
    // with section_lines.
    DetailSection* section = nullptr;
    // Runs parallel to the lines added to the section: each entry is the number of the text line
    // that detail came from.
    std::vector<int>* section_lines = nullptr;
    // Stays null for frame documents, so a colour line is unknown there.
    config::ColorChart* chart = nullptr;

    char (*description())[DescriptionBytes] {
        switch (out.kind) {
            case DocumentKind::Object: return out.object.description;
            case DocumentKind::Animation: return out.animation.description;
            case DocumentKind::Frame: break;
        }
        return out.frames.description;
    }

    void open(DetailSection& lines, std::vector<int>& numbers) {
        section = &lines;
        section_lines = &numbers;
    }

    // The first line: object, animation or frames NAME.
    std::string start(std::string_view word, std::string_view arg) {
        if (!valid_document_name(arg))
            return "the first line names the document: object, animation or frames NAME (1 to 8 letters and digits)";
        // A name that is no longer empty is what makes line send all later lines to keyword
        // instead of start.
        out.name = std::string(arg);
        if (word == "object") {
            out.kind = DocumentKind::Object;
            out.object = new_object_document(arg, system_chart);
            chart = &out.object.color_chart;
        } else if (word == "animation") {
            out.kind = DocumentKind::Animation;
            out.animation = new_animation_document(arg, system_chart);
            chart = &out.animation.color_chart;
        } else if (word == "frames") {
            out.kind = DocumentKind::Frame;
            out.frames = new_frame_document(arg);
        } else {
            return "unknown document kind " + std::string(word);
        }
        return "";
    }

    std::string named_section(std::vector<NamedSection>& sections, std::string_view arg, const char* what) {
        // Converted before it is measured, since the limit counts stored bytes: é takes two bytes
        // in UTF-8 but one in code page 437. With 32 bytes in the field, 31 are left beside the
        // NUL.
        std::string name = platform::utf8_to_cp437(arg);
        if (name.size() >= SectionNameBytes) return std::string(what) + " name longer than 31 characters";
        NamedSection* added = add_section(sections, name);
        if (!added) return std::string("too many ") + what + "s (at most 30)";
        // One list of line numbers is added for each section added, so both stay in step. Growing
        // these vectors may move their elements, so only the pointers taken afterwards are valid.
        out.lines.named.emplace_back();
        open(added->lines, out.lines.named.back());
        return "";
    }

    std::string keyword(std::string_view word, std::string_view arg) {
        using K = DocumentKind;
        const K kind = out.kind;
        // Any keyword line closes the open section, so details after a description or colour line
        // are refused. Naming action, camera, light or details again reopens that section and
        // appends to it.
        section = nullptr;
        if (word == "description") {
            if (descriptions >= DescriptionLines) return "at most four description lines";
            std::string text = platform::utf8_to_cp437(arg);
            if (text.size() > DescriptionChars) return "a description line holds at most 46 characters";
            // A bare description line also uses up a slot, which keeps the lines after it in their
            // places.
            set_text(description()[descriptions++], text);
        } else if (word == "part" && kind == K::Object) {
            return named_section(out.object.parts, arg, "part");
        } else if (word == "object" && kind == K::Animation) {
            return named_section(out.animation.objects, arg, "object");
        } else if (word == "action" && kind == K::Object) {
            open(out.object.action, out.lines.action);
        } else if (word == "camera" && kind != K::Frame) {
            open(kind == K::Object ? out.object.camera : out.animation.camera, out.lines.camera);
        } else if (word == "light" && kind != K::Frame) {
            open(kind == K::Object ? out.object.light : out.animation.light, out.lines.light);
        } else if (word == "details" && kind == K::Frame) {
            open(out.frames.frame, out.lines.frame);
        } else if (word == "video" && kind == K::Animation) {
            std::string name = platform::utf8_to_cp437(arg);
            if (name.size() >= NameBytes) return "a video file name has at most 15 characters";
            set_text(out.animation.video_name, name);
        } else if (word == "time" && kind == K::Animation) {
            std::vector<std::string> words;
            if (!split_words(arg, words) || words.size() != 3) return "time START INCREMENT FRAMES";
            // All three words are tested before the first is stored, so a refused time line
            // changes none of the fields.
            for (const std::string& w : words)
                if (w.size() >= TimeTextBytes) return "a time detail has at most 7 characters";
            set_text(out.animation.starting_time, words[0]);
            set_text(out.animation.time_increment, words[1]);
            set_text(out.animation.frame_count, words[2]);
        } else if (word == "colour" && chart) {
            std::vector<std::string> words;
            int values[4];
            split_words(arg, words);
            bool ok = words.size() == 4;
            for (int i = 0; ok && i < 4; ++i) ok = parse_byte(words[i], values[i]);
            if (!ok) return "colour N R G B, each a number 0 to 255";
            // Each chart entry takes three bytes: colour 2 255 0 128 sets rgb[6] to 255, rgb[7] to
            // 0 and rgb[8] to 128. The highest number, 255, ends at index 767, the last of the 768
            // bytes.
            for (int i = 0; i < 3; ++i) chart->rgb[values[0] * 3 + i] = static_cast<uint8_t>(values[i + 1]);
        } else {
            return "unknown line: " + std::string(word) + (arg.empty() ? "" : " " + std::string(arg));
        }
        return "";
    }

    std::string line(std::string_view text) {
        // Tested before blank lines and comments, so two blanks and a # are a detail line and two
        // blanks alone are an empty one. Blanks after the first two belong to the detail.
        if (text.substr(0, 2) == "  ") {
            if (!section) return "a detail line outside a section";
            if (!add_line(*section, platform::utf8_to_cp437(text.substr(2))))
                return "section full or line longer than 255 characters";
            section_lines->push_back(line_no);
            return "";
        }
        if (text.empty() || text[0] == '#') return "";
        if (text[0] == ' ') return "a detail line begins with two blanks";
        // Only the first blank separates the keyword; further blanks stay in the argument.
        const size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        std::string_view arg = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        if (out.name.empty()) return start(word, arg);
        return keyword(word, arg);
    }
};

// Trailing empty lines are dropped, but inner ones are written as a bare keyword to hold their
// place: A, empty, B, empty gives three lines.
void put_descriptions(std::string& text, const char (&description)[DescriptionLines][DescriptionBytes]) {
    int last = DescriptionLines - 1;
    while (last >= 0 && field_text(description[last]).empty()) --last;
    for (int i = 0; i <= last; ++i) {
        std::string_view line = field_text(description[i]);
        text += line.empty() ? "description\n" : "description " + platform::cp437_to_utf8(line) + "\n";
    }
}

void put_lines(std::string& text, const DetailSection& section) {
    for (const std::string& line : section.lines) text += "  " + platform::cp437_to_utf8(line) + "\n";
}

// A heading with its lines; a heading of an empty section says nothing.
void put_section(std::string& text, const char* heading, const DetailSection& section) {
    if (section.lines.empty()) return;
    text += std::string(heading) + "\n";
    put_lines(text, section);
}

// Unlike put_section, this writes the heading of a section without lines too, because the section
// itself is part of the document.
void put_named(std::string& text, const char* heading, const std::vector<NamedSection>& sections) {
    for (const NamedSection& section : sections) {
        std::string_view name = field_text(section.name);
        text += name.empty() ? std::string(heading) + "\n"
                             : std::string(heading) + " " + platform::cp437_to_utf8(name) + "\n";
        put_lines(text, section.lines);
    }
}

// Writes only the entries that differ from system_chart. Reading the text back therefore needs the
// same system chart to supply the others.
void put_chart(std::string& text, const config::ColorChart& chart, const config::ColorChart& system_chart) {
    for (int n = 0; n < 256; ++n) {
        const uint8_t* own = &chart.rgb[n * 3];
        const uint8_t* system = &system_chart.rgb[n * 3];
        if (own[0] == system[0] && own[1] == system[1] && own[2] == system[2]) continue;
        text += "colour " + std::to_string(n) + " " + std::to_string(own[0]) + " " + std::to_string(own[1]) + " " +
                std::to_string(own[2]) + "\n";
    }
}

}  // namespace

TextError parse_document_text(std::string_view text, const config::ColorChart& system_chart,
                              TextDocument& document) {
    // The old contents go first; after an error the document holds whatever was read up to the
    // refused line.
    document = TextDocument{};
    TextReader reader{system_chart, document};
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Accepts lines that end in CR LF as well as in LF alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        ++reader.line_no;
        std::string message = reader.line(line);
        if (!message.empty()) return {reader.line_no, message};
    }
    // Reached when the text holds nothing but blank lines and comments. The number reported is
    // that of the last line, or 0 for an empty text.
    if (document.name.empty())
        return {reader.line_no, "the first line names the document: object, animation or frames NAME"};
    return {};
}

std::string object_text(const ObjectDocument& document, const config::ColorChart& system_chart) {
    std::string text = "object " + platform::cp437_to_utf8(field_text(document.name)) + "\n";
    put_descriptions(text, document.description);
    put_chart(text, document.color_chart, system_chart);
    put_named(text, "part", document.parts);
    put_section(text, "action", document.action);
    put_section(text, "camera", document.camera);
    put_section(text, "light", document.light);
    return text;
}

std::string animation_text(const AnimationDocument& document, const config::ColorChart& system_chart) {
    std::string text = "animation " + platform::cp437_to_utf8(field_text(document.name)) + "\n";
    put_descriptions(text, document.description);
    put_chart(text, document.color_chart, system_chart);
    std::string_view video = field_text(document.video_name);
    // The video and time lines are written even when their fields are empty; a bare video line
    // reads back as an empty name.
    text += video.empty() ? "video\n" : "video " + platform::cp437_to_utf8(video) + "\n";
    text += "time " + quoted_if_needed(field_text(document.starting_time)) + " " +
            quoted_if_needed(field_text(document.time_increment)) + " " +
            quoted_if_needed(field_text(document.frame_count)) + "\n";
    put_named(text, "object", document.objects);
    put_section(text, "camera", document.camera);
    put_section(text, "light", document.light);
    return text;
}

// Takes no system chart, as a frame document has no colours to compare with it.
std::string frame_text(const FrameDocument& document) {
    std::string text = "frames " + platform::cp437_to_utf8(field_text(document.name)) + "\n";
    put_descriptions(text, document.description);
    put_section(text, "details", document.frame);
    return text;
}

}  // namespace documents

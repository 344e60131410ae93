#include "documents/document_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/host_files.h"

namespace documents {

namespace {

// A byte order mark, which some editors put before a UTF-8 text.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The words of a time or colour line: blank-separated; a word in quotes
// may hold blanks, and a quote itself written twice ("" alone is an empty
// word). False when a quote is not closed.
bool split_words(std::string_view text, std::vector<std::string>& words) {
    size_t at = 0;
    while (true) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) return true;
        if (text[at] != '"') {
            size_t end = text.find(' ', at);
            if (end == std::string_view::npos) end = text.size();
            words.emplace_back(text.substr(at, end - at));
            at = end;
            continue;
        }
        std::string word;
        for (++at;; ++at) {
            if (at == text.size()) return false;
            if (text[at] == '"' && (at + 1 == text.size() || text[at + 1] != '"')) break;
            if (text[at] == '"') ++at;
            word += text[at];
        }
        words.push_back(std::move(word));
        ++at;
    }
}

// A time detail as a word of its line: in quotes when it is empty, holds a
// blank or begins with a quote, its quotes doubled there.
std::string time_word(std::string_view field) {
    const std::string word = platform::cp437_to_utf8(field);
    if (!word.empty() && word.find(' ') == std::string::npos && word.front() != '"') return word;
    std::string quoted = "\"";
    for (char c : word) quoted += c == '"' ? "\"\"" : std::string(1, c);
    return quoted + "\"";
}

// The first character of a line that no document can hold: a byte
// sequence that is not UTF-8, a control character (the code page 437
// symbols of codes 1 to 31 are written as themselves, so a tab or a CR in
// a line is a fault of the text) or a character code page 437 lacks. A
// comment may hold any character.
TextError character_fault(std::string_view line, int line_no) {
    if (const auto fault = platform::find_utf8_fault(line)) {
        const int column = int(platform::decode_utf8(line.substr(0, fault->offset)).size()) + 1;
        return {line_no, column, std::string("not UTF-8: ") + fault->what};
    }
    if (line.starts_with('#')) return {};
    int column = 0;
    for (const char32_t ch : platform::decode_utf8(line)) {
        ++column;
        if (ch < 0x20 || ch == 0x7F)
            return {line_no, column, "the control character " + platform::code_point_name(ch) + " cannot stand in a document"};
        if (platform::unicode_to_cp437(ch) < 0)
            return {line_no, column, "the character " + platform::code_point_name(ch) + " has no code in code page 437"};
    }
    return {};
}

bool parse_byte(const std::string& word, int& value) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be used up: 12x stops from_chars at the x and is refused, as are -1
    // and 256 by their range.
    return ec == std::errc() && end == word.data() + word.size() && value >= 0 && value <= 255;
}

// A fault of one line: the column (from 1) where the line stopped being
// what the form wants there, and what it wanted.
struct Fault {
    int column = 0;
    std::string message;
};

// The blanks of a line's indentation with each tab of it as two blanks, the
// form's unit of indentation, so that a text indented with tabs reads as
// one indented with blanks; the rest of the line is left alone. Empty when
// the indentation holds no tab.
std::string tabs_as_blanks(std::string_view line) {
    size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
    if (line.substr(0, indent).find('\t') == std::string_view::npos) return {};
    std::string expanded;
    for (size_t i = 0; i < indent; ++i) expanded += line[i] == '\t' ? "  " : " ";
    expanded.append(line.substr(indent));
    return expanded;
}

bool only_blanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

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

    // What a line of the document's kind may be.
    const char* lines_of_kind() const {
        switch (out.kind) {
            case DocumentKind::Object:
                return "description, part NAME, action, camera, light, colour N R G B, a detail line (two blanks) or "
                       "a comment (#)";
            case DocumentKind::Animation:
                return "description, video NAME, time START INCREMENT FRAMES, object NAME, camera, light, colour N R "
                       "G B, a detail line (two blanks) or a comment (#)";
            case DocumentKind::Frame: break;
        }
        return "description, details, a detail line (two blanks) or a comment (#)";
    }
    // The headings a detail line of the kind follows.
    const char* sections_of_kind() const {
        switch (out.kind) {
            case DocumentKind::Object: return "part NAME, action, camera or light";
            case DocumentKind::Animation: return "object NAME, camera or light";
            case DocumentKind::Frame: break;
        }
        return "details";
    }

    // The first line: object, animation or frames NAME. The name is a file
    // name, so the blanks an editor leaves after it are no part of it.
    Fault start(std::string_view word, std::string_view arg) {
        if (word != "object" && word != "animation" && word != "frames")
            return {1, "unknown document kind " + std::string(word) + "; expected object, animation or frames NAME"};
        const int name_column = int(word.size()) + 2;
        while (arg.ends_with(' ')) arg.remove_suffix(1);
        if (!is_file_name(arg))
            return {name_column, "the first line names the document: expected a name of 1 to 8 letters and digits "
                                 "after " + std::string(word) + (arg.empty() ? "" : ", not " + std::string(arg))};
        out.name = std::string(arg);
        if (word == "object") {
            out.kind = DocumentKind::Object;
            out.object = new_object_document(arg, system_chart);
            chart = &out.object.color_chart;
        } else if (word == "animation") {
            out.kind = DocumentKind::Animation;
            out.animation = new_animation_document(arg, system_chart);
            chart = &out.animation.color_chart;
        } else {
            out.kind = DocumentKind::Frame;
            out.frames = new_frame_document(arg);
        }
        return {};
    }

    Fault named_section(std::vector<NamedSection>& sections, std::string_view arg, int column, const char* what) {
        std::string name = platform::utf8_to_cp437(arg);
        if (name.size() >= SectionNameBytes)
            return {column + int(SectionNameBytes) - 1, std::string(what) + " name longer than 31 characters"};
        NamedSection* added = add_section(sections, name);
        if (!added) return {1, std::string("too many ") + what + "s (at most 30)"};
        out.lines.named.emplace_back();
        open(added->lines, out.lines.named.back());
        return {};
    }

    Fault keyword(std::string_view word, std::string_view arg) {
        using K = DocumentKind;
        const K kind = out.kind;
        const int column = int(word.size()) + 2;  // of the argument
        section = nullptr;
        if (word == "description") {
            if (descriptions >= DescriptionLines) return {1, "at most four description lines"};
            std::string text = platform::utf8_to_cp437(arg);
            if (text.size() > DescriptionChars)
                return {column + int(DescriptionChars), "a description line holds at most 46 characters"};
            set_text(description()[descriptions++], text);
        } else if (word == "part" && kind == K::Object) {
            return named_section(out.object.parts, arg, column, "part");
        } else if (word == "object" && kind == K::Animation) {
            return named_section(out.animation.objects, arg, column, "object");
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
            if (name.size() >= NameBytes) return {column + int(NameBytes) - 1, "a video file name has at most 15 characters"};
            set_text(out.animation.video_name, name);
        } else if (word == "time" && kind == K::Animation) {
            std::vector<std::string> words;
            if (!split_words(arg, words) || words.size() != 3)
                return {column, "expected time START INCREMENT FRAMES: three words, \"\" for an empty one"};
            for (std::string& w : words) {
                w = platform::utf8_to_cp437(w);
                if (w.size() >= TimeTextBytes) return {column, "a time detail has at most 7 characters"};
            }
            set_text(out.animation.starting_time, words[0]);
            set_text(out.animation.time_increment, words[1]);
            set_text(out.animation.frame_count, words[2]);
        } else if (word == "colour" && chart) {
            std::vector<std::string> words;
            int values[4];
            split_words(arg, words);
            bool ok = words.size() == 4;
            for (int i = 0; ok && i < 4; ++i) ok = parse_byte(words[i], values[i]);
            if (!ok) return {column, "expected colour N R G B, each a number 0 to 255"};
            for (int i = 0; i < 3; ++i) chart->rgb[values[0] * 3 + i] = static_cast<uint8_t>(values[i + 1]);
        } else {
            return {1, "unknown line: " + std::string(word) + (arg.empty() ? "" : " " + std::string(arg)) +
                           "; expected " + lines_of_kind()};
        }
        return {};
    }

    Fault line(std::string_view text) {
        // A line of blanks is a detail line only where one may stand (the
        // text of an empty detail line is two blanks); elsewhere it is as
        // blank as an empty line.
        if (only_blanks(text) && (!section || text.size() < 2)) return {};
        if (text.substr(0, 2) == "  ") {
            if (!section)
                return {3, std::string("a detail line outside a section; expected ") + sections_of_kind() + " before it"};
            const std::string detail = platform::utf8_to_cp437(text.substr(2));
            if (detail.size() > size_t(MaxLineChars)) return {3 + MaxLineChars, "detail line longer than 255 characters"};
            if (!add_line(*section, detail))
                return {1, "the section is full: it holds at most " + std::to_string(section->capacity) + " lines"};
            section_lines->push_back(line_no);
            return {};
        }
        if (text.empty() || text[0] == '#') return {};
        if (text[0] == ' ') return {2, "a detail line begins with two blanks; expected a second blank"};
        const size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        std::string_view arg = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        if (out.name.empty()) return start(word, arg);
        return keyword(word, arg);
    }
};

void put_descriptions(std::string& text, const char (&description)[DescriptionLines][DescriptionBytes]) {
    int last = DescriptionLines - 1;
    while (last >= 0 && field_text(description[last]).empty()) --last;
    for (int i = 0; i <= last; ++i) {
        const std::string_view line = field_text(description[i]).substr(0, DescriptionChars);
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
    document = TextDocument{};
    TextReader reader{system_chart, document};
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
    if (text.empty()) return {1, 1, "the text is empty; its first line names the document: object, animation or frames NAME"};
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++reader.line_no;
        if (line.size() > MaxTextLineBytes) {
            // At the character that reaches past the bytes a line may take.
            int column = 1;
            for (size_t i = 0; i < MaxTextLineBytes; ++i) column += (uint8_t(line[i]) & 0xC0) != 0x80;
            return {reader.line_no, column, "the line is longer than " + std::to_string(MaxTextLineBytes) +
                                                " bytes, which no line of a document is"};
        }
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The columns of what follows count a tab of the indentation as
        // its two blanks.
        const std::string expanded = tabs_as_blanks(line);
        if (!expanded.empty()) line = expanded;
        if (TextError fault = character_fault(line, reader.line_no); !fault.ok()) return fault;
        const Fault fault = reader.line(line);
        if (!fault.message.empty()) return {reader.line_no, fault.column, fault.message};
    }
    if (document.name.empty())
        return {reader.line_no, 1, "the first line names the document: object, animation or frames NAME"};
    return {};
}

std::string text_name(std::string_view name) {
    std::string letters_and_digits;
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) && letters_and_digits.size() < 8) letters_and_digits += c;
    return letters_and_digits.empty() ? "NONAME" : letters_and_digits;
}

bool read_text_file(const std::string& path, std::string& text) {
    text.clear();
    const platform::File file = platform::open_for_reading(path);
    if (!file) return false;
    size_t line_start = 0;
    char buffer[65536];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file.get())) {
        const size_t old_size = text.size();
        text.append(buffer, n);
        for (size_t i = old_size; i < text.size(); ++i) {
            if (text[i] == '\n') {
                line_start = i + 1;
            } else if (i - line_start >= MaxTextLineBytes) {
                // One byte more than a line may hold: the reader refuses it
                // at its line without the rest of the file.
                text.resize(i + 1);
                return true;
            }
        }
    }
    return !std::ferror(file.get());
}

std::string object_text(const ObjectDocument& document, const config::ColorChart& system_chart) {
    std::string text = "object " + text_name(field_text(document.name)) + "\n";
    put_descriptions(text, document.description);
    put_chart(text, document.color_chart, system_chart);
    put_named(text, "part", document.parts);
    put_section(text, "action", document.action);
    put_section(text, "camera", document.camera);
    put_section(text, "light", document.light);
    return text;
}

std::string animation_text(const AnimationDocument& document, const config::ColorChart& system_chart) {
    std::string text = "animation " + text_name(field_text(document.name)) + "\n";
    put_descriptions(text, document.description);
    put_chart(text, document.color_chart, system_chart);
    std::string_view video = field_text(document.video_name);
    text += video.empty() ? "video\n" : "video " + platform::cp437_to_utf8(video) + "\n";
    text += "time " + time_word(field_text(document.starting_time)) + " " + time_word(field_text(document.time_increment)) +
            " " + time_word(field_text(document.frame_count)) + "\n";
    put_named(text, "object", document.objects);
    put_section(text, "camera", document.camera);
    put_section(text, "light", document.light);
    return text;
}

std::string frame_text(const FrameDocument& document) {
    std::string text = "frames " + text_name(field_text(document.name)) + "\n";
    put_descriptions(text, document.description);
    put_section(text, "details", document.frame);
    return text;
}

}  // namespace documents

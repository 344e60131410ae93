// The help compiler and the help files on arbitrary bytes; the first byte
// picks which.
//   even: the rest are help sources, split at each byte 0 into the index and
//         the sections A, B, ... A guide that compiles decodes back to its
//         lines (trailing blanks dropped), and its two files load again to
//         the same guide.
//   odd:  the rest are the two help files, the lexicon's length first (two
//         bytes, low first). Files that load decode, page and outline
//         without reading past either.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "textui/help_compiler.h"
#include "textui/help_format.h"

namespace {

namespace help = textui::help;

// What the viewer and `volibex help` do with the files: every line, the
// outline, the page of the index and of every heading.
void read_as_the_viewer_does(const help::HelpFiles& files) {
    const std::vector<std::string> lines = help::decode_text(files);
    std::vector<std::string> marks = {help::index_mark()};
    for (const help::HelpHeading& heading : help::help_outline(lines)) {
        if (heading.first_line > heading.end_line || heading.end_line > lines.size()) std::abort();
        marks.push_back(heading.digit ? help::subsection_mark(heading.letter, heading.digit)
                                      : help::section_mark(heading.letter));
    }
    for (const std::string& mark : marks)
        if (const auto page = help::find_mark(files.text, mark, 0)) help::decode_line(files, *page);
}

void compile_sources(std::string_view bytes) {
    std::vector<help::HelpSource> sources;
    char letter = 0;
    for (size_t at = 0; at <= bytes.size() && letter <= 'Z';) {
        size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos) end = bytes.size();
        help::HelpSource source{letter ? std::string(1, letter) + "_section.txt" : "index.txt", letter, {}};
        if (!help::decode_help_source(bytes.substr(at, end - at), source).empty()) return;
        sources.push_back(std::move(source));
        letter = letter ? char(letter + 1) : 'A';
        at = end + 1;
    }
    const help::CompiledHelp compiled = help::compile_help(sources);
    if (!compiled.error.empty()) return;
    std::vector<std::string> expected;
    for (const help::HelpSource& source : sources)
        for (const std::string& line : source.lines) {
            const size_t end = line.find_last_not_of(' ');
            expected.push_back(end == std::string::npos ? "" : line.substr(0, end + 1));
        }
    if (help::decode_text(compiled.files) != expected) std::abort();
    const auto loaded = help::parse_help_files(help::lexicon_bytes(compiled.files.lexicon), compiled.files.text);
    if (!loaded || help::decode_text(*loaded) != expected) std::abort();
    read_as_the_viewer_does(*loaded);
}

void load_files(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t lexicon_size = std::min(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const std::vector<uint8_t> lexicon(data + 2, data + 2 + lexicon_size);
    std::vector<uint8_t> text(data + 2 + lexicon_size, data + size);
    if (const auto files = help::parse_help_files(lexicon, std::move(text))) read_as_the_viewer_does(*files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) compile_sources(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    else load_files(data + 1, size - 1);
    return 0;
}

#include "language/glyph_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "language/lexer.h"
#include "platform/host_files.h"

namespace language {

namespace {

constexpr size_t MaxLineLength = 255;

// Reads one line of at most 255 characters into buffer (the rest of a longer
// line is dropped), without its line break. False at the end of the file.
bool read_line(std::FILE* file, char (&buffer)[MaxLineLength + 1]) {
    size_t length = 0;
    int c = std::fgetc(file);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (length < MaxLineLength) buffer[length++] = char(c);
        c = std::fgetc(file);
    }
    if (length > 0 && buffer[length - 1] == '\r') --length;
    buffer[length] = '\0';
    return true;
}

bool is_glyph_line(const char* line) {
    unsigned char first = static_cast<unsigned char>(line[0]);
    return first >= 33 && first <= 95 && line[1] == ' ' && line[2] >= '0' && line[2] <= '9';
}

}  // namespace

bool load_glyphs(GlyphTable& table, const std::string& directory) {
    for (GlyphSlot& slot : table.slots) {
        slot.tokens = TokenLine{};
        slot.text.reset();
    }
    platform::File file = platform::open_for_reading(directory + "/VOLIBEX.FNF", "rb");
    if (!file) return false;
    char line[MaxLineLength + 1];
    while (read_line(file.get(), line) && is_glyph_line(line)) {
        GlyphSlot& slot = table.slots[static_cast<unsigned char>(line[0]) - 32];
        if (slot.tokens) continue;  // the first definition of a character wins
        size_t size = std::strlen(line) + 1;
        slot.text.reset(static_cast<char*>(std::malloc(size)));
        if (!slot.text) continue;  // no memory: the character has no script
        std::memcpy(slot.text.get(), line, size);
        slot.tokens = tokenize_line(slot.text.get());
        if (!slot.tokens) slot.text.reset();
    }
    return true;
}

}  // namespace language

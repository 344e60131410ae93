#pragma once
// The glyph file "VOLIBEX.FNF": one detail line per character "!".."_",
// tokenised at start-up into a GlyphTable, which the start-up (the shell's,
// the command line's) owns for the whole program and hands to every run
// that draws TEXT.
#include <array>
#include <memory>
#include <string>

#include "language/token.h"

namespace language {

// One character's script: the line text and its tokens, which refer into
// that text. Both empty when the character has no script.
struct GlyphSlot {
    std::unique_ptr<char[], FreeDeleter> text;
    TokenLine tokens;
};

// Slot k belongs to the character 32 + k; slot 0 (the blank) stays empty.
// Not copyable or movable: the tokens point into the slots' own texts.
struct GlyphTable {
    static constexpr int Slots = 64;
    std::array<GlyphSlot, Slots> slots;

    GlyphTable() = default;
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;

    // The script of a character, or null when it has none.
    const TokenLine* glyph(unsigned char character) const {
        if (character < 32 || character >= 32 + Slots) return nullptr;
        const TokenLine& tokens = slots[character - 32].tokens;
        return tokens ? &tokens : nullptr;
    }
};

// Empties the table, then reads "VOLIBEX.FNF" from the directory (the start
// directory) into it; false (the table left empty) when the file cannot be
// opened.
bool load_glyphs(GlyphTable& table, const std::string& directory);

}  // namespace language

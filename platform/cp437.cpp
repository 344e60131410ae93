/*
 * Converts between code page 437 and Unicode, and reads and writes UTF-8. One table drives both
 * directions: indexed by code it gives the character, and a sorted copy of it answers the reverse
 * lookup. Both find_utf8_fault and decode_utf8 step through a text with utf8_sequence_at, so they
 * agree on where a fault lies; the first stops there, the second puts in U+FFFD and goes on. The
 * whole-string functions are built from these pieces.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

// Code page 437 as the VGA shows it: 1..31 and 127 are the IBM glyphs, 0 a blank.
constexpr char32_t Cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

char32_t cp437_to_unicode(uint8_t code) { return Cp437[code]; }

// Printable ASCII maps to itself. Other characters are searched for in the table, so U+263A gives
// 1, while control characters such as U+000A are not in it and give -1.
int unicode_to_cp437(char32_t ch) {
    if (ch >= 32 && ch < 127) return int(ch);
    // Built once, on the first call that gets past the ASCII test, and only read afterwards.
    static const auto sorted = [] {
        std::array<std::pair<char32_t, uint8_t>, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = {Cp437[i], uint8_t(i)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    // Pairs order by character and then by code, so pairing ch with 0 lands on the first entry for
    // ch if there is one.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(ch, uint8_t(0)));
    if (it != sorted.end() && it->first == ch && it->second != 0) return it->second;
    return -1;
}

// Writes one to four bytes by the size of the code: U+20AC becomes E2 82 AC. The value is not
// checked, so keeping surrogates and codes past U+10FFFF out is up to the caller.
void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += char(ch);
    } else if (ch < 0x800) {
        out += char(0xC0 | (ch >> 6));
        out += char(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += char(0xE0 | (ch >> 12));
        out += char(0x80 | ((ch >> 6) & 0x3F));
        out += char(0x80 | (ch & 0x3F));
    } else {
        out += char(0xF0 | (ch >> 18));
        out += char(0x80 | ((ch >> 12) & 0x3F));
        out += char(0x80 | ((ch >> 6) & 0x3F));
        out += char(0x80 | (ch & 0x3F));
    }
}

namespace {

constexpr char32_t Replacement = 0xFFFD;

// One sequence at text[at]: its length and character, or the length to pass
// over and the fault. The second byte's range depends on the first (the
// table of well-formed sequences): E0 and F0 would otherwise let overlong
// forms through, ED the surrogates and F4 the codes past U+10FFFF.
struct Utf8Sequence {
    // At least 1 in every result, faulty or not; the loops that advance by it rely on this to end.
    size_t length = 1;
    char32_t ch = Replacement;
    // Null for a well-formed sequence, otherwise a string literal, which a Utf8Fault can keep
    // after the text is gone.
    const char* fault = nullptr;
};

// The offset must lie inside the text, as the first byte is read without a check; later bytes are
// checked against the end.
Utf8Sequence utf8_sequence_at(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return {1, lead, nullptr};
    if (lead < 0xC0) return {1, Replacement, "a continuation byte without a first byte"};
    // C0 and C1 could only encode codes below 0x80, which fit in one byte.
    if (lead < 0xC2) return {1, Replacement, "an overlong form"};
    if (lead > 0xF4) return {1, Replacement, lead < 0xF8 ? "a code past U+10FFFF" : "a byte that UTF-8 never holds"};
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint8_t low = 0x80, high = 0xBF;
    const char* out_of_range = nullptr;
    if (lead == 0xE0) low = 0xA0, out_of_range = "an overlong form";
    if (lead == 0xED) high = 0x9F, out_of_range = "a surrogate (U+D800 to U+DFFF)";
    if (lead == 0xF0) low = 0x90, out_of_range = "an overlong form";
    if (lead == 0xF4) high = 0x8F, out_of_range = "a code past U+10FFFF";
    // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t ch = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        // Passes over only the k bytes that fitted, so the byte that broke the sequence is read
        // afresh: E2 82 41 gives one U+FFFD and then "A".
        if (at + k >= text.size() || (byte(at + k) & 0xC0) != 0x80) return {k, Replacement, "a sequence cut short"};
        // The byte is already known to be 80 to BF, so this fires only for the four first bytes
        // that narrowed the range, and out_of_range is set. Only the first byte is passed over,
        // which makes ED A0 80 three faults in a row, the last two for stray continuation bytes.
        if (k == 1 && (byte(at + 1) < low || byte(at + 1) > high)) return {1, Replacement, out_of_range};
        ch = (ch << 6) | (byte(at + k) & 0x3F);
    }
    return {length, ch, nullptr};
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(text, at);
        if (sequence.fault) return Utf8Fault{at, sequence.fault};
        at += sequence.length;
    }
    return std::nullopt;
}

// Pads to four hex digits and grows as needed; even a full 32-bit value fits the buffer.
std::string code_point_name(char32_t ch) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(ch));
    return name;
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(text, at);
        out += sequence.ch;
        at += sequence.length;
    }
    return out;
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    // The unsigned loop variable keeps codes from 128 up valid as table indexes. Control codes
    // come out as their glyphs, so a line feed (10) becomes U+25D9 and does not break the line.
    for (unsigned char c : text) append_utf8(out, c < 32 || c == 127 ? Cp437[c] : cp437_to_unicode(c));
    return out;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    for (char32_t ch : decode_utf8(text)) {
        int code = unicode_to_cp437(ch);
        // Every U+FFFD from a faulty sequence ends up here as "?", as do control characters. A
        // character with a code shrinks to one byte: C3 A9 (U+00E9) becomes 0x82.
        out += code < 0 ? '?' : char(code);
    }
    return out;
}

}  // namespace platform

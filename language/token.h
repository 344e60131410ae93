#pragma once
// Token records: one detail line turned into a contiguous array of Tokens,
// closed by an end token. Everything after the lexer — the syntax checker,
// the evaluator, the interpreters — works on TokenLines only and goes back
// to the text solely through the text references of string, name and
// label-name tokens.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string_view>

namespace language {

// Token kind codes. The numbers are fixed: the syntax checker, the
// interpreters and the glyph scripts compare against them, and the gaps
// between them are never produced.
namespace kind {
inline constexpr uint8_t EndOfLine = 0;  // end of the text, and the comment mark '//'
inline constexpr uint8_t Number = 1;
inline constexpr uint8_t Time = 3;
inline constexpr uint8_t String = 4;     // text reference: first character after the opening quote
inline constexpr uint8_t Name = 5;       // text reference: first character of the word
inline constexpr uint8_t LabelName = 6;  // a word right after CALL or LABEL
inline constexpr uint8_t Count = 7;
inline constexpr uint8_t Rnd = 8;
inline constexpr uint8_t Inc = 9;

// Functions, 10..28 (19 is never produced).
inline constexpr uint8_t Sin = 10;
inline constexpr uint8_t Cos = 11;
inline constexpr uint8_t Tan = 12;
inline constexpr uint8_t Asin = 13;
inline constexpr uint8_t Acos = 14;
inline constexpr uint8_t Atan = 15;
inline constexpr uint8_t Hsin = 16;
inline constexpr uint8_t Hcos = 17;
inline constexpr uint8_t Htan = 18;
inline constexpr uint8_t Sqrt = 20;  // also the character √
inline constexpr uint8_t Loge = 21;
inline constexpr uint8_t Log = 22;
inline constexpr uint8_t Abs = 23;
inline constexpr uint8_t Int = 24;
inline constexpr uint8_t Group = 25;
inline constexpr uint8_t Shade = 26;
inline constexpr uint8_t Frac = 27;
inline constexpr uint8_t Mod = 28;
inline constexpr uint8_t FirstFunction = 10;
inline constexpr uint8_t LastFunction = 28;

// Operators and punctuation; most are the character's own code.
inline constexpr uint8_t Power = 33;  // ^, and the first of the two tokens of ²
inline constexpr uint8_t Dollar = 36;
inline constexpr uint8_t LeftParen = 40;
inline constexpr uint8_t RightParen = 41;
inline constexpr uint8_t Multiply = 42;
inline constexpr uint8_t Plus = 43;
inline constexpr uint8_t Minus = 45;
inline constexpr uint8_t Divide = 47;
inline constexpr uint8_t LeftArrow = 49;   // ◄
inline constexpr uint8_t RightArrow = 50;  // ►
inline constexpr uint8_t UpArrow = 51;     // ▲
inline constexpr uint8_t DownArrow = 52;   // ▼
inline constexpr uint8_t Colon = 53;
inline constexpr uint8_t Comma = 54;
inline constexpr uint8_t Cap = 55;     // ∩
inline constexpr uint8_t Square = 56;  // ■
inline constexpr uint8_t LessEqual = 57;
inline constexpr uint8_t NotEqual = 58;
inline constexpr uint8_t GreaterEqual = 59;
inline constexpr uint8_t Less = 60;
inline constexpr uint8_t Equal = 61;
inline constexpr uint8_t Greater = 62;
inline constexpr uint8_t LeftGuillemet = 63;   // «
inline constexpr uint8_t RightGuillemet = 64;  // »
inline constexpr uint8_t VariableA = 65;       // variables A..Z are 65..90
inline constexpr uint8_t VariableZ = 90;
inline constexpr uint8_t LeftBracket = 91;
inline constexpr uint8_t RightBracket = 93;

// Keywords, 100..206.
inline constexpr uint8_t If = 100;
inline constexpr uint8_t And = 101;
inline constexpr uint8_t Or = 102;
inline constexpr uint8_t Else = 103;
inline constexpr uint8_t Let = 104;
inline constexpr uint8_t For = 105;
inline constexpr uint8_t Step = 106;
inline constexpr uint8_t Call = 107;
inline constexpr uint8_t Label = 108;
inline constexpr uint8_t End = 109;  // the keyword END, not the end of the line
inline constexpr uint8_t While = 110;
inline constexpr uint8_t Shift = 120;
inline constexpr uint8_t Rotate = 121;
inline constexpr uint8_t Position = 122;
inline constexpr uint8_t Direction = 123;
inline constexpr uint8_t Polar = 124;
inline constexpr uint8_t Align = 125;
inline constexpr uint8_t Post = 126;
inline constexpr uint8_t Draw = 130;
inline constexpr uint8_t To = 131;
inline constexpr uint8_t Radial = 132;
inline constexpr uint8_t Quality = 134;
inline constexpr uint8_t Distance = 135;
inline constexpr uint8_t Plot = 136;
inline constexpr uint8_t Compass = 137;
inline constexpr uint8_t Displace = 138;
inline constexpr uint8_t Polygon = 140;
inline constexpr uint8_t Pixel = 142;
inline constexpr uint8_t Disk = 144;
inline constexpr uint8_t Cylinder = 145;
inline constexpr uint8_t Sphere = 146;
inline constexpr uint8_t Size = 147;
inline constexpr uint8_t Convert = 148;
inline constexpr uint8_t Zbuffer = 149;
inline constexpr uint8_t Color = 150;
inline constexpr uint8_t Luster = 151;
inline constexpr uint8_t Text = 152;
inline constexpr uint8_t Print = 153;
inline constexpr uint8_t Mark = 154;
inline constexpr uint8_t At = 155;
inline constexpr uint8_t Float = 156;
inline constexpr uint8_t Set = 157;
inline constexpr uint8_t Randomize = 158;
inline constexpr uint8_t Char = 159;
inline constexpr uint8_t Compile = 160;
inline constexpr uint8_t Normal = 161;
inline constexpr uint8_t Wire = 162;
inline constexpr uint8_t Diagnose = 163;
inline constexpr uint8_t Gapfill = 164;
inline constexpr uint8_t Fast = 166;
inline constexpr uint8_t Screen = 167;
inline constexpr uint8_t Mode = 168;
inline constexpr uint8_t Light = 170;
inline constexpr uint8_t Intensity = 171;
inline constexpr uint8_t Ambience = 172;
inline constexpr uint8_t Specular = 173;
inline constexpr uint8_t Camera = 180;
inline constexpr uint8_t Focus = 181;
inline constexpr uint8_t Aspect = 182;
inline constexpr uint8_t Load = 190;
inline constexpr uint8_t Overlay = 191;
inline constexpr uint8_t Frame = 192;
inline constexpr uint8_t Save = 193;
inline constexpr uint8_t Delta = 194;
inline constexpr uint8_t Delete = 195;
inline constexpr uint8_t Mouse = 196;
inline constexpr uint8_t Change = 197;
inline constexpr uint8_t Filter = 198;
inline constexpr uint8_t Move = 199;
inline constexpr uint8_t LoadChart = 200;
inline constexpr uint8_t SaveChart = 201;
inline constexpr uint8_t ColorChart = 202;
inline constexpr uint8_t Chart = 203;
inline constexpr uint8_t Read = 205;
inline constexpr uint8_t Write = 206;
inline constexpr uint8_t FirstKeyword = 100;

inline constexpr uint8_t Error = 255;  // anything the lexer does not accept
}  // namespace kind

constexpr bool is_variable(uint8_t k) { return k >= kind::VariableA && k <= kind::VariableZ; }
// The letter's index 0..25 for a variable kind.
constexpr int variable_index(uint8_t k) { return k - kind::VariableA; }
constexpr bool is_function(uint8_t k) { return k >= kind::FirstFunction && k <= kind::LastFunction && k != 19; }
// Keywords end item lists and expressions (the error kind is above 99 too).
constexpr bool is_keyword(uint8_t k) { return k >= kind::FirstKeyword; }

struct WordCode {
    const char* word;
    uint8_t code;
};

inline constexpr WordCode KeywordTable[] = {
    {"IF", 100},        {"AND", 101},      {"OR", 102},         {"ELSE", 103},        {"LET", 104},
    {"FOR", 105},       {"STEP", 106},     {"CALL", 107},       {"LABEL", 108},       {"END", 109},
    {"WHILE", 110},     {"SHIFT", 120},    {"ROTATE", 121},     {"POSITION", 122},    {"DIRECTION", 123},
    {"POLAR", 124},     {"ALIGN", 125},    {"POST", 126},       {"DRAW", 130},        {"TO", 131},
    {"RADIAL", 132},    {"QUALITY", 134},  {"DISTANCE", 135},   {"PLOT", 136},        {"COMPASS", 137},
    {"DISPLACE", 138},  {"POLYGON", 140},  {"PIXEL", 142},      {"DISK", 144},        {"CYLINDER", 145},
    {"SPHERE", 146},    {"SIZE", 147},     {"CONVERT", 148},    {"ZBUFFER", 149},     {"COLOR", 150},
    {"LUSTER", 151},    {"TEXT", 152},     {"PRINT", 153},      {"MARK", 154},        {"AT", 155},
    {"FLOAT", 156},     {"SET", 157},      {"RANDOMIZE", 158},  {"CHAR", 159},        {"COMPILE", 160},
    {"NORMAL", 161},    {"WIRE", 162},     {"DIAGNOSE", 163},   {"GAPFILL", 164},     {"FAST", 166},
    {"SCREEN", 167},    {"MODE", 168},     {"LIGHT", 170},      {"INTENSITY", 171},   {"AMBIENCE", 172},
    {"SPECULAR", 173},  {"CAMERA", 180},   {"FOCUS", 181},      {"ASPECT", 182},      {"LOAD", 190},
    {"OVERLAY", 191},   {"FRAME", 192},    {"SAVE", 193},       {"DELTA", 194},       {"DELETE", 195},
    {"MOUSE", 196},     {"CHANGE", 197},   {"FILTER", 198},     {"MOVE", 199},        {"LOADCHART", 200},
    {"SAVECHART", 201}, {"COLORCHART", 202}, {"CHART", 203},    {"READ", 205},        {"WRITE", 206},
};

inline constexpr WordCode FunctionTable[] = {
    {"SIN", 10},  {"COS", 11},  {"TAN", 12},  {"ASIN", 13}, {"ACOS", 14},  {"ATAN", 15},
    {"HSIN", 16}, {"HCOS", 17}, {"HTAN", 18}, {"SQRT", 20}, {"LOGE", 21},  {"LOG", 22},
    {"ABS", 23},  {"INT", 24},  {"GROUP", 25}, {"SHADE", 26}, {"FRAC", 27}, {"MOD", 28},
};

// Pi as the language uses it: the pi sign's number, the degree sign's factor
// and the angles of the renderer all come from this one value.
inline constexpr double Pi = std::numbers::pi;
inline constexpr double HalfPi = Pi / 2;
inline constexpr double RadiansPerDegree = Pi / 180;

// One lexical unit, 8 bytes.
//
// The value is 32 bits: a number's IEEE single-precision bits, or, for
// string, name and label-name tokens, the byte offset of the referenced
// character from the start of the line text (a pointer does not fit in 32
// bits on a 64-bit host). Use number() and TokenLine::text() rather than the
// raw value. Every other kind has value 0.
struct Token {
    uint8_t kind = 0;
    // Blanks directly before the token, modulo 256; for the first token the
    // line's indentation. The block linker later reuses this field of the
    // second and third token of block statements for line indexes.
    uint8_t blanks = 0;
    uint32_t value = 0;

    float number() const { return std::bit_cast<float>(value); }
    void set_number(float v) { value = std::bit_cast<uint32_t>(v); }
    uint32_t text_offset() const { return value; }
};
static_assert(sizeof(Token) == 8);

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// One line's tokens, closed by an end token (kind 0), zero-filled at
// creation. The line text is not owned: it must stay alive and unchanged in
// place while the TokenLine is used, because text references point into it.
// A default-constructed (or moved-from) TokenLine holds nothing and tests
// false; tokenize_line returns one like that when memory runs out.
class TokenLine {
public:
    TokenLine() = default;
    TokenLine(std::unique_ptr<Token[], FreeDeleter> tokens, int size, char* source)
        : tokens_(std::move(tokens)), size_(size), source_(source) {}

    explicit operator bool() const { return tokens_ != nullptr; }
    // Number of tokens including the closing end token.
    int size() const { return size_; }
    Token& operator[](int i) { return tokens_[i]; }
    const Token& operator[](int i) const { return tokens_[i]; }
    Token* begin() { return tokens_.get(); }
    Token* end() { return tokens_.get() + size_; }
    const Token* begin() const { return tokens_.get(); }
    const Token* end() const { return tokens_.get() + size_; }
    // The line text the tokens were made from.
    char* source() const { return source_; }
    // The text a string, name or label-name token refers to (inside the line).
    char* text(const Token& t) const { return source_ + t.value; }
    char* text(int i) const { return source_ + tokens_[i].value; }
    uint8_t kind(int i) const { return tokens_[i].kind; }
    float number(int i) const { return tokens_[i].number(); }

private:
    std::unique_ptr<Token[], FreeDeleter> tokens_;
    int size_ = 0;
    char* source_ = nullptr;
};

// The letter index (0 for A ... 25 for Z) of token `index`, or -1 when that token is not a
// single-letter variable or lies outside the line. Statements that name a variable by its letter
// (FOR, the draw loops, the frame details' POINT and MOUSE) read it this way.
inline int letter_at(const TokenLine& line, int index) {
    if (index < 0 || index >= line.size() || !is_variable(line.kind(index))) return -1;
    return variable_index(line.kind(index));
}

}  // namespace language

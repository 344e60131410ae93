#include "language/variables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "language/evaluator.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "platform/host_files.h"

namespace language {

namespace {

constexpr int MaxFloatElements = 16000;
constexpr int MaxCharElements = 64000;
constexpr int DataLinePiece = 30;  // characters of a data file line read as one value

bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

void fail(ExecContext& context, const char* message) {
    ++context.error_count;
    context.message = message;
}

void fail_string(ExecContext& context, const char* message) {
    ++context.string_error;
    context.message = message;
}

void fail_statement(RunState& state, const char* detail) {
    state.error_detail = detail;
    state.raise(platform::SignalStatement);
}

// A value truncated toward zero, its low 8 bits: 256 stores 0, -1 stores 255.
uint8_t low_byte(float value) {
    double t = std::trunc(double(value));
    if (!std::isfinite(t)) return 0;
    double m = std::fmod(t, 256.0);
    if (m < 0) m += 256.0;
    return uint8_t(m);
}

// X = PIXEL e1, e2 with `index` at PIXEL: the colour of the displayed pixel,
// y counted up from the bottom line. Returns the index after e2.
int pixel_value(const TokenLine& line, ExecContext& context, int index, float& value) {
    int next = evaluate_expression(line, context, index + 1);
    double x = std::trunc(double(context.result));
    if (line.kind(next) != kind::Comma) {
        fail(context, "Expression syntax error");
        return next;
    }
    next = evaluate_expression(line, context, next + 1);
    double y = std::trunc(double(context.result));
    if (context.error_count != 0) return next;
    if (!(x >= 0 && x <= platform::GraphicsWidth - 1 && y >= 0 && y <= platform::GraphicsHeight - 1)) {
        fail(context, "Pixel position");
        return next;
    }
    int row = platform::GraphicsHeight - 1 - int(y);
    const uint8_t* screen = context.state ? context.state->screen_bytes() : platform::pc().graphics.data();
    value = screen[size_t(row) * platform::GraphicsWidth + size_t(x)];
    return next;
}

// The value of an assignment: an expression, or PIXEL e1, e2.
int assigned_value(const TokenLine& line, ExecContext& context, int index, float& value) {
    if (line.kind(index) == kind::Pixel) return pixel_value(line, context, index, value);
    int next = evaluate_expression(line, context, index);
    value = context.result;
    return next;
}

// Where a global name matches, by the evaluator's rule: the whole name,
// letters taken as upper case. -1 when the table does not hold it.
int find_global(const GlobalVariableTable& table, const char* name) {
    for (int e = 0; e < table.count; ++e) {
        const char* entry = table.names[e];
        int j = 0;
        while (entry[j] && upper(name[j]) == entry[j]) ++j;
        if (entry[j] == '\0' && !is_alnum(name[j])) return e;
    }
    return -1;
}

// Writes a new global's name into its slot in upper case, and the same in
// the line. Names past 12 characters keep their first 12 in the slot.
void store_global_name(GlobalVariableTable& table, int slot, char* name) {
    int j = 0;
    for (; is_alnum(name[j]); ++j) {
        name[j] = upper(name[j]);
        if (j < GlobalNameBytes - 1) table.names[slot][j] = name[j];
    }
    table.names[slot][j < GlobalNameBytes - 1 ? j : GlobalNameBytes - 1] = '\0';
}

// The text in a letter's CHAR array: its bytes up to the first NUL, at most
// the element count. Null when the letter has no CHAR array.
const char* char_array_text(const ExecContext& context, int letter, size_t& length) {
    const ArrayDescriptor& array = context.arrays[letter];
    if (array.kind != ArrayChar) return nullptr;
    const char* text = reinterpret_cast<const char*>(array.bytes());
    length = strnlen(text, array.count);
    return text;
}

// Reads a decimal number the way the data files hold them: leading blanks,
// an optional sign, digits with an optional point and exponent. Text that
// does not start a number gives 0, as does a value single precision cannot
// hold.
float parse_data_number(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    char buffer[DataLinePiece + 2];
    size_t n = 0;
    buffer[n++] = '0';  // so that ".5" reads as 0.5
    const char* p = text;
    bool digits = false;
    while (*p >= '0' && *p <= '9') buffer[n++] = *p++, digits = true;
    if (*p == '.') {
        buffer[n++] = *p++;
        while (*p >= '0' && *p <= '9') buffer[n++] = *p++, digits = true;
    }
    if (!digits) return 0.0f;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            buffer[n++] = 'e';
            if (p[1] == '-') buffer[n++] = '-';
            p = p[1] == '+' || p[1] == '-' ? p + 2 : p + 1;
            while (*p >= '0' && *p <= '9') buffer[n++] = *p++;
        }
    }
    double value = 0;
    auto [end, status] = std::from_chars(buffer, buffer + n, value);
    (void)end;
    if (status != std::errc()) return 0.0f;
    float f = float(negative ? -value : value);
    return std::isfinite(f) ? f : 0.0f;
}

// Reads the next value's piece of a data file line: at most 30 characters,
// the line break not included (carriage returns are dropped). A longer line
// gives several pieces. False at the end of the file.
bool read_piece(std::FILE* file, char (&piece)[DataLinePiece + 1]) {
    size_t n = 0;
    int c = std::fgetc(file);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (c != '\r') piece[n++] = char(c);
        if (n == DataLinePiece) {
            // A line of exactly 30 characters ends here, not in an empty piece.
            int after = std::fgetc(file);
            if (after == '\r') after = std::fgetc(file);
            if (after != '\n' && after != EOF) std::ungetc(after, file);
            break;
        }
        c = std::fgetc(file);
    }
    piece[n] = '\0';
    return true;
}

}  // namespace

int assign_variable(const TokenLine& line, ExecContext& context, int index) {
    int letter = variable_index(line.kind(index));
    uint8_t next = line.kind(index + 1);
    if (next == kind::Equal) {
        // X = e, X = PIXEL e1, e2
        float value = 0;
        int after = assigned_value(line, context, index + 2, value);
        if (context.error_count == 0) context.variables[letter] = value;
        return after;
    }
    if (next == kind::Dollar) {
        // X$ = item list
        ArrayDescriptor& array = context.arrays[letter];
        if (array.kind != ArrayChar) {
            fail_string(context, "String has not been allocated");
            return index + 2;
        }
        if (line.kind(index + 2) != kind::Equal) {
            fail(context, "Expression syntax error");
            return index + 2;
        }
        // The text is built apart first: the list may read the same array it
        // is assigned to ("S$ = "AB", S$").
        std::unique_ptr<char[]> text(new (std::nothrow) char[array.count]);
        if (!text) {
            if (context.state) context.state->raise(platform::SignalOutOfMemoryLines);
            ++context.error_count;
            return index + 2;
        }
        int after = build_text(line, context, index + 3, text.get(), array.count - 1);
        std::memcpy(array.bytes(), text.get(), std::strlen(text.get()) + 1);
        return after;
    }
    if (next != kind::LeftBracket) {
        fail(context, "Expression syntax error");
        return index + 1;
    }
    // X[e1] = ..., X[e1][e2] = ...
    int close = evaluate_expression(line, context, index + 2);
    float first = context.result;
    float second = 0;
    bool two = false;
    if (line.kind(close) != kind::RightBracket) {
        fail(context, "Expression syntax error");
        return close;
    }
    int after = close + 1;
    if (line.kind(after) == kind::LeftBracket) {
        close = evaluate_expression(line, context, after + 1);
        second = context.result;
        two = true;
        if (line.kind(close) != kind::RightBracket) {
            fail(context, "Expression syntax error");
            return close;
        }
        after = close + 1;
    }
    if (line.kind(after) != kind::Equal) {
        fail(context, "Expression syntax error");
        return after;
    }
    if (context.error_count != 0) return after;
    ArrayDescriptor& array = context.arrays[letter];
    if (array.kind == ArrayNone) {
        fail(context, "Array not dimensioned");
        return after;
    }
    uint32_t element = two ? element_index(first, second, array.second) : index16(first);
    if (element >= array.count) {
        fail(context, "Array index out of range");
        return after;
    }
    float value = 0;
    int end = assigned_value(line, context, after + 1, value);
    if (context.error_count != 0) return end;
    if (array.kind == ArrayFloat) array.floats()[element] = value;
    else array.bytes()[element] = low_byte(value);
    return end;
}

bool declare_array(const TokenLine& line, ExecContext& context, int index, RunState& state) {
    uint8_t keyword = line.kind(index);
    bool shaped = (keyword == kind::Float || keyword == kind::Char) && is_variable(line.kind(index + 1)) &&
                  line.kind(index + 2) == kind::LeftBracket;
    if (!shaped) {
        fail_statement(state, "Variable array cannot be allocated");
        return false;
    }
    ArrayDescriptor& array = context.arrays[variable_index(line.kind(index + 1))];
    if (array.kind != ArrayNone) {
        fail_statement(state, "Variable array cannot be allocated");
        return false;
    }
    int close = evaluate_expression(line, context, index + 3);
    uint32_t first = index16(context.result);
    uint32_t second = 1;
    if (line.kind(close) == kind::RightBracket && line.kind(close + 1) == kind::LeftBracket) {
        evaluate_expression(line, context, close + 2);
        second = index16(context.result);
    }
    if (context.error_count != 0) return false;
    // The count in full: a negative dimension is its unsigned 16-bit value
    // (and an out-of-range one is above any limit), so both fail here.
    uint64_t count = uint64_t(first) * second;
    bool is_float = keyword == kind::Float;
    if (count < 1 || count > uint64_t(is_float ? MaxFloatElements : MaxCharElements)) {
        fail_statement(state, is_float ? "Float 1 to 16000 elements" : "Char 1 to 64000 elements");
        return false;
    }
    // The kind is set only with the storage, so no failed declaration leaves
    // a letter that claims an array it does not have.
    array.storage.reset(static_cast<uint8_t*>(std::calloc(size_t(count), is_float ? sizeof(float) : 1)));
    if (!array.storage) {
        state.raise(platform::SignalOutOfMemoryLines);
        return false;
    }
    array.kind = is_float ? ArrayFloat : ArrayChar;
    array.first = uint16_t(first);
    array.second = uint16_t(second);
    array.count = uint16_t(count);
    return true;
}

int define_global(const TokenLine& line, ExecContext& context, int index) {
    GlobalVariableTable* table = context.globals;
    if (!table) {
        fail(context, "Cannot use global variable");
        return index + 2;
    }
    if (line.kind(index + 1) != kind::Name || line.kind(index + 2) != kind::Equal) {
        fail(context, "Expression syntax error");
        return index + 1;
    }
    char* name = line.text(index + 1);
    if (find_global(*table, name) >= 0) return index + 3;  // SET gives the first value only
    if (table->count >= GlobalCapacity) {
        fail(context, "Global variable overflow");
        return index + 3;
    }
    int slot = table->count;
    store_global_name(*table, slot, name);
    int next = evaluate_expression(line, context, index + 3);
    table->values[slot] = context.result;
    if (++table->count == GlobalCapacity) fail(context, "Global variable overflow");
    return next;
}

int assign_global(const TokenLine& line, ExecContext& context, int index) {
    GlobalVariableTable* table = context.globals;
    if (!table) {
        fail(context, "Cannot use global variable");
        return index + 1;
    }
    if (line.kind(index) != kind::Name || line.kind(index + 1) != kind::Equal) {
        fail(context, "Expression syntax error");
        return index + 1;
    }
    char* name = line.text(index);
    int slot = find_global(*table, name);
    bool is_new = slot < 0;
    if (is_new) {
        if (table->count >= GlobalCapacity) {
            fail(context, "Global variable overflow");
            return index + 2;
        }
        slot = table->count;
    }
    int next = evaluate_expression(line, context, index + 2);
    table->values[slot] = context.result;
    if (is_new) {
        store_global_name(*table, slot, name);
        if (++table->count == GlobalCapacity) fail(context, "Global variable overflow");
    }
    return next;
}

int build_text(const TokenLine& line, ExecContext& context, int start, char* destination, int max_length) {
    int length = 0;
    int i = start;
    auto append = [&](const char* text, size_t n) {
        size_t room = size_t(max_length - length);
        if (n > room) n = room;
        std::memcpy(destination + length, text, n);
        length += int(n);
    };
    while (length < max_length) {
        uint8_t k = line.kind(i);
        if (k == kind::EndOfLine || is_keyword(k)) break;
        if (k == kind::String) {
            const char* text = line.text(i);
            append(text, size_t(std::strchr(text, '"') - text));
            ++i;
        } else if (is_variable(k) && line.kind(i + 1) == kind::Dollar) {
            size_t n = 0;
            const char* text = char_array_text(context, variable_index(k), n);
            if (text) append(text, n);
            else fail_string(context, "String has not been allocated");
            i += 2;
        } else {
            int next = evaluate_expression(line, context, i);
            // An item that evaluates to nothing would be met again and again.
            if (context.error_count != 0 || next == i) break;
            const std::string number = format_number(context.result);
            append(number.data(), number.size());
            i = next;
        }
        if (line.kind(i) == kind::Comma) ++i;
    }
    destination[length] = '\0';
    return i;
}

std::string format_number(float value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    if (value == 0.0f) return "0";
    char text[24];
    // %e rounds to 7 significant digits and tells where the point lies.
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.6e", double(std::fabs(value)));
    char digits[7];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, 6);
    int exponent = std::atoi(scientific + 9);
    char* out = text;
    if (value < 0) *out++ = '-';
    auto trimmed = [&](int from) {  // how many of digits[from..6] remain without trailing zeros
        int last = 6;
        while (last >= from && digits[last] == '0') --last;
        return last - from + 1;
    };
    if (exponent == -1) {
        *out++ = '0';
        *out++ = '.';
        int n = trimmed(0);
        std::memcpy(out, digits, size_t(n));
        out += n;
    } else if (exponent >= 0 && exponent <= 6) {
        std::memcpy(out, digits, size_t(exponent + 1));
        out += exponent + 1;
        int n = trimmed(exponent + 1);
        if (n > 0) {
            *out++ = '.';
            std::memcpy(out, digits + exponent + 1, size_t(n));
            out += n;
        }
    } else {
        *out++ = digits[0];
        int n = trimmed(1);
        if (n > 0) {
            *out++ = '.';
            std::memcpy(out, digits + 1, size_t(n));
            out += n;
        }
        out += std::snprintf(out, 8, "e%d", exponent);
    }
    return std::string(text, size_t(out - text));
}

int parse_file_name(const TokenLine& line, ExecContext& context, char* destination, const char* default_extension) {
    char text[FileNameBytes];
    int next = build_text(line, context, 1, text, FileNameBytes - 1);
    // A list cut short at 15 characters leaves items; the clause after it
    // (FLOAT, CHAR, FRAME ...) starts at the next keyword.
    while (line.kind(next) != kind::EndOfLine && !is_keyword(line.kind(next))) ++next;
    destination[0] = '\0';
    int name_length = 0;
    while (is_alnum(text[name_length])) ++name_length;
    bool good = true;
    if (name_length < 1 || name_length > 8) {
        fail_string(context, "File name 8 character maximum");
        good = false;
    }
    const char* rest = text + name_length;
    if (*rest == '.') {
        int extension_length = 0;
        while (is_alnum(rest[1 + extension_length])) ++extension_length;
        if (extension_length != 3) {
            fail_string(context, "File extension 3 characters");
            good = false;
        }
        if (rest[1 + extension_length] != '\0') {
            fail_string(context, "File name syntax error");
            good = false;
        }
        if (good) std::memcpy(destination, text, std::strlen(text) + 1);
    } else if (*rest == '\0') {
        if (good) std::snprintf(destination, FileNameBytes, "%s%s", text, default_extension);
    } else {
        fail_string(context, "File name syntax error");
    }
    return next;
}

void read_data_file(const TokenLine& line, ExecContext& context, const config::Configuration& config,
                    RunState& state) {
    char file_name[FileNameBytes];
    int clause = parse_file_name(line, context, file_name, ".DAT");
    if (context.string_error != 0) return;
    const std::string name = config::path_in(config, config::Directory::Work, file_name);
    if (!platform::file_exists(name)) {
        fail_string(context, "Data file not found");
        return;
    }
    if (!declare_array(line, context, clause, state)) return;
    const ArrayDescriptor& array = context.arrays[variable_index(line.kind(clause + 1))];
    platform::File file = platform::open_for_reading(name, "rb");
    if (!file) {
        fail_string(context, "Data file cannot be opened");
        return;
    }
    if (array.kind == ArrayChar) {
        // A file shorter than the array fills its first bytes; the others
        // keep what the declaration gave them.
        const size_t read = std::fread(array.bytes(), 1, array.count, file.get());
        (void)read;
        return;
    }
    char piece[DataLinePiece + 1];
    for (int e = 0; e < array.count && read_piece(file.get(), piece); ++e) array.floats()[e] = parse_data_number(piece);
}

void write_data_file(const TokenLine& line, ExecContext& context, const config::Configuration& config,
                     RunState& state) {
    char file_name[FileNameBytes];
    int clause = parse_file_name(line, context, file_name, ".DAT");
    if (context.string_error != 0) return;
    const std::string name = config::path_in(config, config::Directory::Work, file_name);
    uint8_t keyword = line.kind(clause);
    uint8_t letter_kind = (keyword == kind::Float || keyword == kind::Char) ? line.kind(clause + 1) : 0;
    const ArrayDescriptor* array = is_variable(letter_kind) ? &context.arrays[variable_index(letter_kind)] : nullptr;
    bool is_float = keyword == kind::Float && array && array->kind == ArrayFloat;
    bool is_char = keyword == kind::Char && array && array->kind == ArrayChar;
    if (!is_float && !is_char) {
        fail_string(context, "Data write error");
        return;
    }
    // The data go to a new file that replaces the old one only when whole:
    // a run killed or a disk filled while writing leaves the old file.
    std::vector<uint8_t> content;
    if (is_char) {
        content.assign(array->bytes(), array->bytes() + array->count);
    } else {
        std::string text;
        for (int e = 0; e < array->count; ++e) {
            if (e > 0) text += "\r\n";
            text += format_number(array->floats()[e]);
        }
        content.assign(text.begin(), text.end());
    }
    ++state.data_files_written;
    if (!platform::write_file_atomically(name, content)) fail_string(context, "Data write error");
}

}  // namespace language

/*
 * Turns the global variable table into a fixed byte block and back, builds the context a run
 * evaluates in, and tests that run's state between statements. The byte helpers work field by
 * field, so the block does not depend on the host's byte order. A context takes time, step and
 * frame number from the table once, at construction, but keeps the pointer for looking up globals
 * by name. The check reads the error counts that evaluation leaves in the context, then the
 * nesting depths, then the drawing settings in the configuration.
 */
#include "language/exec_context.h"

#include <cstring>
#include <new>

#include "platform/signals.h"

namespace language {

namespace {

void put_u32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const uint8_t* at) {
    // Each byte is widened before its shift, so a top byte of 128 or more never lands in the sign
    // bit of an int.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
void put_float(uint8_t* at, float v) { put_u32(at, std::bit_cast<uint32_t>(v)); }
float get_float(const uint8_t* at) { return std::bit_cast<float>(get_u32(at)); }
void put_i16(uint8_t* at, int16_t v) {
    at[0] = uint8_t(uint16_t(v));
    at[1] = uint8_t(uint16_t(v) >> 8);
}
// Going through uint16_t restores the sign: bytes 254, 255 combine to 65534, which becomes -2.
int16_t get_i16(const uint8_t* at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }

constexpr int NamesOffset = 12;
// 12 + 100 * 13 = 1312; the 100 four-byte values that follow end the block at 1712.
constexpr int ValuesOffset = NamesOffset + GlobalCapacity * GlobalNameBytes;

// The check's failure: the detail goes to the report, the code is raised.
bool fail(config::Configuration& config, std::string_view detail, uint8_t code) {
    config.error_detail = detail;
    platform::raise_signal(code);
    // Always true, so a caller can report and return the failed result in one statement.
    return true;
}

// Drawing-setting failures also stop a run that does not poll the keyboard.
bool fail_setting(ExecContext& context, config::Configuration& config, const char* detail) {
    // A non-zero count also makes evaluate_expression return at once.
    ++context.error_count;
    return fail(config, detail, platform::SignalStatement);
}

}  // namespace

std::array<uint8_t, GlobalTableBytes> global_table_bytes(const GlobalVariableTable& table) {
    std::array<uint8_t, GlobalTableBytes> bytes{};
    put_float(&bytes[0], table.current_time);
    put_float(&bytes[4], table.time_step);
    put_i16(&bytes[8], table.frame_number);
    put_i16(&bytes[10], table.count);
    std::memcpy(&bytes[NamesOffset], table.names, sizeof table.names);
    for (int i = 0; i < GlobalCapacity; ++i) put_float(&bytes[ValuesOffset + 4 * i], table.values[i]);
    return bytes;
}

void set_global_table_bytes(GlobalVariableTable& table, const uint8_t* bytes) {
    table.current_time = get_float(bytes);
    table.time_step = get_float(bytes + 4);
    table.frame_number = get_i16(bytes + 8);
    int16_t count = get_i16(bytes + 10);
    table.count = count < 0 ? 0 : count > GlobalCapacity ? int16_t(GlobalCapacity) : count;
    std::memcpy(table.names, bytes + NamesOffset, sizeof table.names);
    // The lookup walks a name until its NUL, so a full 13 bytes without one would lead it into the
    // next entry.
    for (auto& name : table.names) name[GlobalNameBytes - 1] = '\0';
    for (int i = 0; i < GlobalCapacity; ++i) table.values[i] = get_float(bytes + ValuesOffset + 4 * i);
}

ExecContext::ExecContext(GlobalVariableTable* table, uint32_t* random) : globals(table) {
    // With no generator given, the pointer keeps its default, the context's own state.
    if (random) random_state = random;
    if (table) {
        time = table->current_time;
        time_step = table->time_step;
        frame_number = table->frame_number;
    }
}

std::unique_ptr<ExecContext> create_exec_context(GlobalVariableTable* globals, uint32_t& random_state) {
    // The nothrow form yields null instead of an exception, which the next line relies on.
    std::unique_ptr<ExecContext> context(new (std::nothrow) ExecContext(globals, &random_state));
    if (!context) platform::raise_signal(platform::SignalOutOfMemoryLines);
    return context;
}

void free_exec_context(std::unique_ptr<ExecContext>& context) { context.reset(); }

bool check_run_state(int for_depth, int while_depth, int call_depth, int transform_count, ExecContext& context,
                     config::Configuration& config) {
    if (context.error_count != 0) return fail(config, context.message, platform::SignalEvaluation);
    if (context.string_error != 0) return fail(config, context.message, platform::SignalString);
    // Depth 9 passes and 10 fails.
    if (for_depth >= NestingLimit) return fail(config, "Too many nested for loops", platform::SignalStatement);
    if (while_depth >= NestingLimit) return fail(config, "Too many nested while loops", platform::SignalStatement);
    if (call_depth >= NestingLimit) return fail(config, "Too many nested calls", platform::SignalStatement);
    if (transform_count >= TransformListLimit) return fail(config, "Position list overflow", platform::SignalStatement);
    if (config.current_draw_mode < 1 || config.current_draw_mode > 99)
        return fail_setting(context, config, "Drawing mode 1 to 99");
    if (!(config.current_quality >= 0 && config.current_quality < 10))
        return fail_setting(context, config, "Quality 0 to 10");
    if (config.current_color < 0 || config.current_color > 255) return fail_setting(context, config, "Color 0 to 255");
    if (config.current_luster < 0 || config.current_luster > 2) return fail_setting(context, config, "Luster 0 to 2");
    return false;
}

}  // namespace language

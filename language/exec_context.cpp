/*
 * Converts the global variable table to its file bytes and back, sets up the context a run
 * evaluates in, and carries a run's failure from where it is raised to where it is reported. A
 * failure enters the run's state through raise, directly or by way of a request left by another
 * thread, and take_failure hands it out once and clears it. check_run_state feeds the same path,
 * turning error counts, nesting depths and drawing settings into a detail text and a code.
 */
#include "language/exec_context.h"

#include <cstring>
#include <new>

#include "platform/pc.h"
#include "platform/signals.h"

namespace language {

namespace {

// Shifts fix the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
void put_u32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
void put_float(uint8_t* at, float v) { put_u32(at, std::bit_cast<uint32_t>(v)); }
float get_float(const uint8_t* at) { return std::bit_cast<float>(get_u32(at)); }
void put_i16(uint8_t* at, int16_t v) {
    at[0] = uint8_t(uint16_t(v));
    at[1] = uint8_t(uint16_t(v) >> 8);
}
// The bytes FF FF join to 65535, which the last cast turns into -1.
int16_t get_i16(const uint8_t* at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }

constexpr int NamesOffset = 12;
// 12 + 100 * 13 = 1312; the 100 values of 4 bytes after it end at 1712, the size of the block.
constexpr int ValuesOffset = NamesOffset + GlobalCapacity * GlobalNameBytes;

// The check's failure: the detail goes to the report, the code is raised.
bool fail(RunState& state, std::string_view detail, uint8_t code) {
    // Returns true so that check_run_state can pass the result straight on as its own.
    state.error_detail = detail;
    state.raise(code);
    return true;
}

// Drawing-setting failures also stop a run that does not poll the keyboard.
bool fail_setting(ExecContext& context, RunState& state, const char* detail) {
    ++context.error_count;
    return fail(state, detail, platform::SignalStatement);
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

// The caller must supply all 1712 bytes, as no length is passed or tested.
void set_global_table_bytes(GlobalVariableTable& table, const uint8_t* bytes) {
    table.current_time = get_float(bytes);
    table.time_step = get_float(bytes + 4);
    table.frame_number = get_i16(bytes + 8);
    int16_t count = get_i16(bytes + 10);
    table.count = count < 0 ? 0 : count > GlobalCapacity ? int16_t(GlobalCapacity) : count;
    std::memcpy(table.names, bytes + NamesOffset, sizeof table.names);
    // A name filling all 13 bytes loses its last one; global_value reads an entry up to its NUL.
    for (auto& name : table.names) name[GlobalNameBytes - 1] = '\0';
    for (int i = 0; i < GlobalCapacity; ++i) table.values[i] = get_float(bytes + ValuesOffset + 4 * i);
}

// The run values are copied here, so later changes to the table's time do not reach this context,
// while names and values are looked up through the pointer. Table and state must outlive the
// context.
ExecContext::ExecContext(GlobalVariableTable* table, RunState* run_state) : globals(table), state(run_state) {
    if (run_state) random_state = &run_state->random_state;
    if (table) {
        time = table->current_time;
        time_step = table->time_step;
        frame_number = table->frame_number;
    }
}

std::unique_ptr<ExecContext> create_exec_context(GlobalVariableTable* globals, RunState& state) {
    std::unique_ptr<ExecContext> context(new (std::nothrow) ExecContext(globals, &state));
    if (!context) state.raise(platform::SignalOutOfMemoryLines);
    return context;
}

void free_exec_context(std::unique_ptr<ExecContext>& context) { context.reset(); }

void RunState::raise(uint8_t code) {
    // A flagged key leaves the code at 0, which sends take_failure to its keyboard branch.
    if (failure_ == 0 && !platform::pc().key_flagged()) failure_ = code;
}

void RunState::take_request() {
    // Reading and clearing in one step loses no code stored in between. The acquire pairs with the
    // release in raise_from_thread, making visible what that thread wrote before it.
    const uint8_t code = requested_.exchange(0, std::memory_order_acquire);
    if (code != 0) raise(code);
}

bool RunState::failed() {
    if (requested_.load(std::memory_order_relaxed) != 0) take_request();
    return failure_ != 0;
}

void RunState::take_over(RunState& frame) {
    frame.take_request();
    // Assigned directly, since raise would drop the frame's code while a key is flagged.
    if (failure_ == 0) failure_ = frame.failure_;
    error_message = frame.error_message;
    error_detail = frame.error_detail;
    error_line = frame.error_line;
    error_part = frame.error_part;
}

RunFailure take_failure(RunState& state) {
    RunFailure failure;
    // A request that no poll has picked up yet still counts as the run's end.
    state.take_request();
    if (state.failure_ != 0) {
        failure.code = state.failure_;
        state.failure_ = 0;
    } else if (platform::pc().key_waiting()) {
        platform::Pc& pc = platform::pc();
        // A first byte of 0 announces an extended key, whose second byte would otherwise stay
        // behind as another key.
        if (pc.read_raw_key() == 0) pc.read_raw_key();
        failure.code = platform::SignalUserInterrupt;
    }
    failure.message = state.error_message;
    failure.detail = state.error_detail;
    failure.line = state.error_line;
    failure.part = state.error_part;
    return failure;
}

bool check_run_state(int for_depth, int while_depth, int call_depth, int transform_count, ExecContext& context,
                     RunState& state) {
    if (context.error_count != 0) return fail(state, context.message, platform::SignalEvaluation);
    if (context.string_error != 0) return fail(state, context.message, platform::SignalString);
    if (for_depth >= NestingLimit) return fail(state, "Too many nested for loops", platform::SignalStatement);
    if (while_depth >= NestingLimit) return fail(state, "Too many nested while loops", platform::SignalStatement);
    if (call_depth >= NestingLimit) return fail(state, "Too many nested calls", platform::SignalStatement);
    if (transform_count >= TransformListLimit) return fail(state, "Position list overflow", platform::SignalStatement);
    if (state.current_draw_mode < 1 || state.current_draw_mode > 99)
        return fail_setting(context, state, "Drawing mode 1 to 99");
    // Written as a negated range so that NaN, which fails every comparison, is refused too; 9.99
    // passes and 10 does not.
    if (!(state.current_quality >= 0 && state.current_quality < 10))
        return fail_setting(context, state, "Quality 0 to 10");
    if (state.current_color < 0 || state.current_color > 255) return fail_setting(context, state, "Color 0 to 255");
    if (state.current_luster < 0 || state.current_luster > 2) return fail_setting(context, state, "Luster 0 to 2");
    return false;
}

}  // namespace language

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "language/exec_context.h"
#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "platform/signals.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace language;

class exec_context : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ensure_headless_pc();
        state.current_draw_mode = 10;
        state.current_quality = 5;
        state.current_color = 100;
        state.current_luster = 1;
    }
    int signal() { return take_failure(state).code; }

    RunState state;
    ExecContext context{nullptr, &state};
};

TEST_F(exec_context, created_with_the_run_values_of_its_table) {
    GlobalVariableTable table;
    table.current_time = 2.5f;
    table.time_step = 0.5f;
    table.frame_number = 7;
    RunState run;
    auto with = create_exec_context(&table, run);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->globals, &table);
    EXPECT_EQ(with->time, 2.5f);
    EXPECT_EQ(with->time_step, 0.5f);
    EXPECT_EQ(with->frame_number, 7);
    EXPECT_EQ(with->random_state, &run.random_state);
    EXPECT_EQ(with->state, &run);
    auto without = create_exec_context(nullptr, run);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->time, 0);
    EXPECT_EQ(without->frame_number, 0);
    EXPECT_EQ(without->error_count, 0);
    EXPECT_EQ(without->message, "");
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(without->variables[i], 0);
        EXPECT_EQ(without->arrays[i].kind, ArrayNone);
    }
    free_exec_context(without);
    EXPECT_FALSE(without);
}

TEST_F(exec_context, global_table_bytes_have_the_file_layout) {
    GlobalVariableTable table;
    table.current_time = 1.0f;   // 0x3f800000
    table.time_step = -2.0f;     // 0xc0000000
    table.frame_number = -2;
    table.count = 2;
    std::strcpy(table.names[0], "SPEED");
    std::strcpy(table.names[99], "LAST");
    table.values[0] = 0.5f;      // 0x3f000000
    table.values[99] = 3.0f;     // 0x40400000
    auto bytes = global_table_bytes(table);
    EXPECT_EQ(bytes.size(), 1712u);
    const uint8_t head[] = {0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0xfe, 0xff, 2, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(&bytes[12], "SPEED\0", 6), 0);
    EXPECT_EQ(std::memcmp(&bytes[12 + 99 * 13], "LAST\0", 5), 0);
    const uint8_t half[] = {0, 0, 0, 0x3f}, three[] = {0, 0, 0x40, 0x40};
    EXPECT_EQ(std::memcmp(&bytes[1312], half, 4), 0);
    EXPECT_EQ(std::memcmp(&bytes[1312 + 99 * 4], three, 4), 0);

    GlobalVariableTable back;
    set_global_table_bytes(back, bytes.data());
    EXPECT_EQ(global_table_bytes(back), bytes);
    EXPECT_EQ(back.frame_number, -2);
    EXPECT_STREQ(back.names[0], "SPEED");

    // A damaged block cannot make lookups run past the table or a name.
    std::array<uint8_t, GlobalTableBytes> damaged;
    damaged.fill('A');
    set_global_table_bytes(back, damaged.data());
    EXPECT_EQ(back.count, 100);
    EXPECT_EQ(std::strlen(back.names[0]), 12u);
}

TEST_F(exec_context, check_run_state_order_and_signals) {
    struct Case {
        const char* what;
        int for_depth, while_depth, call_depth, transforms;
        int errors, string_errors;
        int16_t draw_mode, color, luster;
        float quality;
        const char* detail;  // null: passes
        int code;
        bool raises_errors;
    } cases[] = {
        {"all good", 9, 9, 9, 29, 0, 0, 10, 100, 1, 5, nullptr, 0, false},
        {"evaluation error first", 10, 10, 10, 30, 1, 1, 0, -1, 3, 10, "evaluator message", 23, false},
        {"string error", 10, 0, 0, 0, 0, 1, 10, 100, 1, 5, "evaluator message", 28, false},
        {"for", 10, 10, 0, 0, 0, 0, 10, 100, 1, 5, "Too many nested for loops", 24, false},
        {"while", 0, 10, 10, 0, 0, 0, 10, 100, 1, 5, "Too many nested while loops", 24, false},
        {"call", 0, 0, 10, 30, 0, 0, 10, 100, 1, 5, "Too many nested calls", 24, false},
        {"transforms", 0, 0, 0, 30, 0, 0, 0, 100, 1, 5, "Position list overflow", 24, false},
        {"draw mode 0", 0, 0, 0, 0, 0, 0, 0, 100, 1, 5, "Drawing mode 1 to 99", 24, true},
        {"draw mode 100", 0, 0, 0, 0, 0, 0, 100, 100, 1, 5, "Drawing mode 1 to 99", 24, true},
        {"quality 10", 0, 0, 0, 0, 0, 0, 99, 100, 1, 10, "Quality 0 to 10", 24, true},
        {"quality 9.99", 0, 0, 0, 0, 0, 0, 1, 255, 2, 9.99f, nullptr, 0, false},
        {"quality -0.01", 0, 0, 0, 0, 0, 0, 1, 100, 1, -0.01f, "Quality 0 to 10", 24, true},
        {"colour before luster", 0, 0, 0, 0, 0, 0, 1, 256, 3, 0, "Color 0 to 255", 24, true},
        {"colour -1", 0, 0, 0, 0, 0, 0, 1, -1, 0, 0, "Color 0 to 255", 24, true},
        {"luster", 0, 0, 0, 0, 0, 0, 1, 0, 3, 0, "Luster 0 to 2", 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context.error_count = int16_t(c.errors);
        context.string_error = int16_t(c.string_errors);
        context.message = "evaluator message";
        state.current_draw_mode = c.draw_mode;
        state.current_color = c.color;
        state.current_luster = c.luster;
        state.current_quality = c.quality;
        state.error_detail = "";
        bool failed = check_run_state(c.for_depth, c.while_depth, c.call_depth, c.transforms, context, state);
        EXPECT_EQ(failed, c.detail != nullptr);
        EXPECT_EQ(state.error_detail, c.detail ? c.detail : "");
        EXPECT_EQ(signal(), c.code);
        EXPECT_EQ(context.error_count, c.errors + (c.raises_errors ? 1 : 0));
    }
}

TEST_F(exec_context, first_signal_of_a_run_wins) {
    state.current_color = 300;
    check_run_state(0, 0, 0, 0, context, state);
    context.error_count = 1;
    context.message = "later";
    check_run_state(0, 0, 0, 0, context, state);
    EXPECT_EQ(state.error_detail, "later");  // the texts are the last ones written
    EXPECT_EQ(signal(), platform::SignalStatement);
    EXPECT_EQ(signal(), 0);
}

// A key and a failure are told apart whatever the key's code: the first of
// the two is what the run reports. A key read as the report keeps no code.
TEST_F(exec_context, a_key_is_a_user_interrupt_and_the_first_of_key_and_failure_is_reported) {
    platform::Pc& pc = platform::pc();
    for (const uint8_t code : {uint8_t(platform::SignalFileNotFound), uint8_t(platform::SignalStatement), uint8_t(3)}) {
        SCOPED_TRACE(int(code));
        pc.queue_key(code);
        EXPECT_TRUE(state.stop_pending());
        EXPECT_FALSE(state.failed()) << "a key is no failure";
        state.raise(platform::SignalEvaluation);  // after the key: the key stopped the run
        EXPECT_EQ(signal(), platform::SignalUserInterrupt);
        EXPECT_FALSE(pc.key_waiting()) << "the report took the key";
    }
    pc.queue_extended_key(20);  // Alt-T: scan code 20
    EXPECT_EQ(signal(), platform::SignalUserInterrupt);
    EXPECT_FALSE(pc.key_waiting()) << "both bytes of the extended key";

    state.raise(platform::SignalVideoFrame);
    pc.queue_key('q');
    EXPECT_EQ(signal(), platform::SignalVideoFrame);
    EXPECT_TRUE(pc.key_waiting()) << "the key stays for the report's box";
    EXPECT_EQ(signal(), platform::SignalUserInterrupt);

    // A failure from another thread comes at the next poll; one cancelled
    // before it never does.
    state.raise_from_thread(platform::SignalVideoFrame);
    EXPECT_TRUE(state.failed());
    EXPECT_EQ(signal(), platform::SignalVideoFrame);
    state.raise_from_thread(platform::SignalVideoFrame);
    state.cancel_from_thread();
    EXPECT_FALSE(state.stop_pending());
    EXPECT_EQ(signal(), 0);
}

// Only the run that polls, and only when the poll is due, gives the backend
// its turn; every test of whether to stop sees a key the moment it is
// queued, pushed back or requested by a thread, and no longer once read.
TEST_F(exec_context, the_backend_is_polled_when_due_and_a_key_is_seen_without_a_poll) {
    class CountingPc : public platform::HeadlessPc {
    public:
        CountingPc() : HeadlessPc({}) { on_script_end = [] {}; }
        int polls = 0;

    protected:
        void poll() override { ++polls; }
    };
    auto owned = std::make_unique<CountingPc>();
    CountingPc& pc = *owned;
    platform::install_pc(std::move(owned));

    RunState beside;
    beside.poll_keyboard(KeyboardPoll::Never);
    EXPECT_FALSE(state.stop_pending());
    EXPECT_FALSE(beside.stop_pending());
    EXPECT_EQ(pc.polls, 1) << "the headless poll is due at every poll of the run that polls";
    state.raise(platform::SignalStatement);
    EXPECT_TRUE(state.stop_flagged());
    EXPECT_EQ(pc.polls, 1) << "raise and the flag test do not poll";
    EXPECT_EQ(signal(), platform::SignalStatement);

    struct Step {
        const char* name;
        std::function<void()> act;
        bool flagged;
    };
    const Step steps[] = {
        {"a key queued", [&] { pc.queue_key('a'); }, true},
        {"the key read", [&] { pc.read_raw_key(); }, false},
        {"a key pushed back", [&] { pc.push_back('b'); }, true},
        {"the pushed key read", [&] { pc.read_raw_key(); }, false},
        {"a key requested by a thread", [&] { test_support::KeyFromThread key(std::chrono::microseconds(0), 'c'); },
         true},
        {"the requested key read", [&] { pc.read_raw_key(); }, false},
        {"keys discarded", [&] {
             pc.queue_key('d');
             pc.discard_keys();
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int polls = pc.polls;
        step.act();
        EXPECT_EQ(pc.key_flagged(), step.flagged);
        EXPECT_EQ(beside.stop_flagged(), step.flagged);
        EXPECT_EQ(beside.stop_pending(), step.flagged);
        EXPECT_LE(pc.polls - polls, 1) << "only a key read polls";
    }
    EXPECT_TRUE(pc.poll_due());
    test_support::install_headless_pc();
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>

#include "platform/backends/headless.h"
#include "platform/backends/key_script.h"
#include "platform/keys.h"

namespace {

TEST(key_script, parses_every_token_kind) {
    auto s = platform::parse_key_script("\"aé\" <Enter> <F10> <Ctrl-A> <Alt-X> <Code 200> <Ctrl> </Ctrl> "
                                        "<Mouse 3 -20> <Click R> <Wait 1500> <Dump out.txt> # comment\n"
                                        "<Del> <Sleep 20> <Polls 40>");
    ASSERT_EQ(s.error, "");
    using K = platform::KeyStep::Kind;
    std::vector<std::pair<K, int>> expected = {
        {K::Key, 'a'}, {K::Key, 130}, {K::Key, 13}, {K::ExtendedKey, 68}, {K::Key, 1}, {K::ExtendedKey, 45},
        {K::Key, 200}, {K::CtrlDown, 0}, {K::CtrlUp, 0}, {K::Mouse, 3}, {K::Click, 1}, {K::Wait, 1500},
        {K::Dump, 0}, {K::ExtendedKey, 83}, {K::Sleep, 20}, {K::Polls, 40}};
    ASSERT_EQ(s.steps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.steps[i].kind, expected[i].first);
        EXPECT_EQ(s.steps[i].a, expected[i].second);
    }
    EXPECT_EQ(s.steps[9].b, -20);
    EXPECT_EQ(s.steps[12].file, "out.txt");
}

TEST(key_script, reports_bad_tokens) {
    for (const char* bad :
         {"<Nope>", "\"open", "plain", "<Code 300>", "<Click M>", "<Sleep -1>", "<Sleep>", "<Polls 0>"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(platform::parse_key_script(bad).error, "");
    }
}

// A sleep lets real time pass while the program goes on: idle() comes back
// at once, keyless, until the time is up, and the virtual clock stands.
TEST(key_script, a_sleep_passes_real_time_between_the_program_looks) {
    platform::HeadlessOptions options;
    options.script = platform::parse_key_script("<Sleep 40> \"a\"");
    platform::HeadlessPc machine(std::move(options));
    machine.on_script_end = [] {};
    const auto start = std::chrono::steady_clock::now();
    int looks = 0;
    while (!machine.key_waiting()) {
        machine.idle();
        ++looks;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_GT(looks, 2);
    EXPECT_EQ(machine.read_raw_key(), 'a');
    EXPECT_EQ(machine.clock_ms(), 0u);
}

TEST(keys, named_keys_match_the_key_table) {
    struct Case {
        const char* name;
        uint8_t code;
        bool extended;
    } cases[] = {{"F1", 59, true},         {"F10", 68, true},       {"F11", 133, true},      {"F12", 134, true},
                 {"Home", 71, true},       {"Up", 72, true},        {"PgUp", 73, true},      {"Left", 75, true},
                 {"Right", 77, true},      {"End", 79, true},       {"Down", 80, true},      {"PgDn", 81, true},
                 {"Ins", 82, true},        {"Del", 83, true},       {"Ctrl-Left", 115, true}, {"Ctrl-Right", 116, true},
                 {"Ctrl-End", 117, true},  {"Ctrl-PgDn", 118, true}, {"Ctrl-Home", 119, true}, {"Ctrl-PgUp", 132, true},
                 {"Ctrl-Up", 141, true},   {"Ctrl-Down", 145, true}, {"Ctrl-Ins", 146, true}, {"Ctrl-Del", 147, true},
                 {"Alt-PgUp", 153, true},  {"Alt-PgDn", 161, true}, {"Ctrl-Enter", 10, false}, {"Ctrl-A", 1, false},
                 {"Ctrl-Z", 26, false},    {"Enter", 13, false},    {"Esc", 27, false},      {"Tab", 9, false},
                 {"Backspace", 8, false},  {"Alt-Q", 16, true},     {"Alt-M", 50, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto k = platform::key::key_by_name(c.name);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->code, c.code);
        EXPECT_EQ(k->extended, c.extended);
    }
}

}  // namespace

#pragma once
// An installed headless PC for the screen tests: a key script, and a hook
// for the moment the script has run out (the screen is then as the user
// would see it while the program waits), after which Esc is typed so that
// no waiting loop can hang a test.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "platform/backends/headless.h"
#include "platform/pc.h"
#include "tests/support/headless_fixture.h"

namespace textui_test {

inline platform::HeadlessPc& install(const std::string& script, std::function<void()> at_end = {}) {
    platform::HeadlessOptions options;
    options.script = platform::parse_key_script(script);
    EXPECT_EQ(options.script.error, "") << script;
    platform::HeadlessPc* pc = &test_support::install_headless_pc(std::move(options));
    pc->on_script_end = [pc, at_end] {
        if (at_end) at_end();
        if (!pc->key_waiting()) pc->queue_key(27);
    };
    pc->set_mode(platform::VideoMode::Text50);
    return *pc;
}

// A new key script for the same session: a fresh PC that keeps what the
// screens left in the environment of the one before (cursor positions, the
// legend's selection), as the next call in a running program would find it.
inline platform::HeadlessPc& continue_with(const std::string& script, std::function<void()> at_end = {}) {
    std::any environment = std::move(platform::pc().environment);
    platform::HeadlessPc& pc = install(script, std::move(at_end));
    pc.environment = std::move(environment);
    return pc;
}

// The characters of row (1-based) from column, count cells, as raw code
// page 437 bytes.
inline std::string screen_text(int column, int row, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += char(platform::pc().text[((row - 1) * 80 + column - 1 + i) * 2]);
    return s;
}

inline uint8_t screen_attribute(int column, int row) {
    return platform::pc().text[((row - 1) * 80 + column - 1) * 2 + 1];
}

// A whole row without the blanks around it.
inline std::string trimmed_row(int row) {
    std::string s = screen_text(1, row, 80);
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace textui_test

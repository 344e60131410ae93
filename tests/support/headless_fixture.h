#pragma once
// The headless PC as the tests, benchmarks and fuzz targets set it up.
// Header-only and free of the test
// framework: the benchmarks and fuzz targets, which do not link the test
// sources, use it too.
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/backends/headless.h"
#include "platform/pc.h"

namespace test_support {

// Installs a fresh headless PC whose keyboard plays options.script. When the
// script has run out the PC only idles instead of ending the process, so
// that a test can look at what the run left.
inline platform::HeadlessPc& install_headless_pc(platform::HeadlessOptions options = {}) {
    auto machine = std::make_unique<platform::HeadlessPc>(std::move(options));
    machine->on_script_end = [] {};
    platform::HeadlessPc& pc = *machine;
    platform::install_pc(std::move(machine));
    return pc;
}

// The same in graphics mode, where the renderer draws.
inline platform::HeadlessPc& install_graphics_pc(platform::HeadlessOptions options = {}) {
    platform::HeadlessPc& pc = install_headless_pc(std::move(options));
    pc.set_mode(platform::VideoMode::Graphics);
    return pc;
}

// A headless PC in graphics mode on which the user presses `key` while a
// run is busy: at the keyboard poll number `polls`, as the run polls
// between its statements.
inline void install_key_after_polls(int polls, uint8_t key) {
    class KeyAfterPolls : public platform::HeadlessPc {
    public:
        KeyAfterPolls(int polls, uint8_t key) : HeadlessPc({}), polls_left_(polls), key_(key) {}

    protected:
        void poll() override {
            if (polls_left_ > 0 && --polls_left_ == 0) queue_key(key_);
        }

    private:
        int polls_left_;
        uint8_t key_;
    };
    auto machine = std::make_unique<KeyAfterPolls>(polls, key);
    machine->on_script_end = [] {};
    machine->set_mode(platform::VideoMode::Graphics);
    platform::install_pc(std::move(machine));
}

// A key pressed on the installed PC from a thread beside the run after
// `delay`, as a keyboard thread presses it: the run sees it flagged at its
// next test (a lit pixel, a statement) and the main flow's next poll pushes
// it back. The thread is joined when this goes.
class KeyFromThread {
public:
    KeyFromThread(std::chrono::microseconds delay, uint8_t key)
        : thread_([&machine = platform::pc(), delay, key] {
              std::this_thread::sleep_for(delay);
              machine.request_push_back(key);
          }) {}
    ~KeyFromThread() { thread_.join(); }
    KeyFromThread(const KeyFromThread&) = delete;
    KeyFromThread& operator=(const KeyFromThread&) = delete;

private:
    std::thread thread_;
};

// A plain headless PC, unless one is installed already: for code that only
// polls the keyboard or writes the screens and never waits for a key.
inline void ensure_headless_pc() {
    if (!platform::pc_installed()) platform::install_pc(std::make_unique<platform::HeadlessPc>(platform::HeadlessOptions{}));
}

// Reads every key that waits (the push-back too), so that none is left for
// what runs next.
inline void discard_waiting_keys() {
    while (platform::pc().key_waiting()) platform::pc().read_raw_key();
}

// Loads the colour chart the build ships (VOLIBEX.RGB of the generated
// share directory) into the palette; false when it cannot be read.
inline bool load_shipped_palette() {
    std::ifstream chart(std::string(VOLIBEX_SHARE_DIR) + "/VOLIBEX.RGB", std::ios::binary);
    std::vector<uint8_t> rgb(768);
    chart.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!chart) return false;
    platform::pc().load_palette(rgb.data(), 0, 256);
    return true;
}

}  // namespace test_support

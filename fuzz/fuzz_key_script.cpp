// Key scripts on arbitrary text: a script that parses is played into a
// headless PC, every step of it, without a crash or a read past its end.
#include <cstdint>
#include <string>

#include "platform/backends/key_script.h"
#include "tests/support/headless_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::HeadlessOptions options;
    options.script = platform::parse_key_script(std::string(reinterpret_cast<const char*>(data), size));
    if (!options.script.error.empty()) return 0;
    // Dumps would write files wherever the input says.
    for (platform::KeyStep& step : options.script.steps)
        if (step.kind == platform::KeyStep::Kind::Dump) step.kind = platform::KeyStep::Kind::Wait;
    platform::HeadlessPc& pc = test_support::install_headless_pc(std::move(options));
    while (!pc.script_finished()) {
        pc.idle();
        pc.discard_keys();
    }
    return 0;
}

// The continuation file on arbitrary bytes: what load_globals takes must be
// a table the run can use, and saving it again gives a file that loads to
// the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/configuration.h"
#include "jobs/compiler.h"
#include "language/variables.h"
#include "tests/support/headless_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!platform::pc_installed()) test_support::install_headless_pc();
    namespace fs = std::filesystem;
    static const fs::path directory = [] {
        fs::path d = fs::temp_directory_path() / ("fuzz_var_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    config::Configuration config;
    config.start_directory = directory.string();
    {
        std::FILE* f = std::fopen((directory / jobs::ContinuationFileName).c_str(), "wb");
        if (!f) return 0;
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // The key is the input's own first bytes, so that the fuzzer gets past it.
    char key[jobs::ContinuationKeyBytes] = {};
    for (size_t i = 0; i < sizeof key - 1 && i < size && data[i] != 0; ++i) key[i] = char(data[i]);
    language::GlobalVariableTable table;
    if (!jobs::load_globals(config, table, key)) return 0;
    if (table.count < 0 || table.count > language::GlobalCapacity) std::abort();
    const auto once = language::global_table_bytes(table);
    if (!jobs::save_globals(config, table, key)) return 0;
    language::GlobalVariableTable again;
    if (!jobs::load_globals(config, again, key) || language::global_table_bytes(again) != once) std::abort();
    return 0;
}

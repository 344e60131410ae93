// Data files of READ on arbitrary bytes, read into FLOAT and CHAR arrays of
// several sizes; what READ takes WRITE must write again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/configuration.h"
#include "language/exec_context.h"
#include "language/lexer.h"
#include "language/variables.h"
#include "tests/support/headless_fixture.h"

namespace {

// Runs one READ or WRITE line in the context, as the interpreters do.
void run_line(const char* text, language::ExecContext& context, config::Configuration& config,
              language::RunState& state) {
    std::string line = text;
    language::TokenLine tokens = language::tokenize_line(line.data());
    if (!tokens) return;
    if (std::strncmp(text, "READ", 4) == 0)
        language::read_data_file(tokens, context, config, state);
    else
        language::write_data_file(tokens, context, config, state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_support::ensure_headless_pc();
    namespace fs = std::filesystem;
    static const fs::path directory = [] {
        fs::path d = fs::temp_directory_path() / ("fuzz_dat_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    config::Configuration config;
    config.start_directory = directory.string();
    {
        std::FILE* f = std::fopen((directory / "IN.DAT").c_str(), "wb");
        if (!f) return 0;
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    language::GlobalVariableTable globals;
    language::RunState state;
    language::ExecContext context{&globals, &state};
    for (const char* line : {"READ \"IN\" FLOAT A[1]", "READ \"IN\" FLOAT B[300]", "READ \"IN\" CHAR C[1]",
                             "READ \"IN\" CHAR D[5000]", "WRITE \"OUT\" FLOAT B", "WRITE \"OUT\" CHAR D",
                             "READ \"OUT\" CHAR E[5000]"})
        run_line(line, context, config, state);
    return 0;
}

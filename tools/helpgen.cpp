// Build-time help compiler: reads the readable help sources (data/help/,
// described in data/help/README.md) and writes "volibex.lex" and
// "volibex.hlp", which `volibex init` installs. A source that breaks a limit
// of the help format fails the build with the place and the limit.
//   helpgen SOURCE_DIR OUT_DIR
#include <filesystem>
#include <iostream>

#include "platform/host_files.h"
#include "textui/help_compiler.h"

namespace {

namespace fs = std::filesystem;
namespace help = textui::help;

// Through the program's own writer: a build killed halfway leaves the old
// file or the new, never half of one that a later build takes as done.
bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    return platform::write_file_atomically(path.string(), bytes, platform::Durability::System);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: helpgen SOURCE_DIR OUT_DIR\n";
        return 2;
    }
    std::vector<help::HelpSource> sources;
    std::string error = help::read_help_sources(argv[1], sources);
    help::CompiledHelp compiled;
    if (error.empty()) {
        compiled = help::compile_help(sources);
        error = compiled.error;
    }
    if (!error.empty()) {
        std::cerr << "help compiler: " << error << "\n";
        return 1;
    }
    const fs::path out = argv[2];
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!write_bytes(out / "volibex.lex", help::lexicon_bytes(compiled.files.lexicon)) ||
        !write_bytes(out / "volibex.hlp", compiled.files.text)) {
        std::cerr << "help compiler: cannot write the help files in " << out.string() << "\n";
        return 1;
    }
    std::cout << "Help: " << compiled.files.text.size() << " of " << help::TextBytes << " bytes, "
              << compiled.files.lexicon.size() << " of " << help::LexiconWords << " words\n";
    return 0;
}

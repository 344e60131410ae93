#pragma once
// The help compiler: turns the readable help sources into the lexicon and
// the coded help text of help_format.h, or says which limit of the format a
// source breaks. The build runs it (tools/helpgen.cpp), so a guide that does
// not fit never ships.
#include <string>
#include <string_view>
#include <vector>

#include "textui/help_format.h"

namespace textui::help {

// One source file: the text's first file is the index (letter 0, holding
// the index mark); every other file is the section of its letter, holding
// that section's mark once and the marks of its subsections. Lines are code
// page 437 and hold no line ends.
struct HelpSource {
    std::string path;  // for the messages
    char letter = 0;
    std::vector<std::string> lines;
};

struct CompiledHelp {
    HelpFiles files;
    std::string error;  // "PATH:LINE: what is wrong", or "" when files holds the result
};

// Trailing blanks of a line are dropped (the viewer shows the rest of a line
// blank anyway); everything else decodes back exactly. The lexicon takes
// the words that save the most bytes, at most 3500.
CompiledHelp compile_help(const std::vector<HelpSource>& sources);

// One source file's bytes as its lines: UTF-8 (a byte order mark before it
// is passed over), lines ended by LF or CR LF, the last maybe by nothing
// or a CR. Needs source.path for the messages; returns "" or what is wrong
// ("PATH:LINE:COLUMN: ...": a text that is not UTF-8, a character code
// page 437 lacks).
std::string decode_help_source(std::string_view bytes, HelpSource& source);

// The readable sources of a directory, UTF-8: "index.txt" first, then one
// file per section named by its letter ("a_start.txt" is section A), in
// letter order. Returns "" or what is wrong (a file that cannot be read, a
// name without a letter, a character code page 437 lacks).
std::string read_help_sources(const std::string& directory, std::vector<HelpSource>& sources);

}  // namespace textui::help

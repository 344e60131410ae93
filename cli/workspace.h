#pragma once
// What every command-line tool does first, as the program itself does at
// start-up: the process's current directory is the start directory, and the
// configuration, the colour chart and the glyph file are read from it.
#include <memory>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "documents/document.h"
#include "language/glyph_file.h"

namespace cli {

// What a command works with: the Configuration and the glyph scripts of
// TEXT, which the command owns for its whole run.
struct Workspace {
    std::unique_ptr<config::Configuration> config;
    language::GlyphTable glyphs;
};

// Installs a headless PC (no key script) when none is installed, then loads
// the start-up files from start_directory. On failure prints the start-up
// message to standard error and returns null, with the environment's exit
// code for the missing file in failure_code: 2, 3 or 4 for VOLIBEX.CFG,
// VOLIBEX.RGB or VOLIBEX.FNF. A configured work or video directory that
// does not exist is said once on standard error: the files go to the start
// directory then, which the user should not find out later.
std::unique_ptr<Workspace> open_workspace(const std::string& start_directory, int* failure_code = nullptr);
// The same from the process's current directory, which is read here once.
std::unique_ptr<Workspace> open_workspace(int& failure_code);

// What follows the start-up message of a missing file (code 2, 3 or 4 for
// VOLIBEX.CFG, VOLIBEX.RGB or VOLIBEX.FNF), on standard error: where it was
// looked for and, for VOLIBEX.CFG, since the usual cause is a directory
// that is no workspace, that `volibex init DIR` makes one. `who` is what
// runs there: "the commands run", "the environment runs".
void say_where_start_files_were_sought(const std::string& start_directory, int code, const char* who);

// What the commands on one document do before their work: the name the user
// typed, NAME or NAME.EXT (the extension in any case), as the bare document
// name; empty, having said so on standard error for `command` ("compile"),
// when it is not 1 to 8 letters and digits.
std::string document_name(std::string_view command, const std::string& typed, const char* extension);
// The document NAME of the work directory; false, having said why on
// standard error for `command`, when its file is not there or is refused.
bool load_work_document(std::string_view command, const config::Configuration& config, const std::string& name,
                        documents::ObjectDocument& document);
bool load_work_document(std::string_view command, const config::Configuration& config, const std::string& name,
                        documents::AnimationDocument& document);
bool load_work_document(std::string_view command, const config::Configuration& config, const std::string& name,
                        documents::FrameDocument& document);
// A document named on the command line: a name with a slash is a path from
// the start directory, a bare name a file of the work directory.
std::string resolve_document(const config::Configuration& config, const std::string& name);
// A video file named on the command line: a name with a slash is a path
// from the start directory; a bare name is a video of the video directory,
// with or without its ".VDO".
std::string resolve_video(const config::Configuration& config, const std::string& name);
// The document's own name: the file name without directories and extension.
std::string stem_of(const std::string& name);

// The directories the shipped start-up files, glyph file and help files,
// and the example documents, come from: those installed with the program
// (VOLIBEX_INSTALLED_DATA from the program's directory) when they are
// there, else the build tree's.
std::string share_directory();
std::string examples_directory();
// The files of `export --web`'s page (player.html, volibex_player.js and
// volibex_player.wasm): installed in web/ beside the data when the web
// build was there to install them, else those scripts/web left in the
// source tree's build-web/. They may be missing: a build without
// emscripten has none.
std::string web_player_directory();

}  // namespace cli

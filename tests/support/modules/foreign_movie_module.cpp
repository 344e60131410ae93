// A movie module of another version than the program's, as an older or a
// newer build may leave one: the program must refuse it before it calls
// any of its entries, which are all missing here.
#include "video/movie_module_entries.h"

namespace {

VolibexMovieModule foreign_entries() {
    VolibexMovieModule entries{};
    entries.version = video::MovieModuleVersion + 1;
    entries.size_bytes = sizeof entries;
    return entries;
}

const VolibexMovieModule Entries = foreign_entries();

}  // namespace

extern "C" __attribute__((visibility("default"))) const VolibexMovieModule* volibex_movie_module() { return &Entries; }

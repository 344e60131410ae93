#pragma once
// The one Configuration record the whole program shares: the user's settings
// (kept as text, as typed, and converted once into the values the program
// uses), the environment colours and the system colour chart. What a run
// changes as it goes is the run's own (language::RunState); the glyph
// scripts of TEXT are the language's (language/glyph_file.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace config {

// The system chart and every document's chart are the PC's palette records.
using ColorChart = platform::ColorChart;

inline constexpr int ConfigurationFileBytes = 192;
inline constexpr int ColorChartBytes = 768;

// The ten short settings, in file order.
enum class Setting : uint8_t {
    ObjectColor, ObjectLuster, ObjectQuality, DrawMode, WireMode,
    FastMode, PlaybackSpeed, PromptOnSave, PromptOnExit, MouseDriver,
};
inline constexpr int SettingCount = 10;
inline constexpr int SettingBytes = 8;

// The short settings as the program uses them, converted from their text
// whenever the text is loaded or set, so that no user parses it again. The
// defaults are what the empty text converts to.
struct SettingValues {
    // Decimal integers as atoi reads them (0 without digits); the ranges are
    // checked where the values are used.
    int object_color = 0;
    int object_luster = 0;
    int draw_mode = 0;
    float object_quality = 0;  // a decimal number as strtof reads it
    bool wire = false;         // the text begins with "Y"
    bool fast = false;         // the text begins with "Y"
    // Frames a second as a decimal integer; empty, not a number or not above
    // 0 give 0 (as fast as possible).
    int playback_speed = 0;
    bool prompt_on_save = false;  // the text is exactly "Y"
    bool prompt_on_exit = true;   // the text is anything but exactly "N"
    bool mouse = false;           // the text begins with "Y"
};

// How the lighting pass finds the shades of the pixels that fixed light
// steps light (render/interval_shading.h): Interval settles most of them
// from a cheap estimate with a bound on its error and runs the exact
// arithmetic for the rest; Exact runs it for every pixel; Check runs both
// for every pixel, gives the pixel the exact shade and counts every pixel
// where the estimate claimed what the exact arithmetic does not give.
enum class ShadingMode : uint8_t { Interval, Exact, Check };

// What the lighting passes of a run found about the estimate.
struct ShadingTally {
    uint64_t lit_pixels = 0;  // pixels lit by fixed light steps
    uint64_t settled = 0;     // of them, shaded from the estimate alone
    uint64_t failures = 0;    // Check: pixels where the estimate was wrong
    // Check: the largest distance of an exact sum from its interval's middle,
    // as a share of the half-width (how much of the bound the errors used).
    double largest_share = 0.0;
    std::string first_failure;  // the first of them: the pixel and the numbers
};

// Documents that take the place of the work directory's files of their
// names for one command (a document given as NAME.txt): path_in names
// directory/FILE for a file of the work directory whose name is one of
// files (matched without case), and the work directory's own file for any
// other name, so that what a run writes besides them (data files) goes to
// the work directory as it would for the same run of the document there.
struct TextDocuments {
    std::string directory;           // empty: none
    std::vector<std::string> files;  // NAME.EXT each
};

struct Configuration {
    // Settings, in file order; each NUL-terminated inside its slot. The short
    // ones are written only through set_setting or set_configuration_bytes,
    // which keep `values` in step with them.
    char object_color[8]{};
    char object_luster[8]{};
    char object_quality[8]{};
    char draw_mode[8]{};
    char wire_mode[8]{};
    char fast_mode[8]{};
    char playback_speed[8]{};
    char prompt_on_save[8]{};
    char prompt_on_exit[8]{};
    char mouse_driver[8]{};
    char work_directory[32]{};
    char video_directory[32]{};
    SettingValues values;
    // The host directory that was current when the record was last loaded,
    // kept whole however long; screens show its last 31 characters.
    std::string start_directory;
    // Documents a command was given in their text form, written for that
    // command alone into a directory of their own: see TextDocuments.
    TextDocuments text_documents;
    std::array<std::array<uint8_t, 3>, 16> environment_colors{};
    std::unique_ptr<ColorChart> color_chart;

    // Chosen by the command line for its compile or preview (the environment
    // keeps the default); read by the lighting passes, never changed by them.
    ShadingMode shading_mode = ShadingMode::Interval;
};

// The attribute colour index each environment colour is loaded into.
inline constexpr std::array<uint8_t, 16> EnvironmentColorIndex = {7, 8, 10, 15, 11, 13, 9, 5,
                                                                  14, 1, 4, 6, 3, 12, 2, 0};

// Loads "VOLIBEX.CFG" from start_directory into record (creating the record
// and its chart on the first call), which becomes the record's start
// directory. Returns false, leaving the record untouched, when the file does
// not exist or is shorter than 192 bytes.
bool load_configuration(std::unique_ptr<Configuration>& record, const std::string& start_directory);
// Reads "VOLIBEX.CFG" of the record's start directory into the record again,
// so that every holder of it sees the new values; false, leaving the record
// untouched, when the file does not exist or is shorter than 192 bytes.
bool reload_configuration(Configuration& config);
// Reads "VOLIBEX.RGB" from the start directory; false when it cannot be read.
bool load_color_chart(Configuration& config);
// The 192 bytes of the file as the record holds them.
std::array<uint8_t, ConfigurationFileBytes> configuration_bytes(const Configuration& config);
void set_configuration_bytes(Configuration& config, const uint8_t* bytes);
// Stores the text of a short setting as typed (cut to 7 characters) and its
// converted value; the text may be the setting's own slot, after an editor
// changed it in place.
void set_setting(Configuration& config, Setting which, std::string_view text);
// Writes the configuration or the chart in the start directory without a
// question; false when the file cannot be written.
bool write_configuration_file(const Configuration& config);
bool write_color_chart_file(const Configuration& config);

// The three directories of a run. Every file the program opens is named by
// one of them and a file name; nothing depends on the process's current
// directory.
enum class Directory { Start, Work, Video };
// The host path of the directory: a setting is resolved against the start
// directory, each component matched without case; a setting that names a
// directory which does not exist (or another drive, or nothing) gives the
// start directory, as a change of directory that fails leaves it current.
std::string directory_path(const Configuration& config, Directory which);
// The host path of a file of that directory; an absolute name is kept. A
// file of the work directory that is one of the text documents is theirs.
std::string path_in(const Configuration& config, Directory which, std::string_view name);
// False when the setting names a directory that does not exist (the run then
// falls back to the start directory, and the command line warns).
bool directory_exists(const Configuration& config, Directory which);


}  // namespace config

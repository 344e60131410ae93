#include "config/configuration.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/host_files.h"

namespace config {

namespace {

constexpr const char* ConfigurationFile = "VOLIBEX.CFG";
constexpr const char* ColorChartFile = "VOLIBEX.RGB";

// Walks a relative or absolute path from base, matching each component
// without case. The walk is all or nothing, as a change of directory is on
// the machine the settings were made for: when a component does not exist
// the result is base itself, so files go there and never to a directory
// part-way along the path (the root, for an absolute setting whose first
// component is missing).
bool walk_path(const std::string& base, const std::string& path, std::string& at) {
    at = path[0] == '/' ? std::string("/") : base;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        std::string found = platform::find_path(at == "/" ? "/" + part : at + "/" + part);
        if (found.empty() || !platform::is_directory(found)) {
            at = base;
            return false;
        }
        at = found;
    }
    return true;
}

// The host path of a setting: "C:\A\B" is /A/B, "C:A" and a setting without
// a drive are relative; other drives do not exist (empty result).
bool setting_path(const char* setting, std::string& path) {
    std::string s(setting);
    if (s.empty()) return false;
    if (s.size() >= 2 && s[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(s[0])) != 'C') return false;
        s = s.substr(2);
    }
    for (char& c : s)
        if (c == '\\') c = '/';
    path = s;
    return true;
}

// The text slots of the short settings in file order (const for a const record).
template <typename Record>
auto setting_fields(Record& c) -> std::array<decltype(+c.object_color), SettingCount> {
    return {c.object_color, c.object_luster, c.object_quality, c.draw_mode, c.wire_mode,
            c.fast_mode, c.playback_speed, c.prompt_on_save, c.prompt_on_exit, c.mouse_driver};
}

bool begins_with_yes(const char* text) { return text[0] == 'Y'; }

// The one place the text of a short setting is read for its meaning.
void convert_setting(Configuration& c, Setting which) {
    SettingValues& v = c.values;
    switch (which) {
    case Setting::ObjectColor: v.object_color = std::atoi(c.object_color); break;
    case Setting::ObjectLuster: v.object_luster = std::atoi(c.object_luster); break;
    case Setting::ObjectQuality: v.object_quality = std::strtof(c.object_quality, nullptr); break;
    case Setting::DrawMode: v.draw_mode = std::atoi(c.draw_mode); break;
    case Setting::WireMode: v.wire = begins_with_yes(c.wire_mode); break;
    case Setting::FastMode: v.fast = begins_with_yes(c.fast_mode); break;
    case Setting::PlaybackSpeed: {
        char* end = nullptr;
        errno = 0;
        const long speed = std::strtol(c.playback_speed, &end, 10);
        v.playback_speed = (end == c.playback_speed || errno == ERANGE || speed <= 0)
                               ? 0
                               : int(std::min<long>(speed, INT_MAX));
        break;
    }
    case Setting::PromptOnSave: v.prompt_on_save = std::strcmp(c.prompt_on_save, "Y") == 0; break;
    case Setting::PromptOnExit: v.prompt_on_exit = std::strcmp(c.prompt_on_exit, "N") != 0; break;
    case Setting::MouseDriver: v.mouse = begins_with_yes(c.mouse_driver); break;
    }
}

const char* directory_setting(const Configuration& config, Directory which) {
    switch (which) {
    case Directory::Work: return config.work_directory;
    case Directory::Video: return config.video_directory;
    case Directory::Start: break;
    }
    return "";
}

}  // namespace

std::array<uint8_t, ConfigurationFileBytes> configuration_bytes(const Configuration& c) {
    std::array<uint8_t, ConfigurationFileBytes> b{};
    const auto settings = setting_fields(c);
    for (int i = 0; i < SettingCount; ++i) std::memcpy(b.data() + i * SettingBytes, settings[size_t(i)], SettingBytes);
    std::memcpy(b.data() + 80, c.work_directory, 32);
    std::memcpy(b.data() + 112, c.video_directory, 32);
    for (int i = 0; i < 16; ++i) std::memcpy(b.data() + 144 + i * 3, c.environment_colors[i].data(), 3);
    return b;
}

void set_configuration_bytes(Configuration& c, const uint8_t* b) {
    const auto settings = setting_fields(c);
    for (int i = 0; i < SettingCount; ++i) {
        std::memcpy(settings[size_t(i)], b + i * SettingBytes, SettingBytes);
        settings[size_t(i)][SettingBytes - 1] = 0;  // a file without the NUL must not run a setting into the next
        convert_setting(c, Setting(i));
    }
    std::memcpy(c.work_directory, b + 80, 32);
    c.work_directory[31] = 0;
    std::memcpy(c.video_directory, b + 112, 32);
    c.video_directory[31] = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) c.environment_colors[i][k] = b[144 + i * 3 + k] & 63;
}

void set_setting(Configuration& config, Setting which, std::string_view text) {
    // The text may be the slot itself (an editor that typed into it), so it
    // is taken before the slot is cleared.
    char typed[SettingBytes]{};
    std::memcpy(typed, text.data(), std::min(text.size(), size_t(SettingBytes - 1)));
    std::memcpy(setting_fields(config)[size_t(which)], typed, SettingBytes);
    convert_setting(config, which);
}

namespace {

bool read_configuration_file(const std::string& start_directory, uint8_t (&bytes)[ConfigurationFileBytes]) {
    platform::File f = platform::open_for_reading(start_directory + "/" + ConfigurationFile);
    return f && std::fread(bytes, 1, sizeof bytes, f.get()) == sizeof bytes;
}

}  // namespace

bool load_configuration(std::unique_ptr<Configuration>& record, const std::string& start_directory) {
    uint8_t bytes[ConfigurationFileBytes];
    if (!read_configuration_file(start_directory, bytes)) return false;
    if (!record) {
        record = std::make_unique<Configuration>();
        record->color_chart = std::make_unique<ColorChart>();
    }
    record->start_directory = start_directory;
    set_configuration_bytes(*record, bytes);
    return true;
}

bool reload_configuration(Configuration& config) {
    uint8_t bytes[ConfigurationFileBytes];
    if (!read_configuration_file(config.start_directory, bytes)) return false;
    set_configuration_bytes(config, bytes);
    return true;
}

bool load_color_chart(Configuration& config) {
    platform::File f = platform::open_for_reading(path_in(config, Directory::Start, ColorChartFile));
    if (!f) return false;
    ColorChart chart;
    if (std::fread(chart.rgb.data(), 1, chart.rgb.size(), f.get()) != chart.rgb.size()) return false;
    for (auto& v : chart.rgb) v &= 63;
    if (!config.color_chart) config.color_chart = std::make_unique<ColorChart>();
    *config.color_chart = chart;
    return true;
}

bool write_configuration_file(const Configuration& config) {
    auto bytes = configuration_bytes(config);
    return platform::write_file_atomically(path_in(config, Directory::Start, ConfigurationFile),
                                           std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool write_color_chart_file(const Configuration& config) {
    if (!config.color_chart) return false;
    return platform::write_file_atomically(path_in(config, Directory::Start, ColorChartFile),
                                 std::vector<uint8_t>(config.color_chart->rgb.begin(), config.color_chart->rgb.end()));
}

std::string directory_path(const Configuration& config, Directory which) {
    std::string path;
    if (!setting_path(directory_setting(config, which), path) || path.empty()) return config.start_directory;
    std::string at;
    walk_path(config.start_directory, path, at);
    return at;
}

std::string path_in(const Configuration& config, Directory which, std::string_view name) {
    std::string file(name);
    if (!file.empty() && file[0] == '/') return file;
    if (which == Directory::Work)
        for (const std::string& text_file : config.text_documents.files)
            if (::strcasecmp(text_file.c_str(), file.c_str()) == 0) return config.text_documents.directory + "/" + file;
    return directory_path(config, which) + "/" + file;
}

bool directory_exists(const Configuration& config, Directory which) {
    std::string path;
    const char* setting = directory_setting(config, which);
    if (!*setting) return true;  // no setting: the start directory itself
    if (!setting_path(setting, path)) return false;
    std::string at;
    return walk_path(config.start_directory, path, at);
}

}  // namespace config

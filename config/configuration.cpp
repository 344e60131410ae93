#include "config/configuration.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/host_files.h"

namespace config {

namespace {

constexpr const char* ConfigurationFile = "VOLIBEX.CFG";
constexpr const char* ColorChartFile = "VOLIBEX.RGB";

// Changes into a relative or absolute path, matching each component without
// case. The change is all or nothing, as a change of directory is on the
// machine the settings were made for: when a component does not exist the
// directory the walk started from is current again, so files go there and
// never to a directory part-way along the path (the root, for an absolute
// setting whose first component is missing).
void change_path(const std::string& path) {
    if (path.empty()) return;
    const std::string before = platform::current_directory();
    size_t i = 0;
    bool reached = true;
    if (path[0] == '/') {
        reached = platform::change_directory("/");
        i = 1;
    }
    while (reached && i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        std::string found = platform::find_path(part);
        reached = !found.empty() && platform::change_directory(found);
    }
    if (!reached) platform::change_directory(before);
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

void go_directory(const Configuration& config, const char* setting) {
    go_start_directory(config);
    std::string path;
    if (setting_path(setting, path)) change_path(path);
}

}  // namespace

std::array<uint8_t, ConfigurationFileBytes> configuration_bytes(const Configuration& c) {
    std::array<uint8_t, ConfigurationFileBytes> b{};
    const char* settings[10] = {c.object_color, c.object_luster, c.object_quality, c.draw_mode, c.wire_mode,
                                c.fast_mode, c.playback_speed, c.prompt_on_save, c.prompt_on_exit, c.mouse_driver};
    for (int i = 0; i < 10; ++i) std::memcpy(b.data() + i * 8, settings[i], 8);
    std::memcpy(b.data() + 80, c.work_directory, 32);
    std::memcpy(b.data() + 112, c.video_directory, 32);
    for (int i = 0; i < 16; ++i) std::memcpy(b.data() + 144 + i * 3, c.environment_colors[i].data(), 3);
    return b;
}

void set_configuration_bytes(Configuration& c, const uint8_t* b) {
    char* settings[10] = {c.object_color, c.object_luster, c.object_quality, c.draw_mode, c.wire_mode,
                          c.fast_mode, c.playback_speed, c.prompt_on_save, c.prompt_on_exit, c.mouse_driver};
    for (int i = 0; i < 10; ++i) {
        std::memcpy(settings[i], b + i * 8, 8);
        settings[i][7] = 0;  // a file without the NUL must not run a setting into the next
    }
    std::memcpy(c.work_directory, b + 80, 32);
    c.work_directory[31] = 0;
    std::memcpy(c.video_directory, b + 112, 32);
    c.video_directory[31] = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) c.environment_colors[i][k] = b[144 + i * 3 + k] & 63;
}

bool load_configuration(std::unique_ptr<Configuration>& record) {
    platform::File f = platform::open_for_reading(ConfigurationFile);
    if (!f) return false;
    uint8_t bytes[ConfigurationFileBytes];
    if (std::fread(bytes, 1, sizeof bytes, f.get()) != sizeof bytes) return false;
    if (!record) {
        record = std::make_unique<Configuration>();
        record->color_chart = std::make_unique<ColorChart>();
    }
    record->start_directory = platform::current_directory();
    set_configuration_bytes(*record, bytes);
    return true;
}

bool load_color_chart(Configuration& config) {
    platform::File f = platform::open_for_reading(ColorChartFile);
    if (!f) return false;
    ColorChart chart;
    if (std::fread(chart.rgb.data(), 1, chart.rgb.size(), f.get()) != chart.rgb.size()) return false;
    for (auto& v : chart.rgb) v &= 63;
    if (!config.color_chart) config.color_chart = std::make_unique<ColorChart>();
    *config.color_chart = chart;
    return true;
}

bool write_configuration_file(const Configuration& config) {
    go_start_directory(config);
    auto bytes = configuration_bytes(config);
    return platform::write_file_atomically(ConfigurationFile, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool write_color_chart_file(const Configuration& config) {
    go_start_directory(config);
    if (!config.color_chart) return false;
    return platform::write_file_atomically(ColorChartFile,
                                 std::vector<uint8_t>(config.color_chart->rgb.begin(), config.color_chart->rgb.end()));
}

void go_start_directory(const Configuration& config) { platform::change_directory(config.start_directory); }
void go_work_directory(const Configuration& config) { go_directory(config, config.work_directory); }
void go_video_directory(const Configuration& config) { go_directory(config, config.video_directory); }

std::string host_directory(const Configuration& config, const char* setting) {
    std::string path;
    if (!setting_path(setting, path)) return {};
    if (!path.empty() && path[0] == '/') return path;
    return config.start_directory + "/" + path;
}

}  // namespace config

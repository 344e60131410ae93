#include "config/configuration.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using config::Setting;

// A converted value as a number, so that one table covers every kind.
double value_of(const config::SettingValues& v, Setting which) {
    switch (which) {
    case Setting::ObjectColor: return v.object_color;
    case Setting::ObjectLuster: return v.object_luster;
    case Setting::ObjectQuality: return v.object_quality;
    case Setting::DrawMode: return v.draw_mode;
    case Setting::WireMode: return v.wire;
    case Setting::FastMode: return v.fast;
    case Setting::PlaybackSpeed: return v.playback_speed;
    case Setting::PromptOnSave: return v.prompt_on_save;
    case Setting::PromptOnExit: return v.prompt_on_exit;
    case Setting::MouseDriver: return v.mouse;
    }
    return -1;
}

struct ConversionCase {
    Setting setting;
    const char* text;
    double value;
};

// Each setting keeps the meaning its users have always read from the text:
// integers up to the first character that is not part of one, flags by the
// first letter, the questions by the whole text.
const ConversionCase ConversionCases[] = {
    {Setting::ObjectColor, "15", 15},      {Setting::ObjectColor, " 12ab", 12},
    {Setting::ObjectColor, "x", 0},        {Setting::ObjectColor, "9999999", 9999999},
    {Setting::ObjectLuster, "-3", -3},     {Setting::DrawMode, "+24", 24},
    {Setting::ObjectQuality, "2.5", 2.5},  {Setting::ObjectQuality, "1e1", 10},
    {Setting::ObjectQuality, ".5x", 0.5},  {Setting::ObjectQuality, "", 0},
    {Setting::WireMode, "Yes", 1},         {Setting::WireMode, "y", 0},
    {Setting::FastMode, "Y", 1},           {Setting::FastMode, "N", 0},
    {Setting::PlaybackSpeed, "25", 25},    {Setting::PlaybackSpeed, "1", 1},
    {Setting::PlaybackSpeed, "0", 0},      {Setting::PlaybackSpeed, "", 0},
    {Setting::PlaybackSpeed, "FAST", 0},   {Setting::PlaybackSpeed, "-3", 0},
    {Setting::PlaybackSpeed, "12x", 12},   {Setting::PlaybackSpeed, " 7", 7},
    {Setting::PlaybackSpeed, "9999999", 9999999},
    {Setting::PromptOnSave, "Y", 1},       {Setting::PromptOnSave, "Yes", 0},
    {Setting::PromptOnSave, "y", 0},       {Setting::PromptOnExit, "N", 0},
    {Setting::PromptOnExit, "No", 1},      {Setting::PromptOnExit, "", 1},
    {Setting::MouseDriver, "Yes", 1},      {Setting::MouseDriver, "N", 0},
};

TEST(configuration, settings_are_converted_when_set_and_keep_their_text) {
    for (const ConversionCase& c : ConversionCases) {
        SCOPED_TRACE(std::to_string(int(c.setting)) + " \"" + c.text + "\"");
        config::Configuration config;
        config::set_setting(config, c.setting, c.text);
        EXPECT_DOUBLE_EQ(value_of(config.values, c.setting), c.value);
        const auto bytes = config::configuration_bytes(config);
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data()) + int(c.setting) * config::SettingBytes, c.text);
    }
}

TEST(configuration, settings_are_converted_when_the_file_bytes_are_loaded) {
    for (const ConversionCase& c : ConversionCases) {
        SCOPED_TRACE(std::to_string(int(c.setting)) + " \"" + c.text + "\"");
        std::array<uint8_t, config::ConfigurationFileBytes> bytes{};
        std::memcpy(bytes.data() + int(c.setting) * config::SettingBytes, c.text, std::strlen(c.text));
        config::Configuration config;
        config::set_configuration_bytes(config, bytes.data());
        EXPECT_DOUBLE_EQ(value_of(config.values, c.setting), c.value);
    }
}

// A new record holds empty texts; its values must be what those convert to,
// or a record nobody loaded would behave unlike one loaded from empty text.
TEST(configuration, the_defaults_are_the_values_of_empty_texts) {
    const config::Configuration fresh;
    config::Configuration loaded;
    const std::array<uint8_t, config::ConfigurationFileBytes> zeros{};
    config::set_configuration_bytes(loaded, zeros.data());
    for (int i = 0; i < config::SettingCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(value_of(fresh.values, Setting(i)), value_of(loaded.values, Setting(i)));
    }
}

TEST(configuration, a_set_text_is_cut_to_its_slot) {
    config::Configuration config;
    config::set_setting(config, Setting::ObjectColor, "123456789");
    config::set_setting(config, Setting::ObjectLuster, "1");
    EXPECT_STREQ(config.object_color, "1234567");
    EXPECT_EQ(config.values.object_color, 1234567);
    EXPECT_STREQ(config.object_luster, "1");
}

}  // namespace

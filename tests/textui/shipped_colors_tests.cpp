#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "config/configuration.h"
#include "tests/support/workspace.h"
#include "textui/screen.h"

namespace {

// The colours a user sees before touching the configuration screen are the
// shipped environment colours seen through the fixed attribute values. The
// measure is the contrast ratio of relative luminances, (L1 + 0.05) /
// (L2 + 0.05), with the DAC's 6-bit values taken as sRGB: 4.5 is what small
// text needs to read easily (the 8 x 8 font is small), 3 is enough for the
// lines of frames.
constexpr double TextContrast = 4.5;
constexpr double FrameContrast = 3.0;
// A selected or highlighted item must stand out from its neighbours in the
// normal attribute on the same background, not merely be readable.
constexpr double HighlightApart = 1.5;

double linear(uint8_t dac) {
    const double c = dac / 63.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const std::array<uint8_t, 3>& rgb) {
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

class shipped_colors : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = test_support::read_file(std::string(VOLIBEX_SHARE_DIR) + "/VOLIBEX.CFG");
        ASSERT_EQ(bytes.size(), size_t(config::ConfigurationFileBytes));
        config::set_configuration_bytes(config_, reinterpret_cast<const uint8_t*>(bytes.data()));
        // An attribute names colour indices; each index shows the environment
        // colour loaded into it.
        for (int k = 0; k < 16; ++k)
            index_luminance_[config::EnvironmentColorIndex[size_t(k)]] = luminance(config_.environment_colors[size_t(k)]);
    }
    double foreground(uint8_t attribute) const { return index_luminance_[attribute & 15]; }
    double background(uint8_t attribute) const { return index_luminance_[attribute >> 4]; }

    config::Configuration config_;
    double index_luminance_[16] = {};
};

TEST_F(shipped_colors, every_attribute_that_shows_text_reads_clearly) {
    namespace attr = textui::attr;
    // Cleared (blanks only) and Shadow (dims what lies under it on purpose)
    // carry no text of their own.
    struct Case {
        uint8_t attribute;
        const char* use;
        double minimum;
    } cases[] = {
        {attr::TitleBorder, "title frames, legend separator", FrameContrast},
        {attr::PageBehind, "edges of the pages behind", FrameContrast},
        {attr::TitleText, "title, clock, legend descriptions", TextContrast},
        {attr::TitleHighlight, "key names of the legends", TextContrast},
        {attr::LegendHighlight, "the focused legend item", TextContrast},
        {attr::Page, "page text", TextContrast},
        {attr::PageHighlight, "selected items, window titles", TextContrast},
        {attr::CursorLineKey, "cursor cell while a key is processed", TextContrast},
        {attr::EditLine, "the line being edited", TextContrast},
        {attr::EditLineCtrl, "the line being edited, Ctrl held", TextContrast},
        {attr::CursorCell, "the cursor cell", TextContrast},
        {attr::Message, "messages and questions that save", TextContrast},
        {attr::SavingNotice, "the notice while a file is saved", TextContrast},
        {attr::Error, "errors and questions that leave", TextContrast},
        {attr::MemoryError, "Out of memory", TextContrast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        EXPECT_GE(contrast(foreground(c.attribute), background(c.attribute)), c.minimum);
    }
}

TEST_F(shipped_colors, a_highlight_stands_out_from_the_normal_text_beside_it) {
    namespace attr = textui::attr;
    struct Case {
        uint8_t highlight, normal;
        const char* use;
    } cases[] = {
        {attr::PageHighlight, attr::Page, "the selected menu item"},
        {attr::LegendHighlight, attr::TitleText, "the focused legend item"},
        {attr::EditLineCtrl, attr::EditLine, "the edit line while Ctrl is held"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        ASSERT_EQ(c.highlight >> 4, c.normal >> 4);  // the same background
        EXPECT_GE(contrast(foreground(c.highlight), foreground(c.normal)), HighlightApart);
    }
}

}  // namespace

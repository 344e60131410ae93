#include "shell/configuration_screen.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/graphics.h"
#include "platform/keys.h"
#include "shell/configuration_save.h"
#include "textui/color_chart_editor.h"
#include "textui/field_editor.h"
#include "textui/help_viewer.h"
#include "textui/keyboard.h"
#include "textui/legend.h"
#include "textui/screen.h"

namespace shell {

namespace {

namespace key = platform::key;
using textui::FieldKind;
using textui::attr::Page;
using textui::attr::PageHighlight;

// The screen is a page of level 1: its boxes sit one step in, and the pages
// it opens (the environment colours, help) are of level 2, their help of 3.
constexpr int PageLevel = 1;
constexpr int BoxOffset = 1;
constexpr int ColorsPageLevel = 2;

constexpr const char* Navigation = "0X";
constexpr const char* Functions = "12C0";
constexpr const char* ColorsNavigation = "1NX";
constexpr const char* ColorsFunctions = "1";

constexpr int LabelColumn = 8;
constexpr int ValueColumn = 28;

struct Setting {
    const char* label;
    int length;  // characters the field takes
    FieldKind kind;
};

// In record order, at rows 14, 16, .. 36.
constexpr int SettingCount = 12;
constexpr int FirstSettingRow = 14;
constexpr Setting Settings[SettingCount] = {
    {"Object color      : ", 3, FieldKind::Digits},     {"Object luster     : ", 1, FieldKind::Digits},
    {"Object quality    : ", 2, FieldKind::Number},     {"System draw mode  : ", 2, FieldKind::Digits},
    {"System wire mode  : ", 1, FieldKind::YesNo},      {"System fast mode  : ", 1, FieldKind::YesNo},
    {"Playback speed    : ", 2, FieldKind::Digits},     {"Prompt on save    : ", 1, FieldKind::YesNo},
    {"Prompt on exit    : ", 1, FieldKind::YesNo},      {"Mouse driver      : ", 1, FieldKind::YesNo},
    {"Work directory    : ", 31, FieldKind::Directory}, {"Video directory   : ", 31, FieldKind::Directory},
};

// The focus after the settings: the two labels that open editors, then the
// function-key legend.
constexpr int ColorsFocus = 12, ChartFocus = 13, LegendFocus = 14;
constexpr int ColorsRow = 39, ChartRow = 41;
constexpr const char* ColorsLabel = "Integrated environment colors";
constexpr const char* ChartLabel = "System color chart";

char* setting_text(config::Configuration& c, int index) {
    char* texts[SettingCount] = {c.object_color,   c.object_luster,  c.object_quality, c.draw_mode,
                                 c.wire_mode,      c.fast_mode,      c.playback_speed, c.prompt_on_save,
                                 c.prompt_on_exit, c.mouse_driver,   c.work_directory, c.video_directory};
    return texts[index];
}

int setting_row(int index) { return FirstSettingRow + 2 * index; }

// The short settings show in 7 cells, the width of their slot.
int shown_cells(const Setting& setting) { return setting.length < 7 ? 7 : setting.length; }

void draw_labels() {
    textui::set_cursor(11, 6, PageHighlight);
    textui::put_text("Configuration");
    textui::set_cursor(LabelColumn, 9, Page);
    textui::put_text("Software version  : Volibex 3D DOS VGA AT");
    textui::set_cursor(LabelColumn, 11, Page);
    textui::put_text("Resolution        : 320 x 200 pixels 256 colors");
    for (int i = 0; i < SettingCount; ++i) {
        textui::set_cursor(LabelColumn, setting_row(i), Page);
        textui::put_text(Settings[i].label);
    }
    textui::set_cursor(LabelColumn, ColorsRow, Page);
    textui::put_text(ColorsLabel);
    textui::set_cursor(LabelColumn, ChartRow, Page);
    textui::put_text(ChartLabel);
}

void draw_values(config::Configuration& config) {
    for (int i = 0; i < SettingCount; ++i) {
        const char* text = setting_text(config, i);
        textui::set_cursor(ValueColumn, setting_row(i), Page);
        textui::put_field(std::string_view(text, strnlen(text, size_t(Settings[i].length))), shown_cells(Settings[i]));
    }
}

bool is_yes(uint8_t answer) { return answer == 'y' || answer == 'Y' || answer == key::Enter; }

// A label that opens an editor: highlighted while it waits for its key.
uint8_t label_key(int row, const char* label) {
    textui::set_cursor(LabelColumn, row, PageHighlight);
    textui::put_text(label);
    const uint8_t k = textui::read_key();
    textui::set_cursor(LabelColumn, row, Page);
    textui::put_text(label);
    return k;
}

// The key the item with the focus hands back.
uint8_t focus_key(config::Configuration& config, textui::HelpMark& help, int focus, int16_t& saved) {
    if (focus < SettingCount) {
        const Setting& setting = Settings[focus];
        char* text = setting_text(config, focus);
        const uint8_t k = textui::edit_field(text, ValueColumn, setting_row(focus), setting.length, setting.kind, saved);
        // The short settings are converted as soon as they are typed; the
        // directories are read where they are used.
        if (focus < config::SettingCount) config::set_setting(config, config::Setting(focus), text);
        return k;
    }
    if (focus == ColorsFocus) {
        const uint8_t k = label_key(ColorsRow, ColorsLabel);
        if (k == key::Enter) edit_environment_colors(config, help, saved);
        textui::draw_legend(Navigation, Functions, 0);
        return k;
    }
    if (focus == ChartFocus) {
        const uint8_t k = label_key(ChartRow, ChartLabel);
        return k == key::Enter ? key::F10 : k;
    }
    return textui::choose_from_legend(Navigation, Functions);
}

// F3. A configuration file that cannot be read changes nothing and leaves the
// saved flag as it was, so that changes made on the screen are still offered
// for saving when the user leaves.
void reload(config::Configuration& config, int16_t& saved) {
    if (!is_yes(textui::show_message("Load configuration ? (Y/N)", textui::attr::Error, BoxOffset))) return;
    if (!config::reload_configuration(config)) {
        textui::show_message("Cannot read VOLIBEX.CFG", textui::attr::Error, BoxOffset);
        return;
    }
    const bool chart_read = config::load_color_chart(config);
    // The mode set clears the screen; the environment colours may have
    // changed with the file.
    textui::save_region(1, 1, platform::TextColumns, platform::TextRows);
    textui::set_text_mode(config);
    textui::restore_region();
    saved = 1;
    if (!chart_read) textui::show_message("Cannot read VOLIBEX.RGB", textui::attr::Error, BoxOffset);
}

// F10: the system chart in the graphics mode; a changed chart is offered for
// saving to its file.
void edit_system_chart(config::Configuration& config) {
    textui::save_region(1, 1, platform::TextColumns, platform::TextRows);
    platform::enter_graphics_mode(*config.color_chart);
    int16_t unchanged = 1;
    textui::edit_color_chart(*config.color_chart, unchanged);
    textui::set_text_mode(config);
    textui::restore_region();
    if (unchanged == 0) save_color_chart(config, BoxOffset);
}

// Esc. Changed settings are offered for saving; "N" leaves them unsaved, Esc
// stays, and so does a save that could not write the file (it has said so),
// so that leaving never drops the changes without the user's word.
bool may_leave(config::Configuration& config, int16_t& saved) {
    if (config.values.prompt_on_exit &&
        !is_yes(textui::show_message("Exit configuration ? (Y/N)", textui::attr::Error, BoxOffset)))
        return false;
    if (saved != 0) return true;
    const uint8_t answer = save_configuration(config, saved);
    if (answer == 'N' || answer == 'n') return true;
    return saved != 0;
}

// --- the environment colours ---------------------------------------------

// As the screen names them, in record order.
constexpr const char* ColorNames[16] = {
    "Page open",          "Page shadow",       "Text normal",          "Text highlight",
    "Cursor text",        "Cursor background", "Cursor line text",     "Cursor line background",
    "Message text",       "Message box",       "Message error box",    "Message memory error",
    "Title text",         "Title text highlight", "Title border",      "Backgound",
};
constexpr const char* ComponentLabels[3] = {"    Red: ", "    Green: ", "    Blue: "};
constexpr int NameColumn = 9, ComponentColumn = 32, FirstColorRow = 9;
constexpr uint8_t SelectedComponent = textui::attr::EditLine;
// Text normal on the cursor line background: the sample of an edit line.
constexpr uint8_t EditLineSample = 0x5A;
constexpr uint8_t Identical = 240;  // the code page 437 "identical to" sign
constexpr int MaximumDac = 63;

// The four kinds of box the colours are seen in, each with a cell of its
// text colour in the middle.
void draw_samples() {
    struct Sample {
        int left;
        uint8_t box, mark;
    } samples[] = {{51, EditLineSample, textui::attr::CursorCell},
                   {58, textui::attr::Message, textui::attr::Message},
                   {65, textui::attr::Error, textui::attr::Error},
                   {72, textui::attr::MemoryError, textui::attr::MemoryError}};
    for (const Sample& s : samples) {
        textui::draw_box(s.left, 41, s.left + 4, 43, s.box);
        textui::set_cursor(s.left + 2, 42, s.mark);
        textui::put_char(Identical);
    }
}

void draw_colors(const config::Configuration& config, int selected, int component) {
    for (int k = 0; k < 16; ++k) {
        const int row = FirstColorRow + 2 * k;
        textui::set_cursor(NameColumn, row, k == selected ? PageHighlight : Page);
        textui::put_text(ColorNames[k]);
        textui::set_cursor(ComponentColumn, row, Page);
        for (int c = 0; c < 3; ++c) {
            textui::set_attribute(k == selected && c == component ? SelectedComponent : Page);
            textui::put_text(ComponentLabels[c]);
            textui::put_field(std::to_string(config.environment_colors[size_t(k)][size_t(c)]), 4);
        }
    }
}

}  // namespace

void edit_environment_colors(config::Configuration& config, textui::HelpMark& help, int16_t& saved) {
    textui::draw_page(ColorsPageLevel);
    textui::draw_legend(ColorsNavigation, ColorsFunctions, 0);
    textui::set_cursor(12, 7, PageHighlight);
    textui::put_text("Integrated environment colors");
    draw_samples();
    int selected = 0, component = 0;
    for (;;) {
        draw_colors(config, selected, component);
        const uint8_t k = textui::read_key();
        if (k == '+' || k == '-') {
            uint8_t& value = config.environment_colors[size_t(selected)][size_t(component)];
            if (k == '+' && value < MaximumDac) ++value;
            if (k == '-' && value > 0) --value;
            textui::load_environment_color(config, selected);
            saved = 0;
        }
        if (k == key::Up && selected > 0) --selected;
        if (k == key::Down && selected < 15) ++selected;
        if (k == key::Left && component > 0) --component;
        if (k == key::Right && component < 2) ++component;
        if (k == key::Home || k == key::PgUp) selected = 0;
        if (k == key::End || k == key::PgDn) selected = 15;
        if (k == key::F1) {
            textui::show_help(config, help, ColorsPageLevel + 1);
            textui::draw_legend(ColorsNavigation, ColorsFunctions, 0);
        }
        if (k == key::Esc) break;
    }
    textui::restore_region();
}

void configuration_screen(config::Configuration& config, textui::HelpMark& help) {
    textui::draw_page(PageLevel);
    textui::draw_legend(Navigation, Functions, 0);
    draw_labels();
    int16_t saved = 1;
    int focus = 0;
    for (;;) {
        draw_values(config);
        const uint8_t k = focus_key(config, help, focus, saved);
        if (k == key::F2) save_configuration(config, saved);
        if (k == key::F3) reload(config, saved);
        if (k == key::F10) edit_system_chart(config);
        if (k == key::Down && focus < LegendFocus) ++focus;
        if (k == key::Up && focus > 0) --focus;
        if (k == key::Home || k == key::PgUp) focus = 0;
        if (k == key::End || k == key::PgDn) focus = LegendFocus;
        if (k == key::Esc && may_leave(config, saved)) break;
        if (k == key::F1) {
            textui::show_help(config, help, PageLevel + 1);
            textui::draw_legend(Navigation, Functions, 0);
        }
    }
    textui::restore_region();
}

}  // namespace shell

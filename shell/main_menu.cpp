#include "shell/main_menu.h"


#include "editors/editor_screens.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "shell/configuration_screen.h"
#include "shell/playback.h"
#include "textui/help_viewer.h"
#include "textui/keyboard.h"
#include "textui/legend.h"
#include "textui/screen.h"

namespace shell {

namespace {

namespace key = platform::key;
using textui::attr::Page;
using textui::attr::PageHighlight;

constexpr const char* MenuNavigation = "02X";
constexpr const char* MenuFunctions = "1";
constexpr int LegendFocus = 7;

constexpr const char* MenuLabels[6] = {"Object Editor", "Animation Editor", "Video Frame Editor",
                                       "Video Playback", "Configuration", "Exit Program"};

void run_tool(config::Configuration& config, const language::GlyphTable& glyphs, textui::HelpMark& help, int item) {
    switch (item) {
        case 1: editors::object_editor(config, glyphs, help); break;
        case 2: editors::animation_editor(config, glyphs, help); break;
        case 3: editors::frame_editor(config, glyphs, help); break;
        case 4: run_playback(config); break;
        case 5:  // it may have changed the mouse setting
            configuration_screen(config, help);
            textui::reset_mouse(config.values.mouse);
            break;
        default: break;
    }
}

}  // namespace

void draw_title() {
    textui::draw_double_frame(1, 1, 48, 3, textui::attr::TitleBorder);
    // 240 is the code page 437 "identical to" sign.
    textui::set_cursor(4, 2, textui::attr::TitleHighlight);
    textui::put_text("-=\xF0VOLIBEX 3D\xF0=- ");
    textui::set_attribute(textui::attr::TitleText);
    textui::put_text("Animated Graphics Compiler");
    textui::draw_frame(49, 1, 80, 3, textui::attr::TitleBorder);
}

void draw_menu(int selected) {
    for (int i = 1; i <= 6; ++i) {
        int r = 13 + 4 * (i - 1);
        uint8_t item_attribute = i == selected ? PageHighlight : Page;
        textui::set_cursor(6, r - 1, Page);
        textui::put_text("\xDA\xC4\xBF");  // ┌─┐
        textui::set_cursor(6, r, Page);
        textui::put_text("\xB3 \xC3\xC4");  // │ ├─
        textui::set_cursor(7, r, item_attribute);
        textui::put_char(uint8_t('0' + i));
        textui::set_cursor(6, r + 1, Page);
        textui::put_text("\xC0\xC4\xD9");  // └─┘
        textui::set_cursor(11, r, item_attribute);
        textui::put_text(MenuLabels[i - 1]);
    }
}

int exit_program(std::unique_ptr<config::Configuration>& config) {
    if (config->values.prompt_on_exit) {
        uint8_t answer = textui::show_message("Exit VOLIBEX 3D ? (Y/N)", textui::attr::Error, 0);
        if (answer != 'y' && answer != 'Y' && answer != key::Enter) return answer;
    }
    textui::clear_screen();
    config.reset();  // the colour chart goes with it
    platform::pc().set_default_palette_loading(true);
    platform::pc().set_mode(platform::VideoMode::Text25);
    return ProgramLeft;
}

void run_main_menu(std::unique_ptr<config::Configuration>& config, const language::GlyphTable& glyphs) {
    // Help opens where the user left it, from the menu and every tool alike,
    // for as long as the program runs.
    textui::HelpMark help;
    int menu_index = 1;
    for (;;) {
        textui::draw_legend(MenuNavigation, MenuFunctions, 0);
        textui::legend_index() = 0;
        draw_menu(menu_index);
        uint8_t k = menu_index < LegendFocus ? textui::read_key()
                                             : textui::choose_from_legend(MenuNavigation, MenuFunctions);

        if (k == key::Down && menu_index < LegendFocus) ++menu_index;
        if (k == key::Up && menu_index > 1) --menu_index;
        if (k == key::Home || k == key::PgUp) menu_index = 1;
        if (k == key::End || k == key::PgDn) menu_index = LegendFocus;

        if (k == key::Esc) k = '6';
        else if (k == key::Enter && menu_index < LegendFocus) k = uint8_t('0' + menu_index);

        if (k == key::F1) {
            textui::show_help(*config, help, 1);
        } else if (k >= '1' && k <= '5') {
            run_tool(*config, glyphs, help, k - '0');
        } else if (k == '6') {
            if (exit_program(config) == ProgramLeft) return;
        }
    }
}

}  // namespace shell

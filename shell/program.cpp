#include "shell/program.h"

#include <memory>

#include "editors/open_documents.h"
#include "language/glyph_file.h"
#include "platform/pc.h"
#include "config/configuration.h"
#include "shell/main_menu.h"
#include "textui/keyboard.h"
#include "textui/screen.h"

namespace shell {

namespace {

// The one display code the program is built for: VGA with an analogue
// colour display.
constexpr int VgaDisplay = 8;

// Start-up failures are reported on the console, before any mode change.
int fail(const char* message, int code) {
    textui::print_console_line(message);
    return code;
}

}  // namespace

int run_program(const std::string& start_directory) {
    platform::Pc& pc = platform::pc();
    if (textui::display_combination() != VgaDisplay) {
        textui::print_console_line("* Error - VGA required - Continue ? (Y/N)");
        uint8_t answer = pc.read_raw_key();
        if (answer == 0) answer = pc.read_raw_key();
        if (answer != 'y' && answer != 'Y') return 1;
        pc.discard_keys();
    }

    std::unique_ptr<config::Configuration> config;
    if (!config::load_configuration(config, start_directory)) return fail("* Error - File VOLIBEX.CFG not found", 2);
    if (!config::load_color_chart(*config)) return fail("* Error - File VOLIBEX.RGB not found", 3);
    // The glyph scripts live as long as the program, for every run's TEXT.
    language::GlyphTable glyphs;
    if (!language::load_glyphs(glyphs, start_directory)) return fail("* Error - File VOLIBEX.FNF not found", 4);

    textui::set_text_mode(*config);
    textui::clear_screen();
    draw_title();
    textui::draw_page(0);
    textui::set_cursor(10, 5, textui::attr::PageHighlight);
    textui::put_text("Main Menu");
    textui::reset_mouse(config->values.mouse);

    // A hang-up ends the process from wherever the program waits; the
    // changed documents of the open editor screens are written first.
    pc.on_hang_up = [&config] { return !config || editors::rescue_open_documents(*config).failed == 0; };
    run_main_menu(config, glyphs);
    pc.on_hang_up = nullptr;
    return 0;
}

}  // namespace shell

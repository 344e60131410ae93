/*
 * Both saves start from an answer of Enter, so a skipped question counts as consent, and both
 * report a failed write in an error box.
 */
#include "shell/configuration_save.h"


#include "platform/keys.h"
#include "textui/screen.h"

namespace shell {

namespace {

bool declines_save(uint8_t answer) { return answer == 'N' || answer == 'n' || answer == platform::key::Esc; }

bool asks_before_saving(const config::Configuration& config) { return config.values.prompt_on_save; }

}  // namespace

uint8_t save_configuration(config::Configuration& config, int16_t& saved) {
    uint8_t answer = platform::key::Enter;
    if (asks_before_saving(config)) answer = textui::show_message("Save configuration ? (Y/N)", textui::attr::Message, 1);
    if (declines_save(answer)) return answer;
    if (write_configuration_file(config))
        saved = 1;
    else
        textui::show_message("Cannot write VOLIBEX.CFG", textui::attr::Error, 1);
    // After a failed write this is still the consenting answer; a caller such as may_leave learns
    // of the failure from saved staying 0.
    return answer;
}

bool save_color_chart(config::Configuration& config, int offset) {
    uint8_t answer = platform::key::Enter;
    if (offset != -1 && asks_before_saving(config))
        answer = textui::show_message("Save color chart ? (Y/N)", textui::attr::Message, offset);
    if (declines_save(answer)) return false;
    if (write_color_chart_file(config)) return true;
    // Offset -1 stands for no question, so the error box uses 1 instead; an offset of 2 is kept.
    textui::show_message("Cannot write VOLIBEX.RGB", textui::attr::Error, offset < 0 ? 1 : offset);
    return false;
}

}  // namespace shell

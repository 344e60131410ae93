#include "cli/refresh_machine.h"

namespace cli {

namespace {

platform::HeadlessOptions refresh_options(const platform::KeyScript* script) {
    platform::HeadlessOptions options;
    if (script) options.script = *script;
    return options;
}

}  // namespace

void break_run_from_thread(platform::Pc& machine) { machine.request_push_back(platform::key::Esc); }

platform::key::KeyPress read_key_press(platform::Pc& machine) {
    const uint8_t code = machine.read_raw_key();
    return code == 0 ? platform::key::KeyPress{machine.read_raw_key(), true} : platform::key::KeyPress{code, false};
}

void RunBreaker::aim(platform::Pc* machine) {
    const std::lock_guard<std::mutex> lock(mutex_);
    machine_ = machine;
    if (machine_) machine_->cancel_push_back_request();
}

void RunBreaker::break_run() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (machine_) break_run_from_thread(*machine_);
}

RefreshPc::RefreshPc(platform::Pc& display, std::deque<platform::key::KeyPress>& keys,
                     const platform::KeyScript* script)
    : HeadlessPc(refresh_options(script)), display_(display), keys_(keys) {
    mouse.present = script != nullptr;
    on_script_end = [this, script] {
        if (script)
            escs_owed_ = 2;
        else
            queue_key(platform::key::Enter);
    };
}

void RefreshPc::poll() {
    // When the program wants a key that the script no longer has, it finds
    // Esc, and the run finds another at its next look, so that it stops as
    // volibex run's does. Two, not one at every look as there: DIAGNOSE
    // reads keys until none waits.
    if (escs_owed_ > 0 && !has_pushed_back()) {
        push_back(platform::key::Esc);
        --escs_owed_;
    }
    if (platform::take_outside_signal() != platform::OutsideSignal::None) display_.queue_key(platform::key::Esc);
    while (display_.key_waiting()) {
        const platform::key::KeyPress key = read_key_press(display_);
        keys_.push_back(key);
        if (!key.extended && key.code == platform::key::Esc && !has_pushed_back()) push_back(platform::key::Esc);
    }
}

}  // namespace cli

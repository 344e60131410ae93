#pragma once
// The machine a refresh of volibex watch runs on, beside the one that shows
// the picture, and the way the watcher's thread breaks the run on it when a
// save comes.
#include <deque>
#include <mutex>

#include "platform/backends/headless.h"
#include "platform/backends/key_script.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/signals.h"

namespace cli {

// The one way a thread beside a run breaks it: as a key pressed would, at
// the run's next look at the keyboard.
void break_run_from_thread(platform::Pc& machine);

// The next key of the machine's keyboard, an extended key's two bytes as
// one press; waits when none is there.
platform::key::KeyPress read_key_press(platform::Pc& machine);

// The run the watcher's thread breaks when a save comes: the machine of the
// refresh under way, none between refreshes.
class RunBreaker {
public:
    // Aims at machine (null: none), forgetting a break asked for before.
    void aim(platform::Pc* machine);
    // Breaks the run of the machine aimed at, if any; safe from any thread.
    void break_run();

private:
    std::mutex mutex_;
    platform::Pc* machine_ = nullptr;
};

// The machine a refresh runs on: headless, its keys from the --keys script
// (for what COLORCHART, MOUSE and DIAGNOSE wait for) or Enter at once
// without one, as volibex run answers them. While it runs, the display's
// keyboard is still read, so the window stays alive: its keys are kept in
// keys for the watch, and Esc or closing the window (Ctrl-C too) breaks the
// run at once.
class RefreshPc : public platform::HeadlessPc {
public:
    RefreshPc(platform::Pc& display, std::deque<platform::key::KeyPress>& keys, const platform::KeyScript* script);

protected:
    void poll() override;

private:
    platform::Pc& display_;
    std::deque<platform::key::KeyPress>& keys_;
    int escs_owed_ = 0;
};

}  // namespace cli

#pragma once
// The browser backend: the PC in a web page. The 640 x 400 screen goes into
// the page's canvas, the keys and the mouse come from the page's events, the
// clock is the page's monotonic clock, and every wait gives the browser its
// turn (emscripten's ASYNCIFY), so that the page never freezes.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/backends/pointer_motion.h"

namespace platform {

class BrowserPc : public Pc {
public:
    BrowserPc();

    // The page's clocks, unless the page fixes them (?clock=... in its
    // address) as --clock fixes the headless ones, so that screens showing
    // times can be compared: the calendar starts there and both move only
    // by what the program waits for (playback's frame times), never by
    // the time its work takes.
    uint64_t clock_ms() override;
    std::time_t calendar_time() override;
    // Shows the screen, sleeps a little (the browser runs meanwhile) and
    // takes the page's events.
    void idle() override;
    void wait_until(uint64_t due_ms) override;
    void present() override;
    void frame_drawn() override;

protected:
    // Takes the page's events and, at most every YieldMs, shows the screen
    // and lets the browser run: a compile polls the keyboard between its
    // pieces of work, and the page stays alive through it.
    void poll() override;

private:
    // The page's own clock, for how often the screen is shown and the
    // browser given its turn, whatever the program's clock says.
    static uint64_t real_ms();
    void take_events();
    void show();
    void yield(int ms);

    std::vector<uint32_t> canvas_;     // 0x00RRGGBB, as the compositor writes it
    std::vector<uint32_t> shown_;      // RGBA bytes as the canvas takes them
    uint64_t last_shown_ = 0, last_yield_ = 0;  // real_ms()
    double fixed_clock_;                        // seconds since the epoch; 0: not fixed
    uint64_t waited_ms_ = 0;                    // the program's waits, for a fixed clock
    bool frame_wanted_ = true;
    PointerMotion pointer_;
};

// The page's buttons run the command-line tools (import, export) on the
// workspace. The page cannot call into the program for them while it
// sleeps in one of its waits (the call would run over the stack the sleep
// keeps), so it queues each tool's command line, its words separated by
// line breaks, and the program runs them when it next waits for a key.
// What a tool writes to the workspace reaches the browser's storage before
// the page hears its exit code.
using BrowserTool = int (*)(const std::vector<std::string>& args);
void set_browser_tool(BrowserTool tool);

// Whether the program waits for the browser's storage after each file it
// writes (it does from the start of the environment on) or leaves the
// storing to whoever runs it (the start-up's init, the page's tools, which
// store the workspace when they are done). While the program does not, a
// poll neither yields nor takes the page's events: a tool has no keyboard.
void set_browser_may_sleep(bool may);

}  // namespace platform

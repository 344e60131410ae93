#pragma once
// The headless PC: the same memories without a window, keys from a key
// script, a clock that moves only when the script says so.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "platform/backends/key_script.h"
#include "platform/pc.h"

namespace platform {

struct HeadlessOptions {
    KeyScript script;
    std::time_t start_time = 0;        // calendar time at clock 0
    std::string dump_text, dump_attr, dump_png;
    // For the command-line tools (with break_on_outside_signals): a signal
    // from outside is a key press that breaks the run at its next poll,
    // never a question or an exit.
    bool break_on_outside_signals = false;
};

class HeadlessPc : public Pc {
public:
    explicit HeadlessPc(HeadlessOptions options);

    uint64_t clock_ms() override { return clock_ms_; }
    std::time_t calendar_time() override { return options_.start_time + std::time_t(clock_ms_ / 1000); }
    // Plays the next step of the script. When the program wants a key after
    // the script has ended, the dumps are written and on_script_end runs
    // (by default the process ends with exit code 100). During a <Sleep MS>
    // it only sleeps a few milliseconds of real time at each call, so that
    // the program's loop goes on between them. A step after <Polls N> is
    // played by the Nth keyboard poll instead, while the program runs; a
    // program that waits for a key before then gets it at the wait.
    void idle() override;

    void write_dumps();
    std::function<void()> on_script_end;
    bool script_finished() const { return next_ >= options_.script.steps.size(); }

protected:
    void poll() override;

private:
    void play(const KeyStep& step);
    // Takes the <Polls N> before the next step: its countdown starts.
    void arm_polls();

    HeadlessOptions options_;
    size_t next_ = 0;
    int polls_left_ = 0;  // polls until the next step is played; 0 for none
    uint64_t clock_ms_ = 0;
    std::chrono::steady_clock::time_point sleep_end_{};
};

// Makes the dump paths of the options (the dump files and the script's
// <Dump FILE> steps) absolute, so that the dumps go where the user meant
// whatever directory the run is in when they are written. False, with the
// reason, when the current directory cannot be read.
bool make_dump_paths_absolute(HeadlessOptions& options, std::string& error);

// The text screen as 50 lines of 80 characters in UTF-8 (code page 437 glyphs).
std::string text_dump(const Pc& machine);
// The attributes as 50 lines of 160 hex digits.
std::string attribute_dump(const Pc& machine);
// "YYYY-MM-DD HH:MM:SS" in local time; false when malformed.
bool parse_clock(const std::string& text, std::time_t& out);

}  // namespace platform

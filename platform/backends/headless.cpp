#include "platform/backends/headless.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/compositor.h"
#include "platform/cp437.h"
#include "platform/host_files.h"
#include "platform/keys.h"
#include "platform/signals.h"

namespace platform {

namespace {

// A dump goes where nothing stands yet or a regular file stood, which it
// replaces whole; a FIFO, a device, a link or a directory of that name is
// not the program's to write into or to remove, and a FIFO would block the
// write (and the run with it) until someone read it.
bool dump_target_free(const std::string& path) {
    struct stat st;
    if (::lstat(platform::path_for_writing(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "volibex: cannot write %s: it is not a regular file\n", path.c_str());
        return false;
    }
    return true;
}

// The longest a call of idle() sleeps during a <Sleep MS>, as the window's
// idle waits for events.
constexpr auto SleepSlice = std::chrono::milliseconds(5);

void write_file(const std::string& path, const std::string& content) {
    if (!dump_target_free(path)) return;
    if (!write_file_atomically(path, std::vector<uint8_t>(content.begin(), content.end()), Durability::System))
        std::fprintf(stderr, "volibex: cannot write %s\n", path.c_str());
}

}  // namespace

HeadlessPc::HeadlessPc(HeadlessOptions options) : options_(std::move(options)) {
    // The key script's <Polls N> counts the polls of the run's own flow:
    // every one of them is due.
    keep_poll_due();
    on_script_end = [this] {
        write_dumps();
        std::fflush(stdout);
        std::exit(100);
    };
    arm_polls();
}

void HeadlessPc::arm_polls() {
    while (next_ < options_.script.steps.size() && options_.script.steps[next_].kind == KeyStep::Kind::Polls)
        polls_left_ = options_.script.steps[next_++].a;
    // The frames a compile makes on other threads poll too, as the frames
    // of a compile on one thread do.
    take_polls_elsewhere();
    count_polls_elsewhere(polls_left_ > 0);
}

void HeadlessPc::poll() {
    // Esc, the key that breaks a run; a code pushed already ends it anyway.
    if (options_.break_on_outside_signals && !has_pushed_back() &&
        take_outside_signal() != OutsideSignal::None)
        push_back(key::Esc);
    if (polls_left_ > 0 && (polls_left_ -= 1 + take_polls_elsewhere()) <= 0) {
        polls_left_ = 0;
        count_polls_elsewhere(false);
        if (!script_finished()) {
            play(options_.script.steps[next_++]);
            arm_polls();
        }
    }
}

void HeadlessPc::idle() {
    if (options_.break_on_outside_signals)
        poll();
    else
        act_on_outside_signal();
    const auto now = std::chrono::steady_clock::now();
    if (now < sleep_end_) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(sleep_end_ - now, SleepSlice));
        return;
    }
    // The run ended before the polls came: the step is played at the wait.
    polls_left_ = 0;
    count_polls_elsewhere(false);
    if (script_finished()) {
        on_script_end();
        return;
    }
    play(options_.script.steps[next_++]);
    arm_polls();
}

void HeadlessPc::play(const KeyStep& step) {
    switch (step.kind) {
        case KeyStep::Kind::Key: queue_key(uint8_t(step.a)); break;
        case KeyStep::Kind::ExtendedKey: queue_extended_key(uint8_t(step.a)); break;
        case KeyStep::Kind::CtrlDown: set_ctrl_held(true); break;
        case KeyStep::Kind::CtrlUp: set_ctrl_held(false); break;
        case KeyStep::Kind::Mouse: {
            mouse.mickeys_x += step.a;
            mouse.mickeys_y += step.b;
            mouse.x = std::clamp(mouse.x + step.a * 8 / std::max(1, mouse.ratio_x), mouse.min_x, mouse.max_x);
            mouse.y = std::clamp(mouse.y + step.b * 8 / std::max(1, mouse.ratio_y), mouse.min_y, mouse.max_y);
            break;
        }
        case KeyStep::Kind::Click: ++mouse.presses[step.a]; break;
        case KeyStep::Kind::Wait: clock_ms_ += uint64_t(step.a); break;
        case KeyStep::Kind::Sleep:
            sleep_end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.a);
            break;
        case KeyStep::Kind::Dump: write_file(step.file, text_dump(*this)); break;
        case KeyStep::Kind::Polls: break;  // taken by arm_polls
    }
}

void HeadlessPc::write_dumps() {
    if (!options_.dump_text.empty()) write_file(options_.dump_text, text_dump(*this));
    if (!options_.dump_attr.empty()) write_file(options_.dump_attr, attribute_dump(*this));
    if (!options_.dump_png.empty() && dump_target_free(options_.dump_png) && !write_canvas_png(*this, options_.dump_png))
        std::fprintf(stderr, "volibex: cannot write %s\n", options_.dump_png.c_str());
}

bool make_dump_paths_absolute(HeadlessOptions& options, std::string& error) {
    const auto absolute = [&error](std::string& path) {
        if (path.empty() || !error.empty()) return;
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        if (ec) error = "the current directory cannot be read (" + ec.message() + "), so the dump " + path + " has no place";
        else path = full.string();
    };
    for (KeyStep& step : options.script.steps)
        if (step.kind == KeyStep::Kind::Dump) absolute(step.file);
    absolute(options.dump_text);
    absolute(options.dump_attr);
    absolute(options.dump_png);
    return error.empty();
}

std::string text_dump(const Pc& machine) {
    std::string out;
    for (int r = 0; r < TextRows; ++r) {
        for (int c = 0; c < TextColumns; ++c) append_utf8(out, cp437_to_unicode(machine.text[(r * TextColumns + c) * 2]));
        out += '\n';
    }
    return out;
}

std::string attribute_dump(const Pc& machine) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (int r = 0; r < TextRows; ++r) {
        for (int c = 0; c < TextColumns; ++c) {
            uint8_t a = machine.text[(r * TextColumns + c) * 2 + 1];
            out += Hex[a >> 4];
            out += Hex[a & 15];
        }
        out += '\n';
    }
    return out;
}

bool parse_clock(const std::string& text, std::time_t& out) {
    std::tm tm{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &consumed) != 6 || consumed != int(text.size()))
        return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    out = std::mktime(&tm);
    return out != std::time_t(-1);
}

}  // namespace platform

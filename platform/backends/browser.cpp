#include "platform/backends/browser.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/backends/browser_keys.h"
#include "platform/compositor.h"
#include "platform/host_files.h"

// The page (web/volibex.js) keeps a queue of its canvas's events and draws
// what it is given; these are the program's only ways to it.
EM_JS(int, page_take_event, (char* text, int size, int* values), {
    const event = Module.volibexEvents && Module.volibexEvents.shift();
    if (!event) return 0;
    if (event.key !== undefined) stringToUTF8(event.key + "\t" + event.code, text, size);
    for (let i = 0; i < 4; ++i) HEAP32[(values >> 2) + i] = (event.values && event.values[i]) | 0;
    return event.type;
});
EM_JS(void, page_draw, (const uint32_t* rgba, int width, int height, int pointer, int cross), {
    Module.volibexDraw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, pointer, cross);
});
EM_ASYNC_JS(void, page_store_workspace, (), { await Module.volibexStore(); });
EM_JS(double, page_fixed_clock, (), { return Module.volibexClock || 0; });
// Counts the program's waits for a key, so that the page's tests type the
// next key when the program wants it, as a key script plays.
EM_JS(void, page_waiting, (), { Module.volibexIdles = (Module.volibexIdles || 0) + 1; });
// And a key the tests press at the program's next timed wait (a playback
// run's), as a key script plays its next key there.
EM_JS(void, page_timed_wait, (), {
    const press = Module.volibexAtTimedWait;
    Module.volibexAtTimedWait = null;
    if (press) press();
});
// The page's queue of tools to run (Module.volibexTools): the first one's
// command line, in memory the program frees; null when there is none.
EM_JS(char*, page_take_tool, (), {
    const tool = Module.volibexTools && Module.volibexTools.find(t => !t.started);
    if (!tool) return 0;
    tool.started = true;
    const size = lengthBytesUTF8(tool.line) + 1;
    const text = _malloc(size);
    stringToUTF8(tool.line, text, size);
    return text;
});
EM_JS(void, page_tool_done, (int code), { Module.volibexTools.shift().resolve(code); });
// A turn for the browser in the middle of work: a message to the page's
// own port waits only for the events before it, where a timeout of 0 set
// from a timeout's callback (as every resumed wait is) waits at least 4 ms
// in the browsers, a tenth of a busy program's time between its turns.
EM_ASYNC_JS(void, page_turn, (), {
    await new Promise(resolve => {
        const channel = Module.volibexTurns || (Module.volibexTurns = new MessageChannel());
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
    });
});

namespace platform {

namespace {

// How often a busy program lets the browser run, and how long a waiting one
// sleeps between looks at the events.
constexpr uint64_t YieldMs = 40;
constexpr int IdleMs = 10;
constexpr uint64_t FrameMs = 16;

// The event kinds of the page's queue.
enum PageEvent { None = 0, Key = 1, KeyUp = 2, Motion = 3, Button = 4, Expose = 5 };

bool may_sleep = false;
bool workspace_written = false;  // while the program does not sleep
BrowserTool page_tool = nullptr;

// The tools the page queued, one after the other.
void run_page_tools() {
    while (char* text = page_take_tool()) {
        std::vector<std::string> args;
        std::istringstream in(text);
        std::free(text);
        for (std::string word; std::getline(in, word);) args.push_back(word);
        may_sleep = false;
        workspace_written = false;
        const int code = page_tool ? page_tool(args) : 1;
        may_sleep = true;
        if (workspace_written) page_store_workspace();
        page_tool_done(code);
    }
}

}  // namespace

void set_browser_may_sleep(bool may) { may_sleep = may; }

void set_browser_tool(BrowserTool tool) { page_tool = tool; }

// The page's workspace is the directory the page mounts from IndexedDB.
void file_written(const std::string& path) {
    if (path.rfind("/work/", 0) != 0) return;
    if (may_sleep)
        page_store_workspace();
    else
        workspace_written = true;
}

// The page's poll keeps its own clock (it yields to the browser at most
// every YieldMs): every poll between statements reaches it.
BrowserPc::BrowserPc()
    : canvas_(size_t(CanvasWidth) * CanvasHeight), shown_(canvas_.size()), fixed_clock_(page_fixed_clock()) {
    keep_poll_due();
}

uint64_t BrowserPc::real_ms() { return uint64_t(emscripten_get_now()); }

uint64_t BrowserPc::clock_ms() { return fixed_clock_ > 0 ? waited_ms_ : real_ms(); }

std::time_t BrowserPc::calendar_time() {
    return fixed_clock_ > 0 ? std::time_t(fixed_clock_) + std::time_t(waited_ms_ / 1000) : std::time(nullptr);
}

void BrowserPc::take_events() {
    char text[128];
    int values[4];
    for (;;) {
        const int type = page_take_event(text, sizeof text, values);
        if (type == None) break;
        const unsigned mods = unsigned(values[0]);
        set_ctrl_held(mods & browser_mod::Ctrl);
        if (type == Key) {
            const std::string_view both(text);
            const size_t tab = both.find('\t');
            if (auto k = map_browser_key(both.substr(0, tab), both.substr(tab + 1), mods)) {
                if (k->extended)
                    queue_extended_key(k->code);
                else
                    queue_key(k->code);
            }
        } else if (type == Motion) {
            // As the window counts it (pointer_motion.h).
            const int x = std::clamp(values[1], 0, CanvasWidth - 1), y = std::clamp(values[2], 0, CanvasHeight - 1);
            if (values[3]) pointer_.anchor(x, y);  // the pointer came into the canvas
            pointer_.move_to(x, y, mouse);
        } else if (type == Button) {
            const int bit = values[1] == 0 ? 1 : values[1] == 2 ? 2 : 0;
            if (bit && values[2]) {
                mouse.buttons |= bit;
                ++mouse.presses[bit - 1];
            } else if (bit) {
                mouse.buttons &= ~bit;
            }
        } else if (type == Expose) {
            frame_wanted_ = true;
        }
    }
}

// The screen as the window shows it, given to the page when it changed.
void BrowserPc::show() {
    if (mode() == VideoMode::Graphics && graphics_drawn_elsewhere()) return;
    last_shown_ = real_ms();
    compose_canvas(*this, canvas_.data());
    bool changed = frame_wanted_;
    for (size_t i = 0; i < canvas_.size(); ++i) {
        const uint32_t c = canvas_[i];
        // Bytes red, green, blue, alpha in memory.
        const uint32_t rgba = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        changed = changed || shown_[i] != rgba;
        shown_[i] = rgba;
    }
    frame_wanted_ = false;
    if (changed) page_draw(shown_.data(), CanvasWidth, CanvasHeight, mouse.pointer_visible, mouse.graphics_pointer);
}

void BrowserPc::yield(int ms) {
    last_yield_ = real_ms();
    if (ms > 0)
        emscripten_sleep(unsigned(ms));
    else
        page_turn();
    take_events();
    act_on_outside_signal();
}

void BrowserPc::idle() {
    run_page_tools();
    take_events();
    page_waiting();
    show();
    yield(IdleMs);
}

void BrowserPc::wait_until(uint64_t due_ms) {
    page_timed_wait();
    take_events();
    if (real_ms() - last_shown_ >= FrameMs) show();
    const uint64_t now = clock_ms();
    const int ms = due_ms > now ? int(std::min<uint64_t>(due_ms - now, IdleMs)) : 0;
    yield(ms);
    waited_ms_ += uint64_t(ms);
}

void BrowserPc::present() {
    frame_wanted_ = true;
    show();
}

void BrowserPc::frame_drawn() {
    if (real_ms() - last_shown_ >= FrameMs) show();
}

void BrowserPc::poll() {
    if (!may_sleep) return;
    take_events();
    if (real_ms() - last_yield_ < YieldMs) return;
    show();
    yield(0);
}

}  // namespace platform

#include "platform/backends/sdl_window.h"
#include "platform/backends/pointer_motion.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/backends/window_manager.h"
#include "platform/compositor.h"
#include "platform/cp437.h"

namespace platform {

namespace {

// --- keys ------------------------------------------------------------------

// A cursor key and the scan codes the keyboard sends for it alone, with Ctrl
// and with Alt.
struct CursorKey {
    SDL_Keycode key, keypad;
    uint8_t plain, ctrl, alt;
};

constexpr CursorKey CursorKeys[] = {
    {SDLK_HOME, SDLK_KP_7, key::Home, key::CtrlHome, 151},
    {SDLK_UP, SDLK_KP_8, key::Up, key::CtrlUp, 152},
    {SDLK_PAGEUP, SDLK_KP_9, key::PgUp, key::CtrlPgUp, key::AltPgUp},
    {SDLK_LEFT, SDLK_KP_4, key::Left, key::CtrlLeft, 155},
    {SDLK_RIGHT, SDLK_KP_6, key::Right, key::CtrlRight, 157},
    {SDLK_END, SDLK_KP_1, key::End, key::CtrlEnd, 159},
    {SDLK_DOWN, SDLK_KP_2, key::Down, key::CtrlDown, 160},
    {SDLK_PAGEDOWN, SDLK_KP_3, key::PgDn, key::CtrlPgDn, key::AltPgDn},
    {SDLK_INSERT, SDLK_KP_0, key::Ins, key::CtrlIns, 162},
    {SDLK_DELETE, SDLK_KP_PERIOD, key::Del, key::CtrlDel, 163},
};

constexpr key::KeyPress extended(uint8_t scan) { return {scan, true}; }
constexpr key::KeyPress plain(uint8_t code) { return {code, false}; }

// Left Alt only: on many layouts the right Alt key is AltGr, which types
// characters such as "@" and must keep doing so.
bool letter_alt(uint16_t mod) { return (mod & KMOD_LALT) && !(mod & (KMOD_CTRL | KMOD_MODE)); }

// The function keys: F1..F10 alone 59..68, with Shift 84.., Ctrl 94..,
// Alt 104..; F11 and F12 alone 133, 134, with Shift 135, Ctrl 137, Alt 139.
std::optional<key::KeyPress> function_key(int index, uint16_t mod) {
    const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
    if (index < 10) {
        int base = alt ? 104 : ctrl ? 94 : shift ? 84 : key::F1;
        return extended(uint8_t(base + index));
    }
    int base = alt ? 139 : ctrl ? 137 : shift ? 135 : key::F11;
    return extended(uint8_t(base + index - 10));
}

// --- the window PC ---------------------------------------------------------

// SDL objects close on every path, in the reverse order of their creation.
struct SdlDelete {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};

struct SdlVideo {
    bool started = false;
    ~SdlVideo() {
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// The timer that makes the keyboard's poll due about once a millisecond
// (Pc::poll_due): between statements a run then reads one flag instead of
// calling the poll, and SDL's timer thread touches nothing but that flag.
// Removed before the PC it points to goes.
class SdlPollTimer {
public:
    bool start(Pc& machine) {
        if (SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return false;
        started_ = true;
        id_ = SDL_AddTimer(PollIntervalMs, &SdlPollTimer::tick, &machine);
        return id_ != 0;
    }
    ~SdlPollTimer() {
        if (id_ != 0) SDL_RemoveTimer(id_);
        if (started_) SDL_QuitSubSystem(SDL_INIT_TIMER);
    }

private:
    static constexpr Uint32 PollIntervalMs = 1;
    static Uint32 tick(Uint32 interval, void* machine) {
        static_cast<Pc*>(machine)->set_poll_due();
        return interval;
    }
    bool started_ = false;
    SDL_TimerID id_ = 0;
};

// Frames are shown at most this often, from the keyboard poll and the idle loop.
constexpr uint64_t FrameIntervalMs = 16;
// Running details reach the keyboard's poll between statements only when
// the poll timer made it due, but loops that wait for a key (playback, the
// screens) call it at every turn, so the poll must cost next to nothing: it
// reads the clock (about 45 ns) only every stride-th call, and the stride
// adapts so that the clock is read about once a millisecond whatever the
// call rate. Measured: key_waiting() takes about 7 ns here (3.5 ns on the
// headless PC), pumping and frames included.
constexpr int MaxPollStride = 4096;
// How long idle() sleeps when no event comes.
constexpr int IdleWaitMs = 5;

class WindowPc final : public Pc {
public:
    explicit WindowPc(const WindowOptions& options) : aspect_(options.aspect) {}
    bool open(std::string& error);

    uint64_t clock_ms() override { return SDL_GetTicks64(); }
    std::time_t calendar_time() override { return std::time(nullptr); }
    void idle() override;
    void wait_until(uint64_t due_ms) override;
    void present() override;
    void frame_drawn() override;

protected:
    void poll() override {
        if (--polls_until_clock_ > 0) return;
        poll_clock();
    }

private:
    void poll_clock();
    void pump_events();
    void handle_key(const SDL_KeyboardEvent& event);
    void handle_text(const char* utf8);
    void handle_motion(const SDL_MouseMotionEvent& event);
    void handle_window_event(const SDL_WindowEvent& event);
    void follow_mouse_driver();
    void toggle_full_screen();
    void toggle_aspect();
    bool screen_changed() const;
    bool graphics_busy() const;
    void show_frame();
    bool draw_prescaled(const WindowLayout& layout);
    void present_if_due(uint64_t now_ms);
    int window_steps() const;
    WindowLayout layout() const;
    LayoutPoint window_to_output(int x, int y) const;
    LayoutPoint output_to_window(LayoutPoint point) const;

    SdlVideo video_;
    SdlPollTimer poll_timer_;
    std::unique_ptr<SDL_Window, SdlDelete> window_;
    std::unique_ptr<SDL_Renderer, SdlDelete> renderer_;
    std::unique_ptr<SDL_Texture, SdlDelete> texture_;
    // The canvas enlarged by whole factors, the sharp first step of the
    // picture (WindowLayout); made again when the factors change.
    std::unique_ptr<SDL_Texture, SdlDelete> prescaled_;
    int prescaled_x_ = 0, prescaled_y_ = 0;
    DisplayAspect aspect_;
    std::unique_ptr<SDL_Cursor, SdlDelete> cross_cursor_;
    std::vector<uint32_t> canvas_ = std::vector<uint32_t>(CanvasWidth * CanvasHeight);

    // What the last frame showed, so that an unchanged screen is not drawn again.
    VideoMode shown_mode_ = VideoMode::Text25;
    std::array<uint8_t, TextCells * 2> shown_text_{};
    std::array<uint8_t, GraphicsBytes> shown_graphics_{};
    std::array<Rgb6, 256> shown_dac_{};
    std::array<uint8_t, 16> shown_attribute_palette_{};
    bool frame_wanted_ = true;  // the window needs a frame whatever the memories say
    uint64_t last_frame_ms_ = 0;

    int polls_until_clock_ = 1;
    int poll_stride_ = 1;
    uint64_t last_pump_ms_ = 0;
    bool pumping_ = false;

    bool swallow_text_ = false;  // the key just pressed was taken, its text must not type

    // Full screen made by the window itself, where no window manager does
    // it: a borderless window over the display, and the window it was.
    bool covering_display_ = false;
    SDL_Rect windowed_{};

    // The mouse: the last canvas position seen, the driver position as this
    // backend last set it, and the parts of a mickey not yet counted.
    PointerMotion pointer_;
    int driver_x_ = -1, driver_y_ = -1;
    MotionFilter motion_filter_;
    bool cursor_shown_ = true, cursor_cross_ = false;
};

bool WindowPc::open(std::string& error) {
    // The program catches SIGINT, SIGTERM and SIGHUP itself
    // (platform/signals.h); SDL must not put handlers of its own in place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    video_.started = true;
    // Without the timer the poll is due at every statement, as it was
    // before the timer.
    if (!poll_timer_.start(*this)) keep_poll_due();
    // Without a display SDL falls back to drivers that draw nowhere; the user
    // would face a program waiting behind an invisible window. Those drivers
    // are taken only when asked for by name (the tests do).
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                                      std::strcmp(driver, "evdev") == 0);
    if (invisible && !SDL_getenv("SDL_VIDEODRIVER") && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
        error = "no display is available";
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    const int steps = window_steps();
    const int height = aspect_ == DisplayAspect::FourThree ? FourThreeHeight : CanvasHeight;
    window_.reset(SDL_CreateWindow("VOLIBEX 3D", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   CanvasWidth * steps, height * steps, SDL_WINDOW_RESIZABLE));
    if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (renderer_)
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         CanvasWidth, CanvasHeight));
    if (!texture_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window_.get(), CanvasWidth, CanvasHeight);
    cross_cursor_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR));
    SDL_ShowCursor(SDL_DISABLE);
    cursor_shown_ = false;
    SDL_StartTextInput();
    last_pump_ms_ = SDL_GetTicks64();
    show_frame();
    return true;
}

// The largest whole step at which the window fits the desktop.
int WindowPc::window_steps() const {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    // Leave room for the window frame and title bar.
    return std::clamp(whole_steps(usable.w - 16, usable.h - 48, aspect_), 1, 4);
}

WindowLayout WindowPc::layout() const {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) SDL_GetWindowSize(window_.get(), &w, &h);
    return window_layout(w, h, aspect_);
}

// Events and warps speak in window coordinates, the renderer in output
// pixels; they differ on a display that scales windows up.
LayoutPoint WindowPc::window_to_output(int x, int y) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    if (SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh) != 0 || ww <= 0 || wh <= 0 || (ow == ww && oh == wh))
        return {x, y};
    return {int(int64_t(x) * ow / ww), int(int64_t(y) * oh / wh)};
}

LayoutPoint WindowPc::output_to_window(LayoutPoint point) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    if (SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh) != 0 || ow <= 0 || oh <= 0 || (ow == ww && oh == wh))
        return point;
    return {int(int64_t(point.x) * ww / ow), int(int64_t(point.y) * wh / oh)};
}

void WindowPc::poll_clock() {
    const uint64_t now = SDL_GetTicks64();
    if (now == last_pump_ms_) {
        // Called more than once a millisecond: read the clock less often.
        poll_stride_ = std::min(poll_stride_ * 2, MaxPollStride);
        polls_until_clock_ = poll_stride_;
        return;
    }
    if (now > last_pump_ms_ + 2 && poll_stride_ > 1) poll_stride_ /= 2;
    polls_until_clock_ = poll_stride_;
    if (pumping_) return;  // key_waiting() from inside the pump
    last_pump_ms_ = now;
    pump_events();
    present_if_due(now);
}

void WindowPc::idle() {
    SDL_WaitEventTimeout(nullptr, IdleWaitMs);
    const uint64_t now = SDL_GetTicks64();
    last_pump_ms_ = now;
    pump_events();
    present_if_due(now);
}

void WindowPc::wait_until(uint64_t due_ms) {
    const uint64_t before = SDL_GetTicks64();
    if (due_ms > before) SDL_WaitEventTimeout(nullptr, int(std::min<uint64_t>(due_ms - before, IdleWaitMs)));
    const uint64_t now = SDL_GetTicks64();
    last_pump_ms_ = now;
    pump_events();
    present_if_due(now);
}

void WindowPc::frame_drawn() {
    if (SDL_GetTicks64() - last_frame_ms_ >= FrameIntervalMs) show_frame();
}

void WindowPc::present() {
    frame_wanted_ = true;
    show_frame();
}

void WindowPc::pump_events() {
    pumping_ = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: request_close(); break;
            case SDL_KEYDOWN: handle_key(event.key); break;
            case SDL_KEYUP: swallow_text_ = false; break;
            case SDL_TEXTINPUT: handle_text(event.text.text); break;
            case SDL_MOUSEMOTION: handle_motion(event.motion); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int bit = event.button.button == SDL_BUTTON_LEFT ? 1 : event.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
                if (!bit) break;
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    mouse.buttons |= bit;
                    ++mouse.presses[bit - 1];
                } else {
                    mouse.buttons &= ~bit;
                }
                break;
            }
            case SDL_WINDOWEVENT: handle_window_event(event.window); break;
            default: break;
        }
    }
    set_ctrl_held((SDL_GetModState() & KMOD_CTRL) != 0);
    follow_mouse_driver();
    act_on_outside_signal();
    pumping_ = false;
}

void WindowPc::handle_key(const SDL_KeyboardEvent& event) {
    swallow_text_ = false;
    const SDL_Keycode sym = event.keysym.sym;
    const uint16_t mod = event.keysym.mod;
    switch (window_command(sym, mod)) {
        case WindowCommand::FullScreen:
            if (!event.repeat) toggle_full_screen();
            return;
        case WindowCommand::Aspect:
            // The letter must not type either: left Alt's text is taken.
            swallow_text_ = true;
            if (!event.repeat) toggle_aspect();
            return;
        case WindowCommand::None: break;
    }
    auto key = map_sdl_key(sym, mod);
    // A key taken here (an Alt-letter, a keypad key as a cursor key) must not
    // also type its character, nor must a printable key pressed with left Alt.
    swallow_text_ = key || (sym >= 32 && sym < 127 && letter_alt(mod));
    if (!key) return;
    if (key->extended)
        queue_extended_key(key->code);
    else
        queue_key(key->code);
}

void WindowPc::handle_text(const char* utf8) {
    if (swallow_text_) {
        swallow_text_ = false;
        return;
    }
    for (char32_t ch : decode_utf8(utf8)) {
        int code = unicode_to_cp437(ch);
        if (code > 0) queue_key(uint8_t(code));
    }
}

void WindowPc::handle_motion(const SDL_MouseMotionEvent& event) {
    const LayoutPoint output = window_to_output(event.x, event.y);
    const auto [x, y] = canvas_point(layout(), output.x, output.y);
    switch (motion_filter_.judge(x, y, SDL_GetTicks64())) {
        case MotionFilter::Verdict::Dropped: return;
        case MotionFilter::Verdict::Anchors: pointer_.anchor(x, y); break;
        case MotionFilter::Verdict::Counts: break;
    }
    pointer_.move_to(x, y, mouse);
    driver_x_ = mouse.x;
    driver_y_ = mouse.y;
}

void WindowPc::handle_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_EXPOSED: frame_wanted_ = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            frame_wanted_ = true;
            motion_filter_.window_changed(SDL_GetTicks64());
            break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_FOCUS_GAINED: motion_filter_.pointer_entered(); break;
        default: break;
    }
}

// The program sets the driver's position and pointer directly; the system
// pointer follows, so that what the user sees is where the driver points.
void WindowPc::follow_mouse_driver() {
    const bool shown = mouse.pointer_visible;
    if (shown != cursor_shown_) {
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
        cursor_shown_ = shown;
    }
    if (cross_cursor_ && mouse.graphics_pointer != cursor_cross_) {
        SDL_SetCursor(mouse.graphics_pointer ? cross_cursor_.get() : SDL_GetDefaultCursor());
        cursor_cross_ = mouse.graphics_pointer;
    }
    if (mouse.x == driver_x_ && mouse.y == driver_y_) return;
    driver_x_ = mouse.x;
    driver_y_ = mouse.y;
    const int canvas_x = std::clamp(mouse.x, 0, CanvasWidth - 1);
    const int canvas_y = std::clamp(mouse.y * 2, 0, CanvasHeight - 1);
    pointer_.anchor(canvas_x, canvas_y);
    if (!(SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MOUSE_FOCUS)) return;
    motion_filter_.warped(canvas_x, canvas_y, SDL_GetTicks64());
    const LayoutPoint to = output_to_window(output_point(layout(), canvas_x, canvas_y));
    SDL_WarpMouseInWindow(window_.get(), to.x, to.y);
}

// The picture stays whole at every size: it is laid out by whole steps in
// the output SDL knows and letterboxed, so the switch must leave SDL
// knowing the window's real size.
void WindowPc::toggle_full_screen() {
    motion_filter_.window_changed(SDL_GetTicks64());
    frame_wanted_ = true;
    SDL_Window* window = window_.get();
    if (covering_display_) {
        covering_display_ = false;
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
        return;
    }
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(window, 0);
        return;
    }
    if (window_manager_switches_full_screen(window)) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect display;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) != 0) return;
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    covering_display_ = true;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
}

// The canvas moves under the pointer, as at a resize; the window keeps its
// size and letterboxes the other shape.
void WindowPc::toggle_aspect() {
    aspect_ = other_aspect(aspect_);
    motion_filter_.window_changed(SDL_GetTicks64());
    present();
}

// The drawing threads write the graphics memory between a batch's first
// primitive and its flush; the frame waits for the first poll after.
bool WindowPc::graphics_busy() const { return mode() == VideoMode::Graphics && graphics_drawn_elsewhere(); }

bool WindowPc::screen_changed() const {
    if (mode() != shown_mode_ || dac != shown_dac_) return true;
    if (mode() == VideoMode::Graphics) return graphics != shown_graphics_;
    return text != shown_text_ || attribute_palette != shown_attribute_palette_;
}

void WindowPc::show_frame() {
    if (graphics_busy()) {
        frame_wanted_ = true;
        return;
    }
    shown_mode_ = mode();
    shown_dac_ = dac;
    if (mode() == VideoMode::Graphics) {
        shown_graphics_ = graphics;
    } else {
        shown_text_ = text;
        shown_attribute_palette_ = attribute_palette;
    }
    frame_wanted_ = false;
    compose_canvas(*this, canvas_.data());
    SDL_UpdateTexture(texture_.get(), nullptr, canvas_.data(), CanvasWidth * int(sizeof(uint32_t)));
    const WindowLayout layout = this->layout();
    const SDL_Rect picture{layout.picture.x, layout.picture.y, layout.picture.width, layout.picture.height};
    // Whole steps go straight from the canvas; other sizes through the
    // prescaled picture, or straight and unsmoothed where the renderer has
    // no target textures.
    SDL_Texture* source = texture_.get();
    if (!layout.exact() && draw_prescaled(layout)) source = prescaled_.get();
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), source, nullptr, &picture);
    SDL_RenderPresent(renderer_.get());
    // The interval counts from the end of the frame, so that a renderer that
    // takes longer than the interval to show one still leaves the program
    // the interval between frames. Measured under Xvfb with Mesa's software
    // OpenGL on a loaded machine (bench/platform_bench.cpp window_present):
    // 15-30 ms at 1280 x 800 square, 30-63 ms at 1280 x 960 4:3.
    last_frame_ms_ = SDL_GetTicks64();
}

// The canvas enlarged by the layout's whole factors, nearest neighbour, into
// the prescaled texture, which is then scaled linearly to the picture.
bool WindowPc::draw_prescaled(const WindowLayout& layout) {
    if (!SDL_RenderTargetSupported(renderer_.get())) return false;
    // A texture the renderer refused (larger than it can hold) is not asked
    // for again until the factors change.
    if (prescaled_x_ != layout.prescale_x || prescaled_y_ != layout.prescale_y) {
        prescaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                           CanvasWidth * layout.prescale_x, CanvasHeight * layout.prescale_y));
        prescaled_x_ = layout.prescale_x;
        prescaled_y_ = layout.prescale_y;
        if (prescaled_) SDL_SetTextureScaleMode(prescaled_.get(), SDL_ScaleModeLinear);
    }
    if (!prescaled_) return false;
    if (SDL_SetRenderTarget(renderer_.get(), prescaled_.get()) != 0) return false;
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    return SDL_SetRenderTarget(renderer_.get(), nullptr) == 0;
}

void WindowPc::present_if_due(uint64_t now_ms) {
    if (now_ms - last_frame_ms_ < FrameIntervalMs || graphics_busy()) return;
    if (frame_wanted_ || screen_changed()) show_frame();
}

}  // namespace

WindowCommand window_command(SDL_Keycode sym, uint16_t mod) {
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) return WindowCommand::FullScreen;
    // Alt-letters reach no screen of the program (the field editor ignores
    // extended codes below 59), so taking one loses the user nothing.
    if (sym == SDLK_a && letter_alt(mod)) return WindowCommand::Aspect;
    return WindowCommand::None;
}

std::optional<key::KeyPress> map_sdl_key(SDL_Keycode sym, uint16_t mod) {
    if (window_command(sym, mod) != WindowCommand::None) return std::nullopt;
    const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return function_key(int(sym - SDLK_F1), mod);
    if (sym == SDLK_F11 || sym == SDLK_F12) return function_key(10 + int(sym - SDLK_F11), mod);
    for (const auto& k : CursorKeys) {
        // The keypad types digits while Num Lock is on; they come as text.
        if (sym == k.key || (sym == k.keypad && !(mod & KMOD_NUM)))
            return extended(ctrl ? k.ctrl : alt ? k.alt : k.plain);
    }
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return plain(ctrl ? key::CtrlEnter : key::Enter);
        case SDLK_ESCAPE: return plain(key::Esc);
        case SDLK_BACKSPACE: return plain(key::Backspace);
        case SDLK_TAB:
            if (ctrl) return extended(148);
            if (alt) return extended(165);
            return shift ? extended(15) : plain(key::Tab);
        default: break;
    }
    const bool letter = sym >= SDLK_a && sym <= SDLK_z, digit = sym >= SDLK_0 && sym <= SDLK_9;
    if (letter && ctrl && !alt) return plain(uint8_t(sym - SDLK_a + 1));
    if ((letter || digit) && letter_alt(mod)) return extended(key::scan_code_of(char(sym)));
    return std::nullopt;
}

void MotionFilter::window_changed(uint64_t now_ms) {
    settle_until_ms_ = std::max(settle_until_ms_, now_ms + SettleMs);
    anchor_next_ = true;
}

void MotionFilter::warped(int x, int y, uint64_t now_ms) {
    warp_pending_ = true;
    warp_x_ = x;
    warp_y_ = y;
    warp_until_ms_ = now_ms + SettleMs;
}

MotionFilter::Verdict MotionFilter::judge(int x, int y, uint64_t now_ms) {
    if (warp_pending_) {
        // The warp's own motion may land a canvas pixel off, through the
        // scaling of window to canvas coordinates and back.
        if (std::abs(x - warp_x_) <= 1 && std::abs(y - warp_y_) <= 1) {
            warp_pending_ = false;
            return Verdict::Anchors;
        }
        if (now_ms < warp_until_ms_) return Verdict::Dropped;
        // A window system that moves no pointer for a warp reports none.
        warp_pending_ = false;
        return Verdict::Anchors;
    }
    if (now_ms < settle_until_ms_) return Verdict::Anchors;
    if (anchor_next_) {
        anchor_next_ = false;
        return Verdict::Anchors;
    }
    return Verdict::Counts;
}

std::unique_ptr<Pc> create_window_pc(const WindowOptions& options, std::string& error) {
    auto machine = std::make_unique<WindowPc>(options);
    if (!machine->open(error)) return nullptr;
    return machine;
}

}  // namespace platform

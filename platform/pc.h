#pragma once
// The PC the program runs on: text and graphics memories that the program
// writes directly, the DAC palette, the keyboard with its one-key push-back,
// the mouse driver and the clocks. A backend (window or headless) shows the
// memories and feeds the keyboard; nothing else knows which backend runs.
#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 50;
inline constexpr int TextCells = TextColumns * TextRows;
inline constexpr int GraphicsWidth = 320;
inline constexpr int GraphicsHeight = 200;
inline constexpr int GraphicsBytes = GraphicsWidth * GraphicsHeight;
// The pixel where the camera's axis meets the screen, and the last column
// and row.
inline constexpr int GraphicsCentreColumn = GraphicsWidth / 2;
inline constexpr int GraphicsCentreRow = GraphicsHeight / 2;
inline constexpr int GraphicsLastColumn = GraphicsWidth - 1;
inline constexpr int GraphicsLastRow = GraphicsHeight - 1;

// Text25 is the standard 80 x 25 mode left behind at exit; Text50 is mode 3
// with the 8 x 8 font loaded, the mode every screen uses; Graphics is 0x13.
enum class VideoMode : uint8_t { Text25, Text50, Graphics };

using Rgb6 = std::array<uint8_t, 3>;

// A 6-bit DAC value as 8 bits, the top bits repeated below so that 0..63
// spreads over the whole 0..255 (63 becomes 255), as screens, PNGs and GIFs
// show the palette.
constexpr uint8_t rgb6_to_8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// A colour chart: 256 entries of red, green, blue (0..63), 768 bytes as the
// files and the DAC hold them; colour byte = group * 16 + shade.
struct ColorChart {
    std::array<uint8_t, 768> rgb{};
};

// The mouse driver's view: motion counters in mickeys and press counts since
// the last read, a position in driver coordinates (0..638 by 0..199 after
// the program sets its ranges) and the pointer state.
struct MouseDriver {
    bool present = true;
    bool pointer_visible = false;
    bool graphics_pointer = false;
    int x = 0, y = 0;
    int min_x = 0, max_x = 2 * GraphicsLastColumn, min_y = 0, max_y = GraphicsLastRow;
    int ratio_x = 8, ratio_y = 16;       // mickeys per 8 pixels
    int mickeys_x = 0, mickeys_y = 0;    // since the last motion read
    int presses[2] = {0, 0};             // left, right since the last read
    int buttons = 0;                     // bit 0 left, bit 1 right
};

// Lines the display draws over the screen in its own 8 x 8 font, at the
// resolution of the 640 x 400 canvas (platform/compositor.h): what a viewer
// tells about the picture without drawing into the memories that hold it.
// Each line is code page 437, cut at 80 columns.
struct ScreenOverlay {
    std::vector<std::string> top;  // from the first row down
    std::string bottom;            // on the last row
    bool empty() const { return top.empty() && bottom.empty(); }
};

class Pc {
public:
    virtual ~Pc() = default;

    // --- memories, written directly by the program -----------------------
    // Text cell (row r, column c), 0-based, is text[(r * 80 + c) * 2] (the
    // character, code page 437) followed by its attribute byte.
    std::array<uint8_t, TextCells * 2> text{};
    // Pixel (column c, row r) is graphics[r * 320 + c].
    std::array<uint8_t, GraphicsBytes> graphics{};
    std::array<Rgb6, 256> dac{};              // 6-bit red, green, blue
    std::array<uint8_t, 16> attribute_palette{};  // attribute colour -> DAC register
    ScreenOverlay overlay;                    // shown over either mode

    // --- display ---------------------------------------------------------
    int display_combination() const { return 8; }  // VGA with analogue colour
    VideoMode mode() const { return mode_; }
    int text_rows() const { return mode_ == VideoMode::Text25 ? 25 : TextRows; }
    // A mode set clears the memory of the new mode; with default palette
    // loading enabled it also reloads the standard VGA palette.
    void set_mode(VideoMode mode);
    void set_default_palette_loading(bool enabled) { default_palette_loading_ = enabled; }
    void load_palette(const uint8_t* rgb, int first, int count);  // count entries of 3 bytes
    void set_dac(int index, uint8_t red, uint8_t green, uint8_t blue);
    // Teletype output before the text screen exists: goes to standard output.
    void teletype(const char* text);
    // While other threads draw into the graphics memory (a drawing batch
    // with primitives they may be drawing, render/draw_batch.h), no backend
    // reads it: the window shows no graphics frame then, and shows the newest
    // at its first poll after. Set and read on the program's own thread.
    void set_graphics_drawn_elsewhere(bool drawn) { graphics_drawn_elsewhere_ = drawn; }
    bool graphics_drawn_elsewhere() const { return graphics_drawn_elsewhere_; }

    // --- keyboard ----------------------------------------------------------
    // The keyboard buffer holds raw bytes: an ordinary key is its character
    // code, an extended key is 0 followed by its scan code.
    //
    // The keyboard's poll: the backend's turn (pumping its events, the next
    // step of a key script), then whether a key waits. On the main flow only,
    // and only where a run may wait in the backend (between statements when
    // the poll is due, between frames, at key waits): everything else that
    // asks whether to stop reads key_flagged().
    bool key_waiting();
    // One relaxed load, safe from any thread: a key waits, or a thread asked
    // for one (request_push_back). What the hot paths of a run read (between
    // statements, per lit pixel, on the drawing threads) instead of the poll;
    // it changes only at the main flow's polls and key reads, and when a
    // thread requests a key.
    bool key_flagged() const { return (attention_.load(std::memory_order_relaxed) & (KeyBit | RequestBit)) != 0; }
    // One relaxed load: the backend wants its turn, so the main flow's next
    // poll between statements calls key_waiting(). The window sets it about
    // once a millisecond from a timer; the headless PC (whose key script
    // counts the polls) and the page's backend keep it set always.
    bool poll_due() const { return (attention_.load(std::memory_order_relaxed) & PollDueBit) != 0; }
    // For a backend that counts the polls of a run (the headless PC's key
    // script): a run on a thread beside the main flow, which never polls,
    // counts each of its polls here instead, and the main flow's next poll
    // adds them up. One relaxed load while nothing counts.
    void count_poll_elsewhere() {
        if ((attention_.load(std::memory_order_relaxed) & CountingBit) != 0)
            polls_elsewhere_.fetch_add(1, std::memory_order_relaxed);
    }
    uint8_t read_raw_key();       // blocks through idle() until a key waits
    void push_back(uint8_t code); // the one pushed code replaces an earlier one
    bool has_pushed_back() const { return pushed_valid_; }
    bool ctrl_held() const { return ctrl_held_; }
    void discard_keys();          // empties the buffer (not the push-back)
    // Safe from any thread: the next key_waiting() on the main flow pushes
    // the key back unless a key waits already. How a thread beside a run
    // breaks it as a key pressed would, at the run's next poll (a run's
    // failures go through its own state instead, language::RunState).
    void request_push_back(uint8_t code) {
        requested_.store(code, std::memory_order_release);
        attention_.fetch_or(RequestBit, std::memory_order_release);
    }
    // Forgets a requested code that no poll has pushed back yet.
    void cancel_push_back_request() { requested_.store(0, std::memory_order_relaxed); }

    // --- mouse -------------------------------------------------------------
    MouseDriver mouse;

    // --- the environment's own state ---------------------------------------
    // What the text environment keeps beside the memories, as a BIOS keeps
    // its data area (the write position, the saved regions, the last choices
    // of its screens). The layer that owns it makes it on first use, so a
    // newly installed PC starts it afresh, as a machine switched on does.
    std::any environment;
    bool mouse_reset();           // returns the driver's presence
    void mouse_motion(int& dx, int& dy);
    int mouse_presses(int button);

    // --- clocks ------------------------------------------------------------
    virtual uint64_t clock_ms() = 0;          // millisecond processor clock
    virtual std::time_t calendar_time() = 0;  // local calendar time

    // Called by every loop that waits for the user (the idle loop of the key
    // reader): the window backend sleeps a little and pumps events, the
    // headless backend plays the next step of its key script.
    virtual void idle() = 0;
    // Called by loops that run until a key comes (video playback) when they
    // have nothing to do before the clock reads due_ms: the window waits for
    // events until then, a few milliseconds at a time; the headless backend
    // plays the next step of its key script, as idle() does. A time already
    // past only gives the backend its turn.
    virtual void wait_until(uint64_t due_ms) {
        (void)due_ms;
        idle();
    }
    // Called at mode switches: show the memories now.
    virtual void present() {}
    // Called when a whole new frame is in the graphics memory (playback):
    // the window shows it at once, unless it showed one less than a frame
    // interval (about 1/60 s) ago; the keyboard poll then shows the newest.
    virtual void frame_drawn() {}
    // For backends: queue raw key bytes and set the Ctrl state.
    void queue_key(uint8_t code);
    void queue_extended_key(uint8_t scan);
    void set_ctrl_held(bool held) { ctrl_held_ = held; }
    // For backends, from any thread (a timer): the next poll between
    // statements gives the backend its turn.
    void set_poll_due() { attention_.fetch_or(PollDueBit, std::memory_order_relaxed); }
    // For backends that count polls: whether polls on other threads count
    // (count_poll_elsewhere), and the count since the last take.
    void count_polls_elsewhere(bool counting) {
        if (counting)
            attention_.fetch_or(CountingBit, std::memory_order_relaxed);
        else
            attention_.fetch_and(uint8_t(~CountingBit), std::memory_order_relaxed);
    }
    int take_polls_elsewhere() { return polls_elsewhere_.exchange(0, std::memory_order_relaxed); }
    // For backends whose every poll is to reach poll(): the poll stays due.
    void keep_poll_due() {
        poll_always_due_ = true;
        set_poll_due();
    }

    // What a hang-up does before the process ends: the program sets it for
    // as long as it holds work that must not be lost. False when some of
    // that work could not be kept.
    std::function<bool()> on_hang_up;

protected:
    // For backends, where they pump events: acts on a signal from outside
    // (platform/signals.h). A close request is a close of the window; a
    // hang-up runs on_hang_up, leaves the standard text mode behind and ends
    // the process with HangUpExitCode, or HangUpUnsavedExitCode when
    // on_hang_up could not keep everything.
    void act_on_outside_signal();
    // Closing is a request to leave: the program sees Esc and asks its own
    // question. An Esc of an earlier close that nothing has read yet is not
    // doubled, so repeated closes of a busy program stay one key.
    void request_close();

    // Called from key_waiting(): the window backend pumps events (at most
    // about once a millisecond) and presents (at most about 60 times a
    // second); the headless backend does nothing here.
    virtual void poll() {}

private:
    // The bits of attention_. KeyBit is written on the main flow only, as
    // the buffer and the push-back change; RequestBit by the requesting
    // thread and cleared by the poll that takes the request.
    static constexpr uint8_t KeyBit = 1, RequestBit = 2, PollDueBit = 4, CountingBit = 8;
    // Sets KeyBit when a key is pushed back or queued, else clears it.
    void note_keys();

    VideoMode mode_ = VideoMode::Text25;
    bool default_palette_loading_ = true;
    bool graphics_drawn_elsewhere_ = false;
    bool ctrl_held_ = false;
    bool close_esc_queued_ = false;
    uint8_t pushed_ = 0;
    bool pushed_valid_ = false;
    std::atomic<uint8_t> requested_{0};
    std::atomic<uint8_t> attention_{PollDueBit};
    std::atomic<int> polls_elsewhere_{0};
    bool poll_always_due_ = false;
    std::array<uint8_t, 256> buffer_{};
    int head_ = 0, count_ = 0;
};

namespace detail {
// The installed PC, read by pc() on every poll of a run (an inline load,
// not a call: a run tests it between statements and at every lit pixel).
extern Pc* installed_pc;
}  // namespace detail

// The one PC of the process. Tests and the entry point install a backend.
inline Pc& pc() { return *detail::installed_pc; }
void install_pc(std::unique_ptr<Pc> machine);
// Installs machine and hands back the one it takes the place of: a run on
// a machine of its own, beside the one the user sees.
std::unique_ptr<Pc> exchange_pc(std::unique_ptr<Pc> machine);
bool pc_installed();

// The standard VGA palettes that a mode set loads when default palette
// loading is enabled.
const std::array<Rgb6, 256>& standard_vga_palette();

}  // namespace platform

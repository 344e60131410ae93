#include "platform/pc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/keys.h"
#include "platform/signals.h"

namespace platform {

namespace {

std::unique_ptr<Pc>& installed() {
    static std::unique_ptr<Pc> machine;
    return machine;
}

void set_installed(std::unique_ptr<Pc> machine) {
    // The old machine goes after the new one is in place, as a reset of the
    // owner does it.
    detail::installed_pc = machine.get();
    installed() = std::move(machine);
}

std::array<Rgb6, 256> make_standard_palette() {
    std::array<Rgb6, 256> p{};
    // The 16 EGA colours: 0x2A for the low intensity, 0x15 added for the high.
    for (int i = 0; i < 16; ++i) {
        uint8_t lo = (i & 8) ? 0x15 : 0;
        uint8_t r = (i & 4) ? 0x2A : 0, g = (i & 2) ? 0x2A : 0, b = (i & 1) ? 0x2A : 0;
        if (i == 6) g = 0x15;  // brown
        p[i] = {uint8_t(r + lo), uint8_t(g + lo), uint8_t(b + lo)};
    }
    // A grey ramp, then hue wheels, close to the BIOS table of mode 0x13.
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
    for (int i = 32; i < 256; ++i) {
        int k = i - 32, hue = k % 24, band = k / 24;
        int level = 63 - band * 7;
        if (level < 8) level = 8;
        int seg = hue / 4, t = (hue % 4) * level / 4;
        int r = 0, g = 0, b = 0;
        switch (seg) {
            case 0: b = level; r = t; break;
            case 1: r = level; b = level - t; break;
            case 2: r = level; g = t; break;
            case 3: g = level; r = level - t; break;
            case 4: g = level; b = t; break;
            default: b = level; g = level - t; break;
        }
        p[i] = {uint8_t(r), uint8_t(g), uint8_t(b)};
    }
    return p;
}

}  // namespace

Pc* detail::installed_pc = nullptr;

void install_pc(std::unique_ptr<Pc> machine) { set_installed(std::move(machine)); }
std::unique_ptr<Pc> exchange_pc(std::unique_ptr<Pc> machine) {
    std::unique_ptr<Pc> before = std::move(installed());
    set_installed(std::move(machine));
    return before;
}
bool pc_installed() { return installed() != nullptr; }

const std::array<Rgb6, 256>& standard_vga_palette() {
    static const std::array<Rgb6, 256> palette = make_standard_palette();
    return palette;
}

void Pc::set_mode(VideoMode mode) {
    mode_ = mode;
    if (mode == VideoMode::Graphics) {
        graphics.fill(0);
    } else {
        for (int i = 0; i < TextCells; ++i) {
            text[i * 2] = ' ';
            text[i * 2 + 1] = 0x07;
        }
    }
    if (default_palette_loading_) {
        dac = standard_vga_palette();
        static const uint8_t ega[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
        std::memcpy(attribute_palette.data(), ega, 16);
        if (mode != VideoMode::Graphics) {
            // In text modes the attribute registers point into the first 64
            // DAC entries, which the BIOS loads with the EGA colours.
            for (int i = 0; i < 16; ++i) dac[ega[i]] = standard_vga_palette()[i];
        }
    }
    present();
}

void Pc::load_palette(const uint8_t* rgb, int first, int count) {
    for (int i = 0; i < count && first + i < 256; ++i) {
        dac[first + i] = {uint8_t(rgb[i * 3] & 63), uint8_t(rgb[i * 3 + 1] & 63),
                          uint8_t(rgb[i * 3 + 2] & 63)};
    }
}

void Pc::set_dac(int index, uint8_t red, uint8_t green, uint8_t blue) {
    dac[index & 255] = {uint8_t(red & 63), uint8_t(green & 63), uint8_t(blue & 63)};
}

void Pc::teletype(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void Pc::note_keys() {
    if (pushed_valid_ || count_ > 0)
        attention_.fetch_or(KeyBit, std::memory_order_relaxed);
    else
        attention_.fetch_and(uint8_t(~KeyBit), std::memory_order_relaxed);
}

bool Pc::key_waiting() {
    // A timer may set the bit again during the poll: that is a poll due
    // after this one.
    if (!poll_always_due_ && (attention_.load(std::memory_order_relaxed) & PollDueBit) != 0)
        attention_.fetch_and(uint8_t(~PollDueBit), std::memory_order_relaxed);
    poll();
    // A plain load on the poll's fast path: requests are rare. The bit goes
    // before the code is taken, so a request made meanwhile sets it again.
    if (requested_.load(std::memory_order_relaxed) != 0 ||
        (attention_.load(std::memory_order_relaxed) & RequestBit) != 0) {
        attention_.fetch_and(uint8_t(~RequestBit), std::memory_order_acquire);
        const uint8_t code = requested_.exchange(0, std::memory_order_acquire);
        if (code != 0 && !pushed_valid_ && count_ == 0) push_back(code);
    }
    return pushed_valid_ || count_ > 0;
}

uint8_t Pc::read_raw_key() {
    while (!key_waiting()) idle();
    if (pushed_valid_) {
        pushed_valid_ = false;
        note_keys();
        return pushed_;
    }
    uint8_t code = buffer_[head_];
    head_ = (head_ + 1) % int(buffer_.size());
    --count_;
    note_keys();
    return code;
}

void Pc::push_back(uint8_t code) {
    pushed_ = code;
    pushed_valid_ = true;
    note_keys();
}

void Pc::discard_keys() {
    head_ = 0;
    count_ = 0;
    note_keys();
}

void Pc::act_on_outside_signal() {
    switch (take_outside_signal()) {
        case OutsideSignal::None: break;
        case OutsideSignal::Close: request_close(); break;
        case OutsideSignal::HangUp: {
            const bool kept = !on_hang_up || on_hang_up();
            set_default_palette_loading(true);
            set_mode(VideoMode::Text25);
            present();
            std::fflush(stdout);
            // The window and the other resources of the installed PC close
            // as the process ends.
            std::exit(kept ? HangUpExitCode : HangUpUnsavedExitCode);
        }
    }
}

void Pc::request_close() {
    if (close_esc_queued_ && key_waiting()) return;
    queue_key(key::Esc);
    close_esc_queued_ = true;
}

void Pc::queue_key(uint8_t code) {
    if (count_ >= int(buffer_.size())) return;  // a full buffer drops keys, as the BIOS beeps
    buffer_[(head_ + count_) % int(buffer_.size())] = code;
    ++count_;
    note_keys();
}

void Pc::queue_extended_key(uint8_t scan) {
    if (count_ + 2 > int(buffer_.size())) return;
    queue_key(0);
    queue_key(scan);
}

bool Pc::mouse_reset() {
    mouse.mickeys_x = mouse.mickeys_y = 0;
    mouse.presses[0] = mouse.presses[1] = 0;
    mouse.pointer_visible = false;
    return mouse.present;
}

void Pc::mouse_motion(int& dx, int& dy) {
    dx = mouse.mickeys_x;
    dy = mouse.mickeys_y;
    mouse.mickeys_x = mouse.mickeys_y = 0;
}

int Pc::mouse_presses(int button) {
    int& n = mouse.presses[button & 1];
    int result = n;
    n = 0;
    return result;
}

}  // namespace platform

// The page's key mapping: the same codes as the window's for every key and
// modifier state, and the characters a layout types.
#include <gtest/gtest.h>

#include <string>

#include "platform/backends/browser_keys.h"
#include "platform/keys.h"
#ifdef VOLIBEX_HAVE_WINDOW
#include "platform/backends/sdl_window.h"
#endif

namespace {

using namespace platform::browser_mod;
using platform::map_browser_key;

std::string describe(std::optional<platform::key::KeyPress> k) {
    if (!k) return "nothing";
    return (k->extended ? "extended " : "") + std::to_string(k->code);
}

#ifdef VOLIBEX_HAVE_WINDOW
// A key as SDL and as the browser name it, with the text the browser gives
// as its key (what the layout types) when that is a character.
struct Twin {
    SDL_Keycode sdl;
    const char* key;
    const char* code;
};

TEST(browser_keymap, every_key_and_modifier_gives_the_windows_code) {
    std::vector<Twin> twins = {
        {SDLK_F1, "F1", "F1"},           {SDLK_F5, "F5", "F5"},           {SDLK_F10, "F10", "F10"},
        {SDLK_F11, "F11", "F11"},        {SDLK_F12, "F12", "F12"},        {SDLK_HOME, "Home", "Home"},
        {SDLK_UP, "ArrowUp", "ArrowUp"}, {SDLK_PAGEUP, "PageUp", "PageUp"}, {SDLK_LEFT, "ArrowLeft", "ArrowLeft"},
        {SDLK_RIGHT, "ArrowRight", "ArrowRight"}, {SDLK_END, "End", "End"}, {SDLK_DOWN, "ArrowDown", "ArrowDown"},
        {SDLK_PAGEDOWN, "PageDown", "PageDown"}, {SDLK_INSERT, "Insert", "Insert"}, {SDLK_DELETE, "Delete", "Delete"},
        {SDLK_KP_7, "Home", "Numpad7"},  {SDLK_KP_PERIOD, "Delete", "NumpadDecimal"},
        {SDLK_RETURN, "Enter", "Enter"}, {SDLK_KP_ENTER, "Enter", "NumpadEnter"}, {SDLK_ESCAPE, "Escape", "Escape"},
        {SDLK_BACKSPACE, "Backspace", "Backspace"}, {SDLK_TAB, "Tab", "Tab"},
        {SDLK_q, "q", "KeyQ"},           {SDLK_s, "s", "KeyS"},           {SDLK_a, "a", "KeyA"},
        {SDLK_1, "1", "Digit1"},         {SDLK_0, "0", "Digit0"},
    };
    // SDL's modifier bits and the page's for the same keys held.
    const struct {
        uint16_t sdl;
        unsigned page;
    } states[] = {
        {0, 0},
        {KMOD_LSHIFT, Shift},
        {KMOD_LCTRL, Ctrl},
        {KMOD_LALT, Alt | LeftAlt},
        {KMOD_RALT, Alt},
        {KMOD_LCTRL | KMOD_LALT, Ctrl | Alt | LeftAlt},
        {KMOD_LCTRL | KMOD_LSHIFT, Ctrl | Shift},
        {KMOD_LALT | KMOD_LSHIFT, Alt | LeftAlt | Shift},
    };
    for (const Twin& t : twins) {
        for (const auto& s : states) {
            SCOPED_TRACE(std::string(t.code) + " mods " + std::to_string(s.page));
            const auto window = platform::map_sdl_key(t.sdl, s.sdl);
            // A key the window gives as text input: what the browser's key says.
            if (!window && !(s.page & (Ctrl | LeftAlt))) continue;
            EXPECT_EQ(describe(map_browser_key(t.key, t.code, s.page)), describe(window));
        }
    }
}
#endif

TEST(browser_keymap, typed_characters_and_what_types_nothing) {
    const struct {
        const char* key;
        const char* code;
        unsigned mods;
        std::optional<platform::key::KeyPress> expected;
    } cases[] = {
        {"a", "KeyA", 0, platform::key::KeyPress{'a', false}},
        {"A", "KeyA", Shift, platform::key::KeyPress{'A', false}},
        {" ", "Space", 0, platform::key::KeyPress{' ', false}},
        {"é", "Digit2", 0, platform::key::KeyPress{130, false}},  // code page 437's é
        {"@", "KeyQ", Alt | AltGraph, platform::key::KeyPress{'@', false}},  // AltGr types
        {"@", "KeyQ", Ctrl | Alt | AltGraph, platform::key::KeyPress{'@', false}},
        {"€", "KeyE", AltGraph, std::nullopt},  // not in code page 437
        {"Shift", "ShiftLeft", Shift, std::nullopt},
        {"Control", "ControlLeft", Ctrl, std::nullopt},
        {"Dead", "BracketLeft", 0, std::nullopt},
        {",", "Comma", Alt | LeftAlt, std::nullopt},
        {"1", "Numpad1", NumLock, platform::key::KeyPress{'1', false}},
        {"Enter", "Enter", Alt | LeftAlt, std::nullopt},  // the page's full screen
        {"a", "KeyA", Alt | LeftAlt, std::nullopt},       // the page's square pixels
        // Layouts move the letters: Ctrl and Alt go by the key's place.
        {"q", "KeyA", Ctrl, platform::key::KeyPress{1, false}},
        {"å", "KeyW", Alt | LeftAlt, platform::key::KeyPress{17, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.code + " mods " + std::to_string(c.mods));
        EXPECT_EQ(describe(map_browser_key(c.key, c.code, c.mods)), describe(c.expected));
    }
    EXPECT_EQ(platform::page_command("Enter", "NumpadEnter", Alt), platform::PageCommand::FullScreen);
    EXPECT_EQ(platform::page_command("a", "KeyA", Alt | LeftAlt | Shift), platform::PageCommand::Aspect);
    EXPECT_EQ(platform::page_command("a", "KeyA", Alt), platform::PageCommand::None);
}

}  // namespace

#pragma once
// The key legend at the bottom of every screen: row 50 names the
// navigation keys, row 48 the function keys, row 49 separates them. A
// screen describes its legend with two strings of one-character item codes
// (for example "02X" and "12569L"); codes without an item draw nothing.
// The function-key line doubles as a menu that choose_from_legend walks.
#include <cstdint>
#include <string_view>

namespace textui {

// Draws rows 48 to 50; highlight is the function-key item code whose
// description is shown highlighted, or 0 for none.
void draw_legend(std::string_view navigation, std::string_view functions, char highlight);

// Gives the function-key line the focus: Left and Right move the highlight
// (kept in legend_index between calls), Enter returns the function key of
// the highlighted item, any other key returns unchanged. The legends are
// drawn again without highlight before returning.
uint8_t choose_from_legend(std::string_view navigation, std::string_view functions);

// The highlighted item of the function-key line while it has the focus.
int16_t& legend_index();

// The key an item of the function-key legend stands for ("0" and "L" give
// F10, "C" F3, "S" F7, a digit d gives 58 + d); 0 for codes without one.
uint8_t legend_function_key(char code);

}  // namespace textui

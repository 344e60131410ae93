#pragma once
// The pointer's motion over the 640 x 400 canvas as the mouse driver counts
// it, for the backends that have a real pointer (the window, the page).
#include <algorithm>

#include "platform/pc.h"

namespace platform {

class PointerMotion {
public:
    // The pointer stands at x, y without having moved there (it came into
    // the canvas): nothing to count from.
    void anchor(int x, int y) {
        x_ = x;
        y_ = y;
    }
    // The pointer moved to x, y on the canvas. Motion counts in mickeys as
    // the driver's ratio says (ratio mickeys per 8 driver pixels): eighths
    // of a mickey per canvas column and sixteenths per canvas row, what did
    // not make a whole mickey kept for the next motion. The driver's
    // coordinates are the canvas columns and half its rows, clamped to its
    // ranges.
    void move_to(int x, int y, MouseDriver& mouse) {
        rest_x_ += (x - x_) * mouse.ratio_x;
        rest_y_ += (y - y_) * mouse.ratio_y;
        mouse.mickeys_x += rest_x_ / 8;
        mouse.mickeys_y += rest_y_ / 16;
        rest_x_ %= 8;
        rest_y_ %= 16;
        anchor(x, y);
        mouse.x = std::clamp(x, mouse.min_x, mouse.max_x);
        mouse.y = std::clamp(y / 2, mouse.min_y, mouse.max_y);
    }

private:
    int x_ = 0, y_ = 0;
    int rest_x_ = 0, rest_y_ = 0;
};

}  // namespace platform

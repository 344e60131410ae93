#include "platform/pc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every 6-bit value: its bits survive on top, the order is kept, the ends reach 0 and 255, and
// each lands within one step of its exact share of 255.
TEST(pc_palette, rgb6_to_8_spreads_every_value_over_the_whole_range) {
    for (int v = 0; v < 64; ++v) {
        SCOPED_TRACE(v);
        const uint8_t wide = platform::rgb6_to_8(uint8_t(v));
        EXPECT_EQ(wide >> 2, v) << "the 6 bits survive";
        if (v > 0) {
            EXPECT_GT(wide, platform::rgb6_to_8(uint8_t(v - 1)));
        }
        EXPECT_LT(std::abs(wide - v * 255.0 / 63.0), 1.0);
    }
    EXPECT_EQ(platform::rgb6_to_8(0), 0);
    EXPECT_EQ(platform::rgb6_to_8(63), 255);
}

}  // namespace

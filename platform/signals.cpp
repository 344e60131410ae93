#include "platform/signals.h"

#include "platform/pc.h"

namespace platform {

void raise_signal(uint8_t code) {
    if (!pc().key_waiting()) pc().push_back(code);
}

bool signal_pending() { return pc().key_waiting(); }

uint8_t take_signal() {
    uint8_t code = pc().read_raw_key();
    if (code == 0) code = pc().read_raw_key();
    return code;
}

}  // namespace platform

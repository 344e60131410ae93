#include "shell/program.h"

#include "platform/pc.h"

namespace shell {

int run_program() {
    platform::pc().set_mode(platform::VideoMode::Text50);
    platform::pc().read_raw_key();
    return 0;
}

}  // namespace shell

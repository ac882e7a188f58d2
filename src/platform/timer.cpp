// delay() and the clock: real time in a window, a virtual clock otherwise, so that headless
// runs and tests spend no real time waiting.
#include "platform/timer.h"

#include "platform/host.h"
#include "platform/internal.h"

namespace {
const std::time_t start_time = std::time(nullptr);
uint64_t virtual_ms = 0;

bool real_time() { return platform::display_open() && !platform::headless(); }
}  // namespace

void delay(unsigned ms) { platform::wait_point(platform::WaitKind::Delay, ms); }

std::time_t dos_time() {
    if (real_time()) return std::time(nullptr);
    return start_time + static_cast<std::time_t>(virtual_ms / 1000);
}

namespace platform {

uint64_t virtual_clock_ms() { return virtual_ms; }
void advance_virtual_clock(uint64_t ms) { virtual_ms += ms; }

}  // namespace platform

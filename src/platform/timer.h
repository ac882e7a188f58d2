// Timer services: millisecond delays and the clock (virtual in headless runs).
#pragma once
#include <cstdint>
#include <ctime>

// Blocks for `ms` milliseconds, keeping the window alive; a wait point for input scripts.
void delay(unsigned ms);
// Seconds since the epoch (virtual clock in headless runs, starting at the real time).
std::time_t dos_time();

namespace platform {
// Milliseconds of virtual time passed since the program started; it moves only through
// advance_virtual_clock (delays and input-script waits when no window is open).
uint64_t virtual_clock_ms();
void advance_virtual_clock(uint64_t ms);
}  // namespace platform

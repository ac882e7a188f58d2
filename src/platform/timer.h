// Timer services: millisecond delays and the clock (virtual in headless runs).
#pragma once
#include <ctime>

// Blocks for `ms` milliseconds, keeping the window alive; a wait point for input scripts.
void delay(unsigned ms);
// Seconds since the epoch (virtual clock in headless runs, starting at the real time).
std::time_t dos_time();

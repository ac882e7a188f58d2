// The BIOS keyboard: a queue of 16-bit key codes (scan code high, character low).
#pragma once
#include <cstddef>
#include <cstdint>

// Keyboard status byte of the BIOS data area (0040:0096); bit 4 (0x10) marks an enhanced
// keyboard, which is always present here.
int bios_keyboard_status();
// INT 16h function 01h/11h: the code of the waiting key, left in the queue, or -1 when none.
// A wait point for input scripts (the view loop polls with it).
int bios_key_peek(bool enhanced);
// INT 16h function 00h/10h: waits for a key, removes it and returns its code.
int bios_key_read(bool enhanced);
// INT 21h function 0Ch with AL = 0: empties the type-ahead queue.
void dos_key_flush();

namespace platform {
// The BIOS buffer holds 15 keys; a key typed into a full buffer is lost.
constexpr std::size_t key_queue_capacity = 15;
// Adds a key code to the queue (window events, input scripts, tests).
void key_push(uint16_t code);
int key_queue_size();
}  // namespace platform

// The BIOS codes of the PC keys: one table for the typewriter keys, one for the other keys,
// looked up by character, by script name and by SDL keycode.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// A key of the typewriter block: its scan code, the characters it types, and the code it
// gives with Ctrl (0 when the BIOS gives none).
struct CharKey {
    uint8_t scan;
    char plain, shifted;
    uint16_t ctrl;
};

// A key outside the typewriter block, with its code per modifier state (0: no code).
// On keypad keys with `numpad` set, NumLock swaps the plain and the shifted code.
struct SpecialKey {
    const char* name;  // name in input scripts
    int32_t sdl_key;   // SDL keycode
    uint16_t plain, shift, ctrl;
    bool numpad;
};

// The BIOS code of a printable ASCII character (US layout scan code), if it has one.
std::optional<uint16_t> char_key_code(char c);
// The typewriter key whose unshifted character is `c`.
const CharKey* char_key(char c);
const SpecialKey* special_key_by_sdl(int32_t sdl_key);
// Script names: a printable character stands for itself; the names of the special table
// ("Enter", "Up", "F1", ...), case-insensitive; "Ctrl" or "Shift" before a name or letter
// ("CtrlA", "CtrlUp", "ShiftTab") selects that column.
std::optional<uint16_t> key_code_by_name(std::string_view name);

}  // namespace platform

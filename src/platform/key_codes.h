// The BIOS codes of the PC keys: one table for the typewriter keys, one for the other keys,
// looked up by character, by script name and by SDL keycode; and the translation of the
// window's key and text events into those codes.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// A key press as the window reports it: the SDL keycode and the SDL modifier bits.
struct KeyPress {
    int32_t sdl_key;
    uint16_t sdl_mod;
};

// What one key press does: queue a code, toggle fullscreen (Alt+Enter), or neither.
struct KeyAction {
    std::optional<uint16_t> code;
    bool toggle_fullscreen = false;
};

// Turns the window's key-down and text events into BIOS codes. Plain typing arrives as text,
// so that shifted characters follow the user's layout; special keys and Ctrl combinations
// come from the key-down, which then swallows the text SDL sends for the same press (it
// arrives between the key-down and the key-up).
class KeyTranslator {
public:
    KeyAction key_down(KeyPress press);
    std::vector<uint16_t> text(std::string_view utf8);
    void key_up() { swallow_text_ = false; }

private:
    bool swallow_text_ = false;
};

}  // namespace platform

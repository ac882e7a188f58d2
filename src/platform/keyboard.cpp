// The BIOS type-ahead queue, the BIOS and DOS keyboard services over it, and the C library's
// getch and kbhit.
#include "platform/keyboard.h"

#include <deque>
#include <optional>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/internal.h"

namespace {

std::deque<uint16_t> type_ahead;
// The scan code getch returns on its next call, after the 0 of an extended key.
std::optional<int> pending_scan;

// What the standard services (00h, 01h) report for an enhanced code: keys of the separate
// cursor block lose their 0xE0, the keypad Enter and slash get their main-keyboard scan
// codes, and keys an 84-key keyboard does not have are dropped (nullopt).
std::optional<uint16_t> standard_code(uint16_t code) {
    const int scan = code >> 8;
    const int ch = code & 0xFF;
    if (scan == 0xE0) return static_cast<uint16_t>((ch == '/' ? 0x35 : 0x1C) << 8 | ch);
    if (scan > 0x84) return std::nullopt;
    if (ch == 0xE0 && scan != 0) return static_cast<uint16_t>(scan << 8);
    return code;
}

// The code at the head of the queue as the chosen service reports it, or -1.
int head(bool enhanced) {
    while (!type_ahead.empty()) {
        if (enhanced) return type_ahead.front();
        if (const auto code = standard_code(type_ahead.front())) return *code;
        type_ahead.pop_front();
    }
    return -1;
}

}  // namespace

int bios_keyboard_status() { return 0x10; }

int bios_key_peek(bool enhanced) {
    if (const int code = head(enhanced); code >= 0) return code;
    platform::wait_point(platform::WaitKind::KeyPoll);
    return head(enhanced);
}

int bios_key_read(bool enhanced) {
    platform::pump_if_due();
    for (;;) {
        if (const int code = head(enhanced); code >= 0) {
            type_ahead.pop_front();
            return code;
        }
        platform::wait_point(platform::WaitKind::KeyRead);
    }
}

// The DOS flush also forgets the second half of an extended key getch has begun.
void dos_key_flush() {
    type_ahead.clear();
    pending_scan.reset();
}

int getch() {
    if (pending_scan) {
        const int scan = *pending_scan;
        pending_scan.reset();
        return scan;
    }
    const int code = bios_key_read(true);
    const int ch = code & 0xFF;
    const int scan = code >> 8;
    if ((ch == 0 || ch == 0xE0) && scan != 0) {
        pending_scan = scan;
        return 0;
    }
    return ch;
}

int kbhit() {
    platform::wait_point(platform::WaitKind::KeyTest);
    return pending_scan || !type_ahead.empty() ? 1 : 0;
}

namespace platform {

void key_push(uint16_t code) {
    if (type_ahead.size() < key_queue_capacity) type_ahead.push_back(code);
}

int key_queue_size() { return static_cast<int>(type_ahead.size()); }

}  // namespace platform

// What every fuzz target shares: a headless display with no input script, a scratch working
// directory, and steps that may wait for keys run with a queue of typed keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Opens the headless display and moves into a fresh scratch directory, once per process.
void set_up();

// Runs step with a full keyboard queue, so that every message it shows gets its key, and
// flushes the keys it left. A step that waits for more keys than the queue holds is stopped
// at that wait; false then.
template <class Step>
bool with_keys(Step&& step);

// The bytes as a string cut at the first zero byte and to at most `limit` bytes.
std::string text_of(const uint8_t* data, std::size_t size, std::size_t limit);

// Implementation of with_keys.
struct KeysRanOut {};
void fill_key_queue();
void flush_keys();

template <class Step>
bool with_keys(Step&& step) {
    fill_key_queue();
    try {
        step();
    } catch (const KeysRanOut&) {
        flush_keys();
        return false;
    }
    flush_keys();
    return true;
}

}  // namespace fuzz

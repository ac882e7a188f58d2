// The formula history (HISTMAX slots, newest first) and the formula file func.krv.
#pragma once
#include <chrono>
#include <optional>

constexpr int HISTMAX = 100;  // history slots
constexpr int HISTLEN = 120;  // bytes of a slot, terminator included

extern char ExFunc[HISTMAX][HISTLEN];
extern int PFUNC;  // first history slot shown by the editor

// The 48 built-in formulas (slots 0..47 at load); the one place that gives their count.
extern const char* const builtin_formulas[48];

// Puts the built-in formulas back into slots 0..47, empties the rest and sets PFUNC to 0:
// the history as it stands when the program starts.
void restore_builtin_history();
// Fills the slots from func.krv; a missing file is created empty. Returns false, reading and
// changing nothing, when func.krv is not a regular file (a FIFO, device, socket or folder).
bool load_history();
// Writes all slots of the table to func.krv as replace_file_contents does
// (services/file_replace.h): atomically where it can, otherwise as the in-place write did;
// false when the file cannot be written.
bool save_history(const char (&table)[HISTMAX][HISTLEN] = ExFunc);
// Removes what saves of func.krv and func.old left behind when their program was killed.
void remove_save_leftovers();
// Inserts a non-empty text as the newest entry and advances PFUNC while it is below the last
// slot.
void file_formula(const char* text);
// The history as the main thread last published it, for a save from any thread (the stop
// thread ends the program with it while the main thread may be changing ExFunc).
// The main thread publishes once the history is in place at start-up and after each change.
void publish_history();
// Saves the published history, one save at a time; true without writing anything when no
// history was published yet (func.krv is then left as it was).
bool save_published_history();
// The same for a thread that must not wait for ever: nullopt when another save has not ended
// within the limit (it may be blocked on the file).
std::optional<bool> save_published_history(std::chrono::milliseconds wait_limit);

// Copies func.krv to func.old byte for byte; a missing func.krv leaves func.old alone.
void backup_history();

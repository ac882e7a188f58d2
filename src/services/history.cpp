// The formula history table and its file: loading with the original's byte rules, saving
// with the promises of file_replace.h, filing new formulas, and the backup copy.
#include "services/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "services/file_replace.h"

char ExFunc[HISTMAX][HISTLEN];
int PFUNC = 0;

namespace {

constexpr const char* formula_file = "func.krv";
constexpr const char* backup_file = "func.old";

// Byte values with a meaning while reading the file as the original's text mode did.
constexpr int byte_cr = 13;
constexpr int byte_eof_mark = 26;
constexpr int byte_stop = 255;

// The history holds the built-in examples from the start of the run.
[[maybe_unused]] const bool builtins_in_place = (restore_builtin_history(), true);

// Copies text into a slot, cut to 119 bytes, and clears the rest of the slot.
void set_slot(char* slot, const char* text) {
    const size_t n = strnlen(text, HISTLEN - 1);
    std::memcpy(slot, text, n);
    std::memset(slot + n, 0, HISTLEN - n);
}

}  // namespace

void restore_builtin_history() {
    for (int i = 0; i < HISTMAX; ++i)
        set_slot(ExFunc[i], i < int{std::size(builtin_formulas)} ? builtin_formulas[i] : "");
    PFUNC = 0;
}

bool load_history() {
    struct stat st {};
    if (stat(formula_file, &st) != 0) {
        // Only a missing file is created; an existing one that cannot be read is kept.
        if (errno == ENOENT) {
            if (std::FILE* created = std::fopen(formula_file, "wx")) std::fclose(created);
        }
        return true;
    }
    // A FIFO, device or socket is not opened at all: reading it could wait for ever.
    if (!S_ISREG(st.st_mode)) return false;
    // Opened without blocking all the same, in case it became a FIFO since the look.
    const int fd = open(formula_file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::FILE* f = regular ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        close(fd);
        return regular;
    }
    for (int i = 0; i < HISTMAX; ++i) {
        char* slot = ExFunc[i];
        for (int j = 0; j < HISTLEN;) {
            int c = std::getc(f);
            if (c == byte_cr) continue;
            if (c == EOF || c == byte_stop || c == byte_eof_mark) {
                slot[HISTLEN - 1] = 0;
                std::fclose(f);
                return true;
            }
            slot[j++] = static_cast<char>(c);
            if (c == 0) break;
        }
        // A record of 120 bytes or more without a zero is cut at 119 bytes; the load goes on
        // with the next slot at the byte after the 120th.
        slot[HISTLEN - 1] = 0;
    }
    std::fclose(f);
    return true;
}

bool save_history(const char (&table)[HISTMAX][HISTLEN]) {
    std::string bytes;
    bytes.reserve(HISTMAX * 16);
    for (const auto& slot : table) {
        const size_t n = strnlen(slot, HISTLEN);
        bytes.append(slot, n);
        if (n < HISTLEN) bytes.push_back('\0');
    }
    return replace_file_contents(formula_file, bytes);
}

void remove_save_leftovers() {
    remove_replace_leftovers(formula_file);
    remove_replace_leftovers(backup_file);
}

void file_formula(const char* text) {
    if (!text || !text[0]) return;
    std::memmove(ExFunc[1], ExFunc[0], sizeof ExFunc - sizeof ExFunc[0]);
    set_slot(ExFunc[0], text);
    if (PFUNC < HISTMAX - 1) ++PFUNC;
}

void backup_history() {
    std::FILE* f = std::fopen(formula_file, "rb");
    if (!f) return;
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    const bool read_ok = !std::ferror(f);
    std::fclose(f);
    if (read_ok) replace_file_contents(backup_file, bytes);
}

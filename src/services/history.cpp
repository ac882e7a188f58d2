// The formula history table and its file: loading with the original's byte rules, saving
// through a temporary file renamed over func.krv, filing new formulas, and the backup copy.
#include "services/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

char ExFunc[100][120];
int PFUNC = 0;

namespace {

constexpr int slots = 100;
constexpr int slot_size = 120;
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
    const size_t n = strnlen(text, slot_size - 1);
    std::memcpy(slot, text, n);
    std::memset(slot + n, 0, slot_size - n);
}

// Permission bits for a new file, as open(..., 0666) under the current umask would give.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Replaces path with the given bytes: they go to a temporary file in the same directory,
// which is flushed to disk and renamed over path. On any failure the temporary file is
// removed and path is left exactly as it was.
bool replace_file(const char* path, const std::string& bytes) {
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;

    struct stat old {};
    const mode_t mode = stat(path, &old) == 0 ? (old.st_mode & 07777) : new_file_mode();

    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), path) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

void restore_builtin_history() {
    for (int i = 0; i < slots; ++i) set_slot(ExFunc[i], i < 48 ? builtin_formulas[i] : "");
    PFUNC = 0;
}

void load_history() {
    std::FILE* f = std::fopen(formula_file, "rb");
    if (!f) {
        // Only a missing file is created; an existing one that cannot be read is kept.
        if (errno == ENOENT) {
            if (std::FILE* created = std::fopen(formula_file, "wx")) std::fclose(created);
        }
        return;
    }
    for (int i = 0; i < slots; ++i) {
        char* slot = ExFunc[i];
        for (int j = 0; j < slot_size;) {
            int c = std::getc(f);
            if (c == byte_cr) continue;
            if (c == EOF || c == byte_stop || c == byte_eof_mark) {
                slot[slot_size - 1] = 0;
                std::fclose(f);
                return;
            }
            slot[j++] = static_cast<char>(c);
            if (c == 0) break;
        }
        // A record of 120 bytes or more without a zero is cut at 119 bytes; the load goes on
        // with the next slot at the byte after the 120th.
        slot[slot_size - 1] = 0;
    }
    std::fclose(f);
}

bool save_history(const char (&table)[100][120]) {
    std::string bytes;
    bytes.reserve(slots * 16);
    for (const auto& slot : table) {
        const size_t n = strnlen(slot, slot_size);
        bytes.append(slot, n);
        if (n < slot_size) bytes.push_back('\0');
    }
    return replace_file(formula_file, bytes);
}

void file_formula(const char* text) {
    if (!text || !text[0]) return;
    std::memmove(ExFunc[1], ExFunc[0], sizeof ExFunc - sizeof ExFunc[0]);
    set_slot(ExFunc[0], text);
    if (PFUNC < 99) ++PFUNC;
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
    if (read_ok) replace_file(backup_file, bytes);
}

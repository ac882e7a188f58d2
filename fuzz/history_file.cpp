// Fuzz target of the formula file: the bytes are func.krv; the history loaded from it, saved
// and loaded again must be the same list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "services/history.h"

namespace {

void write_formula_file(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen("func.krv", "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror("fuzz: func.krv");
        std::abort();
    }
}

// The history as a start of the program leaves it after loading func.krv.
void load_fresh() {
    restore_builtin_history();
    load_history();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::set_up();
    write_formula_file(data, size);
    load_fresh();
    static char first[100][120];
    std::memcpy(first, ExFunc, sizeof first);
    for (const auto& slot : ExFunc) {
        if (slot[119] != '\0') std::abort();  // every slot holds a terminated text
    }
    if (!save_history()) {
        std::perror("fuzz: save_history");
        std::abort();
    }
    load_fresh();
    if (std::memcmp(first, ExFunc, sizeof first) != 0) std::abort();
    return 0;
}

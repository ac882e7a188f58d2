// The benchmarks' clock: the thread's processor time, and a chain of dependent integer
// additions, one a cycle, whose time in the same run gives the cycles of a loop timed beside
// it (this virtual machine has no cycle counter).
#pragma once
#include <time.h>

#include <cstdint>

namespace cycle_chain {

constexpr int64_t adds_a_turn = 64;

// The thread's processor time in seconds: a loop preempted for other work loses none of it.
inline double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// turns * adds_a_turn dependent additions.
[[gnu::noinline]] inline uint64_t run(int64_t turns) {
    uint64_t x = 0;
    for (int64_t t = 0; t < turns; ++t) {
        for (int i = 0; i < adds_a_turn / 8; ++i) {
#if defined(__x86_64__)
            asm volatile(
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                : "+r"(x));
#else
            // Elsewhere the compiler's own additions, each kept apart from the next.
            for (int k = 0; k < 8; ++k) {
                x += 1;
                asm volatile("" : "+r"(x));
            }
#endif
        }
    }
    return x;
}

}  // namespace cycle_chain

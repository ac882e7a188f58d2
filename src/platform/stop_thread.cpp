// The stop thread: takes SIGINT and SIGTERM for the whole process, so that a stop never waits
// for the main thread to reach its next event pump, and tells long computations on the main
// thread when their next event pump is due.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <thread>

#include "platform/host.h"

namespace platform {

std::atomic<bool> work_pump_due{false};

namespace {

// Computations pump window events about this often (a closed window then ends the program
// within about this time, whatever they compute).
constexpr long work_pump_interval_ns = 50'000'000;

thread_local bool on_main_thread = false;

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void start_stop_thread(int (*on_stop)()) {
    const sigset_t set = stop_signal_set();
    // Every thread started from here on inherits the blocked signals, so the kernel can only
    // hand them to the stop thread's wait.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    on_main_thread = true;
    std::thread([set, on_stop] {
        const timespec slice{0, work_pump_interval_ns};
        for (;;) {
            if (sigtimedwait(&set, nullptr, &slice) > 0) _exit(on_stop());
            work_pump_due.store(true, std::memory_order_relaxed);
        }
    }).detach();
}

void pump_from_work() {
    if (!on_main_thread) return;
    work_pump_due.store(false, std::memory_order_relaxed);
    pump();
}

}  // namespace platform

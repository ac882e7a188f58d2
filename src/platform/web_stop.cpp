// The stop services in the browser build: a page gets no SIGINT or SIGTERM, so nothing waits
// for signals. No thread raises the work pump flag either: it stays up, and every few hundred
// calls of a long computation on the main thread look at the clock, so that evaluations that
// test no key (a curve of a long series) still hand the thread to the browser now and then.
// The threaded build's workers compute without pumping: only the main thread owns the page.
#include <emscripten/threading.h>

#include "platform/backend.h"
#include "platform/host.h"

namespace platform {

std::atomic<bool> work_pump_due{true};

void start_stop_thread(int (*)()) {}

void serve_stop_signal() {}

bool stop_thread_refused() { return false; }

void pump_from_work() {
    constexpr unsigned calls_per_look = 256;
    static unsigned calls = 0;
    if (!emscripten_is_main_runtime_thread()) return;
    if (++calls % calls_per_look == 0) pump_if_due();
}

}  // namespace platform

// A plain fan-out of independent work items over a few threads: the stand-in for a shared
// worker pool wherever a batch of rows or columns is computed at once.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Calls work(i) once for every i in 0 .. items - 1, spread over `threads` threads (the caller's
// own among them); returns when all calls have returned. Items are taken in ascending order
// from a shared counter, so a slow item holds up no other thread.
template <class Work>
void fan_out(int threads, int64_t items, Work&& work) {
    std::atomic<int64_t> next{0};
    auto run = [&] {
        for (int64_t i = next++; i < items; i = next++) work(i);
    };
    const int64_t helpers = std::clamp<int64_t>(std::min<int64_t>(threads, items) - 1, 0, 1024);
    std::vector<std::jthread> pool;
    pool.reserve(static_cast<size_t>(helpers));
    for (int64_t t = 0; t < helpers; ++t) pool.emplace_back(run);
    run();
}

// Bilinear approximation (BLA) of runs of perturbation steps: while a pixel's delta z is small
// beside the reference orbit, 2^k steps from Z_m act on it as z -> A z + B dc, with A and B
// that depend on the orbit alone, valid while |z| < R. The tables hold, for every level k, the
// runs that start at m = 1 + j 2^k, each merged from the two runs of the level below.
//
// The method was put forward by Zhuoran on fractalforums.org ("Another solution to
// perturbation glitches", 2021) and is described with its merging rule by Claude
// Heiland-Allen, "Deep zoom theory and practice (again)" (mathr.co.uk, 2022) and by Robert
// Munafo, "Bivariate Linear Approximation" (mrob.com, 2023). One step from Z_m is
// z' = 2 Z_m z + z^2 + dc: A = 2 Z_m, B = 1 (0 for a Julia set, which has no dc), and the
// dropped z^2 stays below eps |A z| while |z| < eps |A|. Run x followed by run y is
// A = A_y A_x, B = A_y B_x + B_y, R = min(R_x, (R_y - |B_x| |dc|max) / |A_x|).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deep/floatexp.h"
#include "deep/reference_orbit.h"

// One run: z -> a z + b dc for |z|^2 < r2. 64 bytes, a cache line.
struct BlaRun {
    FexpC a, b;
    FexpNorm r2;  // the validity radius squared
};

// Memory of a table's runs: from 2 MiB on, aligned to 2 MiB and offered to Linux's transparent
// huge pages (madvise), so that its first touch costs one page fault every 2 MiB rather than
// every 4 KiB, otherwise a large part of the tables' cost on a small image. Where the system
// gives no huge pages, 4 KiB pages serve as before.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U>
    explicit HugePageAllocator(const HugePageAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    bool operator==(const HugePageAllocator&) const = default;
};

class BlaTables {
public:
    // Tables of the runs of `orbit` for deltas of the constant up to |dc|^2 <= dc_max2.
    BlaTables(const Orbit& orbit, bool julia, FexpNorm dc_max2);

    // The longest run from m of at least 2^shortest (shortest >= 1) and at most `room` steps
    // that is valid for a delta of squared magnitude z2d (in double; 0 when below the double
    // range, then zn is used), or nullptr; `length` is set to its steps.
    const BlaRun* find(int64_t m, int64_t room, double z2d, const FexpNorm& zn, int shortest,
                       int64_t& length) const;

    // Number of levels, the runs of one step included.
    int levels() const { return static_cast<int>(level_start_.size()); }

private:
    // Every level in one array: level k (from 1) holds the runs from 1 + j 2^k at
    // runs_[level_start_[k - 1] + j], up to level_start_[k].
    std::vector<BlaRun, HugePageAllocator<BlaRun>> runs_;
    std::vector<size_t> level_start_;
};

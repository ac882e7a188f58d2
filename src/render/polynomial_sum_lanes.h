// The lane engine of the power-sum kernels: the points of a row flow through V vectors of
// lanes held in registers, each lane iterating one point with formula_count's own evaluation
// and tests; a lane whose point is done stores its record and takes the row's next point at
// once. Lanes left without a point hold z = a = 0, which stays 0.
//
// The step is z_parse's operations in z_parse's order: c_mul(z, z) from the squares of z kept
// from the last step's escape test (the same products of the same values), then r = c_mul(r, z)
// up to z^n, then the join with the addend. Faults need no flag test: from finite values these
// operations raise a fault flag only by overflowing, and the infinity, or the NaN it turns into,
// reaches the iterate, so a lane fails exactly where its iterate is not finite (z_parse then
// sets ERR and leaves OVER_flow clear). The fault flags the lanes raise are the caller's to
// clear.
#pragma once
#include <cfloat>
#include <cstdint>

#include "render/polynomial_sum_row.h"

namespace power_sums {

enum class Test : uint8_t { diverge, converge, both };  // formula_count's div 1, 0, other

// z^n from z and its squares: c_mul(z, z) as zr*zr - zi*zi and zr*zi + zi*zr (the same
// product twice), then r = c_mul(r, z) up to n; N is n, or 0 for power.
template <class Simd, int N>
[[gnu::always_inline]] inline void power_of(typename Simd::vec zr, typename Simd::vec zi,
                                            typename Simd::vec sr, typename Simd::vec si, int power,
                                            typename Simd::vec& re, typename Simd::vec& im) {
    const typename Simd::vec t = Simd::mul(zr, zi);
    re = Simd::sub(sr, si);
    im = Simd::add(t, t);
    for (int m = 2; m < (N == 0 ? power : N); ++m) {
        const typename Simd::vec r = Simd::sub(Simd::mul(re, zr), Simd::mul(im, zi));
        im = Simd::add(Simd::mul(re, zi), Simd::mul(im, zr));
        re = r;
    }
}

// z^n (re, im) joined to the addend a as z_parse joins them: c_add or c_sub.
template <class Simd, SumJoin J>
[[gnu::always_inline]] inline void join(typename Simd::vec& re, typename Simd::vec& im,
                                        typename Simd::vec ar, typename Simd::vec ai) {
    if constexpr (J == SumJoin::plus) {
        re = Simd::add(re, ar);
        im = Simd::add(im, ai);
    } else if constexpr (J == SumJoin::minus) {
        re = Simd::sub(re, ar);
        im = Simd::sub(im, ai);
    } else {
        re = Simd::sub(ar, re);
        im = Simd::sub(ai, im);
    }
}

namespace {

// Of the bits set in bits, the lowest count.
uint32_t lowest_bits(uint32_t bits, int count) {
    while (__builtin_popcount(bits) > count) bits &= ~(0x80000000u >> __builtin_clz(bits));
    return bits;
}

}  // namespace

// Simd is one instruction set's vector of doubles:
//   vec, lanes; set1(a), load(p) and store(p, a) of 64-byte aligned memory; add, sub, mul;
//   blend(a, b, bits): b in the lanes of bits, a elsewhere;
//   expand(p, bits): p[0], p[1], ... in the lanes of bits in turn, 0 elsewhere, reading no
//   more elements than bits has;
//   above(a, b): the bits of the lanes where a <= b does not hold (a NaN is above);
//   below(a, b), greater(a, b): the bits of the lanes where a < b, a > b (ordered: false
//   with a NaN); nan(a): the bits of the lanes where a is NaN.
// N is n of z^n, or 0 for the row's power.
template <class Simd, int V, int N, SumJoin J, Test T>
class SumLanes {
    using vec = typename Simd::vec;
    static constexpr int lanes = Simd::lanes;
    static constexpr int slots = V * lanes;
    static_assert(slots <= 32, "one bit per lane in a 32-bit mask");
    static constexpr bool diverge = T != Test::converge;
    static constexpr bool converge = T != Test::diverge;
    static constexpr int64_t no_deadline = INT64_MAX;
    static constexpr int64_t poll_steps = 4096;  // steps between polls

public:
    explicit SumLanes(PowerSumRow& row)
        : row_(row),
          // A lane whose iterate is not finite has |z|^2 above any finite bound, so a bound of
          // at most DBL_MAX finds every failed lane among those above it.
          bound_(diverge && row.sikit2 <= DBL_MAX ? row.sikit2 : DBL_MAX),
          // From a point's count 0 to its last count: at least 1 with a convergence test,
          // which a point's first iterate never meets.
          steps_to_last_(row.last > (converge ? 1 : 0) ? row.last : (converge ? 1 : 0)),
          cre_(Simd::set1(row.cre)),
          cim_(Simd::set1(row.cim)) {
        row_.last_failed = false;
    }

    // Computes the records of the whole row: V vectors while the row has points enough to
    // keep them busy; once it has none left, the last lanes' points in two vectors while they
    // need more than one (with V above 2: fewer lanes idle at the row's end, and two vectors
    // still hide most of a step's latency), then in one.
    void run() {
        if (row_.n <= 0) return;
        if constexpr (V > 2) {
            while (!iterate<V>()) row_.poll();
            gather_into_first_lanes();
            while (!iterate<2>()) row_.poll();
            gather_into_first_lanes();
        } else if constexpr (V > 1) {
            while (!iterate<V>()) row_.poll();
            gather_into_first_lanes();
        }
        while (!iterate<1>()) row_.poll();
    }

private:
    // The lanes of one vector: the iterate, its squares, the addend.
    struct Lanes {
        vec zr, zi;
        vec sr, si;
        vec ar, ai;
    };

    // Lane state between the two phases of run(), one array element per lane.
    struct alignas(64) Book {
        alignas(64) double zr[slots] = {}, zi[slots] = {};
        alignas(64) double ar[slots] = {}, ai[slots] = {};
    };

    static constexpr uint32_t lanes_of(int w) {
        return w * lanes >= 32 ? ~0u : (1u << (w * lanes)) - 1u;
    }

    // One step of the lanes of a: the new iterate and its squares; the bits of the lanes whose
    // |z|^2 is above the bound, and with a convergence test those whose iterate moved less
    // than the convergence distance.
    [[gnu::always_inline]] void step(Lanes& a, vec bound, vec newton2, unsigned& above,
                                     unsigned& near) const {
        vec re, im;
        power_of<Simd, N>(a.zr, a.zi, a.sr, a.si, row_.power, re, im);
        join<Simd, J>(re, im, a.ar, a.ai);
        if constexpr (converge) {
            const vec dr = Simd::sub(re, a.zr);
            const vec di = Simd::sub(im, a.zi);
            near = Simd::below(Simd::add(Simd::mul(dr, dr), Simd::mul(di, di)), newton2);
        }
        a.zr = re;
        a.zi = im;
        a.sr = Simd::mul(re, re);
        a.si = Simd::mul(im, im);
        above = Simd::above(Simd::add(a.sr, a.si), bound);
    }

    // The bits of the lanes of the first w vectors whose point reached its last count at this
    // step; moves next_due_ to the earliest deadline after it.
    uint32_t reached_last(int w) {
        uint32_t bits = 0;
        int64_t due = step_ + 1 + steps_to_last_;  // of the points the lanes take now
        for (int s = 0; s < w * lanes; ++s) {
            const int64_t deadline = slot_[s].deadline;
            if (deadline <= step_) {
                bits |= 1u << s;
            } else if (deadline < due) {
                due = deadline;
            }
        }
        next_due_ = due;
        return bits;
    }

    // Records the points of the lanes of one vector done at this step (bits from lane 0 of
    // vector v): among the candidates, those that failed (their iterate not finite), those
    // that met the test (met: the escape test of a step, or the convergence test of a step
    // after the first) and those at their last count. Returns their bits.
    [[gnu::always_inline]] unsigned finish(int v, unsigned candidates, unsigned failed,
                                           unsigned met) {
        unsigned done = 0;
        for (; candidates != 0; candidates &= candidates - 1) {
            const int k = __builtin_ctz(candidates);
            const int s = v * lanes + k;
            const Slot& slot = slot_[s];
            if (slot.point < 0) continue;
            const int64_t kn = step_ - slot.first_step;
            const bool fails = (failed >> k & 1u) != 0;
            uint16_t record;
            if (fails) {
                record = row_.error;
            } else if (converge && kn == 0) {
                continue;
            } else if ((met >> k & 1u) != 0) {
                record = static_cast<uint16_t>(kn);
            } else if (kn >= row_.last) {
                record = row_.interior;
            } else {
                continue;
            }
            row_.records[slot.point] = record;
            if (slot.point == row_.n - 1) row_.last_failed = fails;
            done |= 1u << k;
        }
        return done;
    }

    // The lanes of candidates whose points are done at this step, recorded. A lane fails where
    // zr - zr or zi - zi is NaN; it has escaped where |z|^2, the sum of the squares kept, is
    // above sikit2 (ordered, as formula_count's test).
    template <int W>
    [[gnu::always_inline]] uint32_t done_of(Lanes (&a)[W], uint32_t candidates, uint32_t near,
                                            vec sikit2) {
        uint32_t done = 0;
#pragma GCC unroll 8
        for (int v = 0; v < W; ++v) {
            const unsigned bits = candidates >> (v * lanes) & lanes_of(1);
            if (bits == 0) continue;
            const unsigned failed =
                Simd::nan(Simd::add(Simd::sub(a[v].zr, a[v].zr), Simd::sub(a[v].zi, a[v].zi)));
            unsigned met = converge ? near >> (v * lanes) & lanes_of(1) : 0u;
            if constexpr (diverge) met |= Simd::greater(Simd::add(a[v].sr, a[v].si), sikit2);
            done |= finish(v, bits, failed, met) << (v * lanes);
        }
        return done;
    }

    // Gives the lanes of free (done, or never used) as many of the row's next points as it
    // has and the limit of points in flight allows, to count from the next step; the other
    // lanes of free hold no point. Returns the bits of the lanes given a point.
    uint32_t assign(uint32_t free) {
        const int room = row_.in_flight - __builtin_popcount(live_ & ~free);
        const int available = row_.n - next_ < room ? row_.n - next_ : room;
        const uint32_t take = lowest_bits(free, available > 0 ? available : 0);
        for (uint32_t bits = free; bits != 0; bits &= bits - 1) {
            const int s = __builtin_ctz(bits);
            const bool takes = (take >> s & 1u) != 0;
            slot_[s] = takes ? Slot{next_++, step_ + 1, step_ + 1 + steps_to_last_} : Slot{};
        }
        live_ = (live_ & ~free) | take;
        if (take != 0 && step_ + 1 + steps_to_last_ < next_due_)
            next_due_ = step_ + 1 + steps_to_last_;
        return take;
    }

    // Puts the row's points from index first into the lanes of take, in turn, and z = a = 0
    // into the other lanes of free; then the squares of every lane's iterate.
    template <int W>
    [[gnu::always_inline]] void refill(Lanes (&a)[W], uint32_t free, uint32_t take,
                                       int first) const {
        const vec zero = Simd::set1(0.0);
#pragma GCC unroll 8
        for (int v = 0; v < W; ++v) {
            const unsigned free_v = free >> (v * lanes) & lanes_of(1);
            if (free_v == 0) continue;
            const unsigned take_v = take >> (v * lanes) & lanes_of(1);
            const auto put = [&](vec& lane, const double* from) {
                lane = Simd::blend(lane, take_v != 0 ? Simd::expand(from + first, take_v) : zero,
                                   free_v);
            };
            if (row_.zr != nullptr) {
                put(a[v].zr, row_.zr);
                put(a[v].zi, row_.zi);
            } else {
                a[v].zr = Simd::blend(a[v].zr, zero, free_v);
                a[v].zi = Simd::blend(a[v].zi, zero, free_v);
            }
            if (row_.ar != nullptr) {
                put(a[v].ar, row_.ar);
                put(a[v].ai, row_.ai);
            } else {
                a[v].ar = Simd::blend(a[v].ar, Simd::blend(zero, cre_, take_v), free_v);
                a[v].ai = Simd::blend(a[v].ai, Simd::blend(zero, cim_, take_v), free_v);
            }
            a[v].sr = Simd::mul(a[v].zr, a[v].zr);
            a[v].si = Simd::mul(a[v].zi, a[v].zi);
            first += __builtin_popcount(take_v);
        }
    }

    // Whether the first W vectors have work left: a lane busy and, with W > 1, points left in
    // the row or more lanes busy than the vectors of the next phase hold (two after more than
    // two, else one).
    template <int W>
    bool work_left() const {
        const int busy = __builtin_popcount(live_);
        if constexpr (W == 1) return busy > 0;
        return next_ < row_.n || busy > (W > 2 ? 2 : 1) * lanes;
    }

    // Iterates the lanes of the first W vectors until they have no work left (true) or for
    // poll_steps steps (false). The loop calls no function, so the vectors stay in registers.
    template <int W>
    bool iterate() {
        Lanes a[W];
#pragma GCC unroll 8
        for (int v = 0; v < W; ++v) {
            Lanes& l = a[v];
            l.zr = Simd::load(&book_.zr[v * lanes]);
            l.zi = Simd::load(&book_.zi[v * lanes]);
            l.sr = Simd::mul(l.zr, l.zr);
            l.si = Simd::mul(l.zi, l.zi);
            l.ar = Simd::load(&book_.ar[v * lanes]);
            l.ai = Simd::load(&book_.ai[v * lanes]);
        }
        const uint32_t empty = lanes_of(W) & ~live_;
        const int first = next_;
        refill(a, empty, assign(empty), first);
        const vec bound = Simd::set1(bound_);
        const vec newton2 = Simd::set1(row_.newton2);
        const vec sikit2 = Simd::set1(row_.sikit2);
        bool more = work_left<W>();
        for (int64_t end = step_ + poll_steps; more && step_ < end;) {
            ++step_;
            uint32_t above = 0, near = 0;
#pragma GCC unroll 8
            for (int v = 0; v < W; ++v) {
                unsigned above_v = 0, near_v = 0;
                step(a[v], bound, newton2, above_v, near_v);
                above |= above_v << (v * lanes);
                near |= near_v << (v * lanes);
            }
            uint32_t candidates = (above | near) & live_;
            if (candidates == 0 && step_ < next_due_) continue;
            if (step_ >= next_due_) candidates |= reached_last(W);
            const uint32_t finished_now = done_of(a, candidates, near, sikit2);
            if (finished_now != 0) {
                const int from = next_;
                refill(a, finished_now, assign(finished_now), from);
            }
            if (next_ >= row_.n) more = work_left<W>();
        }
#pragma GCC unroll 8
        for (int v = 0; v < W; ++v) {
            const int at = v * lanes;
            Simd::store(book_.zr + at, a[v].zr);
            Simd::store(book_.zi + at, a[v].zi);
            Simd::store(book_.ar + at, a[v].ar);
            Simd::store(book_.ai + at, a[v].ai);
        }
        return !more;
    }

    // Moves the busy lanes into the first lanes, in order; the others hold no point and
    // z = a = 0.
    void gather_into_first_lanes() {
        double* const values[] = {book_.zr, book_.zi, book_.ar, book_.ai};
        int busy = 0;
        for (int s = 0; s < slots; ++s) {
            if (slot_[s].point < 0) continue;
            for (double* v : values) v[busy] = v[s];
            slot_[busy++] = slot_[s];
        }
        live_ = busy >= 32 ? ~0u : (1u << busy) - 1u;
        for (int s = busy; s < slots; ++s) {
            for (double* v : values) v[s] = 0.0;
            slot_[s] = Slot{};
        }
    }

    PowerSumRow& row_;
    const double bound_;           // the bound of |z|^2 past which a lane is looked at
    const int64_t steps_to_last_;  // from a point's count 0 to the step it is done at the latest
    const vec cre_, cim_;          // the addend of every point, without arrays of addends
    Book book_;
    // Per lane: the index of its point in the row (-1 for none), the step of the point's count
    // 0 and the step of its last count.
    struct Slot {
        int point = -1;
        int64_t first_step = 0;
        int64_t deadline = no_deadline;
    };
    Slot slot_[slots];
    uint32_t live_ = 0;               // the bits of the lanes that hold a point
    int next_ = 0;                    // the row's next point without a lane
    int64_t step_ = -1;               // the last step made
    int64_t next_due_ = no_deadline;  // no point reaches its last count before this step
};

template <class Simd, int V, int N, SumJoin J>
void run_tested(PowerSumRow& row) {
    switch (row.div) {
    case 1:
        return SumLanes<Simd, V, N, J, Test::diverge>(row).run();
    case 0:
        return SumLanes<Simd, V, N, J, Test::converge>(row).run();
    default:
        return SumLanes<Simd, V, N, J, Test::both>(row).run();
    }
}

template <class Simd, int V, int N>
void run_joined(PowerSumRow& row) {
    switch (row.join) {
    case SumJoin::plus:
        return run_tested<Simd, V, N, SumJoin::plus>(row);
    case SumJoin::minus:
        return run_tested<Simd, V, N, SumJoin::minus>(row);
    case SumJoin::from:
        return run_tested<Simd, V, N, SumJoin::from>(row);
    }
}

// The row with V vectors of Simd in flight; squares and cubes with the power fixed.
template <class Simd, int V>
void run_row(PowerSumRow& row) {
    switch (row.power) {
    case 2:
        return run_joined<Simd, V, 2>(row);
    case 3:
        return run_joined<Simd, V, 3>(row);
    default:
        return run_joined<Simd, V, 0>(row);
    }
}

}  // namespace power_sums

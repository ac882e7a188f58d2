// The block engine of the power-sum kernels, for divergence rows whose iterates are bounded
// (power_sum_groups_exact): the points of a row flow through V vectors of lanes in blocks of
// eight steps, each lane iterating one point with formula_count's own evaluation and counting
// the steps its point has not escaped. At the end of each block the lanes whose point escaped
// or made its last step are logged and given the row's next points, all at once; the log
// becomes the row's records at the end. Where points finish every few steps this replaces a
// refill at every step by one a block.
//
// A lane goes on computing for the rest of its block after its point escaped, without
// changing its count; those steps' values are never read and their fault flags are the
// caller's to clear, as every flag of these kernels is. No lane fails: the row was let in only
// where an iterate that has not escaped, or a start, cannot lead to one that is not finite.
#pragma once
#include <cstdint>
#include <utility>  // std::integer_sequence, a type only

#include "render/polynomial_sum_lanes.h"
#include "render/polynomial_sum_row.h"

namespace power_sums {

constexpr int64_t index_unit = int64_t{1} << 32;  // tag of the point one index further
constexpr int64_t count_bits = index_unit - 1;    // the count's bits in a tag

// Simd is the lane engine's vector of doubles with, besides:
//   ivec (64-bit integers), mask (one per lane), tags_of(t), bits(mask), mask_of(bits);
//   going(norm, bound, live): the lanes of live whose norm is at most bound (a live lane's
//     norm is never NaN, so these are the lanes of live not above it);
//   count_up(tag, going): tag one up in the lanes of going;
//   log_tags(out, bits, tag): the tags of the lanes of bits, in lane order, to out (which has
//     room for a whole vector); their number;
//   take_tags(tag, bits, first): in the lanes of bits in turn the tags of the points first,
//     first + 1, ... with the count 0;
//   zero_outside(a, held): a in the lanes of held, 0 elsewhere;
//   below_count(tag, live, count): the lanes of live whose count is below count.
// N is n of z^n, or 0 for the row's power.
template <class Simd, int V, int N, SumJoin J>
class SumBlocks {
    using vec = typename Simd::vec;
    using ivec = typename Simd::ivec;
    using mask = typename Simd::mask;
    static constexpr int lanes = Simd::lanes;
    static constexpr uint32_t vector_bits = (1u << lanes) - 1u;
    static constexpr int block = 8;          // steps between two refills
    static constexpr int poll_blocks = 512;  // blocks between polls

    // One vector of lanes: the iterate, its squares, the addend, the tag (the point's index in
    // the high 32 bits, in the low 32 the number of steps after which it had not escaped).
    struct Lanes {
        vec zr, zi;
        vec sr, si;
        vec ar, ai;
        ivec tag;
    };

public:
    explicit SumBlocks(PowerSumRow& row)
        : row_(row),
          steps_((row.last > 0 ? row.last : 0) + 1),
          bound_(Simd::set1(row.sikit2)),
          cre_(Simd::set1(row.cre)),
          cim_(Simd::set1(row.cim)) {
        row_.last_failed = false;
    }

    void run() {
        if (row_.n <= 0) return;
        Lanes a[V];
        mask live[V], work[V];
        const vec zero = Simd::set1(0.0);
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            a[v] = {zero, zero, zero, zero, zero, zero, Simd::tags_of(0)};
            live[v] = work[v] = Simd::mask_of(0);
        }
        for (int b = 0; refill(a, work, live); ++b) {
#pragma GCC unroll 8
            for (int s = 0; s < block; ++s) step_all(a, live, std::make_integer_sequence<int, V>{});
            if (b % poll_blocks == poll_blocks - 1) row_.poll();
        }
        const uint32_t interior = row_.interior;
        for (int i = 0; i < logged_; ++i) {
            const int64_t tag = row_.log[i];
            const int64_t count = tag & count_bits;
            row_.records[tag >> 32] = count >= steps_ ? interior : static_cast<uint32_t>(count);
        }
    }

private:
    // One step of the lanes of a: z_parse's operations from the squares kept, the new squares,
    // and the count of the lanes still going one up. twice_by_product doubles the square's
    // imaginary part as 2 * t instead of t + t (the same value), which shares the work between
    // the multipliers and the adders.
    template <bool twice_by_product>
    [[gnu::always_inline]] mask step(Lanes& a, mask live) const {
        vec re, im;
        if constexpr (N == 2) {
            const vec t = Simd::mul(a.zr, a.zi);
            re = Simd::sub(a.sr, a.si);
            im = twice_by_product ? Simd::mul(Simd::set1(2.0), t) : Simd::add(t, t);
        } else {
            power_of<Simd, N>(a.zr, a.zi, a.sr, a.si, row_.power, re, im);
        }
        join<Simd, J>(re, im, a.ar, a.ai);
        a.zr = re;
        a.zi = im;
        a.sr = Simd::mul(re, re);
        a.si = Simd::mul(im, im);
        const mask going = Simd::going(Simd::add(a.sr, a.si), bound_, live);
        a.tag = Simd::count_up(a.tag, going);
        return going;
    }

    template <int... v>
    [[gnu::always_inline]] void step_all(Lanes (&a)[V], mask (&live)[V],
                                         std::integer_sequence<int, v...>) const {
        ((live[v] = step<v % 2 == 1>(a[v], live[v])), ...);
    }

    // Logs the lanes whose point is done and puts the row's next points into lanes without
    // one, as many as the row has and the limit of points in flight allows; whether any lane
    // has a point to iterate.
    [[gnu::always_inline]] bool refill(Lanes (&a)[V], mask (&work)[V], mask (&live)[V]) {
        unsigned busy_of[V];
        int room = row_.in_flight;
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            busy_of[v] = Simd::bits(Simd::below_count(a[v].tag, live[v], steps_));
            room -= __builtin_popcount(busy_of[v]);
        }
        uint32_t any = 0;
        const vec zero = Simd::set1(0.0);
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            Lanes& l = a[v];
            const unsigned busy = busy_of[v];
            const unsigned done = Simd::bits(work[v]) & ~busy;
            logged_ += Simd::log_tags(row_.log + logged_, done, l.tag);
            const unsigned free = ~busy & vector_bits;
            const int left = row_.n - next_ < room ? row_.n - next_ : room;
            // Once the row's points are all taken, no lane takes one: without the loop of
            // lowest_bits, which every vector would run at each block of the row's last points.
            const unsigned take = left <= 0                          ? 0u
                                  : __builtin_popcount(free) <= left ? free
                                                                     : lowest_bits(free, left);
            room -= __builtin_popcount(take);
            if (take != 0) {
                l.tag = Simd::take_tags(l.tag, take, next_);
                // The points' values from the row's array, or the one value of all points.
                const auto put = [&](vec& lane, const double* from, vec every) {
                    lane = Simd::blend(
                        lane, from != nullptr ? Simd::expand(from + next_, take) : every, take);
                };
                put(l.zr, row_.zr, zero);
                put(l.zi, row_.zi, zero);
                put(l.ar, row_.ar, cre_);
                put(l.ai, row_.ai, cim_);
                l.sr = Simd::blend(l.sr, Simd::mul(l.zr, l.zr), take);
                l.si = Simd::blend(l.si, Simd::mul(l.zi, l.zi), take);
                next_ += __builtin_popcount(take);
            }
            const unsigned held = busy | take;
            live[v] = work[v] = Simd::mask_of(held);
            // A lane without a point holds zeros, whose steps stay zero.
            if ((done & ~take) != 0) {
                const mask m = work[v];
                l.zr = Simd::zero_outside(l.zr, m);
                l.zi = Simd::zero_outside(l.zi, m);
                l.sr = Simd::zero_outside(l.sr, m);
                l.si = Simd::zero_outside(l.si, m);
                l.ar = Simd::zero_outside(l.ar, m);
                l.ai = Simd::zero_outside(l.ai, m);
            }
            any |= held;
        }
        return any != 0;
    }

    PowerSumRow& row_;
    const int64_t steps_;  // steps a point makes at most; a point that makes them all is interior
    const vec bound_;      // sikit2: a point has escaped when |z|^2 is above it
    const vec cre_, cim_;  // the addend of every point, without arrays of addends
    int logged_ = 0;       // tags in row_.log
    int next_ = 0;         // the row's next point without a lane
};

template <class Simd, int V, int N>
void run_blocks_joined(PowerSumRow& row) {
    switch (row.join) {
    case SumJoin::plus:
        return SumBlocks<Simd, V, N, SumJoin::plus>(row).run();
    case SumJoin::minus:
        return SumBlocks<Simd, V, N, SumJoin::minus>(row).run();
    case SumJoin::from:
        return SumBlocks<Simd, V, N, SumJoin::from>(row).run();
    }
}

// The row through the block engine where the row allows it, else through the lane engine;
// V vectors of Simd in flight in the blocks of squares, U in those of higher powers (whose
// step needs more registers), W in the lanes.
template <class Simd, int V, int U, int W>
void run_sum_row(PowerSumRow& row) {
    if (row.log == nullptr) return run_row<Simd, W>(row);
    switch (row.power) {
    case 2:
        return run_blocks_joined<Simd, V, 2>(row);
    case 3:
        return run_blocks_joined<Simd, U, 3>(row);
    default:
        return run_blocks_joined<Simd, U, 0>(row);
    }
}

}  // namespace power_sums

// The group engine of the vector row kernels, for rows whose points finish often: the points
// of a row flow through V vectors of lanes in blocks of eight steps, each lane iterating one
// point as the one-pixel loop does and counting the steps its point has not escaped. At the
// end of each block the lanes whose point escaped or made its last step are logged and given
// the row's next points, all at once; the log becomes the row's records at the end. run_row
// chooses this engine or the lane engine of escape_lanes.h.
#pragma once
#include <cstdint>
#include <utility>  // std::integer_sequence, a type only

#include "render/escape_lanes.h"
#include "render/escape_row.h"

namespace escape_groups {

// One vector of lanes. The squares of the iterate are kept from the escape test of one step
// for the products of the next: the same operations on the same values as the one-pixel loop.
// A lane without a point holds zeros (iterate, squares and constant), whose step is zero again
// and raises no status flag. tag is the point's index in the row in the high 32 bits and, in
// the low 32, the number of steps after which the point had not escaped.
template <class Simd>
struct Lane {
    typename Simd::vec zr, zi;    // the iterate
    typename Simd::vec zr2, zi2;  // its squares
    typename Simd::vec cr, ci;    // the constant
    typename Simd::ivec tag;
};

// The row's values every lane shares.
template <class Simd>
struct Shared {
    typename Simd::vec cre, cim;  // the constant of a Julia row
    typename Simd::vec y;         // y of every point
    typename Simd::vec th;        // a point has escaped when |z|^2 > th
};

constexpr int64_t index_unit = int64_t{1} << 32;  // tag of the point one index further
constexpr int64_t count_bits = index_unit - 1;    // the count's bits in a tag

// Simd is one instruction set's kernel, with vec, ivec (64-bit integers), mask (one per
// lane), lanes, and:
//   step(lane, live, shared): one step of every lane, 2 zre as zre + zre (the same value and
//     flags as 2 * zre); the lanes of live whose point did not escape, their counts one up;
//   settle(lane, held): zeros in the lanes not held;
//   bits(mask), mask_of(bits): a mask as lane bits and back;
//   log_tags(out, bits, tag): the tags of the lanes of bits, in lane order, to out (which
//     has room for a whole vector); their number;
//   take<start>(lane, bits, xs, first, shared): puts the points xs[0], xs[1], ... (indices
//     first, first + 1, ...) into the lanes of bits in turn, with the count 0;
//   drop_done(lane, live, count): live without the lanes whose count is count or more.
//
// A lane goes on computing for the rest of its block after its point escaped or made its
// last step (without changing its count): up to seven steps that the one-pixel loop does not
// make, whose status flags the caller checks. That keeps the escape test off the chain of
// dependent operations and every lane's bookkeeping to once a block.
template <class Simd, int V, EscapeStart start>
class RowBlocks {
    using vec = typename Simd::vec;
    using ivec = typename Simd::ivec;
    using mask = typename Simd::mask;
    using Lanes = Lane<Simd>;
    static constexpr int lanes = Simd::lanes;
    static constexpr uint32_t vector_bits = (1u << lanes) - 1u;
    static constexpr int block = 8;  // steps between two refills

public:
    explicit RowBlocks(const EscapeRow& row)
        : row_(row),
          steps_((row.last > 0 ? row.last : 0) + 1),
          shared_{Simd::set1(row.cre), Simd::set1(row.cim), Simd::set1(row.y), Simd::set1(row.th)},
          log_(row.scratch) {}

    // Computes the records of the whole row.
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
        while (refill(a, work, live)) {
#pragma GCC unroll 8
            for (int s = 0; s < block; ++s) step_all(a, live, std::make_integer_sequence<int, V>{});
        }
        // Without a branch on the count, whose outcome is the row's pattern of interior
        // points.
        const uint32_t interior = row_.interior;
        for (int i = 0; i < logged_; ++i) {
            const int64_t tag = log_[i];
            const int64_t count = tag & count_bits;
            const uint32_t inside = 0u - static_cast<uint32_t>(count >= steps_);
            row_.records[tag >> 32] = static_cast<uint16_t>(
                (static_cast<uint32_t>(count) & ~inside) | (interior & inside));
        }
    }

private:
    // One step of every vector, half of them doubling the iterate by a multiplication, the
    // others by an addition (the same value and flags), which shares the work between the
    // multipliers, which also compare, and the adders.
    template <int... v>
    [[gnu::always_inline]] void step_all(Lanes (&a)[V], mask (&live)[V],
                                         std::integer_sequence<int, v...>) {
        ((live[v] = Simd::step(a[v], live[v], shared_)), ...);
    }

    // Logs the lanes whose point is done and puts the row's next points into every lane
    // without one; whether any lane has a point to iterate.
    [[gnu::always_inline]] bool refill(Lanes (&a)[V], mask (&work)[V], mask (&live)[V]) {
        uint32_t any = 0;
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            const unsigned busy = Simd::bits(Simd::drop_done(a[v], live[v], steps_));
            const unsigned done = Simd::bits(work[v]) & ~busy;
            logged_ += Simd::log_tags(log_ + logged_, done, a[v].tag);
            const unsigned free = ~busy & vector_bits;
            const int left = row_.n - next_;
            const unsigned take = __builtin_popcount(free) <= left
                                      ? free
                                      : escape_lanes::first_bits<Simd>(free, left);
            // Without a branch on take, whose outcome the block's last step decides: a
            // mispredicted one would cost every step started behind it.
            Simd::template take<start>(a[v], take, row_.xs + next_, next_, shared_);
            next_ += __builtin_popcount(take);
            live[v] = work[v] = Simd::mask_of(busy | take);
            if ((done & ~take) != 0) Simd::settle(a[v], work[v]);
            any |= busy | take;
        }
        return any != 0;
    }

    const EscapeRow& row_;
    const int64_t steps_;  // steps a point makes at most; a point that makes them all is interior
    const Shared<Simd> shared_;
    int64_t* log_;    // the tags of the points done, in the order they finished
    int logged_ = 0;  // tags in log_
    int next_ = 0;    // the row's next point without a lane
};

// The row as refill says, V vectors of Simd in flight.
template <class Simd, int V>
void run_row(const EscapeRow& row, EscapeStart start, EscapeRefill refill) {
    const bool mandel = start == EscapeStart::mandel;
    switch (refill) {
    case EscapeRefill::each:
        escape_lanes::RowLanes<Simd, V>(row, start).run();
        break;
    case EscapeRefill::groups:
        if (mandel) {
            RowBlocks<Simd, V, EscapeStart::mandel>(row).run();
        } else {
            RowBlocks<Simd, V, EscapeStart::julia>(row).run();
        }
        break;
    }
}

}  // namespace escape_groups

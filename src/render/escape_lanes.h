// The lane engine of the vector row kernels: the points of a row flow through V vectors of
// lanes, each lane iterating one point exactly as the one-pixel loop does; a lane whose point
// escaped or reached the last count stores its record and takes the row's next point. Lanes
// left without a point hold z = c = 0, which stays 0 and raises no status flag, so the flags
// raised are those of the one-pixel loop over the same points.
#pragma once
#include <cstdint>

#include "render/escape_row.h"

namespace escape_lanes {

// Of the bits set in bits, the first count. A template of the file's instruction set, as the
// engines are, so that each kernel file keeps a copy of its own.
template <class Simd>
uint32_t first_bits(uint32_t bits, int count) {
    uint32_t kept = 0;
    for (; count > 0 && bits != 0; --count) {
        kept |= bits & (0u - bits);
        bits &= bits - 1;
    }
    return kept;
}

// Simd is one instruction set's vector of doubles:
//   vec, lanes; set1(a), load(p) and store(p, a) of 64-byte aligned memory; add, sub, mul;
//   greater(a, b): the bits of the lanes where a > b (ordered: false with a NaN);
//   blend(a, b, bits): b in the lanes of bits, a elsewhere;
//   expand(p, bits): p[0], p[1], ... in the lanes of bits in turn, 0 elsewhere, reading no
//   more elements than bits has.
template <class Simd, int V>
class RowLanes {
    using vec = typename Simd::vec;
    static constexpr int lanes = Simd::lanes;
    static constexpr int slots = V * lanes;
    static_assert(slots <= 32, "one bit per lane in a 32-bit mask");
    static constexpr int64_t no_deadline = INT64_MAX;

public:
    RowLanes(const EscapeRow& row, EscapeStart start)
        : row_(row),
          start_(start),
          y_(Simd::set1(row.y)),
          cre_(Simd::set1(row.cre)),
          cim_(Simd::set1(row.cim)) {
        for (int s = 0; s < slots; ++s) {
            point_[s] = -1;
            first_step_[s] = 0;
            deadline_[s] = no_deadline;
        }
    }

    // Computes the records of the whole row: V vectors while the row has points enough to
    // keep them busy, then the last lanes' points in one vector.
    void run() {
        if constexpr (V > 1) {
            iterate<V>();
            gather_into_first_vector();
        }
        iterate<1>();
    }

private:
    // The lanes of one vector in registers.
    struct Lanes {
        vec zr, zi;  // the iterate
        vec cr, ci;  // the constant
    };

    // Lane state between the two phases of run(), one array element per lane.
    struct alignas(64) Book {
        alignas(64) double zr[slots] = {}, zi[slots] = {};
        alignas(64) double cr[slots] = {}, ci[slots] = {};
    };

    // The bits of the first w vectors' lanes.
    static constexpr uint32_t lanes_of(int w) {
        return w * lanes >= 32 ? ~0u : (1u << (w * lanes)) - 1u;
    }

    // Makes one step of the lanes; the bits of those whose new iterate has |z|^2 > th. The
    // squares are computed again by the next step rather than kept: that leaves the registers
    // to more vectors in flight.
    static uint32_t step(Lanes& a, vec two, vec th) {
        const vec re = Simd::add(Simd::sub(Simd::mul(a.zr, a.zr), Simd::mul(a.zi, a.zi)), a.cr);
        const vec im = Simd::add(Simd::mul(Simd::mul(two, a.zr), a.zi), a.ci);
        a.zr = re;
        a.zi = im;
        return Simd::greater(Simd::add(Simd::mul(re, re), Simd::mul(im, im)), th);
    }

    // The bits of the lanes of the first w vectors whose point reached its last count at this
    // step; moves next_due_ to the earliest deadline after it.
    uint32_t reached_last(int w) {
        uint32_t bits = 0;
        int64_t due = step_ + 1 + row_.last;  // of the points the lanes take now
        for (int s = 0; s < w * lanes; ++s) {
            if (deadline_[s] <= step_) {
                bits |= 1u << s;
            } else if (deadline_[s] < due) {
                due = deadline_[s];
            }
        }
        next_due_ = due;
        return bits;
    }

    // Records the points of the lanes done (escaped at this step in the bits escaped, or at
    // their last count) and gives those lanes the row's next points, to count from the next
    // step, or no point when the row has run out. Returns the bits of the lanes given a point;
    // refill then puts the points into the vectors.
    uint32_t settle(uint32_t done, uint32_t escaped) {
        const int available = row_.n - next_;
        const uint32_t take =
            __builtin_popcount(done) <= available ? done : first_bits<Simd>(done, available);
        for (uint32_t bits = done; bits != 0; bits &= bits - 1) {
            const int s = __builtin_ctz(bits);
            if (point_[s] >= 0) {
                row_.records[point_[s]] = (escaped >> s & 1u)
                                              ? static_cast<uint16_t>(step_ - first_step_[s])
                                              : row_.interior;
            }
            const bool takes = (take >> s & 1u) != 0;
            point_[s] = takes ? next_ : -1;
            next_ += takes ? 1 : 0;
            first_step_[s] = step_ + 1;
            deadline_[s] = takes ? step_ + 1 + row_.last : no_deadline;
        }
        live_ = (live_ & ~done) | take;
        return take;
    }

    // Puts the lanes settled into the vectors: the row's points from index first into the
    // lanes of take, in turn, and no point into the other lanes of done. Kept apart from
    // settle, which need not be inlined, so that the vectors can stay in registers.
    template <int W>
    void refill(Lanes (&a)[W], uint32_t done, uint32_t take, int first) const {
#pragma GCC unroll 8
        for (int v = 0; v < W; ++v) {
            const unsigned done_v = done >> (v * lanes) & lanes_of(1);
            const unsigned take_v = take >> (v * lanes) & lanes_of(1);
            if (done_v != 0) refill(a[v], done_v, take_v, Simd::expand(row_.xs + first, take_v));
            first += __builtin_popcount(take_v);
        }
    }

    // Puts the start of the new points (z = 0 or the point, c the point or the constant, the
    // point's x in x) into the lanes of take, and z = c = 0 into the other lanes of done.
    void refill(Lanes& a, unsigned done, unsigned take, vec x) const {
        const vec zero = Simd::set1(0.0);
        const auto taken = [&](vec u) { return Simd::blend(zero, u, take); };
        if (start_ == EscapeStart::mandel) {
            a.zr = Simd::blend(a.zr, zero, done);
            a.zi = Simd::blend(a.zi, zero, done);
            a.cr = Simd::blend(a.cr, x, done);
            a.ci = Simd::blend(a.ci, taken(y_), done);
        } else {
            a.zr = Simd::blend(a.zr, x, done);
            a.zi = Simd::blend(a.zi, taken(y_), done);
            a.cr = Simd::blend(a.cr, taken(cre_), done);
            a.ci = Simd::blend(a.ci, taken(cim_), done);
        }
    }

    // Whether the first W vectors are done with: no lane busy or, with W > 1, the row out of
    // points and the lanes still busy few enough for one vector.
    template <int W>
    bool finished() const {
        if (W == 1) return live_ == 0;
        return next_ >= row_.n && __builtin_popcount(live_) <= lanes;
    }

    // Iterates the lanes of the first W vectors until finished<W>. Out of line, so that the
    // registers are allocated for this loop alone, whatever the caller inlines beside it.
    template <int W>
    [[gnu::noinline]] void iterate() {
        Lanes a[W];
#pragma GCC unroll 8
        for (int v = 0; v < W; ++v) {
            const int at = v * lanes;
            a[v] = {Simd::load(book_.zr + at), Simd::load(book_.zi + at), Simd::load(book_.cr + at),
                    Simd::load(book_.ci + at)};
        }
        const uint32_t empty = lanes_of(W) & ~live_;
        const int first = next_;
        refill(a, empty, settle(empty, 0), first);
        reached_last(W);
        const vec th = Simd::set1(row_.th);
        const vec two = Simd::set1(2.0);
        bool done = finished<W>();
        while (!done) {
            ++step_;
            uint32_t escaped = 0;
#pragma GCC unroll 8
            for (int v = 0; v < W; ++v) escaped |= step(a[v], two, th) << (v * lanes);
            escaped &= live_;
            if (escaped == 0 && step_ < next_due_) continue;
            const uint32_t reached = step_ >= next_due_ ? reached_last(W) : 0u;
            const int from = next_;
            refill(a, escaped | reached, settle(escaped | reached, escaped), from);
            if (next_ >= row_.n) done = finished<W>();
        }
#pragma GCC unroll 8
        for (int v = 0; v < W; ++v) {
            const int at = v * lanes;
            Simd::store(book_.zr + at, a[v].zr);
            Simd::store(book_.zi + at, a[v].zi);
            Simd::store(book_.cr + at, a[v].cr);
            Simd::store(book_.ci + at, a[v].ci);
        }
    }

    // Moves the busy lanes (at most one vector's worth) into the first vector.
    void gather_into_first_vector() {
        int to = 0;
        for (int s = 0; s < slots; ++s) {
            if (point_[s] < 0) continue;
            book_.zr[to] = book_.zr[s];
            book_.zi[to] = book_.zi[s];
            book_.cr[to] = book_.cr[s];
            book_.ci[to] = book_.ci[s];
            point_[to] = point_[s];
            first_step_[to] = first_step_[s];
            deadline_[to] = deadline_[s];
            ++to;
        }
        live_ = lanes_of(1) >> (lanes - to);
        for (; to < slots; ++to) {
            book_.zr[to] = book_.zi[to] = book_.cr[to] = book_.ci[to] = 0.0;
            point_[to] = -1;
            deadline_[to] = no_deadline;
        }
    }

    const EscapeRow& row_;
    const EscapeStart start_;
    const vec y_;          // y of every point
    const vec cre_, cim_;  // the Julia constant
    Book book_;
    int point_[slots];           // per lane, the index of its point in the row, -1 for none
    int64_t first_step_[slots];  // per lane, the step of its point's count 0
    int64_t deadline_[slots];    // per lane, the step of its point's last count
    uint32_t live_ = 0;          // the bits of the lanes that hold a point
    int next_ = 0;               // the row's next point without a lane
    int64_t step_ = -1;          // the last step made
    int64_t next_due_ = 0;       // no point reaches its last count before this step
};

}  // namespace escape_lanes

// The rows, dispatched on the instruction set in use. With a short limit points finish often,
// and the vector row refills its lanes in groups: computed first with loose flags, its escape
// test off the chain of dependent operations, whose flags stand when they are none, or
// inexact alone and the one-pixel loop raises inexact at one of the row's first points;
// otherwise (a radius large enough to overflow, values that underflow) the row is computed
// again with exact flags. With a long limit the lanes are refilled one by one as their
// points finish, which costs more per point and less per step. A Mandelbrot row first takes
// out the points its interior test proves never to escape (escape_interior.h), which the
// vector rows then need not iterate at all.
#include "render/escape_kernels.h"

#include <cfenv>
#include <cstdint>
#include <vector>

#include "platform/simd_level.h"
#include "render/escape_interior.h"
#include "render/escape_row.h"
#include "render/imagefile.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The points of a Mandelbrot row that the interior test does not take out, gathered in
// buffers of the thread: their own row for an engine, and where their records go back.
class RowRest {
public:
    // Splits given when the test applies to it (the points taken out get the interior
    // record); whether it took out any point.
    bool split(const EscapeRow& given, EscapeStart start) {
        if (start != EscapeStart::mandel || !interior_skip_allowed(given.th, given.y)) return false;
        const auto room = static_cast<size_t>(given.n) + 16;
        xs_.resize(room);
        index_.resize(room);
        records_.resize(room);
        row_ = given;
        row_.xs = xs_.data();
        row_.records = records_.data();
        row_.n = split_interior(given.xs, given.n, given.y, given.interior, given.records,
                                xs_.data(), index_.data());
        return row_.n < given.n;
    }
    const EscapeRow& row() const { return row_; }
    const int32_t* index() const { return index_.data(); }
    // Writes the records of the points left into given's.
    void put_back(const EscapeRow& given) const {
        for (int r = 0; r < row_.n; ++r)
            given.records[index_[static_cast<size_t>(r)]] = records_[static_cast<size_t>(r)];
    }

private:
    EscapeRow row_{};
    std::vector<double> xs_;
    std::vector<int32_t> index_;
    std::vector<uint16_t> records_;
};

#if defined(__x86_64__)
using VectorRow = void (*)(const EscapeRow&, EscapeStart, EscapeRefill);

// Limits up to which rows are refilled in groups (measured: bench/escape_kernels_bench.cpp).
constexpr int group_limit = 256;

// How many of a row's first points are tried for the inexact flag before the row is computed
// again with exact flags: a point whose iterates are exact for all its steps (a short orbit
// of binary fractions) is followed, in most rows, by one that is not.
constexpr int inexact_tries = 8;
// Steps of a skipped interior point tried for the inexact flag: the bits of an orbit double
// with every step, so all but orbits of the shortest binary fractions are inexact by then.
constexpr int inexact_steps = 8;

// The status flags of the SSE unit, where the kernels compute, read and set in its control
// and status register directly: the C library's functions also save and load the x87 unit's
// environment, which costs more than a short row. The bits are those of FE_INVALID ..
// FE_INEXACT; the x87 unit's flags are left as they are.
unsigned sse_flags() { return _mm_getcsr() & FE_ALL_EXCEPT; }
void set_sse_flags(unsigned flags) {
    _mm_setcsr((_mm_getcsr() & ~unsigned{FE_ALL_EXCEPT}) | flags);
}

// Whether the one-pixel loop raises inexact at one of the row's first points; clears the flags.
bool first_points_inexact(const EscapeRow& row, EscapeStart start) {
    bool inexact = false;
    for (int i = 0; i < row.n && i < inexact_tries && !inexact; ++i) {
        uint16_t record = 0;
        EscapeRow point = row;
        point.xs = row.xs + i;
        point.n = 1;
        point.records = &record;
        set_sse_flags(0);
        escape_row_scalar(point, start);
        inexact = (sse_flags() & FE_INEXACT) != 0;
    }
    set_sse_flags(0);
    return inexact;
}

// The records of the row and, from clear flags, the flags the one-pixel loop raises on it.
unsigned computed_row(VectorRow vector_row, const EscapeRow& given, EscapeStart start) {
    set_sse_flags(0);
    if (given.n <= 0) return 0;
    if (given.last >= group_limit) {
        vector_row(given, start, EscapeRefill::each);
        return sse_flags();
    }
    thread_local std::vector<int64_t> log;
    log.resize(static_cast<size_t>(given.n) + 16);
    EscapeRow row = given;
    row.scratch = log.data();
    vector_row(row, start, EscapeRefill::groups);
    unsigned raised = sse_flags();
    if (raised != 0 && (raised != FE_INEXACT || !first_points_inexact(row, start))) {
        set_sse_flags(0);
        vector_row(row, start, EscapeRefill::each);
        raised = sse_flags();
    }
    return raised;
}

// Whether the one-pixel loop raises inexact in the first steps of one of the points (xs[i],
// row.y) that the interior test took out of the row: those steps are the loop's own, as none
// of these points escapes. Clears the flags.
bool skipped_points_inexact(const EscapeRow& row, const int32_t* rest_index, int rest) {
    bool inexact = false;
    int tried = 0;
    for (int i = 0, r = 0; i < row.n && tried < inexact_tries && !inexact; ++i) {
        if (r < rest && rest_index[r] == i) {
            ++r;
            continue;
        }
        uint16_t record = 0;
        EscapeRow point = row;
        point.xs = row.xs + i;
        point.n = 1;
        point.last = row.last < inexact_steps ? row.last : inexact_steps;
        point.records = &record;
        set_sse_flags(0);
        escape_row_scalar(point, EscapeStart::mandel);
        inexact = (sse_flags() & FE_INEXACT) != 0;
        ++tried;
    }
    set_sse_flags(0);
    return inexact;
}

// A Mandelbrot row leaves out the points its interior test proves interior (escape_interior.h)
// and computes the others. The skipped points' loops raise inexact or nothing, so the row's
// flags are the computed points' when those have inexact, or when one of the skipped points
// raises it in its first steps (then with inexact); otherwise the whole row is computed.
void vector_row_of(VectorRow vector_row, const EscapeRow& given, EscapeStart start) {
    if (given.n <= 0) return;
    const unsigned before = sse_flags();
    thread_local RowRest rest;
    unsigned raised = 0;
    if (!rest.split(given, start)) {
        raised = computed_row(vector_row, given, start);
    } else {
        raised = computed_row(vector_row, rest.row(), start);
        if ((raised & FE_INEXACT) != 0 ||
            skipped_points_inexact(given, rest.index(), rest.row().n)) {
            rest.put_back(given);
            raised |= FE_INEXACT;
        } else {
            raised = computed_row(vector_row, given, start);
        }
    }
    set_sse_flags(before | raised);
}
#endif

#if defined(__wasm__)
// The browser's row, without the points the interior test takes out. Its arithmetic keeps no
// status flags (WebAssembly has none; the build's software flags are raised only by
// operations on `flagged` values, fpfault/flagged.h), so no flag of those points needs
// accounting for.
void simd128_row_of(const EscapeRow& given, EscapeStart start) {
    thread_local RowRest rest;
    if (!rest.split(given, start)) {
        escape_row_simd128(given, start);
        return;
    }
    if (rest.row().n > 0) escape_row_simd128(rest.row(), start);
    rest.put_back(given);
}
#endif

void escape_row(const EscapeRow& row, EscapeStart start) {
    switch (simd_level()) {
#if defined(__x86_64__)
    case SimdLevel::avx512:
        vector_row_of(escape_row_avx512, row, start);
        break;
    case SimdLevel::avx2:
        vector_row_of(escape_row_avx2, row, start);
        break;
#endif
#if defined(__wasm__)
    case SimdLevel::simd128:
        simd128_row_of(row, start);
        break;
#endif
    default:  // the levels this build has no kernel of are never in use
    case SimdLevel::scalar:
        escape_row_scalar(row, start);
        break;
    }
}

}  // namespace

void mandel_row(const double* xs, int n, double y, double th, int rplimit, uint16_t* records) {
    escape_row({xs, n, y, 0.0, 0.0, th, rplimit - 1, REC_INTERIOR, records}, EscapeStart::mandel);
}

void julia_row(const double* xs, int n, double y, double jre, double jim, double th, int rplimit,
               uint16_t* records) {
    escape_row({xs, n, y, jre, jim, th, rplimit, REC_INTERIOR, records}, EscapeStart::julia);
}

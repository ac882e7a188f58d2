// The rows, dispatched on the instruction set in use. With a short limit points finish often,
// and the vector row refills its lanes in groups: computed first with loose flags, its escape
// test off the chain of dependent operations, whose flags stand when they are none, or
// inexact alone and the one-pixel loop raises inexact at one of the row's first points;
// otherwise (a radius large enough to overflow, values that underflow) the row is computed
// again with exact flags. With a long limit the lanes are refilled one by one as their
// points finish, which costs more per point and less per step.
#include "render/escape_kernels.h"

#include <cfenv>
#include <cstdint>
#include <vector>

#include "platform/simd_level.h"
#include "render/escape_row.h"
#include "render/imagefile.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
using VectorRow = void (*)(const EscapeRow&, EscapeStart, EscapeRefill);

// Limits up to which rows are refilled in groups (measured: bench/escape_kernels_bench.cpp).
constexpr int group_limit = 256;

// How many of a row's first points are tried for the inexact flag before the row is computed
// again with exact flags: a point whose iterates are exact for all its steps (a short orbit
// of binary fractions) is followed, in most rows, by one that is not.
constexpr int inexact_tries = 8;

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

void vector_row_of(VectorRow vector_row, const EscapeRow& given, EscapeStart start) {
    if (given.n <= 0) return;
    if (given.last >= group_limit) {
        vector_row(given, start, EscapeRefill::each);
        return;
    }
    thread_local std::vector<int64_t> log;
    log.resize(static_cast<size_t>(given.n) + 16);
    EscapeRow row = given;
    row.scratch = log.data();
    const unsigned before = sse_flags();
    set_sse_flags(0);
    vector_row(row, start, EscapeRefill::groups);
    unsigned raised = sse_flags();
    if (raised != 0 && (raised != FE_INEXACT || !first_points_inexact(row, start))) {
        set_sse_flags(0);
        vector_row(row, start, EscapeRefill::each);
        raised = sse_flags();
    }
    set_sse_flags(before | raised);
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
        escape_row_simd128(row, start);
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

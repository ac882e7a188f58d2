// One row of the escape-time iteration as the kernels of every instruction set take it. The
// vector kernels' files include only this header, the lane engines (whose code is instantiated
// for types private to each file) and the intrinsics: an inline function of any other header,
// compiled there for a wider instruction set, could be linked in place of the ordinary copy
// and fail on a processor without it.
#pragma once
#include <cstdint>

// Which of the iterate and the constant the points of the row are.
enum class EscapeStart {
    mandel,  // z starts at 0, c is the point
    julia,   // z starts at the point, c is the row's constant
};

struct EscapeRow {
    const double* xs;   // x of each point
    int n;              // number of points
    double y;           // y of every point
    double cre, cim;    // the constant of a Julia row
    double th;          // a point has escaped when |z|^2 > th
    int last;           // last count: a point not escaped by then is interior
    uint16_t interior;  // the record of an interior point
    uint16_t* records;  // one record per point
    // Room for n + 16 tags, the group engine's log of finished points: allocated by the
    // dispatcher, so that no allocating code is compiled for a wider instruction set.
    int64_t* scratch = nullptr;
};

// How a vector row puts new points into the lanes whose points are done.
enum class EscapeRefill {
    each,    // one lane at a time, at the step it is done, with the flags of the one-pixel loop
    groups,  // in groups, every few steps, and any flags that a few steps more of a point raise
};

// The rows of each instruction set; the vector ones run only where the processor has it.
void escape_row_scalar(const EscapeRow& row, EscapeStart start);
void escape_row_avx2(const EscapeRow& row, EscapeStart start, EscapeRefill refill);
void escape_row_avx512(const EscapeRow& row, EscapeStart start, EscapeRefill refill);
void escape_row_simd128(const EscapeRow& row, EscapeStart start);  // the browser build

// The double steps of many pixels at once, as the vector code takes them: plain structs only,
// so that the file compiled for AVX-512 includes no inline function of another header (which
// the linker could pick in place of the ordinary copy, on a processor without it).
#pragma once
#include <cstdint>

// What ended a pixel's run in the lanes.
enum class LaneEnd : int32_t { escaped, interior, left_double };

// One pixel in double form: delta (zr, zi), its constant's delta (dcr, dci), its orbit point
// as an index `at` into the job's arrays (the primary orbit, then the rebase orbit), and the
// count kn of its next step. On return: how it ended, and for an escape the count.
struct LanePixel {
    double zr, zi, dcr, dci;
    int64_t at, kn;
    LaneEnd end;
    int32_t count;
};

struct LaneJob {
    // The orbits' points as pairs (re, im): the primary orbit from 0, then the
    // rebase orbit from rebase_base (0 when both are the same), then two more points of any
    // value, so that a lane can load the points after its next one without a test.
    const double* z;
    int64_t primary_size;
    int64_t rebase_base, rebase_size;
    double th;            // escape when |z|^2 > th
    int64_t last;         // last count
    double leave_double;  // a delta with |z|^2 below this leaves the lanes (none when 0)
    LanePixel* pixels;
    int64_t n;
    // Asked every few thousand steps when not null: true ends the job at once.
    bool (*stopped)(const void* context);
    const void* stop_context;
};

// Steps of the lanes or of one pixel between two looks at the stop: well under a millisecond.
constexpr int64_t steps_between_stops = int64_t{1} << 14;

// Runs every pixel of the job until it escapes, is interior or leaves double form, with the
// operations of the one-pixel double step in the same order, so every result is the same.
// False when the job's stop ended it first (the pixels' ends are then not all set).
bool perturb_lanes_avx512(const LaneJob& job);

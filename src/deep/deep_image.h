// Escape counts of a deep view by perturbation: every pixel iterates its difference from a
// reference orbit (reference_orbit.h) in double while its magnitude allows and in exponent
// form (floatexp.h) below that, moving onto the orbit of the critical point whenever it comes
// closer to it than to its reference (rebasing), so that no pixel is ever glitched.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deep/bla.h"
#include "deep/deep_counts.h"
#include "deep/perturb_lanes.h"
#include "deep/reference_orbit.h"

// The count of a point that did not escape by the last count.
constexpr int32_t deep_interior = -1;

// The pixels of a view: `columns` x `rows`, pixel (l, m) at the plane point
// centre + ((l - columns / 2) s, (rows / 2 - m) s) with the spacing s = width / columns.
struct DeepGrid {
    std::string width;  // decimal, positive
    int64_t columns = 0, rows = 0;
};

// log2 of the spacing of a grid.
double log2_spacing(const DeepGrid& grid);

class DeepImage : public DeepCounts {
public:
    // `bla`: skip iterations with the bilinear approximation tables where they are valid.
    DeepImage(std::shared_ptr<const ReferenceOrbits> refs, const DeepGrid& grid, bool bla);

    // The escape count of pixel (l, m), or deep_interior.
    int32_t count(int64_t l, int64_t m) const;
    // Counts of pixels l0 .. l0 + n - 1 of row m, computed in order. stopped() is asked
    // before each pixel (the vector lanes take groups of lane_group pixels: before each group
    // and before each pixel's run on its own in exponent form); once it says true the row
    // ends. Returns how many leading pixels have their counts: n unless stopped.
    int64_t row(int64_t m, int64_t l0, int64_t n, int32_t* counts,
                const std::function<bool()>& stopped = {}) const override;
    // Pixels the vector lanes take at once: few enough to stop within milliseconds.
    static constexpr int64_t lane_group = 1024;

    const ReferenceOrbits& references() const { return *refs_; }
    // The last count plus one for the Mandelbrot set, the last count for a Julia set.
    int64_t iteration_limit() const override {
        return refs_->formula.julia ? refs_->formula.last : refs_->formula.last + 1;
    }

private:
    // The state of one pixel's iteration (see advance).
    struct PixelRun {
        const Orbit* orbit = nullptr;
        const BlaTables* bla = nullptr;
        FexpC zf, dcf;                // the delta in exponent form, the constant's delta
        double zr = 0.0, zi = 0.0;    // the delta in double form
        double ar = 0.0, ai = 0.0;    // 2 Z_m + z in double form
        double z2 = 0.0;              // |z|^2 in double form
        double dcr = 0.0, dci = 0.0;  // the constant's delta in double
        bool in_double = false;
        int64_t m = 0, kn = 0;  // place on the orbit, count of the next step
        // A delta only grows between rebases, so after a failed look-up in the BLA tables the
        // next one waits for 1, 2, 4 ... 64 steps (and for a place where a run can start).
        int bla_wait = 0, bla_backoff = 1;
    };

    FexpC offset(int64_t l, int64_t m) const;
    // The counts of n pixels from l0 of row m through the vector lanes; false, with none of
    // them kept, once stopped() says so.
    bool lane_row(int64_t m, int64_t l0, int64_t n, int32_t* counts,
                  const std::function<bool()>& stopped) const;
    PixelRun start(const FexpC& offset) const;
    // The start of a pixel in double form (delta, constant's delta, at the orbit's first point,
    // count 0), where it has one: false with tables, or below the double range.
    bool double_start(const FexpC& offset, LanePixel& q) const;
    // Puts p's delta (zr, zi) in double form at its orbit point.
    void enter_double_form(PixelRun& p, double zr, double zi) const;
    // Iterates until the pixel ends (its count or deep_interior), or with stop_in_double until
    // its delta has just moved into double form (INT32_MIN). A pixel may take minutes: every
    // steps_between_stops steps it asks stopped (when given) and ends on true (INT32_MIN + 1).
    int32_t advance(PixelRun& p, bool stop_in_double,
                    const std::function<bool()>* stopped = nullptr) const;

    std::shared_ptr<const ReferenceOrbits> refs_;
    double spacing_m_ = 0.0;  // the spacing: spacing_m_ * 2^spacing_e_
    int64_t spacing_e_ = 0;
    double half_columns_ = 0.0, half_rows_ = 0.0;
    // A delta in double form with |z|^2 below this goes to exponent form: 0 where none needs
    // to (see keeps_double_spacing_e).
    double leave_below_ = 0.0;
    std::unique_ptr<BlaTables> primary_bla_, rebase_bla_;
    // The orbits' points for the vector lanes as pairs (re, im): the primary orbit, then the
    // critical one.
    std::vector<double> lane_z_;
};

// Escape counts of a deep view of a power sum (power_orbit.h) by perturbation: each pixel
// iterates its difference from the reference orbit, in double while its magnitude allows and
// in exponent form below that, and rebases onto the critical orbit as the z^2 + c pixels do.
// One pixel at a time on the calling thread: no BLA tables and no vector lanes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "deep/deep_counts.h"
#include "deep/deep_image.h"
#include "deep/grid_spacing.h"
#include "deep/power_orbit.h"

class PowerImage : public DeepCounts {
public:
    PowerImage(std::shared_ptr<const PowerOrbits> refs, const DeepGrid& grid);

    // The escape count of pixel (l, m), or deep_interior.
    int32_t count(int64_t l, int64_t m) const;
    // As DeepImage::row: stopped() is asked before each pixel, and within a pixel every
    // steps_between_stops steps.
    int64_t row(int64_t m, int64_t l0, int64_t n, int32_t* counts,
                const std::function<bool()>& stopped = {}) const override;
    // The last count plus one in the Mandelbrot manner, the last count in the Julia manner.
    int64_t iteration_limit() const override;

    const PowerOrbits& references() const { return *refs_; }

private:
    // The state of one pixel's iteration (see advance).
    struct PixelRun {
        const Orbit* orbit = nullptr;
        FexpC zf, dcf;                // the delta in exponent form, the addend's delta
        double zr = 0.0, zi = 0.0;    // the delta in double form
        double dcr = 0.0, dci = 0.0;  // the addend's delta in double
        bool in_double = false;
        int64_t m = 0, kn = 0;  // place on the orbit, count of the next step
    };

    PixelRun start(const FexpC& offset) const;
    // Iterates until the pixel ends: its count or deep_interior; with stopped given, asks it
    // every steps_between_stops steps and ends on true (INT32_MIN + 1).
    int32_t advance(PixelRun& p, const std::function<bool()>& stopped) const;
    // (Z + d)^n - Z^n for the orbit point Z and the delta d, in double (a complex value as an
    // orbit point's) and in exponent form (Z in both forms).
    OrbitPoint difference(const OrbitPoint& z, double dr, double di) const;
    FexpC difference(const OrbitPoint& zd, const FexpC& z, const FexpC& d) const;

    std::shared_ptr<const PowerOrbits> refs_;
    GridSpacing grid_;
    std::vector<double> binomial_;  // C(n, k) for k = 0 .. n
};

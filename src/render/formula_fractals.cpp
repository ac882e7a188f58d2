// The formula-driven Mandelbrot and Julia renderers: a typed formula in z and u iterated per
// pixel until it converges, diverges or either, as DIV chooses; one image record per pixel.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "complex/cmplx.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "render/formula_rows.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/recorded_frame.h"
#include "render/renderers.h"
#include "services/state.h"

namespace {
// Start iterate and second variable of one pixel.
struct StartPair {
    cmplx z, u;
};

bool diverged(cmplx az2, double sikit2) { return az2.re * az2.re + az2.im * az2.im > sikit2; }

bool converged(cmplx az2, cmplx az1, double newton2) {
    const cmplx dfz = c_sub(az2, az1);
    return dfz.re * dfz.re + dfz.im * dfz.im < newton2;
}

FormulaIteration current_iteration(int last) {
    return {F1pol, F1sp, DIV, SIKIT * SIKIT, NEWTON * NEWTON, last};
}

// Renders the formula iteration `it` from the start pair start(x, y) of each pixel. A formula
// that cannot end the render is computed by rows on the worker pool with the batch evaluator;
// one that can is drawn pixel by pixel on this thread, so that it stops at its pixel with its
// message shown once.
template <class Start>
void draw_formula(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y,
                  const FormulaIteration& it, Start start) {
    if (!complex_code_is_pure(it.pol, it.count) || FUNCERR != 0) {
        draw_recorded(origin_x, origin_y, width_x, width_y,
                      [&](double x, double y) -> std::optional<uint16_t> {
                          const auto [z, u] = start(x, y);
                          const FormulaPixel px = formula_count(it, z, u);
                          if (px.abandoned) return std::nullopt;
                          return px.record;
                      });
        return;
    }
    const ComplexProgram program(it.pol, it.count);
    draw_recorded_rows(
        origin_x, origin_y, width_x, width_y,
        [&](const double* xs, int n, double y, uint16_t* records, const std::atomic<bool>&) {
            thread_local std::vector<cmplx> z0, u0;
            thread_local std::vector<FormulaPixel> pixels;
            z0.resize(static_cast<size_t>(n));
            u0.resize(static_cast<size_t>(n));
            pixels.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const StartPair p = start(xs[i], y);
                z0[i] = p.z;
                u0[i] = p.u;
            }
            formula_row(program, it, z0.data(), u0.data(), n, pixels.data());
            for (int i = 0; i < n; ++i) records[i] = pixels[i].record;
        });
}

}  // namespace

FormulaPixel formula_count(const FormulaIteration& it, cmplx z, cmplx u) {
    cmplx az1{0.0, 0.0};
    for (int kn = 0;; ++kn) {
        z = z_parse(it.pol, z, u, it.count);
        if (FUNCERR == 1) return {0, true};
        if (ERR == 1) return {REC_ERROR, false};
        const cmplx az2 = z;
        bool ent = it.div != 0 && diverged(az2, it.sikit2);
        if (it.div != 1 && kn > 0) ent = ent || converged(az2, az1, it.newton2);
        // The squares of a far escaped iterate may overflow; that is a result of the test, not
        // a fault of the next evaluation, so the flags are left clear for it.
        fp_fault_taken();
        if (it.div != 1 && kn == 0) {
            az1 = az2;
            continue;
        }
        if (ent) return {static_cast<uint16_t>(kn), false};
        if (kn >= it.last) return {REC_INTERIOR, false};
        az1 = az2;
    }
}

void dr_Nmandel(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    draw_formula(origin_x, origin_y, width_x, width_y, current_iteration(RPLIMIT - 1),
                 [](double x, double y) {
                     return StartPair{c_conv(0.0, 0.0), c_conv(x, y)};
                 });
}

void dr_Njulia(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    const cmplx udummy = c_conv(1000.0, 0.0);
    draw_formula(origin_x, origin_y, width_x, width_y, current_iteration(RPLIMIT),
                 [=](double x, double y) {
                     return StartPair{c_conv(x, y), udummy};
                 });
}

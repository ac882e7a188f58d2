// The row loop of the formula-driven renderers over the batch evaluator: each lane holds one
// pixel's iteration; a lane whose pixel finishes takes the next pixel of the row, and when the
// row has none left the last busy lane moves into its place.
#include "render/formula_rows.h"

#include <algorithm>
#include <cerrno>

#include "formula/complex_eval.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "render/imagefile.h"

namespace {

// The iteration state of the pixels in the lanes, beside their inputs in the LaneBlock.
struct Lanes {
    double az1_re[BLOCK_LANES] = {};
    double az1_im[BLOCK_LANES] = {};
    int kn[BLOCK_LANES] = {};
    int pixel[BLOCK_LANES] = {};
};

void start_pixel(LaneBlock& block, Lanes& lanes, int l, int i, const cmplx* z0, const cmplx* u0) {
    block.z_re[l] = z0[i].re;
    block.z_im[l] = z0[i].im;
    block.u_re[l] = u0[i].re;
    block.u_im[l] = u0[i].im;
    lanes.az1_re[l] = lanes.az1_im[l] = 0.0;
    lanes.kn[l] = 0;
    lanes.pixel[l] = i;
}

void move_lane(LaneBlock& block, Lanes& lanes, int from, int to) {
    block.copy_inputs(from, to);
    block.r_re[to] = block.r_re[from];
    block.r_im[to] = block.r_im[from];
    block.failed[to] = block.failed[from];
    block.over_flow[to] = block.over_flow[from];
    lanes.az1_re[to] = lanes.az1_re[from];
    lanes.az1_im[to] = lanes.az1_im[from];
    lanes.kn[to] = lanes.kn[from];
    lanes.pixel[to] = lanes.pixel[from];
}

// One step of formula_count after an evaluation that did not fail: the test of the iterate
// az2. Returns true with the record when the pixel is finished.
bool test_iterate(const FormulaIteration& it, Lanes& lanes, int l, cmplx az2, uint16_t& record) {
    const int kn = lanes.kn[l];
    bool ent = it.div != 0 && az2.re * az2.re + az2.im * az2.im > it.sikit2;
    if (it.div != 1 && kn > 0) {
        const cmplx dfz = c_sub(az2, {lanes.az1_re[l], lanes.az1_im[l]});
        ent = ent || dfz.re * dfz.re + dfz.im * dfz.im < it.newton2;
    }
    if (!(it.div != 1 && kn == 0)) {
        if (ent) {
            record = static_cast<uint16_t>(kn);
            return true;
        }
        if (kn >= it.last) {
            record = REC_INTERIOR;
            return true;
        }
    }
    lanes.az1_re[l] = az2.re;
    lanes.az1_im[l] = az2.im;
    lanes.kn[l] = kn + 1;
    return false;
}

// The pixel-by-pixel row of a program that is not batchable.
void formula_row_by_pixel(const FormulaIteration& it, const cmplx* z0, const cmplx* u0, int n,
                          FormulaPixel* out) {
    for (int i = 0; i < n; ++i) {
        out[i] = formula_count(it, z0[i], u0[i]);
        if (out[i].abandoned) {
            std::fill(out + i + 1, out + n, FormulaPixel{0, true});
            return;
        }
    }
}

}  // namespace

void formula_row(const ComplexProgram& program, const FormulaIteration& it, const cmplx* z0,
                 const cmplx* u0, int n, FormulaPixel* out, int lanes_wide) {
    if (n <= 0) return;
    if (!program.batchable()) return formula_row_by_pixel(it, z0, u0, n, out);

    LaneBlock block(program);
    Lanes lanes;
    int next = 0;
    int busy = 0;
    while (busy < lanes_wide && next < n) start_pixel(block, lanes, busy++, next++, z0, u0);
    // Lanes past the busy ones, up to the whole group, repeat lane 0: they fault only when it
    // does.
    for (int l = busy; l < BLOCK_LANES; ++l) block.copy_inputs(0, l);

    bool last_failed = false;
    bool last_over_flow = false;
    while (busy > 0) {
        program.evaluate(block, busy);
        for (int l = 0; l < busy;) {
            uint16_t record = 0;
            bool finished;
            if (block.failed[l]) {
                record = REC_ERROR;
                finished = true;
                if (lanes.pixel[l] == n - 1) {
                    last_failed = true;
                    last_over_flow = block.over_flow[l];
                }
            } else {
                const cmplx az2{block.r_re[l], block.r_im[l]};
                finished = test_iterate(it, lanes, l, az2, record);
                block.z_re[l] = az2.re;
                block.z_im[l] = az2.im;
            }
            if (!finished) {
                ++l;
                continue;
            }
            out[lanes.pixel[l]] = {record, false};
            if (next < n) {
                start_pixel(block, lanes, l, next++, z0, u0);
                ++l;
            } else {
                // The last busy lane, not yet tested in this step, takes this lane's place.
                --busy;
                if (l != busy) move_lane(block, lanes, busy, l);
            }
        }
        // The squares of a far escaped iterate may overflow; that is the test's result.
        fp_fault_taken();
    }
    ERR = last_failed ? 1 : 0;
    OVER_flow = last_over_flow ? 1 : 0;
    DENOMIERR = 0;
    errno = 0;
}

void formula_row(const FormulaIteration& it, const cmplx* z0, const cmplx* u0, int n,
                 FormulaPixel* out) {
    formula_row(ComplexProgram(it.pol, it.count), it, z0, u0, n, out);
}

// Formula-driven pixels a row at a time: the records formula_count gives for each pixel,
// computed by the batch complex evaluator with lanes refilled from the row as pixels finish.
#pragma once

#include "complex/cmplx.h"
#include "formula/complex_batch.h"
#include "render/pixel_kernels.h"

// out[i] = formula_count(it, z0[i], u0[i]) for i = 0 .. n - 1, for the code it.pol decoded
// into program. Afterwards ERR, DENOMIERR and OVER_flow are what formula_count left for the
// last pixel, and the FP fault flags are clear. lanes (a multiple of LANE_GROUP, at most
// BLOCK_LANES) is the block width, for tests.
//
// A program that is not batchable is evaluated pixel by pixel with formula_count in row order
// until the first abandoned pixel (FUNCERR: "Abnormal" shown, a key waited for), which is
// marked abandoned like every pixel after it, which is not evaluated. Callers that render on
// several threads test program.batchable() and give such a formula to the thread that shows
// messages. A batchable program never abandons a pixel, and a call shows nothing, so rows may
// be computed on any thread, each call with its own FP flags and error flags.
void formula_row(const ComplexProgram& program, const FormulaIteration& it, const cmplx* z0,
                 const cmplx* u0, int n, FormulaPixel* out, int lanes = BLOCK_LANES);
// The same, decoding it.pol for this row alone.
void formula_row(const FormulaIteration& it, const cmplx* z0, const cmplx* u0, int n,
                 FormulaPixel* out);

// The spacing of a grid, read from its decimal width in MPFR.
#include "deep/grid_spacing.h"

#include <mpfr.h>

#include "deep/decimal.h"

GridSpacing::GridSpacing(const std::string& width, int64_t columns, int64_t rows)
    : half_columns_(static_cast<double>(columns) / 2.0),
      half_rows_(static_cast<double>(rows) / 2.0) {
    mpfr_t w;
    mpfr_init2(w, 64);
    set_decimal(w, width);
    mpfr_div_si(w, w, static_cast<long>(columns), MPFR_RNDN);
    long e = 0;
    mantissa_ = mpfr_get_d_2exp(&e, w, MPFR_RNDN);
    exponent_ = e;
    mpfr_clear(w);
}

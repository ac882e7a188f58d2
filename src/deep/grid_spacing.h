// The pixel spacing of a deep view's grid and the offsets of its pixels from the centre, in
// exponent form, so that they hold at any depth.
#pragma once
#include <cstdint>
#include <string>

#include "deep/floatexp.h"

class GridSpacing {
public:
    // A grid of columns x rows pixels across `width` (decimal, positive).
    GridSpacing(const std::string& width, int64_t columns, int64_t rows);

    // The offset of pixel (l, m): ((l - columns / 2) s, (rows / 2 - m) s), s = width / columns.
    FexpC offset(int64_t l, int64_t m) const {
        const double ox = (static_cast<double>(l) - half_columns_) * mantissa_;
        const double oy = (half_rows_ - static_cast<double>(m)) * mantissa_;
        return normalised(ox, oy, exponent_);
    }

private:
    double mantissa_ = 0.0;  // the spacing: mantissa_ * 2^exponent_
    int64_t exponent_ = 0;
    double half_columns_ = 0.0, half_rows_ = 0.0;
};

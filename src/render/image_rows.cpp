// Rows of an image of any size from the per-pixel functions: escape counts and formula
// iterations coloured through the colour table of record_colour, plane maps by select_colour over
// the background, and the logistic diagram's points, column by column, kept where they fall inside
// the band.
#include "render/image_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "complex/cmplx.h"
#include "formula/params.h"
#include "render/colour.h"
#include "render/escape_kernels.h"
#include "render/pixel_kernels.h"
#include "render/worker_pool.h"
#include "services/state.h"

namespace {

constexpr uint8_t frame_colour = 2;
constexpr int64_t logistic_columns_per_item = 64;

double column_x(int64_t l, const PlaneView& v) {
    return (static_cast<double>(l) - v.zx) / v.widthx;
}
double row_y(int64_t m, const PlaneView& v) { return (v.zy - static_cast<double>(m)) / v.widthy; }

// Row r of the area under the picture: the background, or black with the frame.
void background_row(const ImageJob& job, int64_t r, uint8_t* row) {
    const auto w = static_cast<size_t>(job.width);
    if (!job.background.empty()) {
        std::memcpy(row, job.background.data() + static_cast<size_t>(r) * w, w);
        return;
    }
    if (r == 0 || r == job.height - 1) {
        std::memset(row, frame_colour, w);
        return;
    }
    std::memset(row, 0, w);
    row[0] = row[w - 1] = frame_colour;
}

// Computes the picture's pixels of one row, columns 1 .. width - 2; false when the formula
// cannot be evaluated at all.
template <class Pixel>
bool picture_row(const ImageJob& job, int64_t r, uint8_t* row, Pixel pixel) {
    if (r < 1 || r > job.height - 2) return true;
    const double y = row_y(r, job.view);
    for (int64_t l = 1; l <= job.width - 2; ++l) {
        if (!pixel(column_x(l, job.view), y, row[l])) return false;
    }
    return true;
}

// Row r of an escape-time picture: the row kernel's records of columns 1 .. width - 2, coloured
// through the render's colour table.
template <class Kernel>
void escape_row(const ImageJob& job, const RecordColours& colours, int64_t r, uint8_t* row,
                Kernel kernel) {
    if (r < 1 || r > job.height - 2) return;
    const int n = static_cast<int>(job.width - 2);
    thread_local std::vector<double> xs;
    thread_local std::vector<uint16_t> records;
    xs.resize(static_cast<size_t>(n));
    records.resize(static_cast<size_t>(n));
    for (int l = 1; l <= n; ++l) xs[static_cast<size_t>(l - 1)] = column_x(l, job.view);
    kernel(xs.data(), n, row_y(r, job.view), records.data());
    colours.of_row(records.data(), n, row + 1);
}

// The pixel function of a kind computed pixel by pixel: writes the colour of the plane point
// (x, y) into `colour`, leaves it for a skipped point, returns false on an abandoned one.
bool pixel_row(const ImageJob& job, const RecordColours& colours, int64_t r, uint8_t* row) {
    const double th = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    switch (job.kind) {
    case 1:
        escape_row(job, colours, r, row, [&](const double* xs, int n, double y, uint16_t* records) {
            mandel_row(xs, n, y, th, rplimit, records);
        });
        return true;
    case 2: {
        const double jre = JAre, jim = JAim;
        escape_row(job, colours, r, row, [&](const double* xs, int n, double y, uint16_t* records) {
            julia_row(xs, n, y, jre, jim, th, rplimit, records);
        });
        return true;
    }
    case 6:
    case 7: {
        const bool julia = job.kind == 6;
        const FormulaIteration it{
            F1pol, F1sp, DIV, th, NEWTON * NEWTON, julia ? rplimit : rplimit - 1};
        const cmplx udummy = c_conv(1000.0, 0.0);
        return picture_row(job, r, row, [&](double x, double y, uint8_t& c) {
            const FormulaPixel px = julia ? formula_count(it, c_conv(x, y), udummy)
                                          : formula_count(it, c_conv(0.0, 0.0), c_conv(x, y));
            if (px.abandoned) return false;
            c = static_cast<uint8_t>(colours.of(px.record));
            return true;
        });
    }
    case 3:
    case 9: {
        const bool real = job.kind == 3;
        return picture_row(job, r, row, [&](double x, double y, uint8_t& c) {
            const PlaneValue v =
                real ? real_value(F1pol, F1sp, x, y) : complex_value(F1pol, F1sp, x, y);
            if (v.status == PlaneValue::abandoned) return false;
            if (v.status == PlaneValue::drawn) c = static_cast<uint8_t>(select_colour(v.ival));
            return true;
        });
    }
    default:
        return true;
    }
}

// The logistic diagram's points of columns first_col .. last_col - 1 that fall into rows
// first .. last - 1; later iterations overwrite earlier ones, as the window draws them.
bool logistic_columns(const ImageJob& job, int64_t first_col, int64_t last_col, int64_t first,
                      int64_t last, uint8_t* out, std::vector<double>& iterates) {
    const int limit = RPLIMIT;
    iterates.resize(static_cast<size_t>(limit));
    for (int64_t n = first_col; n < last_col; ++n) {
        const LogisticOrbit orbit =
            logistic_orbit(F1pol, F1sp, column_x(n, job.view), LGINI, limit, iterates.data());
        for (int m = limit / 2; m < orbit.count; ++m) {
            const double val = iterates[static_cast<size_t>(m)];
            if (!(val <= 100.0 && val >= -100.0)) continue;  // the off-range row
            const double row = std::trunc(job.view.zy - job.view.widthy * val);
            if (!(row >= static_cast<double>(first) && row < static_cast<double>(last))) continue;
            const auto r = static_cast<int64_t>(row);
            out[static_cast<size_t>((r - first) * job.width + n)] =
                static_cast<uint8_t>(select_colour(m));
        }
        if (orbit.abandoned) return false;
    }
    return true;
}

}  // namespace

int64_t logistic_band_rows(const ImageJob& job, int64_t budget) {
    return std::clamp<int64_t>(budget / std::max<int64_t>(job.width, 1), 1, job.height);
}

bool produce_band(const ImageJob& job, int64_t first, int64_t last, uint8_t* out) {
    std::atomic<bool> ok{true};
    const auto w = static_cast<size_t>(job.width);
    if (job.kind == 8) {
        for (int64_t r = first; r < last; ++r) background_row(job, r, out + (r - first) * w);
        const int64_t columns = std::max<int64_t>(job.width - 2, 0);
        const int64_t items = (columns + logistic_columns_per_item - 1) / logistic_columns_per_item;
        parallel_for(static_cast<int>(items), [&](int i) {
            thread_local std::vector<double> iterates;
            const int64_t c0 = 1 + i * logistic_columns_per_item;
            const int64_t c1 = std::min(c0 + logistic_columns_per_item, job.width - 1);
            if (!logistic_columns(job, c0, c1, first, last, out, iterates)) ok = false;
        });
        return ok;
    }
    const RecordColours colours;
    parallel_for(static_cast<int>(last - first), [&](int i) {
        uint8_t* row = out + static_cast<size_t>(i) * w;
        background_row(job, first + i, row);
        if (!pixel_row(job, colours, first + i, row)) ok = false;
    });
    return ok;
}

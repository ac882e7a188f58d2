// Rows of an image of any size from the row kernels and batch evaluators, which give the
// per-pixel functions' outcomes: escape counts and formula iterations coloured through the
// colour table of record_colour, plane maps by select_colour over the background, and the
// logistic diagram's points, column by column, kept where they fall inside the band.
#include "render/image_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "complex/cmplx.h"
#include "formula/complex_batch.h"
#include "formula/params.h"
#include "formula/real_program.h"
#include "render/colour.h"
#include "render/deep_rows.h"
#include "render/escape_kernels.h"
#include "render/formula_rows.h"
#include "render/pixel_kernels.h"
#include "render/worker_pool.h"
#include "services/state.h"

namespace {

constexpr uint8_t frame_colour = 2;
constexpr int64_t logistic_columns_per_item = 64;
// Columns computed at once by the batch evaluators: the buffers of a thread hold that many,
// whatever the width.
constexpr int64_t columns_per_item = 2048;
// Pixels of one piece of a band at most: a task large enough that handing it to a thread costs
// little beside it, small enough that a row of a wide poster is shared by every thread.
constexpr int64_t piece_pixels = 8 * columns_per_item;
// The escape-time rows and the deep engine take up to 8192 columns of a row at once: each call
// of a row kernel tests the floating-point flags and drains its lanes at the end, which shorter
// calls repeat more often; longer ones would make the kernel's buffers of a call (8 bytes a
// column) larger than the 128 KiB from which the C library maps fresh pages for each one, a
// page fault every 4 KiB.
constexpr int64_t escape_columns_per_item = 8192;

// Columns first .. last - 1 of the picture's columns (1 .. width - 2), one work item.
struct Span {
    int64_t first, last;
    int count() const { return static_cast<int>(last - first); }
};

// Columns c0 .. c1 - 1 of row r of the area under the picture: the background, each of its
// pixels a scale x scale block, or black with the frame.
void background_span(const ImageJob& job, int64_t r, int64_t c0, int64_t c1, uint8_t* row) {
    const auto n = static_cast<size_t>(c1 - c0);
    if (!job.background.empty()) {
        const int64_t s = job.scale;
        const uint8_t* from = job.background.data() + static_cast<size_t>(r / s * (job.width / s));
        if (s == 1) {
            std::memcpy(row + c0, from + c0, n);
        } else {
            for (int64_t c = c0; c < c1; ++c) row[c] = from[c / s];
        }
        return;
    }
    const bool frame_row = r == 0 || r == job.height - 1;
    std::memset(row + c0, frame_row ? frame_colour : 0, n);
    if (c0 == 0) row[0] = frame_colour;
    if (c1 == job.width) row[job.width - 1] = frame_colour;
}

// The plane x of the columns of `span`: from the job's table of every column's x when it has
// one, else computed into a buffer of this thread.
const double* span_xs(const ImageJob& job, const std::vector<double>& column_x, Span span) {
    if (!column_x.empty()) return column_x.data() + span.first;
    thread_local std::vector<double> xs;
    xs.resize(static_cast<size_t>(span.count()));
    for (int i = 0; i < span.count(); ++i)
        xs[static_cast<size_t>(i)] = image_x(span.first + i, job);
    return xs.data();
}

// The columns of `span` of an escape-time picture's row r: the row kernel's records, coloured
// through the render's colour table.
template <class Kernel>
void escape_span(const ImageJob& job, const std::vector<double>& column_x,
                 const RecordColours& colours, int64_t r, Span span, uint8_t* row, Kernel kernel) {
    const int n = span.count();
    thread_local std::vector<uint16_t> records;
    records.resize(static_cast<size_t>(n));
    kernel(span_xs(job, column_x, span), n, image_y(r, job), records.data());
    colours.of_row(records.data(), n, row + span.first);
}

// The formula of a job decoded once for all its rows: for the formula-driven sets and the complex
// map, or for the real map.
struct Programs {
    std::optional<ComplexProgram> complex;
    std::optional<RealProgram> real;

    explicit Programs(int kind) {
        if (kind == 6 || kind == 7 || kind == 9) complex.emplace(F1pol, F1sp);
        if (kind == 3) real.emplace(F1pol, F1sp);
    }
};

// Colours plane-map outcomes into row[0 .. n - 1] over the background; false at an abandoned
// one.
bool plane_row(const PlaneValue* outcomes, int n, uint8_t* row) {
    for (int i = 0; i < n; ++i) {
        if (outcomes[i].status == PlaneValue::abandoned) return false;
        if (outcomes[i].status == PlaneValue::drawn)
            row[i] = static_cast<uint8_t>(select_colour(outcomes[i].ival));
    }
    return true;
}

// Computes the picture's pixels of row r (1 .. height - 2) in the columns of `span` with the row
// kernels and the batch evaluators, which give the per-pixel functions' outcomes; false when the
// formula cannot be evaluated at all. The deep engine's pixels end early once stopped() says so.
bool pixel_span(const ImageJob& job, const Programs& programs, const std::vector<double>& column_x,
                const RecordColours& colours, int64_t r, Span span, uint8_t* row,
                const std::function<bool()>& stopped) {
    if (job.deep) {
        deep_span(*job.deep, r, span.first, span.last, row, stopped);
        return true;
    }
    const double th = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    switch (job.kind) {
    case 1:
        escape_span(job, column_x, colours, r, span, row,
                    [&](const double* xs, int n, double y, uint16_t* records) {
                        mandel_row(xs, n, y, th, rplimit, records);
                    });
        return true;
    case 2: {
        const double jre = JAre, jim = JAim;
        escape_span(job, column_x, colours, r, span, row,
                    [&](const double* xs, int n, double y, uint16_t* records) {
                        julia_row(xs, n, y, jre, jim, th, rplimit, records);
                    });
        return true;
    }
    case 3:
    case 6:
    case 7:
    case 9:
        break;
    default:
        return true;
    }
    const double y = image_y(r, job);
    const double* xs = span_xs(job, column_x, span);
    const int n = span.count();
    const auto size = static_cast<size_t>(n);
    uint8_t* out = row + span.first;
    if (job.kind == 3) {
        thread_local std::vector<double> ys;
        thread_local std::vector<PlaneValue> outcomes;
        ys.assign(size, y);
        outcomes.resize(size);
        real_values(*programs.real, xs, ys.data(), n, outcomes.data());
        return plane_row(outcomes.data(), n, out);
    }
    thread_local std::vector<cmplx> z0, u0;
    z0.resize(size);
    u0.resize(size);
    if (job.kind == 9) {
        thread_local std::vector<PlaneValue> outcomes;
        outcomes.resize(size);
        for (size_t i = 0; i < size; ++i) z0[i] = c_conv(xs[i], y);
        complex_values(*programs.complex, z0.data(), n, outcomes.data());
        return plane_row(outcomes.data(), n, out);
    }
    const bool julia = job.kind == 6;
    const FormulaIteration it{F1pol, F1sp, DIV, th, NEWTON * NEWTON, julia ? rplimit : rplimit - 1};
    for (size_t i = 0; i < size; ++i) {
        z0[i] = julia ? c_conv(xs[i], y) : c_conv(0.0, 0.0);
        u0[i] = julia ? c_conv(1000.0, 0.0) : c_conv(xs[i], y);
    }
    thread_local std::vector<FormulaPixel> pixels;
    pixels.resize(size);
    formula_row(*programs.complex, it, z0.data(), u0.data(), n, pixels.data());
    for (int i = 0; i < n; ++i) {
        if (pixels[static_cast<size_t>(i)].abandoned) return false;
        out[i] = static_cast<uint8_t>(colours.of(pixels[static_cast<size_t>(i)].record));
    }
    return true;
}

// The logistic diagram's points of columns first_col .. last_col - 1 that fall into rows
// first .. last - 1; later iterations overwrite earlier ones, as the window draws them.
bool logistic_columns(const ImageJob& job, int64_t first_col, int64_t last_col, int64_t first,
                      int64_t last, uint8_t* out, std::vector<double>& iterates) {
    const int limit = RPLIMIT;
    const auto scale = static_cast<double>(job.scale);
    const double zy = job.view.zy * scale, widthy = job.view.widthy * scale;
    iterates.resize(static_cast<size_t>(limit));
    for (int64_t n = first_col; n < last_col; ++n) {
        const LogisticOrbit orbit =
            logistic_orbit(F1pol, F1sp, image_x(n, job), LGINI, limit, iterates.data());
        for (int m = limit / 2; m < orbit.count; ++m) {
            const double val = iterates[static_cast<size_t>(m)];
            if (!(val <= 100.0 && val >= -100.0)) continue;  // the off-range row
            const double row = std::trunc(zy - widthy * val);
            if (!(row >= static_cast<double>(first) && row < static_cast<double>(last))) continue;
            const auto r = static_cast<int64_t>(row);
            out[static_cast<size_t>((r - first) * job.width + n)] =
                static_cast<uint8_t>(select_colour(m));
        }
        if (orbit.abandoned) return false;
    }
    return true;
}

// parallel_for with an allocation failure of any thread thrown again on the calling thread once
// the items have run, so that no exception ever leaves a worker of the pool.
void for_each_item(int items, const std::function<void(int)>& work) {
    std::atomic<bool> out_of_memory{false};
    parallel_for(items, [&](int i) {
        if (out_of_memory) return;
        try {
            work(i);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    });
    if (out_of_memory) throw std::bad_alloc();
}

}  // namespace

// Divided by the scale first, so that pixel (N*l, N*m) of a poster lies exactly on pixel (l, m)
// of the image at scale 1.
double image_x(int64_t l, const ImageJob& job) {
    return (static_cast<double>(l) / static_cast<double>(job.scale) - job.view.zx) /
           job.view.widthx;
}
double image_y(int64_t m, const ImageJob& job) {
    return (job.view.zy - static_cast<double>(m) / static_cast<double>(job.scale)) /
           job.view.widthy;
}

BandCut band_cut(const ImageJob& job, int64_t logistic_budget) {
    const int64_t columns = std::max<int64_t>(job.width - 2, 0);
    const int64_t width = std::max<int64_t>(job.width, 1);
    if (job.kind == 8) {
        return {std::clamp<int64_t>(logistic_budget / width, 1, job.height),
                static_cast<int>(std::max<int64_t>(
                    1, (columns + logistic_columns_per_item - 1) / logistic_columns_per_item)),
                logistic_columns_per_item};
    }
    const int64_t pieces = (columns + piece_pixels - 1) / piece_pixels;
    if (pieces > 1) return {1, static_cast<int>(pieces), (columns + pieces - 1) / pieces};
    return {std::clamp<int64_t>(piece_pixels / width, 1, job.height), 1, columns};
}

struct ImagePieces::Decoded {
    RecordColours colours;
    Programs programs;
    // The plane x of every column of a picture no wider than column_table_limit, else empty:
    // the same in every row, and a division each.
    std::vector<double> column_x;
    explicit Decoded(const ImageJob& job) : programs(job.kind) {
        if (job.kind == 8 || job.deep || job.width > column_table_limit) return;
        column_x.resize(static_cast<size_t>(job.width));
        for (int64_t l = 0; l < job.width; ++l) column_x[static_cast<size_t>(l)] = image_x(l, job);
    }
};

ImagePieces::ImagePieces(const ImageJob& job, int64_t logistic_budget)
    : job_(job),
      cut_(band_cut(job, logistic_budget)),
      decoded_(std::make_unique<const Decoded>(job)) {}

ImagePieces::~ImagePieces() = default;

bool ImagePieces::produce(int64_t first, int64_t last, int piece, uint8_t* out,
                          const std::atomic<bool>* cancelled) const {
    const auto w = static_cast<size_t>(job_.width);
    const bool first_piece = piece == 0, last_piece = piece == cut_.pieces - 1;
    const int64_t c0 = 1 + piece * cut_.columns;
    const int64_t c1 = std::min(c0 + cut_.columns, job_.width - 1);
    const int64_t from = first_piece ? 0 : c0, to = last_piece ? job_.width : c1;
    // The escape-time sets and the deep engine colour every pixel of their columns: the rows of
    // their picture need the background in the frame's columns only.
    const bool covered = c0 < c1 && (job_.deep || job_.kind == 1 || job_.kind == 2 ||
                                     job_.kind == 6 || job_.kind == 7);
    const int64_t step =
        job_.deep || job_.kind == 1 || job_.kind == 2 ? escape_columns_per_item : columns_per_item;
    for (int64_t r = first; r < last; ++r) {
        uint8_t* row = out + (r - first) * w;
        if (covered && r >= 1 && r < job_.height - 1) {
            background_span(job_, r, from, c0, row);
            background_span(job_, r, c1, to, row);
        } else {
            background_span(job_, r, from, to, row);
        }
    }
    if (job_.kind == 8) {
        thread_local std::vector<double> iterates;
        return c0 >= c1 || logistic_columns(job_, c0, c1, first, last, out, iterates);
    }
    const std::function<bool()> stopped = [cancelled] {
        return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
    };
    for (int64_t r = std::max<int64_t>(first, 1); r < std::min(last, job_.height - 1); ++r) {
        uint8_t* row = out + static_cast<size_t>(r - first) * w;
        for (int64_t c = c0; c < c1; c += step) {
            if (stopped()) return true;
            const Span span{c, std::min(c + step, c1)};
            if (!pixel_span(job_, decoded_->programs, decoded_->column_x, decoded_->colours, r,
                            span, row, stopped))
                return false;
        }
    }
    return true;
}

bool produce_band(const ImageJob& job, int64_t first, int64_t last, uint8_t* out) {
    // The logistic diagram's columns computed once for all the rows.
    const ImagePieces pieces(job, (last - first) * job.width);
    const BandCut& cut = pieces.cut();
    const int64_t bands = (last - first + cut.rows - 1) / cut.rows;
    std::atomic<bool> ok{true};
    for_each_item(static_cast<int>(bands * cut.pieces), [&](int i) {
        const int64_t b = first + i / cut.pieces * cut.rows;
        const int64_t band_out = b - first;
        if (!pieces.produce(b, std::min(b + cut.rows, last), i % cut.pieces,
                            out + static_cast<size_t>(band_out * job.width)))
            ok = false;
    });
    return ok;
}

// Rows of a fractal or plane image of any size, as colour indices, computed by the same row
// kernels, batch evaluators and colour mapping as the window's renderers. The image is the window's
// drawing area made width x height pixels: a one-pixel frame in colour 2, the background
// (black, or the window's grid and axes at its own size), and the picture of the kind.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "deep/deep_counts.h"

// The window's view numbers, held as doubles so that posters can scale them beyond 32 bits:
// pixel column and row of the plane's origin, pixels per unit across and down.
struct PlaneView {
    double zx, zy, widthx, widthy;
};

struct ImageJob {
    int kind = 1;  // FRACTAL of the compiled formula (1, 2, 3, 6, 7, 8, 9)
    // The view of the image at scale 1; pixel (l, m) of the image lies at plane point
    // ((l / scale - zx) / widthx, (zy - m / scale) / widthy).
    PlaneView view{};
    int64_t scale = 1;
    int64_t width = 640, height = 400;
    // Colour indices under the picture, (width / scale) x (height / scale), each shown as a
    // scale x scale block, or empty for a black area with a one-pixel frame. Only the plane
    // maps' skipped pixels and the logistic diagram show it.
    std::vector<uint8_t> background;
    // The deep engine of a view beyond double precision (of a Mandelbrot or Julia set, or of
    // a power sum), or none: then its pixels' counts come from the engine (pixel (l, m) at its
    // grid's point) instead.
    std::shared_ptr<const DeepCounts> deep;
};

// The formula settings a job reads (FRACTAL, F1pol, RPLIMIT and the colour settings) are
// those of the compiled formula in the globals; they must not change while rows are made.

// Widest image whose columns' plane x are computed once for all its rows (8 bytes a column);
// the columns of a wider one are computed again in every row.
constexpr int64_t column_table_limit = int64_t{1} << 20;

// The plane x of column l and the plane y of row m of the job's image.
double image_x(int64_t l, const ImageJob& job);
double image_y(int64_t m, const ImageJob& job);

// How the rows of a job are cut for computing on many threads: into bands of `rows` rows one
// after the other, each band into `pieces` ranges of `columns` of the picture's columns (the
// last one maybe fewer). A band is one row of a wide image (pieces of up to 16384 columns),
// as many rows of a narrower one as make about 16384 pixels (one piece), or as many rows of the
// logistic diagram as fit in `logistic_budget` bytes (pieces of 64 columns), since its columns
// are computed again for every band.
struct BandCut {
    int64_t rows;
    int pieces;
    int64_t columns;
};
BandCut band_cut(const ImageJob& job, int64_t logistic_budget);

// The pieces of a job's bands, with the formula decoded once for all of them.
class ImagePieces {
public:
    ImagePieces(const ImageJob& job, int64_t logistic_budget);
    ~ImagePieces();
    ImagePieces(const ImagePieces&) = delete;
    ImagePieces& operator=(const ImagePieces&) = delete;

    const BandCut& cut() const { return cut_; }
    // Fills the columns of piece `piece` of the band of rows first .. last - 1 (at most
    // cut().rows) into out[(r - first) * width + c]. The pieces of a band may be computed at
    // the same time on different threads, in any order. False when the formula cannot be
    // evaluated at all; std::bad_alloc when memory runs out. Once *cancelled is set it returns
    // soon (between pieces of rows, and between the deep engine's pixels) with the piece partly
    // computed, a result the caller no longer reads.
    bool produce(int64_t first, int64_t last, int piece, uint8_t* out,
                 const std::atomic<bool>* cancelled = nullptr) const;

private:
    struct Decoded;
    const ImageJob& job_;
    BandCut cut_;
    std::unique_ptr<const Decoded> decoded_;
};

// Fills out[(r - first) * width + c] with the colour indices of rows first .. last - 1,
// computed on the worker pool. The result does not depend on the number of threads nor
// on how the rows are split into bands. False when the formula cannot be evaluated at all;
// std::bad_alloc, on the calling thread, when memory runs out on any thread.
bool produce_band(const ImageJob& job, int64_t first, int64_t last, uint8_t* out);

// The loop of a render: the pieces of its bands computed in order on the worker pool, a ring
// of band buffers ahead of the writer, which compresses and writes each band as soon as its
// pieces are done (and computes pieces itself while it waits), and a progress bar on
// standard error. A band of one piece is packed into PNG rows by the task that computes it;
// when the compression searches runs only, a task computes a few groups of rows of the image
// data that way and deflates them too, so that the writer only joins them and no thread
// compresses beside the pool's.
#include "image_writer.h"

#include "band_memory.h"
#include "fatal_signals.h"
#include "render/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

namespace {

// Rows written, rows a second and the time left, rewritten in place about five times a second.
class ProgressBar {
public:
    ProgressBar(bool shown, int64_t rows) : shown_(shown), rows_(rows) {}
    void update(int64_t done) {
        if (!shown_) return;
        const auto now = Clock::now();
        if (done < rows_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
        const double left = rate > 0 ? static_cast<double>(rows_ - done) / rate : 0.0;
        // Open before it shows, so that a signal handler never leaves a line it did not see.
        set_progress_line_open(true);
        std::fprintf(stderr, "\r%3d%%  %.0f rows/s  %d:%02d left ",
                     static_cast<int>(100 * done / std::max<int64_t>(rows_, 1)), rate,
                     static_cast<int>(left) / 60, static_cast<int>(left) % 60);
        if (done == rows_) std::fputc('\n', stderr);
        std::fflush(stderr);
        line_open_ = done < rows_;
        if (!line_open_) set_progress_line_open(false);
    }
    // A render that stops early ends the line, so that its message starts a line of its own.
    ~ProgressBar() {
        if (!line_open_) return;
        std::fputc('\n', stderr);
        set_progress_line_open(false);
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    bool line_open_ = false;
    int64_t rows_;
    Clock::time_point start_ = Clock::now(), last_{};
};

// What became of one piece of a band.
enum class Piece : uint8_t { computed, formula_failed, out_of_memory };

// Bytes of colour indices a task that packs its band's rows holds on its thread: bands of one
// piece of the pictures (16384 pixels or a row) are packed by their tasks, the tall bands of
// the logistic diagram by the writer.
constexpr size_t task_indices_limit = size_t{1} << 16;

// Tasks of one schedule at most, as the pool numbers them with int; a render of more runs
// several schedules one after the other.
constexpr int64_t schedule_tasks = int64_t{1} << 30;

// Tasks a computing thread gets at least when tasks deflate their rows, so that the threads end
// their work close together.
constexpr int64_t least_tasks_per_thread = 4;

// The bands of a render computed ahead on the pool and written in order.
class BandStream {
public:
    BandStream(const ImageJob& job, RowRange range)
        : job_(job),
          range_(range),
          pieces_(job, logistic_band_budget),
          cut_(pieces_.cut()),
          bands_((range.last - range.first + cut_.rows - 1) / cut_.rows),
          most_held_(bands_held(job, range.last - range.first)),
          band_rows_(std::min(cut_.rows, range.last - range.first)),
          band_bytes_(static_cast<size_t>(band_rows_ * job.width)),
          packed_in_tasks_(cut_.pieces == 1 && band_bytes_ <= task_indices_limit),
          slot_bytes_(packed_in_tasks_
                          ? static_cast<size_t>(band_rows_) * PngStream::packed_row_bytes(job.width)
                          : band_bytes_),
          group_rows_(PngStream::group_rows(job.width)),
          task_rows_(deflated_task_rows(range.last - range.first)) {}

    // Writes every row to `png`, or stops at the first piece that fails.
    WriteResult write(PngStream& png, ProgressBar& bar, std::string& error) {
        if (task_rows_ > 0) return write_deflated(png, bar, error);
        const int64_t per_schedule = std::max<int64_t>(schedule_tasks / cut_.pieces, 1);
        for (int64_t band = 0; band < bands_; band += per_schedule) {
            const WriteResult r =
                write_bands(band, std::min(band + per_schedule, bands_), png, bar, error);
            if (r != WriteResult::written) return r;
        }
        return WriteResult::written;
    }

private:
    // Bands b0 .. b1 - 1 through one schedule of the pool. Band b is computed into buffer
    // b % held, so no piece of band b + held may start before band b is written: the
    // schedule's window reaches at most (held - 1) * pieces + 1 pieces.
    WriteResult write_bands(int64_t b0, int64_t b1, PngStream& png, ProgressBar& bar,
                            std::string& error) {
        const int g = cut_.pieces;
        const auto count = static_cast<int>((b1 - b0) * g);
        const int64_t reach = most_held_ >= b1 - b0 ? count : (most_held_ - 1) * g + 1;
        std::vector<Piece> results;
        int64_t held = 1;
        TasksAhead tasks(
            count,
            [&](int task, int slot, const std::atomic<bool>& cancelled) {
                const int64_t band = b0 + task / g;
                const int64_t first = range_.first + band * cut_.rows;
                results[static_cast<size_t>(slot)] =
                    compute(first, std::min(first + cut_.rows, range_.last), task % g,
                            buffers_[static_cast<size_t>(band % held)].data(), cancelled);
            },
            static_cast<int>(std::min<int64_t>(reach, std::numeric_limits<int>::max())));
        // As many buffers as the window can reach: one on a single thread.
        held = std::min<int64_t>(most_held_, (tasks.window() - 1 + g - 1) / g + 1);
        results.resize(static_cast<size_t>(tasks.window()));
        while (buffers_.size() < static_cast<size_t>(held)) buffers_.emplace_back(slot_bytes_);
        for (int64_t band = b0; band < b1; ++band) {
            for (int p = 0; p < g; ++p) {
                const Piece piece = results[static_cast<size_t>(tasks.next({}))];
                if (piece == Piece::out_of_memory) throw std::bad_alloc();
                if (piece == Piece::formula_failed) {
                    error = "the formula cannot be evaluated";
                    return WriteResult::formula_failed;
                }
            }
            const int64_t first = range_.first + band * cut_.rows;
            const int64_t last = std::min(first + cut_.rows, range_.last);
            const uint8_t* rows = buffers_[static_cast<size_t>(band % held)].data();
            if (packed_in_tasks_) {
                if (!png.write_packed_rows(rows, last - first, error))
                    return WriteResult::output_failed;
            } else {
                for (int64_t r = first; r < last; ++r) {
                    if (!png.write_row(rows + (r - first) * job_.width, error))
                        return WriteResult::output_failed;
                }
            }
            bar.update(last - range_.first);
        }
        return WriteResult::written;
    }

    // Rows of a task that deflates its rows, a group of the image data, or 0 when the writer
    // compresses: the groups cut the image too coarsely for the threads when there are few of
    // them. Either way the file is the same.
    int64_t deflated_task_rows(int64_t rows) const {
        if (!packed_in_tasks_ || !PngStream::rows_deflated_apart() || group_rows_ == 0) return 0;
        const int64_t groups = (rows + group_rows_ - 1) / group_rows_;
        return groups < least_tasks_per_thread * worker_count() ? 0 : group_rows_;
    }

    // The rows in tasks of task_rows_, each deflating its rows into a buffer of its slot; as
    // many tasks ahead as the bands' memory holds of their packed rows (which the deflated
    // ones do not exceed but by a few bytes).
    WriteResult write_deflated(PngStream& png, ProgressBar& bar, std::string& error) {
        const int64_t rows = range_.last - range_.first;
        const int64_t all = (rows + task_rows_ - 1) / task_rows_;
        const int64_t most_ahead =
            most_held_ * static_cast<int64_t>(band_bytes_) /
            (task_rows_ * static_cast<int64_t>(PngStream::packed_row_bytes(job_.width)));
        for (int64_t t0 = 0; t0 < all; t0 += schedule_tasks) {
            const auto count = static_cast<int>(std::min(all - t0, schedule_tasks));
            std::vector<Piece> results;
            TasksAhead tasks(
                count,
                [&](int task, int slot, const std::atomic<bool>& cancelled) {
                    const int64_t first = range_.first + (t0 + task) * task_rows_;
                    results[static_cast<size_t>(slot)] =
                        deflated(first, std::min(first + task_rows_, range_.last),
                                 deflated_[static_cast<size_t>(slot)], cancelled);
                },
                static_cast<int>(std::clamp<int64_t>(most_ahead, 1, schedule_tasks)));
            results.resize(static_cast<size_t>(tasks.window()));
            if (deflated_.size() < results.size()) deflated_.resize(results.size());
            for (int task = 0; task < count; ++task) {
                const auto slot = static_cast<size_t>(tasks.next({}));
                if (results[slot] == Piece::out_of_memory) throw std::bad_alloc();
                if (results[slot] == Piece::formula_failed) {
                    error = "the formula cannot be evaluated";
                    return WriteResult::formula_failed;
                }
                if (!png.write_deflated_rows(deflated_[slot], error))
                    return WriteResult::output_failed;
                bar.update(std::min((t0 + task + 1) * task_rows_, rows));
            }
        }
        return WriteResult::written;
    }

    // Rows first .. last - 1, computed and packed a band's rows at a time, deflated into out.
    Piece deflated(int64_t first, int64_t last, PngStream::DeflatedRows& out,
                   const std::atomic<bool>& cancelled) const {
        try {
            const size_t row_bytes = PngStream::packed_row_bytes(job_.width);
            thread_local std::vector<uint8_t> packed;
            packed.resize(static_cast<size_t>(last - first) * row_bytes);
            for (int64_t r = first; r < last; r += cut_.rows) {
                const Piece piece =
                    compute(r, std::min(r + cut_.rows, last), 0,
                            packed.data() + static_cast<size_t>(r - first) * row_bytes, cancelled);
                if (piece != Piece::computed) return piece;
            }
            return PngStream::deflate_rows(packed.data(), last - first, job_.width, out)
                       ? Piece::computed
                       : Piece::out_of_memory;
        } catch (const std::bad_alloc&) {
            return Piece::out_of_memory;
        }
    }

    // Piece `piece` of the band of rows first .. last - 1 into `out`: its colour indices, or,
    // for a band of one
    // piece, its rows packed for the PNG, so that the writer only hands them on. It ends early
    // once the schedule is cancelled (the writer has stopped and reads it no more); an
    // allocation that fails is reported to the writer, so that no exception leaves a worker of
    // the pool.
    Piece compute(int64_t first, int64_t last, int piece, uint8_t* out,
                  const std::atomic<bool>& cancelled) const {
        try {
            if (!packed_in_tasks_)
                return pieces_.produce(first, last, piece, out, &cancelled) ? Piece::computed
                                                                            : Piece::formula_failed;
            thread_local std::vector<uint8_t> indices;
            indices.resize(band_bytes_);
            if (!pieces_.produce(first, last, piece, indices.data(), &cancelled))
                return Piece::formula_failed;
            const size_t row_bytes = PngStream::packed_row_bytes(job_.width);
            for (int64_t r = 0; r < last - first; ++r)
                PngStream::pack_row(indices.data() + r * job_.width, job_.width,
                                    out + static_cast<size_t>(r) * row_bytes);
            return Piece::computed;
        } catch (const std::bad_alloc&) {
            return Piece::out_of_memory;
        }
    }

    const ImageJob& job_;
    RowRange range_;
    const ImagePieces pieces_;
    const BandCut cut_;
    const int64_t bands_, most_held_, band_rows_;
    const size_t band_bytes_;     // of colour indices
    const bool packed_in_tasks_;  // a band is one small piece, which packs its own rows
    const size_t slot_bytes_;     // of a buffer of the ring
    const int64_t group_rows_;    // of a group of the image data (PngStream::group_rows)
    // Rows a task computes and deflates when it deflates its rows; 0 when the writer does.
    const int64_t task_rows_;
    std::vector<std::vector<uint8_t>> buffers_;      // outlives every schedule that fills it
    std::vector<PngStream::DeflatedRows> deflated_;  // one for each slot of the schedule
};

}  // namespace

WriteResult write_image(const ImageJob& job, RowRange range, const Palette16& palette,
                        OutputTarget& output, bool progress, std::string& error) {
    PngStream png;
    if (!png.open(output, job.width, range.last - range.first, palette, error))
        return WriteResult::output_failed;
    BandStream bands(job, range);
    ProgressBar bar(progress, range.last - range.first);
    const WriteResult r = bands.write(png, bar, error);
    if (r != WriteResult::written) return r;
    return png.finish(error) ? WriteResult::written : WriteResult::output_failed;
}

WriteResult write_picture(const uint8_t* pixels, int64_t width, int64_t height,
                          const Palette16& palette, OutputTarget& output, std::string& error) {
    PngStream png;
    if (!png.open(output, width, height, palette, error)) return WriteResult::output_failed;
    for (int64_t r = 0; r < height; ++r) {
        if (!png.write_row(pixels + r * width, error)) return WriteResult::output_failed;
    }
    return png.finish(error) ? WriteResult::written : WriteResult::output_failed;
}

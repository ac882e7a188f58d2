// The streaming PNG writer: libpng writes the header, the image data goes through the parallel
// deflate into IDAT chunks, every byte handed to the output target.
#include "png_stream.h"

#include <png.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "parallel_deflate.h"
#include "render/worker_pool.h"

namespace {

PngCompression png_compression = PngCompression::normal;

// The groups of the image data: as many whole rows as make 64 KiB packed, and at least 16, so
// that the joins of the groups (a sync flush and new codes each) cost next to nothing, and,
// where threads of the compression's own deflate them, their wake-ups too; when 16 rows are
// more than 1 MiB, 128 KiB each wherever rows end, so that the groups in flight stay small.
constexpr size_t group_bytes = 64 * 1024;
constexpr int64_t least_group_rows = 16;
constexpr size_t most_row_group_bytes = 1 << 20;
constexpr size_t wide_group_bytes = 128 * 1024;

// Runs of one colour index are most of what a picture of few colours repeats: zlib's search of
// runs only is faster than its fastest level and, for escape-time pictures, makes smaller
// files than levels 1 to 3. Its level does not matter.
ParallelDeflate::Method deflate_method(PngCompression c) {
    if (c == PngCompression::best) return {9, false};
    return {1, true};
}

std::string libpng_message;

extern "C" void on_png_error(png_structp png, png_const_charp message) {
    libpng_message = message;
    std::longjmp(png_jmpbuf(png), 1);
}

extern "C" void on_png_warning(png_structp, png_const_charp) {}

extern "C" void on_png_write(png_structp png, png_bytep data, size_t size) {
    static_cast<OutputTarget*>(png_get_io_ptr(png))->write(data, size);
}

extern "C" void on_png_flush(png_structp) {}

}  // namespace

void set_png_compression(PngCompression compression) { png_compression = compression; }

struct PngStream::Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() {
        if (png) png_destroy_write_struct(&png, &info);
    }
};

bool PngStream::open(OutputTarget& out, int64_t width, int64_t height, const Palette16& palette,
                     std::string& error) {
    if (width < 1 || height < 1 || width > png_max_side || height > png_max_side) {
        error = "a PNG image is 1 to 2147483647 pixels wide and high";
        return false;
    }
    out_ = &out;
    width_ = width;
    writer_ = std::make_unique<Writer>();
    writer_->png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (writer_->png) writer_->info = png_create_info_struct(writer_->png);
    if (!writer_->png || !writer_->info) {
        error = "out of memory";
        return false;
    }
    png_structp png = writer_->png;
    if (setjmp(png_jmpbuf(png))) {
        error = libpng_message;
        return false;
    }
    png_set_user_limits(png, png_max_side, png_max_side);
    png_set_write_fn(png, &out, on_png_write, on_png_flush);
    png_set_IHDR(png, writer_->info, static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    png_set_PLTE(png, writer_->info, colours, 16);
    // Filters do not help 4-bit indices; leaving them out keeps the writer fast.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, writer_->info);
    if (out.failed()) {
        error = out.error();
        return false;
    }
    packed_.assign(packed_row_bytes(width), 0);
    deflate_ = std::make_unique<ParallelDeflate>(
        deflate_method(png_compression), worker_count(),
        [this](const uint8_t* data, size_t size) { return write_chunk("IDAT", data, size); },
        group_rows(width) > 0 ? static_cast<size_t>(group_rows(width)) * packed_row_bytes(width)
                              : wide_group_bytes);
    return true;
}

// Two indices a byte, the first in the high half, after the filter byte (0: none); sixteen at
// a time where SSE2 is (every x86-64).
void PngStream::pack_row(const uint8_t* indices, int64_t width, uint8_t* packed) {
    const auto w = static_cast<size_t>(width);
    *packed++ = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00F0), high = _mm_set1_epi16(0x000F);
    for (; i + 16 <= w; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        // Each 16-bit lane: its first index above its second, in its low byte.
        const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(x, 4), low),
                                           _mm_and_si128(_mm_srli_epi16(x, 8), high));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(packed + i / 2),
                         _mm_packus_epi16(pairs, pairs));
    }
#endif
    for (; i + 1 < w; i += 2)
        packed[i / 2] = static_cast<uint8_t>((indices[i] << 4) | (indices[i + 1] & 15));
    if (w % 2 == 1) packed[w / 2] = static_cast<uint8_t>(indices[w - 1] << 4);
}

bool PngStream::write_row(const uint8_t* indices, std::string& error) {
    pack_row(indices, width_, packed_.data());
    return write_packed_rows(packed_.data(), 1, error);
}

bool PngStream::write_packed_rows(const uint8_t* packed, int64_t rows, std::string& error) {
    if (!deflate_->write(packed, static_cast<size_t>(rows) * packed_row_bytes(width_))) {
        error = compression_error();
        return false;
    }
    return true;
}

int64_t PngStream::group_rows(int64_t width) {
    const size_t row = packed_row_bytes(width);
    if (row * least_group_rows > most_row_group_bytes) return 0;
    return std::max<int64_t>(least_group_rows, static_cast<int64_t>(group_bytes / row));
}

bool PngStream::rows_deflated_apart() { return deflate_method(png_compression).runs_only; }

bool PngStream::deflate_rows(const uint8_t* packed, int64_t rows, int64_t width,
                             DeflatedRows& out) {
    const size_t row = packed_row_bytes(width);
    out.packed_bytes = static_cast<size_t>(rows) * row;
    return ParallelDeflate::deflate_groups(
        deflate_method(png_compression), packed, out.packed_bytes,
        static_cast<size_t>(group_rows(width)) * row, out.bytes, out.size, out.adler);
}

bool PngStream::write_deflated_rows(const DeflatedRows& rows, std::string& error) {
    if (!deflate_->write_deflated(rows.bytes.data(), rows.size, rows.adler, rows.packed_bytes)) {
        error = compression_error();
        return false;
    }
    return true;
}

bool PngStream::write_chunk(const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8];
    png_save_uint_32(head, static_cast<png_uint_32>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    png_save_uint_32(tail, static_cast<png_uint_32>(crc));
    out_->write(head, sizeof head);
    if (size > 0) out_->write(data, size);
    out_->write(tail, sizeof tail);
    return !out_->failed();
}

std::string PngStream::compression_error() const {
    return out_->failed() ? out_->error() : "out of memory";
}

bool PngStream::finish(std::string& error) {
    if (!deflate_->finish() || !write_chunk("IEND", nullptr, 0)) {
        error = compression_error();
        return false;
    }
    deflate_.reset();
    writer_.reset();
    return out_->finish(error);
}

PngStream::PngStream() = default;

PngStream::~PngStream() = default;

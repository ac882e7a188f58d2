// An indexed PNG (16-colour palette, 4 bits a pixel) written row by row as rows complete, so
// that memory does not grow with the image, to an output target opened beforehand; its image
// data is compressed on every thread.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output_target.h"

struct Rgb8 {
    uint8_t r, g, b;
};
using Palette16 = std::array<Rgb8, 16>;

class ParallelDeflate;

// How hard the image data is compressed, on every thread: runs of one byte only (zlib's Z_RLE)
// for fast and normal, zlib level 9 for best.
enum class PngCompression { fast, normal, best };
// The compression of the streams opened from now on (normal at start).
void set_png_compression(PngCompression compression);

// Largest width or height that a PNG file holds.
constexpr int64_t png_max_side = 0x7FFFFFFF;

class PngStream {
public:
    // Starts a width x height image on `out`; false with a reason.
    bool open(OutputTarget& out, int64_t width, int64_t height, const Palette16& palette,
              std::string& error);
    // Writes the next row of colour indices (0..15); false with a reason.
    bool write_row(const uint8_t* indices, std::string& error);
    // Bytes of a row of a width pixels wide image as the image data holds it: its filter byte
    // and two pixels a byte.
    static size_t packed_row_bytes(int64_t width) {
        return static_cast<size_t>((width + 1) / 2) + 1;
    }
    // The row of colour indices (0..15) of a `width` pixels wide image as the image data holds
    // it, into packed_row_bytes(width) bytes at `packed`: for rows packed on other threads.
    static void pack_row(const uint8_t* indices, int64_t width, uint8_t* packed);
    // Writes the next `rows` rows, packed by pack_row one after the other; false with a reason.
    bool write_packed_rows(const uint8_t* packed, int64_t rows, std::string& error);

    // The image data is deflated in groups, each on its own, so that groups deflated on any
    // thread, in the stream or apart (deflate_rows), give the same file: the rows of a group,
    // a function of the width, or 0 for rows so wide that groups are cut wherever they end.
    static int64_t group_rows(int64_t width);
    // Packed rows deflated by the thread that made them: groups of the image data.
    struct DeflatedRows {
        std::vector<uint8_t> bytes;  // the first `size` of them
        size_t size = 0;
        unsigned long adler = 0;  // of the packed rows
        size_t packed_bytes = 0;
    };
    // Whether the compression of the streams opened now lets rows be deflated apart, on the
    // threads that make them, and joined as they come (deflate_rows, write_deflated_rows): the
    // searches of runs, whose groups need no dictionary.
    static bool rows_deflated_apart();
    // Deflates `rows` packed rows of a `width` pixels wide image (one whose group_rows is not
    // 0), whole groups of it but maybe the image's last, into out on the calling thread; false
    // when memory runs out.
    static bool deflate_rows(const uint8_t* packed, int64_t rows, int64_t width, DeflatedRows& out);
    // Writes the next rows, deflated by deflate_rows, after whole groups; false with a reason.
    bool write_deflated_rows(const DeflatedRows& rows, std::string& error);
    // Ends the image and puts the output in place; false with a reason.
    bool finish(std::string& error);
    PngStream();
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;
    ~PngStream();

private:
    struct Writer;
    // Writes one chunk of the file; false when the output failed.
    bool write_chunk(const char* type, const uint8_t* data, size_t size);
    // The reason of a failed compression: the output's, else zlib's lack of memory.
    std::string compression_error() const;
    std::unique_ptr<Writer> writer_;
    std::unique_ptr<ParallelDeflate> deflate_;
    OutputTarget* out_ = nullptr;
    int64_t width_ = 0;
    std::vector<uint8_t> packed_;  // the row write_row packs
};

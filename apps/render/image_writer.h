// Writes a fractal or plane image, or one band of its rows, to a streaming PNG: bands of rows
// are computed on all threads while the previous band is compressed and written.
#pragma once
#include <cstdint>
#include <string>

#include "png_stream.h"
#include "render/image_rows.h"

struct RowRange {
    int64_t first, last;  // rows first .. last - 1 of the whole image
};

// Exit status of a render.
enum class WriteResult { written, formula_failed, output_failed };

// Renders rows `range` of `job` into `path` with `palette`; `progress` draws a progress bar
// on standard error. On failure `error` says why and no file is left.
WriteResult write_image(const ImageJob& job, RowRange range, const Palette16& palette,
                        const std::string& path, bool progress, std::string& error);
// Writes a ready 640x400 picture (the function graph) the same way.
WriteResult write_picture(const uint8_t* pixels, int64_t width, int64_t height,
                          const Palette16& palette, const std::string& path, std::string& error);

// The image record buffer GSAVE and the temporary file Fdt: block writes of the records of
// a render, and the replay that redraws a stored picture in the current colours.
#include "render/imagefile.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/graphics.h"
#include "render/colour.h"
#include "render/schedule.h"
#include "services/services.h"

std::vector<uint16_t> GSAVE;
std::FILE* Fdt = nullptr;
int NSdr = 0;
int Yoko = 640, Tate = 400;

namespace {
bool render_complete = false;

// Writes GSAVE words 0..15999 at the file position, little-endian. A short write is fatal;
// the block is flushed at once so that a full disk shows here and not at a later read.
void write_block() {
    size_t written = 0;
    if constexpr (std::endian::native == std::endian::little) {
        written = std::fwrite(GSAVE.data(), 2, GSAVE_BLOCK, Fdt);
    } else {
        std::array<unsigned char, GSAVE_BLOCK * 2> bytes;
        for (int i = 0; i < GSAVE_BLOCK; ++i) {
            bytes[2 * i] = static_cast<unsigned char>(GSAVE[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(GSAVE[i] >> 8);
        }
        written = std::fwrite(bytes.data(), 2, GSAVE_BLOCK, Fdt);
    }
    if (written < static_cast<size_t>(GSAVE_BLOCK) || std::fflush(Fdt) != 0) endsig();
}

// Reads the next block into GSAVE words 0..15999; false when the file ended (or failed) first.
bool read_block() {
    std::array<unsigned char, GSAVE_BLOCK * 2> bytes;
    const size_t words = std::fread(bytes.data(), 2, GSAVE_BLOCK, Fdt);
    for (size_t i = 0; i < words; ++i)
        GSAVE[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words == static_cast<size_t>(GSAVE_BLOCK);
}
}  // namespace

bool open_image_file() {
    GSAVE.assign(GSAVE_WORDS, 0);
    Fdt = std::tmpfile();
    return Fdt != nullptr;
}

void close_image_file() {
    if (Fdt) std::fclose(Fdt);
    Fdt = nullptr;
}

void gwrite(int16_t* sp) {
    if (*sp < RECORDS_PER_BLOCK) return;
    *sp = 0;
    if (NSdr == 1) return;
    write_block();
}

void egwrite() {
    if (NSdr == 1) return;
    write_block();
}

void rewind_image_file() { std::rewind(Fdt); }

void store_record(int16_t* sp, uint16_t rec) {
    GSAVE[*sp] = rec;
    ++*sp;
    gwrite(sp);
}

void store_records(int16_t* sp, const uint16_t* recs, int n) {
    while (n > 0) {
        const int part = std::min(n, RECORDS_PER_BLOCK - *sp);
        std::copy(recs, recs + part, GSAVE.begin() + *sp);
        *sp = static_cast<int16_t>(*sp + part);
        recs += part;
        n -= part;
        gwrite(sp);
    }
}

bool last_render_complete() { return render_complete; }
void set_render_complete(bool complete) { render_complete = complete; }

void retgamen() {
    int16_t sp = 0;
    rewind_image_file();
    if (!read_block()) return;
    const RecordColours colours;
    const int width = std::max(Yoko - 2, 0);
    std::vector<uint8_t> row(width);
    // Each row is coloured from the records of as many blocks as it spans and written at
    // once; a block missing at the end of the file ends the replay after the pixels before it.
    walk_interlaced_rows(Tate, [&](int m) {
        int done = 0;
        while (done < width) {
            if (sp >= RECORDS_PER_BLOCK) {
                sp = 0;
                if (!read_block()) {
                    putpixel_row(1, m, row.data(), done);
                    return false;
                }
            }
            const int part = std::min(width - done, RECORDS_PER_BLOCK - sp);
            colours.of_row(GSAVE.data() + sp, part, row.data() + done);
            sp = static_cast<int16_t>(sp + part);
            done += part;
        }
        putpixel_row(1, m, row.data(), width);
        return true;
    });
}

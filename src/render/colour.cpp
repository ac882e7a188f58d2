// The four colour mappings and their selection, the formula line above a picture and the
// "Continue ? (y/n)" interruption check of a running render.
#include "render/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "formula/params.h"
#include "platform/console.h"
#include "render/imagefile.h"
#include "services/services.h"
#include "services/state.h"

int openflg = 0;

namespace {
// |kn| in 64 bits, so that the magnitude of -32768 and every later product fit.
long long magnitude(int kn) { return std::llabs(static_cast<long long>(kn)); }
}  // namespace

int k_col(int kn, int n, int bn) {
    long long a = magnitude(kn);
    if (bn != 1) a = (a + bn - 1) / bn * bn;  // smallest multiple of bn not below a
    return static_cast<int>(a % (n - 1) + 1);
}

int r_col(int kn, int limit, int n) {
    const double col = std::sqrt(static_cast<double>(magnitude(kn)) / (limit + 1.0));
    return static_cast<int>(std::fmod(n * col + 1, n));
}

int bicolor(int kn, int n1, int n2, int n3) { return magnitude(kn) % n1 == 0 ? n2 : n3; }

int l_col(int kn, int numcolor, int limit) {
    long long col = (numcolor - 1) * magnitude(kn) / limit + 1;
    if (col > numcolor / 2) col *= SOKOup;
    if (col >= numcolor) col = numcolor - 1;
    return static_cast<int>(col);
}

int select_colour(int kn) { return select_colour_scaled(kn, RPLIMIT); }

int select_colour_scaled(int kn, int limit) {
    switch (KINDCOL) {
    case 2:
        return r_col(kn, limit, NUMCOLOR);
    case 3:
        return bicolor(kn, N_1, N_2, N_3);
    case 4:
        return l_col(kn, NUMCOLOR, limit);
    default:
        return k_col(kn, NUMCOLOR, COLWIDE);
    }
}

int record_colour(uint16_t rec) {
    if (rec == REC_INTERIOR) return 0;
    if (rec == REC_ERROR) return 15;
    return select_colour(rec);
}

RecordColours::RecordColours() : by_record_(size_t{1} << 16, unknown) {
    for (int kn = 0; kn <= RPLIMIT; ++kn)
        by_record_[static_cast<size_t>(kn)] = static_cast<uint8_t>(select_colour(kn));
    by_record_[REC_INTERIOR] = 0;
    by_record_[REC_ERROR] = 15;
}

void RecordColours::of_row(const uint16_t* recs, int n, uint8_t* colours) const {
    // The table in a local: the bytes written could otherwise alias the vector's own fields.
    const uint8_t* table = by_record_.data();
    unsigned seen = 0;  // every colour written, or-ed: shows whether `unknown` was one
    for (int i = 0; i < n; ++i) {
        const uint8_t colour = table[recs[i]];
        colours[i] = colour;
        seen |= colour;
    }
    if ((seen & unknown) == 0) return;
    for (int i = 0; i < n; ++i) {
        if (colours[i] == unknown) colours[i] = static_cast<uint8_t>(record_colour(recs[i]));
    }
}

void frafunc() {
    if (openflg == 0) {
        openflg = 1;
        return;
    }
    con_puts("\x1b[1;36m");
    gotoxy(2, 1);
    con_printf("y_1=%.66s", Infunc1);
    con_puts("\x1b[0m");
}

bool render_stopped() {
    if (!kbhit()) return false;
    key_clr();
    curoff();
    blank_disp(2);
    curon();
    gotoxy(2, 2);
    con_fputs("Continue ? (y/n)");
    const int key = getch();
    con_putc(key);
    curoff();
    blank_disp(2);
    if (key == 'n' || key == 'N') return true;
    frafunc();
    return false;
}

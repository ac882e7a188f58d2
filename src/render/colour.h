// Colour index mapping, the interruption check and the formula line shared by the renderers.
#pragma once
#include <cstdint>
#include <vector>

#include "render/imagefile.h"

extern int openflg;  // 0 until the first frafunc call, which writes no formula line

int k_col(int kn, int n, int bn);
int r_col(int kn, int limit, int n);
int bicolor(int kn, int n1, int n2, int n3);
int l_col(int kn, int numcolor, int limit);
// The colour selection by KINDCOL.
int select_colour(int kn);
// The same with `limit` in place of RPLIMIT as the scale of the root and linear mappings, for
// iteration limits beyond the formula's.
int select_colour_scaled(int kn, int limit);
// Colour of an image record: 0 for an interior point, 15 for an error point, else the
// colour selection of its count.
int record_colour(uint16_t rec);

// The colours of the records of one render or replay under the current settings, built once
// so that a pixel costs a look-up without a branch: a table of every record, filled for the
// counts 0 .. RPLIMIT and the interior and error records (those a render makes), the others
// computed when met.
class RecordColours {
public:
    RecordColours();
    int of(uint16_t rec) const {
        const uint8_t colour = by_record_[rec];
        return colour != unknown ? colour : record_colour(rec);
    }
    // colours[i] = of(recs[i]) for i < n.
    void of_row(const uint16_t* recs, int n, uint8_t* colours) const;

private:
    static constexpr uint8_t unknown = 0x80;  // no colour is 16 or above
    std::vector<uint8_t> by_record_;
};

// Writes the formula line (nothing at the very first call).
void frafunc();
// The "Continue ? (y/n)" check made between rows or columns; true when the user said n.
bool render_stopped();

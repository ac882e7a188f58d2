// The row kernel without vector instructions: the one-pixel loop for each point in turn.
#include "render/escape_row.h"
#include "render/pixel_kernels.h"

void escape_row_scalar(const EscapeRow& row, EscapeStart start) {
    for (int i = 0; i < row.n; ++i) {
        row.records[i] = start == EscapeStart::mandel
                             ? escape_count(0.0, 0.0, row.xs[i], row.y, row.th, row.last)
                             : escape_count(row.xs[i], row.y, row.cre, row.cim, row.th, row.last);
    }
}

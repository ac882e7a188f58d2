// Intersections of y_1 and y_2: false position within one search step (crosp), the two-pass
// search over the range into Xcrs, and the snapping of the cursor to a listed one (findrt).
#include "graph/crossings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "formula/real_eval.h"
#include "formula/real_program.h"
#include "fpfault/errflags.h"
#include "services/state.h"

double Xcrs[30];
int XRTNO = 1;

namespace {

constexpr double no_result = 1000.0;

// y_1 and y_2 decoded once for all the evaluations of a search.
struct Curves {
    RealProgram y1{F1pol, F1sp};
    RealProgram y2{F2pol, F2sp};
};

// The value of y_2 - y_1 at x; the flags of the evaluations tell whether it is usable.
double difference(const Curves& f, double x) {
    const double y2 = f.y2.evaluate(x, 1000.0);
    if (ERR == 1 || FUNCERR == 1) return no_result;
    const double y1 = f.y1.evaluate(x, 1000.0);
    return y2 - y1;
}

bool evaluation_failed() { return ERR == 1 || DENOMIERR == 1 || OVER_flow == 1; }

void clear_evaluation_flags() { ERR = DENOMIERR = OVER_flow = 0; }

// crosp for the decoded curves f.
double crosp_in(const Curves& f, double x0, double step) {
    HADANERR = 0;
    clear_evaluation_flags();
    double y0 = difference(f, x0);
    if (evaluation_failed()) return no_result;
    if (FUNCERR == 1) return 1.0;
    double x1 = x0 + step;
    double y1 = difference(f, x1);
    if (evaluation_failed() || FUNCERR == 1) return no_result;
    if (!(y0 * y1 < 0.0)) {
        ERR = 1;
        return no_result;
    }
    for (;;) {
        const double spread = y1 - y0;
        if (std::fabs(spread) > 100.0) {
            HADANERR = 1;
            return no_result;
        }
        if (zero(spread) == 1) return (x0 + x1) / 2.0;
        const double xm = (y1 * x0 - y0 * x1) / spread;
        const double ym = difference(f, xm);
        if (evaluation_failed() || FUNCERR == 1) return no_result;
        if (zero(x0 - xm) == 1 || zero(xm - x1) == 1) {
            const double cut = std::trunc(100.0 * xm) / 100.0;
            f.y1.evaluate(cut, 1000.0);
            if (evaluation_failed()) return no_result;
            f.y2.evaluate(cut, 1000.0);
            if (evaluation_failed()) return no_result;
            return xm;
        }
        if (y0 * ym < 0.0) {
            x1 = xm;
            y1 = ym;
        } else {
            x0 = xm;
            y0 = ym;
        }
    }
}

struct PassList {
    std::array<double, 30> x;
    int count;
    bool more;  // the pass met a crossing beyond the 29 it holds
};

bool list_overflowed = false;

// One pass over lmt1..lmt2 with the given step; false when FUNCERR stopped it.
bool search_pass(const Curves& f, double step, PassList& pass) {
    pass.x.fill(no_result);
    pass.x[0] = 0.0;
    pass.count = 1;
    pass.more = false;
    double x = lmt1;
    while (lmt2 > x) {
        clear_evaluation_flags();
        const double r = crosp_in(f, x, step);
        if (FUNCERR == 1) return false;
        if (HADANERR == 1) {
            x += step;
            x += step;
            continue;
        }
        if (ERR == 1) {
            x += step;
            continue;
        }
        if (pass.count > 29 && r != no_result) {
            pass.more = true;
            break;
        }
        if (r != no_result && pass.count <= 29) pass.x[pass.count++] = r;
        x += step;
    }
    clear_evaluation_flags();
    if (pass.count == 1) pass.x[0] = 1.0;
    return true;
}

}  // namespace

double crosp(double x0, double step) { return crosp_in(Curves{}, x0, step); }

double findrt(double x0) {
    if (Xcrs[0] == 1.0) return no_result;
    if (Xcrs[29] != no_result && x0 >= Xcrs[29] + 0.05) return x0;
    constexpr std::array<double, 5> tolerances = {0.01, 0.02, 0.03, 0.04, 0.05};
    for (const double tolerance : tolerances) {
        for (int i = 1; i < 30 && Xcrs[i] != no_result; ++i) {
            const double e = Xcrs[i];
            if (e - tolerance <= x0 && x0 <= e + tolerance) return e;
        }
    }
    return no_result;
}

bool search_crossings() {
    const Curves f;
    PassList fine{}, coarse{};
    if (!search_pass(f, 0.02, fine)) return false;
    if (!search_pass(f, 0.03, coarse)) return false;
    const PassList& best = fine.count >= coarse.count ? fine : coarse;
    std::copy(best.x.begin(), best.x.end(), Xcrs);
    list_overflowed = best.more;
    return true;
}

bool crossings_overflowed() { return list_overflowed; }

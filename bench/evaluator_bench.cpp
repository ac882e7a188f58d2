// The evaluators one point at a time and a row at a time: the per-step interpreters, the decoded
// programs, the same formula written in C++, and (when installed) libmuparser.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "complex/cmplx.h"
#include "formula/compiler.h"
#include "formula/complex_batch.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "formula/real_program.h"
#include "fpfault/mathhook.h"
#include "render/formula_rows.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "services/state.h"
#include "support/in_process.h"

#ifdef FPLOT_BENCH_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr const char* cubic = "x^3-5*x^2+2*x+8";
constexpr int columns = 639;

// The world x of each column of the home view.
std::vector<double> column_xs() {
    std::vector<double> xs(columns);
    for (int c = 0; c < columns; ++c) xs[c] = (c - 200.0) / 40.0;
    return xs;
}

void BM_Real_Parse(benchmark::State& state) {
    if (!in_process::compile_y1(cubic)) return state.SkipWithError("formula not compiled");
    const std::vector<double> xs = column_xs();
    for (auto _ : state)
        for (const double x : xs) benchmark::DoNotOptimize(parse(F1pol, x, 1000.0, F1sp));
    state.SetItemsProcessed(state.iterations() * columns);
}

// The decoded evaluator on `formula`, one point per call.
void program_points(benchmark::State& state, const char* formula) {
    if (!in_process::compile_y1(formula)) return state.SkipWithError("formula not compiled");
    const RealProgram program(F1pol, F1sp);
    const std::vector<double> xs = column_xs();
    for (auto _ : state)
        for (const double x : xs) benchmark::DoNotOptimize(program.evaluate(x, 1000.0));
    state.SetItemsProcessed(state.iterations() * columns);
}

// The same with all columns in one call, the FP flags tested once per block of points.
void program_columns(benchmark::State& state, const char* formula) {
    if (!in_process::compile_y1(formula)) return state.SkipWithError("formula not compiled");
    const RealProgram program(F1pol, F1sp);
    const std::vector<double> xs = column_xs();
    const std::vector<double> ys(columns, 1000.0);
    std::vector<RealProgram::Outcome> out(columns);
    for (auto _ : state) {
        program.evaluate(xs.data(), ys.data(), columns, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * columns);
}

void BM_Real_Program(benchmark::State& state) { program_points(state, cubic); }
void BM_Real_ProgramColumns(benchmark::State& state) { program_columns(state, cubic); }

// The formula in C++ with the library calls the evaluators make, and no fault tests. The
// exponents are read at run time: the compiler would turn pow(x, 2) into x * x.
void BM_Real_Cpp(benchmark::State& state) {
    const std::vector<double> xs = column_xs();
    const double two = std::strtod("2", nullptr);
    const double three = std::strtod("3", nullptr);
    for (auto _ : state)
        for (const double x : xs)
            benchmark::DoNotOptimize(std::pow(x, three) - 5.0 * std::pow(x, two) + 2.0 * x + 8.0);
    state.SetItemsProcessed(state.iterations() * columns);
}

// The same polynomial written with products, which libmuparser also evaluates without pow.
constexpr const char* cubic_products = "x*x*x-5*x*x+2*x+8";

void BM_RealProducts_ProgramColumns(benchmark::State& state) {
    program_columns(state, cubic_products);
}
void BM_RealProducts_Program(benchmark::State& state) { program_points(state, cubic_products); }

// The formula-driven Mandelbrot set of z*z+u at the start view of the renderer benchmarks:
// one row through the set, or the whole 638 x 398 view.
constexpr const char* mandel_formula = ":MD[z*z+u]+rp(80)+k(8)";
constexpr int view_columns = 638, view_rows = 398, middle_row = 200;

std::vector<cmplx> row_points(int m) {
    std::vector<cmplx> u(view_columns);
    for (int l = 1; l <= view_columns; ++l) u[l - 1] = {(l - 200) / 60.0, (260 - m) / 60.0};
    return u;
}

FormulaIteration mandel_iteration() {
    return {F1pol, F1sp, DIV, SIKIT * SIKIT, NEWTON * NEWTON, RPLIMIT - 1};
}

// Runs one of the row computations over rows first .. last of the view.
template <class RowFunction>
void mandel_rows(benchmark::State& state, int first, int last, RowFunction row) {
    if (!in_process::compile_y1(mandel_formula)) return state.SkipWithError("not compiled");
    const FormulaIteration it = mandel_iteration();
    std::vector<std::vector<cmplx>> us;
    for (int m = first; m <= last; ++m) us.push_back(row_points(m));
    const std::vector<cmplx> z0(view_columns, cmplx{0.0, 0.0});
    std::vector<FormulaPixel> out(view_columns);
    for (auto _ : state) {
        for (const std::vector<cmplx>& u : us) row(it, z0, u, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * view_columns * (last - first + 1));
}

void per_pixel_row(const FormulaIteration& it, const std::vector<cmplx>& z0,
                   const std::vector<cmplx>& u, std::vector<FormulaPixel>& out) {
    for (int i = 0; i < view_columns; ++i) out[i] = formula_count(it, z0[i], u[i]);
}

// The iteration of z*z+u with the divergence test, written in C++ with the library's
// operations in the library's order.
void hand_written_row(const FormulaIteration& it, const std::vector<cmplx>&,
                      const std::vector<cmplx>& u, std::vector<FormulaPixel>& out) {
    for (int i = 0; i < view_columns; ++i) {
        cmplx z{0.0, 0.0};
        out[i] = {REC_INTERIOR, false};
        for (int kn = 0;; ++kn) {
            z = c_add(c_mul(z, z), u[i]);
            if (z.re * z.re + z.im * z.im > it.sikit2) {
                out[i].record = static_cast<uint16_t>(kn);
                break;
            }
            if (kn >= it.last) break;
        }
    }
}

void BM_MandelRow_PerPixel(benchmark::State& state) {
    mandel_rows(state, middle_row, middle_row, per_pixel_row);
}
void BM_MandelRow_Batch(benchmark::State& state) {
    std::optional<ComplexProgram> program;
    mandel_rows(state, middle_row, middle_row,
                [&](const FormulaIteration& it, const std::vector<cmplx>& z0,
                    const std::vector<cmplx>& u, std::vector<FormulaPixel>& out) {
                    if (!program) program.emplace(it.pol, it.count);
                    formula_row(*program, it, z0.data(), u.data(), view_columns, out.data());
                });
}
void BM_MandelRow_HandWritten(benchmark::State& state) {
    mandel_rows(state, middle_row, middle_row, hand_written_row);
}
void BM_MandelView_PerPixel(benchmark::State& state) {
    mandel_rows(state, 1, view_rows, per_pixel_row);
}
void BM_MandelView_Batch(benchmark::State& state) {
    std::optional<ComplexProgram> program;
    mandel_rows(state, 1, view_rows,
                [&](const FormulaIteration& it, const std::vector<cmplx>& z0,
                    const std::vector<cmplx>& u, std::vector<FormulaPixel>& out) {
                    if (!program) program.emplace(it.pol, it.count);
                    formula_row(*program, it, z0.data(), u.data(), view_columns, out.data());
                });
}
void BM_MandelView_HandWritten(benchmark::State& state) {
    mandel_rows(state, 1, view_rows, hand_written_row);
}

#ifdef FPLOT_BENCH_MUPARSER
void muparser_column(benchmark::State& state, const char* formula) {
    double x = 0.0;
    mu::Parser parser;
    parser.DefineVar("x", &x);
    parser.SetExpr(formula);
    const std::vector<double> xs = column_xs();
    for (auto _ : state)
        for (const double v : xs) {
            x = v;
            benchmark::DoNotOptimize(parser.Eval());
        }
    state.SetItemsProcessed(state.iterations() * columns);
}
void BM_Real_Muparser(benchmark::State& state) { muparser_column(state, cubic); }
void BM_RealProducts_Muparser(benchmark::State& state) { muparser_column(state, cubic_products); }
BENCHMARK(BM_Real_Muparser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealProducts_Muparser)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK(BM_Real_Parse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Real_Program)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Real_ProgramColumns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Real_Cpp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealProducts_Program)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealProducts_ProgramColumns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MandelRow_PerPixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MandelRow_Batch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MandelRow_HandWritten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MandelView_PerPixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelView_Batch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelView_HandWritten)->Unit(benchmark::kMillisecond);

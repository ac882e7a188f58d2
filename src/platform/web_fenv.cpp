// The floating-point status flags of the C library in the WebAssembly build, whose processor
// has none: a register per thread that feraiseexcept sets (called by the arithmetic of
// fpfault/flagged.h and by the math hook, which tell the flags from operands and results) and
// that the other functions read and clear. It replaces the C library's functions, which do
// nothing; fegetexceptflag and fesetexceptflag of the C library are built on these three.
#include <fenv.h>

namespace {
thread_local int raised = 0;
}  // namespace

extern "C" {

int feclearexcept(int excepts) {
    raised &= ~(excepts & FE_ALL_EXCEPT);
    return 0;
}

int feraiseexcept(int excepts) {
    raised |= excepts & FE_ALL_EXCEPT;
    return 0;
}

int fetestexcept(int excepts) { return raised & excepts & FE_ALL_EXCEPT; }
}

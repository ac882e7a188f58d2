// What both evaluators read from postfix code alike: the operation code of an entry, the
// constants pi and e, and the message of an entry no operation knows.
#pragma once

#include "formula/compiler.h"

namespace postfix {

constexpr double PI = 3.141592653589793;
constexpr double E = 2.718281828459045;

inline constexpr const char* abnormal_message = "Abnormal. Push any key!!";

// The operation code of an entry outside the number range, or -1 for a value that is no code
// at all (not a whole number from op::ADD to op::OPT_L, NaN included).
constexpr int code_of(double pol) {
    if (!(pol >= op::ADD && pol <= op::OPT_L)) return -1;
    const int code = static_cast<int>(pol);
    return code == pol ? code : -1;
}

}  // namespace postfix

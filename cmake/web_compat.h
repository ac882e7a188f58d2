// What fplot uses of C++20 that the browser build's C++ library (LLVM 14's libc++) lacks:
// std::bit_cast, and std::to_chars of a double (the shortest text that reads back, fixed or
// scientific, whichever is shorter). cmake/web.cmake includes it in every file of that build.
#pragma once
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_to_chars)
namespace std {
inline to_chars_result to_chars(char* first, char* last, double value) {
    char shortest[32];
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(shortest, sizeof shortest, "%.*e", digits - 1, value);
        if (std::strtod(shortest, nullptr) == value) break;
    }
    std::snprintf(shortest, sizeof shortest, "%.*e", digits - 1, value);
    const char* e = std::strchr(shortest, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    char fixed[400];
    std::snprintf(fixed, sizeof fixed, "%.*f",
                  digits - 1 - exponent > 0 ? digits - 1 - exponent : 0, value);
    const char* text = std::strlen(fixed) <= std::strlen(shortest) ? fixed : shortest;
    const std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(last - first) < n) return {last, errc::value_too_large};
    std::memcpy(first, text, n);
    return {first + n, errc{}};
}
}  // namespace std
#endif

// WebAssembly has no floating-point status flags, and its C library declares none. The build
// keeps three of them in software (src/platform/web_fenv.cpp), raised by the arithmetic of
// src/fpfault/flagged.h and by the math hook, with the values they have on x86. Underflow and
// inexact, which are results and no faults, are not kept; their macros stay undefined.
#include <fenv.h>
#undef FE_ALL_EXCEPT
#define FE_INVALID 1
#define FE_DIVBYZERO 4
#define FE_OVERFLOW 8
#define FE_ALL_EXCEPT (FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)

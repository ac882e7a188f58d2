// A readable form of postfix code and token arrays, for tests and debugging.
#pragma once
#include <string>

// Name of one entry: an operand in its shortest exact form ("0.75"), an operation or token
// code by its text ("sin", "^", "{"), anything else as '#' and its value ("#1250").
std::string entry_name(double entry);
// Entries polish[1..n] separated by blanks, e.g. "0 x 2 ^ -".
std::string postfix_text(const double* polish, int n);

// Start-up, the top-level loop between the input screen and the view loop, and the way out.
#pragma once

// main() of fplot.
int fplot_main(int argc, char** argv);
// The exit sequence after a confirmed end: graphics closed, history saved, exit 0
// (exit 1 after "Can't open file" when the history cannot be written).
[[noreturn]] void exit_sequence();

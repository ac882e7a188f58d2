// fplot: type a formula and look at it.
#include "shell/toplevel.h"

int main(int argc, char** argv) { return fplot_main(argc, argv); }

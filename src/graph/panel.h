// The function panel with the intersection list, and the key help, in the text band.
#pragma once

void disp_func(const int* fnogr);
void disp_hlp();

// Intersections of y_1 and y_2 (roots of y_1 against y_2 = 0): search and snapping.
#pragma once

extern double Xcrs[30];  // [0] 1.0 when empty; x values from [1]; 1000.0 ends the list
extern int XRTNO;        // first list number shown by the panel

double crosp(double x0, double step);
double findrt(double x0);
// Both passes over lmt1..lmt2 into Xcrs; false when FUNCERR stopped the search.
bool search_crossings();
// True when the pass kept by the last search met more crossings than the 29 the list holds.
bool crossings_overflowed();

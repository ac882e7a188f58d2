// The error flags every evaluation reports through; set to 1 by whoever detects the condition.
#pragma once

extern int FUNCERR;    // the formula cannot be used; cleared only by the top-level loop
extern int ERR;        // one evaluation failed
extern int DENOMIERR;  // division by zero (always with ERR)
extern int OVER_flow;  // range error (always with ERR)
extern int HADANERR;   // the crossing search met a break in a curve

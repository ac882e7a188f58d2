// The error flags every evaluation reports through; set to 1 by whoever detects the condition.
// Each thread has its own flags, so evaluations on several threads never see each other's.
#pragma once

extern thread_local int FUNCERR;  // the formula cannot be used; cleared only by the top-level loop
extern thread_local int ERR;      // one evaluation failed
extern thread_local int DENOMIERR;  // division by zero (always with ERR)
extern thread_local int OVER_flow;  // range error (always with ERR)
extern thread_local int HADANERR;   // the crossing search met a break in a curve

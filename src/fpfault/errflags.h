// The error flags every evaluation reports through; set to 1 by whoever detects the condition.
// The flags of one evaluation belong to the thread that makes it; FUNCERR and HADANERR are the
// program's and are only set on the main thread.
#pragma once

extern int FUNCERR;           // the formula cannot be used; cleared only by the top-level loop
extern thread_local int ERR;  // one evaluation failed
extern thread_local int DENOMIERR;  // division by zero (always with ERR)
extern thread_local int OVER_flow;  // range error (always with ERR)
extern int HADANERR;                // the crossing search met a break in a curve

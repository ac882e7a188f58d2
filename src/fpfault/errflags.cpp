// Definitions of the error flags.
#include "fpfault/errflags.h"

thread_local int FUNCERR = 0;
thread_local int ERR = 0;
thread_local int DENOMIERR = 0;
thread_local int OVER_flow = 0;
thread_local int HADANERR = 0;

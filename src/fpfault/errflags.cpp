// Definitions of the error flags.
#include "fpfault/errflags.h"

int FUNCERR = 0;
int ERR = 0;
int DENOMIERR = 0;
int OVER_flow = 0;
int HADANERR = 0;

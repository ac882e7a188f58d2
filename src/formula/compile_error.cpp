// The compiler's error report: message at column 30 of row 12, one key, FUNCERR.
#include "formula/compile_error.h"

#include "fpfault/errflags.h"
#include "platform/console.h"
#include "services/services.h"

int16_t compile_error(const char* message) {
    disp_blank(10, 24);
    gotoxy(30, 12);
    con_puts(message);
    getch();
    FUNCERR = 1;
    return 1;
}

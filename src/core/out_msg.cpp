// out_msg: prints a phrase of the general message table.
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

int out_msg(int n) { return out_text(err_textptr(n)); }

// The logic of the error command: raise a return code with its standard
// message, as programs do with `error #`.
#include <cmath>
#include <limits>

#include "zanto/core/fileio.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "err_private.h"

namespace {

// The file message of a code, with no file name.
int err_filemsg(int code) { return err_file(code, nullptr); }

}  // namespace

int err_errorcmd(double value)
{
    // Rounded to the nearest integer and clamped to the 32-bit range; a value
    // that is no number at all counts as out of range.
    long long v;
    if (std::isnan(value)) {
        v = 100000;
    } else {
        const double r = std::round(value);
        if (r > 2147483647.0)
            v = 2147483647;
        else if (r < -2147483647.0)
            v = -2147483647;
        else
            v = static_cast<long long>(r);
    }
    int code = static_cast<int>(v);
    if (code == 0)
        return 0;
    if (code < 0 || code > 100000)
        code = 100000;
    switch (code) {
    case 100:
    case 101:
    case 110:
    case 111:
    case 132:
    case 133: err_msg(RC_SYNTAX); return code;
    case 106: err_msg(RC_TYPEMISMATCH); return code;
    case 180: err_msg(RC_BADLABELMOD); return code;
    case 182: return err_name(6, nullptr);
    case 303: return err_noequation(nullptr);
    case 950: return err_nomem();
    default: break;
    }
    if ((code >= 601 && code <= 603) || (code >= 608 && code <= 610) || code == 688 || code == 692 || code == 693 ||
        code == 699) {
        return err_filemsg(code);
    }
    if ((code == RC_NOOBS || code == RC_INSUFFOBS) && err_state.by_active) {
        err_msg(code);
        err_state.by_noobs = true;
        return 0;
    }
    err_msg(code);
    return code;
}

int err_nomem()
{
    out_classguard guard(OUT_ERROR);
    err_plain("insufficient memory\n");
    return RC_NOMEM;
}

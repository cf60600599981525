// The glue that keeps LAPACK (Debian's reference LAPACK and BLAS) inside the
// system's error conventions.
//
// The library reports a bad argument through XERBLA, which is replaced here:
// it prints the message through the print API and returns, so that the call
// ends with a negative INFO.  The stop and fatal-exit path of the glue is a
// C++ exception (lapack_fatal) caught where the call is made, never a
// non-local jump.  With the reference library of Debian, only XERBLA can be
// reached: its machine parameters come from compiler intrinsics (no EMIN
// warning, code 9505) and DGEEV does no run-time I/O (codes 9615 and 9616).
#include <cstddef>
#include <cstring>
#include <string>

#include "matrix_private.h"
#include "zanto/output/print.h"

// ---- the library glue ----------------------------------------------------------------

lapack_glue_t lapack_glue;

void lapack_print(const char* text)
{
    out_classguard g;
    out_textin(OUT_ERROR, "lapack: ");
    // Line by line; a last piece without a newline is printed without one.
    for (const char* p = text; *p;) {
        const char* nl = std::strchr(p, '\n');
        if (!nl) {
            out_text(p);
            break;
        }
        out_text(std::string(p, static_cast<std::size_t>(nl - p)));
        out_nl();
        p = nl + 1;
    }
}

void lapack_warn(int code, const char* text)
{
    lapack_print(text);
    lapack_glue.error = code;
}

[[noreturn]] void lapack_jump(int code) { throw lapack_fatal{code == 0 ? -9999 : code}; }

// The library's argument-error routine: the message, then back to the
// library routine, which returns with a negative INFO.
extern "C" void xerbla_(const char* srname, const int* info, std::size_t len)
{
    std::size_t n = strnlen(srname, len);
    while (n > 0 && srname[n - 1] == ' ')
        --n;
    const std::string msg = "(** On entry to " + std::string(srname, n) + " parameter " +
                            std::to_string(info ? *info : 0) + " had an illegal value)\n";
    out_errline(msg);
    out_flush();
}

int lapack_call(const std::function<void()>& call)
{
    lapack_glue.error = 0;
    try {
        call();
    } catch (const lapack_fatal& f) {
        if (f.code != -9999) {
            out_classguard g;
            out_textin(OUT_ERROR, "lapack error " + std::to_string(f.code));
            out_nl();
        }
        lapack_glue.error = 9506;
    }
    return lapack_glue.error;
}

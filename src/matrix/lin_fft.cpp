// The discrete Fourier transform computed directly, in O(N n) operations
// for n outputs of a series of length N: each pair of terms k and N - k is
// folded into a sum and a difference, which share one cosine and one sine
// table entry.  No fast (radix) algorithm: the results are those of the
// direct sums, whatever N is.
#include <cmath>
#include <vector>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

int lin_fft(const double* x, const double* y, int N, int count, double sigma, double* R, double* I)
{
    const int half = N / 2;
    const bool even = N % 2 == 0;
    const double theta = 2.0 * 3.141592653589793 / N;
    // Cosine and signed sine tables; for even N the middle entry keeps
    // sigma * sin(pi).
    std::vector<double> c(static_cast<std::size_t>(N)), s(static_cast<std::size_t>(N));
    c[0] = 1;
    s[0] = 0;
    for (int k = 1; k <= half; ++k) {
        if (brk_poll())
            return break_rc;
        c[k] = std::cos(k * theta);
        s[k] = sigma * std::sin(k * theta);
        if (N - k != k) {
            c[N - k] = c[k];
            s[N - k] = -s[k];
        }
    }
    // Folded inputs: the sum of terms k and N - k at k, their difference at
    // N - k; for even N the middle holds twice its term.
    auto fold = [&](const double* v, std::vector<double>& f) {
        f[0] = v[0];
        for (int k = 1; k <= half; ++k) {
            if (brk_poll())
                return break_rc;
            const double a = v[k], b = v[N - k];
            f[N - k] = a - b;
            f[k] = a + b;
        }
        return 0;
    };
    std::vector<double> fx(static_cast<std::size_t>(N)), fy;
    if (fold(x, fx))
        return break_rc;
    if (y) {
        fy.resize(static_cast<std::size_t>(N));
        if (fold(y, fy))
            return break_rc;
    }
    for (int j = 0; j < count; ++j) {
        if (brk_poll())
            return break_rc;
        double re = x[0], im = y ? y[0] : 0.0;
        int m = 0;
        double cmid = 1;
        for (int k = 1; k <= half; ++k) {
            m += j;
            if (m >= N)
                m -= N;
            const double ck = c[m], sk = s[m];
            if (y) {
                re += ck * fx[k] - sk * fy[N - k];
                im += ck * fy[k] + sk * fx[N - k];
            } else {
                re += ck * fx[k];
                im += sk * fx[N - k];
            }
            cmid = ck;
        }
        if (even) {
            // The doubled middle term is taken back once.
            re -= cmid * x[half];
            if (y)
                im -= cmid * y[half];
        }
        R[j] = re;
        I[j] = im;
    }
    return 0;
}

// Marker jitter: points plotted from a serset may be moved by a small random
// amount so that equal values do not hide one another.  The displacement
// comes from a private multiplicative congruential generator modulo 2^31
// whose seed is a graph attribute, so every replay that starts from the
// recorded seed moves each point by the same amount.
#include <cmath>
#include <cstdint>
#include <utility>

#include "zanto/render/grec.h"

namespace {

constexpr std::uint32_t mask31 = 0x7fffffffu;

double uniform(std::uint32_t s) { return static_cast<double>(s) / 2147483646.0; }

}  // namespace

// ((3433 + 65536) * s) mod 2^31, as two masked products.  The arithmetic is
// unsigned: the sum of the two terms passes 2^31.
std::uint32_t grec_jitternext(std::uint32_t s) { return (((s * 3433u) & mask31) + ((s << 16) & mask31)) & mask31; }

void grec_jitterxy(double& x, double& y, std::uint32_t& seed, double xlo, double xhi, double ylo, double yhi,
                   double amount)
{
    if (xhi < xlo)
        std::swap(xlo, xhi);
    if (yhi < ylo)
        std::swap(ylo, yhi);
    if (!(amount > 0))
        return;
    const double h = amount / 2;
    seed = grec_jitternext(seed);
    const double dx = 2 * h * uniform(seed) - h;
    // The state 2^31 - 1 draws a number a hair above 1, which puts dx just
    // outside the circle: its height there is 0, not the root of a negative.
    const double across = h * h - dx * dx;
    const double k = across > 0 ? std::sqrt(across) : 0.0;
    seed = grec_jitternext(seed);
    const double dy = 2 * k * uniform(seed) - k;
    x += dx;
    y += dy;
    if (x < xlo)
        x = xlo;
    else if (x > xhi)
        x = xhi;
    if (y < ylo)
        y = ylo;
    else if (y > yhi)
        y = yhi;
}

std::uint32_t grec_newjitterseed()
{
    const std::uint32_t a = grec_jitternext(grec_rec.jitterstate);
    const std::uint32_t b = grec_jitternext(a);
    grec_rec.jitterstate = b;
    const auto A = static_cast<std::uint32_t>(std::trunc(uniform(a) * 98999 + 0.5)) + 1000;
    const auto B = static_cast<std::uint32_t>(std::trunc(uniform(b) * 4 + 0.5)) + 1;
    return 2 * (B + 5 * A) - 1;
}

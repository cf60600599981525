// The normal distribution family against independent reference values.
// The tables come from tests/expr/gen_normal_ref.py (mpmath, 50 digits).
#include <cmath>

#include "expr_test_util.h"

using namespace exprtest;

namespace {

// For the inverse table x is the probability and value the quantile.
struct refpoint {
    double x, value;
};

// The points run from -37.5, where the result is only about twice the smallest normal double, up
// to 8, where it is one minus about 6e-16.
const refpoint phi_ref[] = {
    {-37.5, 4.6053530095819548438e-308}, {-30.0, 4.9067139271481870595e-198}, {-20.3, 6.4292444676983463386e-92},
    {-12.0, 1.7764821120776789977e-33},  {-8.0, 6.2209605742717841235e-16},   {-7.77, 3.9243063161315743109e-15},
    {-5.5, 1.8989562465887719384e-8},    {-4.0, 3.1671241833119921254e-5},    {-3.3, 4.834241423837775071e-4},
    {-3.0, 1.3498980316300945267e-3},    {-2.5, 6.209665325776135167e-3},     {-2.33, 9.90307555916425021e-3},
    {-2.32, 1.0170438668719681571e-2},   {-2.0, 2.27501319481792072e-2},      {-1.5, 6.6807201268858066004e-2},
    {-1.0, 1.5865525393145705141e-1},    {-0.5, 3.0853753872598689636e-1},    {-0.1, 4.6017216272297101633e-1},
    {-1e-08, 4.9999999601057719599e-1},  {1e-08, 5.0000000398942280401e-1},   {0.1, 5.3982783727702898367e-1},
    {0.5, 6.9146246127401310364e-1},     {1.0, 8.4134474606854294859e-1},     {1.5, 9.33192798731141934e-1},
    {2.0, 9.772498680518207928e-1},      {2.32, 9.8982956133128031843e-1},    {3.0, 9.9865010196836990547e-1},
    {3.5, 9.9976737092096447496e-1},     {3.51, 9.9977594665300890699e-1},    {4.0, 9.9996832875816688008e-1},
    {4.4, 9.9999458745609229615e-1},     {5.0, 9.9999971334842812081e-1},     {6.0, 9.9999999901341235496e-1},
    {8.0, 9.999999999999993779e-1},
};

const refpoint invnormal_ref[] = {
    {1e-300, -3.7047096299361199237e+1},   {1e-100, -2.1273453560965324294e+1}, {1e-40, -1.3310921371425170895e+1},
    {1e-20, -9.2623400897984075796},       {1e-10, -6.3613409024040561991},     {1e-05, -4.2648907939228246102},
    {0.001, -3.0902323061678135354},       {0.02425, -1.9729610513118848376},   {0.05, -1.644853626951472688},
    {0.1, -1.2815515655446004353},         {0.3, -5.2440051270804081597e-1},    {0.45, -1.2566134685507400616e-1},
    {0.55, 1.2566134685507414641e-1},      {0.7, 5.2440051270804065631e-1},     {0.9, 1.2815515655446005935},
    {0.975, 1.9599639845400538556},        {0.999, 3.0902323061678132778},      {0.99999, 4.2648907939238407699},
    {0.9999999999, 6.3613408896974218642},
};

// Divides by the reference, so want must not be zero; zero results are checked by direct
// comparison instead.
double relerr(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

}  // namespace

// The limit is relative, about four and a half times the double epsilon. An absolute limit of that
// size would accept 0 for every point far out in the lower tail.
TEST(NormalDistribution, PhiAgreesWithReference)
{
    for (const refpoint& r : phi_ref)
        EXPECT_LE(relerr(dist_normal(r.x), r.value), 1e-15) << "z = " << r.x << " got " << dist_normal(r.x);
}

// Close to 1 the rounding of p itself shows: 0.9999999999 gives 6.36134088..., while 1e-10 gives
// -6.36134090.... Both are right for their stored arguments, so do not make them symmetric.
TEST(NormalDistribution, InverseAgreesWithReference)
{
    for (const refpoint& r : invnormal_ref)
        EXPECT_LE(relerr(dist_invnormal(r.x), r.value), 1e-15) << "p = " << r.x << " got " << dist_invnormal(r.x);
}

TEST(NormalDistribution, ExactValuesAndDomain)
{
    // 2.5066282746310007 is the square root of 2 pi. normalden(1,2) is the density at 1 divided by
    // 2, and normalden(3,1,2) first forms (3-1)/2 = 1, so both rows want the same number. For rho
    // -1, binormal(-1,0.5,-1) has 0.159+0.691-1 below zero and so gives 0. With rho 0.5 at the
    // origin the formula gives 1/4+1/12 = 1/3. The reldif rows hold their tolerance in the text
    // and want 1 for true.
    struct {
        const char* text;
        double want;
    } cases[] = {
        {"normal(0)", 0.5},
        {"normal(40)", 1},
        {"normal(-40)", 0},
        {"normal(.a)", MISS},
        {"invnormal(0.5)", 0},
        {"invnormal(0)", MISS},
        {"invnormal(1)", MISS},
        {"invnormal(.)", MISS},
        {"normalden(0)", 1 / 2.5066282746310007},
        {"normalden(1,0)", MISS},
        {"normalden(1,2,0)", MISS},
        {"normalden(.,1)", MISS},
        {"normalden(1,2)", std::exp(-0.5) / 2.5066282746310007 / 2},
        {"normalden(3,1,2)", std::exp(-0.5) / 2.5066282746310007 / 2},
        {"binormal(0,0,0)", 0.25},
        {"binormal(-9,0,0.5)", 0},
        {"binormal(0,0,1.5)", MISS},
        {"binorm(.,0,0)", MISS},
        // rho = 1 is Phi(min(h,k)); rho = -1 is max(0, Phi(h)+Phi(k)-1).
        {"binormal(1,2,1) == normal(1)", 1},
        {"reldif(binormal(1,-0.5,-1), (normal(1)+normal(-0.5))-1) < 1e-15", 1},
        {"binormal(-1,0.5,-1)", 0},
        // Independence: the product of the margins.
        {"reldif(binormal(0.3,-1.2,0), normal(0.3)*normal(-1.2)) < 1e-15", 1},
        // Zero correlation at the origin with any rho: 1/4 + asin(rho)/(2 pi).
        {"reldif(binormal(0,0,0.5), 0.25 + asin(0.5)/(2*_pi)) < 1e-15", 1},
        {"reldif(binormal(0,0,-0.8), 0.25 + asin(-0.8)/(2*_pi)) < 1e-14", 1},
    };
    for (auto& c : cases) {
        double got = num(c.text);
        // A missing result must be exactly ".", which also shows that normal(.a) does not pass .a
        // through.
        if (c.want == MISS)
            EXPECT_EQ(got, MISS) << c.text;
        else
            EXPECT_DOUBLE_EQ(got, c.want) << c.text;
    }
    // Calls the functions directly, past the compiler and interpreter, and asks for the exact
    // values at the centre.
    EXPECT_EQ(dist_normal(0), 0.5);
    EXPECT_EQ(dist_invnormal(0.5), 0.0);
}

TEST(NormalDistribution, BivariateAgainstReference)
{
    // P(X <= h, Y <= k) for correlation rho, from mpmath's two-dimensional
    // quadrature of phi(x) Phi((k - rho x)/sqrt(1 - rho^2)) (gen_normal_ref.py).
    struct {
        // The rows cover a moderate, a strong and a negative correlation with limits on either
        // side of zero.
        double h, k, rho, want;
    } cases[] = {
        {0.5, -0.3, 0.4, 0.31712692828616511},
        {1.0, 1.0, 0.9, 0.7981798295654442},
        {-1.0, 2.0, -0.5, 0.14538903692094032},
    };
    // The limit is 1e-12, wider than the 1e-15 used for the one-dimensional functions.
    for (auto& c : cases)
        EXPECT_LE(relerr(dist_binormal(c.h, c.k, c.rho), c.want), 1e-12)
            << c.h << " " << c.k << " " << c.rho << " got " << dist_binormal(c.h, c.k, c.rho);
}

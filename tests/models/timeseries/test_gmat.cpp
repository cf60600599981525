// The GMAT operations: results against hand products, and every shape
// failure with its message, its code and the output left untouched.
#include <string>
#include <vector>

#include "estimation/est_fixture.h"
#include "zanto/models_timeseries/gmat.h"

namespace {

// Runs the gmat operations on small named matrices and compares the results with numbers worked
// out by hand. The fixture stores a matrix under a name, opens it as a descriptor and can read a
// descriptor back into a flat vector; the tests hand those descriptors straight to the operations.
// The first test makes successful calls and reuses some outputs as later inputs, so the order of
// its steps matters. The second passes badly shaped arguments, mostly from a table, and compares
// return codes and printed text.
class GmatTest : public EstTest {
public:
    // Values are given row by row. The namespace guard covers only the opening and ends with this
    // function, while the returned descriptor is used after that.
    mat_desc m(const char* name, int rows, int cols, const std::vector<double>& v = {})
    {
        std::vector<double> vals = v;
        // An empty list stands for a matrix of zeros, which suits outputs and work space. A list
        // that is given must already hold rows times cols values, since nothing here pads it.
        if (vals.empty())
            vals.assign(static_cast<std::size_t>(rows) * cols, 0.0);
        put_matrix(name, rows, cols, vals);
        mat_nsguard g(MAT_NS_USER);
        mat_desc d;
        mat_open(name, &d);
        return d;
    }
    // Columns run fastest, so the result compares directly with a list written in the order that m
    // takes.
    static std::vector<double> all(const mat_desc& d)
    {
        std::vector<double> v;
        for (int i = 0; i < d.rows; ++i)
            for (int j = 0; j < d.cols; ++j)
                v.push_back(mat_get(&d, i, j));
        return v;
    }
};

TEST_F(GmatTest, ProductsAgainstHandValues)
{
    mat_desc a = m("A", 1, 3, {1, 2, 3});
    // The columns of B are (1, 2, 3) and (4, 5, 6), so the product is 1+4+9 = 14 and 4+10+18 = 32.
    mat_desc b = m("B", 3, 2, {1, 4, 2, 5, 3, 6});
    mat_desc c = m("C", 1, 2);
    ASSERT_EQ(gmat_mul(&a, &b, &c), 0);
    EXPECT_EQ(all(c), (std::vector<double>{14, 32}));

    // Bt is B transposed, so multiplying by its transpose must give the same two numbers as above.
    mat_desc bt = m("Bt", 2, 3, {1, 2, 3, 4, 5, 6});
    mat_desc c2 = m("C2", 1, 2);
    ASSERT_EQ(gmat_multt(&a, &bt, &c2), 0);
    EXPECT_EQ(all(c2), (std::vector<double>{14, 32}));

    // A (x) B and a quadratic form A W B'.
    mat_desc k1 = m("K1", 1, 2, {2, 3});
    mat_desc k2 = m("K2", 2, 1, {1, -1});
    mat_desc kc = m("KC", 2, 2);
    // Each element of K2 scales the whole row (2, 3): 1 gives the first row and -1 the second.
    ASSERT_EQ(gmat_kron(&k1, &k2, &kc), 0);
    EXPECT_EQ(all(kc), (std::vector<double>{2, 3, -2, -3}));

    mat_desc qa = m("QA", 2, 2, {1, 2, 3, 4});
    mat_desc qw = m("QW", 2, 2, {2, 1, 1, 3});
    mat_desc qc = m("QC", 2, 2);
    mat_desc qwork = m("QWK", 2, 2);
    ASSERT_EQ(gmat_quadform(&qa, &qw, &qa, &qc, &qwork), 0);
    // [1 2; 3 4] [2 1; 1 3] [1 3; 2 4] = [4 7; 10 15] [1 3; 2 4]
    EXPECT_EQ(all(qc), (std::vector<double>{18, 40, 40, 90}));

    mat_desc v1 = m("V1", 1, 2, {1, 2});
    mat_desc vw = m("VW", 2, 1);
    double s = 0;
    // (1, 2) times QW is (4, 7), and 4*1 + 7*2 = 18, which is also the top left element of the
    // quadratic form above.
    ASSERT_EQ(gmat_scalarquad(&v1, &qw, &v1, &s, &vw), 0);
    EXPECT_EQ(s, 18);
    ASSERT_EQ(gmat_inner(&s, &a, &a), 0);
    EXPECT_EQ(s, 14);
    mat_desc col = m("COL", 2, 1, {1, 1});
    // Rows count from 1, so this takes the second row (3, 4) against (1, 1).
    ASSERT_EQ(gmat_rowinner(2, &s, &qa, &col), 0);
    EXPECT_EQ(s, 7);
    mat_desc out = m("OUT", 2, 1);
    ASSERT_EQ(gmat_rowmul(1, &qa, &qw, &out), 0);  // A * (2, 1)'
    EXPECT_EQ(all(out), (std::vector<double>{4, 10}));

    ASSERT_EQ(gmat_add(&qa, &qw, &qc), 0);
    EXPECT_EQ(all(qc), (std::vector<double>{3, 3, 4, 7}));
    ASSERT_EQ(gmat_sub(&qa, &qw, &qc), 0);
    EXPECT_EQ(all(qc), (std::vector<double>{-1, 1, 2, 1}));
    // Adds in place: QC still holds QA - QW from the step before, so adding QW must bring back the
    // values of QA.
    ASSERT_EQ(gmat_addto(&qc, &qw), 0);
    EXPECT_EQ(all(qc), (std::vector<double>{1, 2, 3, 4}));
    ASSERT_EQ(gmat_scalemul(&qa, 2, &qc), 0);
    EXPECT_EQ(all(qc), (std::vector<double>{2, 4, 6, 8}));
    gmat_scale(0.5, &qc);
    EXPECT_EQ(all(qc), (std::vector<double>{1, 2, 3, 4}));
    gmat_fill(&qc, 7);
    EXPECT_EQ(all(qc), (std::vector<double>{7, 7, 7, 7}));
}

TEST_F(GmatTest, ShapeFailuresPrintTheirTextAndLeaveTheOutput)
{
    mat_desc a = m("A", 1, 3, {1, 2, 3});
    mat_desc b = m("B", 3, 2, {1, 4, 2, 5, 3, 6});
    mat_desc c = m("C", 2, 1, {9, 9});
    // A 1 by 3 times a 3 by 2 needs a 1 by 2 output, but C is 2 by 1. Its nines show whether
    // anything was written.
    EXPECT_EQ(gmat_mul(&a, &b, &c), 503);
    EXPECT_EQ(output(), "output of matrix product does not have the correct dimensions\nconformability error\n");
    EXPECT_EQ(all(c), (std::vector<double>{9, 9}));

    struct row {
        const char* label;
        // The lambdas capture nothing and so convert to plain function pointers; the fixture comes
        // in as the argument to let them build matrices when the row is run.
        int (*op)(GmatTest&);
        int rc;
        std::string text;
    };
    const row rows[] = {
        {"kron columns",
         [](GmatTest& t) {
             // The product would be 2 by 4, so only the column count of Z is wrong, which gives
             // the short message without sizes.
             mat_desc x = t.m("X", 1, 2, {1, 2}), y = t.m("Y", 2, 2, {1, 0, 0, 1}), z = t.m("Z", 2, 3);
             return gmat_kron(&x, &y, &z);
         },
         503, "space for kroneker product improperly allocated\nconformability error\n"},
        {"kron both",
         [](GmatTest& t) {
             // Here rows and columns are both wrong, and the message names the expected and the
             // received size.
             mat_desc x = t.m("X", 1, 2, {1, 2}), y = t.m("Y", 2, 2, {1, 0, 0, 1}), z = t.m("Z", 3, 3);
             return gmat_kron(&x, &y, &z);
         },
         503,
         "space for kroneker product improperly allocated:  expected 2 by 4; received 3\n    by 3\nconformability error\n"},
        {"scalarquad",
         [](GmatTest& t) {
             mat_desc x = t.m("X", 2, 2), w = t.m("W", 2, 2), wk = t.m("WK", 2, 1);
             double s = 0;
             return gmat_scalarquad(&x, &w, &x, &s, &wk);
         },
         503, "first matrix in quadratic form is not a vector\n"},
        {"rowmul zero",
         [](GmatTest& t) {
             mat_desc x = t.m("X", 2, 2), o = t.m("O", 2, 1);
             return gmat_rowmul(0, &x, &x, &o);
         },
         503, "the row specified in the matrix product is out of range\nconformability error\n"},
        {"rowmul past",
         [](GmatTest& t) {
             mat_desc x = t.m("X", 2, 2), o = t.m("O", 2, 1);
             return gmat_rowmul(3, &x, &x, &o);
         },
         503, "the row specified in the matrix product is out of range\nconformability error\n"},
        {"inner",
         [](GmatTest& t) {
             mat_desc x = t.m("X", 1, 2), y = t.m("Y", 1, 3);
             double s = 0;
             return gmat_inner(&s, &x, &y);
         },
         503, "the two vectors do not have the same length\n    cannot compute inner product\nconformability error\n"},
        {"multt",
         [](GmatTest& t) {
             // A product with a transpose needs equal column counts; these are 2 and 3.
             mat_desc x = t.m("X", 1, 2), y = t.m("Y", 1, 3), o = t.m("O", 1, 1);
             return gmat_multt(&x, &y, &o);
         },
         503, "matrix product with transpose cannot be computed\nconformability error\n"},
        {"scalemul",
         [](GmatTest& t) {
             mat_desc x = t.m("X", 1, 2), o = t.m("O", 2, 1);
             return gmat_scalemul(&x, 2, &o);
         },
         503, "output matrix not conformable\n    scalar times matrix cannot be computed\nconformability error\n"},
        {"quadform work",
         [](GmatTest& t) {
             mat_desc x = t.m("X", 2, 2), o = t.m("O", 2, 2), wk = t.m("WK", 1, 2);
             return gmat_quadform(&x, &x, &x, &o, &wk);
         },
         503, "work matrix for quadradic form does not have the correct dimensions\nconformability error\n"},
        {"addto",
         [](GmatTest& t) {
             mat_desc x = t.m("X", 2, 2), y = t.m("Y", 2, 1);
             return gmat_addto(&x, &y);
         },
         503, "second matrix does not have the correct dimensions\nconformability error\n"},
        {"notgmat", [](GmatTest&) { return gmat_notgmat("omegaerr"); }, 498, "omegaerr is not a GMAT\n"},
    };
    for (const row& r : rows) {
        // Cleared for each row, so the exact comparison sees only the text of that one call.
        clear_output();
        EXPECT_EQ(r.op(*this), r.rc) << r.label;
        EXPECT_EQ(output(), r.text) << r.label;
    }
}

}  // namespace

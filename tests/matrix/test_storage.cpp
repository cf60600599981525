// The stored matrix: storage kinds and the sparse decision, element access by
// descriptor, expanding into work arrays, the symmetry test, renaming across
// classes, and the rule that a name is a matrix or a scalar, never both.
#include <cstring>

#include "matrix_fixture.h"
#include "zanto/expr/mathfn.h"

using namespace mattest;

using MatStorage = MatrixTest;

// Sparse is requested each time, but mat_store decides by size: 12 bytes per non-zero against 8
// per cell. The stored kind can therefore differ from the requested one, and callers must look at
// the header or descriptor.
TEST_F(MatStorage, SparseOnlyWhenStrictlySmaller)
{
    struct {
        const char* what;
        int n;
        std::vector<double> v;
        int kind;
        // Number of entries kept in sparse form; it is 0 when the matrix fell back to full
        // storage.
        int nsparse;
    } cases[] = {
        // 3 non-zeros: 36 bytes against 72 full.
        {"identity 3", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, MAT_SPARSE, 3},
        // 3 non-zeros: 36 bytes against 32 full.
        {"2x2 three non-zeros", 2, {1, 2, 0, 4}, MAT_FULL, 0},
        // A missing value is not zero.
        {"missing counts", 3, {MATH_MISSING, 0, 0, 0, 0, 0, 0, 0, 0}, MAT_SPARSE, 1},
    };
    for (auto& c : cases) {
        mat_state.curns = MAT_NS_USER;
        // The fourth argument is the row stride of the source array, here n because the values are
        // packed; the index bounds after it are inclusive.
        void* p = mat_store("A", MAT_SPARSE, c.v.data(), c.n, 0, c.n - 1, 0, c.n - 1);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(kind_of("A"), c.kind) << c.what;
        EXPECT_EQ(static_cast<const mat_hdr*>(p)->nsparse, c.nsparse) << c.what;
        EXPECT_EQ(get("A"), c.v) << c.what;
    }
}

TEST_F(MatStorage, SparseLookupAndSetLeavesSparseAlone)
{
    const std::vector<double> v = {0, 0, 5, 0, 7, 0, 0, 0, 0};
    put("S", 3, 3, v, MAT_SPARSE);
    ASSERT_EQ(kind_of("S"), MAT_SPARSE);
    mat_desc d;
    mat_open("S", &d);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(mat_get(&d, i, j), v[i * 3 + j]) << i << "," << j;
    // Cell (0,0) has no stored entry. The write is dropped and the cell still reads 0, so code
    // that fills in elements needs another storage kind.
    mat_set(&d, 0, 0, 9);
    EXPECT_EQ(mat_get(&d, 0, 0), 0.0);
}

// Writing (0,2) also changes (2,0), because both map to the same stored cell. A loop that updates
// both halves would apply its change twice.
TEST_F(MatStorage, SymmetricElementAndMirrorAreOneCell)
{
    const std::vector<double> v = {1, 2, 3, 2, 4, 5, 3, 5, 6};
    put("S", 3, 3, v, MAT_SYM);
    ASSERT_EQ(kind_of("S"), MAT_SYM);
    mat_desc d;
    mat_open("S", &d);
    EXPECT_EQ(mat_get(&d, 0, 2), 3);
    EXPECT_EQ(mat_get(&d, 2, 0), 3);
    mat_set(&d, 0, 2, 11);
    EXPECT_EQ(mat_get(&d, 2, 0), 11);
    EXPECT_EQ(get("S"), (std::vector<double>{1, 2, 11, 2, 4, 5, 11, 5, 6}));
}

// The second store overwrites the first object in place, so a pointer kept from before stays
// usable but sees the new values.
TEST_F(MatStorage, StoreReusesAnObjectOfTheSameShape)
{
    const std::vector<double> a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
    void* p1 = mat_store("A", MAT_FULL, a.data(), 2, 0, 1, 0, 1);
    void* p2 = mat_store("A", MAT_FULL, b.data(), 2, 0, 1, 0, 1);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(get("A"), b);
}

// mat_load returns true on failure. The size is checked before anything is written, which the -7
// fill makes visible.
TEST_F(MatStorage, LoadRefusesMoreThanMatsizeAndLeavesTheArrayAlone)
{
    // Fifty rows cannot fit the 40 x 40 work array. mat_store accepts them all the same; the limit
    // applies on loading.
    std::vector<double> big(50 * 3, 1.0);
    mat_state.curns = MAT_NS_USER;
    ASSERT_NE(mat_store("B", MAT_FULL, big.data(), 3, 0, 49, 0, 2), nullptr);
    std::vector<double> work(40 * 40, -7.0);
    EXPECT_TRUE(mat_load("B", work.data()));
    for (double x : work)
        ASSERT_EQ(x, -7.0);
    // An absent matrix is a success that writes nothing.
    EXPECT_FALSE(mat_load("nosuch", work.data()));
    for (double x : work)
        ASSERT_EQ(x, -7.0);
    mat_desc d;
    EXPECT_EQ(mat_open("nosuch", &d), nullptr);
    // A failed open still fills the descriptor as an empty full matrix, so loops over its rows and
    // columns do nothing.
    EXPECT_EQ(d.kind, MAT_FULL);
    EXPECT_EQ(d.rows, 0);
    EXPECT_EQ(d.cols, 0);
}

TEST_F(MatStorage, LoadExpandsEveryKind)
{
    // The values suit each kind: they are symmetric, and their 5 non-zeros take 60 bytes against
    // 72, so the sparse request is honoured too.
    const std::vector<double> v = {1, 0, 0, 0, 2, 3, 0, 3, 4};
    for (int kind : {MAT_FULL, MAT_SYM, MAT_SPARSE}) {
        put("A", 3, 3, v, kind);
        std::vector<double> work(40 * 40, -1.0);
        ASSERT_FALSE(mat_load("A", work.data()));
        // The work array keeps its own stride of 40 whatever the size of the matrix, so element
        // (1,2) lands at 42.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(work[i * 40 + j], v[i * 3 + j]) << "kind " << kind;
        EXPECT_EQ(work[3], -1.0);  // beyond the block
    }
}

// Unlike mat_fn_issym, this test allows for rounding. With a zero diagonal the cut-off lies
// between 1e-9 and 1e-7. A missing value off the diagonal makes the matrix asymmetric, but one on
// the diagonal does not.
TEST_F(MatStorage, SymmetryTolerance)
{
    struct {
        const char* what;
        double d1, d2, a12, a21;
        bool sym;
    } cases[] = {
        {"unit diagonals, 1e-10 apart", 1, 1, 1, 1 + 1e-10, true},
        {"unit diagonals, 1 apart", 1, 1, 1, 2, false},
        {"zero diagonal, 1e-9 apart", 0, 1, 1, 1 + 1e-9, true},
        {"zero diagonal, 1e-7 apart", 0, 1, 1, 1 + 1e-7, false},
        {"missing off-diagonal", 1, 1, 1, MATH_MISSING, false},
        {"missing diagonal reads as 1", MATH_MISSING, 1, 1, 1 + 1e-10, true},
    };
    for (auto& c : cases) {
        put("A", 2, 2, {c.d1, c.a12, c.a21, c.d2});
        EXPECT_EQ(mat_issym("A", MAT_NS_USER), c.sym) << c.what;
    }
    put("R", 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(mat_issym("R", MAT_NS_USER));
}

// The block is read from rows and columns 1 to 2, but the old matrix is written back from (0,0).
// The two areas overlap at work[41], which holds 10 before the call and 3 after it.
TEST_F(MatStorage, SwapsymExchangesWithoutAllocating)
{
    put("S", 2, 2, {1, 2, 2, 3}, MAT_SYM);
    std::vector<double> work(40 * 40, 0.0), scratch(40);
    // A 2 x 2 block at (1,1): [[10, 20], [20, 30]].
    work[1 * 40 + 1] = 10;
    work[2 * 40 + 1] = 20;
    work[2 * 40 + 2] = 30;
    work[1 * 40 + 2] = 20;
    mat_state.curns = MAT_NS_USER;
    // As with mat_load, true means failure. Bounds 0 to 2 further down describe an order of 3,
    // which does not match the 2 x 2 matrix.
    ASSERT_FALSE(mat_swapsym("S", work.data(), 40, 1, 2, scratch.data()));
    EXPECT_EQ(get("S"), (std::vector<double>{10, 20, 20, 30}));
    EXPECT_EQ(work[0], 1);
    EXPECT_EQ(work[1], 2);
    EXPECT_EQ(work[40], 2);
    EXPECT_EQ(work[41], 3);
    // Wrong size or kind: nothing changes.
    EXPECT_TRUE(mat_swapsym("S", work.data(), 40, 0, 2, scratch.data()));
}

TEST_F(MatStorage, MatrixAndScalarNeverShareAName)
{
    put("x", 1, 1, {5});
    const double one = 1;
    ASSERT_EQ(sca_set("x", &one), 0);
    // Taking the name for a scalar has to remove the matrix together with its row stripe (10) and
    // column stripe (11); a stripe left behind would belong to nothing.
    EXPECT_EQ(nobj_lookup("x", MAT_NS_USER), nullptr);
    EXPECT_EQ(nobj_lookup("x", 10), nullptr);
    EXPECT_EQ(nobj_lookup("x", 11), nullptr);
    put("x", 1, 1, {5});
    mat_drop("x");
    EXPECT_EQ(nobj_lookup("x", MAT_NS_SCALAR), nullptr);
}

TEST_F(MatStorage, MoveAcrossClasses)
{
    put("A", 2, 2, {1, 2, 3, 4});
    ASSERT_EQ(mat_move("rB", "mA", false), 0);
    EXPECT_EQ(nobj_lookup("A", MAT_NS_USER), nullptr);
    EXPECT_NE(nobj_lookup("B", MAT_NS_R), nullptr);
    // The stripes change class along with the matrix: 10 and 11 for user matrices become 23 and 24
    // in the r class.
    EXPECT_NE(nobj_lookup("B", 23), nullptr);
    EXPECT_NE(nobj_lookup("B", 24), nullptr);
    // Without its stripes the move drops both names and fails.
    put("C", 1, 1, {1});
    nobj_free(nobj_lookup("C", 11));
    put("D", 1, 1, {2});
    out_capture cap;
    // D held a valid matrix before this call and is gone after it, so a return of 111 does not
    // mean that nothing changed.
    EXPECT_EQ(mat_move("mD", "mC", false), 111);
    EXPECT_EQ(cap.text(), "matrix C not found\n");
    EXPECT_EQ(nobj_lookup("C", MAT_NS_USER), nullptr);
    EXPECT_EQ(nobj_lookup("D", MAT_NS_USER), nullptr);
}

TEST_F(MatStorage, NomissingPrefixesItsText)
{
    // The missing value sits at (0,1), above the diagonal. The check of the whole matrix finds it,
    // while the check of the lower triangle passes.
    put("A", 2, 2, {1, MATH_MISSING, 3, 4});
    mat_desc d;
    mat_open("A", &d);
    {
        out_capture cap;
        EXPECT_EQ(mat_nomissing(&d, false, "A"), 504);
        EXPECT_EQ(cap.text(), "A: matrix has missing values\n");
    }
    // The lower triangle alone has none.
    EXPECT_EQ(mat_nomissing(&d, true, nullptr), 0);
}

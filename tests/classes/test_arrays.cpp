// Arrays: the tree of fan-out 10 that grows upwards, storing, popping and
// dropping elements, element texts, sharing copies and the index limit.
#include <string>

#include "cls_fixture.h"

namespace {

using ArrayTest = ClassTest;

cls_array data(cls_h arr)
{
    cls_array a;
    std::memcpy(&a, cls_deref(arr, nullptr, nullptr, nullptr), sizeof a);
    return a;
}

const cls_h* node(cls_h h) { return static_cast<const cls_h*>(cls_deref(h, nullptr, nullptr, nullptr)); }

cls_h dbl(double v)
{
    cls_h h = 0;
    EXPECT_EQ(cls_newdbl(&h, nullptr, v), 0);
    return h;
}

TEST_F(ArrayTest, GrowsByLevelsOfTen)
{
    cls_h a = 0;
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    EXPECT_EQ(data(a).maxdex, -1);
    EXPECT_EQ(data(a).size, 0);
    EXPECT_EQ(cls_arrmaxindex(a), -1);
    ASSERT_EQ(cls_arrstore(a, 0, dbl(1)), 0);
    EXPECT_EQ(data(a).size, 10);
    EXPECT_EQ(data(a).keys_per_node, 10);
    // Element 25 of a new array: span 100, the child in slot 2 of the root,
    // the element in slot 5 of that child; 0 to 24 read as empty.
    cls_h b = 0;
    ASSERT_EQ(cls_newarray(&b, nullptr, 10), 0);
    const cls_h e = dbl(25);
    ASSERT_EQ(cls_arrstore(b, 25, e), 0);
    const cls_array bd = data(b);
    EXPECT_EQ(bd.size, 100);
    EXPECT_EQ(bd.maxdex, 25);
    const cls_h child = node(bd.node0)[2];
    ASSERT_EQ(cls_typeof(child), CLS_ARRAYNODE);
    EXPECT_EQ(node(child)[5], e);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(cls_arrelem(b, i), 0u) << i;
    EXPECT_EQ(cls_arrelem(b, 25), e);
    // Storing below maxdex leaves it.
    ASSERT_EQ(cls_arrstore(b, 250, dbl(250)), 0);
    ASSERT_EQ(cls_arrstore(b, 3, dbl(3)), 0);
    EXPECT_EQ(cls_arrmaxindex(b), 250);
    EXPECT_EQ(data(b).size, 1000);
}

TEST_F(ArrayTest, IndexesBeyondTheLargestSpanAreRefused)
{
    cls_h a = 0;
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    const cls_h e = dbl(1);
    EXPECT_EQ(cls_arrstore(a, 1000000000, e), 4029);
    EXPECT_EQ(cls_typeof(e), 0);  // the element given is not left behind
    EXPECT_EQ(cls_arrstore(a, -1, dbl(1)), 4029);
    EXPECT_EQ(data(a).size, 0);
    ASSERT_EQ(cls_arrstore(a, 999999999, dbl(2)), 0);
    EXPECT_EQ(data(a).size, 1000000000);
    EXPECT_EQ(cls_arrmaxindex(a), 999999999);
}

TEST_F(ArrayTest, PopAndDropElement)
{
    cls_h a = 0;
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    ASSERT_EQ(cls_arrstore(a, 0, dbl(0)), 0);
    ASSERT_EQ(cls_arrstore(a, 5, dbl(5)), 0);
    cls_h b = 0;
    ASSERT_EQ(cls_arrcopyof(&b, a, false), 0);
    // Popping clears element 5; the empty element 4 stays the last.
    ASSERT_EQ(cls_arrpop(a), 0);
    EXPECT_EQ(cls_arrmaxindex(a), 4);
    // Dropping the last element skips back over the empty ones.
    ASSERT_EQ(cls_arrdropel(b, 5), 0);
    EXPECT_EQ(cls_arrmaxindex(b), 0);
    out_capture cap;
    EXPECT_EQ(cls_arrdropel(b, 3), 0);  // beyond maxdex: nothing
    EXPECT_EQ(cap.text(), "");
    ASSERT_EQ(cls_arrstore(b, 3, dbl(3)), 0);
    ASSERT_EQ(cls_arrdropel(b, 1), 0);  // already empty
    EXPECT_EQ(cap.text(), "HI -- nothing to do\n");
    EXPECT_EQ(cls_arrdropel(dbl(1), 0), 4020);
    EXPECT_EQ(cls_arrput(0, 0, dbl(1)), 4010);
    EXPECT_EQ(cls_arrpush(dbl(1), dbl(1)), 4020);
}

TEST_F(ArrayTest, ElementTexts)
{
    cls_h a = 0, blob = 0;
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    ASSERT_EQ(cls_arrstore(a, 0, dbl(0.5)), 0);
    ASSERT_EQ(cls_arrpushstr(a, "two"), 0);
    ASSERT_EQ(cls_newblob(&blob, nullptr, "xy", 2), 0);
    ASSERT_EQ(cls_arrpush(a, blob), 0);
    ASSERT_EQ(cls_arrstore(a, 4, dbl(1e20)), 0);
    EXPECT_EQ(cls_elemtext(a, 0), ".5");  // the display format %18.0g
    EXPECT_EQ(cls_elemtext(a, 1), "two");
    EXPECT_EQ(cls_elemtext(a, 2), "");
    EXPECT_EQ(cls_elemtext(a, 3), "");
    EXPECT_EQ(cls_elemtext(a, 4), "1.00000000000e+20");
    EXPECT_EQ(cls_arrfind(a, "two"), 1);
    EXPECT_EQ(cls_arrfind(a, ".5"), 0);
    EXPECT_EQ(cls_arrfind(a, "three"), -1);
    EXPECT_EQ(cls_arrfind(dbl(1), "1"), -1);
    // A string element is set in place; another element is replaced.
    ASSERT_EQ(cls_arrsetstr(a, 1, "zz"), 0);
    ASSERT_EQ(cls_arrsetstr(a, 0, "was a number"), 0);
    EXPECT_EQ(cls_elemtext(a, 0), "was a number");
    EXPECT_EQ(cls_elemtext(a, 1), "zz");
}

TEST_F(ArrayTest, ReleasingKeepsSharedElementsAlive)
{
    cls_h a = 0;
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    const cls_h shared = dbl(7);
    cls_hold(shared);
    ASSERT_EQ(cls_arrstore(a, 12, shared), 0);
    ASSERT_EQ(cls_arrstore(a, 13, dbl(8)), 0);
    EXPECT_EQ(cls_refcount(shared), 2);
    const int before = live_records();
    cls_hold(a);
    ASSERT_EQ(cls_release(a), 0);
    EXPECT_EQ(cls_typeof(shared), CLS_DOUBLE);
    EXPECT_EQ(cls_refcount(shared), 1);
    // The array, its three nodes (the first leaf, the root above it and the
    // leaf of indexes 10 to 19) and the unshared element are gone.
    EXPECT_EQ(live_records(), before - 5);
}

TEST_F(ArrayTest, SharingCopiesFollowKeysOnRequest)
{
    cls_h a = 0, v = 0, k = 0;
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    ASSERT_EQ(cls_newdbl(&v, nullptr, 4), 0);
    ASSERT_EQ(cls_newkey("k", v, &k), 0);
    ASSERT_EQ(cls_arrstore(a, 0, k), 0);
    ASSERT_EQ(cls_arrstore(a, 33, dbl(1)), 0);
    cls_h plain = 0, targets = 0;
    ASSERT_EQ(cls_arrcopyof(&plain, a, false), 0);
    ASSERT_EQ(cls_arrcopyof(&targets, a, true), 0);
    EXPECT_EQ(cls_arrelem(plain, 0), k);
    EXPECT_EQ(cls_arrelem(targets, 0), v);
    EXPECT_EQ(cls_arrmaxindex(targets), 33);
    EXPECT_EQ(cls_refcount(k), 2);
    EXPECT_EQ(cls_refcount(v), 2);
    cls_h none = 1;
    EXPECT_EQ(cls_arrcopyof(&none, 0, false), 0);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(cls_arrcopyof(&none, v, false), 4310);
}

TEST_F(ArrayTest, SearchByTheElementsOwnNames)
{
    cls_h a = 0, k1 = 0, k2 = 0;
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    ASSERT_EQ(cls_newkey("first", dbl(1), &k1), 0);
    ASSERT_EQ(cls_newkey("second", dbl(2), &k2), 0);
    ASSERT_EQ(cls_arrstore(a, 0, k1), 0);
    ASSERT_EQ(cls_arrstore(a, 2, k2), 0);
    int idx = -1;
    EXPECT_EQ(*cls_arrsearch("second", a, -1, &idx), k2);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(cls_st.last_owner, a);
    EXPECT_EQ(cls_st.last_index, 2);
    EXPECT_EQ(*cls_arrsearch("second", a, 2, &idx), 0u);  // only the first two
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(*cls_arrsearch("Second", a, -1, &idx), 0u);  // case counts
}

}  // namespace

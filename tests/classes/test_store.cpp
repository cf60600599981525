// The class object store: record layout and names, the global name table,
// reference counts and destruction, moving contents between records, key
// texts, value texts and the temporary globals of a program level.
#include <string>

#include "cls_fixture.h"
#include "zanto/platform/break.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/paths.h"

namespace {

using StoreTest = ClassTest;

// Drives the class store through its public calls: a record is made, its handle is kept, and the
// store is then asked by handle or by name what it holds. The tests share one store and its state
// in cls_st, so names, holds and nesting counts set by one step decide what the next step sees.
// Handles are plain numbers that can outlive their record, and several tests read a stale one on
// purpose to show that it yields type 0. Refused operations are checked by return code and, where
// text is printed, through out_capture.
TEST_F(StoreTest, HashIsTheSpecifiedOneModuloTheBucketCount)
{
    // Values computed independently (h = h * 31 + byte, unsigned, mod 7919).
    EXPECT_EQ(cls_hash("point"), 2436u);
    EXPECT_EQ(cls_hash("x"), 120u);
    // Nine characters overflow 32 bits, so this value pins the order of the steps: the sum wraps
    // as unsigned and the remainder is taken once at the end. Reducing after every character would
    // give 4022 instead.
    EXPECT_EQ(cls_hash("__profile"), 6750u);
}

TEST_F(StoreTest, NamesOfThirtyTwoCharactersAndLongerOnes)
{
    const std::string n32(32, 'a');
    cls_h h = 0;
    ASSERT_EQ(cls_newdbl(&h, n32.c_str(), 1.5), 0);
    // The type goes into cls_find as a filter and 0 accepts any type, which is why it is set back
    // to 0 before a further search.
    int type = 0;
    cls_h found = 0;
    // Room for 32 characters and the terminator.
    char name[33];
    ASSERT_NE(cls_find(n32.c_str(), &type, nullptr, &found), nullptr);
    EXPECT_EQ(found, h);
    cls_deref(h, nullptr, nullptr, name);
    EXPECT_EQ(std::string(name), n32);
    // A longer name is not cut to the stored 32 characters.
    type = 0;
    EXPECT_EQ(cls_find((n32 + "b").c_str(), &type, nullptr, &found), nullptr);
    // A failed search also clears the handle, so the earlier hit does not linger in found.
    EXPECT_EQ(found, 0u);
}

TEST_F(StoreTest, NewerGlobalHidesOlderUntilFreed)
{
    cls_h older = 0, newer = 0, found = 0;
    ASSERT_EQ(cls_newdbl(&older, "g", 1), 0);
    // A second global of the same name is not refused; both records exist and the search meets the
    // newer one first.
    ASSERT_EQ(cls_newdbl(&newer, "g", 2), 0);
    int type = 0;
    cls_find("g", &type, nullptr, &found);
    EXPECT_EQ(found, newer);
    cls_free(newer);
    type = 0;
    cls_find("g", &type, nullptr, &found);
    EXPECT_EQ(found, older);
    EXPECT_DOUBLE_EQ(cls_getdbl(found), 1);
    // A type filter skips records of other types.
    type = CLS_STRING;
    EXPECT_EQ(cls_find("g", &type, nullptr, &found), nullptr);
}

TEST_F(StoreTest, NamedRecordsMadeForMembersAreAnonymous)
{
    cls_h h = 0;
    // While member_depth is above zero a new record keeps its name but is not entered among the
    // globals. The count is shared state, so each increment needs its decrement.
    ++cls_st.member_depth;
    ASSERT_EQ(cls_newdbl(&h, "m", 1), 0);
    --cls_st.member_depth;
    int type = 0;
    EXPECT_EQ(cls_find("m", &type, nullptr, nullptr), nullptr);
    char name[33];
    cls_deref(h, nullptr, nullptr, name);
    EXPECT_STREQ(name, "m");
}

TEST_F(StoreTest, ShortStringsKeepFourBytesAndLongerTextsMoveIn)
{
    cls_h s = 0, key = 0;
    ASSERT_EQ(cls_newstr(&s, nullptr, "a"), 0);
    std::uint32_t size = 0;
    int type = 0;
    cls_deref(s, &type, &size, nullptr);
    // One character and its terminator need 2 bytes, but a string record gets at least 4, which is
    // what lets "abc" be stored in place later.
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(cls_newkey("k", s, &key), 0);
    // Up to three characters fit in place.
    ASSERT_EQ(cls_setstr(s, "abc"), 0);
    EXPECT_EQ(cls_typeof(s), CLS_STRING);
    EXPECT_STREQ(cls_getstr(key), "abc");
    // Four or more: the record becomes a key to a new string, so the handle
    // and every holder of it reach the new text.
    ASSERT_EQ(cls_setstr(s, "a longer text"), 0);
    EXPECT_EQ(cls_typeof(s), CLS_KEY);
    EXPECT_STREQ(cls_getstr(s), "a longer text");
    EXPECT_STREQ(cls_getstr(key), "a longer text");
    // A null text stores an empty one. The call goes from key to s, itself a key by now, and on to
    // the new string, so the change shows through s as well.
    EXPECT_EQ(cls_setstr(key, nullptr), 0);
    EXPECT_STREQ(cls_getstr(s), "");
    cls_h d = 0;
    ASSERT_EQ(cls_newdbl(&d, nullptr, 1), 0);
    EXPECT_EQ(cls_setstr(d, "x"), 4005);
    EXPECT_EQ(cls_setdbl(d, 2.5), 0);
    EXPECT_DOUBLE_EQ(cls_getdbl(d), 2.5);
    // The key leads to a string, so storing a number through it is refused with the same code as
    // storing text in a double.
    EXPECT_EQ(cls_setdbl(key, 1), 4005);
}

TEST_F(StoreTest, TooSmallATargetFailsWithTheClassSystemFailure)
{
    cls_h b = 0;
    ASSERT_EQ(cls_newblob(&b, nullptr, "ab", 2), 0);
    out_capture cap;
    // Eight bytes do not fit the 2 the blob was made with, and a blob is not moved to a larger
    // record the way a string is.
    EXPECT_EQ(cls_setblob(b, "abcdefgh", 8), 4050);
    break_rc = 0;
    const std::string text = cap.text();
    EXPECT_NE(text.find("cls_rekey, target (" + std::string(cls_hexname(b)) + ") too small for source ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("class system failure"), std::string::npos);
    // A shorter value is copied in place and the recorded size stays.
    ASSERT_EQ(cls_setblob(b, "z", 1), 0);
    std::uint32_t size = 0;
    cls_deref(b, nullptr, &size, nullptr);
    // Still 2 after storing 1 byte, so the size tells the room of the record and not the length of
    // the last value.
    EXPECT_EQ(size, 2u);
}

TEST_F(StoreTest, ReferenceCountsAndDestruction)
{
    cls_h d = 0;
    ASSERT_EQ(cls_newdbl(&d, nullptr, 1), 0);
    // A new record starts with no holds, so three holds and one release leave 2.
    for (int i = 0; i < 3; ++i)
        cls_hold(d);
    EXPECT_EQ(cls_release(d), 0);
    EXPECT_EQ(cls_refcount(d), 2);
    EXPECT_EQ(cls_unlink(d), 0);  // still held: nothing happens
    EXPECT_EQ(cls_typeof(d), CLS_DOUBLE);
    cls_release(d);
    cls_release(d);
    EXPECT_EQ(cls_typeof(d), 0);  // gone; the stale handle reads as nothing
    EXPECT_EQ(cls_getstr(d), nullptr);
    // Reserved types are never destroyed.
    for (int t : {CLS_CODE, CLS_ATTRIBUTE, CLS_ENCODING}) {
        cls_h h = 0;
        ASSERT_EQ(cls_newrec(t, nullptr, 4, nullptr, &h), 0);
        // The call reports success although nothing is removed; the type read afterwards is what
        // proves the record survived.
        EXPECT_EQ(cls_unlink(h), 0);
        EXPECT_EQ(cls_typeof(h), t);
    }
    // A key releases its target with it.
    cls_h v = 0, k = 0;
    ASSERT_EQ(cls_newdbl(&v, nullptr, 3), 0);
    ASSERT_EQ(cls_newkey("k", v, &k), 0);
    // Making the key took a hold on its target, without any cls_hold here.
    EXPECT_EQ(cls_refcount(v), 1);
    cls_hold(k);
    // This drops the only hold on k. Destroying k gives back its hold on v, whose count goes from
    // 1 to 0, so both are gone.
    EXPECT_EQ(cls_release(k), 0);
    EXPECT_EQ(cls_typeof(v), 0);
    EXPECT_EQ(cls_typeof(k), 0);
}

TEST_F(StoreTest, UnlinkingContextsAndNodesIsRefused)
{
    cls_h ctx = 0, node = 0;
    ASSERT_EQ(cls_newrec(CLS_CONTEXT, nullptr, 4, nullptr, &ctx), 0);
    ASSERT_EQ(cls_newrec(CLS_ARRAYNODE, nullptr, 40, nullptr, &node), 0);
    out_capture cap;
    EXPECT_EQ(cls_unlink(ctx), 4051);
    EXPECT_EQ(cls_unlink(node), 4051);
    const std::string text = cap.text();
    EXPECT_NE(text.find("attempt to cls_unlink() a context"), std::string::npos) << text;
    EXPECT_NE(text.find("attempt to cls_unlink() an array node"), std::string::npos) << text;
    EXPECT_NE(text.find("class context out of range"), std::string::npos) << text;
}

TEST_F(StoreTest, SizeLimitOfARecord)
{
    // Starts as 1 so that the 0 written on failure can be told from an untouched variable.
    cls_h h = 1;
    EXPECT_EQ(cls_newrec(CLS_BLOB, nullptr, std::size_t{1} << 25, nullptr, &h), 4052);
    EXPECT_EQ(h, 0u);
}

TEST_F(StoreTest, KeyTextsNeedARegisteredLiveObject)
{
    cls_h d = 0, out = 0;
    ASSERT_EQ(cls_newdbl(&d, nullptr, 1), 0);
    char text[48];
    cls_keytext(text, sizeof text, d);
    EXPECT_EQ(cls_parsekey(&out, text), 4009);  // not registered yet
    ASSERT_EQ(cls_registerkey(d), 0);
    EXPECT_EQ(cls_parsekey(&out, text), 0);
    EXPECT_EQ(out, d);
    EXPECT_EQ(cls_parsekey(&out, (std::string("  __key( ") + cls_hexname(d) + " )").c_str()), 0);
    // The index passed is counted from 0 and the text from 1, so 4 is written as [5].
    cls_keytext(text, sizeof text, d, 4);
    EXPECT_EQ(std::string(text), "__key(" + std::string(cls_hexname(d)) + ")[5]");
    char uname[16];
    cls_uname(uname, sizeof uname, d);
    EXPECT_EQ(std::string(uname), "K" + std::string(cls_hexname(d)));
    // In turn: no digits, no hexadecimal digits, nine digits, a wrong leading word and a missing
    // closing parenthesis.
    for (const char* bad : {"__key()", "__key(zz)", "__key(123456789)", "key(1)", "__key(1"})
        EXPECT_EQ(cls_parsekey(&out, bad), 4009) << bad;
    // Freed, or the store reset: the text is refused, never followed.
    cls_keytext(text, sizeof text, d);
    cls_free(d);
    EXPECT_EQ(cls_parsekey(&out, text), 4009);
    cls_h e = 0;
    ASSERT_EQ(cls_newdbl(&e, nullptr, 2), 0);
    ASSERT_EQ(cls_registerkey(e), 0);
    cls_keytext(text, sizeof text, e);
    cls_reset();
    EXPECT_EQ(cls_parsekey(&out, text), 4009);
    // A new object never takes the id of the one that went before it.
    cls_h f = 0;
    ASSERT_EQ(cls_newdbl(&f, nullptr, 3), 0);
    // Holds even across cls_reset, so a handle kept from before the reset cannot silently name a
    // new object.
    EXPECT_NE(f, e);
}

TEST_F(StoreTest, ValueTextsAndTypeWords)
{
    cls_h d = 0, s = 0, a = 0, b = 0;
    ASSERT_EQ(cls_newdbl(&d, nullptr, 0.5), 0);
    ASSERT_EQ(cls_newstr(&s, nullptr, "a text longer than fifteen"), 0);
    ASSERT_EQ(cls_newarray(&a, nullptr, 10), 0);
    ASSERT_EQ(cls_newblob(&b, nullptr, "\x01\x02\x00\x00", 4), 0);
    auto text = [](cls_h h, int width) {
        int type = 0;
        std::uint32_t size = 0;
        const void* data = cls_deref(h, &type, &size, nullptr);
        return cls_valtext(width, type, data, size);
    };
    // A width of 16 counts the terminator, leaving 15 characters: numbers are set to the right,
    // and longer strings are cut there.
    EXPECT_EQ(text(d, 16), "             .5");
    EXPECT_EQ(text(s, 16), "a text longer t");
    EXPECT_EQ(text(a, 16), "maxdex=-1");
    // The first four bytes are read as one little-endian number, 1 + 2 * 256 = 0x201, and printed
    // in hexadecimal without leading zeros.
    EXPECT_EQ(text(b, 16), "(blob) 201...");
    const char* const names[] = {"",          "double",    "string",  "class",     "code",     "key",       "array",
                                 "classtype", "attribute", "context", "arraynode", "encoding", "tmpstring", "blob"};
    for (int t = 0; t <= 13; ++t)
        EXPECT_STREQ(cls_typename(t), names[t]);
    EXPECT_STREQ(cls_typename(14), "");
    int type = 0;
    EXPECT_EQ(cls_parsetype(&type, "number", false), 0);
    EXPECT_EQ(type, CLS_DOUBLE);
    EXPECT_EQ(cls_parsetype(&type, "array", false), 0);
    EXPECT_EQ(type, CLS_ARRAY);
    out_capture cap;
    EXPECT_EQ(cls_parsetype(&type, "float", true), 198);
    EXPECT_EQ(cap.text(), "float not a valid attribute type\n");
}

TEST_F(StoreTest, TemporaryGlobalsGoAtTheirLevelEnd)
{
    const std::int32_t start = paths_state.namecounter;
    char name[16];
    tmp_newvarname(name);
    cls_h v = 0, k = 0;
    ASSERT_EQ(cls_newdbl(&v, nullptr, 1), 0);
    // Cleared first, so that finding it true below proves that creating a record under a temporary
    // name sets it.
    cls_st.temp_globals = false;
    // The handle of v is written as raw contents, which takes no hold; the next line adds by hand
    // the one that cls_newkey would have taken. Dropping k then releases v too.
    ASSERT_EQ(cls_newrec(CLS_KEY, name, sizeof v, &v, &k), 0);
    cls_hold(v);
    EXPECT_TRUE(cls_st.temp_globals);
    cls_h keep = 0;
    ASSERT_EQ(cls_newdbl(&keep, "kept", 2), 0);
    cls_droptemps(start);
    EXPECT_EQ(cls_typeof(k), 0);
    EXPECT_EQ(cls_typeof(v), 0);
    EXPECT_EQ(cls_typeof(keep), CLS_DOUBLE);
    // Dropping the temporaries does not turn the name counter back; it keeps the one step taken by
    // tmp_newvarname.
    EXPECT_EQ(paths_state.namecounter, start + 1);
}

TEST_F(StoreTest, ResetLeavesOnlyTheListSentinel)
{
    cls_h a = 0;
    ASSERT_EQ(cls_newarray(&a, "arr", 10), 0);
    for (int i = 0; i < 30; ++i) {
        cls_h d = 0;
        ASSERT_EQ(cls_newdbl(&d, nullptr, i), 0);
        // The indexes run 0, 7, 14 up to 203, well apart, so the reset also has to clear an array
        // that is sparsely filled.
        ASSERT_EQ(cls_arrstore(a, i * 7, d), 0);
    }
    EXPECT_GT(live_records(), 30);
    cls_reset();
    EXPECT_EQ(live_records(), 1);
}

}  // namespace

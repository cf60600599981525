// Named-object store: hashing, typed names, move-to-front, renew slack,
// copying, retyping, iteration, the out-of-memory message and the file image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/plat_raw.h"
#include "zanto/core/nobj.h"
#include "zanto/platform/break.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "nobj_private.h"

namespace {

// The store is one global shared by the process, so this fixture empties it before and after a
// test. That lets the tests rely on exact chain orders, bucket positions and totals.
class Nobj : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Freeing comes before nobj_init because a test outside this fixture may have left objects
        // behind; the refused-allocation test below calls nobj_init and frees nothing.
        nobj_freeall();
        nobj_init();
    }
    void TearDown() override { nobj_freeall(); }

    // The payload size comes from data.size(), while len is a separate number stored with the
    // object. The two may differ in either direction, which several tests use. The pointer
    // returned is the payload itself.
    static void* make(const char* name, int type, int len, const std::string& data)
    {
        return nobj_put(name, type, len, data.data(), data.size());
    }
    // Names of a type chain from the head.
    static std::vector<std::string> chain(int type)
    {
        std::vector<std::string> out;
        char name[nobj_namelen + 1];
        // A null object asks for the head of the chain, and passing the last object returned steps
        // to the next one, so p must stay allocated while the loop runs.
        for (void* p = nobj_next(nullptr, name, type, nullptr); p; p = nobj_next(p, name, type, nullptr))
            out.emplace_back(name);
        return out;
    }
};

// Worked for "_b": 95 * 31 + 98 = 3043, and 3043 mod 1009 = 16. The 32-character name is long
// enough to overflow 32 bits many times, so it also pins down the wrapping.
TEST_F(Nobj, HashMatchesIndependentValues)
{
    // h = h * 31 + byte (unsigned 32-bit, wrapping), then mod 1009; values
    // computed separately.
    const struct {
        const char* name;
        int bucket;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"_b", 16},
        {"VCE", 36},
        {"regress", 257},
        {"S_E_cmd", 243},
        {"abcdefghijklmnopqrstuvwxyz012345", 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nobj_hash(c.name), c.bucket) << c.name;
}

// An object is identified by name and type together, but the hash takes the name alone. Both
// objects named x therefore share a bucket, and a search has to compare the type as well.
TEST_F(Nobj, SameNameUnderTwoTypes)
{
    void* g = make("x", NOBJ_GLOBAL, 1, "g");
    void* s = make("x", NOBJ_SCALAR, 2, "s");
    ASSERT_TRUE(g && s);
    EXPECT_NE(g, s);
    int len = 0;
    EXPECT_EQ(nobj_find("x", NOBJ_GLOBAL, &len), g);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(nobj_lookup("x", NOBJ_SCALAR), s);
    EXPECT_EQ(nobj_lookup("x", NOBJ_MATRIX), nullptr);
    EXPECT_EQ(nobj_find("X", NOBJ_GLOBAL, nullptr), nullptr);  // case-sensitive
    // findany gives the one nearer the head (the newer), findnext the other.
    EXPECT_EQ(nobj_findany("x"), s);
    // A type of -1 accepts any type. The search goes on from s towards the end of the bucket, so
    // it reaches g, and the same call starting from g finds nothing.
    EXPECT_EQ(nobj_findnext(s, -1), g);
    EXPECT_EQ(nobj_findnext(s, NOBJ_GLOBAL), g);
    EXPECT_EQ(nobj_findnext(s, NOBJ_MATRIX), nullptr);
    EXPECT_EQ(nobj_findnext(g, -1), nullptr);
}

// A find adds to the object's hit count, and the find that passes ten moves the object to the head
// of its bucket. Here nobj_findany serves as the probe for which of the two is in front.
TEST_F(Nobj, EleventhFindMovesToFront)
{
    void* g = make("x", NOBJ_GLOBAL, 0, "g");
    void* s = make("x", NOBJ_SCALAR, 0, "s");  // now at the head of the bucket
    for (int i = 0; i < 10; ++i)
        nobj_find("x", NOBJ_GLOBAL, nullptr);
    EXPECT_EQ(nobj_findany("x"), s);  // ten finds: still behind
    nobj_find("x", NOBJ_GLOBAL, nullptr);
    EXPECT_EQ(nobj_findany("x"), g);  // the eleventh moves it
    // The move sets the count back to zero. The nobj_findany call just above returned g too and
    // did not count as a hit.
    EXPECT_EQ(nobj_nodeof(g)->hits, 0);
    for (int i = 0; i < 11; ++i)
        nobj_find("x", NOBJ_SCALAR, nullptr);
    EXPECT_EQ(nobj_findany("x"), s);
    // These ten finds start from the zero left by g's move. Had the count been kept, g would pass
    // the limit here and go to the front again.
    for (int i = 0; i < 10; ++i)
        nobj_find("x", NOBJ_GLOBAL, nullptr);
    EXPECT_EQ(nobj_findany("x"), s);  // a further ten leave it in place
    // nobj_lookup never reorders.
    for (int i = 0; i < 30; ++i)
        nobj_lookup("x", NOBJ_GLOBAL);
    EXPECT_EQ(nobj_findany("x"), s);
}

// The block is reused when the new size fits and the capacity less the slack is no more than that
// size. The cases agree with a slack of half the new size, held between 128 and 1024: 1498 gives
// 749, 200 is raised to 128 and 3976 is lowered to 1024. A capacity under the slack is replaced
// even when the size is unchanged.
TEST_F(Nobj, RenewKeepsWithinSlack)
{
    const struct {
        int capacity, size;
        bool kept;
    } cases[] = {
        {300, 200, true},                                                             // slack 128: 300 - 128 <= 200
        {300, 100, false},   {300, 301, false}, {300, 300, true}, {100, 100, false},  // capacity below the slack of 128
        {2048, 1498, true},   // slack 749: 2048 - 749 = 1299 <= 1498
        {2048, 1200, false},  // slack 600: 1448 > 1200
        {5000, 3976, true},   // slack 1024: 3976 <= 3976
        {5000, 3975, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " -> " << c.size);
        nobj_freeall();
        void* p = nobj_new("obj", NOBJ_GLOBAL, 1, static_cast<std::size_t>(c.capacity));
        ASSERT_NE(p, nullptr);
        // With this object at the head of the type chain, obj can be in front after the renew only
        // if it was replaced, so its place tells the two outcomes apart.
        ASSERT_NE(make("other", NOBJ_GLOBAL, 0, "o"), nullptr);  // head of the type chain
        void* r = nobj_renew("obj", NOBJ_GLOBAL, 9, static_cast<std::size_t>(c.size));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(nobj_used(r), c.size);
        // The new len is stored whether the block was kept or replaced.
        EXPECT_EQ(nobj_len(r), 9);
        // A replaced object is new: it sits at the head of its type chain.
        EXPECT_EQ(chain(NOBJ_GLOBAL).front() == "obj", !c.kept);
        // A kept block retains its old capacity, while a replacement is allocated at exactly the
        // requested size.
        EXPECT_EQ(nobj_capacity(r), c.kept ? c.capacity : c.size);
        EXPECT_EQ(nobj_lookup("obj", NOBJ_GLOBAL), r);
    }
}

// A count of -1 copies len bytes, and another count copies that many; in both cases the copy ends
// at the used size of the payload. The '#' filling shows the first byte that was not written.
TEST_F(Nobj, GetCopiesLenBytesForMinusOne)
{
    make("m", NOBJ_EST, 4, "ABCDEFGHIJKLMNOP");  // used 16, len 4
    char dst[32];
    std::memset(dst, '#', sizeof dst);
    int len = 0;
    ASSERT_NE(nobj_get("m", NOBJ_EST, &len, dst, -1), nullptr);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::string(dst, 5), "ABCD#");
    std::memset(dst, '#', sizeof dst);
    nobj_get("m", NOBJ_EST, nullptr, dst, 6);
    EXPECT_EQ(std::string(dst, 7), "ABCDEF#");
    // A missing object leaves the buffer alone.
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(nobj_get("none", NOBJ_EST, nullptr, dst, 6), nullptr);
    EXPECT_EQ(dst[0], '#');
    // A count or len beyond the payload reads no further than the payload.
    void* big = make("k", NOBJ_EST, 1000, "xyz");
    ASSERT_NE(big, nullptr);
    std::memset(dst, '#', sizeof dst);
    nobj_get("k", NOBJ_EST, nullptr, dst, -1);
    EXPECT_EQ(std::string(dst, 4), "xyz#");
}

// The copy carries over len and the payload bytes, but takes the name and type given for the
// destination.
TEST_F(Nobj, CopyAndDrop)
{
    make("src", NOBJ_SCALAR, 3, "12345678");
    make("dst", NOBJ_SCALAR, 0, "old");
    // The copy goes under NOBJ_E_SCALAR, so the older dst of type NOBJ_SCALAR is a different
    // object and survives. The missing-source checks below work on that older one.
    void* d = nobj_copy("dst", NOBJ_E_SCALAR, "src", NOBJ_SCALAR, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(nobj_len(d), 3);
    EXPECT_EQ(nobj_used(d), 8);
    EXPECT_EQ(std::memcmp(d, "12345678", 8), 0);
    EXPECT_EQ(nobj_typeof(d), NOBJ_E_SCALAR);
    // Missing source: without drop the destination stays, with drop it goes.
    EXPECT_EQ(nobj_copy("dst", NOBJ_SCALAR, "nosuch", NOBJ_SCALAR, false), nullptr);
    EXPECT_NE(nobj_lookup("dst", NOBJ_SCALAR), nullptr);
    EXPECT_EQ(nobj_copy("dst", NOBJ_SCALAR, "nosuch", NOBJ_SCALAR, true), nullptr);
    EXPECT_EQ(nobj_lookup("dst", NOBJ_SCALAR), nullptr);
    // Onto itself: unchanged.
    void* s = nobj_lookup("src", NOBJ_SCALAR);
    // Source and destination are the same object here, so freeing the destination before copying
    // would destroy the data. The same pointer must come back.
    EXPECT_EQ(nobj_copy("src", NOBJ_SCALAR, "src", NOBJ_SCALAR, false), s);
    EXPECT_EQ(std::memcmp(s, "12345678", 8), 0);
}

// A new object goes to the head of its type chain, so creation order a, b, c reads back as c, b,
// a. The move puts the whole source chain ahead of the target's objects without reversing either,
// and lookups then answer to the new type only.
TEST_F(Nobj, MoveTypeKeepsMovedInFrontInOrder)
{
    for (const char* n : {"a", "b", "c"})
        make(n, 90, 0, n);  // chain c b a
    for (const char* n : {"x", "y"})
        make(n, 48, 0, n);  // chain y x
    nobj_movetype(90, 48);
    EXPECT_EQ(chain(48), (std::vector<std::string>{"c", "b", "a", "y", "x"}));
    EXPECT_TRUE(chain(90).empty());
    EXPECT_NE(nobj_lookup("a", 48), nullptr);
    EXPECT_EQ(nobj_lookup("a", 90), nullptr);
    nobj_movetype(90, 48);  // empty: nothing happens
    EXPECT_EQ(chain(48).size(), 5u);
    nobj_movetype(48, 90);  // onto an empty chain
    EXPECT_EQ(chain(90), (std::vector<std::string>{"c", "b", "a", "y", "x"}));
}

TEST_F(Nobj, RenameRetypeAndIterate)
{
    void* a = make("alpha", NOBJ_GLOBAL, 5, "1");
    make("beta", NOBJ_GLOBAL, 6, "2");
    make("gamma", NOBJ_SCALAR, 7, "3");
    // Renaming changes the name under which the object is found, but the pointer, len and place in
    // the type chain stay the same, so callers may go on using a.
    nobj_rename(a, "omega");
    EXPECT_EQ(nobj_lookup("alpha", NOBJ_GLOBAL), nullptr);
    EXPECT_EQ(nobj_lookup("omega", NOBJ_GLOBAL), a);
    EXPECT_EQ(nobj_len(a), 5);
    EXPECT_EQ(chain(NOBJ_GLOBAL), (std::vector<std::string>{"beta", "omega"}));  // chain unchanged
    nobj_rename(a, nobj_name(a));                                                // renaming to its own name is harmless
    EXPECT_STREQ(nobj_name(a), "omega");

    // All types: chains in ascending type order, each from its head.
    std::vector<std::pair<std::string, int>> all;
    char name[nobj_namelen + 1];
    int type = -1;
    // With type -1 the last argument receives the type of the object found. With a definite type
    // it receives the len instead, as in the call near the end of this test.
    for (void* p = nobj_next(nullptr, name, -1, &type); p; p = nobj_next(p, name, -1, &type))
        all.emplace_back(name, type);
    const std::vector<std::pair<std::string, int>> want = {
        {"beta", NOBJ_GLOBAL}, {"omega", NOBJ_GLOBAL}, {"gamma", NOBJ_SCALAR}};
    EXPECT_EQ(all, want);
    // The search starts at type 3 and goes upwards, so it passes over the globals (type 2) and
    // stops at gamma (type 15). Starting from 16 leaves nothing to find.
    EXPECT_NE(nobj_firstfrom(3, &type, name), nullptr);
    EXPECT_EQ(type, NOBJ_SCALAR);
    EXPECT_STREQ(name, "gamma");
    EXPECT_EQ(nobj_firstfrom(16, &type, name), nullptr);

    // Retyping keeps the object at the same address but puts it at the head of the new chain,
    // ahead of the older gamma.
    nobj_settype(a, NOBJ_SCALAR);
    EXPECT_EQ(chain(NOBJ_SCALAR), (std::vector<std::string>{"omega", "gamma"}));
    EXPECT_EQ(chain(NOBJ_GLOBAL), (std::vector<std::string>{"beta"}));
    EXPECT_EQ(nobj_lookup("omega", NOBJ_SCALAR), a);

    int len = 0;
    void* first = nobj_next(nullptr, name, NOBJ_SCALAR, &len);
    EXPECT_EQ(first, a);
    EXPECT_EQ(len, 5);
}

// Totals count payload bytes without names or node headers: 8 + 4 + 2 = 14. Capacity equals used
// here because nobj_put allocates exactly what it stores.
TEST_F(Nobj, FreeTypeTotalsAndRunningBody)
{
    make("p1", NOBJ_PROGRAM, 0, "body one");
    void* p2 = make("p2", NOBJ_PROGRAM, 0, "body");
    make("g", NOBJ_GLOBAL, 0, "xy");
    std::int64_t cap = 0, used = 0;
    nobj_totals(&cap, &used);
    EXPECT_EQ(cap, 14);
    EXPECT_EQ(used, 14);
    // The store remembers which program body is running. Freeing that object has to clear the
    // pointer, or it would be left pointing at released memory.
    nobj_store.running_body = p2;
    nobj_free(p2);
    EXPECT_EQ(nobj_store.running_body, nullptr);
    nobj_free(nullptr);  // ignored
    nobj_freetype(NOBJ_PROGRAM);
    EXPECT_TRUE(chain(NOBJ_PROGRAM).empty());
    EXPECT_EQ(nobj_lookup("p1", NOBJ_PROGRAM), nullptr);
    EXPECT_NE(nobj_lookup("g", NOBJ_GLOBAL), nullptr);
}

// Names are cut to 32 characters both when stored and when looked up, so the full 40-character
// name still finds the object. Two names that share their first 32 characters are therefore the
// same name to the store.
TEST_F(Nobj, OverlongNameIsCut)
{
    const std::string longname(40, 'n');
    void* p = make(longname.c_str(), NOBJ_GLOBAL, 0, "v");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(nobj_name(p)), std::string(32, 'n'));
    EXPECT_EQ(nobj_lookup(longname.c_str(), NOBJ_GLOBAL), p);
}

// The wording follows from the type code alone, and some kinds cover a range of codes, such as
// NOBJ_RETMATRIX + 70. A local macro loses the leading underscore of its stored name. Codes
// without a wording leave the kind empty, hence the two blanks after "for".
TEST(NobjNomem, MessageNamesObjectByKind)
{
    const struct {
        int type;
        const char* name;
        const char* text;
    } cases[] = {
        {NOBJ_GLOBAL, "foo", "insufficient memory for global macro foo"},
        {NOBJ_R_SCALAR, "N", "insufficient memory for scalar r(N)"},
        {NOBJ_E_MATRIX + 1, "b", "insufficient memory for matrix e(b)"},
        {NOBJ_S_MACRO, "x", "insufficient memory for local macro s(x)"},
        {NOBJ_LOCAL + 3, "_x", "insufficient memory for local macro x"},
        {NOBJ_RETSCALAR, "k", "insufficient memory for scalar return(k)"},
        {NOBJ_RETMATRIX + 70, "M", "insufficient memory for matrix return(M)"},
        {100, "b", "insufficient memory for held estimates b"},
        {NOBJ_FILEHANDLE, "fh", "insufficient memory for file handle fh"},
        {8, "z", "insufficient memory for  z"},
        {NOBJ_RHOLD, "h", "insufficient memory for  h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nobj_nomemtext(c.type, c.name), c.text) << c.type;
}

TEST(NobjNomem, RefusedAllocationPrintsMessage)
{
    nobj_init();
    out_capture cap;
    const unsigned char before = out_class;
    // The size 0x80000000 is 2147483648, one more than a 32-bit int can hold. The request must
    // fail with the message, leave no object behind and put the caller's output class back.
    EXPECT_EQ(nobj_new("big", NOBJ_SCALAR, 0, std::size_t{0x80000000u}), nullptr);
    EXPECT_EQ(cap.text(), "insufficient memory for scalar big\n");
    EXPECT_EQ(out_class, before);
    EXPECT_EQ(nobj_lookup("big", NOBJ_SCALAR), nullptr);
}

// The file image: written, cleared, read back.
class NobjImage : public Nobj {
protected:
    // The base SetUp runs first so that the store is ready. The result of plat_mkdir is ignored,
    // since the directory may already exist; a real problem shows up when the file is opened.
    void SetUp() override
    {
        Nobj::SetUp();
        const char* dir = plat_getenv("ZANTOTMP");
        // One file per process: the tests run in parallel.
        path_ = std::string(dir ? dir : "/tmp") + "/nobj_image_test_" + std::to_string(plat_getpid()) + ".bin";
        plat_mkdir(dir ? dir : "/tmp");
    }
    void TearDown() override
    {
        plat_unlink(path_.c_str());
        Nobj::TearDown();
    }
    void write_image()
    {
        // Truncating matters because a shorter image written over a longer one would otherwise
        // keep the old tail. A failed ASSERT here leaves only this helper, not the calling test.
        int fd = plat_open(path_.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(nobj_writeimage(fd));
        plat_close(fd);
    }
    // Returns the reader's own code: 0 when the end record was reached, 1 when the file ended too
    // early. EXPECT is used because gtest's ASSERT macros need a function returning void.
    int read_image()
    {
        int fd = plat_open(path_.c_str(), PLAT_RDONLY);
        EXPECT_GE(fd, 0);
        int rc = nobj_readall(fd);
        plat_close(fd);
        return rc;
    }
    std::string path_;
};

TEST_F(NobjImage, RoundTripRestoresEveryObject)
{
    std::string big(30000, '\0');  // payload read in several pieces
    // The pattern runs through all 256 byte values, zero included, before it repeats, so a payload
    // treated as text or pieces joined at a wrong offset would show up.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    make("a", NOBJ_GLOBAL, 11, "first");
    make("b", NOBJ_GLOBAL, 12, "second");
    make("empty", NOBJ_GLOBAL, 0, "");
    make("_loc", NOBJ_LOCAL + 1, 3, "abc");
    make("M", NOBJ_MATRIX, 1, big);
    void* grown = nobj_new("slack", NOBJ_SCALAR, 8, 400);
    ASSERT_NE(grown, nullptr);
    std::memcpy(grown, "0123456789", 10);
    // The slack for 300 is 150, and 400 - 150 = 250 is not above 300, so the block is kept. This
    // gives an object whose capacity is larger than its used size.
    ASSERT_EQ(nobj_renew("slack", NOBJ_SCALAR, 8, 300), grown);  // capacity 400, used 300
    // This find leaves a with a nonzero hit count, so the later check for zero proves that the
    // count does not survive the round trip.
    nobj_find("a", NOBJ_GLOBAL, nullptr);
    const std::vector<std::string> globals = chain(NOBJ_GLOBAL);

    write_image();
    nobj_freeall();
    EXPECT_EQ(chain(NOBJ_GLOBAL).size(), 0u);
    ASSERT_EQ(read_image(), 0);

    const struct {
        const char* name;
        int type, len;
        std::string data;
    } want[] = {
        {"a", NOBJ_GLOBAL, 11, "first"},    {"b", NOBJ_GLOBAL, 12, "second"}, {"empty", NOBJ_GLOBAL, 0, ""},
        {"_loc", NOBJ_LOCAL + 1, 3, "abc"}, {"M", NOBJ_MATRIX, 1, big},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.name);
        void* p = nobj_lookup(w.name, w.type);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(nobj_len(p), w.len);
        EXPECT_EQ(nobj_used(p), static_cast<int>(w.data.size()));
        // An object read back has a block of exactly its used size; spare room from before the
        // save is not restored.
        EXPECT_EQ(nobj_capacity(p), nobj_used(p));
        EXPECT_EQ(nobj_nodeof(p)->hits, 0);
        EXPECT_EQ(std::string(static_cast<char*>(p), w.data.size()), w.data);
    }
    void* s = nobj_lookup("slack", NOBJ_SCALAR);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(nobj_capacity(s), 300);  // capacity becomes used
    EXPECT_EQ(std::memcmp(s, "0123456789", 10), 0);
    // Every object read goes to the head of its chain: chains come back reversed.
    std::vector<std::string> reversed(globals.rbegin(), globals.rend());
    EXPECT_EQ(chain(NOBJ_GLOBAL), reversed);
}

// The end record is how the reader tells a complete image from a cut one. Without it the result is
// 1, even when the objects before it were read in full.
TEST_F(NobjImage, MissingEndRecordIsShortRead)
{
    make("a", NOBJ_GLOBAL, 1, "one");
    make("b", NOBJ_SCALAR, 2, "two");
    write_image();
    // Cut the end record off.
    int fd = plat_open(path_.c_str(), PLAT_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<char> bytes(static_cast<std::size_t>(plat_filesize(fd)));
    ASSERT_EQ(plat_read(fd, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    plat_close(fd);
    // The image is two object headers and an end record of the same size, plus 3 + 3 payload
    // bytes. The cuts below are computed from this layout.
    ASSERT_EQ(bytes.size(), 3u * nobj_imagehdr + 6);
    fd = plat_open(path_.c_str(), PLAT_WRONLY | PLAT_TRUNC);
    ASSERT_EQ(plat_write(fd, bytes.data(), bytes.size() - nobj_imagehdr),
              static_cast<long>(bytes.size()) - nobj_imagehdr);
    plat_close(fd);

    // The store is emptied before reading, so whatever the lookups find must have come from the
    // file.
    nobj_freeall();
    EXPECT_EQ(read_image(), 1);
    EXPECT_NE(nobj_lookup("a", NOBJ_GLOBAL), nullptr);  // objects read so far are kept
    EXPECT_NE(nobj_lookup("b", NOBJ_SCALAR), nullptr);

    // Cut inside the second payload: the first object stays, the half-read
    // one is not kept.
    fd = plat_open(path_.c_str(), PLAT_WRONLY | PLAT_TRUNC);
    // Two headers and 4 bytes hold the whole of a (3 bytes) and just 1 of the 3 bytes of b.
    ASSERT_EQ(plat_write(fd, bytes.data(), 2 * nobj_imagehdr + 4), 2 * nobj_imagehdr + 4);
    plat_close(fd);
    nobj_freeall();
    EXPECT_EQ(read_image(), 1);
    EXPECT_NE(nobj_lookup("a", NOBJ_GLOBAL), nullptr);
    EXPECT_EQ(nobj_lookup("b", NOBJ_SCALAR), nullptr);
}

TEST_F(NobjImage, EmptyStoreIsJustTheEndRecord)
{
    write_image();
    int fd = plat_open(path_.c_str(), PLAT_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_filesize(fd), nobj_imagehdr);
    plat_close(fd);
    EXPECT_EQ(read_image(), 0);
}

}  // namespace

namespace {

// Diagnostics listings.
class NobjListing : public ::testing::Test {
protected:
    // Output class and quiet flag are globals too, so they are set to known values; otherwise an
    // earlier test could change or suppress the captured listing.
    void SetUp() override
    {
        nobj_freeall();
        nobj_init();
        out_class = OUT_RESULT;
        out_quiet = 0;
    }
    void TearDown() override { nobj_freeall(); }
    // Splits at newlines. A final newline adds no empty entry, text after the last newline still
    // counts as a line, and blank lines in between are kept.
    static std::vector<std::string> lines_of(const std::string& text)
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t nl = text.find('\n', start);
            if (nl == std::string::npos)
                nl = text.size();
            out.push_back(text.substr(start, nl - start));
            start = nl + 1;
        }
        return out;
    }
    // Buckets: "a" 97, "_b" 16, "x" 120 (twice).  Types: 2 twice, 5, 15.
    static void populate()
    {
        // The order matters: the scalar x is made after the global x and so stands ahead of it in
        // bucket 120. The payloads add up to 1 + 2 + 3 + 4 = 10 bytes.
        nobj_put("a", NOBJ_GLOBAL, 0, "1", 1);
        nobj_put("_b", NOBJ_EST, 0, "22", 2);
        nobj_put("x", NOBJ_GLOBAL, 0, "333", 3);
        nobj_put("x", NOBJ_SCALAR, 0, "4444", 4);
    }
    out_capture cap_;
};

// The four objects fill three buckets with chain lengths 1, 1 and 2, and three type chains with
// the same lengths. Both summaries thus share the mean of 4/3 and differ only in the number of
// slots.
TEST_F(NobjListing, Summaries)
{
    populate();
    const unsigned char before = out_class;
    nobj_queuesummary();
    nobj_typesummary();
    EXPECT_EQ(out_class, before);
    // 3/1009 = 0.002973, 3/692 = 0.004335; mean length 4/3.
    const std::vector<std::string> want = {
        "Queue summary:",
        "      used = 3/1009 =  0.0030",
        "      min length = 1",
        "      max length = 2",
        "      avg length =  1.333333",
        "Type summary:",
        "      used = 3/692 =  0.0043",
        "      min length = 1",
        "      max length = 2",
        "      avg length =  1.333333",
    };
    EXPECT_EQ(lines_of(cap_.text()), want);
}

// With no chains to measure, the minimum stays at the largest int and the average is blank.
TEST_F(NobjListing, EmptyStoreSummary)
{
    nobj_queuesummary();
    const std::vector<std::string> lines = lines_of(cap_.text());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "      used = 0/1009 =  0.0000");
    EXPECT_EQ(lines[2], "      min length = 2147483647");
    EXPECT_EQ(lines[3], "      max length = 0");
    // The last character that is not a blank must be the equals sign, which means no number
    // follows it.
    EXPECT_EQ(lines[4].find_last_not_of(' '), std::string("      avg length =").size() - 1);
}

TEST_F(NobjListing, MapShowsMatrixShapeAndBucketPosition)
{
    // A matrix payload: 16-bit rows and columns at bytes 4 and 6.
    unsigned char mat[16] = {};
    // Only the low bytes of the two 16-bit numbers are set, which reads as 2 rows and 3 columns in
    // little-endian order.
    mat[4] = 2;
    mat[6] = 3;
    nobj_put("M", NOBJ_MATRIX, 1, mat, sizeof mat);
    nobj_put("x", NOBJ_GLOBAL, 0, "333", 3);
    nobj_put("x", NOBJ_SCALAR, 0, "4444", 4);  // ahead of the global in bucket 120
    nobj_map();
    const std::vector<std::string> lines = lines_of(cap_.text());
    const std::string header = "    addr typ   len   user  pos              name";
    // After the address: type, len, used, bucket position, shape or 14 blanks, name.
    const std::vector<std::string> tails = {
        "   2     0      3    1              x",
        "   9     1     16    0    2 x     3 M",
        "  15     0      4    0              x",
    };
    // One title line, then four lines per object: the rule comes first, the header second and the
    // object's own line fourth. Objects are listed in ascending type order.
    ASSERT_EQ(lines.size(), 1u + 3 * 4);
    EXPECT_EQ(lines[0], "Map:");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& rule = lines[1 + 4 * i];
        EXPECT_FALSE(rule.empty());
        EXPECT_EQ(rule.find_first_not_of('-'), std::string::npos) << rule;
        EXPECT_EQ(lines[2 + 4 * i], header);
        const std::string& obj = lines[4 + 4 * i];
        // This must hold before the subtraction below, because the sizes are unsigned and a
        // shorter line would wrap to a huge start position.
        ASSERT_GT(obj.size(), tails[i].size());
        EXPECT_EQ(obj.substr(obj.size() - tails[i].size()), tails[i]);
        EXPECT_GE(obj.size() - tails[i].size(), 8u);  // the address in at least 8 hex digits
    }
}

TEST_F(NobjListing, MapStopsOnBreak)
{
    populate();
    // A pending break stops the map after its title, and the break code becomes the return value.
    // The flag is global, so it is cleared before the checks and cannot stop later tests.
    break_rc = 1;
    const int rc = nobj_map();
    break_rc = 0;
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(lines_of(cap_.text()), (std::vector<std::string>{"Map:"}));
}

// The check counts objects and payload bytes in two separate walks, and on an intact store both
// give 4 objects and 10 bytes. It then tests the back links and ends with the queue summary.
TEST_F(NobjListing, CheckFindsBrokenBackPointers)
{
    populate();
    nobj_check();
    std::vector<std::string> lines = lines_of(cap_.text());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "n1=4 total1=10");
    EXPECT_EQ(lines[1], "n2=4 total2=10");
    EXPECT_EQ(lines[2], "checking name back pointers");
    EXPECT_EQ(lines[3], "checking type back pointers");
    EXPECT_EQ(lines[4], "Queue summary:");

    // Break the type chain of code 2 (x then a): a's back link no longer
    // points at x.
    cap_.clear();
    // The global x was created after a, so x heads the chain and x->tnext is a.
    nobj_node* x = nobj_nodeof(nobj_lookup("x", NOBJ_GLOBAL));
    ASSERT_NE(x->tnext, nullptr);
    nobj_node* saved = x->tnext->tprev;
    x->tnext->tprev = nullptr;
    nobj_check();
    // The link is put back before any assertion can leave the test, so that TearDown frees an
    // intact chain.
    x->tnext->tprev = saved;
    lines = lines_of(cap_.text());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "checking name back pointers");
    EXPECT_EQ(lines[3], "checking type back pointers");
    EXPECT_EQ(lines[4], "failure 2");
}

}  // namespace

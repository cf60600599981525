// SAS transport files: the IBM floating-point conversion against its closed
// form, the missing-value codes, the record reader's edge cases, files
// written by haven (R) read and matched byte for byte, the checks and name
// rules of fdasave, and a fuzz run of the reader.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "xpt_private.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/data/datamgmt.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/labels.h"
#include "zanto/data/command_record.h"
#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/lang/results.h"
#include "zanto/data/varlabels.h"
#include "support/failing_alloc.h"

// Checks SAS transport files at three levels: the eight-byte number conversion, the reader on
// files built in memory, and the commands on files on disk. For the reader, memfile calls the
// writer functions in file order (library header, member header, variable descriptors, observation
// header, values) and load_bytes passes the result to xpt_load. The command tests fill the
// dataset, save it, clear it and load it back, or compare with fixture files from another program.
// They share one dataset, which XptTest::SetUp clears before each of its tests.
int cmd_fdasave(int);
int cmd_fdause(int);
int cmd_fdadescribe(int);

namespace {

// The result of plat_mkdir is not looked at, so a folder that is already there is no error.
std::string scratchdir()
{
    std::string dir = dtafix::scratch("xpt");
    plat_mkdir(dir.c_str());
    return dir;
}

std::string fixture(const char* name) { return std::string(ZANTO_TEST_SOURCE_DIR) + "/datafiles/xpt/" + name; }

// A file that cannot be opened gives an empty vector, not a failure, so a caller that needs the
// contents has to check for that.
std::vector<unsigned char> slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// args is held by the caller until the command returns, so the text given to tok_begin stays valid
// while the command reads its tokens.
int run(int (*cmd)(int), const std::string& args)
{
    tok_begin(args.c_str());
    return cmd(0);
}

std::vector<unsigned char> encode(double v)
{
    std::vector<unsigned char> b(8);
    xpt_encode_double(v, b.data());
    return b;
}

// EXPECT is used because ASSERT can only stand in a function returning void. After a failed
// conversion the test goes on with whatever v holds.
double decode(const std::vector<unsigned char>& b)
{
    double v = 0;
    EXPECT_EQ(xpt_get_double(b.data(), &v), 0);
    return v;
}

// The value an IBM long number stands for: (-1)^s x 0.fraction x 16^(e-64),
// computed exactly (the fraction of a converted double has at most 53
// significant bits, so it and the power scaling are exact in a double).
double ibm_value(const std::vector<unsigned char>& b)
{
    // Bytes 1 to 7 are the fraction, most significant first, gathered here as a 56-bit integer.
    std::uint64_t frac = 0;
    for (int k = 1; k < 8; ++k)
        frac = (frac << 8) | b[std::size_t(k)];
    // The 56 taken off turns the integer into a fraction, and each power of 16 is four powers of
    // 2. For 1.0 (41 10 00 ...) the integer is 2^52 and the exponent 4 * (65 - 64) - 56 = -52,
    // which gives 1.
    const double m = std::ldexp(double(frac), 4 * ((b[0] & 0x7F) - 64) - 56);
    return (b[0] & 0x80) ? -m : m;
}

using bytes = std::vector<unsigned char>;

class XptTest : public DtaTest {
protected:
    // The base fixture is set up first, since the dataset is cleared right after it.
    void SetUp() override
    {
        DtaTest::SetUp();
        ds_clear(true);
        dir_ = scratchdir();
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST(XptNumbers, HandComputedEncodings)
{
    // A missing value is one character followed by seven zero bytes: '.' for the plain one, 'A' to
    // 'Z' for the others. 1.0 also begins with 0x41, the code of .a, and only its non-zero
    // fraction tells them apart. The value -2^248 shows the sign bit: 0xFF is the sign plus
    // exponent 127, so 1/16 x 16^63 = 16^62.
    const struct {
        double v;
        bytes b;
    } cases[] = {
        {1.0, {0x41, 0x10, 0, 0, 0, 0, 0, 0}},
        {-1.0, {0xC1, 0x10, 0, 0, 0, 0, 0, 0}},
        {0.5, {0x40, 0x80, 0, 0, 0, 0, 0, 0}},
        {0.1, {0x40, 0x19, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
        {16.0, {0x42, 0x10, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x1p-261, {0, 0, 0, 0, 0, 0, 0, 0}},        // below the smallest IBM magnitude: zero
        {0x1p-260, {0x00, 0x10, 0, 0, 0, 0, 0, 0}},  // 16^-65 = 0.1 x 16^-64
        {-0x1p248, {0xFF, 0x10, 0, 0, 0, 0, 0, 0}},
        {DS_MISSING, {0x2E, 0, 0, 0, 0, 0, 0, 0}},
        {ds_missval(1), {0x41, 0, 0, 0, 0, 0, 0, 0}},
        {ds_missval(26), {0x5A, 0, 0, 0, 0, 0, 0, 0}},
        {ds_missval(21), {'U', 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.v), c.b) << c.v;
        const double back = decode(c.b);
        const double want = c.v == 0x1p-261 || c.v == 0.0 ? 0.0 : c.v;  // -0 and tiny values read back as 0
        // The bits are compared because == would take -0.0 for 0.0 and let a zero with the wrong
        // sign pass.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(want)) << c.v;
    }
    // "_" is the missing value .u; other single bytes are not decoded as codes.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(decode({'_', 0, 0, 0, 0, 0, 0, 0})),
              std::bit_cast<std::uint64_t>(ds_missval(21)));
}

TEST(XptNumbers, RandomDoublesMatchTheClosedFormAndRoundTrip)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 gen(20240611);
    // With a mantissa in [1, 2) this keeps magnitudes from 2^-259 to just under 2^248, inside the
    // range where the encoding neither falls to zero nor runs out of exponent.
    std::uniform_int_distribution<int> expo(-259, 247);
    for (int k = 0; k < 20000; ++k) {
        const double mant = std::bit_cast<double>((gen() >> 12) | 0x3FF0000000000000ull);  // [1, 2)
        double v = std::ldexp(mant, expo(gen));
        if (gen() & 1)
            v = -v;
        const bytes b = encode(v);
        // Nothing may be lost here: a normalised fraction has at most three leading zero bits, and
        // 53 significant bits plus 3 just fit into 56.
        ASSERT_EQ(ibm_value(b), v) << v;
        ASSERT_TRUE(b[1] & 0xF0) << "normalised fraction " << v;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(decode(b)), std::bit_cast<std::uint64_t>(v)) << v;
    }
}

TEST(XptNumbers, FullIbmFractionsAreTruncated)
{
    // A first hex digit of F needs 3 places of the 56 bits less: the 3 low
    // bits are dropped, not rounded.
    const bytes b = {0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // All 56 bits are set. Shifting right and left by 3 clears the low three and leaves the 53
    // bits a double can hold; rounding would have given 16 instead.
    std::uint64_t frac = (1ull << 56) - 1;
    const double truncated = std::ldexp(double((frac >> 3) << 3), 4 - 56);
    EXPECT_EQ(decode(b), truncated);
    // Unnormalised values are normalised: 0x01 / 256 x 16^1 is 1/16.
    EXPECT_EQ(decode({0x41, 0x01, 0, 0, 0, 0, 0, 0}), 1.0 / 16);
    // The fraction is 8/65536 and the exponent byte stands for a minus sign and 16^2, which makes
    // -8/256.
    EXPECT_EQ(decode({0xC2, 0x00, 0x08, 0, 0, 0, 0, 0}), -8.0 / 256);
    // The smallest fraction, 2^-56, with the lowest exponent, 16^-64 = 2^-256, is still far inside
    // the range of a double and must not become zero.
    EXPECT_EQ(decode({0x00, 0x00, 0, 0, 0, 0, 0, 0x01}), std::ldexp(1.0, -56 - 256));
}

TEST(XptNumbers, ConverterCodes)
{
    const double one = 1.0;
    unsigned char le[8], be[8], ibm[8], out[8];
    // le holds the machine's own byte order. The last comparison with XPT_IEEE_LE output therefore
    // expects a little-endian machine.
    std::memcpy(le, &one, 8);
    // The value goes round through each form: native, big-endian IEEE (3F F0), IBM (41 10) and
    // little-endian IEEE, where it must equal the start.
    EXPECT_EQ(xpt_convert(le, XPT_NATIVE, be, XPT_IEEE_BE), 0);
    EXPECT_EQ(be[0], 0x3F);
    EXPECT_EQ(be[1], 0xF0);
    EXPECT_EQ(xpt_convert(be, XPT_IEEE_BE, ibm, XPT_IBM), 0);
    EXPECT_EQ(ibm[0], 0x41);
    EXPECT_EQ(xpt_convert(ibm, XPT_IBM, out, XPT_IEEE_LE), 0);
    EXPECT_EQ(std::memcmp(out, le, 8), 0);
    // An unknown source code gives -1 and an unknown target code -2, so a caller can tell which
    // argument was wrong.
    EXPECT_EQ(xpt_convert(le, 4, out, 1), -1);
    EXPECT_EQ(xpt_convert(le, 0, out, -1), -2);
}

TEST(XptNumbers, FormatKinds)
{
    // Eight characters and the terminator. The buffer is shared by all cases, so xpt_sasfmt_kind
    // has to empty it for names that are not value labels; otherwise mylab would still be there
    // when $char is tried.
    char vl[9];
    const struct {
        const char* name;
        int deflt;
        int kind;
        const char* vl;
    } cases[] = {
        {"best", 1, 1, ""}, {"mmddyy", 1, 2, ""},     {"time", 1, 3, ""},  {"datetime", 1, 4, ""},
        {"", 1, 1, ""},     {"mylab", 1, 1, "mylab"}, {"$char", 1, 1, ""}, {"date", 0, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xpt_sasfmt_kind(c.deflt, c.name, vl), c.kind) << c.name;
        EXPECT_STREQ(vl, c.vl) << c.name;
    }
}

// ---- The record reader ----------------------------------------------------------------------

int load_bytes(const bytes& file, const char* member = nullptr, bool vallabels = false)
{
    // The reader only borrows the bytes of file, which must stay unchanged until xpt_load returns.
    xpt_reader r;
    r.inmemory = true;
    r.mem = file.data();
    r.memlen = file.size();
    r.filename = "mem.xpt";
    out_classguard keep;
    out_quiet = OUT_CAPTURE;
    return xpt_load(r, member, vallabels);
}

TEST_F(XptTest, ShortAndForeignFilesAreRefused)
{
    // No bytes at all gives 612, less than one 80-byte record 459, and a whole record with the
    // wrong text 610.
    EXPECT_EQ(load_bytes({}), 612);
    EXPECT_EQ(load_bytes(bytes(1, 'H')), 459);
    EXPECT_EQ(load_bytes(bytes(79, 'H')), 459);
    EXPECT_EQ(load_bytes(bytes(80, 'x')), 610);
    // A correct first record, 78 characters filled up with blanks to 80, gets past the header
    // check, so the refusal comes from what should follow it.
    bytes hdr(xpt_libheader, xpt_libheader + 78);
    hdr.resize(80, ' ');
    EXPECT_EQ(load_bytes(hdr), 612);  // no member
}

// A one-member file written with the writer functions into memory.
struct memfile {
    // The writer keeps a pointer to this vector, so a memfile must stay where it was built: in a
    // copy, w would still write into the old object's b.
    bytes b;
    xpt_writer w;
    memfile()
    {
        w.sink = &b;
        // 16 characters and the terminator. A fixed stamp keeps the bytes the same from run to
        // run.
        std::memcpy(w.stamp, "01JAN04:00:00:00", 17);
        xpt_write_libheader(w);
    }
    // nvar goes into the header as the number of descriptors, so exactly that many
    // xpt_write_namestr calls have to follow.
    void member(const char* name, int nvar)
    {
        xpt_write_memheader(w, name);
        xpt_write_namestr_header(w, nvar);
    }
    // Descriptors are 140 bytes long and seldom end on a record boundary, while the observation
    // header must start on one.
    void obsheader()
    {
        xpt_pad_record(w);
        xpt_write_text(w, xpt_obsheader, 80);
    }
    // To be called last, after the final value. The reference is to the object's own vector and
    // ends with the object.
    bytes& done()
    {
        xpt_end_writer(w);
        return b;
    }
};

TEST_F(XptTest, NumericLengthsBelowEightArePadded)
{
    memfile f;
    f.member("SHORT", 2);
    xpt_write_namestr(f.w, 1, "A", 1, 8, 0, "", nullptr);
    xpt_write_namestr(f.w, 2, "B", 1, 8, 3, "", nullptr);
    // patch the lengths to 3: bytes 4-5 of each namestr
    const std::size_t ns = 8 * 80;
    // The writer puts its bytes into b at once, so they can be changed before more is written. The
    // length is a big-endian pair whose high byte is already 0, and the second descriptor starts
    // 140 bytes further on.
    f.b[ns + 5] = 3;
    f.b[ns + 140 + 5] = 3;
    f.obsheader();
    // Two observations of 2 x 3 bytes. Filled up with zeros, 'A' 0 0 is the missing value .a, 41
    // 10 00 is 1.0, 'B' 0 0 is .b and 41 20 00 is 2.0.
    const unsigned char obs[] = {'A', 0, 0, 0x41, 0x10, 0, 'B', 0, 0, 0x41, 0x20, 0x00};
    xpt_write(f.w, obs, sizeof obs);
    ASSERT_EQ(load_bytes(f.done()), 0);
    ASSERT_EQ(ds_nobs(), 2);
    EXPECT_EQ(bits(ds_getnum(1, 1)), bits(ds_missval(1)));
    EXPECT_EQ(ds_getnum(2, 1), 1.0);
    EXPECT_EQ(bits(ds_getnum(1, 2)), bits(ds_missval(2)));
    EXPECT_EQ(ds_getnum(2, 2), 2.0);
}

TEST_F(XptTest, NamestrsEndingOnARecordBoundaryNeedNoPadding)
{
    // 4 namestrs = 560 bytes = 7 records: the observation header follows at once.
    memfile f;
    f.member("FOUR", 4);
    for (int k = 0; k < 4; ++k)
        xpt_write_namestr(f.w, k + 1, std::string(1, char('A' + k)).c_str(), 1, 8, 8 * k, "", nullptr);
    f.obsheader();
    // Eight header records, seven of descriptors and one observation header make 1280 bytes. A
    // writer that padded a full record would give 1360.
    EXPECT_EQ(f.b.size(), std::size_t(8 + 7 + 1) * 80);
    for (int k = 0; k < 4; ++k)
        xpt_put_double(f.w, k + 1.0);
    ASSERT_EQ(load_bytes(f.done()), 0);
    EXPECT_EQ(ds_nobs(), 1);
    EXPECT_EQ(ds_getnum(4, 1), 4.0);
}

TEST_F(XptTest, BlankPaddingIsNotAnObservation)
{
    // One str10 variable: 8 observations fill one record; a ninth, all blank,
    // in the last record followed by blanks only, is read as padding.
    const struct {
        int nobs;
        bool lastblank;
        int expect;
    } cases[] = {
        {8, false, 8}, {9, false, 9}, {9, true, 8}, {3, true, 2}, {16, false, 16},
    };
    // Nine observations take 90 bytes, so the ninth opens the second record, and when it is blank
    // it looks like the padding after it. Sixteen fill two records exactly and leave no padding to
    // tell apart.
    for (const auto& c : cases) {
        ds_clear(true);
        memfile f;
        f.member("S", 1);
        xpt_write_namestr(f.w, 1, "S", 0, 10, 0, "", nullptr);
        f.obsheader();
        for (int i = 1; i <= c.nobs; ++i)
            xpt_write_text(f.w, i == c.nobs && c.lastblank ? "" : "abc", 10);
        ASSERT_EQ(load_bytes(f.done()), 0) << c.nobs;
        EXPECT_EQ(ds_nobs(), c.expect) << c.nobs << c.lastblank;
    }
}

TEST_F(XptTest, MembersAreFoundByNameAndDescribed)
{
    memfile f;
    // Each member has as many observations as its name has letters (3, 3 and 5), so the count
    // shows which one was read.
    for (const char* name : {"ONE", "TWO", "THREE"}) {
        f.member(name, 1);
        xpt_write_namestr(f.w, 1, "V", 1, 8, 0, "a label", nullptr);
        f.obsheader();
        for (int i = 0; i < int(std::strlen(name)); ++i)
            xpt_put_double(f.w, i);
        // The next member's header must start on a record boundary, and the values are only 24 or
        // 40 bytes long.
        xpt_pad_record(f.w);
    }
    const bytes file = f.done();
    // The name is given in lower case and must match the upper-case one in the file.
    ASSERT_EQ(load_bytes(file, "two"), 0);
    EXPECT_EQ(ds_nobs(), 3);
    ds_clear(true);
    EXPECT_EQ(load_bytes(file, "FOUR"), 111);
    // A name of nine characters cannot be a member name, so it is refused with 198 and not
    // reported as absent with 111.
    EXPECT_EQ(load_bytes(file, "ninechars"), 198);

    xpt_reader r;
    r.inmemory = true;
    r.mem = file.data();
    r.memlen = file.size();
    r.filename = "three.xpt";
    out_capture cap;
    ASSERT_EQ(xpt_describe(r, nullptr), 0);
    double v = 0;
    ASSERT_EQ(res_r_find("n_members"), RES_KIND_SCALAR);
    v = res_found_value();
    EXPECT_EQ(v, 3.0);
    char buf[64];
    ASSERT_EQ(res_r_find("members"), RES_KIND_MACRO);
    EXPECT_STREQ(res_found_text(buf, sizeof buf), "one two three");
    ASSERT_EQ(res_r_find("N"), RES_KIND_SCALAR);
    EXPECT_EQ(res_found_value(), 5.0);  // the last member's
    EXPECT_NE(cap.text().find("member(three)"), std::string::npos);
}

TEST_F(XptTest, CorruptionPoints)
{
    // Each case damages one field of a valid two-variable file.
    memfile f;
    f.member("D", 2);
    xpt_write_namestr(f.w, 1, "N", 1, 8, 0, "", nullptr);
    xpt_write_namestr(f.w, 2, "S", 0, 4, 8, "", nullptr);
    f.obsheader();
    xpt_put_double(f.w, 1);
    xpt_write_text(f.w, "ab", 4);
    const bytes good = f.done();
    // Eight header records come before the descriptors. The two descriptors take 280 bytes, padded
    // to 320, so the observation header lies at ns + 320.
    const std::size_t ns = 8 * 80;
    const struct {
        std::size_t off;
        unsigned char byte;
        int rc;
    } cases[] = {
        {ns + 1, 3, 610},           // point 1: type
        {ns + 5, 9, 610},           // point 2: numeric length
        {ns + 140 + 4, 0x80, 610},  // point 3: negative string length
        {4 * 80, 'x', 610},         // point 4: descriptor header
        {5 * 80, 'x', 610},         // point 5: "SAS"
        {7 * 80 + 3, 'x', 610},     // point 6: namestr header
        {7 * 80 + 55, 'x', 610},    // point 7: count not a number
        {7 * 80 + 57, '0', 610},    // point 8: count 0
        {ns + 320 + 5, 'x', 610},   // point 10: observation header
    };
    for (const auto& c : cases) {
        // Damage is done to a fresh copy, so that each case has a single wrong byte.
        bytes b = good;
        b[c.off] = c.byte;
        ds_clear(true);
        EXPECT_EQ(load_bytes(b), c.rc) << c.off;
    }
    ds_clear(true);
    // The file ends where the observation header should begin.
    EXPECT_EQ(load_bytes(bytes(good.begin(), good.begin() + ns + 320)), 610);  // point 9
    ds_clear(true);
    // The undamaged file loads, which shows that the refusals above came from the changed byte.
    EXPECT_EQ(load_bytes(good), 0);
    EXPECT_EQ(ds_nobs(), 1);
}

// The return codes are ignored, because a damaged file may be refused or still be readable. The
// test fails only if a call crashes or does not return, so it tells most when run with memory
// checking.
TEST_F(XptTest, FuzzedFilesNeverCrash)
{
    memfile f;
    f.member("FUZZ", 3);
    xpt_write_namestr(f.w, 1, "N", 1, 8, 0, "num", nullptr);
    xpt_write_namestr(f.w, 2, "S", 0, 12, 8, "str", nullptr);
    xpt_write_namestr(f.w, 3, "D", 2, 8, 20, "", nullptr);
    f.obsheader();
    for (int i = 0; i < 30; ++i) {
        xpt_put_double(f.w, i * 0.5);
        xpt_write_text(f.w, "text", 12);
        xpt_put_double(f.w, i);
    }
    const bytes good = f.done();
    std::mt19937 gen(13);
    for (int round = 0; round < 3000; ++round) {
        bytes b = good;
        const int edits = 1 + int(gen() % 8);
        for (int e = 0; e < edits; ++e) {
            // The modulus needs a file that is not empty, which the check at the end of the loop
            // body ensures after a cut at position 0.
            const std::size_t at = gen() % b.size();
            switch (gen() % 4) {
            case 0: b[at] = std::uint8_t(gen()); break;
            case 1: b.resize(at); break;
            case 2: b.insert(b.begin() + std::ptrdiff_t(at), std::uint8_t(gen())); break;
            // Digits, a blank and a few letters, 15 characters in all, damage a text field while
            // leaving it plausible, so the edit can get past checks that a random byte would fail.
            default: b[at] = std::uint8_t("0123456789 .AZ_"[gen() % 15]); break;
            }
            if (b.empty())
                break;
        }
        ds_clear(true);
        load_bytes(b);
        // A reader of its own, because describing has to start from the first byte. This walks the
        // headers by another path than the load above.
        xpt_reader r;
        r.inmemory = true;
        r.mem = b.data();
        r.memlen = b.size();
        out_classguard keep;
        out_quiet = OUT_CAPTURE;
        xpt_describe(r, nullptr);
    }
}

// ---- Files of another writer ------------------------------------------------------------------

std::vector<std::vector<std::string>> read_csv(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        std::string cell;
        // The state starts afresh on each line, so a quoted cell cannot contain a line end.
        bool quoted = false;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const char c = line[k];
            if (quoted) {
                // Inside quotes a doubled quote stands for one, and k moves past the second:
                // "a""b" gives a"b.
                if (c == '"' && k + 1 < line.size() && line[k + 1] == '"')
                    cell += '"', ++k;
                else if (c == '"')
                    quoted = false;
                else
                    cell += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                row.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        // The last cell has no comma after it, so it is added here. An empty line becomes a row
        // with one empty cell.
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// Numbers must be exactly what strtod makes of the text, with no tolerance, and a missing value
// must match bit for bit.
void expect_number(double got, const std::string& want, const char* where)
{
    if (want == ".") {
        EXPECT_EQ(bits(got), bits(DS_MISSING)) << where;
    } else {
        EXPECT_EQ(got, std::strtod(want.c_str(), nullptr)) << where << " " << want;
    }
}

TEST_F(XptTest, HavenWrittenFileReadsAsItsCsv)
{
    const std::string f = fixture("haven_mixed.xpt");
    out_capture cap;
    ASSERT_EQ(run(cmd_fdause, "\"" + f + "\", clear"), 0) << cap.text();
    const auto rows = read_csv(fixture("haven_mixed.csv"));
    // One heading row and four observations, so rows[i] below belongs to observation i without
    // taking off 1.
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_EQ(ds_nobs(), 4);
    ASSERT_EQ(ds_nvar(), 4);
    EXPECT_STREQ(var_name(1), "id");
    EXPECT_STREQ(var_name(4), "born");
    EXPECT_STREQ(ds_vartab.fmt[3], "%d");  // DATE9. is a date format
    char s[100];
    for (int i = 1; i <= 4; ++i) {
        const auto& row = rows[std::size_t(i)];
        expect_number(ds_getnum(1, i), row[0], "id");
        EXPECT_STREQ(ds_getstr(2, i, s), row[1].c_str());
        expect_number(ds_getnum(3, i), row[2], "x");
        expect_number(ds_getnum(4, i), row[3], "born");
    }
}

// The byte offset of the first observation record.
std::size_t obs_start(const bytes& b)
{
    // Headers lie on record boundaries, so steps of 80 are enough. Without an observation header
    // the result is the file size, a position no data can have.
    for (std::size_t at = 0; at + 80 <= b.size(); at += 80)
        if (std::memcmp(b.data() + at, xpt_obsheader, 78) == 0)
            return at + 80;
    return b.size();
}

TEST_F(XptTest, ObservationRecordsEqualHavensByteForByte)
{
    const bytes theirs = slurp(fixture("haven_numbers.xpt"));
    // slurp gives an empty vector for an absent fixture, so this is checked before anything is
    // compared.
    ASSERT_FALSE(theirs.empty());
    // Read haven's file, save it again, compare from the observation records on.
    out_capture cap;
    ASSERT_EQ(run(cmd_fdause, "\"" + fixture("haven_numbers.xpt") + "\", clear"), 0) << cap.text();
    ASSERT_EQ(ds_nobs(), 13);
    // A few values are checked on the way in; otherwise an error made the same way in reading and
    // writing could cancel out in the byte comparison.
    EXPECT_EQ(ds_getnum(1, 2), -1.0);
    EXPECT_EQ(ds_getnum(1, 4), 0.1);
    EXPECT_EQ(ds_getnum(1, 5), std::numbers::pi);
    const std::string out = path("ours.xpt");
    std::remove(out.c_str());
    ASSERT_EQ(run(cmd_fdasave, "\"" + out + "\""), 0) << cap.text();
    const bytes ours = slurp(out);
    const std::size_t a = obs_start(theirs), b = obs_start(ours);
    // Makes sure the header was found and data follow it, since comparing two empty ranges would
    // prove nothing.
    ASSERT_LT(a, theirs.size());
    ASSERT_EQ(theirs.size() - a, ours.size() - b);
    EXPECT_TRUE(std::equal(theirs.begin() + std::ptrdiff_t(a), theirs.end(), ours.begin() + std::ptrdiff_t(b)));
}

TEST_F(XptTest, ForeignReadsOurFile)
{
    // foreign_reads_zanto.csv is what R's read.xport made of zanto_written.xpt
    // (written by fdasave from the data of haven_mixed.csv).
    const auto ours = read_csv(fixture("foreign_reads_zanto.csv"));
    const auto want = read_csv(fixture("haven_mixed.csv"));
    ASSERT_EQ(ours.size(), want.size());
    // The heading rows are skipped, and the cells are compared as text.
    for (std::size_t i = 1; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i][0], want[i][0]);
        EXPECT_EQ(ours[i][1], want[i][1]);
        EXPECT_EQ(ours[i][2], want[i][2]);
        EXPECT_EQ(ours[i][3], want[i][3]);
    }
    // And the committed file is what fdasave writes today, apart from the stamps.
    out_capture cap;
    ASSERT_EQ(run(cmd_fdause, "\"" + fixture("zanto_written.xpt") + "\", clear"), 0) << cap.text();
    const std::string out = path("zanto_written.xpt");
    std::remove(out.c_str());
    ASSERT_EQ(run(cmd_fdasave, "\"" + out + "\""), 0) << cap.text();
    bytes a = slurp(fixture("zanto_written.xpt")), b = slurp(out);
    // The sizes must agree first, because the offsets below are applied to both files.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t rec : {1u, 2u, 5u, 6u}) {  // the records holding stamps
        // A stamp is 16 bytes long. In records 1 and 5 it fills the end, bytes 64 to 79, and in
        // records 2 and 6 the beginning. Both copies are zeroed there, so all other bytes still
        // count.
        const std::size_t from = rec * 80 + (rec == 1 || rec == 5 ? 64 : 0);
        std::fill(a.begin() + std::ptrdiff_t(from), a.begin() + std::ptrdiff_t(from + 16), 0);
        std::fill(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + 16), 0);
    }
    EXPECT_EQ(a, b);
}

// ---- fdasave -------------------------------------------------------------------------

void numeric_data(std::initializer_list<const char*> names, int nobs)
{
    for (const char* n : names)
        ASSERT_EQ(var_add(n, DS_DOUBLE), 0);
    // Observations are counted from 1, so nobs of them need mobs to be at least nobs + 1. The loop
    // asks again until the room is there.
    while (ds_obsarea.mobs <= nobs)
        ASSERT_EQ(ds_growobs(nobs + 1 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = nobs;
    for (int v = 1; v <= ds_nvar(); ++v)
        for (int i = 1; i <= nobs; ++i)
            ds_putnum(v, i, i * v);
}

// Two numeric variables, the first labelled by the table yesno (0 "no", 1 yes).
void labelled_data(int nobs, const char* yes)
{
    numeric_data({"a", "b"}, nobs);
    // The pointer is taken anew from each lbl_insert, and the check after the last one covers a
    // failure to add the text.
    lbl_table* t = lbl_alloc("yesno", 0, 0);
    t = lbl_insert(t, 0, 0, "no");
    t = lbl_insert(t, 1, 1, yes);
    ASSERT_NE(t, nullptr);
    std::snprintf(ds_vartab.lbl[0], 33, "yesno");
}

TEST_F(XptTest, NamesAreFittedAndReported)
{
    // Names are cut to eight characters and put in upper case. The second long name would then
    // repeat LONGVARI and becomes LONGVAR2, still eight long; x and X collide as well, and the
    // later one becomes X2.
    numeric_data({"longvariablename", "longvariablename2", "x", "X", "_n_"}, 2);
    const std::string out = path("names.xpt");
    std::remove(out.c_str());
    {
        out_capture cap;
        // Without rename the command only lists the new names and returns 110, and no file may
        // appear.
        EXPECT_EQ(run(cmd_fdasave, out), 110);
        const std::string t = cap.text();
        EXPECT_NE(t.find("longvariablename -> LONGVARI"), std::string::npos) << t;
        EXPECT_NE(t.find("longvariablename2 -> LONGVAR2"), std::string::npos) << t;
        EXPECT_NE(t.find("X -> X2"), std::string::npos) << t;
        EXPECT_EQ(t.find(" x -> X"), std::string::npos) << t;
        EXPECT_NE(t.find("_n_ -> UNU"), std::string::npos) << t;
        EXPECT_NE(t.find("specify option rename"), std::string::npos) << t;
        EXPECT_FALSE(plat_exists(out.c_str()));
    }
    out_capture cap;
    ASSERT_EQ(run(cmd_fdasave, out + ", rename"), 0) << cap.text();
    ds_clear(true);
    ASSERT_EQ(run(cmd_fdause, out + ", clear"), 0) << cap.text();
    // On reading, the names come back in lower case.
    const char* want[] = {"longvari", "longvar2", "x", "x2", "unu"};
    for (int v = 1; v <= 5; ++v)
        EXPECT_STREQ(var_name(v), want[v - 1]);
}

TEST_F(XptTest, ValueLabelNames)
{
    numeric_data({"a", "b", "c", "d"}, 2);
    // The names try four rules: a digit at the end is dropped, best is already a format of its own
    // and gives way to USER, best1 without its digit meets the same name and becomes USERA, and a
    // long name is cut to eight.
    const char* labels[] = {"mylabel1", "best", "best1", "averyverylongname"};
    for (int v = 1; v <= 4; ++v) {
        lbl_table* t = lbl_alloc(labels[v - 1], 0, 0);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(lbl_insert(t, 0, 1, "one"), nullptr);
        std::snprintf(ds_vartab.lbl[v - 1], 33, "%s", labels[v - 1]);
    }
    const std::string out = path("labels.xpt");
    std::remove(out.c_str());
    out_capture cap;
    EXPECT_EQ(run(cmd_fdasave, out + ", vallabfile(none)"), 110);
    const std::string t = cap.text();
    EXPECT_EQ(t.find("mylabel1 ->"), std::string::npos) << t;  // a trailing digit alone is not reported
    EXPECT_NE(t.find("best -> USER"), std::string::npos) << t;
    EXPECT_NE(t.find("best1 -> USERA"), std::string::npos) << t;
    EXPECT_NE(t.find("averyverylongname -> AVERYVER"), std::string::npos) << t;
    ASSERT_EQ(run(cmd_fdasave, out + ", vallabfile(none) rename"), 0) << cap.text();
    xpt_reader r;
    const bytes file = slurp(out);
    r.inmemory = true;
    r.mem = file.data();
    r.memlen = file.size();
    xpt_member m;
    // The headers are read step by step to get at the stored format names. Each call goes on where
    // the one before left the reader, so the order is fixed.
    ASSERT_EQ(xpt_read_libheader(r), 0);
    ASSERT_EQ(xpt_find_member(nullptr, m, r), 0);
    ASSERT_EQ(xpt_read_namestr_header(r, m), 0);
    std::vector<xpt_varinfo> vars;
    ASSERT_EQ(xpt_read_namestrs(r, m, vars, false), 0);
    const char* formats[] = {"mylabel", "user", "usera", "averyver"};
    for (int v = 0; v < 4; ++v)
        EXPECT_STREQ(vars[std::size_t(v)].format, formats[v]);
}

TEST_F(XptTest, DataThatDoesNotFitIsRefused)
{
    // Magnitudes from 2^249 up are refused, while the double just below that passes. Values too
    // small to store pass and become 0. Strings may have 200 characters but no blank at the end,
    // because the file pads with blanks and could not give it back; a leading blank is kept.
    const struct {
        double value;
        int type;
        const char* text;
        int rc;
    } cases[] = {
        {1e80, DS_DOUBLE, nullptr, 459},
        {-0x1p249, DS_DOUBLE, nullptr, 459},
        {0x1.fffffffffffffp248, DS_DOUBLE, nullptr, 0},
        {1e-80, DS_DOUBLE, nullptr, 0},
        {0, 201, "x", 459},
        {0, 200, "x", 0},
        {0, 5, "ab ", 459},
        {0, 5, " ", 459},
        {0, 5, " ab", 0},
    };
    const std::string out = path("fit.xpt");
    for (const auto& c : cases) {
        ds_clear(true);
        ASSERT_EQ(var_add("v", c.type), 0);
        while (ds_obsarea.mobs <= 2)
            ASSERT_EQ(ds_growobs(3 - ds_obsarea.mobs), 0);
        ds_obsarea.nobs = 2;
        if (c.text) {
            // The first observation always fits, so the check has to look beyond it to find the
            // value that does not.
            ds_putstrz(1, 1, "ok");
            ds_putstrz(1, 2, c.text);
        } else {
            ds_putnum(1, 1, 1);
            ds_putnum(1, 2, c.value);
        }
        std::remove(out.c_str());
        out_capture cap;
        EXPECT_EQ(run(cmd_fdasave, out), c.rc) << c.value << " " << c.type << " " << cap.text();
        // A refused save must not leave a file behind, not even an incomplete one.
        EXPECT_EQ(plat_exists(out.c_str()), c.rc == 0);
        if (c.rc == 0 && !c.text) {
            ds_clear(true);
            ASSERT_EQ(run(cmd_fdause, out + ", clear"), 0);
            // Anything nearer to zero than 2^-260 is expected back as 0. 1e-80 is about 2^-266 and
            // falls under this.
            EXPECT_EQ(ds_getnum(1, 2), c.value > -0x1p-260 && c.value < 0x1p-260 ? 0.0 : c.value);
        }
    }
}

TEST_F(XptTest, ReplaceKeepsTheOldFilesUntilTheNewOnesAreWhole)
{
    numeric_data({"a"}, 3);
    const std::string out = path("keep.xpt");
    std::remove(out.c_str());
    out_capture cap;
    ASSERT_EQ(run(cmd_fdasave, out), 0);
    const bytes before = slurp(out);
    // Without replace an existing file is refused with 602.
    EXPECT_EQ(run(cmd_fdasave, out), 602);
    // A value too large refuses the replacing save: the old file stays.
    ds_putnum(1, 2, 1e300);
    EXPECT_EQ(run(cmd_fdasave, out + ", replace"), 459);
    EXPECT_EQ(slurp(out), before);
    // A value label without a table: refused before anything is written.
    ds_putnum(1, 2, 2);
    std::snprintf(ds_vartab.lbl[0], 33, "nolab");
    EXPECT_EQ(run(cmd_fdasave, out + ", replace"), 111);
    EXPECT_EQ(slurp(out), before);
    // No temporary file is left in the folder.
    fio_dirlist d;
    ASSERT_EQ(fio_opendir(&d, dir_.c_str()), 0);
    fio_dirent e;
    // The loop runs until fio_readdir returns non-zero. A name beginning with a dot counts as a
    // temporary file left over.
    while (!fio_readdir(&d, 1, &e))
        EXPECT_NE(e.name[0], '.') << e.name;
    fio_closedir(&d);
}

TEST_F(XptTest, ValueLabelFileAndProgramRoundTrip)
{
    labelled_data(3, "it's yes");
    std::snprintf(ds_vartab.fmt[1], 12, "%%td");
    const std::string out = path("lab");
    // All three outputs are removed first, since the save below does not say replace.
    std::remove((out + ".xpt").c_str());
    std::remove((out + ".sas").c_str());
    std::remove(path("formats.xpf").c_str());
    out_capture cap;
    // The name has no extension: the command adds .xpt for the data and .sas for the program, and
    // puts formats.xpf in the same folder.
    ASSERT_EQ(run(cmd_fdasave, out + ", vallabfile(both)"), 0) << cap.text();
    EXPECT_TRUE(plat_exists((out + ".xpt").c_str()));
    EXPECT_TRUE(plat_exists(path("formats.xpf").c_str()));
    const bytes sas = slurp(out + ".sas");
    const std::string prog(sas.begin(), sas.end());
    EXPECT_NE(prog.find("    value YESNO\n           0 = 'no'\n           1 = 'it's yes' ;\n"), std::string::npos)
        << prog;
    EXPECT_NE(prog.find("libname xptfile xport '" + out + ".xpt' ;"), std::string::npos) << prog;
    ds_clear(true);
    ASSERT_EQ(run(cmd_fdause, out + ", clear"), 0) << cap.text();
    EXPECT_STREQ(ds_vartab.lbl[0], "yesno");
    // The file records only that the variable is a date, so %td comes back as %d.
    EXPECT_STREQ(ds_vartab.fmt[1], "%d");
    char buf[40];
    EXPECT_TRUE(lbl_valuetext(lbl_find("yesno"), 1, buf, sizeof buf));
    EXPECT_STREQ(buf, "it's yes");
    // Without the value-label file the labels are missing with a warning.
    std::remove(path("formats.xpf").c_str());
    cap.clear();
    ds_clear(true);
    ASSERT_EQ(run(cmd_fdause, out + ", clear"), 0);
    EXPECT_NE(cap.text().find("could not be opened"), std::string::npos) << cap.text();
    EXPECT_EQ(lbl_find("yesno"), nullptr);
}

// Whichever allocation of a replacing save fails, the three files it
// writes (data, value-label file, program) are all the old ones or all the
// new ones, and no temporary file or open descriptor is left.
TEST_F(XptTest, AnAllocationThatFailsLeavesTheThreeFilesTogetherAndNothingElse)
{
    labelled_data(40, "yes");
    const std::string out = path("three");
    // The list is in alphabetical order because it is compared as a whole with the folder listing.
    const std::vector<std::string> names = {"formats.xpf", "three.sas", "three.xpt"};
    for (const std::string& n : names)
        std::remove(path(n.c_str()).c_str());
    out_capture cap;
    ASSERT_EQ(run(cmd_fdasave, out + ", vallabfile(both)"), 0) << cap.text();
    ASSERT_EQ(ztest::folder_entries(dir_), names);
    std::vector<bytes> old;
    for (const std::string& n : names)
        old.push_back(slurp(path(n.c_str())));
    // The new files differ from the old ones in every file.
    ds_putnum(2, 1, 99);
    // The changed number alters the data file, and the added label text alters the value-label
    // file and the program. If one of them stayed the same, the count of old files below would
    // mean nothing.
    ASSERT_NE(lbl_insert(lbl_find("yesno"), 2, 2, "maybe"), nullptr);
    const int descriptors = ztest::open_descriptors();

    const long failed = ztest::walk_failing_allocations(
        [&] {
            cap.clear();
            return run(cmd_fdasave, out + ", vallabfile(both) replace");
        },
        [&](long k) {
            fio_clearerr();
            EXPECT_EQ(ztest::folder_entries(dir_), names) << "allocation " << k;
            EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k;
            // Three means the replacement did not happen and none means it was completed. One or
            // two would be a mixture of old and new files that do not belong together.
            int kept = 0;
            for (std::size_t f = 0; f < names.size(); ++f)
                kept += slurp(path(names[f].c_str())) == old[f];
            EXPECT_TRUE(kept == 0 || kept == 3) << "allocation " << k << ": " << kept << " old files of 3";
        });
    // Guards against a walk that made hardly any allocation fail and so tested nothing.
    EXPECT_GT(failed, 5);
}

TEST_F(XptTest, AllBlankLastObservationWarnsAndReadsBackShort)
{
    ASSERT_EQ(var_add("s", 5), 0);
    while (ds_obsarea.mobs <= 3)
        ASSERT_EQ(ds_growobs(4 - ds_obsarea.mobs), 0);
    ds_obsarea.nobs = 3;
    ds_putstrz(1, 1, "a");
    ds_putstrz(1, 2, "b");
    // An empty string is written as five blanks, which at the end of the file look like padding.
    // The save therefore succeeds with a warning, and only two observations are read back.
    ds_putstrz(1, 3, "");
    const std::string out = path("blank.xpt");
    std::remove(out.c_str());
    out_capture cap;
    ASSERT_EQ(run(cmd_fdasave, out), 0);
    EXPECT_NE(cap.text().find("fewer observations"), std::string::npos) << cap.text();
    ds_clear(true);
    ASSERT_EQ(run(cmd_fdause, out + ", clear"), 0);
    EXPECT_EQ(ds_nobs(), 2);
}

}  // namespace

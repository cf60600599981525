// Checksums: the CRC of the POSIX cksum utility (the expected values were
// computed once with `cksum`), checksum files and the verification of a
// copied file against the ".sum" file beside its source.
#include <string>

#include "text_fixture.h"
#include "zanto/datafiles/checksum.h"
#include "zanto/core/paths.h"
#include "zanto/lang/results.h"
// Works from the bottom up: bytes to a CRC, a record line to its three numbers, a copied file
// against such a record, and last the command that prints and saves one. The nine bytes
// "123456789" with CRC 930766865 recur throughout. The table loops reuse one scratch path, so each
// row sets up its files before the call.
int cmd_checksum(int);

using textfix::scratch;
using textfix::slurp;
using textfix::spit;

namespace {

// Four runs of all 256 byte values, 1024 bytes. The zero bytes show that the length is not taken
// from a terminator, and values from 128 up catch signed-byte mistakes.
std::string bytes_0_255_times4()
{
    std::string s;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 256; ++c)
            s += char(c);
    return s;
}

TEST(Checksum, AgreesWithCksum)
{
    const struct {
        std::string bytes;
        std::uint32_t crc, len;
    } cases[] = {
        {"", 4294967295u, 0},
        {"123456789", 930766865u, 9},
        {"a", 1220704766u, 1},
        {bytes_0_255_times4(), 2721443265u, 1024},
        {std::string(70000, '\xff'), 2060310866u, 70000},  // several reading blocks, byte 255
    };
    for (const auto& c : cases) {
        const std::string path = scratch("ck.bin");
        spit(path, c.bytes);
        cksum_record rec;
        ASSERT_EQ(cksum_file(path.c_str(), rec), 0);
        EXPECT_EQ(rec.checksum, c.crc) << c.len;
        EXPECT_EQ(rec.length, c.len);
        EXPECT_EQ(rec.version, 1u);
        // The same through the running form.
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // The length is passed again because cksum feeds it into the CRC after the data. For the
        // empty file the running value stays 0 and the final complement gives 4294967295.
        EXPECT_EQ(cksum_finish(cksum_update(0, p, c.bytes.size()), c.len), c.crc);
    }
    cksum_record rec;
    EXPECT_EQ(cksum_file(scratch("no_such_file").c_str(), rec), 1);
    EXPECT_EQ(cksum_file("http://example.com/x", rec), 1);
}

TEST(Checksum, ReadsSumFiles)
{
    // The last two rows straddle the line limit: 13 characters, 86 blanks and the newline make 100
    // bytes and give 2, while 85 blanks make 99 and are read. A line that does not yield three
    // 32-bit numbers gives 3.
    const struct {
        std::string text;
        int rc;
        std::uint32_t version, length, checksum;
    } cases[] = {
        {"1 9 930766865\n", 0, 1, 9, 930766865u},
        {"1 9 930766865\n\n", 0, 1, 9, 930766865u},  // trailing blank line
        {"2 5 7 and more text\n", 0, 2, 5, 7},       // extra text after three numbers
        {"1 9\n", 3, 0, 0, 0},
        {"one 9 930766865\n", 3, 0, 0, 0},
        {"1 9 99999999999\n", 3, 0, 0, 0},                                     // beyond 32 bits
        {"1 9 930766865" + std::string(86, ' ') + "\n", 2, 0, 0, 0},           // 100 bytes
        {"1 9 930766865" + std::string(85, ' ') + "\n", 0, 1, 9, 930766865u},  // 99 bytes
    };
    for (const auto& c : cases) {
        const std::string path = scratch("r.sum");
        spit(path, c.text);
        cksum_record rec;
        EXPECT_EQ(cksum_readsum(rec, path.c_str()), c.rc) << c.text;
        // The zeros in the refused rows are fillers and are not compared.
        if (c.rc == 0) {
            EXPECT_EQ(rec.version, c.version);
            EXPECT_EQ(rec.length, c.length);
            EXPECT_EQ(rec.checksum, c.checksum);
        }
    }
    cksum_record rec;
    EXPECT_EQ(cksum_readsum(rec, scratch("missing.sum").c_str()), 1);
}

TEST(Checksum, VerifiesAgainstTheFileBesideTheSource)
{
    const std::string source = scratch("pkg.ado");
    const std::string sum = scratch("pkg.sum");
    const std::string copy = scratch("pkg_copy.tmp");
    spit(source, "123456789");
    spit(copy, "123456789");
    const struct {
        const char* sumtext;
        const char* copytext;
        int rc;
    } cases[] = {
        {nullptr, "123456789", 0},                                                   // no checksum file: passes
        {"1 9 930766865\n", "123456789", 0}, {"1 9 930766865\n", "123456780", 639},  // mismatch
        {"2 1 1\n", "anything", 0},                                                  // another version passes
        {"1 9\n", "123456789", 616},
    };
    for (const auto& c : cases) {
        // A row with no checksum text needs the file to be absent.
        std::remove(sum.c_str());
        if (c.sumtext)
            spit(sum, c.sumtext);
        spit(copy, c.copytext);
        EXPECT_EQ(cksum_verify(source.c_str(), copy.c_str(), false), c.rc) << (c.sumtext ? c.sumtext : "none");
    }
    // A checksum file is not itself checked.
    EXPECT_EQ(cksum_verify(sum.c_str(), copy.c_str(), false), 0);
    // A name without an extension gets ".sum".
    spit(scratch("noext.sum"), "1 1 1\n");
    // The copy still holds the last row's nine bytes, which a record of length 1 cannot match. The
    // 639 also proves that noext.sum was found, since a missing checksum file would give 0.
    EXPECT_EQ(cksum_verify(scratch("noext").c_str(), copy.c_str(), false), 639);
}

class ChecksumCmd : public TextTest {};

TEST_F(ChecksumCmd, ShowsSavesAndRefuses)
{
    const std::string file = scratch("nine.txt");
    spit(file, "123456789");
    ASSERT_EQ(run(cmd_checksum, file), 0);
    EXPECT_EQ(output, "Checksum for " + file + " = 930766865, size = 9\n");
    // Slot 2 holds the size and slot 3 the checksum.
    EXPECT_EQ(res_store.oldres[2], 9);
    EXPECT_EQ(res_store.oldres[3], 930766865.0);

    const std::string saved = scratch("nine.out.sum");
    // A file left here would make the first save fail with 602, as the save without replace does
    // below.
    std::remove(saved.c_str());
    ASSERT_EQ(run(cmd_checksum, "using " + file + ", saving(" + saved + ")"), 0);
    EXPECT_EQ(slurp(saved), "1 9 930766865\n");
    EXPECT_EQ(run(cmd_checksum, file + ", saving(" + saved + ")"), 602);
    EXPECT_EQ(run(cmd_checksum, file + ", saving(" + saved + ", replace)"), 0);
    EXPECT_EQ(run(cmd_checksum, file + ", replace"), 198);  // replace only with save
    EXPECT_EQ(run(cmd_checksum, scratch("absent.txt")), 601);
    EXPECT_EQ(run(cmd_checksum, ""), 198);  // no file name
}

}  // namespace

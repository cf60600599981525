// The graph stream: spilling whole buffers, reading back from memory or the
// spill file, named files, byte order, sticky errors and the temporary file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render_fixture.h"

namespace {

using rtest::bytes;

class GraphStream : public rtest::RenderTest {
protected:
    // An open, writing stream on the run's spill file.
    grec_stream* writing()
    {
        grec_stream* s = stream();
        EXPECT_GE(grec_streamcreate(s), 0);
        grec_writebegin(s);
        EXPECT_EQ(s->mode, GREC_WRITING);
        return s;
    }

    static bytes pattern(std::size_t n, unsigned seed)
    {
        bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<unsigned char>((i * 7 + seed) % 251);
        return b;
    }

    static void put_all(grec_stream* s, const bytes& b)
    {
        for (unsigned char c : b)
            grec_putbyte(s, c);
    }

    // A zeroed stream record reading an existing file, as a translator
    // opens a .gph file.
    static void open_named(grec_stream* s, const std::string& path, int order)
    {
        std::memset(s, 0, sizeof *s);
        s->namedfile = 1;
        ASSERT_EQ(grec_streamopen(s, path.c_str()), 0);
        s->byteorder = static_cast<unsigned char>(order);
    }
};

TEST_F(GraphStream, SingleBytesSpillOnceWhenTheBufferFills)
{
    grec_stream* s = writing();
    put_all(s, pattern(GREC_BUFSIZE - 1, 1));
    EXPECT_EQ(s->spilled, 0);
    EXPECT_EQ(s->length, GREC_BUFSIZE - 1);
    grec_putbyte(s, 9);
    EXPECT_EQ(s->spilled, GREC_BUFSIZE);
    EXPECT_EQ(s->length, 0);
    EXPECT_EQ(read_file(spill_name()).size(), static_cast<std::size_t>(GREC_BUFSIZE));
}

TEST_F(GraphStream, AValueIsNeverSplitAcrossASpill)
{
    // A value spills the buffer first when it would bring it to 16384 or more.
    struct Case {
        int buffered;
        int kind;  // 2 short, 4 int, 8 double
        bool spills;
    };
    const Case cases[] = {
        {16380, 8, true},  {16376, 8, true}, {16375, 8, false}, {16382, 2, true},
        {16381, 2, false}, {16380, 4, true}, {16379, 4, false},
    };
    for (const Case& c : cases) {
        grec_stream* s = stream();
        grec_streamdelete(s);
        std::memset(s, 0, sizeof *s);
        s = writing();
        put_all(s, bytes(static_cast<std::size_t>(c.buffered), 0xAB));
        if (c.kind == 2)
            grec_putshort(s, -2);
        else if (c.kind == 4)
            grec_putint(s, -4);
        else
            grec_putdouble(s, 0.5);
        SCOPED_TRACE(testing::Message() << c.buffered << " + " << c.kind);
        EXPECT_EQ(s->spilled, c.spills ? c.buffered : 0);
        EXPECT_EQ(s->length, c.spills ? c.kind : c.buffered + c.kind);
        // The value reads back whole, after the filler bytes.
        const bytes back = read_back(s);
        ASSERT_EQ(back.size(), static_cast<std::size_t>(c.buffered + c.kind));
        const unsigned char* v = back.data() + c.buffered;
        if (c.kind == 2) {
            EXPECT_EQ(v[0] + 256 * v[1], 0xFFFE);
        } else if (c.kind == 8) {
            EXPECT_EQ(v[7], 0x3F);  // 0.5 = 0x3FE0000000000000, least significant byte first
        }
    }
}

TEST_F(GraphStream, ARecordingReadsBackIdenticallyEveryTime)
{
    for (std::size_t size : {std::size_t{100}, std::size_t{16384}, std::size_t{40000}}) {
        grec_stream* s = writing();
        const bytes b = pattern(size, static_cast<unsigned>(size));
        put_all(s, b);
        const bytes first = read_back(s);
        const bytes second = read_back(s);
        EXPECT_EQ(first, b) << size;
        EXPECT_EQ(second, b) << size;
    }
}

TEST_F(GraphStream, ASmallGraphAfterALargeOneReadsFromMemoryOnly)
{
    grec_stream* s = writing();
    const bytes large = pattern(100 * 1024, 3);
    put_all(s, large);
    EXPECT_EQ(read_back(s), large);

    grec_writebegin(s);
    const bytes small = pattern(2 * 1024, 5);
    put_all(s, small);
    EXPECT_EQ(s->spilled, 0);
    // Spoil the spill file: a read of it would show.
    write_file(spill_name(), bytes(large.size(), 0xEE));
    EXPECT_EQ(read_back(s), small);
    EXPECT_EQ(s->readback, 0);
    EXPECT_EQ(read_back(s), small);
}

TEST_F(GraphStream, ALongGraphAfterALongerOneNeverReadsTheStaleTail)
{
    grec_stream* s = writing();
    put_all(s, pattern(60000, 1));
    ASSERT_EQ(grec_rewindread(s), 0);
    grec_writebegin(s);
    const bytes second = pattern(20000, 2);
    put_all(s, second);
    EXPECT_EQ(read_back(s), second);
}

TEST_F(GraphStream, ANamedFileReturnsItsShortTailThenEndOfData)
{
    const std::string path = dir + "tail.gph";
    const bytes data = pattern(GREC_BUFSIZE + 3, 7);
    write_file(path, data);
    grec_stream s;
    open_named(&s, path, 2);
    bytes back;
    for (int i = 0; i < GREC_BUFSIZE + 3; ++i)
        back.push_back(static_cast<unsigned char>(grec_readbyte(&s)));
    EXPECT_EQ(back, data);
    EXPECT_EQ(s.error, 0);
    EXPECT_EQ(grec_readbyte(&s), -1);
    EXPECT_EQ(s.error, GREC_EEND);
    // The error is sticky until the next rewind.  The end of a named file
    // leaves it idle, so only a rewind of the reader starts it again.
    EXPECT_EQ(grec_readshort(&s), -1);
    EXPECT_EQ(grec_rewindread(&s), 1);
    grec_readrewind(&s);
    EXPECT_EQ(grec_readbyte(&s), data[0]);
    grec_streamdelete(&s);
    // Reading a user's file never erases it.
    EXPECT_EQ(read_file(path), data);
}

TEST_F(GraphStream, ACallerSuppliedDescriptorIsRead)
{
    const std::string path = dir + "fd.gph";
    write_file(path, {1, 2, 3});
    grec_stream s;
    std::memset(&s, 0, sizeof s);
    s.descriptor = ::open(path.c_str(), O_RDONLY);
    s.namedfile = 1;
    s.byteorder = 2;
    ASSERT_EQ(grec_streamopen(&s, nullptr), 0);
    EXPECT_STREQ(s.filename, "");
    EXPECT_EQ(grec_readbyte(&s), 1);
    EXPECT_EQ(grec_readshort(&s), 0x0302);
    grec_streamdelete(&s);
    EXPECT_EQ(read_file(path).size(), 3u);

    std::memset(&s, 0, sizeof s);
    s.descriptor = -1;
    EXPECT_EQ(grec_streamopen(&s, nullptr), 1);
    EXPECT_EQ(s.error, GREC_EFILE);
    EXPECT_EQ(s.open, 0);
}

TEST_F(GraphStream, ByteOrderDecidesHowMultiByteValuesRead)
{
    const std::string path = dir + "order.gph";
    // short 01 02; int 01 02 03 04; double 3F F0 00 .. 00 (most significant first) = 1.0
    write_file(path, {0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x80, 0x00});
    struct Case {
        int order;
        int s;
        std::int32_t i;
        bool double_is_one;
        int negative_short;
    };
    const Case cases[] = {
        {1, 258, 0x01020304, true, -32768},
        {2, 513, 0x04030201, false, 128},
        {0, 258, 0x01020304, true, -32768},
    };
    for (const Case& c : cases) {
        grec_stream s;
        open_named(&s, path, c.order);
        SCOPED_TRACE(c.order);
        EXPECT_EQ(grec_readshort(&s), c.s);
        EXPECT_EQ(grec_readint(&s), c.i);
        EXPECT_EQ(grec_readdouble(&s) == 1.0, c.double_is_one);
        EXPECT_EQ(grec_readshort(&s), c.negative_short);  // sign-extended
        grec_streamdelete(&s);
    }
}

TEST_F(GraphStream, AValueTheDataCannotCompleteFails)
{
    const std::string path = dir + "short.gph";
    write_file(path, {0x11, 0x22, 0x33});
    grec_stream s;
    open_named(&s, path, 2);
    EXPECT_EQ(grec_readint(&s), -1);
    EXPECT_EQ(s.error, GREC_EEND);
    grec_readrewind(&s);
    EXPECT_EQ(grec_readint0(&s), 0);
    EXPECT_EQ(s.error, GREC_EEND);
    grec_readrewind(&s);
    EXPECT_EQ(grec_readdouble(&s), -1.0);
    grec_readrewind(&s);
    EXPECT_EQ(grec_readshort(&s), 0x2211);
    EXPECT_EQ(grec_readshort(&s), -1);  // one byte left: no value made of stale bytes
    EXPECT_EQ(s.error, GREC_EEND);
    grec_streamdelete(&s);

    // The same from memory: a recording of 3 bytes.
    grec_stream* w = stream();
    ASSERT_GE(grec_streamcreate(w), 0);
    grec_writebegin(w);
    grec_putbyte(w, 0x11);
    grec_putshort(w, 0x3322);
    ASSERT_EQ(grec_rewindread(w), 0);
    EXPECT_EQ(grec_readbyte(w), 0x11);
    EXPECT_EQ(grec_readint(w), -1);
    EXPECT_EQ(w->error, GREC_EEND);
    // The failed read left the recording as it was.
    EXPECT_EQ(read_back(w), (bytes{0x11, 0x22, 0x33}));
}

TEST_F(GraphStream, TextIsReadIntoTheCallersBufferOnly)
{
    grec_stream* s = stream();
    ASSERT_GE(grec_streamcreate(s), 0);
    grec_writebegin(s);
    for (char c : std::string("abcdefghi"))
        grec_putbyte(s, c);
    grec_putbyte(s, 0);
    grec_putbyte(s, 77);
    ASSERT_EQ(grec_rewindread(s), 0);

    char small[5];
    std::memset(small, 'z', sizeof small);
    grec_readtext(s, small, 4, 10);  // a buffer of 4 within 5 bytes: the fifth stays
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(small[4], 'z');
    EXPECT_EQ(grec_readbyte(s), 77);  // the whole text was consumed

    // Past the end of the data: failed bytes are stored as 0xFF.
    ASSERT_EQ(grec_rewindread(s), 0);
    char big[20];
    grec_readtext(s, big, sizeof big, 13);
    EXPECT_EQ(s->error, GREC_EEND);
    EXPECT_EQ(static_cast<unsigned char>(big[11]), 0xFF);
    EXPECT_EQ(big[13], '\0');
    // With the error set nothing happens.
    big[0] = 'q';
    grec_readtext(s, big, sizeof big, 3);
    EXPECT_EQ(big[0], 'q');
}

TEST_F(GraphStream, ModesAndErrors)
{
    grec_stream* s = stream();
    // A zeroed record: nothing is written.
    grec_putbyte(s, 1);
    EXPECT_EQ(s->length, 0);

    const int fd = grec_streamcreate(s);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(s->mode, GREC_IDLE);
    EXPECT_EQ(s->byteorder, 2);
    EXPECT_EQ(grec_rewindread(s), 1);  // idle: nothing was recorded

    grec_writebegin(s);
    grec_putbyte(s, 5);
    // Reading while writing.
    EXPECT_EQ(grec_readbyte(s), -1);
    EXPECT_EQ(s->error, GREC_ENOTREAD);

    // Created again while open: error 2, same file, same descriptor.
    EXPECT_EQ(grec_streamcreate(s), fd);
    EXPECT_EQ(s->error, GREC_EOPEN);
    EXPECT_EQ(s->descriptor, fd);
    struct stat st;
    EXPECT_EQ(::stat(spill_name().c_str(), &st), 0);
    EXPECT_EQ(grec_streamopen(s, spill_name().c_str()), 1);

    grec_writebegin(s);  // clears the error
    grec_putbyte(s, 6);
    EXPECT_EQ(read_back(s), bytes{6});

    grec_streamdelete(s);
    EXPECT_EQ(s->open, 0);
    EXPECT_EQ(s->mode, GREC_IDLE);
    EXPECT_NE(::stat(spill_name().c_str(), &st), 0);
    grec_streamdelete(s);  // closed: nothing
    grec_streamdelete(nullptr);
}

TEST_F(GraphStream, TheSpillFileIsCreatedAnewAndPrivate)
{
    // A link planted under the spill file's name is removed, never written through.
    const std::string victim = dir + "victim";
    write_file(victim, {1, 2, 3});
    ASSERT_EQ(::symlink(victim.c_str(), spill_name().c_str()), 0);
    grec_stream* s = writing();
    put_all(s, pattern(GREC_BUFSIZE, 1));
    EXPECT_EQ(s->spilled, GREC_BUFSIZE);
    EXPECT_EQ(read_file(victim), (bytes{1, 2, 3}));
    struct stat st;
    ASSERT_EQ(::lstat(spill_name().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(GraphStream, AFileThatCannotBeCreatedRecordsNothing)
{
    paths_state.tmpdir = dir + "missing/";
    grec_stream* s = stream();
    EXPECT_LT(grec_streamcreate(s), 0);
    EXPECT_EQ(s->error, GREC_EFILE);
    EXPECT_EQ(s->open, 0);
    grec_writebegin(s);
    grec_putbyte(s, 1);
    grec_putdouble(s, 2);
    EXPECT_EQ(s->length, 0);
    // A replay finds no records: its first read ends with error 5.
    EXPECT_EQ(grec_rewindread(s), 0);
    EXPECT_EQ(grec_readbyte(s), -1);
    EXPECT_EQ(s->error, GREC_EEND);
}

TEST_F(GraphStream, AFailedSpillStopsRecording)
{
    grec_stream* s = writing();
    put_all(s, bytes(GREC_BUFSIZE - 4, 1));
    // The file can no longer be written: its descriptor now reads only.
    const int ro = ::open(spill_name().c_str(), O_RDONLY);
    ASSERT_GE(ro, 0);
    ASSERT_GE(::dup2(ro, s->descriptor), 0);
    ::close(ro);
    grec_putdouble(s, 1.5);  // must spill first; the spill fails
    EXPECT_EQ(s->mode, GREC_IDLE);
    EXPECT_EQ(s->length, GREC_BUFSIZE - 4);
    grec_putdouble(s, 2.5);  // ignored
    grec_putbyte(s, 1);
    EXPECT_EQ(s->length, GREC_BUFSIZE - 4);
    EXPECT_EQ(grec_rewindread(s), 1);
    EXPECT_EQ(grec_rewindread(s), 1);
    EXPECT_EQ(grec_readbyte(s), -1);
    // The next graph records again.
    grec_streamdelete(s);
    std::memset(s, 0, sizeof *s);
    s = writing();
    grec_putbyte(s, 3);
    EXPECT_EQ(read_back(s), bytes{3});
}

}  // namespace
